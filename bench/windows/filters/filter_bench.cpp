// The load of a large catalog through the DLL in plain, gzip and bzip2 form,
// with the filters that come with the plug-in, and each filter's own speed
// into a pipe. Prints figures; passes or fails on none.
//
//   filter_bench write FILE [MB=100]   writes bench_xml's catalog to FILE
//   filter_bench run FILE [runs=3]     FILE, FILE.gz and FILE.bz2 (made by
//                                      scripts/bench.sh with gzip -n -6 and bzip2 -1)
//
// The load is the time of the first FsFindFirstW into the catalog, in a newly
// loaded DLL each run; the filters are found through PATH in ..\filters.
#define main benchXmlMain
#include "../xml/bench_xml.cpp"
#undef main

#include <string>

#include "platform/owned_handle.h"
#include "plugin_exports.h"
#include "program_directory.h"
#include "text_convert.h"

namespace {

// ...\build\bench\ -> ...\build\ .
std::wstring buildDirectory() { return parentDirectory(programDirectory()); }

uint64_t fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) return 0;
    return (uint64_t(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
}

bool writeText(const std::wstring& path, const std::string& text) {
    os::HandleOrInvalid file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.valid()) return false;
    DWORD written = 0;
    return WriteFile(file.get(), text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
}

// Seconds of the first FsFindFirstW into the catalog at `catalog`, in a DLL
// loaded for this run alone; negative when it does not list.
double timeLoad(const std::wstring& catalog, const std::wstring& config) {
    if (!writeText(config, "[vexal1]\r\nC=" + toUtf8(catalog) + "\r\n")) return -1;
    PluginExports plugin;
    double seconds = -1;
    if (plugin.loadFrom((buildDirectory() + VEXAL1_PLUGIN_FILE).c_str())) {
        DefaultParams params = {sizeof(DefaultParams), 0, 0, ""};
        lstrcpynA(params.configFile, toAnsi(config).c_str(), sizeof params.configFile);
        plugin.FsSetDefaultParams(&params);
        WIN32_FIND_DATAW record;
        double start = monotonicSeconds();
        HANDLE listing = plugin.FsFindFirstW(L"\\C", &record);
        if (listing != INVALID_HANDLE_VALUE) {
            seconds = monotonicSeconds() - start;
            plugin.FsFindClose(listing);
        }
    }
    plugin.unload();
    return seconds;
}

// Seconds from starting `filter` over `input` until its output pipe ends,
// read in 64 KiB pieces; the bytes it delivered in `delivered`.
double timeFilter(const wchar_t* filter, const std::wstring& input, uint64_t& delivered) {
    delivered = 0;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    os::HandleOrInvalid file(
        CreateFileW(input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr));
    os::HandleOrNull readEnd, writeEnd;
    if (!file.valid() || !CreatePipe(readEnd.receive(), writeEnd.receive(), nullptr, PipeChunkBytes)) return -1;
    SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = file.get();
    startup.hStdOutput = startup.hStdError = writeEnd.get();
    std::wstring program = buildDirectory() + L"filters\\" + filter + L".exe";
    std::wstring commandLine = filter;
    PROCESS_INFORMATION process;
    double start = monotonicSeconds();
    BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &startup, &process);
    // Only the child may hold the write end now, or the output never ends.
    writeEnd.reset();
    if (!started) return -1;
    os::HandleOrNull thread(process.hThread), child(process.hProcess);
    static char chunk[PipeChunkBytes];
    DWORD got = 0;
    while (ReadFile(readEnd.get(), chunk, sizeof chunk, &got, nullptr) && got) delivered += got;
    double seconds = monotonicSeconds() - start;
    WaitForSingleObject(child.get(), INFINITE);
    return seconds;
}

int run(const std::wstring& catalog, int runs) {
    uint64_t plainSize = fileSize(catalog);
    if (!plainSize) {
        fprintf(stderr, "no catalog at %ls\n", catalog.c_str());
        return 1;
    }
    // The DLL finds the filters through PATH, as a user may install them.
    SetEnvironmentVariableW(L"PATH", (buildDirectory() + L"filters").c_str());
    WCHAR temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    std::wstring config = std::wstring(temporary) + L"vexal1-filter-bench.ini";
    struct {
        const char* form;
        const wchar_t* suffix;
        const wchar_t* filter;
    } forms[] = {{"plain", L"", nullptr}, {"gzip", L".gz", L"gunzip"}, {"bzip2", L".bz2", L"bunzip2"},
                 // The same catalog with accented names, in UTF-8 and declared ISO-8859-1
                 // (scripts/bench.sh writes both): the cost of converting as it is read.
                 {"utf-8", L".accented", nullptr}, {"latin", L".latin1", nullptr}};
    double plainLoad = 0, utf8Load = 0;
    printf("catalog: %.1f MB of text; medians of %d runs\n", plainSize / 1e6, runs);
    for (const auto& form : forms) {
        std::wstring file = catalog + form.suffix;
        double loads[9];
        for (int round = 0; round < runs; ++round) loads[round] = timeLoad(file, config);
        double load = median(loads, runs);
        if (form.suffix[0] == 0) plainLoad = load;
        if (strcmp(form.form, "utf-8") == 0) utf8Load = load;
        printf("  load, %-5s (%6.1f MB file): %6.3f s, %5.2f x plain, %7.1f MB/s of text\n", form.form,
               fileSize(file) / 1e6, load, plainLoad > 0 ? load / plainLoad : 0.0, plainSize / 1e6 / load);
        if (strcmp(form.form, "latin") == 0 && load > 0)
            printf("  ISO-8859-1 catalog: %.2f x the speed of the same catalog in UTF-8\n", utf8Load / load);
        fflush(stdout);
    }
    for (const auto& form : forms) {
        if (!form.filter) continue;
        double times[9];
        uint64_t delivered = 0;
        for (int round = 0; round < runs; ++round) times[round] = timeFilter(form.filter, catalog + form.suffix, delivered);
        double seconds = median(times, runs);
        printf("  %ls.exe into a pipe: %6.3f s, %6.1f MB/s of output%s\n", form.filter, seconds,
               delivered / 1e6 / seconds, delivered == plainSize ? "" : " (OUTPUT SIZE DIFFERS)");
        fflush(stdout);
    }
    DeleteFileW(config.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "write") == 0) {
        unsigned megabytes = argc > 3 ? unsigned(atoi(argv[3])) : 100;
        return writeCatalog(fromUtf8(argv[2]).c_str(), uint64_t(megabytes) * 1000000, false) >= 0 ? 0 : 1;
    }
    if (argc >= 3 && strcmp(argv[1], "run") == 0) {
        int runs = argc > 3 ? atoi(argv[3]) : 3;
        return run(fromUtf8(argv[2]), runs < 1 ? 1 : runs > 9 ? 9 : runs);
    }
    fprintf(stderr, "usage: filter_bench write FILE [MB] | filter_bench run FILE [runs]\n");
    return 2;
}
