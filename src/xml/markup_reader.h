// The reader's own parts: the read buffer and its positions, the token
// buffers and the parse functions. Only the reader, its tests and its tooling
// include this; users of the tree include xml_document.h.
#pragma once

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

enum : uint32_t { ReadBufferSize = 65536, RecentNameSlots = 32 };

// Decodes the four named entity references in place; returns the new length.
uint32_t decodeEntities(unsigned char* run, uint32_t count);

// Copies `length` decoded bytes into a terminated string of the document heap
// (which may raise its out-of-memory exception).
char* storeToken(XmlDocument& document, const unsigned char* data, uint32_t length);
// Decodes the token in place and stores it.
char* finishToken(XmlDocument& document, uint32_t& length, unsigned char* data);
template <uint32_t Capacity>
char* finishToken(XmlDocument& document, TokenBuffer<Capacity>& token) {
    return finishToken(document, token.length, token.data);
}

// The state of one load: the input read in chunks into buffer, and the tree it
// grows. It exists only while load runs, in one block of the runtime's heap.
struct MarkupReader {
    XmlDocument* document;
    HANDLE input;
    uint32_t position;
    uint32_t filled;
    uint64_t chunkStart;   // input bytes before the chunk in buffer
    // Element and attribute names stored lately, by a hash of their bytes;
    // null where none is yet (see storeName).
    char* recentNames[RecentNameSlots];
    unsigned char buffer[ReadBufferSize];

    // Null when the runtime's heap has no room; release with free.
    static MarkupReader* create(XmlDocument& document);

    bool readChunk();
    int nextByte() {
        if (position == filled) readChunk();
        if (position == filled) return -1;
        return buffer[position++];
    }

    // The offset of the byte nextByte gave last, and of the byte it gives next
    // (after the end of the input: the input's length).
    uint64_t lastByteOffset() const { return chunkStart + position - 1; }
    uint64_t nextByteOffset() const { return chunkStart + position; }
    void stopAt(LoadStop reason, uint64_t offset, XmlNode* open) {
        document->stop = reason;
        document->stopOffset = offset;
        document->stopNode = open;
    }

    // A text run, comment or CDATA section of the content bytes [start, end)
    // was too long to keep and has been read past.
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
    // The same for a name already decoded (or free of references).
    char* storeName(const unsigned char* data, uint32_t length);

    // The whole input, from the first read; false with the stop recorded.
    bool read();
    bool parse();
    int parseAttributes(XmlNode* owner, int first, XmlNode* open);
};
