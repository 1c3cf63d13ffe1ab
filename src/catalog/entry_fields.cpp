// The fields of an entry: where each comes from in the catalog, and the one
// line a column shows of it.
#include "catalog/entry_fields.h"

#include "catalog/entry_records.h"
#include "xml/xml_document.h"

const FieldInfo entryFields[FieldCount] = {
    {"Comment", false},     {"Category", false}, {"Disc", false},       {"Disc number", true},
    {"Disc type", false},   {"Disc owner", false}, {"Lent to", false},  {"Artist", false},
    {"Title", false},       {"Album", false},    {"Year", true},        {"Track", true},
    {"Tag comment", false}, {"Media info", false}, {"Photo", false},
};

const XmlNode* mediaOf(const XmlNode* entry) {
    for (const XmlNode* node = entry; node && node->type == Element; node = node->parent)
        if (classifyNode(node, KindMedia)) return node;
    return nullptr;
}

// The cataloguing programs write these names in lower case; like attribute
// names they are matched byte for byte, which also keeps a lookup per cell
// cheap (the linguistic comparison costs a call per child).
static const char* attributeOf(const XmlNode* element, const char* name) {
    const XmlNode* attribute = element ? element->findChild(Attribute, name) : nullptr;
    return attribute ? attribute->value : nullptr;
}

// An element's text is its first text child; a CDATA section is text too.
static const char* textOf(const XmlNode* element) {
    if (!element) return nullptr;
    for (const XmlNode* child = element->firstChild; child; child = child->next)
        if (child->type == Text || child->type == CData) return child->value;
    return nullptr;
}

static const char* childText(const XmlNode* element, const char* name) {
    return element ? textOf(element->findChild(Element, name)) : nullptr;
}

static const char* tagAttribute(const XmlNode* entry, const char* name) {
    return attributeOf(entry->findChild(Element, "mp3tag"), name);
}

const char* fieldSource(const XmlNode* entry, const XmlNode* media, EntryField field) {
    if (!entry || entry->type != Element) return nullptr;
    switch (field) {
    case FieldComment: return childText(entry, "comment");
    case FieldCategory: return childText(entry, "category");
    case FieldDisc: return attributeOf(media, "name");
    case FieldDiscNumber: return attributeOf(media, "number");
    case FieldDiscType: return attributeOf(media, "type");
    case FieldDiscOwner: return attributeOf(media, "owner");
    case FieldLentTo: return childText(media, "borrow");
    case FieldArtist: return tagAttribute(entry, "artist");
    case FieldTitle: return tagAttribute(entry, "title");
    case FieldAlbum: return tagAttribute(entry, "album");
    case FieldYear: return tagAttribute(entry, "year");
    case FieldTrack: return tagAttribute(entry, "tnum");
    case FieldTagComment: return childText(entry, "mp3tag");
    case FieldMediaInfo: return childText(entry, "fileinfo");
    case FieldPhoto: return childText(entry, "exif");
    default: return nullptr;
    }
}

static bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }
static bool isLineBreak(char byte) { return byte == '\r' || byte == '\n'; }
static bool isSpace(char byte) { return isBlank(byte) || isLineBreak(byte); }
static bool isContinuationByte(char byte) { return ((unsigned char)byte & 0xC0) == 0x80; }

// Appends `count` bytes if they fit with the terminator; false when not.
static bool put(char* target, int32_t capacity, int32_t* length, const char* bytes, int32_t count) {
    if (*length + count > capacity - 1) return false;
    for (int32_t i = 0; i < count; ++i) target[(*length)++] = bytes[i];
    return true;
}

// The length of the longest start of `text` that ends with a whole UTF-8 character.
static int32_t wholeCharacters(const char* text, int32_t length) {
    int32_t start = length;
    while (start > 0 && isContinuationByte(text[start - 1])) --start;
    if (start == 0) return length;
    unsigned char lead = (unsigned char)text[start - 1];
    int32_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length - (start - 1) < needed ? start - 1 : length;
}

int32_t oneLine(const char* text, char* target, int32_t capacity) {
    if (capacity <= 0) return 0;
    int32_t length = 0;
    bool cut = false;
    const char* at = text;
    while (isSpace(*at)) ++at;
    while (*at && !cut) {
        if (!isSpace(*at)) {
            cut = !put(target, capacity, &length, at++, 1);
            continue;
        }
        const char* run = at;
        bool breaks = false;
        while (isSpace(*at)) breaks |= isLineBreak(*at++);
        if (!*at) break;  // blanks at the end go
        cut = breaks ? !put(target, capacity, &length, " / ", 3)
                     : !put(target, capacity, &length, run, (int32_t)(at - run));
    }
    if (cut) length = wholeCharacters(target, length);
    target[length] = '\0';
    return length;
}

bool wholeNumber(const char* text, int32_t* value) {
    if (!text) return false;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (!*text) return false;
    int64_t number = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        number = number * 10 + (*text - '0');
        if (number > (int64_t)INT32_MAX + 1) return false;
    }
    if (negative) number = -number;
    if (number > INT32_MAX || number < INT32_MIN) return false;
    *value = (int32_t)number;
    return true;
}
