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

// Decodes count hex digits in place into count / 2 bytes; false for an odd
// count or a byte that is no hex digit. Each pair is read before its byte is
// written, and the byte lands at half the pair's place or before.
bool decodeHex(unsigned char* text, uint32_t count, uint32_t& bytes) {
    if (count % 2) return false;
    unsigned char bad = 0;
    for (uint32_t pair = 0; pair < count / 2; ++pair) {
        unsigned char high = hexDigits.of[text[2 * pair]], low = hexDigits.of[text[2 * pair + 1]];
        bad |= (high | low) & 0xF0;
        text[pair] = static_cast<unsigned char>(high << 4 | (low & 0x0F));
    }
    bytes = count / 2;
    return !bad;
}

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
void KeptTextBuffer::append(const unsigned char* bytes, uint32_t count) {
    if (full || !count) return;
    if (count > capacity - length) {
        uint64_t wanted = uint64_t(length) + count;
        uint64_t grown = capacity + capacity / 2;
        if (grown < wanted) grown = wanted;
        if (grown < 4096) grown = 4096;
        if (grown > UINT32_MAX) grown = UINT32_MAX;
        void* larger = grown >= wanted ? realloc(data, size_t(grown)) : nullptr;
        if (!larger) {
            full = true;
            return;
        }
        data = static_cast<unsigned char*>(larger);
        capacity = uint32_t(grown);
    }
    memcpy(data + length, bytes, count);
    length += count;
}

// The run ends before "<" or at the end of the input, as readText's does.
int MarkupReader::readKeptText(XmlNode* open, int first) {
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

void MarkupReader::storeKeptText(XmlNode* open, NodeType type, uint64_t start) {
    if (kept.full) {
        passOver(start, nextTextOffset());
        return;
    }
    XmlNode* node = nullptr;
    if (isHexElement(open->name)) {
        uint32_t bytes = 0;
        if (!decodeHex(kept.data, kept.length, bytes)) {
            ++document->badHexTexts;
            return;
        }
        node = newNode(StoredBytes);
        unsigned char* block = static_cast<unsigned char*>(allocateBlock(document->heap, sizeof(uint32_t) + bytes));
        memcpy(block, &bytes, sizeof bytes);
        memcpy(block + sizeof bytes, kept.data, bytes);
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
