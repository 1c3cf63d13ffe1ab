// The encoding a catalog's XML declaration names, and the single-byte
// encodings whose bytes the reader converts to UTF-8 as it reads them, so
// that every name in the tree is UTF-8 whatever the catalog was saved in.
#pragma once

#include <stdint.h>

// How the reader took the text, by the declaration at its start.
enum EncodingUse : int32_t {
    EncodingAsUtf8 = 0,      // no declaration, or one naming UTF-8: read as it is
    EncodingConverted,       // a single-byte encoding, converted to UTF-8
    EncodingNotConverted,    // another encoding: read as UTF-8 all the same
    EncodingNotOnSystem,     // a single-byte encoding the system has no table for: read as UTF-8
};

enum : uint32_t {
    LongestEncodingName = 40,  // longer names are no encoding this reader knows
    // The declaration is looked for in the input's first bytes only; one
    // that does not end within them is read as any other instruction.
    DeclarationLimit = 1024,
};

// The declaration's encoding, as the reader found it and used it.
struct DeclaredEncoding {
    EncodingUse use;
    char name[LongestEncodingName + 1];  // as declared; "" when none is
};

// Where the declaration at the start of `bytes` ends and what it names.
struct DeclarationScan {
    bool complete;        // "<?xml ... ?>" found whole, or the text does not begin with one
    uint32_t end;         // the offset after its "?>"; 0 when there is none
    char encoding[LongestEncodingName + 1];  // "" when it names none (or one too long)
};
// Looks at the first `count` bytes of the input. Incomplete when they could
// be the start of a declaration that has not ended yet.
DeclarationScan scanDeclaration(const unsigned char* bytes, uint32_t count);
// The same for `count` bytes whose first `scanned` gave an incomplete scan:
// it reads the bytes before `scanned` again only once a declaration could
// have ended after them, as a reader that takes the input in small pieces
// needs.
DeclarationScan continueDeclarationScan(const unsigned char* bytes, uint32_t scanned, uint32_t count);

// A single-byte encoding: its Windows code page and its name for iconv.
struct SingleByteEncoding {
    uint16_t codePage;
    const char* name;
};
// Every encoding converted, `count` of them.
const SingleByteEncoding* singleByteEncodings(uint32_t& count);
// The encoding `declared` names, any letter case, punctuation ignored as
// iconv does ("ISO_8859-1", "iso88591", "Latin1", "CP1252" ...); null for
// UTF-8 and any encoding this reader does not convert.
const SingleByteEncoding* findSingleByteEncoding(const char* declared);
// True for the names of UTF-8 ("UTF-8", "utf8"), which need no conversion.
bool namesUtf8(const char* declared);

// Each byte's UTF-8 form: up to three bytes, packed from the lowest byte.
struct ByteToUtf8Table {
    uint32_t bytes[256];
    uint8_t length[256];
};
// Fills the table from the system's own tables: the lower half is ASCII,
// the upper half as the system converts it; bytes it has no character for
// become U+FFFD. False when the system has no table for the encoding.
bool buildByteTable(const SingleByteEncoding& encoding, ByteToUtf8Table& table);
