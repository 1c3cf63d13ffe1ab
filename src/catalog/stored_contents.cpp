// Stored contents of file entries, and how a copy of them is named.
#include "catalog/stored_contents.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "catalog/entry_records.h"
#include "catalog/time_markers.h"

// Takes the bytes stored under a file entry out of the tree as copies, and judges whether they are
// the whole file. The copy functions find a direct child element by name, take its first run of
// stored bytes and duplicate it with malloc, so the result does not depend on the tree. For
// contents, the entry's size text is compared with the stored length; nameAsStart can mark a file
// name as holding just the beginning.
const XmlNode* storedElement(const XmlNode* entry, const char* name) {
    if (!entry) return nullptr;
    for (const XmlNode* child = entry->firstChild; child; child = child->next)
        if (child->type == Element && child->name && sameText(child->name, name)) return child;
    return nullptr;
}

StoredRun storedRunOf(const XmlNode* element) {
    for (const XmlNode* child = element ? element->firstChild : nullptr; child; child = child->next)
        if (child->type == StoredBytes) return storedBytesOf(child);
    return storedBytesOf(nullptr);
}

static const char* attributeText(const XmlNode* entry, const char* name) {
    const XmlNode* attribute = entry->findChild(Attribute, name);
    return attribute ? attribute->value : nullptr;
}

// Clearing the pointer makes a second release harmless.
void StoredCopy::release() {
    free(bytes);
    bytes = nullptr;
}

bool copyStoredContents(const XmlNode* entry, StoredCopy* copy) {
    // Set before the first return, so release may follow a failure too; the other fields are
    // filled in only on success.
    copy->bytes = nullptr;
    if (!classifyNode(entry, KindFile)) return false;
    StoredRun run = storedRunOf(storedElement(entry, "content"));
    if (!run.bytes) return false;
    // malloc(0) may return null, which would make an empty content look like a failed allocation.
    copy->bytes = static_cast<unsigned char*>(malloc(run.length ? run.length : 1));
    if (!copy->bytes) return false;
    memcpy(copy->bytes, run.bytes, run.length);
    copy->length = run.length;
    const char* size = attributeText(entry, "size");
    copy->whole = size && isWholeFile(size, run.length);
    copy->written = NoTime;
    const char* time = attributeText(entry, "time");
    if (time && !readTime(time, &copy->written)) copy->written = NoTime;
    return true;
}

unsigned char* copyStoredThumbnail(const XmlNode* entry, uint32_t* length) {
    if (!classifyNode(entry, KindFile)) return nullptr;
    StoredRun run = storedRunOf(storedElement(entry, "thumb"));
    // Unlike contents, an empty thumbnail counts as none.
    if (!run.bytes || run.length == 0) return nullptr;
    unsigned char* bytes = static_cast<unsigned char*>(malloc(run.length));
    if (!bytes) return nullptr;
    memcpy(bytes, run.bytes, run.length);
    *length = run.length;
    return bytes;
}

// The size text's figure, "1.50" of "1.50 Kb" (a decimal comma read as a
// point), and its unit's first letter.
static bool splitSize(const char* text, char* figure, int capacity, char* unit) {
    int length = 0;
    for (; (*text >= '0' && *text <= '9') || *text == '.' || *text == ','; ++text) {
        if (length + 1 >= capacity) return false;
        figure[length++] = *text == ',' ? '.' : *text;
    }
    figure[length] = 0;
    while (*text == ' ') ++text;
    *unit = *text;
    return length > 0 && *unit;
}

// Compares the figures as text with two decimals, so a match is no proof of equality to the byte:
// at a factor of 1024, both 1536 and 1540 bytes give "1.50". A figure written "1.5" does not
// match.
bool isWholeFile(const char* sizeText, uint64_t length) {
    char figure[32], unit = 0;
    if (!splitSize(sizeText, figure, sizeof figure, &unit)) return false;
    char written[48];
    snprintf(written, sizeof written, "%.2f", (double)length / unitFactor(unit));
    return strcmp(figure, written) == 0;
}

bool nameAsStart(WCHAR* path, int capacity, uint32_t length) {
    int total = os::unitLength(path);
    int nameStart = total;
    while (nameStart > 0 && path[nameStart - 1] != '\\' && path[nameStart - 1] != '/') --nameStart;
    int extension = total;
    // Stops short of the name's first character, so ".profile" has no extension and the note goes
    // at its end.
    for (int at = total - 1; at > nameStart; --at)
        if (path[at] == '.') {
            extension = at;
            break;
        }
    char note[48];
    int noteLength = snprintf(note, sizeof note, " (first %u bytes)", (unsigned)length);
    // Checked before the path is touched, so false leaves it unchanged; equality fails because the
    // terminator needs a unit.
    if (total + noteLength >= capacity) return false;
    // The extra unit moved is the terminator. For "a.txt" and 1024 the five units from the dot on
    // shift by 19, giving "a (first 1024 bytes).txt".
    memmove(path + extension + noteLength, path + extension, (total - extension + 1) * sizeof(WCHAR));
    for (int at = 0; at < noteLength; ++at) path[extension + at] = (WCHAR)note[at];
    return true;
}
