// The document tree: the private heap, node creation, appending and lookups.

// The tree's one consistency check must stay active in release builds, which
// define NDEBUG, so it is switched back on for this file only.
#undef NDEBUG
#include <assert.h>
#include <string.h>
#include "xml/xml_document.h"

enum : DWORD {
    DocumentHeapOptions = HEAP_GENERATE_EXCEPTIONS | HEAP_NO_SERIALIZE,
    NodeAllocationFlags = HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS | HEAP_NO_SERIALIZE,
};

// The document node lives in the document, so that making one takes nothing
// from the heap and cannot raise its out-of-memory exception outside load.
// Without a heap nothing can be stored: the document node is then the whole
// tree, so browsing sees an empty tree, and load fails at once.
XmlDocument::XmlDocument(HANDLE inputHandle)
    : root(&documentNode), input(inputHandle), heap(HeapCreate(DocumentHeapOptions, 0, 0)),
      stop(StopNone), stopOffset(0), stopNode(nullptr), skippedTexts(0), skippedTextBytes(0) {
    memset(&documentNode, 0, sizeof documentNode);
    documentNode.document = this;
    documentNode.type = Document;
    documentNode.prev = &documentNode;
}

XmlDocument::~XmlDocument() {
    if (heap) HeapDestroy(heap);
}

// The heap hands out blocks that held freed nodes before (and, under a
// debugging heap, blocks filled with a pattern): only HEAP_ZERO_MEMORY makes
// the fields not set here null.
XmlNode* XmlDocument::newNode(NodeType type) {
    XmlNode* node = static_cast<XmlNode*>(HeapAlloc(heap, NodeAllocationFlags, sizeof(XmlNode)));
    node->document = this;
    node->type = type;
    node->prev = node;
    return node;
}

void XmlNode::appendChild(XmlNode* node) {
    if (!firstChild) {
        firstChild = node;
        node->parent = this;
        return;
    }
    firstChild->appendSibling(node);
}

void XmlNode::appendSibling(XmlNode* node) {
    assert(isFirstChild());
    XmlNode* last = prev;
    node->parent = parent;
    last->next = node;
    node->prev = last;
    prev = node;
}

bool XmlNode::isFirstChild() const {
    return parent && parent->firstChild == this;
}

static bool typeMatches(const XmlNode* node, NodeType wanted) {
    return wanted == AnyType || node->type == wanted;
}

XmlNode* XmlNode::findChild(NodeType wanted, const char* wantedName) const {
    for (XmlNode* child = firstChild; child; child = child->next) {
        if (typeMatches(child, wanted) && child->name && sameText(child->name, wantedName))
            return child;
    }
    return nullptr;
}

XmlNode* XmlNode::findChildIf(NodeType wanted, NodePredicate predicate, uintptr_t argument) const {
    for (XmlNode* child = firstChild; child; child = child->next) {
        if (typeMatches(child, wanted) && predicate(child, argument)) return child;
    }
    return nullptr;
}
