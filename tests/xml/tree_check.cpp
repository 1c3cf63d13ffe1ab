/*
 * Walks a document tree without recursion and stops at the first broken rule, which it describes
 * in problem. The walk checks the root's own fields, then for each node checks the whole chain of
 * its children before it steps down into them. Both public forms share this walk and differ only
 * in the visitor told of each node: one does nothing, the other fills the caller's census. A node
 * is visited before its children, and that order gives the place numbers.
 */
#include "tree_check.h"

#include <stdio.h>

#include "xml/xml_document.h"

namespace {

std::string describe(const XmlNode* node) {
    // Only the address and the type number are printed. The name and value pointers are not
    // followed, since they may be the very fields that are wrong.
    char text[64];
    snprintf(text, sizeof text, "node %p (type %d)", static_cast<const void*>(node),
             static_cast<int>(node->type));
    return text;
}

bool fail(std::string& problem, const XmlNode* node, const char* what) {
    problem = describe(node) + ": " + what;
    return false;
}

bool knownType(int type) {
    switch (type) {
    case Element: case Attribute: case Text: case CData: case StoredBytes:
    case ProcessingInstruction: case Comment: case DocType:
        return true;
    }
    return false;
}

// The fields and placement of one node, given its parent.
bool checkNode(const XmlNode* node, const XmlNode* parent, std::string& problem) {
    // Document is not among the known types, so a document node hanging below the root is refused
    // here too.
    if (!knownType(node->type)) return fail(problem, node, "unknown type below the document node");
    bool named = node->type == Element || node->type == Attribute ||
                 node->type == ProcessingInstruction;
    if (named != (node->name != nullptr)) return fail(problem, node, "name field wrong for type");
    bool valued = node->type == Text || node->type == CData || node->type == Comment ||
                  node->type == DocType || node->type == StoredBytes;
    // An attribute may have a value or none, so it is exempt; an element or processing instruction
    // must have none.
    if (node->type != Attribute && valued != (node->value != nullptr))
        return fail(problem, node, "value field wrong for type");
    if (node->type == Attribute && parent->type != Element && parent->type != ProcessingInstruction)
        return fail(problem, node, "attribute outside an element or processing instruction");
    if ((node->type == Text || node->type == StoredBytes) && parent->type != Element)
        return fail(problem, node, "text outside an element");
    if (parent->type == ProcessingInstruction && node->type != Attribute)
        return fail(problem, node, "processing instruction with a child other than an attribute");
    bool leaf = node->type != Element && node->type != ProcessingInstruction;
    if (leaf && node->firstChild) return fail(problem, node, "leaf with children");
    return true;
}

// The chain of parent's children; the children themselves are checked by checkNode.
bool checkChildren(const XmlDocument& document, const XmlNode* parent, std::string& problem) {
    const XmlNode* first = parent->firstChild;
    const XmlNode* previous = nullptr;
    bool pastAttributes = false;
    for (const XmlNode* child = first; child; child = child->next) {
        // The prev test below cannot catch this loop, because the first child's prev is rightly
        // the last child. A loop back to a later child does fail that test.
        if (child == first && previous) return fail(problem, parent, "sibling chain loops to the first child");
        if (child->document != &document) return fail(problem, child, "belongs to another document");
        if (child->parent != parent) return fail(problem, child, "parent is not the node it hangs under");
        if (previous && child->prev != previous) return fail(problem, child, "prev is not the previous sibling");
        if (child->type == Attribute && pastAttributes) return fail(problem, child, "attribute after content");
        if (child->type != Attribute) pastAttributes = true;
        if (!checkNode(child, parent, problem)) return false;
        previous = child;
    }
    // Tested after the loop, when previous holds the last child: for p, q, r the prev of p must be
    // r, and an only child must point to itself.
    if (first && first->prev != previous) return fail(problem, first, "first child's prev is not the last child");
    return true;
}

}  // namespace

namespace {

// The census of a walk that needs none.
struct NoCensus {
    void visit(const XmlNode*) {}
};

// Counts each node visited, in document order.
struct Counting {
    TreeCensus& census;
    long counted = 0;

    void visit(const XmlNode* node) {
        if (node == census.wanted) census.wantedPlace = counted;
        // The root takes place 0 and is not counted by type; the first node below it gets place 1.
        if (counted++ != 0) ++census.ofType[node->type];  // checkChildren has refused any unknown type
    }
};

template <typename Census>
bool walkTree(const XmlDocument& document, std::string& problem, Census& census) {
    const XmlNode* root = document.root;
    if (!root) {
        problem = "no document node";
        return false;
    }
    if (root->document != &document || root->type != Document || root->parent || root->next ||
        root->name || root->value)
        return fail(problem, root, "document node fields wrong");
    if (root->prev != root) return fail(problem, root, "document node's prev is not itself");
    // Depth first through the links just checked: a node's children are
    // verified before the walk enters them, so a broken link stops the walk.
    const XmlNode* node = root;
    for (;;) {
        census.visit(node);
        if (!checkChildren(document, node, problem)) return false;
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        while (node != root && !node->next) node = node->parent;
        // Reached when the climb finds no later sibling or the root has no children. For a root
        // holding a, with child b, and then c, the visits are root, a, b, c.
        if (node == root) return true;
        node = node->next;
    }
}

}  // namespace

bool checkTree(const XmlDocument& document, std::string& problem) {
    NoCensus none;
    return walkTree(document, problem, none);
}

bool checkTree(const XmlDocument& document, std::string& problem, TreeCensus& census) {
    for (size_t& count : census.ofType) count = 0;
    // The walk replaces -2 once it meets the wanted node; a null never matches, so -1 stays.
    census.wantedPlace = census.wanted ? -2 : -1;
    Counting counting{census};
    return walkTree(document, problem, counting);
}
