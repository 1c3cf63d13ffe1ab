// Loads documents from real platform handles: a scratch file, or an anonymous
// pipe that a thread of the test writes in small pieces of uneven size, so
// that tokens straddle reads and reads come back short.
#pragma once

#include <memory>
#include <string>

#include "xml/xml_document.h"

enum class Feed { File, Pipe };
const char* feedName(Feed feed);

struct LoadedDocument {
    std::unique_ptr<XmlDocument> document;
    bool result = false;
    long long runtimeBytesKept = -1;  // what the load left allocated in the C runtime's heap
    const XmlNode* root() const { return document->root; }
};

// Fills the record of the stop with values load never writes, so that checks
// see what load itself recorded. stopNode then points to a node of no document.
inline void poisonStop(XmlDocument& document) {
    static XmlNode poison;
    document.stop = static_cast<LoadStop>(0x55555555);
    document.stopOffset = 0x5555555555555555u;
    document.stopNode = &poison;
}

// The bytes in use in the C runtime's heap. Load takes its read buffer from
// there, and gives it back on every path.
size_t runtimeHeapInUse();

// Creates a document over a handle that delivers exactly bytes, runs load and
// closes the handle; the record of the stop is poisoned before the load.
// Check with ASSERT_NO_FATAL_FAILURE.
void loadBytes(const std::string& bytes, Feed feed, LoadedDocument& loaded);
// The same with the document loaded already holds, reset over the new handle.
void reloadBytes(const std::string& bytes, Feed feed, LoadedDocument& loaded);

// The document of loaded over input: a new one, or the one it holds reset.
inline void takeInput(LoadedDocument& loaded, HANDLE input) {
    if (loaded.document)
        loaded.document->reset(input);
    else
        loaded.document.reset(new XmlDocument(input));
}
