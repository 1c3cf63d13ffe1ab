// The rest of what the modules take from Windows: files, the filter programs
// and their search, the configuration section, text, strings, trace lines.
#include "platform/platform.h"

#include <shlwapi.h>
#include <stdlib.h>
#include <string.h>

#include "platform/owned_handle.h"

namespace os {

// --- Time ---

FILETIME currentTime() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return now;
}

uint64_t elapsedMilliseconds() { return GetTickCount64(); }

// --- Files ---

// The outcome of an open that failed with the thread's last error.
static Result openFailure() {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Result{Missing, error};
    return Result{error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? InUse : Refused, error};
}

// A catalog's UTF-8 path of `capacity` bytes as UTF-16: a path of at most 259
// UTF-8 bytes never needs more than 260 units. False when it does not convert.
static bool widePathOf(const char* path, int capacity, WCHAR (&widePath)[MAX_PATH]) {
    if (capacity > MAX_PATH) capacity = MAX_PATH;
    return MultiByteToWideChar(CP_UTF8, 0, path, -1, widePath, capacity) != 0;
}

Result openUtf8ForFilterInput(const char* path, int capacity, HANDLE* file) {
    *file = INVALID_HANDLE_VALUE;
    WCHAR widePath[MAX_PATH];
    if (!widePathOf(path, capacity, widePath)) return Result{Refused, GetLastError()};
    // Inheritable, so that a decompressor can take it as its standard input.
    SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    *file = CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ, &security, OPEN_EXISTING, 0, nullptr);
    return *file != INVALID_HANDLE_VALUE ? succeeded() : openFailure();
}

const char* openFailureWords(uint32_t code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return "the file does not exist";
    case ERROR_PATH_NOT_FOUND: return "its folder does not exist";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_SHARING_VIOLATION: return "another program holds it open";
    }
    return nullptr;
}

Result openHostCodePageForReading(const char* path, HANDLE* file) {
    *file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return *file != INVALID_HANDLE_VALUE ? succeeded() : openFailure();
}

bool rewindInput(HANDLE file) { return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0; }

bool fileSize(HANDLE file, uint64_t* size) {
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // INVALID_FILE_SIZE is also the low half of a size that has one.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    *size = (uint64_t)high << 32 | low;
    return true;
}

bool pathSizeAndTime(const char* path, int capacity, uint64_t* size, FILETIME* written) {
    WCHAR widePath[MAX_PATH];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!widePathOf(path, capacity, widePath) || !GetFileAttributesExW(widePath, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    *size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    *written = data.ftLastWriteTime;
    return true;
}

bool fileWriteTime(HANDLE file, FILETIME* written) {
    return GetFileTime(file, nullptr, nullptr, written) != FALSE;
}

// --- Rewriting the configuration file ---

void linkTarget(const char* path, char* target) {
    lstrcpynA(target, path, MAX_PATH);
    HandleOrInvalid file(CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return;
    char final[MAX_PATH + 8];
    DWORD length = GetFinalPathNameByHandleA(file.get(), final, sizeof final, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof final) return;
    // "\\?\C:\..." names a drive's file, "\\?\UNC\server\..." a share's.
    const char* name = final;
    char share[MAX_PATH + 8];
    if (strncmp(final, "\\\\?\\UNC\\", 8) == 0) {
        share[0] = '\\';
        lstrcpynA(share + 1, final + 7, sizeof share - 1);
        name = share;
    } else if (strncmp(final, "\\\\?\\", 4) == 0) {
        name = final + 4;
    }
    if (lstrlenA(name) < MAX_PATH) lstrcpyA(target, name);
}

FileAttributes fileAttributes(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    bool found = attributes != INVALID_FILE_ATTRIBUTES;
    return FileAttributes{found, found && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                          found && (attributes & FILE_ATTRIBUTE_READONLY) != 0, attributes};
}

// Writes `bytes` to `file`, flushed to the disc before it replaces anything.
static Result writeNew(const char* file, const char* bytes, size_t size) {
    HandleOrInvalid handle(CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!handle.valid()) return Result{NotCreated, GetLastError()};
    DWORD delivered = 0;
    bool written = (size == 0 || WriteFile(handle.get(), bytes, (DWORD)size, &delivered, nullptr)) &&
                   delivered == size && FlushFileBuffers(handle.get());
    return written ? succeeded() : Result{NotWritten, GetLastError()};
}

// Another program holds the file open: it cannot be opened without sharing.
static bool heldOpen(const char* file) {
    HandleOrInvalid handle(CreateFileA(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return !handle.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

// The attributes a rewrite keeps: the rename gives the file the new file's
// own, so these are set on the new file first.
enum : DWORD {
    KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED
};

// The platform's replace call is not used: under Wine it keeps no attributes
// either and leaves a file of its own behind when it fails.
Result replaceFileContents(const char* path, const char* bytes, size_t size, const FileAttributes& attributes) {
    char folder[MAX_PATH];
    lstrcpynA(folder, path, MAX_PATH);
    if (!PathRemoveFileSpecA(folder) || !folder[0]) lstrcpyA(folder, ".");
    char temporary[MAX_PATH];
    if (!GetTempFileNameA(folder, "vx1", 0, temporary)) return Result{NotCreated, GetLastError()};
    Result result = writeNew(temporary, bytes, size);
    if (result.done() && attributes.found && (attributes.kept & KeptAttributes) &&
        !SetFileAttributesA(temporary, attributes.kept & KeptAttributes))
        result = Result{NotWritten, GetLastError()};
    if (result.done() && !MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        bool inUse = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || heldOpen(path);
        result = Result{inUse ? InUse : NotReplaced, error};
    }
    if (!result.done()) {
        SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(temporary);
    }
    return result;
}

// --- Finding the filter program ---

enum : DWORD {
    LongPathUnits = 32768,  // the longest path the platform handles, with its terminator
};

static WCHAR* toWide(const char* text) {
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 0) return nullptr;
    WCHAR* wide = (WCHAR*)malloc(units * sizeof(WCHAR));
    if (wide && !MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units)) {
        free(wide);
        wide = nullptr;
    }
    return wide;
}

// Appends the directory of `module` (null: the host's program) and its ";";
// the caller has made room for `capacity` units at `end`. Gives the units
// written, 0 to skip it.
static DWORD appendModuleDirectory(HMODULE module, WCHAR* end, DWORD capacity) {
    DWORD length = GetModuleFileNameW(module, end, capacity);
    if (length == 0 || length >= capacity) return 0;
    while (length && end[length - 1] != L'\\' && end[length - 1] != L'/') --length;
    if (length == 0) return 0;
    // The separator stays: without it the root "C:\" would become "C:", which
    // names the current directory of drive C.
    end[length] = L';';
    return length + 1;
}

static DWORD appendSystemDirectory(WCHAR* end, DWORD capacity) {
    DWORD length = GetSystemDirectoryW(end, capacity);
    if (length == 0 || length >= capacity) return 0;
    end[length] = L';';
    return length + 1;
}

// The Windows directory, preceded by its "System" directory (where the
// platform looked for 16-bit system programs): both are on the platform's list.
static DWORD appendWindowsDirectories(WCHAR* end, DWORD capacity) {
    WCHAR windows[MAX_PATH];
    DWORD length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || 2 * length + 10 > capacity) return 0;
    wsprintfW(end, L"%s\\System;%s;", windows, windows);
    return 2 * length + 9;
}

// An absolute folder: a drive letter, ":" and a separator, or a UNC path.
// Anything else ("sub", ".", "\\sub", "C:sub", "") the search would take
// relative to the current directory.
static bool isAbsoluteFolder(const WCHAR* folder, size_t length) {
    auto separator = [](WCHAR unit) { return unit == L'\\' || unit == L'/'; };
    bool drive = length >= 3 && ((folder[0] | 0x20) >= L'a' && (folder[0] | 0x20) <= L'z') && folder[1] == L':' &&
                 separator(folder[2]);
    bool unc = length >= 3 && separator(folder[0]) && separator(folder[1]);
    return drive || unc;
}

// Keeps only the absolute folders of a ";"-separated list, so that no element
// can stand for the current directory or a folder below it.
static void keepAbsoluteFolders(WCHAR* list) {
    WCHAR* write = list;
    for (const WCHAR* read = list; *read;) {
        const WCHAR* end = read;
        while (*end && *end != L';') ++end;
        size_t length = end - read;
        if (isAbsoluteFolder(read, length)) {
            if (write != list) *write++ = L';';
            memmove(write, read, length * sizeof(WCHAR));
            write += length;
        }
        read = *end ? end + 1 : end;
    }
    *write = L'\0';
}

// The module that holds `code`; null when none does.
static HMODULE moduleHolding(const void* code) {
    HMODULE module = nullptr;
    if (code)
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(code), &module);
    return module;
}

// The directories that CreateProcessW searches for a program named without a
// path, in its order, with the plug-in's own directory after the host's, but
// without the current directory: a host's current directory is whatever
// folder the user last opened, and a program of the filter's name lying there
// must not run. So only absolute folders of PATH are searched; an empty or a
// relative element would name the current directory or one below it. The
// plug-in's directory is where the user installed it, and the filters that
// come with it lie there.
WCHAR* filterSearchPath(const void* pluginCode) {
    HMODULE plugin = moduleHolding(pluginCode);
    DWORD pathUnits = GetEnvironmentVariableW(L"PATH", nullptr, 0);  // with its terminator
    DWORD capacity = 2 * LongPathUnits + 3 * MAX_PATH + 16 + pathUnits;
    WCHAR* search = (WCHAR*)malloc(capacity * sizeof(WCHAR));
    if (!search) return nullptr;
    DWORD length = appendModuleDirectory(nullptr, search, LongPathUnits);
    if (plugin) length += appendModuleDirectory(plugin, search + length, LongPathUnits);
    length += appendSystemDirectory(search + length, MAX_PATH + 1);
    length += appendWindowsDirectories(search + length, 2 * MAX_PATH + 10);
    DWORD copied = pathUnits ? GetEnvironmentVariableW(L"PATH", search + length, pathUnits) : 0;
    if (copied >= pathUnits) copied = 0;  // PATH changed in between: leave it out
    search[length + copied] = L'\0';
    keepAbsoluteFolders(search);
    return search;
}

WCHAR* findFilterProgram(const WCHAR* name, const void* pluginCode) {
    WCHAR* search = filterSearchPath(pluginCode);
    WCHAR* program = search ? (WCHAR*)malloc(LongPathUnits * sizeof(WCHAR)) : nullptr;
    DWORD length = program ? SearchPathW(search, name, L".exe", LongPathUnits, program, nullptr) : 0;
    free(search);
    if (length == 0 || length >= LongPathUnits) {
        free(program);
        return nullptr;
    }
    return program;
}

// --- Starting a child ---

Result startProgram(const WCHAR* program, const char* name, HANDLE input, HANDLE output, HANDLE errors,
                    intptr_t* process) {
    // CreateProcessW may write into its command line, so it gets its own copy.
    WCHAR* commandLine = toWide(name);
    if (!commandLine) return Result{NoMemory, 0};
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION started;
    bool running = CreateProcessW(program, commandLine, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &startup, &started) != FALSE;
    DWORD error = running ? 0 : GetLastError();
    free(commandLine);
    if (!running) return Result{NotStarted, error};
    CloseHandle(started.hThread);
    *process = (intptr_t)started.hProcess;
    return succeeded();
}

// The child runs and ends by itself; nothing waits for it.
void letChildRun(intptr_t process) { CloseHandle((HANDLE)process); }

const char FilterProgramSuffix[] = ".exe";

// A Windows child leaves nothing behind once its handles are closed, which
// letChildRun does at once.
void collectFilters() {}

// Only the write end is made inheritable: it is meant for the child. A child
// holding the read end would keep the stream open, and the filter would block
// on a full pipe for ever once the reader stops early, instead of failing its
// next write. The read end is never inheritable, not even for a moment, so no
// other child of the host can take it either.
Result createFilterPipe(HANDLE* readEnd, HANDLE* writeEnd) {
    SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    *readEnd = *writeEnd = nullptr;
    if (!CreatePipe(readEnd, writeEnd, &security, PipeChunkBytes)) return Result{Refused, GetLastError()};
    if (SetHandleInformation(*writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return succeeded();
    DWORD error = GetLastError();
    CloseHandle(*readEnd);
    CloseHandle(*writeEnd);
    *readEnd = *writeEnd = nullptr;
    return Result{Refused, error};
}

// --- The configuration section ---

bool readProfileSection(const char* path, const char* section, char* lines, int size) {
    lines[0] = lines[1] = '\0';
    GetPrivateProfileSectionA(section, lines, size, path);
    return true;
}

// The profile functions may keep the file's old text in a cache; this drops it.
void forgetProfileCache(const char* path) { WritePrivateProfileStringA(nullptr, nullptr, nullptr, path); }

// --- Text ---

int utf16ToUtf8(const WCHAR* units, int count, char* text, int capacity) {
    return WideCharToMultiByte(CP_UTF8, 0, units, count, text, capacity, nullptr, nullptr);
}

int hostCodePageToUtf16(const char* text, int count, WCHAR* units, int capacity) {
    return MultiByteToWideChar(CP_ACP, 0, text, count, units, capacity);
}

int utf16ToHostCodePage(const WCHAR* units, int count, char* text, int capacity, bool* lossy) {
    if (!lossy) return WideCharToMultiByte(CP_ACP, 0, units, count, text, capacity, nullptr, nullptr);
    BOOL defaulted = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, count, text, capacity, nullptr, &defaulted);
    *lossy = defaulted != FALSE;
    return bytes;
}

int compareUnits(const WCHAR* left, const WCHAR* right) { return lstrcmpW(left, right); }
int compareIgnoringCase(const WCHAR* left, const WCHAR* right) { return lstrcmpiW(left, right); }
int compareAsciiIgnoringCase(const char* left, const char* right, int count) {
    return StrCmpNIA(left, right, count);
}
int textLength(const char* text) { return lstrlenA(text); }
char* copyText(char* target, const char* source, int capacity) { return lstrcpynA(target, source, capacity); }
const char* findChar(const char* text, char wanted) { return StrChrA(text, wanted); }
int unitLength(const WCHAR* text) { return lstrlenW(text); }
int unitLengthBounded(const WCHAR* text, int most) { return (int)wcsnlen(text, most); }
WCHAR* copyUnits(WCHAR* target, const WCHAR* source, int capacity) { return lstrcpynW(target, source, capacity); }
const WCHAR* findUnit(const WCHAR* text, WCHAR wanted) { return StrChrW(text, wanted); }
const WCHAR* findUnits(const WCHAR* text, const WCHAR* wanted) { return StrStrW(text, wanted); }

// --- Strings of the plug-in ---

int loadString(HMODULE resources, unsigned id, WCHAR* text, int capacity) {
    return LoadStringW(resources, id, text, capacity);
}

int loadHostCodePageString(HMODULE resources, unsigned id, char* text, int capacity) {
    return LoadStringA(resources, id, text, capacity);
}

int loadStringIn(HMODULE resources, StringLanguage language, unsigned id, WCHAR* text, int capacity) {
    WORD languageId = language == LanguageGerman ? MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN)
                                                 : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    text[0] = 0;
    HRSRC block = FindResourceExW(resources, (LPCWSTR)RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), languageId);
    HGLOBAL loaded = block ? LoadResource(resources, block) : nullptr;
    const WCHAR* entry = loaded ? (const WCHAR*)LockResource(loaded) : nullptr;
    if (!entry) return 0;
    // A block holds 16 counted strings.
    for (unsigned skip = id % 16; skip; --skip) entry += 1 + *entry;
    int length = *entry < capacity ? *entry : capacity - 1;
    memcpy(text, entry + 1, length * sizeof(WCHAR));
    text[length] = 0;
    return length;
}

// --- Locks ---

void acquireLock(SharedLock* lock) { AcquireSRWLockExclusive(&lock->word); }
void releaseLock(SharedLock* lock) { ReleaseSRWLockExclusive(&lock->word); }

// --- Trace and messages ---

void formatBounded(char* line, int size, const char* format, va_list arguments) {
    // The bounded formatter cuts long output and always terminates it.
    wvnsprintfA(line, size, format, arguments);
    line[size - 1] = '\0';
}

void sendTraceLine(const char* line) { OutputDebugStringA(line); }

void showMessageBox(HWND owner, const WCHAR* title, const WCHAR* text) {
    MessageBoxW(owner, text, title, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace os
