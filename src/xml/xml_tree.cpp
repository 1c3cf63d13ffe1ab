// The document tree: the private heap, node creation, appending and lookups.

// The tree's one consistency check must stay active in release builds, which
// define NDEBUG, so it is switched back on for this file only.
#undef NDEBUG
#include <assert.h>
#include <string.h>
#include "xml/markup_reader.h"  // the tree's own header, and the reader a document may keep

// The document node lives in the document, so that making one takes nothing
// from the heap and cannot raise its out-of-memory exception outside load.
// Without a heap nothing can be stored: the document node is then the whole
// tree, so browsing sees an empty tree, and load fails at once. A new and a
// reset document get the document node and a load's records in one place.
static void emptyDocument(XmlDocument& document) {
    document.stop = StopNone;
    document.stopOffset = 0;
    document.stopNode = nullptr;
    document.skippedTexts = 0;
    document.skippedTextBytes = 0;
    document.badHexTexts = 0;
    document.encoding = DeclaredEncoding();
    memset(&document.documentNode, 0, sizeof document.documentNode);
    document.documentNode.document = &document;
    document.documentNode.type = Document;
    document.documentNode.prev = &document.documentNode;
}

XmlDocument::XmlDocument(HANDLE inputHandle)
    : root(&documentNode), input(inputHandle), heap(createDocumentHeap()) {
    emptyDocument(*this);
}

XmlDocument::~XmlDocument() {
    if (spareReader) spareReader->destroy();
    if (heap) destroyDocumentHeap(heap);
}

void XmlDocument::reset(HANDLE inputHandle) {
    input = inputHandle;
    keepsReader = true;
    if (heap)
        emptyDocumentHeap(heap);
    else  // one that could not be created before is asked for once more
        heap = createDocumentHeap();
    emptyDocument(*this);
}

// Nodes are made and appended inline (xml_document.h). Only a first child knows the last one,
// so appending after any other would link the new node into the middle of the list: the
// tree's consistency check, whose report names its file and line.
void XmlNode::appendSibling(XmlNode* node) {
    assert(isFirstChild());
    XmlNode* last = prev;
    node->parent = parent;
    last->next = node;
    node->prev = last;
    prev = node;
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
