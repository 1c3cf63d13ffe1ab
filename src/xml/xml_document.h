// The in-memory tree of a parsed catalog, and the document that reads it.
//
// Every node but the document node, and every string, lives in the document's
// private heap and is released in one step with it. How the text is read is
// the reader's own business (markup_reader.h).
#pragma once

#include "platform/platform.h"
#include <stdint.h>

#include "xml/declared_encoding.h"
#include <stdlib.h>

enum NodeType : int32_t {
    AnyType = -1,  // wildcard for lookups only; no node has it
    Document = 0,
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    StoredBytes = 5,  // a thumbnail's or file's stored bytes: the hex text decoded (see storedBytesOf)
    ProcessingInstruction = 7,
    Comment = 8,
    DocType = 10,
};

// The longest tokens the reader stores, in bytes before entity decoding
// (which only shortens them). A longer name fails the load; a longer text run,
// comment or CDATA section is read to its end and passed over without a node.
enum : uint32_t {
    LongestElementName = 16,
    LongestName = 256,     // attribute names, targets, end-tag names, DOCTYPE text
    LongestText = 4000,    // attribute values and text runs
    LongestMarkedText = LongestText - 3,  // comments and CDATA: the buffer also holds "-->" or "]]>"
};

struct XmlDocument;
struct XmlNode;
struct MarkupReader;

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

    // Inline, as newNode: the reader appends every node it makes.
    void appendChild(XmlNode* node);
    void appendSibling(XmlNode* node);
    // Inline: every append checks it.
    bool isFirstChild() const { return parent && parent->firstChild == this; }
    XmlNode* findChild(NodeType wanted, const char* wantedName) const;
    XmlNode* findChildIf(NodeType wanted, NodePredicate predicate, uintptr_t argument) const;
};

// The bytes a StoredBytes node holds: its value is a 32-bit length followed
// by that many bytes, which may hold any byte, zero too.
struct StoredRun {
    uint32_t length;
    const unsigned char* bytes;
};
// An empty run (null bytes) for any other node.
StoredRun storedBytesOf(const XmlNode* node);

// Byte-for-byte equality of two terminated strings, inline: lookups compare
// short names many times over, and a call to the runtime per pair costs more
// under Wine than the bytes themselves.
inline bool sameText(const char* left, const char* right) {
    while (*left && *left == *right) ++left, ++right;
    return *left == *right;
}

// Why load gave false; StopNone after a load that succeeded (or before one).
enum LoadStop : int32_t {
    StopNone = 0,
    StopNoMemory,              // no heap or no read buffer (nothing was read), or the heap ran out
    StopEmptyInput,            // the first read delivered no byte
    StopTextOutsideElement,    // a non-whitespace byte at the document level (also a byte-order mark)
    StopEndTagOutsideElement,  // "</" at the document level
    StopEndTagMismatch,        // an end tag's non-empty name differs from the open element's
    StopElementNameTooLong,    // over 16 bytes
    StopAttributeNameTooLong,  // over 256 bytes
    StopAttributeValueTooLong, // over 4,000 bytes
    StopTargetTooLong,         // processing-instruction target over 256 bytes
    StopEndTagNameTooLong,     // over 256 bytes
    StopDocTypeTooLong,        // DOCTYPE text over 256 bytes
    StopMissingQuote,          // "=" in an attribute list not directly followed by " or '
    StopBadTagEnd,             // a start tag's list ends in "?", or "/" not directly followed by ">"
    StopBadInstructionEnd,     // a processing instruction not ending in "?" directly followed by ">"
    StopUnknownDeclaration,    // "<!" followed by ">" or by anything but "--", "DOCTYPE" + whitespace, "[CDATA[" (also a marker over 256 bytes)
    StopEndInsideMarkup,       // the input ended inside a tag, a quoted value, a comment, CDATA, DOCTYPE, a processing instruction, or right after "<"
    StopEndInsideElement,      // the input ended with an element still open (between markup)
};

// What a reason means, in words for the user: one sentence without a capital
// or a full stop, naming the limit where there is one.
const char* describe(LoadStop stop);

// Created over an open handle, loaded once, destroyed with delete (or as a
// local). Creating one never fails and takes nothing from the heap it makes:
// without that heap the tree is just the document node, and load fails.
struct XmlDocument {
    XmlNode* root;         // the document node, which lives here
    HANDLE input;          // read by load; owned by the creator, never closed here
    DocumentHeap heap;     // null when it could not be created
    // Where and why load gave false, for telling the user; recorded once, by
    // the check that failed. stopOffset counts input bytes as read (before
    // entity decoding and conversion): the byte the reader stopped at, or the input's length
    // when the input ended; for StopNoMemory the bytes read when the heap ran
    // out. stopNode is the node open there: the element of a mismatched end
    // tag or left open at the end, the document node at the document level;
    // null before anything was read and for StopNoMemory.
    LoadStop stop;
    uint64_t stopOffset;
    XmlNode* stopNode;
    // Text runs, comments and CDATA sections too long to keep, passed over
    // without a node, and their content bytes (before entity decoding; in
    // UTF-8 where the input was converted).
    uint64_t skippedTexts;
    uint64_t skippedTextBytes;
    // Thumbnails and file contents whose hex text holds a byte that is no hex
    // digit or an odd count of digits: kept as absent, without a node.
    uint64_t badHexTexts;
    // The encoding the XML declaration names and how load took it: names
    // in the tree are UTF-8 either way (converted, or read as they are).
    DeclaredEncoding encoding;
    XmlNode documentNode;
    // A document that has been reset keeps its last load's reader, read
    // buffer and all, for the next load: a harness loads many inputs in a
    // row, and the buffer is the largest cost of a small load. A document
    // loaded once, as the plug-in's are, frees it when load ends.
    bool keepsReader = false;
    MarkupReader* spareReader = nullptr;

    explicit XmlDocument(HANDLE inputHandle);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // From the runtime's heap; null when it is full, and a new expression then
    // gives null and runs no constructor. The C++ runtime's nothrow new would
    // bring its exception support into the DLL, which leaks two handles and
    // about 17 KB each time the DLL is loaded and unloaded.
    static void* operator new(size_t size) noexcept { return malloc(size); }
    static void operator delete(void* block) { free(block); }

    // Reads the whole input into the tree; false when the text is not taken or
    // the memory runs out, with the reason in the stop record. What was built
    // until then stays in the tree. Call it once.
    bool load();

    // Empties the tree, the stop record and the counts of long texts, and
    // takes another input, which load may then read: as a new document over
    // it would, but keeping what the heap can keep of its memory and the
    // reader, for a harness that loads many inputs in a row.
    void reset(HANDLE inputHandle);

    // A zeroed node of the heap, not yet in the tree. The heap raises its
    // out-of-memory exception when it cannot grow, which only load catches.
    XmlNode* newNode(NodeType type);
};

// The document heap is the platform's (platform/<platform>/document_heap.h):
// on Windows a private heap of the system, asked for zeroed blocks, since it
// hands out blocks that held freed nodes before (and, under a debugging
// heap, blocks filled with a pattern); on POSIX systems chunks that come
// zeroed from the system and never hand out a block twice. Either way the
// fields not set here are null. A heap that cannot grow leaves through the
// exit load armed, so nothing but load may create nodes. Inline: the reader
// makes a node for every element, attribute and text, and a call per node
// costs about as much as the node's own stores.
inline XmlNode* XmlDocument::newNode(NodeType type) {
    XmlNode* node = static_cast<XmlNode*>(allocateZeroedBlock(heap, sizeof(XmlNode)));
    node->document = this;
    node->type = type;
    node->prev = node;
    return node;
}

// The first child keeps the last one in prev, so an append costs the same
// however many children there are already.
inline void XmlNode::appendChild(XmlNode* node) {
    node->parent = this;
    if (!firstChild) {
        firstChild = node;
        return;
    }
    XmlNode* last = firstChild->prev;
    last->next = node;
    node->prev = last;
    firstChild->prev = node;
}
