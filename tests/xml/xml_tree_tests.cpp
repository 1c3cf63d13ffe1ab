// The document tree: links after appends, lookups, and the one assertion.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include "tree_check.h"
#include "xml/xml_document.h"

namespace {

// A document that is never loaded; its input is never touched.
struct TreeFixture : testing::Test {
    XmlDocument document{INVALID_HANDLE_VALUE};

    // The name and value pointers are stored as given, without a copy, so the strings must outlive
    // the node, and literals must not be written through it. The node comes back unattached; the
    // test appends it.
    XmlNode* named(NodeType type, const char* name, const char* value = nullptr) {
        XmlNode* node = document.newNode(type);
        node->name = const_cast<char*>(name);
        node->value = const_cast<char*>(value);
        return node;
    }
};

TEST_F(TreeFixture, NewDocumentHasOnlyItsDocumentNode) {
    XmlNode* root = document.root;
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(&document, root->document);
    EXPECT_EQ(Document, root->type);
    EXPECT_EQ(nullptr, root->name);
    EXPECT_EQ(nullptr, root->value);
    EXPECT_EQ(nullptr, root->parent);
    EXPECT_EQ(nullptr, root->next);
    EXPECT_EQ(nullptr, root->firstChild);
    EXPECT_EQ(root, root->prev);
    EXPECT_EQ(nullptr, root->findChild(AnyType, "a"));
    // The predicate accepts everything, so null can only mean that there was no child to offer it.
    EXPECT_EQ(nullptr, root->findChildIf(AnyType, [](const XmlNode*, uintptr_t) { return true; }, 0));
    EXPECT_NE(nullptr, document.heap);
}

TEST_F(TreeFixture, NewNodeIsZeroedAndUnattached) {
    XmlNode* node = document.newNode(Comment);
    EXPECT_EQ(&document, node->document);
    EXPECT_EQ(Comment, node->type);
    EXPECT_EQ(nullptr, node->name);
    EXPECT_EQ(nullptr, node->value);
    EXPECT_EQ(nullptr, node->next);
    // An unattached node is a ring of one: prev points to the node itself, not to null, just as
    // for an only child.
    EXPECT_EQ(node, node->prev);
    EXPECT_EQ(nullptr, node->parent);
    EXPECT_EQ(nullptr, node->firstChild);
}

// The test above cannot fail under Wine, whose fresh heap pages are zero
// anyway: here the node takes a block that was filled with a pattern and
// freed, so its fields are null only if newNode zeroes them. The POSIX
// document heap frees no block and hands out only zeroed memory.
#ifdef _WIN32
TEST_F(TreeFixture, NewNodeInReusedMemoryIsZeroed) {
    void* freed[16];
    for (void*& block : freed) {
        // With flags 0 the heap is not asked to clear the block. All sixteen are held at once
        // before any is freed, so they are distinct.
        block = HeapAlloc(document.heap, 0, sizeof(XmlNode));
        ASSERT_NE(nullptr, block);
        // The pattern is nonzero, so a pointer field that newNode left alone would read as
        // non-null.
        memset(block, 0x55, sizeof(XmlNode));
    }
    for (void* block : freed) ASSERT_TRUE(HeapFree(document.heap, 0, block));
    XmlNode* node = document.newNode(Text);
    // The null checks below prove something only if the node really lies in one of the patterned
    // blocks, so the test stops here otherwise.
    ASSERT_NE(std::end(freed), std::find(std::begin(freed), std::end(freed), node))
        << "the heap did not hand out a freed block";
    EXPECT_EQ(&document, node->document);
    EXPECT_EQ(Text, node->type);
    EXPECT_EQ(nullptr, node->name);
    EXPECT_EQ(nullptr, node->value);
    EXPECT_EQ(nullptr, node->next);
    EXPECT_EQ(node, node->prev);
    EXPECT_EQ(nullptr, node->parent);
    EXPECT_EQ(nullptr, node->firstChild);
}
#endif

TEST_F(TreeFixture, AppendsLinkSiblingsAndRing) {
    XmlNode* parent = named(Element, "parent");
    // Hung under the root so that checkTree at the end reaches it and its children.
    document.root->appendChild(parent);
    XmlNode* p = named(Element, "p");
    parent->appendChild(p);
    // An only child.
    EXPECT_EQ(p, parent->firstChild);
    EXPECT_EQ(p, p->prev);
    EXPECT_EQ(nullptr, p->next);
    EXPECT_EQ(parent, p->parent);
    EXPECT_TRUE(p->isFirstChild());

    XmlNode* q = named(Element, "q");
    XmlNode* r = named(Element, "r");
    parent->appendChild(q);
    parent->appendChild(r);
    EXPECT_EQ(p, parent->firstChild);
    EXPECT_EQ(q, p->next);
    EXPECT_EQ(r, q->next);
    EXPECT_EQ(nullptr, r->next);
    // The ring closes backwards only: the first child's prev is the last child r, while r's next
    // stays null.
    EXPECT_EQ(r, p->prev);
    EXPECT_EQ(p, q->prev);
    EXPECT_EQ(q, r->prev);
    for (XmlNode* child : {p, q, r}) EXPECT_EQ(parent, child->parent) << child->name;
    EXPECT_FALSE(q->isFirstChild());
    EXPECT_FALSE(r->isFirstChild());
    // The parent itself is untouched by appends below it.
    EXPECT_EQ(parent, parent->prev);
    EXPECT_EQ(nullptr, parent->next);
    std::string problem;
    EXPECT_TRUE(checkTree(document, problem)) << problem;
}

TEST_F(TreeFixture, FindChildMatchesTypeAndExactName) {
    XmlNode* element = named(Element, "file");
    document.root->appendChild(element);
    XmlNode* text = named(Text, nullptr, "name");  // nameless: never matches
    XmlNode* first = named(Attribute, "name", "one");
    // A duplicate name, to show that a lookup gives the earlier of the two.
    XmlNode* second = named(Attribute, "name", "two");
    XmlNode* bare = named(Attribute, "hidden");
    XmlNode* child = named(Element, "size");
    XmlNode* comment = named(Comment, nullptr, "size");
    element->appendChild(first);
    element->appendChild(second);
    element->appendChild(bare);
    element->appendChild(text);
    element->appendChild(comment);
    element->appendChild(child);

    EXPECT_EQ(first, element->findChild(Attribute, "name"));
    EXPECT_EQ(nullptr, element->findChild(Attribute, "Name"));
    EXPECT_EQ(nullptr, element->findChild(Element, "name"));
    EXPECT_EQ(nullptr, element->findChild(Attribute, "nam"));
    // The comment stands before this element and has "size" as its value, so the result shows that
    // names are compared, not values.
    EXPECT_EQ(child, element->findChild(AnyType, "size"));
    EXPECT_EQ(first, element->findChild(AnyType, "name"));
    EXPECT_EQ(bare, element->findChild(Attribute, "hidden"));
    // Finding an attribute and reading its value are separate steps: a match may carry a null
    // value.
    EXPECT_EQ(nullptr, element->findChild(Attribute, "hidden")->value);
    EXPECT_EQ(nullptr, element->findChild(Text, "name"));
}

struct PredicateLog {
    int calls = 0;
    uintptr_t lastArgument = 0;
};
// The predicate receives only a node and an integer, so it reaches the running test's log through
// this pointer, which must be set before the search.
PredicateLog* predicateLog;

bool valueIsTwo(const XmlNode* node, uintptr_t argument) {
    ++predicateLog->calls;
    predicateLog->lastArgument = argument;
    EXPECT_EQ(Attribute, node->type);  // the type test comes first
    return node->value && strcmp(node->value, "two") == 0;
}

TEST_F(TreeFixture, FindChildIfTestsTypeFirstAndPassesArgument) {
    XmlNode* element = named(Element, "e");
    element->appendChild(named(Text, nullptr, "two"));
    XmlNode* one = named(Attribute, "a", "one");
    XmlNode* two = named(Attribute, "b", "two");
    XmlNode* again = named(Attribute, "c", "two");
    element->appendChild(one);
    element->appendChild(named(Comment, nullptr, "two"));
    element->appendChild(two);
    element->appendChild(again);
    PredicateLog log;
    predicateLog = &log;
    EXPECT_EQ(two, element->findChildIf(Attribute, valueIsTwo, 0x12345678));
    // The text and the comment are passed over by type; a is tried and refused, b is accepted, and
    // the search ends before c: two calls.
    EXPECT_EQ(2, log.calls);
    EXPECT_EQ(0x12345678u, log.lastArgument);
    // No child is an element, so the predicate is not called and the count stays at 2.
    EXPECT_EQ(nullptr, element->findChildIf(Element, valueIsTwo, 0));
    EXPECT_EQ(2, log.calls);
}

// appendSibling on a node that is not a first child stops the process with the
// runtime's assertion report, naming the check and its line.
TEST_F(TreeFixture, AppendSiblingOnLaterChildAsserts) {
    XmlNode* parent = named(Element, "p");
    XmlNode* first = named(Element, "a");
    XmlNode* second = named(Element, "b");
    parent->appendChild(first);
    parent->appendChild(second);
    XmlNode* third = named(Element, "c");
    EXPECT_DEATH(second->appendSibling(third), "isFirstChild\\(\\).*xml_tree\\.cpp.*53");
}

}  // namespace
