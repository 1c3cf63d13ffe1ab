// A catalog tree parsed from text, for tests that browse one without loading
// it through the catalog table.
#pragma once

#include <string>

#include "xml/xml_document.h"

struct ParsedCatalog {
    XmlDocument* document = nullptr;
    bool complete = false;  // what load() gave

    // Parses the text through a pipe, as a decompressed catalog arrives.
    explicit ParsedCatalog(const std::string& text);
    ~ParsedCatalog();
    ParsedCatalog(const ParsedCatalog&) = delete;
    ParsedCatalog& operator=(const ParsedCatalog&) = delete;

    XmlNode* root() const { return document->root; }
    // The first child element of the node with this tag name, or null.
    static XmlNode* element(const XmlNode* parent, const char* tag);
    // Follows one tag name per level from the document node, e.g. {"catalog", "file"}.
    XmlNode* path(std::initializer_list<const char*> tags) const;
};
