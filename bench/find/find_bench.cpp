// "Find in catalogs" over a large catalog through the plug-in's exports, as a
// file manager calls them: the request callback answers with the pattern,
// "open" on the root's second entry runs the search. Prints the search time
// (the catalog already loaded), the memory the result holds per entry it
// shows, and for comparison the time of a host's own search: walking the
// whole catalog through FsFindFirstW and FsFindNextW. Passes or fails on no
// figure. One source for the DLLs (under Wine) and the Linux build.
//
//   find_bench PLUGIN CATALOG [runs=5]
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
#include <windows.h>
#ifndef DBG_PRINTEXCEPTION_C
#define DBG_PRINTEXCEPTION_C 0x40010006
#endif
#else
#include <malloc.h>
#include <unistd.h>
#include <time.h>
#endif

namespace {

typedef std::basic_string<WCHAR> Wide;

#ifdef _WIN32
const WCHAR Separator = '\\';

// Trace lines are taken in the process, as a debugger takes them: without a
// listener each costs Wine about 30 us, far more than the plug-in's own work.
LONG CALLBACK takeTraceLine(EXCEPTION_POINTERS* pointers) {
    return pointers->ExceptionRecord->ExceptionCode == DBG_PRINTEXCEPTION_C ? EXCEPTION_CONTINUE_EXECUTION
                                                                           : EXCEPTION_CONTINUE_SEARCH;
}


std::string configPath() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "vexal1-find-bench.ini";
}
#else
const WCHAR Separator = '/';


std::string configPath() { return "/tmp/vexal1-find-bench-" + std::to_string(getpid()) + ".ini"; }
#endif

Wide wide(const char* ascii) { return Wide(ascii, ascii + strlen(ascii)); }
std::string narrow(const Wide& text) {
    std::string bytes;
    for (WCHAR unit : text) bytes += unit < 0x80 ? char(unit) : '?';
    return bytes;
}

Wide answer;

BOOL WINAPI answerRequest(int, int type, WCHAR*, WCHAR*, WCHAR* returned, int maxLength) {
    if (type != 0 || (int)answer.size() >= maxLength) return TRUE;
    memcpy(returned, answer.c_str(), (answer.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

struct Walk {
    uint64_t entries = 0;
    uint64_t folders = 0;
};

// Every entry below `top`, depth first, as a host's own search walks it.
Walk walkTree(PluginExports& plugin, const Wide& top) {
    Walk walk;
    std::vector<Wide> pending{top};
    WIN32_FIND_DATAW record;
    while (!pending.empty()) {
        Wide folder = pending.back();
        pending.pop_back();
        HANDLE listing = plugin.FsFindFirstW(folder.c_str(), &record);
        if (listing == INVALID_HANDLE_VALUE) continue;
        do {
            ++walk.entries;
            if (record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                ++walk.folders;
                size_t length = 0;
                while (length < MAX_PATH && record.cFileName[length]) ++length;
                pending.push_back(folder + Separator + Wide(record.cFileName, length));
            }
        } while (plugin.FsFindNextW(listing, &record));
        plugin.FsFindClose(listing);
    }
    return walk;
}

// The root's second entry, as the root lists it.
Wide findEntry(PluginExports& plugin) {
    WIN32_FIND_DATAW record;
    Wide root(1, Separator), name;
    HANDLE listing = plugin.FsFindFirstW(root.c_str(), &record);
    if (listing == INVALID_HANDLE_VALUE) return name;
    if (plugin.FsFindNextW(listing, &record)) name = root + Wide(record.cFileName);
    plugin.FsFindClose(listing);
    return name;
}

struct Search {
    double seconds;
    int result;
    Wide folder;
};

Search search(PluginExports& plugin, const Wide& entry, const char* pattern) {
    answer = wide(pattern);
    WCHAR remoteName[MAX_PATH] = {0};
    memcpy(remoteName, entry.c_str(), (entry.size() + 1) * sizeof(WCHAR));
    Wide verb = wide("open");
    double start = monotonicSeconds();
    int result = plugin.FsExecuteFileW(nullptr, remoteName, &verb[0]);
    double seconds = monotonicSeconds() - start;
    return Search{seconds, result, Wide(remoteName)};
}

int run(const PluginPathChar* pluginFile, const std::string& catalog, int runs) {
    PluginExports plugin;
    if (!plugin.loadFrom(pluginFile)) {
        fprintf(stderr, "find_bench: the plug-in does not load: %s\n", pluginLoadError().c_str());
        return 1;
    }
    std::string config = configPath();
    FILE* file = fopen(config.c_str(), "w");
    if (!file || fprintf(file, "[vexal1]\nC=%s\n", catalog.c_str()) <= 0 || fclose(file) != 0) {
        fprintf(stderr, "find_bench: cannot write %s\n", config.c_str());
        return 1;
    }
    plugin.FsInitW(0, nullptr, nullptr, reinterpret_cast<void*>(answerRequest));
    DefaultParams params;
    memset(&params, 0, sizeof params);
    params.size = sizeof params;
    snprintf(params.configFile, sizeof params.configFile, "%s", config.c_str());
    plugin.FsSetDefaultParams(&params);

    Wide top = Wide(1, Separator) + wide("C");
    double start = monotonicSeconds();
    Walk walk = walkTree(plugin, top);
    double firstWalk = monotonicSeconds() - start;
    if (walk.entries == 0) {
        fprintf(stderr, "find_bench: the catalog %s does not list\n", catalog.c_str());
        remove(config.c_str());
        return 1;
    }
    printf("catalog: %s entries (%s folders); medians of %d runs, the catalog loaded\n",
           std::to_string(walk.entries).c_str(), std::to_string(walk.folders).c_str(), runs);
    printf("  load and first walk through FsFindFirstW/FsFindNextW: %.3f s\n", firstWalk);
    double walks[9];
    for (int round = 0; round < runs; ++round) {
        start = monotonicSeconds();
        walkTree(plugin, top);
        walks[round] = monotonicSeconds() - start;
    }
    printf("  walk of every entry through FsFindFirstW/FsFindNextW (a host's own search): %8.1f ms\n",
           median(walks, runs) * 1e3);

    Wide entry = findEntry(plugin);
    struct {
        const char* pattern;
        const char* share;
    } cases[] = {{"*_00??.*", "about 1 %"}, {"*.flac", "none"}};
    for (const auto& one : cases) {
        double times[9];
        uint64_t before = heapBytesInUse();
        Search first = search(plugin, entry, one.pattern);
        uint64_t held = heapBytesInUse() - before;
        times[0] = first.seconds;
        for (int round = 1; round < runs; ++round) times[round] = search(plugin, entry, one.pattern).seconds;
        // On a shared machine the best run is the steadier figure of the two.
        double bestMs = times[0];
        for (int round = 1; round < runs; ++round) bestMs = times[round] < bestMs ? times[round] : bestMs;
        bestMs *= 1e3;
        double searchMs = median(times, runs) * 1e3;
        if (first.result != FS_EXEC_SYMLINK) {
            printf("  find %-10s (%s): %7.1f ms (best %.1f ms), nothing found\n", one.pattern, one.share, searchMs, bestMs);
            continue;
        }
        // The cut-down tree: the catalog's folder, the folders on the way, the
        // matching files; each of them is one entry of the result.
        Walk shown = walkTree(plugin, first.folder);
        printf("  find %-10s (%s): %7.1f ms (best %.1f ms), results folder %s: %s entries shown, result holds "
               "%s bytes, %.1f per entry\n",
               one.pattern, one.share, searchMs, bestMs, narrow(first.folder).c_str(), std::to_string(shown.entries).c_str(),
               std::to_string(held).c_str(), shown.entries ? double(held) / double(shown.entries) : 0.0);
    }
    remove(config.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: find_bench PLUGIN CATALOG [runs=5]\n");
        return 2;
    }
#ifdef _WIN32
    AddVectoredExceptionHandler(1, takeTraceLine);
    std::wstring pluginFile(argv[1], argv[1] + strlen(argv[1]));
    const WCHAR* pluginPath = pluginFile.c_str();
#else
    const char* pluginPath = argv[1];
#endif
    int runs = argc > 3 ? atoi(argv[3]) : 5;
    return run(pluginPath, argv[2], runs < 1 ? 1 : runs > 9 ? 9 : runs);
}
