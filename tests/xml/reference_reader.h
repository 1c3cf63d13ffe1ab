// A second, deliberately plain reader of the same markup grammar, working on
// the whole input held in memory by index and string search. It yields the
// load result and the tree in the form of treeText, so harnesses can compare
// the real reader against it: in particular a true result only when every
// element was closed, which the tree alone cannot show. It also says where
// and why the reader must stop. A catalog declared in a single-byte encoding
// is read as the reader reads it, converted to UTF-8 after its declaration.
#pragma once

#include <string>

#include "xml/xml_document.h"

struct ReferenceResult {
    bool result;
    std::string tree;
    LoadStop stop;
    uint64_t stopOffset;
    long stopNode;  // the open node's place in document order (0: the document node), or -1
    uint64_t skippedTexts, skippedTextBytes;  // long texts passed over before the stop or the end
};

ReferenceResult referenceRead(const std::string& input);

// The place of node in document order below document.root (0: the root), or
// -1 for null, -2 for a node outside the tree.
long placeInTree(const XmlDocument& document, const XmlNode* node);

// checkTree, then the load result, the tree, the record of the stop and the
// count of long texts passed over against referenceRead(input).
bool checkLoad(const XmlDocument& document, bool result, const std::string& input, std::string& problem);
