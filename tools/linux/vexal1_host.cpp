// The command-line host of the Linux build: drives the shared object as a
// Linux file manager does and prints what it lists, one entry per line.
//
//   vexal1-host [--narrow] [--tree] [--plugin FILE] --config FILE.ini [PATH]
//   vexal1-host [--narrow] [--tree] [--plugin FILE] CATALOG... [--path PATH]
//
// Catalog files named on the command line are configured under their file
// names without extension, in a configuration file of its own in the
// temporary folder. PATH defaults to the root "/". The exit code is 0 when
// the path was listed, 1 when it names nothing listable, 2 for a usage error.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plugin_loader.h"
#include "platform/platform.h"

namespace {

// Loads the plug-in, gives it a configuration, asks it for listings and prints them. main sorts
// the arguments, loads the shared object and, when catalogs were named directly, writes a
// temporary configuration for them. Host::start hands the configuration over and has to run after
// the load and before Host::list. Narrow and wide find records both become Entry values, so
// printing does not depend on which entry points were used. A tree is walked by calling Host::list
// again for each folder found.
struct Entry {
    bool directory;
    uint64_t size;
    FILETIME time;
    std::string name;  // UTF-8
};

std::u16string fromUtf8(const std::string& text) {
    // The extra unit is for the terminator: the length -1 makes the converter run up to the
    // closing zero and count it. "abc" gives 4, and the resize below drops the last unit.
    std::u16string units(text.size() + 1, u'\0');
    int count = utf8ToUtf16(text.c_str(), -1, &units[0], (int)units.size());
    units.resize(count > 0 ? count - 1 : 0);
    return units;
}

std::string toUtf8(const WCHAR* units) {
    // Bounded by MAX_PATH because a name that fills its field may lack a terminator. Each unit
    // takes at most 3 bytes.
    std::string text(unitLengthBounded(units, MAX_PATH) * 3 + 1, '\0');
    int count = utf16ToUtf8(units, unitLengthBounded(units, MAX_PATH), &text[0], (int)text.size());
    text.resize(count > 0 ? count : 0);
    return text;
}

std::string formatTime(const FILETIME& time) {
    // The two marker values are not real dates, so they are told apart before any calculation.
    if (sameTime(time, NoTime)) return "no time";
    if (sameTime(time, UnknownTime)) return "unknown";
    uint64_t ticks = ((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime;
    // Ticks are 100 ns steps from 1601, and the constant is the seconds from then to 1970:
    // 116444736000000000 ticks are 11644473600 seconds, which gives 0, the start of 1970.
    time_t seconds = (time_t)(ticks / 10000000u) - 11644473600ll;
    struct tm utc, local;
    if (!gmtime_r(&seconds, &utc) || !localtime_r(&seconds, &local)) return "invalid time";
    char text[80];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    std::string result = text;
    strftime(text, sizeof text, " (%Y-%m-%d %H:%M:%S local)", &local);
    return result + text;
}

struct Host {
    LinuxPlugin plugin;
    bool narrow = false;

    // Initialises the plug-in with number 0 and no callbacks, then passes the configuration file's
    // name. The structure is zeroed first so that fields not set here hold no stray values.
    void start(const std::string& configFile) {
        plugin.FsInitW(0, nullptr, nullptr, nullptr);
        DefaultParams params;
        memset(&params, 0, sizeof params);
        params.size = sizeof params;
        copyText(params.configFile, configFile.c_str(), sizeof params.configFile);
        plugin.FsSetDefaultParams(&params);
    }

    // One template serves the narrow and the wide record, whose fields used here have the same
    // names. The name is passed separately because its conversion differs.
    template <typename Record>
    static Entry entryOf(const Record& record, const std::string& name) {
        // The size comes in two halves: high 1 and low 0 make 4294967296 bytes.
        return Entry{(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                     ((uint64_t)record.nFileSizeHigh << 32) | record.nFileSizeLow, record.ftLastWriteTime, name};
    }

    // Appends the folder's entries to `entries` without clearing it. On false nothing was added
    // and there is no handle to close.
    bool list(const std::string& path, std::vector<Entry>& entries) {
        HANDLE handle;
        if (narrow) {
            WIN32_FIND_DATAA record;
            handle = plugin.FsFindFirst(path.c_str(), &record);
            if (handle == INVALID_HANDLE_VALUE) return false;
            // The first record is already filled by FsFindFirst, so it is stored before FsFindNext
            // is asked. strnlen copes with a name that fills the whole field.
            do entries.push_back(entryOf(record, std::string(record.cFileName, strnlen(record.cFileName, MAX_PATH))));
            while (plugin.FsFindNext(handle, &record));
        } else {
            WIN32_FIND_DATAW record;
            std::u16string wide = fromUtf8(path);
            handle = plugin.FsFindFirstW(reinterpret_cast<const WCHAR*>(wide.c_str()), &record);
            if (handle == INVALID_HANDLE_VALUE) return false;
            do entries.push_back(entryOf(record, toUtf8(record.cFileName)));
            while (plugin.FsFindNextW(handle, &record));
        }
        plugin.FsFindClose(handle);
        return true;
    }
};

void printEntry(const Entry& entry, int depth) {
    printf("%s %15llu  %s  %s%s\n", entry.directory ? "dir " : "file", (unsigned long long)entry.size,
           formatTime(entry.time).c_str(), std::string(depth * 2, ' ').c_str(), entry.name.c_str());
}

// Depth first, each directory followed by its contents, without recursion.
bool printTree(Host& host, const std::string& top) {
    struct Pending {
        Entry entry;
        std::string path;
        int depth;
    };
    // Used as a stack: the entry to print next is at the back.
    std::vector<Pending> pending;
    auto pushListing = [&](const std::string& path, int depth) {
        std::vector<Entry> entries;
        if (!host.list(path, entries)) return false;
        // The root already ends in a slash, so "/" gives "/photos" while "/photos" gives
        // "/photos/a".
        std::string prefix = path == "/" ? path : path + "/";
        // Pushed last to first so that they come off in listing order: for a and b, a is popped
        // first, and its contents land above b and are printed before it.
        for (size_t i = entries.size(); i > 0; --i)
            pending.push_back({entries[i - 1], prefix + entries[i - 1].name, depth});
        return true;
    };
    // Failing to open the top folder fails the whole listing; a folder further down that does not
    // open gets a line of its own and the walk goes on.
    if (!pushListing(top, 0)) return false;
    while (!pending.empty()) {
        // A copy, since the pop and the pushes that follow would leave a reference into the vector
        // dangling.
        Pending next = pending.back();
        pending.pop_back();
        printEntry(next.entry, next.depth);
        // The root's first entry is the pseudo-entry, not a folder to walk.
        if (next.entry.directory && !pushListing(next.path, next.depth + 1))
            printf("%s! the folder %s does not open\n", std::string(2 + 2 * next.depth, ' ').c_str(),
                   next.path.c_str());
    }
    return true;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char folder[4096];
    return getcwd(folder, sizeof folder) ? std::string(folder) + "/" + path : path;
}

// The file's name without its folder and extensions ("photos.xml.bz2" gives "photos").
std::string catalogName(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
    // name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    size_t dot = name.find('.');
    // Cuts at the first dot, not the last. A name that starts with a dot is kept whole, as cutting
    // would leave nothing.
    return dot == 0 || dot == std::string::npos ? name : name.substr(0, dot);
}

// A configuration file of its own for catalogs named on the command line.
std::string writeConfiguration(const std::vector<std::string>& files) {
    // An array rather than a pointer to the literal, because mkstemp writes the final name into
    // it.
    char path[] = "/tmp/vexal1-host-XXXXXX";
    int descriptor = mkstemp(path);
    if (descriptor < 0) return "";
    std::string text = "[vexal1]\n";
    // A file photos.xml named from the folder /data becomes the line "photos=/data/photos.xml".
    for (const std::string& file : files) text += catalogName(file) + "=" + absolute(file) + "\n";
    bool written = write(descriptor, text.data(), text.size()) == (ssize_t)text.size();
    close(descriptor);
    return written ? path : "";
}

int usage() {
    fputs("usage: vexal1-host [--narrow] [--tree] [--plugin FILE] --config FILE.ini [PATH]\n"
          "       vexal1-host [--narrow] [--tree] [--plugin FILE] CATALOG... [--path PATH]\n",
          stderr);
    return 2;
}

}  // namespace

int main(int count, char** arguments) {
    Host host;
    bool tree = false;
    std::string plugin = programFolder() + "vexal1.wfx", config, path;
    std::vector<std::string> files;
    for (int i = 1; i < count; ++i) {
        std::string argument = arguments[i];
        // An option that lacks its value matches none of the value branches and ends up at the
        // "--" test, which shows the usage.
        bool hasValue = i + 1 < count;
        if (argument == "--narrow") host.narrow = true;
        else if (argument == "--tree") tree = true;
        else if (argument == "--plugin" && hasValue) plugin = arguments[++i];
        else if (argument == "--config" && hasValue) config = absolute(arguments[++i]);
        else if (argument == "--path" && hasValue) path = arguments[++i];
        else if (argument.compare(0, 2, "--") == 0) return usage();
        else if (config.empty() || !path.empty()) files.push_back(argument);
        else path = argument;
    }
    // Exactly one source is allowed: neither or both is a usage error. A second plain argument
    // after --config goes to `files` and is caught here too.
    if (config.empty() == files.empty()) return usage();
    if (!host.plugin.load(plugin)) {
        fprintf(stderr, "vexal1-host: the plug-in %s does not load: %s\n", plugin.c_str(), dlerror());
        return 1;
    }
    // Set just for a configuration made here, so that the user's own --config file is not deleted
    // at the end.
    std::string written;
    if (config.empty()) {
        written = config = writeConfiguration(files);
        if (config.empty()) {
            fputs("vexal1-host: no configuration file can be written in /tmp\n", stderr);
            return 1;
        }
    }
    if (path.empty()) path = "/";
    host.start(config);
    bool listed;
    if (tree) {
        listed = printTree(host, path);
    } else {
        std::vector<Entry> entries;
        listed = host.list(path, entries);
        for (const Entry& entry : entries) printEntry(entry, 0);
    }
    if (!listed) printf("nothing to list at %s\n", path.c_str());
    // Removed after the listing, so that the file is there for as long as the plug-in is being
    // asked.
    if (!written.empty()) unlink(written.c_str());
    return listed ? 0 : 1;
}
