// Finding the declared encoding, the names it may go by, and the table that
// turns each of its bytes into UTF-8.
#include "xml/declared_encoding.h"

#include <string.h>

#include "platform/platform.h"
#include "xml/xml_document.h"

namespace {

// The encodings converted: ISO-8859-1 to -16 (there is no -12), whose Windows
// code pages are 28590 + the part's number, windows-1250 to -1258 and US-ASCII.
const SingleByteEncoding encodings[] = {
    {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},  {28600, "ISO-8859-10"}, {28601, "ISO-8859-11"}, {28603, "ISO-8859-13"},
    {28604, "ISO-8859-14"}, {28605, "ISO-8859-15"}, {28606, "ISO-8859-16"},
    {1250, "WINDOWS-1250"}, {1251, "WINDOWS-1251"}, {1252, "WINDOWS-1252"}, {1253, "WINDOWS-1253"},
    {1254, "WINDOWS-1254"}, {1255, "WINDOWS-1255"}, {1256, "WINDOWS-1256"}, {1257, "WINDOWS-1257"},
    {1258, "WINDOWS-1258"}, {20127, "US-ASCII"},
};

struct Alias {
    const char* name;  // lower case, letters and digits only
    uint16_t codePage;
};

// The names of the IANA character-set registry and those iconv takes, each
// reduced as names are compared: lower case, without "-", "_", ":", "." or
// blanks. The plain names ("iso88592", "windows1250", "cp1250") come first.
const Alias aliases[] = {
    {"iso88591", 28591}, {"iso885911987", 28591}, {"isoir100", 28591}, {"latin1", 28591}, {"l1", 28591},
    {"ibm819", 28591}, {"cp819", 28591}, {"csisolatin1", 28591}, {"cp28591", 28591},
    {"iso88592", 28592}, {"iso885921987", 28592}, {"isoir101", 28592}, {"latin2", 28592}, {"l2", 28592},
    {"csisolatin2", 28592}, {"cp28592", 28592},
    {"iso88593", 28593}, {"iso885931988", 28593}, {"isoir109", 28593}, {"latin3", 28593}, {"l3", 28593},
    {"csisolatin3", 28593}, {"cp28593", 28593},
    {"iso88594", 28594}, {"iso885941988", 28594}, {"isoir110", 28594}, {"latin4", 28594}, {"l4", 28594},
    {"csisolatin4", 28594}, {"cp28594", 28594},
    {"iso88595", 28595}, {"iso885951988", 28595}, {"isoir144", 28595}, {"cyrillic", 28595},
    {"csisolatincyrillic", 28595}, {"cp28595", 28595},
    {"iso88596", 28596}, {"iso885961987", 28596}, {"isoir127", 28596}, {"ecma114", 28596}, {"asmo708", 28596},
    {"arabic", 28596}, {"csisolatinarabic", 28596}, {"cp28596", 28596},
    {"iso88597", 28597}, {"iso885971987", 28597}, {"iso885972003", 28597}, {"isoir126", 28597},
    {"elot928", 28597}, {"ecma118", 28597}, {"greek", 28597}, {"greek8", 28597}, {"csisolatingreek", 28597},
    {"cp28597", 28597},
    {"iso88598", 28598}, {"iso885981988", 28598}, {"isoir138", 28598}, {"hebrew", 28598},
    {"csisolatinhebrew", 28598}, {"cp28598", 28598},
    {"iso88599", 28599}, {"iso885991989", 28599}, {"isoir148", 28599}, {"latin5", 28599}, {"l5", 28599},
    {"csisolatin5", 28599}, {"cp28599", 28599},
    {"iso885910", 28600}, {"iso8859101992", 28600}, {"isoir157", 28600}, {"latin6", 28600}, {"l6", 28600},
    {"csisolatin6", 28600},
    {"iso885911", 28601},
    {"iso885913", 28603}, {"isoir179", 28603}, {"latin7", 28603}, {"l7", 28603}, {"csiso885913", 28603},
    {"cp28603", 28603},
    {"iso885914", 28604}, {"iso8859141998", 28604}, {"isoir199", 28604}, {"latin8", 28604}, {"l8", 28604},
    {"isoceltic", 28604}, {"csiso885914", 28604},
    {"iso885915", 28605}, {"isoir203", 28605}, {"latin9", 28605}, {"latin0", 28605}, {"csiso885915", 28605},
    {"cp28605", 28605},
    {"iso885916", 28606}, {"iso8859162001", 28606}, {"isoir226", 28606}, {"latin10", 28606}, {"l10", 28606},
    {"csiso885916", 28606},
    {"windows1250", 1250}, {"cp1250", 1250}, {"xcp1250", 1250}, {"cswindows1250", 1250},
    {"windows1251", 1251}, {"cp1251", 1251}, {"xcp1251", 1251}, {"cswindows1251", 1251},
    {"windows1252", 1252}, {"cp1252", 1252}, {"xcp1252", 1252}, {"cswindows1252", 1252},
    {"windows1253", 1253}, {"cp1253", 1253}, {"xcp1253", 1253}, {"cswindows1253", 1253},
    {"windows1254", 1254}, {"cp1254", 1254}, {"xcp1254", 1254}, {"cswindows1254", 1254},
    {"windows1255", 1255}, {"cp1255", 1255}, {"xcp1255", 1255}, {"cswindows1255", 1255},
    {"windows1256", 1256}, {"cp1256", 1256}, {"xcp1256", 1256}, {"cswindows1256", 1256},
    {"windows1257", 1257}, {"cp1257", 1257}, {"xcp1257", 1257}, {"cswindows1257", 1257},
    {"windows1258", 1258}, {"cp1258", 1258}, {"xcp1258", 1258}, {"cswindows1258", 1258},
    {"usascii", 20127}, {"ascii", 20127}, {"us", 20127}, {"iso646us", 20127}, {"ansix341968", 20127},
    {"ansix341986", 20127}, {"isoir6", 20127}, {"iso646irv1991", 20127}, {"cp367", 20127},
    {"ibm367", 20127}, {"csascii", 20127}, {"cp20127", 20127},
};

// Byte-for-byte equality of `count` bytes, inline: the few bytes compared
// cost less than a call, and a fuzz target's runtime hands every memcmp and
// strcmp to its comparison tracing.
bool sameBytes(const void* left, const void* right, uint32_t count) {
    const unsigned char* one = static_cast<const unsigned char*>(left);
    const unsigned char* other = static_cast<const unsigned char*>(right);
    for (uint32_t at = 0; at < count; ++at)
        if (one[at] != other[at]) return false;
    return true;
}

// `name` reduced for comparison: lower case, letters and digits only.
void reduce(const char* name, char reduced[LongestEncodingName + 1]) {
    int length = 0;
    for (; *name && length < (int)LongestEncodingName; ++name) {
        char letter = *name;
        if (letter >= 'A' && letter <= 'Z') letter += 'a' - 'A';
        if ((letter >= 'a' && letter <= 'z') || (letter >= '0' && letter <= '9')) reduced[length++] = letter;
    }
    reduced[length] = 0;
}

bool isSpace(unsigned char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }

// The characters XML allows in an encoding's name.
bool isNameByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '.' || byte == '_' || byte == '-';
}

// The value of `encoding = "..."` inside the declaration's bytes [from, end),
// into `name`; "" when there is none or it is no valid name.
void findEncodingValue(const unsigned char* from, const unsigned char* end, char name[LongestEncodingName + 1]) {
    static const char keyword[] = "encoding";
    const uint32_t keywordLength = sizeof keyword - 1;
    name[0] = 0;
    // Each place of the keyword's first letter, as memchr finds them, is a
    // candidate: a long declaration holds few.
    for (const unsigned char* at = from; at + keywordLength <= end; ++at) {
        at = static_cast<const unsigned char*>(memchr(at, keyword[0], end - at - keywordLength + 1));
        if (!at) return;
        if (!isSpace(at[-1]) || !sameBytes(at, keyword, keywordLength)) continue;
        const unsigned char* next = at + keywordLength;
        while (next < end && isSpace(*next)) ++next;
        if (next == end || *next != '=') continue;
        ++next;
        while (next < end && isSpace(*next)) ++next;
        if (next == end || (*next != '"' && *next != '\'')) return;
        unsigned char quote = *next++;
        uint32_t length = 0;
        while (next < end && *next != quote && isNameByte(*next) && length < LongestEncodingName)
            name[length++] = (char)*next++;
        // Only a whole name in its quotes counts.
        name[next < end && *next == quote ? length : 0] = 0;
        return;
    }
}

// What a declaration opens with.
const char opening[] = "<?xml";
const uint32_t openingLength = sizeof opening - 1;

// The offset of the first "?>" that starts in [from, count - 1), or count
// when there is none. memchr finds each "?", which a declaration's bytes
// hold few of.
uint32_t findDeclarationEnd(const unsigned char* bytes, uint32_t from, uint32_t count) {
    while (from + 1 < count) {
        const void* mark = memchr(bytes + from, '?', count - 1 - from);
        if (!mark) break;
        from = uint32_t(static_cast<const unsigned char*>(mark) - bytes);
        if (bytes[from + 1] == '>') return from;
        ++from;
    }
    return count;
}

}  // namespace

DeclarationScan scanDeclaration(const unsigned char* bytes, uint32_t count) {
    DeclarationScan scan = {true, 0, {0}};
    if (count > DeclarationLimit) count = DeclarationLimit;  // the same on every input, however it is read
    uint32_t compared = count < openingLength ? count : openingLength;
    // Its first two bytes rule out nearly every other text without a call.
    bool mayOpen = (compared < 1 || bytes[0] == '<') && (compared < 2 || bytes[1] == '?');
    if (!mayOpen || !sameBytes(bytes, opening, compared)) return scan;
    if (count <= openingLength) {
        scan.complete = count == 0;  // what came so far may begin one
        return scan;
    }
    if (!isSpace(bytes[openingLength])) return scan;  // another instruction, such as "<?xml-stylesheet"
    uint32_t at = findDeclarationEnd(bytes, openingLength, count);
    if (at == count) {
        scan.complete = false;
        return scan;
    }
    scan.end = at + 2;
    findEncodingValue(bytes + openingLength, bytes + at, scan.encoding);
    return scan;
}

// Past the opening and the blank after it, the bytes scanned before hold no
// "?>": only one that ends in the new bytes can end the declaration, and
// until one does the scan gives what it gave.
DeclarationScan continueDeclarationScan(const unsigned char* bytes, uint32_t scanned, uint32_t count) {
    if (count > DeclarationLimit) count = DeclarationLimit;
    if (scanned > DeclarationLimit) scanned = DeclarationLimit;
    if (scanned > openingLength && scanned < count && findDeclarationEnd(bytes, scanned - 1, count) == count)
        return DeclarationScan{false, 0, {0}};
    return scanDeclaration(bytes, count);
}

const SingleByteEncoding* singleByteEncodings(uint32_t& count) {
    count = sizeof encodings / sizeof encodings[0];
    return encodings;
}

const SingleByteEncoding* findSingleByteEncoding(const char* declared) {
    char reduced[LongestEncodingName + 1];
    reduce(declared, reduced);
    // A name's first two letters rule out nearly every alias at once. (An
    // alias and a name that share a first letter both go on to a second
    // byte, if only the terminator.)
    for (const Alias& alias : aliases) {
        if (alias.name[0] != reduced[0] || alias.name[1] != reduced[1] || !sameText(alias.name, reduced)) continue;
        for (const SingleByteEncoding& encoding : encodings)
            if (encoding.codePage == alias.codePage) return &encoding;
    }
    return nullptr;
}

bool namesUtf8(const char* declared) {
    char reduced[LongestEncodingName + 1];
    reduce(declared, reduced);
    return sameText(reduced, "utf8");
}

namespace {

enum : uint32_t { ReplacementCharacter = 0xFFFD };

// What the system gives for a byte of the upper half that stands for no
// character, as it was checked under Wine and with glibc's iconv:
// - Windows fills the windows-125x code pages' unassigned bytes (0x81 in
//   1252, 0x98 in 1251 ...) with the C1 control of the same value, where
//   iconv has none; ISO-8859's 0x80 to 0x9F are those controls in both.
// - Windows' US-ASCII (20127) strips the eighth bit (0xC1 gives "A"), where
//   iconv has none: no byte of the upper half stands for ASCII.
// - What either has no character for (Windows: MB_ERR_INVALID_CHARS, iconv:
//   EILSEQ) comes as os::NoCharacter.
// All of them become U+FFFD. The systems' tables still differ in a few
// bytes: Wine's ISO-8859-7 has U+02BD/U+02BC at 0xA1/0xA2 (iconv U+2018,
// U+2019) and no 0xA4, 0xA5, 0xAA (iconv's 2003 edition has them); its
// ISO-8859-8 has U+203E at 0xAF (iconv U+00AF) and no 0xFD, 0xFE; its 1255
// has U+05BA at 0xCA, which iconv lacks. Windows has no code page for
// ISO-8859-10, -11, -14 and -16 (28600, 28601, 28604, 28606), nor has Wine.
uint32_t characterOf(const SingleByteEncoding& encoding, unsigned byte, uint32_t given) {
    bool windowsCodePage = encoding.codePage >= 1250 && encoding.codePage <= 1258;
    if (given == os::NoCharacter || given < 0x80 || given > 0x10FFFF) return ReplacementCharacter;
    if (given >= 0xD800 && given <= 0xDFFF) return ReplacementCharacter;
    if (windowsCodePage && given == byte && byte <= 0x9F) return ReplacementCharacter;
    return given;
}

// The UTF-8 form of `character` (0x80 or above, no surrogate) packed from
// its lowest byte; gives its length, 2 or 3 (the tables hold nothing above
// U+FFFF).
uint8_t packUtf8(uint32_t character, uint32_t* packed) {
    if (character < 0x800) {
        *packed = (0xC0 | character >> 6) | (0x80 | (character & 0x3F)) << 8;
        return 2;
    }
    *packed = (0xE0 | character >> 12) | (0x80 | (character >> 6 & 0x3F)) << 8 | (0x80 | (character & 0x3F)) << 16;
    return 3;
}

}  // namespace

bool buildByteTable(const SingleByteEncoding& encoding, ByteToUtf8Table& table) {
    uint32_t upperHalf[128];
    if (!os::singleByteCharacters(encoding.codePage, encoding.name, upperHalf)) return false;
    // The markup itself is ASCII, and every encoding here agrees with it on
    // the lower half: those bytes pass unchanged whatever the system says.
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        table.bytes[byte] = byte;
        table.length[byte] = 1;
    }
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
        uint32_t character = characterOf(encoding, byte, upperHalf[byte - 0x80]);
        if (character > 0xFFFF) character = ReplacementCharacter;  // no single-byte table reaches past it
        table.length[byte] = packUtf8(character, &table.bytes[byte]);
    }
    return true;
}
