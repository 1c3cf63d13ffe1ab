// The fields of an entry: where each comes from in the catalog, and the one
// line a column shows of it.
#include "catalog/entry_fields.h"

#include "catalog/entry_records.h"
#include "xml/xml_document.h"

#include <string.h>

const FieldInfo entryFields[FieldCount] = {
    {"Comment", false},     {"Category", false}, {"Disc", false},       {"Disc number", true},
    {"Disc type", false},   {"Disc owner", false}, {"Lent to", false},  {"Artist", false},
    {"Title", false},       {"Album", false},    {"Year", true},        {"Track", true},
    {"Tag comment", false}, {"Media info", false}, {"Photo", false}, {"Stored", false},
};

const XmlNode* mediaOf(const XmlNode* entry) {
    for (const XmlNode* node = entry; node && node->type == Element; node = node->parent)
        if (classifyNode(node, KindMedia)) return node;
    return nullptr;
}

// An element's text is its first text child; a CDATA section is text too.
static const char* textOf(const XmlNode* element) {
    if (!element) return nullptr;
    for (const XmlNode* child = element->firstChild; child; child = child->next)
        if (child->type == Text || child->type == CData) return child->value;
    return nullptr;
}

// The first child of `type` of each name in `names`, into `found`. The
// cataloguing programs write these names in lower case; like attribute names
// they are matched byte for byte (the linguistic comparison would cost a call
// per child).
static void findFirst(const XmlNode* parent, NodeType type, const char* const* names, const XmlNode** found,
                      int count) {
    for (int i = 0; i < count; ++i) found[i] = nullptr;
    if (!parent) return;
    for (const XmlNode* child = parent->firstChild; child; child = child->next) {
        if (child->type != type || !child->name) continue;
        for (int i = 0; i < count; ++i)
            if (!found[i] && sameText(child->name, names[i])) found[i] = child;
    }
}

static const char* valueOf(const XmlNode* attribute) { return attribute ? attribute->value : nullptr; }

// Whether the element holds any text or stored bytes: a thumbnail or contents
// whose hex did not read is not there.
static bool holdsStored(const XmlNode* element) {
    for (const XmlNode* child = element ? element->firstChild : nullptr; child; child = child->next)
        if (child->type == StoredBytes || child->type == Text || child->type == CData) return true;
    return false;
}

// "thumbnail, contents, archive list" and every part of it, by a bit for
// each: the texts are constants, so the field's source needs no storage.
static const char* storedText(bool thumbnail, bool contents, bool archiveList) {
    static const char* const texts[8] = {nullptr,
                                         "thumbnail",
                                         "contents",
                                         "thumbnail, contents",
                                         "archive list",
                                         "thumbnail, archive list",
                                         "contents, archive list",
                                         "thumbnail, contents, archive list"};
    return texts[(thumbnail ? 1 : 0) | (contents ? 2 : 0) | (archiveList ? 4 : 0)];
}

FieldSources sourcesOf(const XmlNode* entry, const XmlNode* media) {
    static const char* const elements[] = {"comment", "category", "mp3tag", "fileinfo", "exif",
                                           "thumb", "content", "archivecontent"};
    static const char* const tagAttributes[] = {"artist", "title", "album", "year", "tnum"};
    static const char* const discAttributes[] = {"name", "number", "type", "owner"};
    static const char* const discElements[] = {"borrow"};
    const XmlNode *own[8], *tag[5], *disc[4], *borrow;
    findFirst(entry && entry->type == Element ? entry : nullptr, Element, elements, own, 8);
    findFirst(own[2], Attribute, tagAttributes, tag, 5);
    findFirst(media, Attribute, discAttributes, disc, 4);
    findFirst(media, Element, discElements, &borrow, 1);
    FieldSources sources;
    sources.text[FieldComment] = textOf(own[0]);
    sources.text[FieldCategory] = textOf(own[1]);
    sources.text[FieldDisc] = valueOf(disc[0]);
    sources.text[FieldDiscNumber] = valueOf(disc[1]);
    sources.text[FieldDiscType] = valueOf(disc[2]);
    sources.text[FieldDiscOwner] = valueOf(disc[3]);
    sources.text[FieldLentTo] = textOf(borrow);
    sources.text[FieldArtist] = valueOf(tag[0]);
    sources.text[FieldTitle] = valueOf(tag[1]);
    sources.text[FieldAlbum] = valueOf(tag[2]);
    sources.text[FieldYear] = valueOf(tag[3]);
    sources.text[FieldTrack] = valueOf(tag[4]);
    sources.text[FieldTagComment] = textOf(own[2]);
    sources.text[FieldMediaInfo] = textOf(own[3]);
    sources.text[FieldPhoto] = textOf(own[4]);
    sources.text[FieldStored] = storedText(holdsStored(own[5]), holdsStored(own[6]), holdsStored(own[7]));
    return sources;
}

static bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }
static bool isLineBreak(char byte) { return byte == '\r' || byte == '\n'; }
static bool isSpace(char byte) { return isBlank(byte) || isLineBreak(byte); }
static bool isContinuationByte(char byte) { return ((unsigned char)byte & 0xC0) == 0x80; }

// Appends as many of `count` bytes as fit with the terminator; false when
// not all of them fit.
static bool put(char* target, int32_t capacity, int32_t* length, const char* bytes, int32_t count) {
    int32_t room = capacity - 1 - *length;
    bool fits = count <= room;
    if (!fits) count = room;
    memcpy(target + *length, bytes, count);
    *length += count;
    return fits;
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
            const char* word = at;
            while (*at && !isSpace(*at)) ++at;
            cut = !put(target, capacity, &length, word, (int32_t)(at - word));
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
