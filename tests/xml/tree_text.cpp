#include "tree_text.h"

#include "xml/xml_document.h"

// Escapes by table rather than by formatting: the reader's fuzz target
// prints every tree it reads.
std::string escapedBytes(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char byte : bytes) {
        if (byte < 0x20 || byte >= 0x7F || byte == '\\') {
            const char escaped[] = {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
            text.append(escaped, sizeof escaped);
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

static void appendLabel(std::string& text, const XmlNode* node) {
    static const char letters[] = "DEATCB?PM?Y";  // indexed by NodeType
    int type = node->type;
    text += (type >= 0 && type <= 10) ? letters[type] : '?';
    text += '(';
    if (type == StoredBytes) {  // in upper-case hex, as catalogs store them
        static const char digits[] = "0123456789ABCDEF";
        StoredRun run = storedBytesOf(node);
        for (uint32_t at = 0; at < run.length; ++at) text += digits[run.bytes[at] >> 4], text += digits[run.bytes[at] & 15];
        text += ')';
        return;
    }
    if (node->name) text += escapedBytes(node->name);
    if (node->type == Attribute && node->value) text += '=';
    if (node->value) text += escapedBytes(node->value);
    text += ')';
}

std::string treeText(const XmlNode* parent) {
    std::string text;
    const XmlNode* node = parent->firstChild;
    while (node) {
        appendLabel(text, node);
        if (node->firstChild) {
            text += '[';
            node = node->firstChild;
            continue;
        }
        // Climb until a node with a following sibling, closing brackets.
        while (node != parent && !node->next) {
            node = node->parent;
            if (node != parent) text += ']';
        }
        if (node == parent) break;
        text += ',';
        node = node->next;
    }
    return text;
}
