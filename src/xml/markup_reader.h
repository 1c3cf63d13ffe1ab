// The reader's own parts: the read buffer and its positions, the token
// buffers and the parse functions. Only the reader, its tests and its tooling
// include this; users of the tree include xml_document.h.
#pragma once

#include <stdlib.h>
#include <string.h>

#include "xml/declared_encoding.h"
#include "xml/xml_document.h"

// A bounded byte buffer; it holds exactly Capacity bytes and no terminator.
template <uint32_t Capacity>
struct TokenBuffer {
    enum : uint32_t { capacity = Capacity };
    uint32_t length;
    unsigned char data[Capacity];

    void clear() { length = 0; }
    bool push(unsigned char byte) {
        if (length == Capacity) return false;
        data[length++] = byte;
        return true;
    }
};

typedef TokenBuffer<LongestElementName> ElementNameBuffer;
typedef TokenBuffer<LongestName> NameBuffer;
typedef TokenBuffer<LongestText> TextBuffer;

enum : uint32_t {
    ReadBufferSize = PipeChunkBytes,  // the bytes of one read of the input: the filters' pipe size
    RecentNameSlots = 32,
    // A converted chunk: each byte of a single-byte encoding is at most three
    // bytes of UTF-8.
    LongestUtf8OfByte = 3,
    DecodedBufferSize = ReadBufferSize * LongestUtf8OfByte,
};

// The input in a single-byte encoding: each chunk is read into `raw` and
// converted into the reader's buffer, so that the reader sees UTF-8 alone.
// Exists only for such an input, for as long as load runs (or as long as a
// kept reader, see MarkupReader::finish).
struct ByteDecoding {
    ByteToUtf8Table table;
    const SingleByteEncoding* tableOf;  // the encoding the table was built for
    uint32_t rawFilled;   // the bytes read into raw
    uint32_t keptAsRead;  // the first bytes of raw passed on unconverted: the declaration
    // The last place mapped back from the buffer to raw, for offsets in the
    // input: the next one usually lies further on in the same chunk.
    uint32_t mappedRaw, mappedDecoded;
    unsigned char raw[ReadBufferSize];

    // Converts raw[from, rawFilled) into `to`; gives the bytes written.
    uint32_t convert(uint32_t from, unsigned char* to) const;
    // The offset in raw of the byte that makes up the buffer's byte `decoded`.
    uint32_t rawPosition(uint32_t decoded);
};

// Whether the text of `open` is kept however long it is: thumbnails
// ("thumb") and file contents ("content"), in hex, and archive lists
// ("archivecontent").
bool keepsText(const XmlNode* open);

// Decodes the four named entity references in place; returns the new length.
uint32_t decodeEntities(unsigned char* run, uint32_t count);

// Copies `length` bytes from `from` to `to`: whole words, the last one
// overlapping the one before it, and no byte outside either block read or
// written. Inline rather than memcpy: tokens are a few words long, and the
// call to the runtime costs more than the copy.
inline void copyTokenBytes(char* to, const unsigned char* from, uint32_t length) {
    if (length >= 8) {
        uint64_t word;
        for (uint32_t at = 0; at + 8 < length; at += 8) {
            memcpy(&word, from + at, 8);
            memcpy(to + at, &word, 8);
        }
        memcpy(&word, from + length - 8, 8);
        memcpy(to + length - 8, &word, 8);
    } else if (length >= 4) {
        uint32_t first, last;
        memcpy(&first, from, 4);
        memcpy(&last, from + length - 4, 4);
        memcpy(to, &first, 4);
        memcpy(to + length - 4, &last, 4);
    } else {
        for (uint32_t at = 0; at < length; ++at) to[at] = static_cast<char>(from[at]);
    }
}

// Whether the `length` bytes at `left` and `right` are equal, compared as
// copyTokenBytes copies them: no byte outside either run is read.
inline bool sameTokenBytes(const char* left, const unsigned char* right, uint32_t length) {
    if (length >= 8) {
        uint64_t one, other;
        for (uint32_t at = 0; at + 8 < length; at += 8) {
            memcpy(&one, left + at, 8);
            memcpy(&other, right + at, 8);
            if (one != other) return false;
        }
        memcpy(&one, left + length - 8, 8);
        memcpy(&other, right + length - 8, 8);
        return one == other;
    }
    if (length >= 4) {
        uint32_t firstLeft, firstRight, lastLeft, lastRight;
        memcpy(&firstLeft, left, 4);
        memcpy(&firstRight, right, 4);
        memcpy(&lastLeft, left + length - 4, 4);
        memcpy(&lastRight, right + length - 4, 4);
        return firstLeft == firstRight && lastLeft == lastRight;
    }
    for (uint32_t at = 0; at < length; ++at)
        if (static_cast<unsigned char>(left[at]) != right[at]) return false;
    return true;
}

// Copies `length` decoded bytes into a terminated string of the document heap
// (which may raise its out-of-memory exception). Inline: the reader stores a
// string for nearly every node.
inline char* storeToken(XmlDocument& document, const unsigned char* data, uint32_t length) {
    char* text = static_cast<char*>(allocateBlock(document.heap, length + 1));
    copyTokenBytes(text, data, length);
    text[length] = 0;
    return text;
}
// Decodes the token in place and stores it.
char* finishToken(XmlDocument& document, uint32_t& length, unsigned char* data);
template <uint32_t Capacity>
char* finishToken(XmlDocument& document, TokenBuffer<Capacity>& token) {
    return finishToken(document, token.length, token.data);
}

// The whole text of an element whose text is kept however long it is (see
// kept_texts.cpp), gathered in the runtime's heap before it is stored: one
// buffer for the load, grown as the longest text needs.
struct KeptTextBuffer {
    unsigned char* data;  // null until the first kept text
    uint32_t length;
    uint32_t capacity;
    bool full;  // a text did not fit in memory: the rest of it is not kept

    void clear() { length = 0, full = false; }
    // Room for `count` more bytes; false (and full) when memory is short.
    bool reserve(uint32_t count);
    void append(const unsigned char* bytes, uint32_t count);
};

// The state of one load: the input read in chunks into buffer, and the tree it
// grows. It exists only while load runs, in one block of the runtime's heap,
// unless its document keeps it for the next load (XmlDocument::keepsReader).
struct MarkupReader {
    XmlDocument* document;
    HANDLE input;
    uint32_t position;
    uint32_t filled;
    uint64_t chunkStart;   // input bytes before the chunk in buffer
    uint64_t textStart;    // the same in the text the reader sees: more where it was converted
    ByteDecoding* decoding;  // null unless the input is converted
    ByteDecoding* spareDecoding;  // a kept reader's last conversion, for the next load's (or null)
    // Element and attribute names stored lately, by a hash of their bytes;
    // null where none is yet (see storeName).
    struct RecentName {
        char* text;
        uint32_t length;
    };
    RecentName recentNames[RecentNameSlots];
    KeptTextBuffer kept;
    // Plain input fills the first ReadBufferSize bytes; converted input up
    // to three times as many.
    unsigned char buffer[DecodedBufferSize];

    // Null when the runtime's heap has no room; release with destroy.
    static MarkupReader* create(XmlDocument& document);
    // Inline, so that the document frees a kept reader without the reader's code.
    void destroy() {
        free(decoding);
        free(spareDecoding);
        free(kept.data);
        free(this);
    }
    // Ready for a load of document's input, by a new reader or a kept one;
    // finish keeps what the next load may use again (the conversion).
    void start(XmlDocument& document);
    void finish();

    bool readChunk();
    // Reads on into the buffer's free part: whole the declaration, if the
    // text begins with one (pipes may deliver it in pieces), then converts
    // what follows it when it names a single-byte encoding.
    void takeDeclaration();
    bool startDecoding(const SingleByteEncoding& encoding, uint32_t declarationEnd);
    int nextByte() {
        if (position == filled) readChunk();
        if (position == filled) return -1;
        return buffer[position++];
    }

    // The offset of the byte nextByte gave last, and of the byte it gives next
    // (after the end of the input: the input's length).
    // The offsets in the text as the reader sees it (UTF-8), for counts that
    // need no more than that: a call per text run costs nothing.
    uint64_t lastTextOffset() const { return textStart + position - 1; }
    uint64_t nextTextOffset() const { return textStart + position; }
    // Converted input counts as read: one byte per character.
    uint64_t lastByteOffset() {
        return decoding ? chunkStart + decoding->rawPosition(position - 1) : chunkStart + position - 1;
    }
    uint64_t nextByteOffset() { return chunkStart + (decoding ? decoding->rawPosition(position) : position); }
    void stopAt(LoadStop reason, uint64_t offset, XmlNode* open) {
        document->stop = reason;
        document->stopOffset = offset;
        document->stopNode = open;
    }

    // A text run, comment or CDATA section of the content bytes [start, end)
    // of the text the reader sees was too long to keep and has been read past.
    void passOver(uint64_t start, uint64_t end) {
        ++document->skippedTexts;
        document->skippedTextBytes += end - start;
    }

    XmlNode* newNode(NodeType type) { return document->newNode(type); }
    template <uint32_t Capacity>
    char* finishToken(TokenBuffer<Capacity>& token) {
        return ::finishToken(*document, token);
    }
    // finishToken for an element or attribute name, which may share the
    // string of an equal name stored before.
    template <uint32_t Capacity>
    char* storeName(TokenBuffer<Capacity>& token) {
        return storeName(token.length, token.data);
    }
    char* storeName(uint32_t& length, unsigned char* data);
    // The same for a name already decoded (or free of references). Inline,
    // always: it is called for every element and attribute, and nearly always
    // finds its name; a new one is stored out of line. A slot keeps its name's
    // length, so that a name is compared only with one as long, a word at a
    // time.
    __attribute__((always_inline)) char* storeName(const unsigned char* data, uint32_t length) {
        uint32_t slot = 0;
        if (length) slot = (data[0] + data[length - 1] * 3u + length * 7u) % RecentNameSlots;
        RecentName& recent = recentNames[slot];
        if (recent.text && recent.length == length && sameTokenBytes(recent.text, data, length)) return recent.text;
        return storeNewName(recent, data, length);
    }
    char* storeNewName(RecentName& slot, const unsigned char* data, uint32_t length);

    // The text run that begins with `first`, or the CDATA section after its
    // marker, of an element whose text is kept however long (keepsText):
    // as readText and readTerminatedContent, but never passed over.
    int readKeptText(XmlNode* open, int first);
    bool readKeptCData(XmlNode* open);
    // The same for a thumbnail or contents: the hex decoded as it is read.
    int readHexText(XmlNode* open, int first);
    bool readHexCData(XmlNode* open);
    // Decodes hex digits from the read buffer into `kept` up to the first
    // byte that is none, which it leaves unread; false when the input ends
    // first. `high` is the first digit of a pair still waiting for its
    // second, or -1.
    bool decodeHexRun(int& high);
    // Stores what `kept` gathered as a child of open: the bytes of a
    // thumbnail or contents (none when `badHex`), the text of an archive list.
    void storeKeptText(XmlNode* open, NodeType type, uint64_t start, bool badHex = false);

    // The whole input, from the first read; false with the stop recorded.
    bool read();
    bool parse();
    int parseAttributes(XmlNode* owner, int first, XmlNode* open);
};
