// A command-line host: drives the plug-in as a file manager does and prints
// what it lists, one entry per line.
//
//   vexal1-host [--narrow] [--tree] [--dll FILE] --config FILE.ini [PATH]
//   vexal1-host [--narrow] [--tree] [--dll FILE] CATALOG... [--path PATH]
//   vexal1-host [--dll FILE] --check CATALOG
//
// Catalog files named on the command line are configured under their file
// names without extension. PATH defaults to the root "\". A folder whose
// catalog does not open is marked, and --check tells why.
#include "host.h"
#include "program_directory.h"

#include <stdio.h>
#include <string.h>

void print(const std::string& text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), (DWORD)text.size(), &written, nullptr);
}

static std::string formatTime(const FILETIME& time) {
    if (sameTime(time, NoTime)) return "no time";
    if (sameTime(time, UnknownTime)) return "unknown";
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

void Host::start(const std::wstring& configFile) {
    FsInitW(0, nullptr, nullptr, nullptr);
    DefaultParams params;
    memset(&params, 0, sizeof params);
    params.size = sizeof params;
    lstrcpynA(params.configFile, toAnsi(configFile).c_str(), sizeof params.configFile);
    FsSetDefaultParams(&params);
}

bool Host::list(const std::wstring& path, std::vector<Entry>& entries) {
    return narrow ? listWith<WIN32_FIND_DATAA>(toAnsi(path).c_str(), FsFindFirst, FsFindNext, entries)
                  : listWith<WIN32_FIND_DATAW>(path.c_str(), FsFindFirstW, FsFindNextW, entries);
}

template <typename Record, typename Text, typename First, typename Next>
bool Host::listWith(Text path, First first, Next next, std::vector<Entry>& entries) {
    Record record;
    memset(&record, 0, sizeof record);
    SetLastError(0);
    HANDLE handle = first(path, &record);
    if (handle == INVALID_HANDLE_VALUE) {
        lastError = GetLastError();
        return false;
    }
    do entries.push_back(entryOf(record));
    while (next(handle, &record));
    FsFindClose(handle);
    return true;
}

static void printEntry(const Entry& entry, int depth) {
    char size[32];
    snprintf(size, sizeof size, "%15llu", (unsigned long long)entry.size);
    print(std::string(entry.directory ? "dir " : "file") + " " + size + "  " + formatTime(entry.time) + "  " +
          std::string(depth * 2, ' ') + toUtf8(entry.name) + "\n");
}

static std::wstring firstComponent(const std::wstring& path) {
    size_t begin = path.compare(0, 1, L"\\") == 0 ? 1 : 0;
    size_t end = path.find(L'\\', begin);
    return path.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
}

// A listing that gave -1 without ERROR_NO_MORE_FILES names nothing listable;
// when that is because its catalog does not open, says so and how to learn why.
static void explainNoListing(Host& host, const std::wstring& path, const std::vector<ConfiguredCatalog>& catalogs,
                             const std::string& indent) {
    if (host.lastError == ERROR_NO_MORE_FILES) return;
    std::wstring name = firstComponent(path);
    for (const ConfiguredCatalog& catalog : catalogs) {
        if (catalog.name != name) continue;
        std::vector<Entry> entries;
        if (!host.list(L"\\" + name, entries) && host.lastError != ERROR_NO_MORE_FILES)
            print(indent + "! the catalog \\" + toUtf8(name) + " does not open: vexal1-host --check \"" +
                  toUtf8(catalog.path) + "\" tells why\n");
        return;
    }
}

// Depth first, each directory followed by its contents, without recursion, so
// that a deep catalog cannot exhaust the stack.
static void printTree(Host& host, const std::wstring& top, const std::vector<ConfiguredCatalog>& catalogs) {
    struct Pending {
        Entry entry;
        std::wstring path;  // of the entry's own directory
        int depth;
    };
    std::vector<Pending> pending;
    auto pushListing = [&](const std::wstring& path, int depth) {
        std::vector<Entry> entries;
        if (!host.list(path, entries)) {
            explainNoListing(host, path, catalogs, std::string(2 + 2 * depth, ' '));
            return;
        }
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

std::wstring fullPath(const std::wstring& path) {
    WCHAR full[MAX_PATH];
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length && length < MAX_PATH ? std::wstring(full, length) : path;
}

// Catalog files named on the command line are shown under their file names
// without extension.
static std::vector<ConfiguredCatalog> catalogsOfFiles(const std::vector<std::wstring>& files) {
    std::vector<ConfiguredCatalog> catalogs;
    for (const std::wstring& file : files) {
        std::wstring full = fullPath(file);
        std::wstring name = full.substr(full.find_last_of(L"\\/") + 1);
        catalogs.push_back({name.substr(0, name.find(L'.')), full});
    }
    return catalogs;
}

std::wstring writeConfiguration(const std::vector<ConfiguredCatalog>& catalogs) {
    std::string text = "[vexal1]\r\n";
    for (const ConfiguredCatalog& catalog : catalogs) text += toUtf8(catalog.name) + "=" + toUtf8(catalog.path) + "\r\n";
    WCHAR directory[MAX_PATH], file[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, L"vx1", 0, file)) return L"";
    HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return L"";
    DWORD written = 0;
    bool complete = WriteFile(handle, text.data(), (DWORD)text.size(), &written, nullptr) && written == text.size();
    CloseHandle(handle);
    if (complete) return file;
    DeleteFileW(file);
    return L"";
}

std::vector<ConfiguredCatalog> readConfiguration(const std::wstring& configFile) {
    std::vector<ConfiguredCatalog> catalogs;
    std::vector<char> section(32768, '\0');
    GetPrivateProfileSectionA("vexal1", section.data(), (DWORD)section.size(), toAnsi(configFile).c_str());
    for (const char* line = section.data(); *line; line += strlen(line) + 1) {
        const char* separator = strchr(line, '=');
        if (!separator) continue;
        catalogs.push_back({fromUtf8(std::string(line, separator)), fromUtf8(separator + 1)});
    }
    return catalogs;
}

static int usage() {
    print("usage: vexal1-host [--narrow] [--tree] [--dll FILE] --config FILE.ini [PATH]\n"
          "       vexal1-host [--narrow] [--tree] [--dll FILE] CATALOG... [--path PATH]\n"
          "       vexal1-host [--dll FILE] --check CATALOG\n");
    return 2;
}

static int listPath(Host& host, const std::wstring& path, bool tree, const std::vector<ConfiguredCatalog>& catalogs) {
    char rootName[64] = "";
    host.FsGetDefRootName(rootName, sizeof rootName);
    print(std::string("plug-in: ") + toUtf8(fromCodePage(CP_ACP, rootName)) + "\nlisting of " + toUtf8(path) +
          (host.narrow ? " (narrow entry points)" : "") + "\n");
    if (tree) {
        printTree(host, path, catalogs);
        return 0;
    }
    std::vector<Entry> entries;
    if (!host.list(path, entries)) {
        print("nothing to list\n");
        explainNoListing(host, path, catalogs, "");
        return 1;
    }
    for (const Entry& entry : entries) printEntry(entry, 0);
    return 0;
}

int wmain(int argc, WCHAR** argv) {
    Host host;
    bool tree = false;
    std::wstring dll = programDirectory() + VEXAL1_PLUGIN_FILE;
    std::wstring config, path = L"\\", check;
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        std::wstring argument = argv[i];
        bool hasValue = i + 1 < argc;
        if (argument == L"--narrow") host.narrow = true;
        else if (argument == L"--tree") tree = true;
        else if (argument == L"--dll" && hasValue) dll = argv[++i];
        else if (argument == L"--config" && hasValue) config = fullPath(argv[++i]);
        else if (argument == L"--path" && hasValue) path = argv[++i];
        else if (argument == L"--check" && hasValue && check.empty()) check = argv[++i];
        else if (argument.compare(0, 2, L"--") == 0) return usage();
        else if (!config.empty()) path = argument;
        else files.push_back(argument);
    }
    bool checking = !check.empty();
    if (checking && (!config.empty() || !files.empty() || tree)) return usage();
    if (!checking && config.empty() && files.empty()) return usage();

    if (!host.loadFrom(dll.c_str())) {
        print("cannot load the plug-in " + toUtf8(dll) + "\n");
        return 1;
    }
    int status = 0;
    if (checking) {
        status = checkCatalog(host, fullPath(check));
    } else {
        bool temporaryConfig = config.empty();
        std::vector<ConfiguredCatalog> catalogs = catalogsOfFiles(files);
        if (temporaryConfig) config = writeConfiguration(catalogs);
        else catalogs = readConfiguration(config);
        host.start(config);
        status = listPath(host, path, tree, catalogs);
        if (temporaryConfig) DeleteFileW(config.c_str());
    }
    host.unload();
    return status;
}
