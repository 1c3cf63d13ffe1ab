// The load of a large catalog through the Linux build's exports, in plain,
// gzip and bzip2 form, as a Linux file manager sees it: the shared object
// loaded with dlopen, and the time of the first FsFindFirstW into the
// catalog. Prints figures; passes or fails on none.
//
//   load_bench PLUGIN CATALOG [runs=3]    CATALOG, CATALOG.gz and CATALOG.bz2
//
// Each run is a child process of its own, so every load starts from a newly
// loaded plug-in and the memory figures are that load's alone. Memory is the
// process's resident set (/proc/self/status) over the load, per byte of the
// plain text: "held" is what stays resident while the document is loaded (its
// heap, in effect), "peak" the high-water mark during the load, which adds the
// read buffers. The decompressors run as the plug-in finds them: beside it
// first, then on PATH.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "plugin_loader.h"
#include "../common/median.h"

namespace {

double now() {
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

uint64_t fileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? uint64_t(status.st_size) : 0;
}

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes; 0 when absent.
uint64_t statusBytes(const char* key) {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    uint64_t kilobytes = 0;
    size_t keyLength = strlen(key);
    while (fgets(line, sizeof line, status)) {
        if (strncmp(line, key, keyLength) == 0) kilobytes = strtoull(line + keyLength, nullptr, 10);
    }
    fclose(status);
    return kilobytes * 1024;
}

// Sets the high-water mark back to the resident set now, so that VmHWM tells
// this load's peak and not the generator's or the loader's.
bool resetPeak() {
    int refs = open("/proc/self/clear_refs", O_WRONLY);
    if (refs < 0) return false;
    bool reset = write(refs, "5", 1) == 1;
    close(refs);
    return reset;
}

struct LoadFigures {
    double seconds;       // negative when the catalog did not list
    uint64_t heldBytes;   // resident growth with the document loaded
    uint64_t peakBytes;   // high-water growth during the load
    bool peakKnown;
};

// In the child: one load of the catalog configured in `config`.
LoadFigures loadOnce(const std::string& plugin, const std::string& config) {
    LoadFigures figures = {-1, 0, 0, false};
    LinuxPlugin library;
    if (!library.load(plugin)) {
        fprintf(stderr, "load_bench: %s\n", dlerror());
        return figures;
    }
    library.FsInitW(0, nullptr, nullptr, nullptr);
    DefaultParams params;
    memset(&params, 0, sizeof params);
    params.size = sizeof params;
    snprintf(params.configFile, sizeof params.configFile, "%s", config.c_str());
    library.FsSetDefaultParams(&params);
    WIN32_FIND_DATAW record;
    uint64_t before = statusBytes("VmRSS:");
    figures.peakKnown = resetPeak();
    double start = now();
    HANDLE listing = library.FsFindFirstW(u"/C", &record);
    if (listing == INVALID_HANDLE_VALUE) return figures;
    figures.seconds = now() - start;
    uint64_t held = statusBytes("VmRSS:"), peak = statusBytes("VmHWM:");
    figures.heldBytes = held > before ? held - before : 0;
    figures.peakBytes = peak > before ? peak - before : 0;
    library.FsFindClose(listing);
    return figures;
}

// One load in a child process of its own; its figures come back by a pipe.
LoadFigures loadInChild(const std::string& plugin, const std::string& config) {
    LoadFigures figures = {-1, 0, 0, false};
    int ends[2];
    if (pipe(ends) != 0) return figures;
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        LoadFigures measured = loadOnce(plugin, config);
        ssize_t written = write(ends[1], &measured, sizeof measured);
        // The plug-in's unload would only give the memory back; the process ends now.
        _exit(written == sizeof measured ? 0 : 1);
    }
    close(ends[1]);
    if (child > 0) {
        if (read(ends[0], &figures, sizeof figures) != sizeof figures) figures.seconds = -1;
        waitpid(child, nullptr, 0);
    }
    close(ends[0]);
    return figures;
}

bool writeConfig(const std::string& config, const std::string& catalog) {
    FILE* file = fopen(config.c_str(), "w");
    if (!file) return false;
    bool written = fprintf(file, "[vexal1]\nC=%s\n", catalog.c_str()) > 0;
    return fclose(file) == 0 && written;
}

int run(const std::string& plugin, const std::string& catalog, int runs) {
    uint64_t plainSize = fileSize(catalog);
    if (!plainSize) {
        fprintf(stderr, "load_bench: no catalog at %s\n", catalog.c_str());
        return 1;
    }
    char folder[] = "/tmp/vexal1-load-bench.XXXXXX";
    if (!mkdtemp(folder)) {
        fprintf(stderr, "load_bench: no temporary folder can be made in /tmp\n");
        return 1;
    }
    std::string config = std::string(folder) + "/bench.ini";
    struct {
        const char* form;
        const char* suffix;
    } forms[] = {{"plain", ""}, {"gzip", ".gz"}, {"bzip2", ".bz2"},
                 // The same catalog with accented names, in UTF-8 and declared ISO-8859-1
                 // (scripts/bench.sh writes both): the cost of converting as it is read.
                 {"utf-8", ".accented"}, {"latin", ".latin1"}};
    printf("catalog: %.1f MB of text; medians of %d runs; memory per byte of text\n", plainSize / 1e6, runs);
    double plainLoad = 0, utf8Load = 0;
    int status = 0;
    for (const auto& form : forms) {
        std::string file = catalog + form.suffix;
        double loads[9], held[9], peak[9];
        bool peakKnown = true, listed = writeConfig(config, file);
        for (int round = 0; listed && round < runs; ++round) {
            LoadFigures figures = loadInChild(plugin, config);
            listed = figures.seconds >= 0;
            loads[round] = figures.seconds;
            held[round] = double(figures.heldBytes) / double(plainSize);
            peak[round] = double(figures.peakBytes) / double(plainSize);
            peakKnown = peakKnown && figures.peakKnown;
        }
        if (!listed) {
            printf("  load, %-5s: DOES NOT LIST (%s)\n", form.form, file.c_str());
            status = 1;
            continue;
        }
        double load = median(loads, runs);
        if (!form.suffix[0]) plainLoad = load;
        if (strcmp(form.form, "utf-8") == 0) utf8Load = load;
        char peakText[32] = "unknown";
        if (peakKnown) snprintf(peakText, sizeof peakText, "%.3f", median(peak, runs));
        printf("  load, %-5s (%6.1f MB file): %6.3f s, %5.2f x plain, %7.1f MB/s of text; "
               "resident held %.3f, peak %s\n",
               form.form, fileSize(file) / 1e6, load, plainLoad > 0 ? load / plainLoad : 0.0,
               plainSize / 1e6 / load, median(held, runs), peakText);
        if (strcmp(form.form, "latin") == 0 && load > 0)
            printf("  ISO-8859-1 catalog: %.2f x the speed of the same catalog in UTF-8\n", utf8Load / load);
        fflush(stdout);
    }
    unlink(config.c_str());
    rmdir(folder);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: load_bench PLUGIN CATALOG [runs]\n");
        return 2;
    }
    int runs = argc > 3 ? atoi(argv[3]) : 3;
    return run(argv[1], argv[2], runs < 1 ? 1 : runs > 9 ? 9 : runs);
}
