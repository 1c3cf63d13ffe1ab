// The load of a large catalog through the Linux build's exports, in plain,
// gzip and bzip2 form, as a Linux file manager sees it: the shared object
// loaded with dlopen, and the time of the first FsFindFirstW into the
// catalog. Beside it, for comparison, pugixml (Debian's libpugixml-dev, when
// the build found it) reading the plain file whole and parsing it in place
// into its tree. Prints figures; passes or fails on none.
//
//   load_bench PLUGIN CATALOG [runs=3]    CATALOG, CATALOG.gz and CATALOG.bz2
//
// Each run is a child process of its own, so every load starts from a newly
// loaded plug-in and the memory figures are that load's alone. The rounds
// take the forms in turn, so that a machine busy for a while slows all of
// them alike rather than one. Memory is the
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
#include "../common/seconds.h"
#ifdef HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {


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

// What one load in a child needs: the plug-in and its configuration file for
// the plug-in's loads, the plain catalog for pugixml's.
struct LoadSetup {
    std::string plugin;
    std::string config;
    std::string catalog;
};

// In the child: one load of the catalog configured in `config`.
LoadFigures loadOnce(const LoadSetup& setup) {
    const std::string& plugin = setup.plugin;
    const std::string& config = setup.config;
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
    double start = monotonicSeconds();
    HANDLE listing = library.FsFindFirstW(u"/C", &record);
    if (listing == INVALID_HANDLE_VALUE) return figures;
    figures.seconds = monotonicSeconds() - start;
    uint64_t held = statusBytes("VmRSS:"), peak = statusBytes("VmHWM:");
    figures.heldBytes = held > before ? held - before : 0;
    figures.peakBytes = peak > before ? peak - before : 0;
    library.FsFindClose(listing);
    return figures;
}

#ifdef HAVE_PUGIXML
// In the child: pugixml's read and parse of the plain catalog, timed from the
// open of the file to the finished tree; what it holds is the file's text
// (its strings point into it) and the tree.
LoadFigures pugixmlOnce(const LoadSetup& setup) {
    LoadFigures figures = {-1, 0, 0, false};
    uint64_t before = statusBytes("VmRSS:");
    figures.peakKnown = resetPeak();
    double start = monotonicSeconds();
    int file = open(setup.catalog.c_str(), O_RDONLY);
    if (file < 0) return figures;
    struct stat status;
    char* text = fstat(file, &status) == 0 ? static_cast<char*>(malloc(size_t(status.st_size))) : nullptr;
    size_t size = text ? size_t(status.st_size) : 0, got = 0;
    while (got < size) {
        ssize_t count = read(file, text + got, size - got);
        if (count <= 0) break;
        got += size_t(count);
    }
    close(file);
    {
        pugi::xml_document document;
        if (text && got == size && document.load_buffer_inplace(text, size)) {
            figures.seconds = monotonicSeconds() - start;
            uint64_t held = statusBytes("VmRSS:"), peak = statusBytes("VmHWM:");
            figures.heldBytes = held > before ? held - before : 0;
            figures.peakBytes = peak > before ? peak - before : 0;
        }
    }
    free(text);
    return figures;
}
#endif

typedef LoadFigures (*LoadFunction)(const LoadSetup& setup);

// One load in a child process of its own; its figures come back by a pipe.
LoadFigures loadInChild(LoadFunction loadOnce, const LoadSetup& setup) {
    LoadFigures figures = {-1, 0, 0, false};
    int ends[2];
    if (pipe(ends) != 0) return figures;
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        LoadFigures measured = loadOnce(setup);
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

struct Form {
    const char* name;
    const char* suffix;    // of the catalog's file name
    LoadFunction load;
    std::string config;    // for the plug-in's loads
    bool listed;
    double loads[9], held[9], peak[9];
    bool peakKnown;
};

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
    Form forms[] = {{"plain", "", loadOnce, "", true, {}, {}, {}, true},
#ifdef HAVE_PUGIXML
                    {"pugixml", "", pugixmlOnce, "", true, {}, {}, {}, true},
#endif
                    {"gzip", ".gz", loadOnce, "", true, {}, {}, {}, true},
                    {"bzip2", ".bz2", loadOnce, "", true, {}, {}, {}, true},
                    // The same catalog with accented names, in UTF-8 and declared ISO-8859-1
                    // (scripts/bench.sh writes both): the cost of converting as it is read.
                    {"utf-8", ".accented", loadOnce, "", true, {}, {}, {}, true},
                    {"latin", ".latin1", loadOnce, "", true, {}, {}, {}, true}};
    for (Form& form : forms) {
        form.config = std::string(folder) + "/" + form.name + ".ini";
        form.listed = writeConfig(form.config, catalog + form.suffix);
    }
    printf("catalog: %.1f MB of text; medians of %d runs; memory per byte of text\n", plainSize / 1e6, runs);
    for (int round = 0; round < runs; ++round) {
        for (Form& form : forms) {
            if (!form.listed) continue;
            LoadFigures figures = loadInChild(form.load, {plugin, form.config, catalog});
            form.listed = figures.seconds >= 0;
            form.loads[round] = figures.seconds;
            form.held[round] = double(figures.heldBytes) / double(plainSize);
            form.peak[round] = double(figures.peakBytes) / double(plainSize);
            form.peakKnown = form.peakKnown && figures.peakKnown;
        }
    }
    double plainLoad = 0, utf8Load = 0;
    int status = 0;
    for (Form& form : forms) {
        std::string file = catalog + form.suffix;
        if (!form.listed) {
            printf("  load, %-7s: DOES NOT LIST (%s)\n", form.name, file.c_str());
            status = 1;
            continue;
        }
        double load = median(form.loads, runs);
        if (form.load == loadOnce && !form.suffix[0]) plainLoad = load;
        if (strcmp(form.name, "utf-8") == 0) utf8Load = load;
        char peakText[32] = "unknown";
        if (form.peakKnown) snprintf(peakText, sizeof peakText, "%.3f", median(form.peak, runs));
        printf("  load, %-7s (%6.1f MB file): %6.3f s, %5.2f x plain, %7.1f MB/s of text; "
               "resident held %.3f, peak %s\n",
               form.name, fileSize(file) / 1e6, load, plainLoad > 0 ? load / plainLoad : 0.0,
               plainSize / 1e6 / load, median(form.held, runs), peakText);
        if (strcmp(form.name, "latin") == 0 && load > 0)
            printf("  ISO-8859-1 catalog: %.2f x the speed of the same catalog in UTF-8\n", utf8Load / load);
        unlink(form.config.c_str());
    }
#ifdef HAVE_PUGIXML
    printf("  (pugixml %d.%d: the plain file read whole, then load_buffer_inplace with the default options)\n",
           PUGIXML_VERSION / 1000, PUGIXML_VERSION % 1000 / 10);
#else
    printf("  (pugixml: not built; install libpugixml-dev)\n");
#endif
    fflush(stdout);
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
