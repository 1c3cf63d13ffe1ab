// vexal1-host --check FILE: why a catalog does or does not open.
//
// It reads the catalog with the plug-in's own code (the catalog module and the
// markup reader, linked in) and the plug-in's own search for the filter, from
// this host's point of view, and then asks the loaded DLL itself. One
// difference on purpose: the check gives the filter's standard error a file of
// its own, so that an error message is told apart from the text; the plug-in
// reads both from one pipe, where such a message breaks the catalog's text.
#include "host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "catalog/catalog_loading.h"
#include "catalog/catalog_table.h"
#include "catalog/entry_records.h"
#include "catalog/load_failure.h"
#include "catalog/owned_handle.h"
#include "xml/xml_document.h"

namespace {

enum : uint32_t { MessageLimit = 4096 };

// --- The form, by the first four bytes ---

enum Form { FormPlain, FormGzip, FormBzip2, FormOtherGzip, FormOtherBzip2 };

struct Header {
    unsigned char bytes[4];
    uint32_t count;

    uint32_t word() const {
        uint32_t value = 0;  // as the plug-in reads it: missing bytes stay 0
        memcpy(&value, bytes, count);
        return value;
    }
    Form form() const {
        if (filterFor(word())) return bytes[0] == 0x1F ? FormGzip : FormBzip2;
        if (count == 4 && bytes[0] == 0x1F && bytes[1] == 0x8B) return FormOtherGzip;
        if (count == 4 && memcmp(bytes, "BZh", 3) == 0 && bytes[3] >= '1' && bytes[3] <= '9') return FormOtherBzip2;
        return FormPlain;
    }
    std::string hex() const {
        std::string text;
        char pair[4];
        for (uint32_t index = 0; index < count; ++index) {
            snprintf(pair, sizeof pair, index ? " %02X" : "%02X", bytes[index]);
            text += pair;
        }
        return text;
    }
};

// The file name with `suffix` put before its last extension.
WideText renamed(const WideText& file, const WideText& suffix) {
    size_t name = file.find_last_of(FileSeparators) + 1;
    size_t dot = file.find_last_of(WIDE('.'));
    if (dot == WideText::npos || dot < name) return file + suffix;
    return file.substr(0, dot) + suffix + file.substr(dot);
}

std::string gzipFlags(unsigned char flags) {
    static const char* const names[] = {"marks the text as text", "has a header checksum", "has extra fields",
                                        "stores the original file name", "stores a comment"};
    std::string text;
    for (int bit = 0; bit < 5; ++bit)
        if (flags & (1 << bit)) text += std::string(text.empty() ? "" : ", ") + names[bit];
    return text.empty() ? "sets reserved flags" : text;
}

void printForm(const Header& header, const WideText& file) {
    std::string quoted = "\"" + toUtf8(file) + "\"";
    switch (header.form()) {
    case FormPlain:
        print("form: plain text (" + (header.count ? "first bytes " + header.hex() : "no bytes") + ")\n");
        return;
    case FormGzip:
        print("form: gzip without a stored file name (1F 8B 08 00), decompressed by gunzip\n");
        return;
    case FormBzip2:
        print("form: bzip2 with block size 1 (\"BZh1\"), decompressed by bunzip2\n");
        return;
    case FormOtherGzip:
        print("form: gzip in a form the plug-in does not recognise (" + header.hex() + ": the member " +
              (header.bytes[2] == 8 ? gzipFlags(header.bytes[3]) : "uses an unknown method") +
              "); the plug-in reads it as plain text\n"
              "to make it a recognised form: gzip -dc " + quoted + " | gzip -n > \"" +
              toUtf8(renamed(file, WIDE("-n"))) + "\"\n");
        return;
    case FormOtherBzip2:
        print(std::string("form: bzip2 with block size ") + (char)header.bytes[3] +
              " (\"BZh" + (char)header.bytes[3] + "\"), a form the plug-in does not recognise; it reads it as plain text\n"
              "to make it a recognised form: bzip2 -dc " + quoted + " | bzip2 -1 > \"" +
              toUtf8(renamed(file, WIDE("-1"))) + "\"\n");
        return;
    }
}

// --- The filter, found and run as the plug-in does ---

WideText foundFilter(const char* filter, HMODULE plugin) {
    WideText name = fromUtf8(filter);
    WCHAR* program = findFilterProgram(name.c_str(), plugin);
    WideText found = program ? program : WideText();
    free(program);
    return found;
}

void printMissingFilter(const char* filter, HMODULE plugin) {
    WCHAR* search = filterSearchPath(plugin);
    WideText folders = search ? search : WideText();
    free(search);
    std::vector<WideText> shownFolders;  // each once, in the order searched
    for (size_t start = 0; start < folders.size();) {
        size_t end = folders.find(SearchPathSeparator, start);
        if (end == WideText::npos) end = folders.size();
        WideText folder = folders.substr(start, end - start);
        bool seen = false;
        for (const WideText& earlier : shownFolders) seen = seen || sameFolder(earlier, folder);
        if (!seen) shownFolders.push_back(folder);
        start = end + 1;
    }
    std::string list;
    for (const WideText& folder : shownFolders) list += "    " + toUtf8(folder) + "\n";
    std::string program = std::string(filter) + FilterProgramSuffix;
    print("filter program: " + program + " is not found; searched, in this order:\n" + list + "put " + program +
          " beside the plug-in's " + PluginFileKind + " (the " + ReleasePackage + " has it there)\n");
}

}  // namespace

void readMessages(HANDLE file, std::string& text) {
    char buffer[MessageLimit];
    uint32_t got = 0;
    rewindInput(file);
    if (readInput(file, buffer, sizeof buffer, &got)) text.assign(buffer, got);
    while (!text.empty() && (unsigned char)text.back() <= ' ') text.pop_back();
}

namespace {

// --- Reading the text ---

struct EntryCounts {
    uint64_t of[4];  // catalogs, media, directories, files
};

// What the listings show: the listed children of every container, counted
// without recursion, so that a deep catalog cannot exhaust the stack.
EntryCounts countEntries(const XmlNode* root) {
    EntryCounts counts = {};
    std::vector<const XmlNode*> pending(1, root);
    while (!pending.empty()) {
        const XmlNode* node = pending.back();
        pending.pop_back();
        for (const XmlNode* child = node->firstChild; child; child = child->next) {
            EntryKind kind = classifyNode(child, ListedKinds);
            if (!kind) continue;
            ++counts.of[kind == KindCatalog ? 0 : kind == KindMedia ? 1 : kind == KindDirectory ? 2 : 3];
            if (kind & ContainerKinds) pending.push_back(child);
        }
    }
    return counts;
}

struct Reading {
    bool loaded;
    ReaderStop stop;
    EntryCounts counts;
    uint64_t skippedTexts, skippedTextBytes;  // too long to keep, passed over
    std::string encoding;     // as the XML declaration names it, if it does
};

// The encoding that the XML declaration at the top level names, or "".
std::string declaredEncoding(const XmlNode* root) {
    const XmlNode* declaration = root->findChild(ProcessingInstruction, "xml");
    const XmlNode* encoding = declaration ? declaration->findChild(Attribute, "encoding") : nullptr;
    return encoding && encoding->value ? encoding->value : "";
}

Reading readDocument(HANDLE input) {
    Reading reading = {};
    XmlDocument* document = new XmlDocument(input);
    if (!document) {  // the document's own allocation gives null when memory is full
        reading.stop.takeFrom(nullptr);
        return reading;
    }
    reading.loaded = document->load();
    reading.stop.takeFrom(document);
    reading.skippedTexts = document->skippedTexts;
    reading.skippedTextBytes = document->skippedTextBytes;
    if (reading.loaded) {
        reading.counts = countEntries(document->root);
        reading.encoding = declaredEncoding(document->root);
    }
    delete document;
    return reading;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that `lead` begins, 0 for no lead byte.
size_t sequenceLength(unsigned char lead) {
    return lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : lead >= 0x80 ? 0 : 1;
}

// Bytes fit for one line of output: at most 48 of them, from the end or the
// start; control bytes and bytes that are no complete UTF-8 sequence (also
// one cut off at either end) are shown as "?", tabs as spaces.
std::string shown(std::string text, bool keepEnd) {
    enum : size_t { Most = 48 };
    if (text.size() > Most) text = keepEnd ? text.substr(text.size() - Most) : text.substr(0, Most);
    std::string result;
    for (size_t at = 0; at < text.size();) {
        unsigned char byte = text[at];
        size_t length = sequenceLength(byte);
        bool complete = length > 0 && at + length <= text.size();
        for (size_t next = 1; complete && next < length; ++next) complete = isContinuation(text[at + next]);
        if (!complete) {
            result += '?';
            ++at;
        } else if (length == 1 && byte < ' ') {
            result += byte == '\t' ? ' ' : '?';
            ++at;
        } else {
            result.append(text, at, length);
            at += length;
        }
    }
    return result;
}

size_t characters(const std::string& text) {
    size_t count = 0;
    for (char byte : text) count += !isContinuation(byte);
    return count;
}

// --- Telling why ---

// A byte count as a short figure: 812 bytes, 8.0 KB, 3.1 MB.
std::string amount(uint64_t bytes) {
    char text[32];
    if (bytes < 1000) return number(bytes) + (bytes == 1 ? " byte" : " bytes");
    snprintf(text, sizeof text, bytes < 1000000 ? "%.1f KB" : "%.1f MB", bytes / (bytes < 1000000 ? 1e3 : 1e6));
    return text;
}

// What a catalog that opens holds besides its entries, and how its names read.
void printPassedOver(const Reading& reading) {
    if (reading.skippedTexts)
        print(number(reading.skippedTexts) + (reading.skippedTexts == 1 ? " stored text, " : " stored texts, ") +
              amount(reading.skippedTextBytes) + (reading.skippedTexts == 1 ? ", is" : ", are") +
              " not shown: thumbnails, file contents, archive lists\n");
    const char* encoding = reading.encoding.c_str();
    if (*encoding && compareAsciiIgnoringCase(encoding, "UTF-8", 6) != 0 &&
        compareAsciiIgnoringCase(encoding, "UTF8", 5) != 0)
        print("the catalog declares the encoding " + shown(reading.encoding, false) +
              ", but the plug-in reads every name as UTF-8: names with characters outside ASCII show wrongly "
              "unless the catalog is written as UTF-8\n");
}

// The finding's line, in the words the plug-in shows, then the text around it.
void printStop(const Reading& reading, const TextPlace& place, bool compressed) {
    char line[FindingSize];
    FindingText finding(line, sizeof line);
    readerStopFinding(reading.stop, place, finding);
    print(std::string(line) + "\n");
    // Compressed bytes read as text show nothing worth reading.
    LoadStop stop = reading.stop.stop;
    if (compressed || stop == StopEmptyInput || stop == StopNoMemory) return;
    std::string before = shown(std::string(place.before, place.beforeLength), true);
    std::string after = shown(std::string(place.after, place.afterLength), false);
    print("    " + before + after + "\n    " + std::string(characters(before), ' ') + "^\n");
}

struct Source {
    const WideText& file;
    const CatalogEntry& entry;
    const char* filter;     // null for plain text
    WideText program;  // the filter's full path
    bool unrecognised;     // compressed, in a form read as plain text
};

// Opens the text again from its start: the file itself, or a new filter run.
bool locateAgain(const Source& source, uint64_t offset, TextPlace& place) {
    FileHandle file = source.entry.openFile();
    if (!file.valid()) return false;
    if (!source.filter) {
        locateOffset(file.get(), offset, false, place);
        return true;
    }
    FilterRun run;
    if (!run.start(source.program, source.filter, file.get())) return false;
    locateOffset(run.output.get(), offset, false, place);
    std::string ignored;
    run.finish(ignored);
    return true;
}

// The plug-in reads the filter's standard error from the same pipe as the
// text, and does not read its exit code.
void printFilterVerdict(bool loaded, const std::string& messages) {
    if (messages.empty()) return;
    print(loaded ? "the filter's message reaches the plug-in through the same pipe as the text, after the last "
                   "element, and so the catalog does not load\n"
                 : "the plug-in reads the filter's message as part of the catalog's text\n");
}

// Reads the text as the plug-in would; false when the catalog would not open.
bool diagnose(const Source& source, FileHandle& file) {
    Reading reading;
    std::string messages;
    DWORD exitCode = 0;
    if (!source.filter) {
        reading = readDocument(file.get());
    } else {
        FilterRun run;
        if (!run.start(source.program, source.filter, file.get())) {
            print("filter program: cannot be started (error " + std::to_string(lastSystemError()) + ")\n");
            return false;
        }
        reading = readDocument(run.output.get());
        exitCode = run.finish(messages);
        print("filter: ended with exit code " + std::to_string(exitCode) +
              (messages.empty() ? "\n" : " and wrote on its standard error:\n    " + messages + "\n"));
        // A filter that failed is the one reason: where the reader then
        // stopped in what came through says nothing more.
        if (exitCode != 0) {
            print(std::string(FilterReportsDamage) + "; the plug-in reads its message in place of the rest of the "
                  "catalog's text: compress the catalog again\n");
            return false;
        }
    }
    if (reading.loaded) {
        const EntryCounts& counts = reading.counts;
        print("reader: read the whole text; every element is closed\n");
        print("entries the listings show: " + counted(counts.of[0], "catalog", "catalogs") + ", " +
              counted(counts.of[1], "medium", "media") + ", " + counted(counts.of[2], "directory", "directories") +
              " and " + counted(counts.of[3], "file", "files") + "\n");
        printPassedOver(reading);
    } else {
        TextPlace place;
        if (!locateAgain(source, reading.stop.offset, place)) {
            memset(&place, 0, sizeof place);
            place.line = place.column = 1;
        }
        printStop(reading, place, source.unrecognised);
    }
    printFilterVerdict(reading.loaded, messages);
    return reading.loaded && messages.empty();  // the plug-in does not read the exit code
}

// The plug-in's own verdict: the catalog's folder lists, or it does not open.
bool opensThroughPlugin(Host& host, const WideText& file) {
    WideText name = fromUtf8("Catalog");
    WideText config = writeConfiguration({{name, file}});
    if (config.empty()) return false;
    host.start(config);
    std::vector<Entry> entries;
    bool opens = host.list(WideText(1, PathSeparator) + name, entries) || host.lastError == ERROR_NO_MORE_FILES;
    removeFile(config);
    return opens;
}

}  // namespace

int checkCatalog(Host& host, const WideText& file) {
    print("plug-in: " + toUtf8(loadedPluginFile(host)) + "\n");
    print("catalog file: " + toUtf8(file) + "\n");
    CatalogEntry entry;
    memset(&entry, 0, sizeof entry);
    std::string path = toUtf8(file);
    if (path.size() >= sizeof entry.path) {
        print("the path is longer than " + number(sizeof entry.path - 1) +
              " bytes in UTF-8, more than the plug-in's configuration holds: move the catalog to a shorter path\n"
              "the catalog does not open\n");
        return 1;
    }
    memcpy(entry.path, path.c_str(), path.size() + 1);
    FileHandle opened = entry.openFile();
    if (!opened.valid()) {
        char line[FindingSize];
        FindingText finding(line, sizeof line);
        notOpenedFinding(whyNotOpened(lastSystemError()).c_str(), finding);
        print(std::string(line) + "\nthe catalog does not open\n");
        return 1;
    }
    Header header = {{0, 0, 0, 0}, 0};
    readInput(opened.get(), header.bytes, sizeof header.bytes, &header.count);
    rewindInput(opened.get());
    printForm(header, file);

    Form form = header.form();
    Source source = {file, entry, filterFor(header.word()), WideText(), form == FormOtherGzip || form == FormOtherBzip2};
    bool readable = false;
    if (source.filter) source.program = foundFilter(source.filter, host.module);
    if (source.filter && source.program.empty()) {
        printMissingFilter(source.filter, host.module);
    } else {
        if (source.filter) print("filter program: " + toUtf8(source.program) + "\n");
        readable = diagnose(source, opened);
    }
    opened.reset();
    bool opens = opensThroughPlugin(host, file);
    if (opens != readable) print("(the check and the plug-in disagree: the plug-in's verdict counts)\n");
    print(opens ? "the catalog opens\n" : "the catalog does not open\n");
    return opens ? 0 : 1;
}
