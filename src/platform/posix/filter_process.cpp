// Starting a filter program on a POSIX system: found in the plug-in's own
// folder first, then on PATH, and started with posix_spawn.
#include "platform/platform.h"

#include <errno.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {

// Children not yet waited for; only these are ever waited for, never the
// host's own children. A filter ends by itself once its input is read or its
// reader has gone, and an ended child stays a zombie until it is waited for.
enum : int { WatchedChildren = 16 };
pid_t watched[WatchedChildren];

// True when none of the watched children is left.
bool collectEndedChildren() {
    bool none = true;
    for (pid_t& child : watched) {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) != 0) child = 0;
        if (child > 0) none = false;
    }
    return none;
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

// The folder of the shared object that holds `address`, without its final
// "/"; false when it is not known as an absolute path.
bool folderOf(const void* address, const char** folder, size_t* length) {
    Dl_info library;
    if (!address || !dladdr(address, &library) || !library.dli_fname || library.dli_fname[0] != '/') return false;
    *folder = library.dli_fname;
    *length = strrchr(library.dli_fname, '/') - library.dli_fname;
    return true;
}

// The folders searched for a filter, in order: the folder of the shared
// object that holds `pluginCode` (none when null), where the filters that
// come with the plug-in lie, then every absolute folder of PATH. An
// empty element and a relative one would name the current folder, which is
// whatever the user last opened in the host, so they are skipped. Calls
// `visit` with each until it gives a result.
template <typename Visit>
char* eachSearchedFolder(const void* pluginCode, Visit visit) {
    const char* folder;
    size_t length;
    if (folderOf(pluginCode, &folder, &length)) {
        if (char* result = visit(folder, length)) return result;
    }
    const char* path = getenv("PATH");
    for (const char* element = path; element && *element;) {
        const char* end = strchr(element, ':');
        length = end ? (size_t)(end - element) : strlen(element);
        if (length && element[0] == '/') {
            if (char* result = visit(element, length)) return result;
        }
        element += length + (end ? 1 : 0);
    }
    return nullptr;
}

char* findProgram(const char* name, const void* pluginCode) {
    return eachSearchedFolder(pluginCode, [name](const char* folder, size_t length) {
        return programIn(folder, length, name);
    });
}

// The UTF-16 copy of a UTF-8 text; null when there is no memory for it.
WCHAR* unitsOf(const char* text) {
    int count = utf8ToUtf16(text, -1, nullptr, 0);
    WCHAR* units = count > 0 ? static_cast<WCHAR*>(malloc(count * sizeof(WCHAR))) : nullptr;
    if (units) utf8ToUtf16(text, -1, units, count);
    return units;
}

}  // namespace

Result startProgram(const WCHAR* program, const char* name, HANDLE input, HANDLE output, HANDLE errors,
                    intptr_t* process) {
    int size = utf16ToUtf8(program, -1, nullptr, 0);
    char* path = size > 0 ? static_cast<char*>(malloc(size)) : nullptr;
    if (!path) return Result{NoMemory, ENOMEM};
    utf16ToUtf8(program, -1, path, size);
    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error == 0) {
        // dup2 leaves the child's copies open across exec, while the
        // originals stay close-on-exec.
        if ((error = posix_spawn_file_actions_adddup2(&actions, descriptorOf(input), 0)) == 0 &&
            (error = posix_spawn_file_actions_adddup2(&actions, descriptorOf(output), 1)) == 0 &&
            (error = posix_spawn_file_actions_adddup2(&actions, descriptorOf(errors), 2)) == 0) {
            char* arguments[] = {const_cast<char*>(name), nullptr};
            pid_t child = 0;
            error = posix_spawn(&child, path, &actions, nullptr, arguments, environ);
            if (error == 0) *process = child;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    free(path);
    return error == 0 ? succeeded() : Result{NotStarted, (uint32_t)error};
}

// The child is watched, and collected by collectFilters or at a later start.
void letChildRun(intptr_t process) {
    collectEndedChildren();
    watch((pid_t)process);
}

const char FilterProgramSuffix[] = "";

// After the load the filter has closed its output (the reader saw the end)
// or gets an error at its next write (the reader stopped early): either way it
// ends within moments. The wait is bounded, so that a filter that does not end
// never holds the host; it is then collected at the next start or call.
void collectFilters() {
    enum : int { Tries = 200, PauseMicroseconds = 5000 };  // one second in all
    for (int attempt = 0; attempt < Tries && !collectEndedChildren(); ++attempt) usleep(PauseMicroseconds);
}

// A pipe of Linux's default 64 KiB holds one piece of PipeChunkBytes, so a
// filter and its reader take turns instead of working at once: with the
// 100 MB benchmark catalog the gzip load took 0.47-0.49 s against 0.32-0.34 s
// with 1 MiB (the plain load 0.26 s; bzip2, bound by its decoder, alike). 1 MiB
// is the most an unprivileged process may ask for by default
// (/proc/sys/fs/pipe-max-size); where the system refuses, the pipe keeps its
// size. Reads and writes stay PipeChunkBytes.
static void holdManyPieces(int readEnd) {
#ifdef F_SETPIPE_SZ
    enum { FilterPipeCapacityBytes = 16 * PipeChunkBytes };
    fcntl(readEnd, F_SETPIPE_SZ, (int)FilterPipeCapacityBytes);
#else
    (void)readEnd;
#endif
}

// Both ends close-on-exec: only the spawn's duplicate reaches the child, and
// no other child of the host can hold the stream open. Where the system has
// no pipe2, the flag is set right after the pipe is made; a child that
// another thread of the host starts in between could inherit the ends.
Result createFilterPipe(HANDLE* readEnd, HANDLE* writeEnd) {
    int ends[2];
    *readEnd = *writeEnd = nullptr;
#ifdef VEXAL1_HAVE_PIPE2
    if (pipe2(ends, O_CLOEXEC) != 0) return Result{Refused, (uint32_t)errno};
#else
    if (pipe(ends) != 0) return Result{Refused, (uint32_t)errno};
    if (fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(ends[1], F_SETFD, FD_CLOEXEC) != 0) {
        int error = errno;
        close(ends[0]);
        close(ends[1]);
        return Result{Refused, (uint32_t)error};
    }
#endif
    holdManyPieces(ends[0]);
    *readEnd = handleOfDescriptor(ends[0]);
    *writeEnd = handleOfDescriptor(ends[1]);
    return succeeded();
}

// The folders of the search, with SearchPathSeparator between them.
WCHAR* filterSearchPath(const void* pluginCode) {
    size_t size = 0;
    eachSearchedFolder(pluginCode, [&size](const char*, size_t length) -> char* {
        size += length + 1;
        return nullptr;
    });
    char* list = static_cast<char*>(malloc(size + 1));
    if (!list) return nullptr;
    size_t used = 0;
    eachSearchedFolder(pluginCode, [list, size, &used](const char* folder, size_t length) -> char* {
        if (used + length + 1 > size) return nullptr;  // PATH changed in between
        if (used) list[used++] = (char)SearchPathSeparator;
        memcpy(list + used, folder, length);
        used += length;
        return nullptr;
    });
    list[used] = '\0';
    WCHAR* units = unitsOf(list);
    free(list);
    return units;
}

WCHAR* findFilterProgram(const WCHAR* name, const void* pluginCode) {
    int size = utf16ToUtf8(name, -1, nullptr, 0);
    char* narrowName = size > 0 ? static_cast<char*>(malloc(size)) : nullptr;
    char* program = nullptr;
    if (narrowName && utf16ToUtf8(name, -1, narrowName, size) && !strchr(narrowName, '/'))
        program = findProgram(narrowName, pluginCode);
    free(narrowName);
    WCHAR* units = program ? unitsOf(program) : nullptr;
    free(program);
    return units;
}

}  // namespace os
