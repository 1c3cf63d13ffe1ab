// Load speed and memory of the markup reader on a generated disc catalog.
//
//   bench_xml [MB ...] [-runs N]      default: 100 400, 3 runs (1 above 200 MB)
//
// For each size two catalogs of indented media, directory and file elements
// are written to a temporary file, one after the other: the plain one, and one
// in the layout of disc-cataloguing programs, where about 70 % of the bytes
// are long texts (thumbnails, archive lists, file contents) that the reader
// passes over. Then, per run: a bare pass that reads the file
// in 64 KiB chunks and walks every byte, XmlDocument::load from the file, the
// document heap measured with HeapWalk, HeapDestroy timed, and rapidxml parsing
// the same text in memory. Medians of the runs are printed.
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xml/markup_reader.h"
#include "../../common/median.h"
#include "../../common/seconds.h"
#ifdef HAVE_RAPIDXML
#include <rapidxml.hpp>
#endif

namespace {


// A small deterministic generator, so every run sees the same catalog.
struct Random {
    uint32_t state = 12345;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t below(uint32_t limit) { return next() % limit; }
};

// Output to a file through a 1 MiB buffer.
struct Writer {
    HANDLE file;
    char* buffer;
    size_t used = 0;
    uint64_t total = 0;
    void flush() {
        DWORD written;
        WriteFile(file, buffer, DWORD(used), &written, nullptr);
        used = 0;
    }
    void put(const char* text) { put(text, strlen(text)); }
    void put(const char* text, size_t length) {
        if (used + length > (1u << 20)) flush();
        memcpy(buffer + used, text, length);
        used += length;
        total += length;
    }
    void indent(int depth) { put("                                ", size_t(depth) * 2); }
};

const char* const words[] = {
    "Urlaub", "Fotos", "Musik", "Backup", "Projekt", "Größe", "Überblick", "café", "naïve",
    "Dokumente", "Rechnungen", "Ärger", "señal", "日本語", "Москва", "data", "IMG", "DSC",
    "Sommer", "Winter", "Familie", "Kinder", "Arbeit", "Schule", "Reise", "Straße"};
const char* const extensions[] = {".jpg", ".txt", ".mp3", ".pdf", ".doc", ".avi", ".png", ".zip"};
const char* const units[] = {"Kb", "Mb", "Gb"};

void putName(Writer& out, Random& random, bool withExtension) {
    char name[128];
    int length = snprintf(name, sizeof name, "%s %s_%04u%s",
                          words[random.below(sizeof words / sizeof *words)],
                          words[random.below(sizeof words / sizeof *words)], random.below(10000),
                          withExtension ? extensions[random.below(8)] : "");
    out.put(" name=\"");
    out.put(name, length);
    out.put("\"");
}

void putTime(Writer& out, Random& random) {
    char time[64];
    int length = snprintf(time, sizeof time, " time=\"%04u-%02u-%02u %02u:%02u:%02u\"",
                          1998 + random.below(20), 1 + random.below(12), 1 + random.below(28),
                          random.below(24), random.below(60), random.below(60));
    out.put(time, length);
}

// The layout of the catalog being written: the plain one, or that of the
// cataloguing programs, which store long texts with about 70 % of the files'
// bytes.
struct Layout {
    bool withLongTexts;
    uint64_t longTextBytes;  // written so far
};

// count bytes of upper-case hex, as thumbnails and file contents are stored:
// two digits a byte, so an even count (an odd one is rounded down).
void putHex(Writer& out, Random& random, uint32_t count) {
    count &= ~1u;
    static const char digits[] = "0123456789ABCDEF";
    char line[256];
    while (count) {
        uint32_t piece = count < sizeof line ? count : sizeof line;
        for (uint32_t i = 0; i < piece; ++i) line[i] = digits[random.next() & 15];
        out.put(line, piece);
        count -= piece;
    }
}

// The member list of an archive, about count bytes of lines.
void putMembers(Writer& out, Random& random, uint32_t count) {
    for (uint32_t written = 0; written < count;) {
        char line[128];
        int length = snprintf(line, sizeof line, "-rw-r--r--?user?group?%u?Jan 5 3:7 2011?dir/file%04u.txt?file?\n",
                              random.below(100000), random.below(10000));
        out.put(line, length);
        written += length;
    }
}

// A thumbnail, an archive list or a file's first bytes, as the share of long
// texts calls for one; gives false when the file gets none.
bool putLongText(Writer& out, Random& random, Layout& layout) {
    if (!layout.withLongTexts || layout.longTextBytes * 10 >= out.total * 7) return false;
    uint64_t before = out.total;
    switch (random.below(4)) {
    case 0:
    case 1:
        out.put("><thumb><![CDATA[89504E47");
        putHex(out, random, 8000 + random.below(72000));
        out.put("]]></thumb><exif>Model: X100\nISO: 200</exif>");
        break;
    case 2:
        out.put("><archivecontent>");
        putMembers(out, random, 3000 + random.below(8000));
        out.put("</archivecontent>");
        break;
    default:
        out.put("><content>");
        putHex(out, random, 4000 + random.below(61536));
        out.put("</content>");
        break;
    }
    out.put("</file>\n");
    layout.longTextBytes += out.total - before;
    return true;
}

void putFile(Writer& out, Random& random, int depth, Layout& layout) {
    out.indent(depth);
    out.put("<file");
    putName(out, random, true);
    char size[48];
    int length = snprintf(size, sizeof size, " size=\"%u.%02u %s\"", 1 + random.below(999),
                          random.below(100), units[random.below(3)]);
    out.put(size, length);
    putTime(out, random);
    if (putLongText(out, random, layout)) return;
    if (random.below(20) == 0) {
        out.put("><description>Aufgenommen am See, Größe &amp; Qualität gut</description></file>\n");
    } else {
        out.put("/>\n");
    }
}

// Directories nest two to four deep, each with a handful of files.
void putDirectory(Writer& out, Random& random, int depth, Layout& layout) {
    out.indent(depth);
    out.put("<directory");
    putName(out, random, false);
    putTime(out, random);
    out.put(">\n");
    if (random.below(10) == 0) {
        out.indent(depth + 1);
        out.put("<!-- copied from the old disc -->\n");
    }
    uint32_t files = 3 + random.below(12);
    for (uint32_t i = 0; i < files; ++i) putFile(out, random, depth + 1, layout);
    if (depth < 5 && random.below(3) == 0) {
        uint32_t subdirectories = 1 + random.below(3);
        for (uint32_t i = 0; i < subdirectories; ++i) putDirectory(out, random, depth + 1, layout);
    }
    out.indent(depth);
    out.put("</directory>\n");
}

// Gives the share of long texts in the catalog written, or a negative value
// when it cannot be written.
double writeCatalog(const wchar_t* path, uint64_t targetBytes, bool withLongTexts) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    Writer out = {file, static_cast<char*>(malloc(1u << 20))};
    Random random;
    Layout layout = {withLongTexts, 0};
    out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE catalog>\n");
    if (withLongTexts) {
        out.put("<!-- written by the cataloguer: <catalog> holds <media> -->\n");
        out.put("<catalog name=\"Familie\" time=\"2003-07-14 18:30:00\" sortedBy=\"1\">\n<datafile version=\"2.2\"/>\n");
    } else {
        out.put("<catalog name=\"Familie\" time=\"2003-07-14 18:30:00\">\n");
    }
    for (uint32_t media = 1; out.total < targetBytes; ++media) {
        char line[96];
        int length = snprintf(line, sizeof line, "  <media name=\"Disc %04u\"", media);
        out.put(line, length);
        putTime(out, random);
        out.put(">\n    <!-- label: Sicherung -->\n");
        for (int i = 0; i < 40 && out.total < targetBytes; ++i) putDirectory(out, random, 2, layout);
        out.put("  </media>\n");
    }
    out.put("</catalog>\n");
    out.flush();
    free(out.buffer);
    CloseHandle(file);
    return double(layout.longTextBytes) / double(out.total);
}

struct Figures {
    double readSeconds, loadSeconds, destroySeconds, rapidSeconds;
    uint64_t busyBytes, committedBytes, blocks;
    uint64_t skippedTexts, skippedTextBytes;
    uint64_t storedTexts, storedBytes;  // StoredBytes nodes and the bytes they hold
    bool loaded;
};

// The reader's own byte source alone: 64 KiB reads, every byte handed out by
// nextByte, and nothing done with it but a count.
double bareReadPass(const wchar_t* path, uint64_t& checksum) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    XmlDocument source(file);
    MarkupReader* reader = MarkupReader::create(source);
    double start = monotonicSeconds();
    uint64_t angles = 0;
    for (int byte = reader->nextByte(); byte >= 0; byte = reader->nextByte()) angles += byte == '<';
    double seconds = monotonicSeconds() - start;
    checksum += angles;
    reader->destroy();
    CloseHandle(file);
    return seconds;
}

// The allocations alone: as many blocks of the sizes that the load made,
// from a fresh heap of the same options, to show the ceiling they set.
double allocationPass(uint64_t blocks, uint64_t busyBytes) {
    HANDLE heap = HeapCreate(HEAP_GENERATE_EXCEPTIONS | HEAP_NO_SERIALIZE, 0, 0);
    uint32_t average = blocks ? uint32_t(busyBytes / blocks) - 8 : 32;
    if (average < 24) average = 24;
    double start = monotonicSeconds();
    for (uint64_t i = 0; i < blocks; ++i)
        HeapAlloc(heap, HEAP_GENERATE_EXCEPTIONS | HEAP_NO_SERIALIZE, (i & 1) ? 32 : average * 2 - 32);
    double seconds = monotonicSeconds() - start;
    HeapDestroy(heap);
    return seconds;
}

// Busy blocks counted with their overhead, and the committed size of every
// region that the heap holds: the second is what the process really pays.
void measureHeap(HANDLE heap, Figures& figures) {
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = nullptr;
    figures.busyBytes = figures.committedBytes = figures.blocks = 0;
    while (HeapWalk(heap, &entry)) {
        if (entry.wFlags & PROCESS_HEAP_REGION) {
            figures.committedBytes += entry.Region.dwCommittedSize;
        } else if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
            figures.busyBytes += entry.cbData + entry.cbOverhead;
            ++figures.blocks;
        }
    }
}

// The thumbnails' and contents' stored bytes in the tree: what the kept texts
// themselves take, beside the entries' nodes and strings.
void countStored(const XmlNode* node, Figures& figures) {
    for (; node; node = node->next) {
        if (node->type == StoredBytes) {
            ++figures.storedTexts;
            figures.storedBytes += storedBytesOf(node).length;
        }
        countStored(node->firstChild, figures);
    }
}

void loadPass(const wchar_t* path, Figures& figures) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    XmlDocument* document = new XmlDocument(file);
    double start = monotonicSeconds();
    figures.loaded = document->load();
    figures.loadSeconds = monotonicSeconds() - start;
    figures.skippedTexts = document->skippedTexts;
    figures.skippedTextBytes = document->skippedTextBytes;
    CloseHandle(file);
    measureHeap(document->heap, figures);
    figures.storedTexts = figures.storedBytes = 0;
    countStored(document->root, figures);
    start = monotonicSeconds();
    delete document;
    figures.destroySeconds = monotonicSeconds() - start;
}

double rapidxmlPass(const wchar_t* path, uint64_t size) {
#ifdef HAVE_RAPIDXML
    char* text = static_cast<char*>(malloc(size + 1));
    if (!text) return -1;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    uint64_t offset = 0;
    DWORD got;
    while (offset < size && ReadFile(file, text + offset, DWORD(size - offset > (1u << 24) ? (1u << 24) : size - offset), &got, nullptr) && got)
        offset += got;
    CloseHandle(file);
    text[offset] = 0;
    double seconds = -1;
    {
        rapidxml::xml_document<> document;
        double start = monotonicSeconds();
        try {
            document.parse<0>(text);
            seconds = monotonicSeconds() - start;
        } catch (const rapidxml::parse_error& error) {
            fprintf(stderr, "rapidxml: %s\n", error.what());
        } catch (...) {
            fprintf(stderr, "rapidxml: out of memory\n");
        }
    }
    free(text);
    return seconds;
#else
    (void)path;
    (void)size;
    return -1;
#endif
}

void benchmarkSize(unsigned megabytes, int runs, bool withLongTexts) {
    wchar_t directory[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, directory);
    swprintf(path, MAX_PATH, L"%lsbench_xml_%u_%lu.xml", directory, megabytes, GetCurrentProcessId());
    double start = monotonicSeconds();
    double longShare = writeCatalog(path, uint64_t(megabytes) * 1000000, withLongTexts);
    if (longShare < 0) {
        fprintf(stderr, "cannot write the catalog\n");
        return;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    GetFileAttributesExW(path, GetFileExInfoStandard, &attributes);
    uint64_t size = (uint64_t(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    double mb = double(size) / 1e6;
    if (withLongTexts)
        printf("catalog %u MB in the cataloguing programs' layout: %llu bytes, %.1f %% long texts, generated in %.1f s\n",
               megabytes, (unsigned long long)size, 100 * longShare, monotonicSeconds() - start);
    else
        printf("catalog %u MB: %llu bytes, generated in %.1f s\n", megabytes, (unsigned long long)size, monotonicSeconds() - start);

    double read[9], load[9], destroy[9], rapid[9];
    Figures figures = {};
    uint64_t checksum = 0;
    for (int run = 0; run < runs; ++run) {
        read[run] = bareReadPass(path, checksum);
        loadPass(path, figures);
        load[run] = figures.loadSeconds;
        destroy[run] = figures.destroySeconds;
        rapid[run] = rapidxmlPass(path, size);
        printf("  run %d: read %.3f s, load %.3f s (%s), destroy %.3f s, rapidxml %.3f s\n", run + 1,
               read[run], load[run], figures.loaded ? "true" : "FALSE", destroy[run], rapid[run]);
        fflush(stdout);
    }
    double rapidSeconds = median(rapid, runs);
    printf("  nextByte walk, 64 KiB reads : %8.1f MB/s\n", mb / median(read, runs));
    printf("  XmlDocument::load from file : %8.1f MB/s\n", mb / median(load, runs));
    if (rapidSeconds > 0) printf("  rapidxml in memory          : %8.1f MB/s\n", mb / rapidSeconds);
    printf("  heap blocks %llu (%.1f per KB); busy bytes with overhead %.3f per input byte; "
           "committed %.3f per input byte\n",
           (unsigned long long)figures.blocks, double(figures.blocks) / (double(size) / 1000),
           double(figures.busyBytes) / double(size), double(figures.committedBytes) / double(size));
    if (figures.storedTexts)
        printf("  stored thumbnails and contents: %llu, %.3f bytes per input byte (%.0f bytes each)\n",
               (unsigned long long)figures.storedTexts, double(figures.storedBytes) / double(size),
               double(figures.storedBytes) / double(figures.storedTexts));
    printf("  destroy document (HeapDestroy): %.3f s\n", median(destroy, runs));
    if (figures.skippedTexts)
        printf("  long texts passed over: %llu, %.1f MB\n", (unsigned long long)figures.skippedTexts,
               double(figures.skippedTextBytes) / 1e6);
    double allocation = allocationPass(figures.blocks, figures.busyBytes);
    printf("  as many HeapAlloc calls alone: %.3f s, %.0f ns each (ceiling %.1f MB/s)\n", allocation,
           allocation * 1e9 / double(figures.blocks), mb / allocation);
    fflush(stdout);
    DeleteFileW(path);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned sizes[16];
    int count = 0, runs = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-runs") == 0 && i + 1 < argc)
            runs = atoi(argv[++i]);
        else if (count < 16 && atoi(argv[i]) > 0)
            sizes[count++] = unsigned(atoi(argv[i]));
    }
    if (count == 0) {
        sizes[count++] = 100;
        sizes[count++] = 400;
    }
    if (runs > 9) runs = 9;
    for (int i = 0; i < count; ++i) {
        int sizeRuns = runs > 0 ? runs : (sizes[i] > 200 ? 1 : 3);
        benchmarkSize(sizes[i], sizeRuns, false);
        benchmarkSize(sizes[i], sizeRuns, true);
    }
    return 0;
}
