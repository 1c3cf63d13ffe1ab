// A second, deliberately plain reader of the same markup grammar, working on
// the whole input held in memory by index and string search. It yields the
// load result and the tree in the form of treeText, so harnesses can compare
// the real reader against it: in particular a true result only when every
// element was closed, which the tree alone cannot show.
#pragma once

#include <string>

struct XmlDocument;

struct ReferenceResult {
    bool result;
    std::string tree;
};

ReferenceResult referenceRead(const std::string& input);

// checkTree, then the load result and the tree against referenceRead(input).
bool checkLoad(const XmlDocument& document, bool result, const std::string& input, std::string& problem);
