// A second, deliberately plain reader of the same markup grammar, working on
// the whole input held in memory by index and string search. It yields the
// load result and the tree in the form of treeText, so harnesses can compare
// the real reader against it: in particular a true result only when every
// element was closed, which the tree alone cannot show. It also says where
// and why the reader must stop. A catalog declared in a single-byte encoding
// is read as the reader reads it, converted to UTF-8 after its declaration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_document.h"

// The text as the reader sees it: after an XML declaration that names a
// single-byte encoding the system has a table for, every byte in its UTF-8
// form, the declaration itself as it was; otherwise the input itself, not
// copied (it must outlive this). The grammar, its limits and the counts of
// long texts apply to this text; a stop's offset is the input's, that of the
// byte whose conversion holds the stop (the input's length at its end).
struct SeenText {
    SeenText(const char* input, size_t size);
    SeenText(const SeenText&) = delete;  // its text may be its own copy
    SeenText& operator=(const SeenText&) = delete;
    std::string_view text() const { return std::string_view(bytes, length); }
    size_t size() const { return length; }
    size_t inInput(size_t offset) const { return inputOffset.empty() ? offset : inputOffset[offset]; }

  private:
    const char* bytes;
    size_t length;
    std::string converted;
    std::vector<size_t> inputOffset;  // by offset in the text, one more for its end; empty when not converted
};

struct ReferenceResult {
    bool result;
    std::string tree;
    LoadStop stop;
    uint64_t stopOffset;
    long stopNode;  // the open node's place in document order (0: the document node), or -1
    uint64_t skippedTexts, skippedTextBytes;  // long texts passed over before the stop or the end
    uint64_t badHexTexts;  // thumbnails and contents whose hex does not read
};

ReferenceResult referenceRead(const std::string& input);

// The place of node in document order below document.root (0: the root), or
// -1 for null, -2 for a node outside the tree.
long placeInTree(const XmlDocument& document, const XmlNode* node);

// checkTree, then the load result, the tree, the record of the stop and the
// counts of long texts passed over and of bad hex against referenceRead(input).
bool checkLoad(const XmlDocument& document, bool result, const std::string& input, std::string& problem);
// The same for an input already made into the text the reader sees.
bool checkLoad(const XmlDocument& document, bool result, const SeenText& seen, std::string& problem);
