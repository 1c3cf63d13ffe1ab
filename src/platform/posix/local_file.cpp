// Local files on POSIX systems: a new file beside the target under a name of
// its own, renamed to the target when complete.
#define _GNU_SOURCE 1
#include "platform/local_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

enum : int { Utf8PathBytes = (LocalPathUnits + 16) * 3 };

bool utf8PathOf(const WCHAR* path, char* narrow) { return utf16ToUtf8(path, -1, narrow, Utf8PathBytes) > 0; }

// The system's time of a FILETIME; times before 1970 become 1970.
timespec unixTime(const FILETIME& time) {
    uint64_t ticks = (uint64_t)time.dwHighDateTime << 32 | time.dwLowDateTime;
    const uint64_t epoch = (uint64_t)SecondsFrom1601To1970 * TicksPerSecond;
    timespec result;
    if (ticks < epoch) ticks = epoch;
    result.tv_sec = (time_t)((ticks - epoch) / TicksPerSecond);
    result.tv_nsec = (long)((ticks - epoch) % TicksPerSecond * 100u);
    return result;
}

}  // namespace

LocalPresence localPresence(const WCHAR* path) {
    char narrow[Utf8PathBytes];
    struct stat status;
    if (!utf8PathOf(path, narrow) || lstat(narrow, &status) != 0) return LocalAbsent;
    return S_ISDIR(status.st_mode) || access(narrow, W_OK) != 0 ? LocalReadOnly : LocalExists;
}

bool LocalDraft::start(const WCHAR* target) {
    file = INVALID_HANDLE_VALUE;
    path[0] = 0;
    char narrow[Utf8PathBytes];
    if (unitLength(target) >= LocalPathUnits || !utf8PathOf(target, narrow)) return false;
    // O_EXCL: a name that is taken is passed by, never reused; the mode is
    // that of any new file, as the user's umask makes it.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char draft[Utf8PathBytes + 32];
        snprintf(draft, sizeof draft, "%s.%u.part", narrow, (unsigned)(getpid() * 100u + attempt) % 1000000u);
        int descriptor = open(draft, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            if (!utf8ToUtf16(draft, -1, path, LocalPathUnits + 16)) {
                close(descriptor);
                unlink(draft);
                return false;
            }
            file = handleOfDescriptor(descriptor);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool LocalDraft::write(const void* bytes, size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count) {
        ssize_t written = ::write(descriptorOf(file), at, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        count -= (size_t)written;
    }
    return true;
}

bool LocalDraft::finish(const FILETIME* written) {
    bool timed = true;
    if (written) {
        timespec times[2] = {unixTime(*written), unixTime(*written)};
        timed = futimens(descriptorOf(file), times) == 0;
    }
    bool closed = close(descriptorOf(file)) == 0;
    file = INVALID_HANDLE_VALUE;
    return timed && closed;
}

// Without `replace` the target must not exist: a rename that refuses to
// replace, or where the file system has none, a second link and the draft's
// name removed.
bool LocalDraft::place(const WCHAR* target, bool replace) {
    char from[Utf8PathBytes], to[Utf8PathBytes];
    if (!utf8PathOf(path, from) || !utf8PathOf(target, to)) return false;
    if (replace) return rename(from, to) == 0;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(from, to) != 0) return false;
    unlink(from);
    return true;
}

void LocalDraft::discard() {
    if (file != INVALID_HANDLE_VALUE) close(descriptorOf(file));
    file = INVALID_HANDLE_VALUE;
    char narrow[Utf8PathBytes];
    if (path[0] && utf8PathOf(path, narrow)) unlink(narrow);
}

}  // namespace os
