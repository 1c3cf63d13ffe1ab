// Content field speed through the plug-in's exports, as a file manager's
// column view asks for them: every field of every entry of a folder of
// 10,000 files, one call per cell with the entry's whole path, into a
// 2049-byte buffer with flags 0. Prints figures; passes or fails on none.
//
//   fields_bench [PLUGIN] [files=10000] [rounds=5]
//
// On Windows the DLL is found beside this program's folder (build/bench/..);
// on Linux PLUGIN names the shared object. Each round is timed twice: from
// nothing kept (FsContentPluginUnloading first, so the folder's index is
// built within the round) and with the index kept. Memory is what the heap
// holds more after the first round than before it: what the fields keep.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "plugin_exports.h"
#include "../common/heap_bytes.h"
#include "../common/median.h"
#include "../common/seconds.h"

#ifdef _WIN32
#include "program_directory.h"
#include "text_convert.h"
#else
#include <malloc.h>
#endif

typedef std::basic_string<WCHAR> Units;


static std::string catalogText(int files) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog name=\"C\">\n"
                       " <media name=\"Disc 1\" number=\"12\" type=\"DVD\" owner=\"Anna\"><borrow>Ben</borrow>\n"
                       "  <directory name=\"big\">\n";
    char line[512];
    for (int i = 0; i < files; ++i) {
        snprintf(line, sizeof line,
                 "   <file name=\"track %05d.mp3\" size=\"%d.%d Mb\" time=\"2003-07-%02d %02d:%02d:00\">"
                 "<comment>noted %d\nsecond line</comment><category>Jazz</category>"
                 "<mp3tag artist=\"Artist %d\" title=\"Title %d\" album=\"Album %d\" year=\"%d\" tnum=\"%d\">tag</mp3tag>"
                 "<fileinfo>MPEG 1 Layer 3, 44100 Hz</fileinfo></file>\n",
                 i, i % 9 + 1, i % 10, i % 28 + 1, i % 24, i % 60, i, i % 97, i, i % 13, 1950 + i % 70, i % 20 + 1);
        text += line;
    }
    return text + "  </directory>\n </media>\n</catalog>\n";
}

static std::string temporaryFolder() {
#ifdef _WIN32
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return folder;
#else
    const char* folder = getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/";
#endif
}

static bool writeFile(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

static Units units(const char* ascii) {
    Units text;
    for (; *ascii; ++ascii) text += (WCHAR)(*ascii == '\\' ? PathSeparator : *ascii);
    return text;
}

// Every field of every entry, one call each; the count of cells with a value.
static int askAll(PluginExports& plugin, const std::vector<Units>& paths, bool wide) {
    char value[2049];
    int filled = 0;
    for (const Units& path : paths) {
        std::string narrowPath;
        if (!wide) for (WCHAR unit : path) narrowPath += (char)unit;  // the paths are ASCII
        for (int field = 0; field < 16; ++field) {
            int type = wide ? plugin.FsContentGetValueW((WCHAR*)path.c_str(), field, 0, value, sizeof value, 0)
                            : plugin.FsContentGetValue((char*)narrowPath.c_str(), field, 0, value, sizeof value, 0);
            filled += type > 0;
        }
    }
    return filled;
}

int main(int argc, char** argv) {
#ifdef _WIN32
    std::wstring plugin_file = parentDirectory(programDirectory()) + VEXAL1_PLUGIN_FILE;
    int first = 1;
#else
    if (argc < 2) {
        fprintf(stderr, "usage: fields_bench PLUGIN [files] [rounds]\n");
        return 2;
    }
    std::string plugin_file = argv[1];
    int first = 2;
#endif
    int files = argc > first ? atoi(argv[first]) : 10000;
    int rounds = argc > first + 1 ? atoi(argv[first + 1]) : 5;
    if (files <= 0 || rounds <= 0 || rounds > 50) {
        fprintf(stderr, "fields_bench: files and rounds (1 to 50) must be positive numbers\n");
        return 2;
    }

    std::string catalog = temporaryFolder() + "vexal1-fields-bench.xml";
    std::string config = temporaryFolder() + "vexal1-fields-bench.ini";
    if (!writeFile(catalog, catalogText(files)) || !writeFile(config, "[vexal1]\r\nC=" + catalog + "\r\n")) {
        fprintf(stderr, "fields_bench: cannot write %s: check the temporary folder\n", catalog.c_str());
        return 1;
    }
    PluginExports plugin;
    if (!plugin.loadFrom(plugin_file.c_str())) {
        fprintf(stderr, "fields_bench: cannot load the plug-in: %s\n", pluginLoadError().c_str());
        remove(catalog.c_str());
        remove(config.c_str());
        return 1;
    }
    DefaultParams params;
    memset(&params, 0, sizeof params);
    params.size = sizeof params;
    snprintf(params.configFile, sizeof params.configFile, "%s", config.c_str());
    plugin.FsSetDefaultParams(&params);

    // A file manager lists the folder first; the rows' paths are its names.
    Units folder = units("\\C\\C\\Disc 1\\big");
    std::vector<Units> paths;
    WIN32_FIND_DATAW record;
    HANDLE listing = plugin.FsFindFirstW((WCHAR*)folder.c_str(), &record);
    if (listing != INVALID_HANDLE_VALUE) {
        do paths.push_back(folder + PathSeparator + Units(record.cFileName));
        while (plugin.FsFindNextW(listing, &record));
        plugin.FsFindClose(listing);
    }
    if ((int)paths.size() != files) {
        fprintf(stderr, "fields_bench: the catalog lists %d entries, not %d\n", (int)paths.size(), files);
        plugin.unload();
        remove(catalog.c_str());
        remove(config.c_str());
        return 1;
    }

    uint64_t before = heapBytesInUse();
    askAll(plugin, paths, true);
    uint64_t kept = heapBytesInUse() - before;

    double cold[50], warm[50], narrow[50];
    int filled = 0;
    for (int round = 0; round < rounds; ++round) {
        plugin.FsContentPluginUnloading();
        double start = monotonicSeconds();
        filled = askAll(plugin, paths, true);
        cold[round] = monotonicSeconds() - start;
        start = monotonicSeconds();
        askAll(plugin, paths, true);
        warm[round] = monotonicSeconds() - start;
        start = monotonicSeconds();
        askAll(plugin, paths, false);
        narrow[round] = monotonicSeconds() - start;
    }
    double cells = 16.0 * files;
    double coldTime = median(cold, rounds), warmTime = median(warm, rounds), narrowTime = median(narrow, rounds);
    printf("fields: %d entries x 16 fields = %.0f calls (%d with a value), median of %d rounds\n", files, cells,
           filled, rounds);
    printf("  wide, index built in the round:  %7.2f ms  (%.0f ns a call)\n", coldTime * 1e3, coldTime / cells * 1e9);
    printf("  wide, index kept:                %7.2f ms  (%.0f ns a call)\n", warmTime * 1e3, warmTime / cells * 1e9);
    printf("  narrow, index kept:              %7.2f ms  (%.0f ns a call)\n", narrowTime * 1e3,
           narrowTime / cells * 1e9);
    printf("  kept by the fields: %llu bytes, %.1f bytes per entry of the folder\n", (unsigned long long)kept,
           (double)kept / files);
    plugin.unload();
    remove(catalog.c_str());
    remove(config.c_str());
    return 0;
}
