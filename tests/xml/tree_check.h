// Checks every structural rule of a document tree without recursion, so that
// it copes with any depth. Reusable by any harness that loads documents.
#pragma once

#include <string>

struct XmlDocument;

// True when the tree under document.root is sound: every node belongs to the
// document and has a known type with the right name and value fields; each
// parent's children run from firstChild through next to a null, all with
// parent set, with firstChild.prev the last child and every later prev the
// previous sibling; attributes come first and only under elements and
// processing instructions; text only under elements; leaves have no children.
// Otherwise false, with the first problem found in problem.
bool checkTree(const XmlDocument& document, std::string& problem);
