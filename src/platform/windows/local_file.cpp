// Local files on Windows: a new file beside the target under a name of its
// own, moved over the target when complete.
#include "platform/local_file.h"

namespace os {

// A directory counts as read-only, and a failed attribute query as absent, whatever the error was.
LocalPresence localPresence(const WCHAR* path) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return LocalAbsent;
    return (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ? LocalReadOnly : LocalExists;
}

bool LocalDraft::start(const WCHAR* target) {
    file = INVALID_HANDLE_VALUE;
    int length = lstrlenW(target);
    if (length <= 0 || length >= LocalPathUnits) return false;
    // CREATE_NEW: a name some other program holds is passed by, never reused.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // Each process tries a run of 100 numbers: process 1234 goes from 123400 to 123499.
        wsprintfW(path, L"%s.%u.part", target, (unsigned)(GetCurrentProcessId() * 100u + attempt) % 1000000u);
        file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return true;
        // Only a taken name is worth another attempt; other errors end the search.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

bool LocalDraft::write(const void* bytes, size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count) {
        // WriteFile counts in a DWORD, so larger buffers go in pieces: 0x18000000 bytes become
        // 0x10000000, then 0x08000000.
        DWORD piece = count > 0x10000000u ? 0x10000000u : (DWORD)count, written = 0;
        if (!WriteFile(file, at, piece, &written, nullptr) || written != piece) return false;
        at += piece;
        count -= piece;
    }
    return true;
}

bool LocalDraft::finish(const FILETIME* written) {
    bool timed = !written || SetFileTime(file, nullptr, nullptr, written) != 0;
    // Closes even when setting the time failed; the reset below keeps discard from closing the
    // handle twice.
    bool closed = CloseHandle(file) != 0;
    file = INVALID_HANDLE_VALUE;
    return timed && closed;
}

// Call after finish: the draft is opened without sharing, so it cannot be moved while open.
// Without `replace`, an existing target makes this fail.
bool LocalDraft::place(const WCHAR* target, bool replace) {
    return MoveFileExW(path, target, replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

void LocalDraft::discard() {
    // The unshared handle must go first, or the deletion would fail.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    DeleteFileW(path);
}

}  // namespace os
