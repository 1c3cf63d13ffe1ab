#include "plugin_host.h"

#include <string.h>

#include "catalog/owned_handle.h"
#include "program_directory.h"

std::wstring testDirectory() { return programDirectory(); }

std::wstring pluginPath() { return parentDirectory(testDirectory()) + VEXAL1_PLUGIN_FILE; }

void Plugin::configure(const std::string& configFile) {
    DefaultParams params;
    memset(&params, 0, sizeof params);
    params.size = sizeof params;
    params.versionLow = 2;
    params.versionHigh = 1;
    lstrcpynA(params.configFile, configFile.c_str(), sizeof params.configFile);
    FsSetDefaultParams(&params);
}

void Plugin::start(const std::string& configFile) {
    FsInitW(7, nullptr, nullptr, nullptr);
    configure(configFile);
}

ScratchDirectory::ScratchDirectory() {
    WCHAR base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static LONG counter;
    WCHAR name[MAX_PATH];
    wsprintfW(name, L"%svexal1-%lu-%ld\\", base, GetCurrentProcessId(), InterlockedIncrement(&counter));
    path = name;
    CreateDirectoryW(path.c_str(), nullptr);
}

static void removeTree(const std::wstring& directory) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = directory + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(full + L"\\");
            } else {
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(directory.c_str());
}

ScratchDirectory::~ScratchDirectory() { removeTree(path); }

std::string ScratchDirectory::write(const std::wstring& name, const std::string& bytes) const {
    std::wstring full = file(name);
    FileHandle handle(CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (handle.valid() && !bytes.empty()) WriteFile(handle.get(), bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    return toUtf8(full);
}

std::string ScratchDirectory::writeConfig(const std::vector<std::string>& lines, const std::wstring& name) const {
    std::string text = "[vexal1]\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return write(name, text);
}

std::string ScratchDirectory::writeConfig(const std::vector<CatalogLine>& catalogs, const std::wstring& name) const {
    std::vector<std::string> lines;
    for (const CatalogLine& catalog : catalogs) lines.push_back(catalog.name + "=" + catalog.path);
    return writeConfig(lines, name);
}

std::string readFileBytes(const std::wstring& path) {
    std::string bytes;
    FileHandle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle.valid()) return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(handle.get(), chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
    return bytes;
}

#ifndef DBG_PRINTEXCEPTION_C
#define DBG_PRINTEXCEPTION_C 0x40010006
#endif

static TraceCapture* activeCapture;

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
    return EXCEPTION_CONTINUE_EXECUTION;
}

TraceCapture::TraceCapture() {
    activeCapture = this;
    handler = AddVectoredExceptionHandler(1, captureDebugPrint);
}

TraceCapture::~TraceCapture() {
    RemoveVectoredExceptionHandler(handler);
    activeCapture = nullptr;
}

WIN32_FIND_DATAW poisonedRecordW(unsigned char fill) {
    WIN32_FIND_DATAW record;
    memset(&record, fill, sizeof record);
    return record;
}

WIN32_FIND_DATAA poisonedRecordA(unsigned char fill) {
    WIN32_FIND_DATAA record;
    memset(&record, fill, sizeof record);
    return record;
}

Listing listAll(Plugin& plugin, const std::wstring& path) {
    Listing listing;
    WIN32_FIND_DATAW record = poisonedRecordW();
    SetLastError(0xdeadbeef);
    HANDLE handle = plugin.FsFindFirstW(path.c_str(), &record);
    listing.firstError = GetLastError();
    if (handle == INVALID_HANDLE_VALUE) return listing;
    listing.opened = true;
    listing.records.push_back(record);
    for (;;) {
        SetLastError(0xdeadbeef);
        if (!plugin.FsFindNextW(handle, &record)) break;
        listing.records.push_back(record);
    }
    listing.endError = GetLastError();
    plugin.FsFindClose(handle);
    return listing;
}

std::wstring nameOf(const WIN32_FIND_DATAW& record) {
    return std::wstring(record.cFileName, wcsnlen(record.cFileName, MAX_PATH));
}

uint64_t sizeOf(const WIN32_FIND_DATAW& record) {
    return ((uint64_t)record.nFileSizeHigh << 32) | record.nFileSizeLow;
}
