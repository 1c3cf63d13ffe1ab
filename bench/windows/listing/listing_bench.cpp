// Listing speed through the DLL's exports, as a host sees it.
//
// A catalog holds one directory of N files with sizes and times, followed by
// a directory "last" as their last sibling, plus an unrelated directory of M
// further files. It reports entries per second for FsFindNextW over the N
// files and the time FsFindFirstW takes to resolve a path into "last".
// Running it with different M shows whether a listing's cost depends on the
// size of the whole catalog.
//
// Every call writes a trace line through OutputDebugStringA. Under Wine that
// costs about 30 us when nothing in the process handles the debug-print
// exception, far more than the listing itself, so each figure is given twice:
// as a host without a listener sees it, and with an in-process listener that
// takes the lines (as a debugger would), which shows the plug-in's own cost.
//
//   listing_bench [files=100000] [other files=0] [rounds=5]
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "plugin_exports.h"
#include "program_directory.h"
#include "text_convert.h"
#include "../../common/seconds.h"

#ifndef DBG_PRINTEXCEPTION_C
#define DBG_PRINTEXCEPTION_C 0x40010006
#endif

static LONG CALLBACK takeTraceLine(EXCEPTION_POINTERS* pointers) {
    return pointers->ExceptionRecord->ExceptionCode == DBG_PRINTEXCEPTION_C ? EXCEPTION_CONTINUE_EXECUTION
                                                                           : EXCEPTION_CONTINUE_SEARCH;
}


static std::string catalogText(int files, int otherFiles) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog name=\"C\">\n <directory name=\"big\">\n";
    char line[160];
    for (int i = 0; i < files; ++i) {
        snprintf(line, sizeof line,
                 "  <file name=\"photo %06d.jpg\" size=\"%d.%d Mb\" time=\"2003-07-%02d %02d:%02d:00\"/>\n", i,
                 i % 900 + 1, i % 10, i % 28 + 1, i % 24, i % 60);
        text += line;
    }
    text += "  <directory name=\"last\"><file name=\"inside\" size=\"1 Kb\"/></directory>\n </directory>\n";
    text += " <directory name=\"other\">\n";
    for (int i = 0; i < otherFiles; ++i) {
        snprintf(line, sizeof line, "  <file name=\"other %07d\" size=\"12 Kb\" time=\"2010-01-01 00:00:00\"/>\n", i);
        text += line;
    }
    text += " </directory>\n</catalog>\n";
    return text;
}

static bool writeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

int main(int argc, char** argv) {
    int files = argc > 1 ? atoi(argv[1]) : 100000;
    int otherFiles = argc > 2 ? atoi(argv[2]) : 0;
    int rounds = argc > 3 ? atoi(argv[3]) : 5;

    WCHAR directory[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    std::wstring catalog = std::wstring(directory) + L"vexal1-listing-bench.xml";
    std::wstring config = std::wstring(directory) + L"vexal1-listing-bench.ini";
    std::string text = catalogText(files, otherFiles);
    if (!writeFile(catalog, text) || !writeFile(config, "[vexal1]\r\nC=" + toUtf8(catalog) + "\r\n")) {
        fprintf(stderr, "cannot write the catalog\n");
        return 1;
    }

    // The DLL sits one directory above this program (build/bench/.. = build).
    std::wstring dll = parentDirectory(programDirectory()) + VEXAL1_PLUGIN_FILE;
    PluginExports plugin;
    if (!plugin.loadFrom(dll.c_str())) {
        fprintf(stderr, "cannot load the plug-in\n");
        plugin.unload();
        DeleteFileW(catalog.c_str());
        DeleteFileW(config.c_str());
        return 1;
    }
    FsSetDefaultParamsProc setDefaultParams = plugin.FsSetDefaultParams;
    FsFindFirstWProc findFirst = plugin.FsFindFirstW;
    FsFindNextWProc findNext = plugin.FsFindNextW;
    FsFindCloseProc findClose = plugin.FsFindClose;
    DefaultParams params = {sizeof(DefaultParams), 0, 0, ""};
    lstrcpynA(params.configFile, toAnsi(config).c_str(), sizeof params.configFile);
    setDefaultParams(&params);

    WIN32_FIND_DATAW record;
    double start = monotonicSeconds();
    HANDLE first = findFirst(L"\\C", &record);  // loads the catalog
    double loaded = monotonicSeconds() - start;
    if (first == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "the catalog does not load\n");
        plugin.unload();
        DeleteFileW(catalog.c_str());
        DeleteFileW(config.c_str());
        return 1;
    }
    findClose(first);
    printf("catalog: %d files in the listed directory, %d elsewhere, %.1f MB, loaded in %.3f s\n", files,
           otherFiles, text.size() / 1e6, loaded);

    for (int listener = 0; listener < 2; ++listener) {
        void* handler = listener ? AddVectoredExceptionHandler(1, takeTraceLine) : nullptr;
        double bestListing = 1e9, bestResolve = 1e9;
        for (int round = 0; round < rounds; ++round) {
            start = monotonicSeconds();
            HANDLE listing = findFirst(L"\\C\\C\\big", &record);
            long delivered = 1;
            while (findNext(listing, &record)) ++delivered;
            double elapsed = monotonicSeconds() - start;
            findClose(listing);
            if (delivered != files + 1) fprintf(stderr, "listed %ld entries, expected %d\n", delivered, files + 1);
            if (elapsed < bestListing) bestListing = elapsed;

            const int resolves = 20;
            start = monotonicSeconds();
            for (int i = 0; i < resolves; ++i) {
                HANDLE inner = findFirst(L"\\C\\C\\big\\last", &record);
                findClose(inner);
            }
            elapsed = (monotonicSeconds() - start) / resolves;
            if (elapsed < bestResolve) bestResolve = elapsed;
        }
        if (handler) RemoveVectoredExceptionHandler(handler);
        printf("%s:\n", listener ? "with an in-process trace listener" : "without a trace listener");
        printf("  listing: %.0f entries/s (%d entries in %.3f s, best of %d)\n", (files + 1) / bestListing,
               files + 1, bestListing, rounds);
        printf("  resolving \\C\\C\\big\\last past %d siblings: %.3f ms\n", files, bestResolve * 1e3);
    }

    plugin.unload();
    DeleteFileW(catalog.c_str());
    DeleteFileW(config.c_str());
    return 0;
}
