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
    SeenText() = default;  // the text of an empty input until read
    SeenText(const char* input, size_t size) { read(input, size); }
    SeenText(const SeenText&) = delete;  // its text may be its own copy
    SeenText& operator=(const SeenText&) = delete;
    // Takes another input in place of the last one. The room of an earlier
    // conversion serves it, so that a harness reading many inputs through
    // one SeenText allocates only for a longer one than before.
    void read(const char* input, size_t size);
    std::string_view text() const { return std::string_view(bytes, length); }
    size_t size() const { return length; }
    size_t inInput(size_t offset) const { return isConverted ? inputOffset[offset] : offset; }

  private:
    const char* bytes = "";
    size_t length = 0;
    bool isConverted = false;
    // Grown, never shrunk: when converted, the text is the first `length`
    // bytes, and the offsets one more, for its end.
    std::string converted;
    std::vector<size_t> inputOffset;  // by offset in the text: the input's offset of the byte it came from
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
// checkLoad after checkTree has passed: for a harness that checks every tree
// and walks none twice.
bool matchesReference(const XmlDocument& document, bool result, const SeenText& seen, std::string& problem);
