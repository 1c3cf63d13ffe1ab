// The in-memory tree of a parsed catalog, its byte source and the markup reader.
//
// Every node and string lives in the document's private heap and is released
// in one step with it. The reader builds the tree in a single pass.
#pragma once

#include <windows.h>
#include <stdint.h>

enum NodeType : int32_t {
    AnyType = -1,  // wildcard for lookups only; no node has it
    Document = 0,
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    ProcessingInstruction = 7,
    Comment = 8,
    DocType = 10,
};

struct XmlDocument;
struct XmlNode;

typedef bool (*NodePredicate)(const XmlNode* node, uintptr_t argument);

struct XmlNode {
    XmlDocument* document;
    NodeType type;
    char* name;
    char* value;
    XmlNode* next;
    XmlNode* prev;   // first child: the last child; later children: previous sibling
    XmlNode* parent;
    XmlNode* firstChild;

    void appendChild(XmlNode* node);
    void appendSibling(XmlNode* node);
    bool isFirstChild() const;
    XmlNode* findChild(NodeType wanted, const char* wantedName) const;
    XmlNode* findChildIf(NodeType wanted, NodePredicate predicate, uintptr_t argument) const;
};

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

typedef TokenBuffer<16> NameBuffer;
typedef TokenBuffer<256> ValueBuffer;
typedef TokenBuffer<4000> TextBuffer;

enum : uint32_t { ReadBufferSize = 65536 };

// Byte-for-byte equality of two terminated strings, inline: lookups compare
// short names many times over, and a call to the runtime per pair costs more
// under Wine than the bytes themselves.
inline bool sameText(const char* left, const char* right) {
    while (*left && *left == *right) ++left, ++right;
    return *left == *right;
}

// Decodes the four named entity references in place; returns the new length.
uint32_t decodeEntities(unsigned char* run, uint32_t count);

// Why load gave false; StopNone after a load that succeeded (or before one).
enum LoadStop : int32_t {
    StopNone = 0,
    StopNoMemory,              // no heap or no read buffer: nothing was read
    StopEmptyInput,            // the first read delivered no byte
    StopTextOutsideElement,    // a non-whitespace byte at the document level (also a byte-order mark)
    StopEndTagOutsideElement,  // "</" at the document level
    StopEndTagMismatch,        // an end tag's non-empty name differs from the open element's
    StopElementNameTooLong,    // over 16 bytes
    StopAttributeNameTooLong,  // over 256 bytes
    StopAttributeValueTooLong, // over 256 bytes
    StopTargetTooLong,         // processing-instruction target over 256 bytes
    StopEndTagNameTooLong,     // over 256 bytes
    StopDocTypeTooLong,        // DOCTYPE text over 256 bytes
    StopTextTooLong,           // text run over 4000 bytes
    StopCommentTooLong,        // comment content over 3,997 bytes
    StopCDataTooLong,          // CDATA content over 3,997 bytes
    StopMissingQuote,          // "=" in an attribute list not directly followed by " or '
    StopBadTagEnd,             // a start tag's list ends in "?", or "/" not directly followed by ">"
    StopBadInstructionEnd,     // a processing instruction not ending in "?" directly followed by ">"
    StopUnknownDeclaration,    // "<!" followed by ">" or by anything but "--", "DOCTYPE" + whitespace, "[CDATA[" (also a marker over 256 bytes)
    StopEndInsideMarkup,       // the input ended inside a tag, a quoted value, a comment, CDATA, DOCTYPE, a processing instruction, or right after "<"
    StopEndInsideElement,      // the input ended with an element still open (between markup)
};

struct XmlDocument {
    XmlNode* root;
    HANDLE input;          // owned by the creator, never closed here
    HANDLE heap;
    unsigned char* buffer; // the read buffer, present only while load runs
    uint32_t position;
    uint32_t filled;
    uint64_t chunkStart;   // input bytes before the chunk in buffer
    XmlNode emptyRoot;     // root when the heap could not be created; never grows
    // Where and why load gave false, for telling the user; recorded once, by
    // the check that failed. stopOffset counts input bytes as read (before
    // entity decoding): the byte the reader stopped at, or the input's length
    // when the input ended. stopNode is the node open there: the element of a
    // mismatched end tag or left open at the end, the document node at the
    // document level; null before anything was read.
    LoadStop stop;
    uint64_t stopOffset;
    XmlNode* stopNode;

    explicit XmlDocument(HANDLE inputHandle);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    XmlNode* newNode(NodeType type);

    bool load();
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
        stop = reason;
        stopOffset = offset;
        stopNode = open;
    }

    char* finishToken(uint32_t& length, unsigned char* data);
    template <uint32_t Capacity>
    char* finishToken(TokenBuffer<Capacity>& token) {
        return finishToken(token.length, token.data);
    }

    bool parse();
    int parseAttributes(XmlNode* owner, int first, XmlNode* open);
};
