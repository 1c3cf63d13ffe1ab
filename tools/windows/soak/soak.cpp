// Soak of the whole plug-in in one process, driven as hosts drive it: good,
// broken, empty, noisy and compressed catalogs browsed over and over, listings
// opened and closed in every order (several at once, closed before their end,
// read past their end), the configuration read again and again, and at last
// the library unloaded and loaded many times. Handle count, heap usage and
// private bytes are taken after a warm-up and at the end; the program fails
// when any of them grew by more than a small fixed allowance, which a leak
// of one handle, one heap or one read buffer per round exceeds many times.
//
//   vexal1-soak [rounds [reloads [--leak]]]
//
// --leak leaves one listing open per round, which must make the soak fail.
//
// It lands in build/soak with its catalogs; the library is ..\vexal1.wfx and
// the decompressors are in ..\filters.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "handle_probe.h"
#include "plugin_exports.h"
#include "program_directory.h"
#include "text_convert.h"

namespace {

[[noreturn]] void stop(const char* what) {
    fprintf(stderr, "soak: %s (error %lu)\n", what, GetLastError());
    exit(2);
}

struct Plugin : PluginExports {
    void load(const std::wstring& path, const DefaultParams& params) {
        if (!loadFrom(path.c_str())) stop("the library or one of its entry points is missing");
        // As a host starts a plug-in.
        FsInitW(1, nullptr, nullptr, nullptr);
        FsSetDefaultParams(const_cast<DefaultParams*>(&params));
        char rootName[64];
        FsGetDefRootName(rootName, sizeof rootName);
    }
    void unload() {
        if (module && !FreeLibrary(module)) stop("the library does not unload");
        module = nullptr;
    }
};

struct Figures {
    DWORD handles;       // open handles, found by asking the handle table
    DWORD heaps;
    SIZE_T heapBytes;    // busy blocks in every heap of the process
    SIZE_T privateBytes; // committed private memory
    DWORD reportedHandles;     // GetProcessHandleCount
    SIZE_T reportedPrivate;    // PROCESS_MEMORY_COUNTERS_EX.PrivateUsage
};

// Wine's GetProcessHandleCount and PrivateUsage report 0, so both are also
// counted directly: every handle value that the table knows (probedHandleCount),
// and every committed private region of the address space.
SIZE_T committedPrivateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (char* address = nullptr; VirtualQuery(address, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        char* following = (char*)region.BaseAddress + region.RegionSize;
        if (following <= address) break;
        address = following;
    }
    return total;
}

Figures measure() {
    Figures figures = {};
    GetProcessHandleCount(GetCurrentProcess(), &figures.reportedHandles);
    figures.handles = probedHandleCount();
    figures.privateBytes = committedPrivateBytes();
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    figures.heaps = count;
    for (DWORD index = 0; index < count && index < 256; ++index) {
        if (!HeapLock(heaps[index])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[index], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) figures.heapBytes += entry.cbData;
        HeapUnlock(heaps[index]);
    }
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&memory, sizeof memory))
        figures.reportedPrivate = memory.PrivateUsage;
    return figures;
}

void print(const char* label, const Figures& figures) {
    printf("%-26s handles %4lu (reported %4lu)  heaps %3lu  heap bytes %9lu  private bytes %10lu (reported %10lu)\n",
           label, figures.handles, figures.reportedHandles, figures.heaps, (unsigned long)figures.heapBytes,
           (unsigned long)figures.privateBytes, (unsigned long)figures.reportedPrivate);
}

// What may come and go without a leak: the platform's own caches and the
// allocator's slack (the figures repeat exactly from round to round here).
// A leak of one listing handle per round over 90 rounds already exceeds it.
const Figures Allowance = {4, 1, 1024, 2 * 1024 * 1024, 4, 2 * 1024 * 1024};

bool grewBeyond(const Figures& warm, const Figures& end) {
    bool grew = false;
    if (end.handles > warm.handles + Allowance.handles) grew = true, printf("  handle count grew\n");
    if (end.heaps > warm.heaps + Allowance.heaps) grew = true, printf("  heap count grew\n");
    if (end.heapBytes > warm.heapBytes + Allowance.heapBytes) grew = true, printf("  heap usage grew\n");
    if (end.privateBytes > warm.privateBytes + Allowance.privateBytes) grew = true, printf("  private bytes grew\n");
    if (end.reportedHandles > warm.reportedHandles + Allowance.reportedHandles)
        grew = true, printf("  reported handle count grew\n");
    if (end.reportedPrivate > warm.reportedPrivate + Allowance.reportedPrivate)
        grew = true, printf("  reported private bytes grew\n");
    return grew;
}

bool isDirectory(const WIN32_FIND_DATAW& record) {
    return record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
}

struct Counters {
    unsigned long long listings = 0;
    unsigned long long entries = 0;
};

struct Soak {
    Plugin plugin;
    std::vector<std::wstring> catalogs;   // the root paths of the good catalogs
    std::vector<std::wstring> failing;    // paths that give no listing
    std::vector<std::wstring> containers; // every directory of a good catalog, found once
    Counters counters;

    HANDLE open(const std::wstring& path, WIN32_FIND_DATAW& record) {
        memset(&record, 0xA5, sizeof record);
        HANDLE handle = plugin.FsFindFirstW(path.c_str(), &record);
        if (handle != INVALID_HANDLE_VALUE) ++counters.listings, ++counters.entries;
        return handle;
    }
    bool next(HANDLE handle, WIN32_FIND_DATAW& record) {
        if (!plugin.FsFindNextW(handle, &record)) return false;
        ++counters.entries;
        return true;
    }
    bool leakOneListing = false;  // --leak: proves that the criterion catches a leak

    void close(HANDLE handle) {
        if (plugin.FsFindClose(handle) != 0) stop("FsFindClose gave other than 0");
    }

    // Depth first, as a host that walks a tree keeps every parent's listing
    // open while it lists the child: several listings open at once.
    size_t walk(const std::wstring& top, std::vector<std::wstring>* found) {
        struct Level {
            HANDLE handle;
            std::wstring path;
        };
        std::vector<Level> open_;
        WIN32_FIND_DATAW record;
        size_t entries = 0;
        HANDLE first = open(top, record);
        if (first == INVALID_HANDLE_VALUE) return 0;
        open_.push_back({first, top});
        bool have = true;
        while (!open_.empty()) {
            if (!have) {
                close(open_.back().handle);
                open_.pop_back();
                if (open_.empty()) break;
                have = next(open_.back().handle, record);
                continue;
            }
            ++entries;
            if (isDirectory(record)) {
                std::wstring child = open_.back().path + L"\\" + record.cFileName;
                if (found) found->push_back(child);
                WIN32_FIND_DATAW inner;
                HANDLE handle = open(child, inner);
                if (handle != INVALID_HANDLE_VALUE) {
                    open_.push_back({handle, child});
                    record = inner;
                    continue;
                }
            }
            have = next(open_.back().handle, record);
        }
        return entries;
    }

    // Listings opened together and drained in turns, closed first-in-first-out
    // or last-in-first-out; some closed after one entry, some read past their end.
    void interleave(size_t start, size_t count, unsigned style) {
        std::vector<HANDLE> handles;
        WIN32_FIND_DATAW record;
        for (size_t index = 0; index < count; ++index) {
            HANDLE handle = open(containers[(start + index) % containers.size()], record);
            if (handle != INVALID_HANDLE_VALUE) handles.push_back(handle);
        }
        for (bool any = true; any;) {
            any = false;
            for (size_t index = 0; index < handles.size(); ++index)
                if (handles[index] && next(handles[index], record)) any = true;
            if (style == 2) break;  // every listing closed before its end
        }
        if (style == 1) {
            for (HANDLE handle : handles) {
                next(handle, record);  // past the end: still the end
                next(handle, record);
            }
        }
        if (style == 0) {
            for (HANDLE handle : handles) close(handle);
        } else {
            for (size_t index = handles.size(); index-- > 0;) close(handles[index]);
        }
    }

    void failingPaths() {
        WIN32_FIND_DATAW record;
        for (const std::wstring& path : failing) {
            HANDLE handle = open(path, record);
            if (handle != INVALID_HANDLE_VALUE) close(handle);  // an empty listing is still a handle
        }
    }

    void narrowListing(const std::wstring& path) {
        std::string text = toAnsi(path);
        WIN32_FIND_DATAA record;
        HANDLE handle = plugin.FsFindFirst(text.c_str(), &record);
        if (handle == INVALID_HANDLE_VALUE) return;
        ++counters.listings;
        while (plugin.FsFindNext(handle, &record)) ++counters.entries;
        close(handle);
    }

    void round(unsigned number, const DefaultParams& params) {
        if (number % 4 == 0) plugin.FsSetDefaultParams(const_cast<DefaultParams*>(&params));
        walk(L"\\", nullptr);
        for (const std::wstring& catalog : catalogs) walk(catalog, nullptr);
        failingPaths();
        interleave(number * 7, 12, number % 3);
        narrowListing(containers[number % containers.size()]);
        if (leakOneListing) {
            WIN32_FIND_DATAW record;
            open(catalogs[0], record);
        }
    }
};

struct Options {
    unsigned rounds = 2000;
    unsigned reloads = 300;
};

std::string writeConfig(const std::wstring& directory) {
    std::string dir = toUtf8(directory);
    std::string text = "[vexal1]\r\n";
    const char* lines[][2] = {
        {"Plain", "good.xml"},          {"Gzip", "good.xml.gz"},  {"Bzip2", "good.xml.bz2"},
        {"Broken", "broken.xml"},       {"BrokenGzip", "broken.xml.gz"},
        {"Empty", "empty.xml"},         {"Noise", "noise.xml"},   {"Missing", "missing.xml"},
    };
    for (auto& line : lines) text += std::string(line[0]) + "=" + dir + line[1] + "\r\n";
    std::string path = dir + "soak.ini";
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) stop("the configuration cannot be written");
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (argc > 1) options.rounds = strtoul(argv[1], nullptr, 10);
    if (argc > 2) options.reloads = strtoul(argv[2], nullptr, 10);
    if (options.rounds < 20 || options.reloads < 10) stop("at least 20 rounds and 10 reloads");
    setvbuf(stdout, nullptr, _IONBF, 0);

    std::wstring directory = programDirectory();
    std::wstring parent = parentDirectory(directory);
    std::wstring library = parent + VEXAL1_PLUGIN_FILE;
    // The decompressors are found through PATH, as a user installs them.
    std::wstring path = parent + L"filters";
    if (!SetEnvironmentVariableW(L"PATH", path.c_str())) stop("PATH cannot be set");

    DefaultParams params = {sizeof(DefaultParams), 0, 0, {}};
    lstrcpynA(params.configFile, writeConfig(directory + L"catalogs\\").c_str(), MAX_PATH);

    Soak soak;
    soak.leakOneListing = argc > 3 && strcmp(argv[3], "--leak") == 0;
    soak.catalogs = {L"\\Plain", L"\\Gzip", L"\\Bzip2"};
    soak.failing = {L"\\Broken", L"\\BrokenGzip", L"\\Empty", L"\\Noise", L"\\Missing", L"\\Nothing",
                    L"\\Plain\\Archive\\Disc 0\\readme.txt", L"\\Plain\\No such", L"", L"Plain"};

    Figures start = measure();
    print("start", start);
    soak.plugin.load(library, params);
    for (const std::wstring& catalog : soak.catalogs) {
        if (soak.walk(catalog, &soak.containers) < 100) {
            fprintf(stderr, "soak: catalog %ls lists too little; are the filters built?\n", catalog.c_str());
            return 2;
        }
    }
    size_t perCatalog = soak.containers.size() / soak.catalogs.size();

    ULONGLONG began = GetTickCount64();
    // Browsing with the library loaded.
    unsigned warmUp = options.rounds / 10;
    Figures warmBrowse = {}, endBrowse = {};
    for (unsigned number = 0; number < options.rounds; ++number) {
        soak.round(number, params);
        if (number + 1 == warmUp) warmBrowse = measure();
    }
    endBrowse = measure();
    print("browsing, after warm-up", warmBrowse);
    print("browsing, end", endBrowse);
    printf("browsing took %llu ms\n", GetTickCount64() - began);
    began = GetTickCount64();
    bool failed = grewBeyond(warmBrowse, endBrowse);

    // Unloaded and loaded again, each time browsed until every catalog is loaded.
    soak.plugin.unload();
    Figures warmReload = {};
    unsigned warmReloads = options.reloads / 10;
    for (unsigned number = 0; number < options.reloads; ++number) {
        soak.plugin.load(library, params);
        soak.round(number, params);
        soak.plugin.unload();
        if (number + 1 == warmReloads) warmReload = measure();
    }
    Figures endReload = measure();
    print("reloading, after warm-up", warmReload);
    print("reloading, end", endReload);
    printf("reloading took %llu ms\n", GetTickCount64() - began);
    failed = grewBeyond(warmReload, endReload) || failed;

    printf("%u rounds, %u reloads, %llu listings, %llu entries, %zu directories per catalog\n",
           options.rounds, options.reloads, soak.counters.listings, soak.counters.entries, perCatalog);
    print("end", endReload);
    printf(failed ? "soak: FAILED, a figure grew without bound\n" : "soak: passed\n");
    return failed ? 1 : 0;
}
