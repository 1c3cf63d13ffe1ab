/*
 * Feeds a text through an anonymous pipe into an XmlDocument that it owns, then looks up elements
 * in the tree.
 */
#include "parsed_catalog.h"

#include <windows.h>

#include "platform/owned_handle.h"

ParsedCatalog::ParsedCatalog(const std::string& text) {
    os::HandleOrNull readEnd, writeEnd;
    // The whole text fits the pipe's buffer, so it can be written before reading.
    if (!CreatePipe(readEnd.receive(), writeEnd.receive(), nullptr, (DWORD)text.size() + 4096)) return;
    DWORD written = 0;
    BOOL wrote = WriteFile(writeEnd.get(), text.data(), (DWORD)text.size(), &written, nullptr);
    // Closing the only write end lets the reader meet end of file after the text instead of
    // waiting.
    writeEnd.reset();
    document = new XmlDocument(readEnd.get());
    complete = wrote && written == text.size() && document->load();
}

ParsedCatalog::~ParsedCatalog() { delete document; }

XmlNode* ParsedCatalog::element(const XmlNode* parent, const char* tag) {
    if (!parent) return nullptr;
    return parent->findChild(Element, tag);
}

XmlNode* ParsedCatalog::path(std::initializer_list<const char*> tags) const {
    XmlNode* node = root();
    // After a miss, node stays null through the remaining tags.
    for (const char* tag : tags) node = element(node, tag);
    return node;
}
