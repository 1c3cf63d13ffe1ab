// The Windows side of the test host: the DLL beside the tests, scratch files
// through Win32, and the trace through the debugger output.
#include "plugin_host.h"

#include <stdarg.h>
#include <string.h>

#include "platform/owned_handle.h"
#include "program_directory.h"

std::wstring testDirectory() { return programDirectory(); }

std::wstring buildDirectory() { return parentDirectory(testDirectory()); }

std::wstring pluginPath() { return buildDirectory() + pluginFileName(); }
std::wstring pluginFileName() { return VEXAL1_PLUGIN_FILE; }

ScratchDirectory::ScratchDirectory() {
    WCHAR base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static LONG counter;
    WCHAR name[MAX_PATH];
    // The process id separates programs running at once, and the atomic counter separates folders
    // within one. The closing backslash lets names be appended directly, which removeTree() relies
    // on.
    wsprintfW(name, L"%svexal1-%lu-%ld\\", base, GetCurrentProcessId(), InterlockedIncrement(&counter));
    path = name;
    CreateDirectoryW(path.c_str(), nullptr);
}

// Expects `directory` to end in a backslash and passes it on that way. Contents go first, since
// RemoveDirectoryW only takes an empty folder.
static void removeTree(const std::wstring& directory) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Without this the recursion would enter the same folder again or its parent.
            if (name == L"." || name == L"..") continue;
            std::wstring full = directory + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(full + L"\\");
            } else {
                // DeleteFileW refuses read-only files, so the attributes are cleared first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(search, &found));
        // An open search keeps the folder in use, so it is closed before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryW(directory.c_str());
}

ScratchDirectory::~ScratchDirectory() { removeTree(path); }

std::string ScratchDirectory::write(const std::wstring& name, const std::string& bytes) const {
    std::wstring full = file(name);
    os::HandleOrInvalid handle(CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    // CREATE_ALWAYS has already made or emptied the file, so empty content needs no write. The
    // path is returned even when opening failed.
    if (handle.valid() && !bytes.empty()) WriteFile(handle.get(), bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    return toUtf8(full);
}

std::string readFileBytes(const std::wstring& path) {
    std::string bytes;
    os::HandleOrInvalid handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // A file that cannot be opened looks the same to the caller as an empty one.
    if (!handle.valid()) return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(handle.get(), chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
    return bytes;
}

#ifndef DBG_PRINTEXCEPTION_C
#define DBG_PRINTEXCEPTION_C 0x40010006
#endif

// The exception handler receives no parameter of its own, so it finds the capture here. This
// allows for one capture at a time.
static TraceCapture* activeCapture;

// OutputDebugStringA raises an exception carrying the text's length and address. This handler
// takes those into `lines` and passes other exceptions on untouched.
static LONG CALLBACK captureDebugPrint(EXCEPTION_POINTERS* pointers) {
    EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || !activeCapture) return EXCEPTION_CONTINUE_SEARCH;
    if (record->NumberParameters >= 2) {
        size_t length = (size_t)record->ExceptionInformation[0];
        const char* text = (const char*)record->ExceptionInformation[1];
        // The length counts the terminator.
        if (length && text[length - 1] == '\0') --length;
        activeCapture->lines.push_back(std::string(text, length));
    }
    // Marks the exception as handled, so the plug-in's trace call returns normally.
    return EXCEPTION_CONTINUE_EXECUTION;
}

TraceCapture::TraceCapture() {
    // Set before the handler is registered, so that the first trace already finds its capture.
    activeCapture = this;
    handler = AddVectoredExceptionHandler(1, captureDebugPrint);
}

TraceCapture::~TraceCapture() {
    // The handler goes first, then the pointer it uses.
    RemoveVectoredExceptionHandler(handler);
    activeCapture = nullptr;
}


// Share mode 0 makes other attempts to open the file fail while this handle is open. A missing
// file, or one in use in a conflicting way, leaves the handle invalid.
ExclusiveHold::ExclusiveHold(const std::wstring& path)
    : handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}

bool ExclusiveHold::possible() { return true; }

ExclusiveHold::~ExclusiveHold() {
    if (held()) CloseHandle(handle);
}

FILETIME fileWriteTimeOf(const std::wstring& path) {
    FILETIME time = {0, 0};
    // Sharing both reading and writing lets the time be read while another handle is writing. It
    // stays zero when the file cannot be opened.
    os::HandleOrInvalid file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (file.valid()) GetFileTime(file.get(), nullptr, nullptr, &time);
    return time;
}

void setFileWriteTime(const std::wstring& path, const FILETIME& time) {
    os::HandleOrInvalid file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // The null pointers leave the creation and access times as they are.
    if (file.valid()) SetFileTime(file.get(), nullptr, nullptr, &time);
}

bool utcFieldsOf(const FILETIME& time, SYSTEMTIME* utc) { return FileTimeToSystemTime(&time, utc) != 0; }
bool fileTimeOfUtc(const SYSTEMTIME& utc, FILETIME* time) { return SystemTimeToFileTime(&utc, time) != 0; }
bool removeFile(const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; }

std::string traceFormatted(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // wvsprintfA writes at most 1024 bytes, which is the size of the buffer. It does not support
    // floating-point formats.
    wvsprintfA(text, format, arguments);
    va_end(arguments);
    return text;
}

std::string tracedPath(const std::wstring& path) { return toUtf8(path); }

// Two digits for each byte: eight in a 32-bit build, sixteen in a 64-bit one, in upper case and
// without 0x.
std::string tracePointerPattern() { return "([0-9A-F]{" + std::to_string(2 * sizeof(void*)) + "})"; }

static DWORD WINAPI doNothing(void*) { return 0; }

void runIdleThread() {
    HANDLE thread = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
    if (!thread) return;
    // Once this returns, the thread has run and ended.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

// Comparing the primary language alone makes Austrian and Swiss German count as well.
bool userLanguageIsGerman() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN; }

// Wine picks a module's string resources by the thread's locale (a change of
// the thread's UI language alone leaves them English); Windows by the UI
// language. Both are set, so the choice holds on either.
LanguageChoice::LanguageChoice(bool german)
    : previousLocale(GetThreadLocale()), previousLanguage(GetThreadUILanguage()) {
    LANGID language = german ? MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN) : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    // Both settings belong to the calling thread, so the object must be destroyed on the thread
    // that made it.
    SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
    SetThreadUILanguage(language);
}

LanguageChoice::~LanguageChoice() {
    SetThreadLocale(previousLocale);
    SetThreadUILanguage(previousLanguage);
}
