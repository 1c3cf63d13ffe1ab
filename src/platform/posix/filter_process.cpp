// Starting a filter program on a POSIX system: found in the plug-in's own
// folder first, then on PATH, and started with posix_spawn.
#include "platform/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Children not yet waited for. A filter ends by itself once its input is
// read or its reader has gone; each later start collects the ones that ended,
// so none lingers as a zombie for long, and the host's own children are never
// waited for here.
enum : int { WatchedChildren = 16 };
pid_t watched[WatchedChildren];

void collectEndedChildren() {
    for (pid_t& child : watched) {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) != 0) child = 0;
    }
}

void watch(pid_t child) {
    for (pid_t& slot : watched) {
        if (slot == 0) {
            slot = child;
            return;
        }
    }
}

// `directory` + "/" + `name`, when that is a program this process may run.
char* programIn(const char* directory, size_t length, const char* name) {
    size_t nameLength = strlen(name);
    char* path = static_cast<char*>(malloc(length + nameLength + 2));
    if (!path) return nullptr;
    memcpy(path, directory, length);
    path[length] = '/';
    memcpy(path + length + 1, name, nameLength + 1);
    struct stat status;
    if (stat(path, &status) == 0 && S_ISREG(status.st_mode) && access(path, X_OK) == 0) return path;
    free(path);
    return nullptr;
}

// The plug-in's own folder, where the filters that come with it lie, then
// every absolute folder of PATH in order. An empty element and a relative one
// would name the current folder, which is whatever the user last opened in
// the host, so they are skipped.
char* findProgram(const char* name) {
    Dl_info library;
    if (dladdr(reinterpret_cast<void*>(&findProgram), &library) && library.dli_fname) {
        const char* slash = strrchr(library.dli_fname, '/');
        if (slash && library.dli_fname[0] == '/') {
            char* program = programIn(library.dli_fname, slash - library.dli_fname, name);
            if (program) return program;
        }
    }
    const char* path = getenv("PATH");
    for (const char* element = path; element && *element;) {
        const char* end = strchr(element, ':');
        size_t length = end ? (size_t)(end - element) : strlen(element);
        if (length && element[0] == '/') {
            char* program = programIn(element, length, name);
            if (program) return program;
        }
        element += length + (end ? 1 : 0);
    }
    return nullptr;
}

}  // namespace

bool startChild(const char* command, HANDLE input, HANDLE output) {
    collectEndedChildren();
    // The filters are started without arguments, so the command names the program.
    if (!command[0] || strchr(command, '/')) return false;
    char* program = findProgram(command);
    if (!program) return false;
    posix_spawn_file_actions_t actions;
    bool started = false;
    if (posix_spawn_file_actions_init(&actions) == 0) {
        // dup2 leaves the child's copies open across exec, while the
        // originals stay close-on-exec.
        if (posix_spawn_file_actions_adddup2(&actions, descriptorOf(input), 0) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, descriptorOf(output), 1) == 0 &&
            posix_spawn_file_actions_adddup2(&actions, descriptorOf(output), 2) == 0) {
            char* arguments[] = {const_cast<char*>(command), nullptr};
            pid_t child = 0;
            started = posix_spawn(&child, program, &actions, nullptr, arguments, environ) == 0;
            if (started) watch(child);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    free(program);
    return started;
}

// Both ends close-on-exec: only the spawn's duplicate reaches the child, and
// no other child of the host can hold the stream open.
bool createFilterPipe(HANDLE* readEnd, HANDLE* writeEnd) {
    int ends[2];
    *readEnd = *writeEnd = nullptr;
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    *readEnd = handleOfDescriptor(ends[0]);
    *writeEnd = handleOfDescriptor(ends[1]);
    return true;
}
