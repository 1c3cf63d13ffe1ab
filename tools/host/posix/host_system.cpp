// The command-line host's system calls on POSIX systems.
#include "host_platform.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "plugin_exports.h"
#include "program_folder_linux.h"

namespace {

// Answers the host's requests for text conversion, files, plug-in loading and child processes with
// POSIX calls. The command line arrives as UTF-8 and goes to runHost as UTF-16; texts turn back
// into UTF-8 where a system call or an output stream takes them. Failures come back as return
// values, with errno handed on where the interface has an error parameter. A filter run keeps its
// child's id in `process` until the child has been waited for, and both finish and the destructor
// go by that field.
void writeAll(int descriptor, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t count = write(descriptor, text.data() + done, text.size() - done);
        // A signal that arrives before anything was written is no failure, so the same piece is
        // tried again.
        if (count < 0 && errno == EINTR) continue;
        // Any other error drops the rest of the text without a report; stopping at 0 as well keeps
        // the loop from spinning without progress.
        if (count <= 0) return;
        done += count;
    }
}

enum : int { FilterExitWaitMilliseconds = 30000, WaitStepMilliseconds = 10 };

}  // namespace

int main(int argc, char** argv) {
    std::vector<WideText> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(fromNarrow(argv[i]));
    return runHost(arguments);
}

std::string toUtf8(const WideText& text) {
    if (text.empty()) return std::string();
    // Three bytes per unit is the worst case: a unit outside surrogates needs at most 3, and a
    // surrogate pair needs 4 for its 2 units.
    std::string result(text.size() * 3, '\0');
    int count = os::utf16ToUtf8(text.data(), (int)text.size(), &result[0], (int)result.size());
    result.resize(count > 0 ? count : 0);
    return result;
}

WideText fromUtf8(const std::string& text) {
    if (text.empty()) return WideText();
    // UTF-8 never needs more UTF-16 units than it has bytes, so the byte count is room enough
    // before the resize trims it.
    WideText result(text.size(), u'\0');
    int count = os::utf8ToUtf16(text.data(), (int)text.size(), &result[0], (int)result.size());
    result.resize(count > 0 ? count : 0);
    return result;
}

std::string toNarrow(const WideText& text) { return toUtf8(text); }
WideText fromNarrow(const std::string& text) { return fromUtf8(text); }
const char NarrowEncodingName[] = "UTF-8";

void writeOutput(const std::string& text) { writeAll(1, text); }
void writeErrorOutput(const std::string& text) { writeAll(2, text); }


std::string systemMessage(DWORD error) {
    return std::string(strerror((int)error)) + " (errno " + std::to_string(error) + ")";
}


const bool PluginErrorsReachHost = false;
void clearPluginError() {}
DWORD pluginError() { return 0; }

bool calendarText(const FILETIME& time, std::string& text) {
    uint64_t ticks = ((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime;
    // The ticks are 100 ns steps counted from 1601, so they are brought to whole seconds first and
    // then moved to the 1970 epoch of time_t.
    time_t seconds = (time_t)(ticks / os::TicksPerSecond) - os::SecondsFrom1601To1970;
    struct tm utc, local;
    if (!gmtime_r(&seconds, &utc) || !localtime_r(&seconds, &local)) return false;
    char line[80];
    strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S UTC", &utc);
    text = line;
    strftime(line, sizeof line, " (%Y-%m-%d %H:%M:%S local)", &local);
    text += line;
    return true;
}

const WCHAR FileSeparators[] = u"/";

WideText fullPath(const WideText& path) {
    if (!path.empty() && path[0] == u'/') return path;
    char folder[4096];
    // Without a current folder to put in front, the relative path is given back as it came.
    return getcwd(folder, sizeof folder) ? fromUtf8(std::string(folder) + "/") + path : path;
}

PathKind pathKind(const WideText& path, DWORD* error) {
    struct stat status;
    // stat follows symbolic links, so a link to a folder counts as a folder and a dangling link as
    // missing.
    if (stat(toUtf8(path).c_str(), &status) != 0) {
        *error = errno;
        return PathMissing;
    }
    // Whatever is not a folder counts as a file, devices and pipes included.
    return S_ISDIR(status.st_mode) ? PathFolder : PathFile;
}

WideText writeTemporaryFile(const std::string& bytes) {
    const char* folder = getenv("TMPDIR");
    std::string path = std::string(folder && folder[0] == '/' ? folder : "/tmp") + "/vexal1-host-XXXXXX";
    // mkstemp replaces the six X characters in place, so `path` names the created file from here
    // on.
    int descriptor = mkstemp(&path[0]);
    if (descriptor < 0) return WideText();
    bool complete = write(descriptor, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
    // close stands first in the expression so that the descriptor is closed even after a failed
    // write; an error reported by close also makes the file incomplete.
    complete = close(descriptor) == 0 && complete;
    if (complete) return fromUtf8(path);
    unlink(path.c_str());
    return WideText();
}

void removeFile(const WideText& path) { unlink(toUtf8(path).c_str()); }

os::HandleOrInvalid scratchFile(uint32_t* error) {
    const char* folder = getenv("TMPDIR");
    std::string path = std::string(folder && folder[0] == '/' ? folder : "/tmp") + "/vexal1-host-XXXXXX";
    // O_CLOEXEC keeps this descriptor from staying open in programs the host starts; a child gets
    // the file through a duplicate made for it.
    int descriptor = mkostemp(&path[0], O_CLOEXEC);
    *error = descriptor < 0 ? (uint32_t)errno : 0;
    if (descriptor < 0) return os::HandleOrInvalid();
    unlink(path.c_str());  // gone once closed
    return os::HandleOrInvalid(os::handleOfDescriptor(descriptor));
}

WideText defaultPluginFile() { return fromUtf8(programFolder() + VEXAL1_PLUGIN_FILE); }

bool loadPlugin(PluginExports& plugin, const WideText& file) { return plugin.loadFrom(toUtf8(file).c_str()); }

WideText loadedPluginFile(const PluginExports& plugin) {
    Dl_info library;
    // dladdr needs an address inside the library, and the FsInit entry point serves as one. With
    // no module loaded the result is empty.
    void* entry = plugin.module ? dlsym(plugin.module, "FsInit") : nullptr;
    if (!entry || !dladdr(entry, &library) || !library.dli_fname) return WideText();
    return fromUtf8(library.dli_fname);
}

std::string loadFailure() {
    // dlerror gives null when no dl call has failed since it was last asked, and asking clears it,
    // so a second call would fall back to the fixed text.
    const char* reason = dlerror();
    return reason ? reason : "an entry point is missing";
}

const char PluginFileKind[] = "shared object";
const char ReleasePackage[] = "release tarball";

// Compared unit by unit, so case counts and "/a" differs from "/a/".
bool sameFolder(const WideText& left, const WideText& right) { return left == right; }

// Lies outside what finish can make of an ended child: exit codes reach 255 at most, and 128 plus
// a signal number stays below that.
const DWORD FilterStillRunning = 259;

// A filter not waited for by finish is ended and waited for here, so that
// none is left behind as a zombie.
FilterRun::~FilterRun() {
    // Zero means not started or already waited for. The test also matters because kill with id 0
    // would signal the host's own process group.
    if (!process) return;
    kill((pid_t)process, SIGKILL);
    waitpid((pid_t)process, nullptr, 0);
}

DWORD FilterRun::finish(std::string& text) {
    output.reset();  // a filter with output left fails its next write and ends
    DWORD exitCode = FilterStillRunning;
    int status = 0;
    // Polls every 10 ms for about 30 seconds; without a started child the loop is skipped and the
    // result stays FilterStillRunning.
    for (int waited = 0; process && waited <= FilterExitWaitMilliseconds; waited += WaitStepMilliseconds) {
        pid_t ended = waitpid((pid_t)process, &status, WNOHANG);
        if (ended == (pid_t)process) {
            // Once waited for, the id may be given to another process, so it is cleared before the
            // destructor could signal it.
            process = 0;
            // A filter that exits with 3 gives 3; one ended by SIGKILL, signal 9, gives 128 + 9 =
            // 137, as shells report it.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (ended < 0 && errno != EINTR) break;
        usleep(WaitStepMilliseconds * 1000);
    }
    // Read after the wait so that an ended filter's messages are complete; after a timeout this
    // gives what was written so far.
    readMessages(messages.get(), text);
    return exitCode;
}
