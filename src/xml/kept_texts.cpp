// Texts kept however long they are: what cataloguing programs store beside
// an entry for the file manager to show. Thumbnails and file contents are
// written as hex (a thumbnail in a CDATA section) and kept as the bytes it
// stands for, half its size; archive lists are kept as the text they are.
// Every other long text is still passed over (markup_reader.cpp).
#include <stdlib.h>
#include <string.h>

#include "xml/markup_reader.h"

namespace {

enum : unsigned char { NotHex = 0xFF };

struct HexTable {
    unsigned char of[256];
    constexpr HexTable() : of() {
        for (int byte = 0; byte < 256; ++byte) of[byte] = NotHex;
        for (int digit = 0; digit < 10; ++digit) of['0' + digit] = static_cast<unsigned char>(digit);
        for (int digit = 0; digit < 6; ++digit) {
            of['A' + digit] = static_cast<unsigned char>(10 + digit);
            of['a' + digit] = static_cast<unsigned char>(10 + digit);
        }
    }
};

constexpr HexTable hexDigits;

bool isHexElement(const char* name) { return sameText(name, "thumb") || sameText(name, "content"); }

}  // namespace

bool keepsText(const XmlNode* open) {
    if (open->type != Element || !open->name) return false;
    const char* name = open->name;
    // Cheap first: text runs of other elements ask too.
    if (name[0] != 't' && name[0] != 'c' && name[0] != 'a') return false;
    return isHexElement(name) || sameText(name, "archivecontent");
}

// Grows by half again, so that the longest text of a load costs a few copies
// at most. A text that memory cannot hold is marked full and passed over.
bool KeptTextBuffer::reserve(uint32_t count) {
    if (full) return false;
    if (count <= capacity - length) return true;
    uint64_t wanted = uint64_t(length) + count;
    uint64_t grown = capacity + capacity / 2;
    if (grown < wanted) grown = wanted;
    if (grown < 4096) grown = 4096;
    if (grown > UINT32_MAX) grown = UINT32_MAX;
    void* larger = grown >= wanted ? realloc(data, size_t(grown)) : nullptr;
    if (!larger) {
        full = true;
        return false;
    }
    data = static_cast<unsigned char*>(larger);
    capacity = uint32_t(grown);
    return true;
}

void KeptTextBuffer::append(const unsigned char* bytes, uint32_t count) {
    if (!count || !reserve(count)) return;
    memcpy(data + length, bytes, count);
    length += count;
}

// One pass over the read buffer: each pair of digits becomes its byte in
// `kept` directly, with no copy of the digits (thumbnails are most of a
// catalog's bytes).
bool MarkupReader::decodeHexRun(int& high) {
    for (;;) {
        if (position == filled && !readChunk()) return false;
        if (!kept.reserve((filled - position) / 2 + 1)) {
            // No room: the digits are read past and the text is not kept.
            while (position != filled && hexDigits.of[buffer[position]] != NotHex) ++position;
            if (position != filled) return true;
            continue;
        }
        const unsigned char* at = buffer + position;
        const unsigned char* const end = buffer + filled;
        unsigned char* to = kept.data + kept.length;
        if (high >= 0 && at != end) {
            unsigned char low = hexDigits.of[*at];
            if (low == NotHex) return true;
            *to++ = static_cast<unsigned char>(high << 4 | low);
            ++at;
            high = -1;
        }
        while (end - at >= 2) {
            unsigned char first = hexDigits.of[at[0]], second = hexDigits.of[at[1]];
            if ((first | second) & 0xF0) break;
            *to++ = static_cast<unsigned char>(first << 4 | second);
            at += 2;
        }
        if (end - at >= 2 || (at != end && hexDigits.of[*at] == NotHex)) {
            // A byte that is no digit: after a whole pair, or as its second.
            if (at != end && hexDigits.of[*at] != NotHex) high = hexDigits.of[*at++];
            kept.length = uint32_t(to - kept.data);
            position = uint32_t(at - buffer);
            return true;
        }
        if (at != end) high = hexDigits.of[*at++];  // a pair split across reads
        kept.length = uint32_t(to - kept.data);
        position = filled;
    }
}

// A thumbnail's or contents' text run: the digits decoded up to "<". Any
// other byte makes it bad hex, kept as absent; the run is then read to its end.
int MarkupReader::readHexText(XmlNode* open, int first) {
    uint64_t start = lastTextOffset();
    kept.clear();
    bool bad = hexDigits.of[first] == NotHex;
    int high = bad ? -1 : hexDigits.of[first];
    if (!bad && !decodeHexRun(high)) {  // the input ends in the run
        storeKeptText(open, Text, start, high >= 0);
        return -1;
    }
    if (!bad && buffer[position] == '<') {
        ++position;
        storeKeptText(open, Text, start, high >= 0);
        return '<';
    }
    int end = -1;
    while (position != filled || readChunk()) {
        const void* angle = memchr(buffer + position, '<', filled - position);
        if (angle) {
            position = uint32_t(static_cast<const unsigned char*>(angle) - buffer) + 1;
            end = '<';
            break;
        }
        position = filled;
    }
    storeKeptText(open, Text, start, true);
    return end;
}

// A thumbnail's or contents' CDATA section: the digits decoded up to the
// first byte that is none, which is the whole hex when "]]>" begins there.
// Otherwise the section is read to its end byte by byte (bad hex is rare).
bool MarkupReader::readHexCData(XmlNode* open) {
    uint64_t start = nextTextOffset();
    kept.clear();
    int high = -1;
    bool inside = decodeHexRun(high);
    unsigned char tail[2] = {0, 0};
    uint32_t read = 0;
    while (inside) {
        int byte = nextByte();
        if (byte < 0) break;
        ++read;
        if (byte == '>' && tail[0] == ']' && tail[1] == ']') {
            storeKeptText(open, CData, start, read != 3 || high >= 0);
            return true;
        }
        tail[0] = tail[1];
        tail[1] = static_cast<unsigned char>(byte);
    }
    stopAt(StopEndInsideMarkup, nextByteOffset(), open);
    return false;
}

// The run ends before "<" or at the end of the input, as readText's does.
int MarkupReader::readKeptText(XmlNode* open, int first) {
    if (isHexElement(open->name)) return readHexText(open, first);
    uint64_t start = lastTextOffset();
    kept.clear();
    unsigned char firstByte = static_cast<unsigned char>(first);
    kept.append(&firstByte, 1);
    int end = -1;
    while (position != filled || readChunk()) {
        const unsigned char* from = buffer + position;
        const void* angle = memchr(from, '<', filled - position);
        uint32_t count = angle ? uint32_t(static_cast<const unsigned char*>(angle) - from) : filled - position;
        kept.append(from, count);
        position += count;
        if (angle) {
            ++position;
            end = '<';
            break;
        }
    }
    if (!kept.full) kept.length = decodeEntities(kept.data, kept.length);
    storeKeptText(open, Text, start);
    return end;
}

// After "<![CDATA[", up to and with "]]>", which may be split across reads:
// `tail` holds the last two bytes read before the current piece.
bool MarkupReader::readKeptCData(XmlNode* open) {
    if (isHexElement(open->name)) return readHexCData(open);
    uint64_t start = nextTextOffset();
    kept.clear();
    unsigned char tail[2] = {0, 0};
    for (;;) {
        if (position == filled && !readChunk()) {
            stopAt(StopEndInsideMarkup, nextByteOffset(), open);
            return false;
        }
        const unsigned char* from = buffer + position;
        const void* close = memchr(from, '>', filled - position);
        uint32_t count = close ? uint32_t(static_cast<const unsigned char*>(close) - from) + 1 : filled - position;
        kept.append(from, count);
        position += count;
        // The piece and the two bytes before it, as one run: its last three bytes.
        unsigned char before = count >= 3 ? from[count - 3] : count == 2 ? tail[1] : tail[0];
        unsigned char justBefore = count >= 2 ? from[count - 2] : tail[1];
        if (close && before == ']' && justBefore == ']') break;
        tail[0] = justBefore;
        tail[1] = from[count - 1];
    }
    if (!kept.full) kept.length -= 3;
    storeKeptText(open, CData, start);
    return true;
}

void MarkupReader::storeKeptText(XmlNode* open, NodeType type, uint64_t start, bool badHex) {
    if (badHex) {
        ++document->badHexTexts;
        return;
    }
    if (kept.full) {
        passOver(start, nextTextOffset());
        return;
    }
    XmlNode* node = nullptr;
    if (isHexElement(open->name)) {
        uint32_t bytes = kept.length;
        node = newNode(StoredBytes);
        unsigned char* block = static_cast<unsigned char*>(allocateBlock(document->heap, sizeof(uint32_t) + bytes));
        memcpy(block, &bytes, sizeof bytes);
        if (bytes) memcpy(block + sizeof bytes, kept.data, bytes);
        node->value = reinterpret_cast<char*>(block);
    } else {
        node = newNode(type);
        node->value = storeToken(*document, kept.data ? kept.data : reinterpret_cast<const unsigned char*>(""),
                                 kept.length);
    }
    open->appendChild(node);
}

StoredRun storedBytesOf(const XmlNode* node) {
    StoredRun run = {0, nullptr};
    if (!node || node->type != StoredBytes || !node->value) return run;
    memcpy(&run.length, node->value, sizeof run.length);
    run.bytes = reinterpret_cast<const unsigned char*>(node->value) + sizeof run.length;
    return run;
}
