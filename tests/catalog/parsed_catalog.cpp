/*
 * Parses a catalog text by passing it through a pipe to XmlDocument, which reads from a handle,
 * and finds elements in the result by their tags.
 */
#include "parsed_catalog.h"

#include <windows.h>

ParsedCatalog::ParsedCatalog(const std::string& text) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    // The whole text fits the pipe's buffer, so it can be written before reading.
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, (DWORD)text.size() + 4096)) return;
    DWORD written = 0;
    BOOL wrote = WriteFile(writeEnd, text.data(), (DWORD)text.size(), &written, nullptr);
    // Must precede load(): with the write end still open, the reader would wait for more instead
    // of seeing the end.
    CloseHandle(writeEnd);
    document = new XmlDocument(readEnd);
    complete = wrote && written == text.size() && document->load();
    CloseHandle(readEnd);
}

ParsedCatalog::~ParsedCatalog() { delete document; }

XmlNode* ParsedCatalog::element(const XmlNode* parent, const char* tag) {
    if (!parent) return nullptr;
    return parent->findChild(Element, tag);
}

XmlNode* ParsedCatalog::path(std::initializer_list<const char*> tags) const {
    XmlNode* node = root();
    // A missing tag gives null, which element() passes on through the remaining tags.
    for (const char* tag : tags) node = element(node, tag);
    return node;
}
