// Finished tokens: the four named entity references decoded in place, and the
// result copied into a terminated string of the document heap (storeToken,
// inline in markup_reader.h).
#include <string.h>

#include "xml/markup_reader.h"

// The character that a named reference stands for, or -1 for any other name.
static int entityCharacter(const unsigned char* name, uint32_t length) {
    switch (length) {
    case 2:
        if (name[1] != 't') return -1;
        if (name[0] == 'g') return '>';
        if (name[0] == 'l') return '<';
        return -1;
    // Byte by byte rather than by memcmp, which a fuzz target's runtime
    // hands to its comparison tracing.
    case 3:
        return name[0] == 'a' && name[1] == 'm' && name[2] == 'p' ? '&' : -1;
    case 4:
        return name[0] == 'q' && name[1] == 'u' && name[2] == 'o' && name[3] == 't' ? '"' : -1;
    }
    return -1;
}

enum : uint32_t { LongestEntityName = 4 };

// The first byte equal to wanted in [from, end), or end: an inline loop, as
// the runs searched are a few bytes long.
static const unsigned char* findByte(const unsigned char* from, const unsigned char* end,
                                     unsigned char wanted) {
    while (from != end && *from != wanted) ++from;
    return from;
}

// One pass from left to right; a decoded character is never looked at again.
// A text may be thousands of bytes long with few "&" in it, or none, as most
// tokens: each is looked for with memchr, and the bytes between them move
// down whole.
uint32_t decodeEntities(unsigned char* run, uint32_t count) {
    const void* firstAmpersand = count ? memchr(run, '&', count) : nullptr;
    if (!firstAmpersand) return count;
    uint32_t read = static_cast<const unsigned char*>(firstAmpersand) - run;
    uint32_t write = read;
    while (read < count) {
        if (run[read] != '&') {
            const void* ampersand = memchr(run + read, '&', count - read);
            uint32_t runEnd = ampersand ? static_cast<const unsigned char*>(ampersand) - run : count;
            memmove(run + write, run + read, runEnd - read);
            write += runEnd - read;
            read = runEnd;
            continue;
        }
        // At an "&". Only the first ";" counts, and no name is longer than
        // four bytes, so a ";" further away than that can match nothing.
        unsigned char byte = run[read++];
        uint32_t window = count - read;
        if (window > LongestEntityName + 1) window = LongestEntityName + 1;
        const unsigned char* semicolon = findByte(run + read, run + read + window, ';');
        if (semicolon != run + read + window) {
            int character = entityCharacter(run + read, semicolon - (run + read));
            if (character >= 0) {
                byte = static_cast<unsigned char>(character);
                read = semicolon - run + 1;
            }
        }
        run[write++] = byte;
    }
    return write;
}

char* finishToken(XmlDocument& document, uint32_t& length, unsigned char* data) {
    length = decodeEntities(data, length);
    return storeToken(document, data, length);
}
