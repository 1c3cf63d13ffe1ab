// The rest of what the modules take from a POSIX system: files, text in
// UTF-8 and UTF-16, the trace.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace os {

// --- Files ---

// Descriptors are opened close-on-exec: a filter gets its input through the
// spawn's own duplicate, and no other child of the host inherits a catalog.
// Nothing here locks a file against reading: no file is ever in use.
static Result openFailure(int error) {
    return Result{error == ENOENT || error == ENOTDIR ? Missing : Refused, (uint32_t)error};
}

Result openUtf8ForFilterInput(const char* path, int capacity, HANDLE* file) {
    *file = INVALID_HANDLE_VALUE;
    if (strnlen(path, capacity) >= (size_t)capacity) return openFailure(ENAMETOOLONG);
    int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return openFailure(errno);
    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        int reason = S_ISDIR(status.st_mode) ? EISDIR : errno;
        close(descriptor);
        return openFailure(reason);
    }
    *file = handleOfDescriptor(descriptor);
    return succeeded();
}

const char* openFailureWords(uint32_t code) {
    switch (code) {
    case ENOENT: return "the file does not exist";
    case ENOTDIR: return "a folder on its path is a file";
    case EACCES: return "access is denied";
    case EISDIR: return "it is a folder";
    }
    return nullptr;
}

Result openHostCodePageForReading(const char* path, HANDLE* file) {
    *file = INVALID_HANDLE_VALUE;
    int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return openFailure(errno);
    *file = handleOfDescriptor(descriptor);
    return succeeded();
}

bool rewindInput(HANDLE file) { return lseek(descriptorOf(file), 0, SEEK_SET) == 0; }

bool fileSize(HANDLE file, uint64_t* size) {
    struct stat status;
    if (fstat(descriptorOf(file), &status) != 0 || status.st_size < 0) return false;
    *size = (uint64_t)status.st_size;
    return true;
}

static bool timeOfStatus(const struct stat& status, FILETIME* written);

bool pathSizeAndTime(const char* path, int capacity, uint64_t* size, FILETIME* written) {
    struct stat status;
    if (strnlen(path, capacity) >= (size_t)capacity || stat(path, &status) != 0 || S_ISDIR(status.st_mode) ||
        status.st_size < 0)
        return false;
    *size = (uint64_t)status.st_size;
    if (!timeOfStatus(status, written)) written->dwLowDateTime = written->dwHighDateTime = 0xFFFFFFFF;
    return true;
}

// Seconds and nanoseconds since 1970 in 100-ns units since 1601.
FILETIME currentTime() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t ticks = (uint64_t)((int64_t)now.tv_sec + SecondsFrom1601To1970) * TicksPerSecond + (uint64_t)now.tv_nsec / 100;
    FILETIME time;
    time.dwLowDateTime = (DWORD)ticks;
    time.dwHighDateTime = (DWORD)(ticks >> 32);
    return time;
}

uint64_t elapsedMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
}

bool fileWriteTime(HANDLE file, FILETIME* written) {
    struct stat status;
    return fstat(descriptorOf(file), &status) == 0 && timeOfStatus(status, written);
}

static bool timeOfStatus(const struct stat& status, FILETIME* written) {
    int64_t seconds = (int64_t)status.st_mtim.tv_sec + SecondsFrom1601To1970;
    if (seconds < 0) return false;
    uint64_t ticks = (uint64_t)seconds * TicksPerSecond + (uint64_t)status.st_mtim.tv_nsec / 100;
    written->dwLowDateTime = (DWORD)ticks;
    written->dwHighDateTime = (DWORD)(ticks >> 32);
    return true;
}

// --- Rewriting the configuration file ---

// Where a chain of symbolic links that ends nowhere leads: the first name
// in it that does not exist, a relative link taken from its link's folder.
// Gives false when `path` is no link, the chain loops or grows too long.
static bool danglingTarget(const char* path, char* target) {
    enum : int { MostLinks = 40 };  // the system's own limit on a chain
    char name[ConfigPathBytes], link[ConfigPathBytes];
    if (snprintf(name, sizeof name, "%s", path) >= (int)sizeof name) return false;
    struct stat status;
    int links = 0;
    for (; lstat(name, &status) == 0; ++links) {
        if (!S_ISLNK(status.st_mode) || links == MostLinks) return false;
        ssize_t length = readlink(name, link, sizeof link - 1);
        if (length <= 0) return false;
        link[length] = '\0';
        const char* slash = strrchr(name, '/');
        int folder = link[0] == '/' || !slash ? 0 : (int)(slash - name) + 1;
        if (folder + length >= (ssize_t)sizeof name) return false;
        memmove(name + folder, link, length + 1);
    }
    if (links == 0 || (errno != ENOENT && errno != ENOTDIR)) return false;
    memcpy(target, name, strlen(name) + 1);
    return true;
}

// A link whose target does not exist yet is written as that target, so that
// the link stays a link. A file that does not exist yet, or whose name is
// too long once resolved, is written under its own name.
void linkTarget(const char* path, char* target) {
    snprintf(target, ConfigPathBytes, "%s", path);
    char* resolved = realpath(path, nullptr);
    size_t length = resolved ? strlen(resolved) : 0;
    if (resolved && length < (size_t)ConfigPathBytes) memcpy(target, resolved, length + 1);
    if (!resolved) danglingTarget(path, target);
    free(resolved);
}

FileAttributes fileAttributes(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return FileAttributes{false, false, false, 0};
    bool folder = S_ISDIR(status.st_mode);
    // A file without any write permission was made read-only, even for a
    // user whom the system would let write it anyway.
    bool readOnly = !folder && ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path, W_OK) != 0);
    return FileAttributes{true, folder, readOnly, (uint32_t)(status.st_mode & 07777)};
}

// Writes all of `bytes` to the descriptor and flushes them to the disc.
static bool writeAll(int descriptor, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t count = write(descriptor, bytes + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        done += (size_t)count;
    }
    return fsync(descriptor) == 0;
}

// The new text goes to a file of its own in the same folder, which rename
// puts in the old one's place in one step; the old file's permissions go to
// the new one first. POSIX systems lock no file against a rename, so a file
// is never in use here.
Result replaceFileContents(const char* path, const char* bytes, size_t size, const FileAttributes& attributes) {
    size_t length = strlen(path);
    char* temporary = static_cast<char*>(malloc(length + 16));
    if (!temporary) return Result{NoMemory, ENOMEM};
    memcpy(temporary, path, length);
    memcpy(temporary + length, ".vx1XXXXXX", 11);
    int descriptor = mkstemp(temporary);
    if (descriptor < 0) {
        int error = errno;
        free(temporary);
        return Result{NotCreated, (uint32_t)error};
    }
    bool written = (!attributes.found || fchmod(descriptor, attributes.kept) == 0) && writeAll(descriptor, bytes, size);
    int error = written ? 0 : errno;
    if (close(descriptor) != 0 && written) written = false, error = errno;
    Result result = written ? succeeded() : Result{NotWritten, (uint32_t)error};
    if (result.done() && rename(temporary, path) != 0) result = Result{NotReplaced, (uint32_t)errno};
    if (!result.done()) unlink(temporary);
    free(temporary);
    return result;
}

// There are no profile functions: the caller reads the file itself, every
// time, so nothing is cached.
bool readProfileSection(const char*, const char*, char* lines, int) {
    lines[0] = lines[1] = '\0';
    return false;
}
void forgetProfileCache(const char*) {}

// --- Text ---

int utf16ToUtf8(const WCHAR* units, int count, char* text, int capacity) {
    size_t total = 0;
    if (count < 0) {
        while (units[total]) ++total;
        count = (int)total + 1;
    }
    int written = 0;
    for (int index = 0; index < count; ++index) {
        uint32_t point = units[index];
        if (point >= 0xD800 && point <= 0xDBFF && index + 1 < count && units[index + 1] >= 0xDC00 &&
            units[index + 1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (units[++index] - 0xDC00);
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            point = 0xFFFD;  // half a pair, as the Windows conversion gives it
        }
        char bytes[4];
        int size;
        if (point < 0x80) {
            bytes[0] = (char)point, size = 1;
        } else if (point < 0x800) {
            bytes[0] = (char)(0xC0 | (point >> 6)), bytes[1] = (char)(0x80 | (point & 0x3F)), size = 2;
        } else if (point < 0x10000) {
            bytes[0] = (char)(0xE0 | (point >> 12)), bytes[1] = (char)(0x80 | ((point >> 6) & 0x3F));
            bytes[2] = (char)(0x80 | (point & 0x3F)), size = 3;
        } else {
            bytes[0] = (char)(0xF0 | (point >> 18)), bytes[1] = (char)(0x80 | ((point >> 12) & 0x3F));
            bytes[2] = (char)(0x80 | ((point >> 6) & 0x3F)), bytes[3] = (char)(0x80 | (point & 0x3F)), size = 4;
        }
        if (capacity) {
            if (written + size > capacity) return 0;
            memcpy(text + written, bytes, size);
        }
        written += size;
    }
    return written;
}

// The host's code page on POSIX systems is UTF-8, which holds every
// character: nothing is ever lossy.
int hostCodePageToUtf16(const char* text, int count, WCHAR* units, int capacity) {
    return utf8ToUtf16(text, count, units, capacity);
}

int utf16ToHostCodePage(const WCHAR* units, int count, char* text, int capacity, bool* lossy) {
    if (lossy) *lossy = false;
    return utf16ToUtf8(units, count, text, capacity);
}

namespace {

// Simple case folding for ASCII and Latin-1, which covers the verbs and the
// plug-in's English and German names.
WCHAR folded(WCHAR unit) {
    if ((unit >= 'A' && unit <= 'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7)) return unit + 32;
    return unit;
}

}  // namespace

int compareUnits(const WCHAR* left, const WCHAR* right) {
    while (*left && *left == *right) ++left, ++right;
    return (int)*left - (int)*right;
}

int compareIgnoringCase(const WCHAR* left, const WCHAR* right) {
    while (*left && folded(*left) == folded(*right)) ++left, ++right;
    return (int)folded(*left) - (int)folded(*right);
}

int compareAsciiIgnoringCase(const char* left, const char* right, int count) {
    return strncasecmp(left, right, count);
}

int textLength(const char* text) { return text ? (int)strlen(text) : 0; }

char* copyText(char* target, const char* source, int capacity) {
    if (capacity <= 0) return target;
    size_t length = strnlen(source, capacity - 1);
    memcpy(target, source, length);
    target[length] = '\0';
    return target;
}

const char* findChar(const char* text, char wanted) { return strchr(text, wanted); }

int unitLength(const WCHAR* text) { return unitLengthBounded(text, 0x7FFFFFFF); }

int unitLengthBounded(const WCHAR* text, int most) {
    int length = 0;
    while (length < most && text[length]) ++length;
    return length;
}

WCHAR* copyUnits(WCHAR* target, const WCHAR* source, int capacity) {
    if (capacity <= 0) return target;
    int length = unitLengthBounded(source, capacity - 1);
    memcpy(target, source, length * sizeof(WCHAR));
    target[length] = 0;
    return target;
}

const WCHAR* findUnit(const WCHAR* text, WCHAR wanted) {
    for (; *text; ++text)
        if (*text == wanted) return text;
    return nullptr;
}

// An empty `wanted` is found at the start, as the Windows function finds it.
const WCHAR* findUnits(const WCHAR* text, const WCHAR* wanted) {
    for (; ; ++text) {
        int at = 0;
        while (wanted[at] && text[at] == wanted[at]) ++at;
        if (!wanted[at]) return text;
        if (!*text) return nullptr;
    }
}

// --- Locks ---

void acquireLock(SharedLock* lock) { pthread_mutex_lock(&lock->mutex); }
void releaseLock(SharedLock* lock) { pthread_mutex_unlock(&lock->mutex); }

// --- Trace and messages ---

void formatBounded(char* line, int size, const char* format, va_list arguments) {
    vsnprintf(line, size, format, arguments);
    line[size - 1] = '\0';
}

// Linux has no debugger output to send the line to, and a file manager's
// standard error often lands in the user's session log, where a line per
// listing step would flood it. So the trace goes to standard error only when
// VEXAL1_TRACE is set (to anything but "0"), which a user or a test sets to
// watch the calls; it is looked up at each line, so it can change while the
// host runs.
void sendTraceLine(const char* line) {
    const char* wanted = getenv("VEXAL1_TRACE");
    if (!wanted || !wanted[0] || strcmp(wanted, "0") == 0) return;
    fputs(line, stderr);
}

// Linux hosts always pass their request callback; without one nothing is shown.
void showMessageBox(HWND, const WCHAR*, const WCHAR*) {}

}  // namespace os
