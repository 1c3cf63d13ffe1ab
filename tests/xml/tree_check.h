// Checks every structural rule of a document tree without recursion, so that
// it copes with any depth. Reusable by any harness that loads documents.
#pragma once

#include <stddef.h>
#include <string>

struct XmlDocument;
struct XmlNode;

// True when the tree under document.root is sound: every node belongs to the
// document and has a known type with the right name and value fields; each
// parent's children run from firstChild through next to a null, all with
// parent set, with firstChild.prev the last child and every later prev the
// previous sibling; attributes come first and only under elements and
// processing instructions; text only under elements; leaves have no children.
// Otherwise false, with the first problem found in problem.
bool checkTree(const XmlDocument& document, std::string& problem);

// What a harness would otherwise walk the tree again for: the nodes below
// the root by type, and the place in document order of one node (0 the
// root, -1 for null, -2 for a node outside the tree).
struct TreeCensus {
    enum { Types = 11 };  // indexed by NodeType
    size_t ofType[Types];
    const XmlNode* wanted;
    long wantedPlace;
};
// checkTree, taking the census of census.wanted on its walk; the census is
// whole when it gives true.
bool checkTree(const XmlDocument& document, std::string& problem, TreeCensus& census);
