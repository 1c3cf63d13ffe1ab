// A command-line host: drives the plug-in as a file manager does and prints
// what it lists, one entry per line.
//
// Catalog files named on the command line are configured under their file
// names without extension. PATH defaults to the root "\". A folder whose
// catalog does not open is marked, and --check tells why. The options are
// told in `usageText` below.
//
// Exit codes: 0 done, 1 what was asked for failed (nothing to list, a
// catalog that does not open, nothing found, a plug-in or configuration file
// missing), 2 a usage error.
#include "host.h"

#include "catalog/catalog_table.h"
#include "res/resource_ids.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

void print(const std::string& text) { writeOutput(text); }
void printError(const std::string& text) { writeErrorOutput("vexal1-host: " + text + "\n"); }

std::string whyNotOpened(DWORD error) {
    const char* words = os::openFailureWords(error);
    return words ? words : systemMessage(error);
}

std::string number(uint64_t value) {
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string counted(uint64_t count, const char* one, const char* many) {
    return number(count) + " " + (count == 1 ? one : many);
}

static std::string formatTime(const FILETIME& time) {
    if (sameTime(time, NoTime)) return "no time";
    if (sameTime(time, UnknownTime)) return "unknown";
    std::string text;
    return calendarText(time, text) ? text : "invalid time";
}

static Entry entryOf(const WIN32_FIND_DATAW& record) {
    return Entry{(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                 ((uint64_t)record.nFileSizeHigh << 32) | record.nFileSizeLow, record.ftLastWriteTime,
                 WideText(record.cFileName, os::unitLengthBounded(record.cFileName, MAX_PATH))};
}

static Entry entryOf(const WIN32_FIND_DATAA& record) {
    std::string name(record.cFileName, strnlen(record.cFileName, MAX_PATH));
    return Entry{(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                 ((uint64_t)record.nFileSizeHigh << 32) | record.nFileSizeLow, record.ftLastWriteTime,
                 fromNarrow(name)};
}

void Host::start(const WideText& configFile, void* request) {
    FsInitW(0, nullptr, nullptr, request);
    DefaultParams params;
    memset(&params, 0, sizeof params);
    params.size = sizeof params;
    os::copyText(params.configFile, toNarrow(configFile).c_str(), sizeof params.configFile);
    FsSetDefaultParams(&params);
}

// The folder of a catalog that does not open lists one file that says so,
// named in either language of the plug-in's strings.
static bool saysItDoesNotOpen(HMODULE plugin, const std::vector<Entry>& entries) {
    if (entries.size() != 1 || entries[0].directory) return false;
    for (os::StringLanguage language : {os::LanguageEnglish, os::LanguageGerman}) {
        WCHAR text[MAX_PATH];
        if (os::loadStringIn(plugin, language, IDS_NOT_OPEN_ENTRY, text, MAX_PATH) > 0 && entries[0].name == text)
            return true;
    }
    return false;
}

// A catalog's folder that says it does not open counts as a listing that
// failed, as it is one: the callers tell why and how to learn more.
bool Host::list(const WideText& path, std::vector<Entry>& entries) {
    bool listed = narrow ? listWith<WIN32_FIND_DATAA>(toNarrow(path).c_str(), FsFindFirst, FsFindNext, entries)
                         : listWith<WIN32_FIND_DATAW>(path.c_str(), FsFindFirstW, FsFindNextW, entries);
    if (!listed || !saysItDoesNotOpen(module, entries)) return listed;
    entries.clear();
    lastError = 0;
    return false;
}

template <typename Record, typename WideText, typename First, typename Next>
bool Host::listWith(WideText path, First first, Next next, std::vector<Entry>& entries) {
    Record record;
    memset(&record, 0, sizeof record);
    clearPluginError();
    HANDLE handle = first(path, &record);
    if (handle == INVALID_HANDLE_VALUE) {
        lastError = pluginError();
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

// The root "\" on Windows, "/" on Linux; the other system's separator is no
// separator here.
static WideText root() { return WideText(1, PathSeparator); }
static const WCHAR ForeignSeparator = PathSeparator == WIDE('\\') ? WIDE('/') : WIDE('\\');

// The path of `name` in the folder `folder`, with one separator between
// them however many the folder ends in ("/Music/" as the user typed it, or
// the root): under the plug-in's rule for a doubled separator "/Music//Jazz"
// names "/Music" again, and a tree would repeat itself for ever.
static WideText childPath(const WideText& folder, const WideText& name) {
    size_t end = folder.find_last_not_of(PathSeparator);
    return folder.substr(0, end == WideText::npos ? 0 : end + 1) + PathSeparator + name;
}

static WideText firstComponent(const WideText& path) {
    size_t begin = path.compare(0, 1, root()) == 0 ? 1 : 0;
    size_t end = path.find(PathSeparator, begin);
    return path.substr(begin, end == WideText::npos ? WideText::npos : end - begin);
}

// A listing that gave -1 without ERROR_NO_MORE_FILES names nothing listable;
// when that is because its catalog does not open, says so and how to learn
// why, and gives true. Where the plug-in's error code does not reach the
// host, an empty catalog cannot be told from one that does not open.
static bool explainUnopenedCatalog(Host& host, const WideText& path, const std::vector<ConfiguredCatalog>& catalogs,
                             const std::string& indent) {
    if (host.lastError == ERROR_NO_MORE_FILES) return false;
    WideText name = firstComponent(path);
    for (const ConfiguredCatalog& catalog : catalogs) {
        if (catalog.name != name) continue;
        std::vector<Entry> entries;
        if (!host.list(root() + name, entries) && host.lastError != ERROR_NO_MORE_FILES) {
            std::string dll = host.dllGiven.empty() ? "" : "--dll \"" + toUtf8(host.dllGiven) + "\" ";
            print(indent + "! the catalog " + toUtf8(root() + name) +
                  (PluginErrorsReachHost ? " does not open" : " is empty or does not open") + ": vexal1-host " +
                  dll + "--check \"" + toUtf8(catalog.path) + "\" tells why\n");
            return true;
        }
        return false;
    }
    return false;
}

// Depth first, each directory followed by its contents, without recursion, so
// that a deep catalog cannot exhaust the stack.
static void printTree(Host& host, const WideText& top, const std::vector<ConfiguredCatalog>& catalogs) {
    struct Pending {
        Entry entry;
        WideText path;  // of the entry's own directory
        int depth;
    };
    std::vector<Pending> pending;
    auto pushListing = [&](const WideText& path, int depth) {
        std::vector<Entry> entries;
        if (!host.list(path, entries)) {
            explainUnopenedCatalog(host, path, catalogs, std::string(2 + 2 * depth, ' '));
            return;
        }
        for (size_t i = entries.size(); i > 0; --i)
            pending.push_back({entries[i - 1], childPath(path, entries[i - 1].name), depth});
    };
    pushListing(top, 0);
    while (!pending.empty()) {
        Pending next = pending.back();
        pending.pop_back();
        printEntry(next.entry, next.depth);
        if (next.entry.directory) pushListing(next.path, next.depth + 1);
    }
}

// Catalog files named on the command line are shown under their file names
// without extension.
static std::vector<ConfiguredCatalog> catalogsOfFiles(const std::vector<WideText>& files) {
    std::vector<ConfiguredCatalog> catalogs;
    for (const WideText& file : files) {
        WideText full = fullPath(file);
        WideText name = full.substr(full.find_last_of(FileSeparators) + 1);
        catalogs.push_back({name.substr(0, name.find(WIDE('.'))), full});
    }
    return catalogs;
}

WideText writeConfiguration(const std::vector<ConfiguredCatalog>& catalogs) {
    std::string text = std::string("[") + SectionName + "]\r\n";
    for (const ConfiguredCatalog& catalog : catalogs) text += toUtf8(catalog.name) + "=" + toUtf8(catalog.path) + "\r\n";
    return writeTemporaryFile(text);
}

// Read by the plug-in's own table, so that a line it does not take as a
// catalog is none here either.
std::vector<ConfiguredCatalog> readConfiguration(const WideText& configFile) {
    std::vector<ConfiguredCatalog> catalogs;
    CatalogTable table;
    memset(&table, 0, sizeof table);
    if (!table.readConfiguration(toNarrow(configFile).c_str())) return catalogs;
    for (int32_t slot = 0; slot < table.count; ++slot) {
        const CatalogEntry& entry = table.slots[slot];
        if (entry.isCatalog()) catalogs.push_back({fromUtf8(entry.name), fromUtf8(entry.path)});
    }
    table.releaseAll();
    return catalogs;
}

// --find: the request callback answers the plug-in's question with the
// pattern and prints its messages.
static WideText findAnswer;

static BOOL WINAPI answerRequest(int, int type, WCHAR* title, WCHAR* text, WCHAR* returned, int maxLength) {
    if (type != 0) {
        print(toUtf8(title ? WideText(title) : WideText()) + ": " + toUtf8(text ? WideText(text) : WideText()) + "\n");
        return TRUE;
    }
    if (!returned || maxLength <= (int)findAnswer.size()) return FALSE;
    std::copy(findAnswer.begin(), findAnswer.end(), returned);
    returned[findAnswer.size()] = 0;
    return TRUE;
}

// "open" on the root's second entry, with the pattern as the answer; the
// results folder the plug-in changes to is listed as a tree.
static int findInCatalogs(Host& host, const WideText& pattern, const std::vector<ConfiguredCatalog>& catalogs) {
    std::vector<Entry> entries;
    if (!host.list(root(), entries) || entries.size() < 2) {
        print("the plug-in lists no entry to search with at " + toUtf8(root()) + "\n");
        return 1;
    }
    findAnswer = pattern;
    WCHAR remoteName[MAX_PATH] = {0};
    WideText entry = root() + entries[1].name;
    std::copy(entry.begin(), entry.begin() + std::min<size_t>(entry.size(), MAX_PATH - 1), remoteName);
    WideText verb = fromUtf8("open");
    int result = host.FsExecuteFileW(nullptr, remoteName, &verb[0]);
    if (result != FS_EXEC_SYMLINK) return 1;
    WideText folder(remoteName, os::unitLengthBounded(remoteName, MAX_PATH));
    print("search for " + toUtf8(pattern) + " in " + toUtf8(entry) + "\nresults folder " + toUtf8(folder) + "\n");
    std::vector<Entry> found;
    if (!host.list(folder, found)) {
        print("the results folder " + toUtf8(folder) + " lists nothing\n");
        return 1;
    }
    printTree(host, folder, catalogs);
    return 0;
}

static std::string usageText() {
    std::string separator = toUtf8(root());
    return "usage: vexal1-host [--narrow] [--tree] [--dll FILE] --config FILE.ini [PATH]\n"
           "       vexal1-host [--narrow] [--tree] [--dll FILE] CATALOG... [--path PATH]\n"
           "       vexal1-host [--narrow] [--dll FILE] (--config FILE.ini | CATALOG...) --columns PATH\n"
           "       vexal1-host [--narrow] [--dll FILE] (--config FILE.ini | CATALOG...) --find PATTERN\n"
           "       vexal1-host [--narrow] [--dll FILE] (--config FILE.ini | CATALOG...) --copy PATH LOCALFILE\n" +
           std::string(PreviewsAvailable ? "       vexal1-host [--dll FILE] (--config FILE.ini | CATALOG...) --preview PATH WIDTH HEIGHT OUT.bmp\n" : "") +
           "       vexal1-host [--dll FILE] --check CATALOG\n"
           "       vexal1-host --help\n"
           "\n"
           "  --config FILE.ini  list the catalogs of the file's [vexal1] section, as a file manager hands it over\n"
           "  CATALOG...         list these catalog files, each shown under its file name without extension\n"
           "  PATH, --path PATH  the folder to list, with \"" + separator + "\" between names, as in \"" +
           separator + "Music" + separator + "Jazz\" (default \"" + separator + "\")\n"
           "  --tree             list the folder and everything below it\n"
           "  --columns PATH     list the folder PATH with every content field, as a file manager's columns\n"
           "  --narrow           list through the plug-in's narrow (" + NarrowEncodingName +
           ") entry points instead of the wide ones\n"
           "  --dll FILE         the plug-in to load (default: the one beside this program)\n"
           "  --find PATTERN     search every catalog as \"Find in catalogs\" does and list the results folder as a tree:\n"
           "                     names separated by \";\", * and ? as wildcards, letter case not counting\n"
           "  --copy PATH LOCALFILE  copy the stored contents of the file PATH to LOCALFILE, as a file manager\n"
           "                     copies it out; a file's start only is written as \"NAME (first N bytes).EXT\"\n" +
           std::string(PreviewsAvailable ?
           "  --preview PATH WIDTH HEIGHT OUT.bmp  write the stored thumbnail of the file PATH as a file manager's\n"
           "                     thumbnail view gets it, at most WIDTH by HEIGHT pixels, to the picture file OUT.bmp\n" : "") +
           "  --check CATALOG    tell whether the catalog file opens, and if not, why\n"
           "  --help             show this text\n"
           "\n"
           "exit code: 0 done, 1 it failed (nothing to list, the catalog does not open, nothing found), 2 a usage error\n";
}

// A usage error: what is wrong, then the usage, on standard error.
static int usageError(const std::string& problem) {
    printError(problem);
    writeErrorOutput(usageText());
    return 2;
}

static std::vector<WideText> components(const WideText& path) {
    std::vector<WideText> names;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(PathSeparator, start);
        if (end == WideText::npos) end = path.size();
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Why a path gave no listing, told from the levels above it, which list:
// a name that its folder does not have, or a file named as a folder. Where
// the plug-in's error code does not reach the host, a folder inside a
// catalog that its parent lists and that lists nothing itself is empty.
static int explainMissingEntry(Host& host, const WideText& path) {
    WideText folder = root();
    std::vector<WideText> names = components(path);
    for (const WideText& name : names) {
        std::vector<Entry> entries;
        if (!host.list(folder, entries)) break;
        const Entry* found = nullptr;
        for (const Entry& entry : entries) found = found ? found : entry.name == name ? &entry : nullptr;
        std::string where = "no entry " + toUtf8(path) + ": ";
        if (!found) {
            print(where + (folder == root() ? "the root has no catalog " + toUtf8(name)
                                            : "the catalog has no " + toUtf8(name) + " in " + toUtf8(folder)) +
                  "\n");
            return 1;
        }
        WideText child = childPath(folder, name);
        if (!found->directory) {
            print(where + toUtf8(child) + " is a file, not a folder: list " + toUtf8(folder) + " to see it\n");
            return 1;
        }
        folder = child;
    }
    if (!PluginErrorsReachHost && names.size() > 1 && folder != root()) {
        print("the directory is empty\n");
        return 0;
    }
    print("nothing to list at " + toUtf8(path) + "\n");
    return 1;
}

enum : int { LocalNameUnits = 1024 };  // the W form's local name buffer

// A file manager has listed a file's folder (which loads the catalog)
// before it copies the file or shows its thumbnail.
static void listFolderOf(Host& host, const WideText& path) {
    size_t last = path.rfind(PathSeparator);
    WideText folder = last == WideText::npos || last == 0 ? root() : path.substr(0, last);
    std::vector<Entry> entries;
    host.list(folder, entries);
}

// Copies as a file manager does: the folder listed first, then FsGetFile
// without the overwrite flag.
static int copyOut(Host& host, const WideText& path, const WideText& localFile) {
    listFolderOf(host, path);
    WCHAR remote[MAX_PATH], local[LocalNameUnits];
    if (path.size() >= MAX_PATH || localFile.size() >= LocalNameUnits) {
        printError("the path or the local file's name is too long: name a shorter one");
        return 1;
    }
    os::copyUnits(remote, path.c_str(), MAX_PATH);
    os::copyUnits(local, localFile.c_str(), LocalNameUnits);
    RemoteInfoStruct info;
    memset(&info, 0, sizeof info);
    int result = FS_FILE_NOTSUPPORTED;
    if (host.narrow) {
        // The narrow names take more units than the wide ones where they are not ASCII.
        std::string narrowPath = toNarrow(path), narrowFile = toNarrow(localFile);
        if (narrowPath.size() >= MAX_PATH || narrowFile.size() >= MAX_PATH) {
            printError("the path or the local file's name is too long: name a shorter one");
            return 1;
        }
        char narrowRemote[MAX_PATH], narrowLocal[MAX_PATH];
        os::copyText(narrowRemote, narrowPath.c_str(), MAX_PATH);
        os::copyText(narrowLocal, narrowFile.c_str(), MAX_PATH);
        result = host.FsGetFile(narrowRemote, narrowLocal, 0, &info);
        os::copyUnits(local, fromNarrow(narrowLocal).c_str(), LocalNameUnits);
    } else {
        result = host.FsGetFileW(remote, local, 0, &info);
    }
    std::string from = toUtf8(path), to = toUtf8(WideText(local));
    switch (result) {
    case FS_FILE_OK:
        print("copied " + from + " to " + to + "\n");
        return 0;
    case FS_FILE_EXISTS:
        printError("the local file " + to + " exists: remove it or name another file");
        return 1;
    case FS_FILE_NOTSUPPORTED:
        printError("the catalog stores no contents of " + from + ": only files with stored contents can be copied");
        return 1;
    default:
        printError("the local file " + to + " could not be written (result " + std::to_string(result) +
                   "): check that its folder exists and can be written");
        return 1;
    }
}

enum ListingForm { ListFolder, ListTree, ListColumns };

static int listPath(Host& host, const WideText& path, ListingForm form, const std::vector<ConfiguredCatalog>& catalogs) {
    char rootName[64] = "";
    host.FsGetDefRootName(rootName, sizeof rootName);
    print(std::string("plug-in: ") + toUtf8(fromNarrow(rootName)) + "\nlisting of " + toUtf8(path) +
          (host.narrow ? " (narrow entry points)" : "") + "\n");
    std::vector<Entry> entries;
    if (!host.list(path, entries)) {
        if (host.lastError == ERROR_NO_MORE_FILES) {
            print("the directory is empty\n");
            return 0;
        }
        if (path.find(ForeignSeparator) != WideText::npos) {
            WideText mended = path;
            for (WCHAR& unit : mended) unit = unit == ForeignSeparator ? PathSeparator : unit;
            printError("the path " + toUtf8(path) + " has \"" + toUtf8(WideText(1, ForeignSeparator)) +
                       "\" in it: the plug-in's paths use \"" + toUtf8(root()) + "\" between names, as in " +
                       toUtf8(mended));
            return 2;
        }
        if (explainUnopenedCatalog(host, path, catalogs, "")) return 1;
        return explainMissingEntry(host, path);
    }
    if (form == ListTree) printTree(host, path, catalogs);
    else if (form == ListColumns) printColumns(host, path, entries);
    else
        for (const Entry& entry : entries) printEntry(entry, 0);
    return 0;
}

// The configuration file named with --config must be there: the plug-in
// would show an empty root for one that is not.
static bool configurationExists(const WideText& config) {
    DWORD error = 0;
    PathKind kind = pathKind(config, &error);
    if (kind == PathMissing) {
        printError("the configuration file " + toUtf8(config) + " cannot be read: " + whyNotOpened(error) +
                   ": name an existing file with --config");
        return false;
    }
    if (kind == PathFolder) {
        printError("the configuration file " + toUtf8(config) + " is a folder: name a file with --config");
        return false;
    }
    return true;
}

static bool is(const WideText& argument, const char* option) { return argument == fromUtf8(option); }

// A preview's width or height: a whole number of pixels from 1 to 10000.
static bool readPixels(const WideText& text, int* pixels) {
    std::string digits = toUtf8(text);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    *pixels = atoi(digits.c_str());
    return *pixels >= 1 && *pixels <= 10000;
}

int runHost(const std::vector<WideText>& arguments) {
    Host host;
    bool tree = false, columns = false;
    WideText dll = defaultPluginFile();
    WideText config, path = root(), check, find, copyFrom, copyTo, previewFrom, previewTo;
    int previewWidth = 0, previewHeight = 0;
    bool finding = false;
    std::vector<WideText> files;
    size_t count = arguments.size();
    for (size_t i = 0; i < count; ++i) {
        const WideText& argument = arguments[i];
        bool takesValue = is(argument, "--dll") || is(argument, "--config") || is(argument, "--path") ||
                          is(argument, "--check") || is(argument, "--columns") || is(argument, "--find");
        if (takesValue && i + 1 >= count) return usageError(toUtf8(argument) + " needs a value");
        if (is(argument, "--copy") && i + 2 >= count) return usageError("--copy needs a path and a local file");
        if (is(argument, "--preview") && !PreviewsAvailable)
            return usageError("--preview is for the Windows host: no Linux host asks the plug-in for previews");
        if (is(argument, "--preview") && i + 4 >= count)
            return usageError("--preview needs a path, a width, a height and a .bmp file to write");
        if (is(argument, "--help")) {
            print(usageText());
            return 0;
        }
        if (is(argument, "--narrow")) host.narrow = true;
        else if (is(argument, "--tree")) tree = true;
        else if (is(argument, "--dll")) dll = host.dllGiven = fullPath(arguments[++i]);
        else if (is(argument, "--config")) config = fullPath(arguments[++i]);
        else if (is(argument, "--path")) path = arguments[++i];
        else if (is(argument, "--columns")) path = arguments[++i], columns = true;
        else if (is(argument, "--copy")) copyFrom = arguments[i + 1], copyTo = fullPath(arguments[i + 2]), i += 2;
        else if (is(argument, "--preview")) {
            if (!readPixels(arguments[i + 2], &previewWidth) || !readPixels(arguments[i + 3], &previewHeight))
                return usageError("--preview needs a width and a height from 1 to 10000 pixels, as in 96 96");
            previewFrom = arguments[i + 1], previewTo = fullPath(arguments[i + 4]), i += 4;
        }
        else if (is(argument, "--check") && check.empty()) check = arguments[++i];
        else if (is(argument, "--check")) return usageError("--check takes one catalog file");
        else if (is(argument, "--find")) finding = true, find = arguments[++i];
        else if (argument.size() > 1 && argument[0] == WIDE('-')) return usageError("unknown option " + toUtf8(argument));
        else if (!config.empty()) path = argument;
        else files.push_back(argument);
    }
    bool checking = !check.empty();
    if (checking && (!config.empty() || !files.empty() || tree))
        return usageError("--check takes one catalog file, without --config, --tree or other catalogs");
    if (columns && (tree || checking)) return usageError("--columns lists one folder, without --tree or --check");
    if (finding && (checking || tree || columns))
        return usageError("--find lists its results as a tree by itself, without --tree, --columns or --check");
    if (finding && find.empty()) return usageError("--find needs a pattern, such as \"*.nfo\"");
    bool copying = !copyFrom.empty();
    if (copying && (tree || columns || checking || finding)) return usageError("--copy copies one file, without --tree, --columns, --find or --check");
    bool previewing = !previewFrom.empty();
    if (previewing && (copying || tree || columns || checking || finding))
        return usageError("--preview writes one thumbnail, without --copy, --tree, --columns, --find or --check");
    if (previewing && host.narrow) return usageError("--preview asks through the wide entry point, without --narrow");
    if (!checking && config.empty() && files.empty())
        return usageError("name a configuration file with --config, or catalog files to list");
    if (!config.empty() && !configurationExists(config)) return 1;

    if (!loadPlugin(host, dll)) {
        printError("cannot load the plug-in " + toUtf8(dll) + ": " + loadFailure() +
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
        host.start(config, finding ? reinterpret_cast<void*>(answerRequest) : nullptr);
        if (copying) status = copyOut(host, copyFrom, copyTo);
        else if (previewing) {
            listFolderOf(host, previewFrom);
            status = writePreview(host, previewFrom, previewWidth, previewHeight, previewTo);
        }
        else if (finding) status = findInCatalogs(host, find, catalogs);
        else status = listPath(host, path, columns ? ListColumns : tree ? ListTree : ListFolder, catalogs);
        if (temporaryConfig) removeFile(config);
    }
    host.unload();
    return status;
}
