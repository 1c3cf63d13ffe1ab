// The command-line host's system calls on Windows.
#include "host_platform.h"

#include <stdio.h>

#include "plugin_exports.h"
#include "program_directory.h"

namespace {

// Answers the host's requests with Win32 calls. Texts stay UTF-16 up to the wide system functions,
// and one pair of converters, given a code page, serves both UTF-8 and ANSI. Failing calls leave
// their code in the thread's last error, which systemMessage puts into words, so the code has to
// be fetched before another call replaces it. A filter run holds a process handle that finish
// waits on and the destructor closes.
WideText fromCodePage(UINT codePage, const std::string& text) {
    if (text.empty()) return WideText();
    // The first call, without a buffer, just gives the size needed. Because the text's length is
    // passed explicitly, no terminator is counted, and the size fits the string exactly.
    int size = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
    WideText result(size, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), &result[0], size);
    return result;
}

std::string toCodePage(UINT codePage, const WideText& text) {
    if (text.empty()) return std::string();
    // The last two arguments must stay null, since WideCharToMultiByte refuses them for CP_UTF8.
    // For ANSI, a character the code page lacks becomes the system's default character.
    int size = WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(codePage, 0, text.data(), (int)text.size(), &result[0], size, nullptr, nullptr);
    return result;
}

void writeTo(DWORD stream, const std::string& text) {
    DWORD written;
    // WriteFile goes past the C runtime, whose text mode would turn each "\n" into "\r\n".
    WriteFile(GetStdHandle(stream), text.data(), (DWORD)text.size(), &written, nullptr);
}

enum : DWORD { FilterExitWait = 30000 };

}  // namespace

int wmain(int argc, WCHAR** argv) { return runHost(std::vector<WideText>(argv + 1, argv + argc)); }

std::string toUtf8(const WideText& text) { return toCodePage(CP_UTF8, text); }
WideText fromUtf8(const std::string& text) { return fromCodePage(CP_UTF8, text); }
std::string toNarrow(const WideText& text) { return toCodePage(CP_ACP, text); }
WideText fromNarrow(const std::string& text) { return fromCodePage(CP_ACP, text); }
const char NarrowEncodingName[] = "ANSI";

void writeOutput(const std::string& text) { writeTo(STD_OUTPUT_HANDLE, text); }
void writeErrorOutput(const std::string& text) { writeTo(STD_ERROR_HANDLE, text); }


std::string systemMessage(DWORD error) {
    WCHAR* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer in `text`, hence the
    // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
    // values are passed for them.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, (LPWSTR)&text, 0, nullptr);
    // For a code without a message `text` stays null and the length is 0, which gives an empty
    // message; LocalFree accepts null.
    WideText message(text ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() <= L' ' || message.back() == L'.')) message.pop_back();
    // The trailing line break and full stop are gone by now, so an English system gives "The
    // system cannot find the file specified (error 2)" for 2.
    if (message.empty()) return "error " + std::to_string(error);
    return toUtf8(message) + " (error " + std::to_string(error) + ")";
}


const bool PluginErrorsReachHost = true;
void clearPluginError() { SetLastError(0); }
DWORD pluginError() { return GetLastError(); }

bool calendarText(const FILETIME& time, std::string& text) {
    FILETIME local;
    SYSTEMTIME utc, localTime;
    // FileTimeToSystemTime refuses values with the top bit set; `text` is left as it was then.
    if (!FileTimeToSystemTime(&time, &utc) || !FileTimeToLocalFileTime(&time, &local) ||
        !FileTimeToSystemTime(&local, &localTime))
        return false;
    char line[80];
    snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u UTC (%04u-%02u-%02u %02u:%02u:%02u local)",
             utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, localTime.wYear,
             localTime.wMonth, localTime.wDay, localTime.wHour, localTime.wMinute, localTime.wSecond);
    text = line;
    return true;
}

const WCHAR FileSeparators[] = L"\\/";

WideText fullPath(const WideText& path) {
    WCHAR full[MAX_PATH];
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    // The result is the length without terminator on success, 0 on failure, and the size needed
    // when the buffer is too small, so a value of MAX_PATH or more means `full` holds no path.
    return length && length < MAX_PATH ? WideText(full, length) : path;
}

PathKind pathKind(const WideText& path, DWORD* error) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = GetLastError();
        return PathMissing;
    }
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathFolder : PathFile;
}

WideText writeTemporaryFile(const std::string& bytes) {
    WCHAR directory[MAX_PATH], file[MAX_PATH];
    // With 0 as its number, GetTempFileNameW picks an unused name and creates the empty file,
    // which CREATE_ALWAYS then opens and overwrites.
    if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, L"vx1", 0, file)) return L"";
    HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return L"";
    DWORD written = 0;
    bool complete = WriteFile(handle, bytes.data(), (DWORD)bytes.size(), &written, nullptr) && written == bytes.size();
    // Closed before the delete below, which an open handle without sharing would block.
    CloseHandle(handle);
    if (complete) return file;
    DeleteFileW(file);
    return L"";
}

void removeFile(const WideText& path) { DeleteFileW(path.c_str()); }

os::HandleOrInvalid scratchFile(uint32_t* error) {
    WCHAR directory[MAX_PATH], file[MAX_PATH];
    os::HandleOrInvalid scratch;
    if (GetTempPathW(MAX_PATH, directory) && GetTempFileNameW(directory, L"vxm", 0, file)) {
        // The TRUE makes the handle inheritable, so that a child process can have it as its
        // standard error.
        SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // DELETE_ON_CLOSE removes the file when its last handle closes, a child's inherited one
        // included. Any further opening of it has to allow shared deletion.
        scratch.reset(CreateFileW(file, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    }
    *error = scratch.valid() ? 0 : GetLastError();
    return scratch;
}

WideText defaultPluginFile() { return programDirectory() + VEXAL1_PLUGIN_FILE; }

bool loadPlugin(PluginExports& plugin, const WideText& file) { return plugin.loadFrom(file.c_str()); }

WideText loadedPluginFile(const PluginExports& plugin) {
    WCHAR path[MAX_PATH];
    // Needs a loaded plug-in: for a null module GetModuleFileNameW names the running program.
    DWORD length = GetModuleFileNameW(plugin.module, path, MAX_PATH);
    // A path cut to fit the buffer comes back with length MAX_PATH and is given as empty rather
    // than shortened.
    return WideText(path, length < MAX_PATH ? length : 0);
}

// Goes by the thread's last error, so it has to be called right after the failed load.
std::string loadFailure() { return systemMessage(GetLastError()); }

const char PluginFileKind[] = "DLL";
const char ReleasePackage[] = "release zip";

// Ignores case, so "C:\Filters" and "c:\filters" are the same folder; a trailing backslash still
// makes a difference.
bool sameFolder(const WideText& left, const WideText& right) { return lstrcmpiW(left.c_str(), right.c_str()) == 0; }

// The value GetExitCodeProcess gives for a running process, so a filter must not use 259 as its
// own exit code.
const DWORD FilterStillRunning = STILL_ACTIVE;

FilterRun::~FilterRun() {
    // Closing the handle does not end the process: a filter still running after the wait goes on
    // by itself.
    if (process) CloseHandle((HANDLE)process);
}

DWORD FilterRun::finish(std::string& text) {
    output.reset();  // a filter with output left fails its next write and ends
    // Stays the result when the 30 seconds run out, as the real exit code is fetched after a
    // successful wait.
    DWORD exitCode = STILL_ACTIVE;
    if (WaitForSingleObject((HANDLE)process, FilterExitWait) == WAIT_OBJECT_0)
        GetExitCodeProcess((HANDLE)process, &exitCode);
    readMessages(messages.get(), text);
    return exitCode;
}
