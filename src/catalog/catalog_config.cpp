// Rewriting the catalog lines of the section "vexal1" byte by byte: the file
// is read whole, the new text is made in memory, written beside the old file
// and moved over it.
#include "catalog/catalog_config.h"

#include "platform/platform.h"
#include <stdlib.h>
#include <string.h>

#include "catalog/catalog_table.h"
#include "platform/owned_handle.h"

namespace {

// Configuration files are small; anything larger is not one we rewrite.
enum : uint32_t { LargestConfigFile = 16 * 1024 * 1024 };

// A growing run of bytes; `failed` once memory ran out, after which nothing
// more is added.
struct Bytes {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    bool failed = false;

    Bytes() = default;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { free(data); }

    // Room for `count` more bytes at the end, counted in; null once memory ran out.
    char* extend(size_t count) {
        if (failed) return nullptr;
        if (size + count > capacity) {
            size_t grown = capacity ? capacity * 2 : 4096;
            while (grown < size + count) grown *= 2;
            char* moved = (char*)realloc(data, grown);
            if (!moved) {
                failed = true;
                return nullptr;
            }
            data = moved;
            capacity = grown;
        }
        size += count;
        return data + size - count;
    }
    void add(const char* bytes, size_t count) {
        char* end = count ? extend(count) : nullptr;
        if (end) memcpy(end, bytes, count);
    }
    void add(const char* text) { add(text, strlen(text)); }
    bool endsLine() const { return size == 0 || data[size - 1] == '\n'; }
};

// A missing file reads as empty. A file that another program holds without
// sharing it for reading is in use.
ConfigWrite readWhole(const char* configFile, Bytes& text) {
    os::HandleOrInvalid file;
    os::Result opened = os::openHostCodePageForReading(configFile, file.receive());
    if (!opened.done()) {
        if (opened.outcome == os::Missing) return ConfigWritten;
        return opened.outcome == os::InUse ? ConfigInUse : ConfigUnreadable;
    }
    uint64_t wholeSize = 0;
    if (!os::fileSize(file.get(), &wholeSize)) return ConfigUnreadable;
    if (wholeSize > LargestConfigFile) return ConfigTooLarge;
    uint32_t size = (uint32_t)wholeSize;
    if (size == 0) return ConfigWritten;
    char* bytes = text.extend(size);
    if (!bytes) return ConfigNoMemory;
    uint32_t delivered = 0;
    return os::readInput(file.get(), bytes, size, &delivered) && delivered == size ? ConfigWritten : ConfigUnreadable;
}

// One line of the file: [start, end) without its line end, `next` after it.
struct Line {
    size_t start, end, next;
};

Line lineAt(const Bytes& text, size_t start) {
    const char* newline = (const char*)memchr(text.data + start, '\n', text.size - start);
    Line line;
    line.start = start;
    line.next = newline ? (size_t)(newline - text.data) + 1 : text.size;
    line.end = newline ? line.next - 1 : text.size;
    if (line.end > start && text.data[line.end - 1] == '\r') --line.end;
    return line;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line without the blanks around it, as the profile functions see it
// (and without the UTF-8 byte-order mark of the file's first line).
void trim(const Bytes& text, size_t& start, size_t& end) {
    if (start == 0 && end >= 3 && memcmp(text.data, "\xEF\xBB\xBF", 3) == 0) start = 3;
    while (start < end && isBlank(text.data[start])) ++start;
    while (end > start && isBlank(text.data[end - 1])) --end;
}

// A section header: "[" up to the last "]" of the line.
bool isHeader(const Bytes& text, const Line& line, size_t* nameStart, size_t* nameEnd) {
    size_t start = line.start, end = line.end;
    trim(text, start, end);
    if (start == end || text.data[start] != '[') return false;
    size_t close = end;
    while (close > start + 1 && text.data[close - 1] != ']') --close;
    if (close == start + 1) return false;
    *nameStart = start + 1;
    *nameEnd = close - 1;
    return true;
}

// The section names are ASCII, so a byte-wise comparison that ignores the
// case of ASCII letters matches them as the profile functions do; blanks
// around the name inside the brackets do not count.
bool isOurHeader(const Bytes& text, const Line& line) {
    size_t start, end;
    if (!isHeader(text, line, &start, &end)) return false;
    while (start < end && isBlank(text.data[start])) ++start;
    while (end > start && isBlank(text.data[end - 1])) --end;
    return end - start == sizeof SectionName - 1 &&
           os::compareAsciiIgnoringCase(text.data + start, SectionName, sizeof SectionName - 1) == 0;
}

// A line the table reads as a catalog: not blank, not a comment, with "=".
bool isCatalogLine(const Bytes& text, const Line& line) {
    size_t start = line.start, end = line.end;
    trim(text, start, end);
    return start < end && text.data[start] != ';' && memchr(text.data + start, '=', end - start);
}

bool isBlankLine(const Bytes& text, const Line& line) {
    size_t start = line.start, end = line.end;
    trim(text, start, end);
    return start == end;
}

// Where the section lies in the file. Only the first section of the name is
// ours: it is the one the profile functions read.
struct Section {
    bool found = false;
    size_t body = 0;     // just after the header line
    size_t end = 0;      // the next header, or the file's end
    size_t content = 0;  // just after the body's last line that is not blank
};

Section findSection(const Bytes& text) {
    Section section;
    size_t start = 0, nameStart, nameEnd;
    for (; start < text.size; start = lineAt(text, start).next) {
        if (isOurHeader(text, lineAt(text, start))) break;
    }
    if (start >= text.size) return section;
    section.found = true;
    section.body = section.content = lineAt(text, start).next;
    for (start = section.body; start < text.size; start = lineAt(text, start).next) {
        Line line = lineAt(text, start);
        if (isHeader(text, line, &nameStart, &nameEnd)) break;
        if (!isBlankLine(text, line)) section.content = line.next;
    }
    section.end = start < text.size ? start : text.size;
    return section;
}

// The file's own line end, from its first line; CRLF for a file without one.
const char* lineEndOf(const Bytes& text) {
    const char* newline = text.size ? (const char*)memchr(text.data, '\n', text.size) : nullptr;
    if (!newline) return "\r\n";
    return newline > text.data && newline[-1] == '\r' ? "\r\n" : "\n";
}

struct Change {
    const CatalogLine* lines;
    int32_t count;
    bool replace;  // the old catalog lines go
};

void addLines(Bytes& out, const Change& change, const char* lineEnd, bool withHeader) {
    if (!out.endsLine()) out.add(lineEnd);
    if (withHeader) {
        out.add("[");
        out.add(SectionName);
        out.add("]");
        out.add(lineEnd);
    }
    for (int32_t i = 0; i < change.count; ++i) {
        out.add(change.lines[i].name);
        out.add("=");
        out.add(change.lines[i].path);
        out.add(lineEnd);
    }
}

// The new lines go where the first replaced one stood, else after the
// section's last line that is not blank, so blank lines before the next
// section stay before it.
size_t insertionPoint(const Bytes& text, const Section& section, const Change& change) {
    if (change.replace) {
        for (size_t start = section.body; start < section.end; start = lineAt(text, start).next) {
            if (isCatalogLine(text, lineAt(text, start))) return start;
        }
    }
    return section.content;
}

void makeText(const Bytes& text, const Change& change, Bytes& out) {
    const char* lineEnd = lineEndOf(text);
    Section section = findSection(text);
    if (!section.found) {
        out.add(text.data, text.size);
        addLines(out, change, lineEnd, true);
        return;
    }
    size_t insertAt = insertionPoint(text, section, change);
    int32_t replaced = 0;
    bool inserted = false;
    for (size_t start = 0; start < text.size;) {
        Line line = lineAt(text, start);
        if (start == insertAt && !inserted) {
            addLines(out, change, lineEnd, false);
            inserted = true;
        }
        bool inBody = start >= section.body && start < section.end;
        if (change.replace && inBody && replaced < CatalogSlots && isCatalogLine(text, line)) {
            ++replaced;
        } else {
            out.add(text.data + line.start, line.next - line.start);
        }
        start = line.next;
    }
    if (!inserted) addLines(out, change, lineEnd, false);
}

// A line end inside a name or path would split it into lines of its own.
bool fitsOneLine(const CatalogLine& line) {
    size_t name = strnlen(line.name, sizeof line.name), path = strnlen(line.path, sizeof line.path);
    return name < sizeof line.name && path < sizeof line.path && !memchr(line.name, '\n', name) &&
           !memchr(line.name, '\r', name) && !memchr(line.path, '\n', path) && !memchr(line.path, '\r', path);
}

// The reason a rewrite gives for the platform's outcome.
ConfigWrite configWriteOf(os::Outcome outcome) {
    switch (outcome) {
    case os::Done: return ConfigWritten;
    case os::NoMemory: return ConfigNoMemory;
    case os::NotCreated: return ConfigNotCreated;
    case os::InUse: return ConfigInUse;
    case os::NotReplaced: return ConfigNotReplaced;
    default: return ConfigNotWritten;
    }
}

ConfigWrite change(const char* configFile, const Change& change) {
    for (int32_t i = 0; i < change.count; ++i) {
        if (!fitsOneLine(change.lines[i])) return ConfigBadLine;
    }
    if (!configFile || !configFile[0] || os::textLength(configFile) >= ConfigPathBytes) return ConfigNoFile;
    // A rename would replace a symbolic link and leave its target as it was.
    char target[ConfigPathBytes];
    os::linkTarget(configFile, target);
    os::FileAttributes attributes = os::fileAttributes(target);
    if (attributes.folder) return ConfigIsFolder;
    // A file the user made read-only is not replaced behind their back.
    if (attributes.readOnly) return ConfigReadOnly;
    Bytes text;
    ConfigWrite read = readWhole(target, text);
    if (read != ConfigWritten) return read;
    // A UTF-16 file would need its own writer; it is left alone.
    if (text.size >= 2 && ((text.data[0] == '\xFF' && text.data[1] == '\xFE') ||
                           (text.data[0] == '\xFE' && text.data[1] == '\xFF')))
        return ConfigUtf16;
    Bytes out;
    makeText(text, change, out);
    if (out.failed) return ConfigNoMemory;
    os::Result replaced = os::replaceFileContents(target, out.data, out.size, attributes);
    if (!replaced.done()) return configWriteOf(replaced.outcome);
    // The next read of the section sees the new text.
    os::forgetProfileCache(configFile);
    return ConfigWritten;
}

}  // namespace

ConfigWrite appendCatalogLine(const char* configFile, const CatalogLine& line) {
    return change(configFile, Change{&line, 1, false});
}

ConfigWrite writeCatalogList(const char* configFile, const CatalogList& list) {
    if (list.count < 0 || list.count > CatalogSlots) return ConfigBadLine;
    return change(configFile, Change{list.lines, list.count, true});
}

// The lines the profile functions give for the section, from the same reading
// of the file as the writer's: each line without the blanks around it,
// without blank lines and comments, and none past `size`.
void readSectionLines(const char* configFile, char* lines, int size) {
    if (size < 2) return;
    lines[0] = lines[1] = '\0';
    Bytes text;
    if (!configFile || readWhole(configFile, text) != ConfigWritten) return;
    Section section = findSection(text);
    if (!section.found) return;
    int used = 0;
    for (size_t start = section.body; start < section.end;) {
        Line line = lineAt(text, start);
        start = line.next;
        size_t from = line.start, end = line.end;
        trim(text, from, end);
        if (from == end || text.data[from] == ';') continue;
        if (used + (int)(end - from) + 2 > size) break;
        memcpy(lines + used, text.data + from, end - from);
        used += (int)(end - from);
        lines[used++] = '\0';
    }
    lines[used] = '\0';
}
