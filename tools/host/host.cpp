// A command-line host: drives the plug-in as a file manager does and prints
// what it lists, one entry per line.
//
//   vexal1-host [--narrow] [--tree] [--dll FILE] --config FILE.ini [PATH]
//   vexal1-host [--narrow] [--tree] [--dll FILE] CATALOG... [--path PATH]
//
// Catalog files named on the command line are configured under their file
// names without extension. PATH defaults to the root "\".
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "plugin_exports.h"

static std::string toUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &result[0], size, nullptr, nullptr);
    return result;
}

static std::wstring fromCodePage(UINT codePage, const std::string& text) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring result(size, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), &result[0], size);
    return result;
}

static std::string toAnsi(const std::wstring& text) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), (int)text.size(), &result[0], size, nullptr, nullptr);
    return result;
}

// Output is UTF-8 bytes, whatever the console's code page.
static void print(const std::string& text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), (DWORD)text.size(), &written, nullptr);
}

static std::string formatTime(const FILETIME& time) {
    if (time.dwHighDateTime == 0xFFFFFFFF && time.dwLowDateTime == 0xFFFFFFFE) return "no time";
    if (time.dwHighDateTime == 0xFFFFFFFF && time.dwLowDateTime == 0xFFFFFFFF) return "unknown";
    FILETIME local;
    SYSTEMTIME utc, localTime;
    if (!FileTimeToSystemTime(&time, &utc) || !FileTimeToLocalFileTime(&time, &local) ||
        !FileTimeToSystemTime(&local, &localTime))
        return "invalid time";
    char text[80];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u UTC (%04u-%02u-%02u %02u:%02u:%02u local)",
             utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, localTime.wYear,
             localTime.wMonth, localTime.wDay, localTime.wHour, localTime.wMinute, localTime.wSecond);
    return text;
}

struct Entry {
    bool directory;
    uint64_t size;
    FILETIME time;
    std::wstring name;
};

struct Host : PluginExports {
    bool narrow = false;

    static Entry entryOf(const WIN32_FIND_DATAW& record) {
        return Entry{(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                     ((uint64_t)record.nFileSizeHigh << 32) | record.nFileSizeLow, record.ftLastWriteTime,
                     std::wstring(record.cFileName, wcsnlen(record.cFileName, MAX_PATH))};
    }
    static Entry entryOf(const WIN32_FIND_DATAA& record) {
        std::string name(record.cFileName, strnlen(record.cFileName, MAX_PATH));
        return Entry{(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                     ((uint64_t)record.nFileSizeHigh << 32) | record.nFileSizeLow, record.ftLastWriteTime,
                     fromCodePage(CP_ACP, name)};
    }

    // Lists one path; false when the plug-in opens no listing for it.
    bool list(const std::wstring& path, std::vector<Entry>& entries) {
        return narrow ? listWith<WIN32_FIND_DATAA>(toAnsi(path).c_str(), FsFindFirst, FsFindNext, entries)
                      : listWith<WIN32_FIND_DATAW>(path.c_str(), FsFindFirstW, FsFindNextW, entries);
    }

    template <typename Record, typename Text, typename First, typename Next>
    bool listWith(Text path, First first, Next next, std::vector<Entry>& entries) {
        Record record;
        memset(&record, 0, sizeof record);
        HANDLE handle = first(path, &record);
        if (handle == INVALID_HANDLE_VALUE) return false;
        do entries.push_back(entryOf(record));
        while (next(handle, &record));
        FsFindClose(handle);
        return true;
    }
};

static void printEntry(const Entry& entry, int depth) {
    char size[32];
    snprintf(size, sizeof size, "%15llu", (unsigned long long)entry.size);
    print(std::string(entry.directory ? "dir " : "file") + " " + size + "  " + formatTime(entry.time) + "  " +
          std::string(depth * 2, ' ') + toUtf8(entry.name) + "\n");
}

// Depth first, each directory followed by its contents, without recursion, so
// that a deep catalog cannot exhaust the stack.
static void printTree(Host& host, const std::wstring& top) {
    struct Pending {
        Entry entry;
        std::wstring path;  // of the entry's own directory
        int depth;
    };
    std::vector<Pending> pending;
    auto pushListing = [&](const std::wstring& path, int depth) {
        std::vector<Entry> entries;
        if (!host.list(path, entries)) return;
        std::wstring prefix = path == L"\\" ? path : path + L"\\";
        for (size_t i = entries.size(); i > 0; --i)
            pending.push_back({entries[i - 1], prefix + entries[i - 1].name, depth});
    };
    pushListing(top, 0);
    while (!pending.empty()) {
        Pending next = pending.back();
        pending.pop_back();
        printEntry(next.entry, next.depth);
        if (next.entry.directory) pushListing(next.path, next.depth + 1);
    }
}

static std::wstring directoryOfProgram() {
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring result(path, length);
    return result.substr(0, result.find_last_of(L'\\') + 1);
}

static std::wstring fullPath(const std::wstring& path) {
    WCHAR full[MAX_PATH];
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length && length < MAX_PATH ? std::wstring(full, length) : path;
}

// Writes a configuration with one line per catalog file; gives its path.
static std::wstring writeConfiguration(const std::vector<std::wstring>& catalogs) {
    std::string text = "[vexal1]\r\n";
    for (const std::wstring& catalog : catalogs) {
        std::wstring full = fullPath(catalog);
        std::wstring name = full.substr(full.find_last_of(L"\\/") + 1);
        name = name.substr(0, name.find(L'.'));
        text += toUtf8(name) + "=" + toUtf8(full) + "\r\n";
    }
    WCHAR directory[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    GetTempFileNameW(directory, L"vx1", 0, file);
    HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(handle, text.data(), (DWORD)text.size(), &written, nullptr);
        CloseHandle(handle);
    }
    return file;
}

static int usage() {
    print("usage: vexal1-host [--narrow] [--tree] [--dll FILE] --config FILE.ini [PATH]\n"
          "       vexal1-host [--narrow] [--tree] [--dll FILE] CATALOG... [--path PATH]\n");
    return 2;
}

int wmain(int argc, WCHAR** argv) {
    Host host;
    bool tree = false;
    std::wstring dll = directoryOfProgram() + VEXAL1_PLUGIN_FILE;
    std::wstring config, path = L"\\";
    std::vector<std::wstring> catalogs;
    for (int i = 1; i < argc; ++i) {
        std::wstring argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == L"--narrow") host.narrow = true;
        else if (argument == L"--tree") tree = true;
        else if (argument == L"--dll" && hasValue) dll = argv[++i];
        else if (argument == L"--config" && hasValue) config = fullPath(argv[++i]);
        else if (argument == L"--path" && hasValue) path = argv[++i];
        else if (argument.compare(0, 2, L"--") == 0) return usage();
        else if (!config.empty()) path = argument;
        else catalogs.push_back(argument);
    }
    if (config.empty() && catalogs.empty()) return usage();

    if (!host.loadFrom(dll.c_str())) {
        print("cannot load the plug-in " + toUtf8(dll) + "\n");
        return 1;
    }
    bool temporaryConfig = config.empty();
    if (temporaryConfig) config = writeConfiguration(catalogs);

    host.FsInitW(0, nullptr, nullptr, nullptr);
    DefaultParams params;
    memset(&params, 0, sizeof params);
    params.size = sizeof params;
    lstrcpynA(params.configFile, toAnsi(config).c_str(), sizeof params.configFile);
    host.FsSetDefaultParams(&params);
    char rootName[64] = "";
    host.FsGetDefRootName(rootName, sizeof rootName);
    print(std::string("plug-in: ") + toUtf8(fromCodePage(CP_ACP, rootName)) + "\nlisting of " + toUtf8(path) +
          (host.narrow ? " (narrow entry points)" : "") + "\n");

    int status = 0;
    if (tree) {
        printTree(host, path);
    } else {
        std::vector<Entry> entries;
        if (host.list(path, entries)) {
            for (const Entry& entry : entries) printEntry(entry, 0);
        } else {
            print("nothing to list\n");
            status = 1;
        }
    }
    host.unload();
    if (temporaryConfig) DeleteFileW(config.c_str());
    return status;
}
