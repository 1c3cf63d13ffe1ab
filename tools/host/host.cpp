// A command-line host: drives the plug-in as a file manager does and prints
// what it lists, one entry per line.
//
// Catalog files named on the command line are configured under their file
// names without extension. PATH defaults to the root "\". A folder whose
// catalog does not open is marked, and --check tells why. The options are
// told in `usageText` below.
//
// Exit codes: 0 done, 1 what was asked for failed (nothing to list, a
// catalog that does not open, a plug-in or configuration file missing),
// 2 a usage error.
#include "host.h"
#include "program_directory.h"

#include "catalog/catalog_table.h"

#include <stdio.h>
#include <string.h>

static void writeTo(DWORD stream, const std::string& text) {
    DWORD written;
    WriteFile(GetStdHandle(stream), text.data(), (DWORD)text.size(), &written, nullptr);
}

void print(const std::string& text) { writeTo(STD_OUTPUT_HANDLE, text); }
void printError(const std::string& text) { writeTo(STD_ERROR_HANDLE, "vexal1-host: " + text + "\n"); }

std::string number(uint64_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string counted(uint64_t count, const char* one, const char* many) {
    return number(count) + " " + (count == 1 ? one : many);
}

std::string systemMessage(DWORD error) {
    WCHAR* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, (LPWSTR)&text, 0, nullptr);
    std::wstring message(text ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() <= L' ' || message.back() == L'.')) message.pop_back();
    if (message.empty()) return "error " + std::to_string(error);
    return toUtf8(message) + " (error " + std::to_string(error) + ")";
}

std::string whyNotOpened(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return "the file does not exist";
    case ERROR_PATH_NOT_FOUND: return "its folder does not exist";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_SHARING_VIOLATION: return "another program holds it open";
    }
    return systemMessage(error);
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
// when that is because its catalog does not open, says so and how to learn
// why, and gives true.
static bool explainUnopenedCatalog(Host& host, const std::wstring& path, const std::vector<ConfiguredCatalog>& catalogs,
                             const std::string& indent) {
    if (host.lastError == ERROR_NO_MORE_FILES) return false;
    std::wstring name = firstComponent(path);
    for (const ConfiguredCatalog& catalog : catalogs) {
        if (catalog.name != name) continue;
        std::vector<Entry> entries;
        if (!host.list(L"\\" + name, entries) && host.lastError != ERROR_NO_MORE_FILES) {
            std::string dll = host.dllGiven.empty() ? "" : "--dll \"" + toUtf8(host.dllGiven) + "\" ";
            print(indent + "! the catalog \\" + toUtf8(name) + " does not open: vexal1-host " + dll + "--check \"" +
                  toUtf8(catalog.path) + "\" tells why\n");
            return true;
        }
        return false;
    }
    return false;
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
            explainUnopenedCatalog(host, path, catalogs, std::string(2 + 2 * depth, ' '));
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
    std::string text = std::string("[") + SectionName + "]\r\n";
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
    GetPrivateProfileSectionA(SectionName, section.data(), (DWORD)section.size(), toAnsi(configFile).c_str());
    for (const char* line = section.data(); *line; line += strlen(line) + 1) {
        const char* separator = strchr(line, '=');
        if (!separator) continue;
        catalogs.push_back({fromUtf8(std::string(line, separator)), fromUtf8(separator + 1)});
    }
    return catalogs;
}

static const char usageText[] =
    "usage: vexal1-host [--narrow] [--tree] [--dll FILE] --config FILE.ini [PATH]\n"
    "       vexal1-host [--narrow] [--tree] [--dll FILE] CATALOG... [--path PATH]\n"
    "       vexal1-host [--dll FILE] --check CATALOG\n"
    "       vexal1-host --help\n"
    "\n"
    "  --config FILE.ini  list the catalogs of the file's [vexal1] section, as a file manager hands it over\n"
    "  CATALOG...         list these catalog files, each shown under its file name without extension\n"
    "  PATH, --path PATH  the folder to list, with \"\\\" between names, as in \"\\Music\\Jazz\" (default \"\\\")\n"
    "  --tree             list the folder and everything below it\n"
    "  --narrow           list through the plug-in's narrow (ANSI) entry points instead of the wide ones\n"
    "  --dll FILE         the plug-in to load (default: the one beside this program)\n"
    "  --check CATALOG    tell whether the catalog file opens, and if not, why\n"
    "  --help             show this text\n"
    "\n"
    "exit code: 0 done, 1 it failed (nothing to list, the catalog does not open), 2 a usage error\n";

// A usage error: what is wrong, then the usage, on standard error.
static int usageError(const std::string& problem) {
    printError(problem);
    writeTo(STD_ERROR_HANDLE, usageText);
    return 2;
}

static std::vector<std::wstring> components(const std::wstring& path) {
    std::vector<std::wstring> names;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Why a path gave no listing, told from the levels above it, which list:
// a name that its folder does not have, or a file named as a folder.
static int explainMissingEntry(Host& host, const std::wstring& path) {
    std::wstring folder = L"\\";
    for (const std::wstring& name : components(path)) {
        std::vector<Entry> entries;
        if (!host.list(folder, entries)) break;
        const Entry* found = nullptr;
        for (const Entry& entry : entries) found = found ? found : entry.name == name ? &entry : nullptr;
        std::string where = "no entry " + toUtf8(path) + ": ";
        if (!found) {
            print(where + (folder == L"\\" ? "the root has no catalog " + toUtf8(name)
                                           : "the catalog has no " + toUtf8(name) + " in " + toUtf8(folder)) +
                  "\n");
            return 1;
        }
        std::wstring child = (folder == L"\\" ? folder : folder + L"\\") + name;
        if (!found->directory) {
            print(where + toUtf8(child) + " is a file, not a folder: list " + toUtf8(folder) + " to see it\n");
            return 1;
        }
        folder = child;
    }
    print("nothing to list at " + toUtf8(path) + "\n");
    return 1;
}

static int listPath(Host& host, const std::wstring& path, bool tree, const std::vector<ConfiguredCatalog>& catalogs) {
    char rootName[64] = "";
    host.FsGetDefRootName(rootName, sizeof rootName);
    print(std::string("plug-in: ") + toUtf8(fromCodePage(CP_ACP, rootName)) + "\nlisting of " + toUtf8(path) +
          (host.narrow ? " (narrow entry points)" : "") + "\n");
    std::vector<Entry> entries;
    if (!host.list(path, entries)) {
        if (host.lastError == ERROR_NO_MORE_FILES) {
            print("the directory is empty\n");
            return 0;
        }
        if (path.find(L'/') != std::wstring::npos) {
            std::wstring mended = path;
            for (WCHAR& unit : mended) unit = unit == L'/' ? L'\\' : unit;
            printError("the path " + toUtf8(path) + " has \"/\" in it: the plug-in's paths use \"\\\" between names, "
                       "as in " + toUtf8(mended));
            return 2;
        }
        if (explainUnopenedCatalog(host, path, catalogs, "")) return 1;
        return explainMissingEntry(host, path);
    }
    if (tree) printTree(host, path, catalogs);
    else
        for (const Entry& entry : entries) printEntry(entry, 0);
    return 0;
}

// The configuration file named with --config must be there: the plug-in
// would show an empty root for one that is not.
static bool configurationExists(const std::wstring& config) {
    DWORD attributes = GetFileAttributesW(config.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        printError("the configuration file " + toUtf8(config) + " cannot be read: " + whyNotOpened(GetLastError()) +
                   ": name an existing file with --config");
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        printError("the configuration file " + toUtf8(config) + " is a folder: name a file with --config");
        return false;
    }
    return true;
}

int wmain(int argc, WCHAR** argv) {
    Host host;
    bool tree = false;
    std::wstring dll = programDirectory() + VEXAL1_PLUGIN_FILE;
    std::wstring config, path = L"\\", check;
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        std::wstring argument = argv[i];
        bool takesValue = argument == L"--dll" || argument == L"--config" || argument == L"--path" ||
                          argument == L"--check";
        if (takesValue && i + 1 >= argc) return usageError(toUtf8(argument) + " needs a value");
        if (argument == L"--help") {
            print(usageText);
            return 0;
        }
        if (argument == L"--narrow") host.narrow = true;
        else if (argument == L"--tree") tree = true;
        else if (argument == L"--dll") dll = host.dllGiven = fullPath(argv[++i]);
        else if (argument == L"--config") config = fullPath(argv[++i]);
        else if (argument == L"--path") path = argv[++i];
        else if (argument == L"--check" && check.empty()) check = argv[++i];
        else if (argument == L"--check") return usageError("--check takes one catalog file");
        else if (argument.size() > 1 && argument[0] == L'-') return usageError("unknown option " + toUtf8(argument));
        else if (!config.empty()) path = argument;
        else files.push_back(argument);
    }
    bool checking = !check.empty();
    if (checking && (!config.empty() || !files.empty() || tree))
        return usageError("--check takes one catalog file, without --config, --tree or other catalogs");
    if (!checking && config.empty() && files.empty())
        return usageError("name a configuration file with --config, or catalog files to list");
    if (!config.empty() && !configurationExists(config)) return 1;

    if (!host.loadFrom(dll.c_str())) {
        DWORD error = GetLastError();
        printError("cannot load the plug-in " + toUtf8(dll) + ": " + systemMessage(error) +
                   ": name the plug-in's file with --dll PATH");
        host.unload();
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
