// The catalog vocabulary and the directory-entry record of one element.
#include "catalog/entry_records.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "catalog/time_markers.h"
#include "xml/xml_document.h"

enum : DWORD { FileNameUnits = MAX_PATH };


struct VocabularyWord {
    EntryKind kind;
    const char* word;
};

// The element kinds in the order they are tested.
static const VocabularyWord ElementWords[] = {
    {KindCatalog, "catalog"},
    {KindMedia, "media"},
    {KindDirectory, "directory"},
    {KindFile, "file"},
};

// Element names are matched with the platform's locale-aware, case-sensitive
// comparison. Characters that the comparison ignores in the thread's locale
// (such as the ANSI soft hyphen) are ignored here too: we keep the platform's
// rule as it is rather than add a second, byte-exact one beside it.
//
// The comparison is slow (under Wine it builds sort keys on every call), and a
// listing classifies every sibling it passes. A byte-identical name is equal
// under it too, and no name equals two of the words, which differ in letters
// that count, so a first pass over the words byte for byte settles the usual
// case; only a name that is none of them byte for byte takes the linguistic
// pass, in the same order, with the same result as that pass alone.
static EntryKind elementKind(const char* name, uintptr_t wanted) {
    for (const VocabularyWord& entry : ElementWords)
        if ((wanted & entry.kind) && sameText(name, entry.word)) return entry.kind;
    for (const VocabularyWord& entry : ElementWords)
        if ((wanted & entry.kind) && os::compareNames(name, entry.word) == 0) return entry.kind;
    return 0;
}

EntryKind classifyNode(const XmlNode* node, uintptr_t wanted) {
    if (!node) return 0;
    wanted &= 0xFF;
    if ((wanted & KindDocument) && node->type == Document) return KindDocument;
    if (node->type != Element || !node->name) return 0;
    return elementKind(node->name, wanted);
}

bool hasKind(const XmlNode* node, uintptr_t wanted) {
    return classifyNode(node, wanted) != 0;
}

// The value of the element's first attribute of this name; null when the
// attribute is missing or was written without a value.
static const char* attributeValue(const XmlNode* node, const char* name) {
    const XmlNode* attribute = node->findChild(Attribute, name);
    return attribute ? attribute->value : nullptr;
}

// The bytes a unit letter stands for: binary units, as cataloguing programs
// count them (their K is 1024 bytes), and b or B for bytes.
double unitFactor(char unit) {
    switch (unit) {
    case 'T': return 1099511627776.0;  // 1024^4
    case 'G': return 1073741824.0;
    case 'M': return 1048576.0;
    case 'K': return 1024.0;
    default: return 1.0;
    }
}

// A count of bytes is a whole number and is read exactly, up to 2^63 - 1: a
// float holds whole numbers exactly only up to 2^24. Takes decimal digits
// with an optional "+" and a fraction, which is dropped, as the float rule
// truncates; any other form (a sign, an exponent, inf) is left to that rule,
// as is a number of 2^63 or more, which it refuses.
static bool readWholeBytes(const char* text, uint64_t* bytes) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    if (*text == '+') ++text;
    const uint64_t largest = 9223372036854775807ull;  // 2^63 - 1
    uint64_t value = 0;
    const char* digits = text;
    for (; *text >= '0' && *text <= '9'; ++text) {
        unsigned digit = *text - '0';
        if (value > (largest - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (text == digits) return false;
    if (*text == '.')
        while (*++text >= '0' && *text <= '9') {
        }
    if (*text == 'e' || *text == 'E' || *text == 'x' || *text == 'X') return false;
    *bytes = value;
    return true;
}

bool readSize(const char* text, uint64_t* bytes) {
    // The comma is replaced in a copy. Attribute values hold at most 4,000
    // bytes, so for every listed entry the copy fits on the stack; only longer
    // text, which other callers may pass, is copied to the heap.
    char local[LongestText + 1];
    size_t length = strlen(text);
    char* copy = length < sizeof local ? local : static_cast<char*>(malloc(length + 1));
    if (!copy) return false;
    memcpy(copy, text, length + 1);
    char* comma = strchr(copy, ',');
    if (comma) *comma = '.';

    float value = 0;
    char unit[2] = {0, 0};
    bool read = sscanf(copy, "%f %1[KMGTbB]", &value, unit) == 2;
    bool whole = read && (unit[0] == 'b' || unit[0] == 'B') && readWholeBytes(copy, bytes);
    if (copy != local) free(copy);
    if (!read) return false;
    if (whole) return true;

    // A float times a power of two up to 2^40 is exact in double precision.
    double product = (double)value * unitFactor(unit[0]);
    const double limit = 9223372036854775808.0;  // 2^63
    // A negative size, one beyond the signed 64-bit range and NaN are no size.
    if (!(product >= 0 && product < limit)) return false;
    *bytes = (uint64_t)(int64_t)product;
    return true;
}

// Reads the form catalogs write, such as 2003-07-14 18:30:00: six runs of one
// to four digits with exactly these separators. For such text the formatted
// read below gives the same six numbers, only several times slower, and times
// are read for every listed entry. Anything else is left to the formatted read.
static bool readUsualTime(const char* text, WORD* fields[6]) {
    static const char separators[6] = {'-', '-', ' ', ':', ':', '\0'};
    for (int field = 0; field < 6; ++field) {
        unsigned value = 0;
        int digits = 0;
        while (*text >= '0' && *text <= '9' && digits < 5) value = value * 10 + (unsigned)(*text++ - '0'), ++digits;
        if (digits == 0 || digits > 4) return false;
        if (field < 5 && *text++ != separators[field]) return false;
        *fields[field] = (WORD)value;
    }
    return true;
}

bool readTime(const char* text, FILETIME* utc) {
    SYSTEMTIME local = {};
    WORD* fields[6] = {&local.wYear, &local.wMonth, &local.wDay, &local.wHour, &local.wMinute, &local.wSecond};
    if (!readUsualTime(text, fields) &&
        sscanf(text, "%hu-%hu-%hu %hu:%hu:%hu", fields[0], fields[1], fields[2], fields[3], fields[4],
               fields[5]) != 6)
        return false;
    // Converted into a temporary so that a failed conversion leaves the caller's value.
    FILETIME converted;
    if (!os::localTimeToUtc(local, &converted)) return false;
    *utc = converted;
    return true;
}

// Converts the UTF-8 name into the record, cut after 259 units. The platform
// fills the buffer as far as it reaches when the name does not fit (checked
// under Wine as on Windows); a pair of surrogates cut in half loses its high
// half too, so the name never ends in half a character.
static void storeName(const char* name, WCHAR* fileName) {
    if (!name) {
        fileName[0] = 0;
        return;
    }
    bool cut = false;
    int units = os::utf8ToUtf16(name, -1, fileName, FileNameUnits, &cut);
    fileName[FileNameUnits - 1] = 0;
    if (units != 0) return;
    if (!cut) {
        fileName[0] = 0;
        return;
    }
    if (IS_HIGH_SURROGATE(fileName[FileNameUnits - 2])) fileName[FileNameUnits - 2] = 0;
}

bool fillFindData(const XmlNode* node, WIN32_FIND_DATAW* record) {
    if (!node) return false;
    bool isFile = classifyNode(node, KindFile) != 0;
    record->dwFileAttributes = isFile ? 0 : FILE_ATTRIBUTE_DIRECTORY;
    record->ftLastWriteTime = NoTime;
    record->nFileSizeHigh = 0;
    record->nFileSizeLow = 0;

    const char* time = attributeValue(node, "time");
    if (time) readTime(time, &record->ftLastWriteTime);

    const char* size = isFile ? attributeValue(node, "size") : nullptr;
    uint64_t bytes;
    if (size && readSize(size, &bytes)) {
        record->nFileSizeHigh = (DWORD)(bytes >> 32);
        record->nFileSizeLow = (DWORD)bytes;
    }

    storeName(attributeValue(node, "name"), record->cFileName);
    record->cAlternateFileName[0] = 0;
    return true;
}
