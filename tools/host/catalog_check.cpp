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

#include "catalog/archive_members.h"
#include "catalog/catalog_loading.h"
#include "catalog/catalog_rules.h"
#include "catalog/catalog_table.h"
#include "catalog/entry_records.h"
#include "catalog/load_failure.h"
#include "platform/owned_handle.h"
#include "xml/xml_document.h"

namespace {

enum : uint32_t { MessageLimit = 4096 };

// --- The form, by the first bytes ---

// The first bytes of the file: enough for the plug-in's choice (four) and for
// what a gzip header stores before the data (extra fields, name, comment).
struct Header {
    enum : uint32_t { Examined = 70000 };  // the largest extra field and a name
    std::vector<unsigned char> bytes;

    uint32_t count() const { return (uint32_t)bytes.size(); }
    uint32_t word() const {
        uint32_t value = 0;  // as the plug-in reads it: missing bytes stay 0
        memcpy(&value, bytes.data(), count() < 4 ? count() : 4);
        return value;
    }
    CatalogForm form() const { return formOf(word(), count()); }
    bool beginsLikeGzip() const { return count() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }
    bool beginsLikeBzip2() const { return count() >= 3 && memcmp(bytes.data(), "BZh", 3) == 0; }
    std::string hex() const {
        std::string text;
        char pair[4];
        for (uint32_t index = 0; index < count() && index < 4; ++index) {
            snprintf(pair, sizeof pair, index ? " %02X" : "%02X", bytes[index]);
            text += pair;
        }
        return text;
    }
};

Header readHeader(HANDLE file) {
    Header header;
    header.bytes.resize(Header::Examined);
    uint32_t got = 0, total = 0;
    while (total < Header::Examined && os::readInput(file, header.bytes.data() + total, Header::Examined - total, &got) && got)
        total += got;
    header.bytes.resize(total);
    os::rewindInput(file);
    return header;
}

// The zero-terminated field of a gzip header at `at`, shown quoted, and the
// position after it; "" and the end when it is cut off.
std::string gzipField(const Header& header, size_t& at) {
    size_t end = at;
    while (end < header.bytes.size() && header.bytes[end]) ++end;
    if (end == header.bytes.size()) return at = end, std::string();
    std::string field(header.bytes.begin() + at, header.bytes.begin() + end);
    at = end + 1;
    return field;
}

std::string shown(std::string text, bool keepEnd);

// What a gzip member's header holds besides the data: its flags, the stored
// name and comment.
std::string gzipDetails(const Header& header) {
    enum { Text = 1, HeaderChecksum = 2, Extra = 4, Name = 8, Comment = 16 };
    unsigned char flags = header.bytes[3];
    std::string details;
    auto add = [&details](const std::string& part) { details += ", " + part; };
    if (flags & Text) add("marks its content as text");
    if (flags & HeaderChecksum) add("has a header checksum");
    size_t at = 10;
    if (flags & Extra) {
        add("has extra fields");
        at += 2 + (at + 1 < header.bytes.size() ? header.bytes[at] | header.bytes[at + 1] << 8 : 0);
    }
    if (flags & Name) add("stores the file name '" + shown(gzipField(header, at), false) + "'");
    else add("stores no file name");
    if (flags & Comment) add("stores the comment '" + shown(gzipField(header, at), false) + "'");
    return details;
}

void printForm(const Header& header) {
    switch (header.form()) {
    case FormGzip:
        print("form: gzip" + gzipDetails(header) + "; decompressed by gunzip\n");
        return;
    case FormBzip2:
        print(std::string("form: bzip2, block size ") + (char)header.bytes[3] + "00k; decompressed by bunzip2\n");
        return;
    case FormPlain: break;
    }
    std::string form = "form: plain text (" + (header.count() ? "first bytes " + header.hex() : "no bytes") + ")";
    if (header.beginsLikeGzip() && header.count() >= 4) {
        form += header.bytes[2] != 8 ? ": begins like gzip, but names a compression method other than deflate (8)"
                                     : ": begins like gzip, but its flag byte sets reserved bits, as no gzip file does";
    } else if (header.beginsLikeBzip2() && header.count() >= 4) {
        form += std::string(": begins like bzip2, but \"BZh") + (char)header.bytes[3] +
                "\" names no block size (\"BZh1\" to \"BZh9\")";
    }
    print(form + "\n");
}

// --- The filter, found and run as the plug-in does ---

WideText foundFilter(const char* filter, const void* pluginCode) {
    WideText name = fromUtf8(filter);
    WCHAR* program = os::findFilterProgram(name.c_str(), pluginCode);
    WideText found = program ? program : WideText();
    free(program);
    return found;
}

void printMissingFilter(const char* filter, const void* pluginCode) {
    WCHAR* search = os::filterSearchPath(pluginCode);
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
    std::string program = std::string(filter) + os::FilterProgramSuffix;
    print("filter program: " + program + " is not found; searched, in this order:\n" + list + "put " + program +
          " beside the plug-in's " + PluginFileKind + " (the " + ReleasePackage + " has it there)\n");
}

}  // namespace

void readMessages(HANDLE file, std::string& text) {
    char buffer[MessageLimit];
    uint32_t got = 0;
    os::rewindInput(file);
    if (os::readInput(file, buffer, sizeof buffer, &got)) text.assign(buffer, got);
    while (!text.empty() && (unsigned char)text.back() <= ' ') text.pop_back();
}

namespace {

// --- Reading the text ---

struct EntryCounts {
    uint64_t of[4];  // catalogs, media, directories, files
    uint64_t badMemberLines;  // lines of archive lists that read as no member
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
            const char* list = kind == KindFile ? archiveListOf(child) : nullptr;
            if (list) counts.badMemberLines += countBadMemberLines(list);
        }
    }
    return counts;
}

struct Reading {
    bool loaded;
    ReaderStop stop;
    EntryCounts counts;
    uint64_t skippedTexts, skippedTextBytes;  // too long to keep, passed over
    uint64_t badHexTexts;  // thumbnails and file contents whose hex does not read
    DeclaredEncoding encoding;  // as the XML declaration names it, and how it was read
};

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
    reading.badHexTexts = document->badHexTexts;
    reading.encoding = document->encoding;
    if (reading.loaded) reading.counts = countEntries(document->root);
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

// What a catalog that opens holds besides its entries.
void printPassedOver(const Reading& reading) {
    if (reading.skippedTexts)
        print(number(reading.skippedTexts) + (reading.skippedTexts == 1 ? " long text, " : " long texts, ") +
              amount(reading.skippedTextBytes) + (reading.skippedTexts == 1 ? ", is" : ", are") +
              " not shown: comments and texts over 4,000 bytes other than thumbnails, file contents and "
              "archive lists\n");
    if (reading.badHexTexts)
        print(number(reading.badHexTexts) +
              (reading.badHexTexts == 1 ? " thumbnail or file content is not shown: its hex text holds"
                                        : " thumbnails or file contents are not shown: their hex texts hold") +
              " a character that is no hex digit or an odd count of digits; cataloguing the disc again "
              "writes them anew\n");
}

// How the names read, by the encoding the XML declaration names; nothing
// for UTF-8 or no declaration.
void printEncoding(const DeclaredEncoding& encoding) {
    const std::string name = shown(encoding.name, false);
    const char* asUtf8 = ": names are read as UTF-8, and those with characters outside ASCII show wrongly "
                         "unless the catalog is written as UTF-8\n";
    switch (encoding.use) {
    case EncodingAsUtf8: return;
    case EncodingConverted:
        print("the catalog declares the encoding " + name + ": names are converted from it to UTF-8\n");
        return;
    case EncodingNotConverted:
        print("the catalog declares the encoding " + name + ", which the plug-in does not convert" + asUtf8);
        return;
    case EncodingNotOnSystem:
        print("the catalog declares the encoding " + name + ", for which this system has no conversion table" +
              asUtf8);
        return;
    }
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
    bool unrecognised;     // begins like a compressed form, read as plain text
};

// Opens the text again from its start: the file itself, or a new filter run.
bool locateAgain(const Source& source, const ReaderStop& stop, TextPlace& place) {
    os::HandleOrInvalid file;
    if (!source.entry.openFile(file).done()) return false;
    if (!source.filter) {
        locateOffset(file.get(), stop.offset, false, stop.singleByte, place);
        return true;
    }
    FilterRun run;
    if (!run.start(source.program, source.filter, file.get())) return false;
    locateOffset(run.output.get(), stop.offset, false, stop.singleByte, place);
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
bool diagnose(const Source& source, os::HandleOrInvalid& file) {
    Reading reading;
    std::string messages;
    DWORD exitCode = 0;
    if (!source.filter) {
        reading = readDocument(file.get());
    } else {
        FilterRun run;
        if (!run.start(source.program, source.filter, file.get())) {
            print("filter program: cannot be started (error " + std::to_string(run.startError) + ")\n");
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
        if (counts.badMemberLines)
            print(counted(counts.badMemberLines, "line", "lines") +
                  " of archive member lists " + (counts.badMemberLines == 1 ? "does" : "do") +
                  " not read as attributes?user?group?size?date?path?type? and " +
                  (counts.badMemberLines == 1 ? "is" : "are") + " not listed\n");
        printEncoding(reading.encoding);
    } else {
        TextPlace place;
        if (!locateAgain(source, reading.stop, place)) {
            memset(&place, 0, sizeof place);
            place.line = place.column = 1;
        }
        printStop(reading, place, source.unrecognised);
        printEncoding(reading.encoding);
    }
    printFilterVerdict(reading.loaded, messages);
    return reading.loaded && messages.empty();  // the plug-in does not read the exit code
}

// Why the plug-in's configuration cannot name the file at `path` (UTF-8), or
// empty. The plug-in holds every path to the same rules.
std::string pathRefused(const std::string& path) {
    switch (checkCatalogPath(path.c_str())) {
    case RulePathTooLong:
        return "the path is longer than " + number(CatalogPathSize - 1) +
               " bytes in UTF-8, more than the plug-in's configuration holds: move the catalog to a shorter path";
    case RulePathNotUtf8:
        return "the path holds bytes that are not UTF-8 text, which the plug-in's configuration does not take: "
               "rename the file or its folder";
    case RulePathControl:
    case RulePathLineBreak:
        return "the path holds a tab or another control character, which the plug-in's configuration does not "
               "take: rename the file or its folder";
    case RulePathBlankEnds:
        return "the path ends in a blank or a tab, which the plug-in's configuration does not keep: rename the file";
    default:
        return std::string();
    }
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
    std::string refused = pathRefused(path);
    if (!refused.empty()) {
        print(refused + "\nthe catalog does not open\n");
        return 1;
    }
    memcpy(entry.path, path.c_str(), path.size() + 1);
    os::HandleOrInvalid opened;
    os::Result open = entry.openFile(opened);
    if (!open.done()) {
        char line[FindingSize];
        FindingText finding(line, sizeof line);
        notOpenedFinding(whyNotOpened(open.systemCode).c_str(), finding);
        print(std::string(line) + "\nthe catalog does not open\n");
        return 1;
    }
    Header header = readHeader(opened.get());
    printForm(header);

    bool lookAlike = header.form() == FormPlain && (header.beginsLikeGzip() || header.beginsLikeBzip2());
    Source source = {file, entry, filterFor(header.form()), WideText(), lookAlike};
    bool readable = false;
    // The plug-in's folder is searched as the folder of its code.
    const void* pluginCode = reinterpret_cast<const void*>(host.FsInit);
    if (source.filter) source.program = foundFilter(source.filter, pluginCode);
    if (source.filter && source.program.empty()) {
        printMissingFilter(source.filter, pluginCode);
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

bool FilterRun::start(const WideText& program, const char* filter, HANDLE input) {
    HANDLE readEnd, writeEnd;
    os::Result made = os::createFilterPipe(&readEnd, &writeEnd);
    startError = made.systemCode;
    if (!made.done()) return false;
    output.reset(readEnd);
    os::HandleOrNull childEnd(writeEnd);
    messages = scratchFile(&startError);
    if (!messages.valid()) return false;
    os::Result started = os::startProgram(program.c_str(), filter, input, childEnd.get(), messages.get(), &process);
    startError = started.systemCode;
    return started.done();
}
