// Loads documents from real platform handles: a scratch file, or an anonymous
// pipe that a thread of the test writes in small pieces of uneven size, so
// that tokens straddle reads and reads come back short.
#pragma once

#include <windows.h>
#include <memory>
#include <string>

#include "xml/xml_document.h"

enum class Feed { File, Pipe };
const char* feedName(Feed feed);

struct LoadedDocument {
    std::unique_ptr<XmlDocument> document;
    bool result = false;
    const XmlNode* root() const { return document->root; }
};

// Creates a document over a handle that delivers exactly bytes, runs load and
// closes the handle. Check with ASSERT_NO_FATAL_FAILURE.
void loadBytes(const std::string& bytes, Feed feed, LoadedDocument& loaded);
