// Random access over the whole input, a stack of open element names, and no
// shared code with the reader: where the two disagree, one of them is wrong.
#include "grammar_oracle.h"

#include <ctype.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Longer text runs, comments and CDATA sections are accepted and make no node;
// a longer name or value fails.
enum : size_t { NameLimit = 16, TokenLimit = 256, ValueLimit = 4000, TextLimit = 4000, MarkedTextLimit = 3997 };
enum : int { End = -1, Malformed = -2 };

// Node type codes, as the document tree numbers them.
enum : int {
    ElementCode = 1, AttributeCode = 2, TextCode = 3, CDataCode = 4, StoredBytesCode = 5, PiCode = 7, CommentCode = 8,
    DocTypeCode = 10
};

bool isSpace(int byte) { return byte >= 0 && byte <= 0x20; }

// Whether the `length` bytes at `bytes` are word. Byte by byte, as find
// below: the sanitizer hands every memcmp call to libFuzzer.
bool sameBytes(const uint8_t* bytes, size_t length, const char* word) {
    for (size_t at = 0; at < length; ++at)
        if (bytes[at] != static_cast<uint8_t>(word[at]) || !word[at]) return false;
    return !word[length];
}

// The names of the open elements, decoded, one after another in one string:
// its room and that of the starts serve the next input, so that no element
// costs an allocation.
struct OpenNames {
    std::string names;
    std::vector<size_t> starts;

    void clear() {
        names.clear();
        starts.clear();
    }
    bool empty() const { return starts.empty(); }
    const uint8_t* last() const { return reinterpret_cast<const uint8_t*>(names.data()) + starts.back(); }
    size_t lastLength() const { return names.size() - starts.back(); }
    bool lastIs(const char* word) const { return sameBytes(last(), lastLength(), word); }
    bool lastIs(const uint8_t* bytes, size_t length) const {
        if (lastLength() != length) return false;
        for (size_t at = 0; at < length; ++at)
            if (last()[at] != bytes[at]) return false;
        return true;
    }
    void push(const uint8_t* run, size_t count);
    void pop() {
        names.resize(starts.back());
        starts.pop_back();
    }
};

// Entity decoding: "&name;" for the four names, the first ";" after the "&".
void OpenNames::push(const uint8_t* run, size_t count) {
    starts.push_back(names.size());
    std::string& out = names;
    for (size_t at = 0; at < count; ++at) {
        if (run[at] == '&') {
            const void* semicolon = memchr(run + at + 1, ';', count - at - 1);
            if (semicolon) {
                size_t length = static_cast<const uint8_t*>(semicolon) - (run + at + 1);
                const uint8_t* name = run + at + 1;
                char character = sameBytes(name, length, "gt")     ? '>'
                                 : sameBytes(name, length, "lt")   ? '<'
                                 : sameBytes(name, length, "amp")  ? '&'
                                 : sameBytes(name, length, "quot") ? '"'
                                                                   : 0;
                if (character) {
                    out += character;
                    at += length + 1;
                    continue;
                }
            }
        }
        out += static_cast<char>(run[at]);
    }
}

struct Reference {
    const uint8_t* data;
    size_t size;
    GrammarCounts& counts;
    OpenNames& open;

    int at(size_t position) const { return position < size ? data[position] : End; }

    // First position from `from` where the terminator starts, or size. Each
    // place of its first byte, as memchr finds them, is compared byte by
    // byte: a call of memcmp per position would cost the fuzz target more
    // than all else here.
    size_t find(size_t from, const char* terminator) const {
        size_t length = strlen(terminator);
        for (size_t position = from; position + length <= size; ++position) {
            const void* first = memchr(data + position, terminator[0], size - length + 1 - position);
            if (!first) break;
            position = static_cast<const uint8_t*>(first) - data;
            size_t matched = 1;
            while (matched < length && data[position + matched] == static_cast<uint8_t>(terminator[matched])) ++matched;
            if (matched == length) return position;
        }
        return size;
    }

    // The list starts at `position`; gives the byte that ends it ("/", ">" or
    // "?") with position on it, or Malformed.
    int attributes(size_t& position) {
        for (;;) {
            while (isSpace(at(position))) ++position;
            int byte = at(position);
            if (byte == End) return Malformed;
            if (byte == '/' || byte == '>' || byte == '?') return byte;
            size_t nameStart = position;
            do {
                ++position;
                byte = at(position);
                if (byte == End) return Malformed;
            } while (!isSpace(byte) && byte != '=' && byte != '>' && byte != '?');
            if (position - nameStart > TokenLimit) return Malformed;
            ++counts.of[AttributeCode];
            if (byte != '=') continue;
            int quote = at(++position);
            if (quote != '"' && quote != '\'') return Malformed;
            const void* closing = memchr(data + position + 1, quote, size - position - 1);
            if (!closing) return Malformed;
            size_t valueEnd = static_cast<const uint8_t*>(closing) - data;
            if (valueEnd - (position + 1) > ValueLimit) return Malformed;
            position = valueEnd + 1;
            if (at(position) == End) return Malformed;
        }
    }

    // position is on the byte after "<" in each of these; each leaves it
    // after the construct.
    bool startTag(size_t& position) {
        if (at(position) == End) return false;
        size_t nameStart = position;
        for (int byte = at(position); !isSpace(byte) && byte != '>' && byte != '/' && byte != '?'; byte = at(position)) {
            if (byte == End) return false;
            ++position;
        }
        size_t nameLength = position - nameStart;
        if (nameLength > NameLimit) return false;
        int end = attributes(position);
        if (end == Malformed || end == '?') return false;
        ++counts.of[ElementCode];
        ++position;
        if (end == '/') return at(position++) == '>';
        open.push(data + nameStart, nameLength);
        return true;
    }

    bool endTag(size_t& position) {
        if (open.empty()) return false;
        size_t nameStart = ++position;
        while (at(position) != End && !isSpace(at(position)) && at(position) != '>') ++position;
        if (at(position) == End || position - nameStart > TokenLimit) return false;
        size_t nameLength = position - nameStart;
        if (nameLength && !open.lastIs(data + nameStart, nameLength)) return false;
        while (at(position) != '>') {
            if (at(position) == End) return false;
            ++position;
        }
        ++position;
        open.pop();
        return true;
    }

    bool processingInstruction(size_t& position) {
        size_t targetStart = ++position;
        for (int byte = at(position); !isSpace(byte) && byte != '>' && byte != '/' && byte != '?'; byte = at(position)) {
            if (byte == End) return false;
            ++position;
        }
        if (position - targetStart > TokenLimit) return false;
        if (attributes(position) != '?' || at(position + 1) != '>') return false;
        position += 2;
        ++counts.of[PiCode];
        return true;
    }

    // Thumbnails and file contents keep their whole text as stored bytes
    // when it is hex (an even count of hex digits, nothing else), archive
    // lists as text; every other text only up to its limit.
    void countText(size_t start, size_t end, int code, size_t limit) {
        bool inElement = !open.empty();
        if (inElement && open.lastIs("archivecontent")) {
            ++counts.of[code];
        } else if (inElement && (open.lastIs("thumb") || open.lastIs("content"))) {
            bool hex = (end - start) % 2 == 0;
            for (size_t at = start; hex && at < end; ++at) hex = isxdigit(data[at]) != 0;
            if (hex) ++counts.of[StoredBytesCode];
        } else if (end - start <= limit) {
            ++counts.of[code];
        }
    }

    bool terminated(size_t& position, const char* terminator, int code) {
        size_t close = find(position, terminator);
        if (close == size) return false;
        if (code == CDataCode) countText(position, close, code, MarkedTextLimit);
        else if (close - position <= MarkedTextLimit) ++counts.of[code];
        position = close + 3;
        return true;
    }

    bool docType(size_t& position) {
        while (isSpace(at(position))) ++position;
        size_t textStart = position;
        while (at(position) != '>') {
            if (at(position) == End) return false;
            ++position;
        }
        if (position - textStart > TokenLimit) return false;
        ++position;
        ++counts.of[DocTypeCode];
        return true;
    }

    // After "<!": the marker decides among comment, DOCTYPE and CDATA.
    bool declaration(size_t& position) {
        size_t markerStart = ++position;
        for (;;) {
            int byte = at(position);
            if (byte == End || byte == '>') return false;
            ++position;
            size_t length = position - markerStart;
            if (length > TokenLimit) return false;
            const uint8_t* marker = data + markerStart;
            if (sameBytes(marker, length, "--")) return terminated(position, "-->", CommentCode);
            if (length == 8 && sameBytes(marker, 7, "DOCTYPE") && isSpace(marker[7])) return docType(position);
            if (sameBytes(marker, length, "[CDATA[")) return terminated(position, "]]>", CDataCode);
            if (isSpace(byte)) return false;
        }
    }

    bool read() {
        size_t position = 0;
        for (;;) {
            while (isSpace(at(position))) ++position;
            if (at(position) == End) return open.empty();
            if (at(position) != '<') {
                if (open.empty()) return false;
                const void* less = memchr(data + position, '<', size - position);
                size_t runEnd = less ? static_cast<const uint8_t*>(less) - data : size;
                countText(position, runEnd, TextCode, TextLimit);
                position = runEnd;
                if (position == size) return false;  // an element is still open
            }
            ++position;  // the "<"
            bool complete;
            switch (at(position)) {
            case '!': complete = declaration(position); break;
            case '?': complete = processingInstruction(position); break;
            case '/': complete = endTag(position); break;
            default: complete = startTag(position); break;
            }
            if (!complete) return false;
        }
    }
};

}  // namespace

bool grammarRead(const uint8_t* data, size_t size, GrammarCounts& counts) {
    memset(&counts, 0, sizeof counts);
    if (size == 0) return false;  // nothing to read: load does not run the reader
    static thread_local OpenNames open;
    open.clear();
    Reference reference{data, size, counts, open};
    return reference.read();
}
