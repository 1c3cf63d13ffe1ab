// The byte source: the input read in 64 KiB chunks, and finished tokens turned
// into decoded strings in the document heap.
#include <stdlib.h>
#include <string.h>

#include "xml/xml_document.h"

bool XmlDocument::load() {
    stopAt(StopNone, 0, nullptr);
    chunkStart = 0;
    if (!heap) {  // see the constructor: nothing could be stored
        stopAt(StopNoMemory, 0, nullptr);
        return false;
    }
    buffer = static_cast<unsigned char*>(malloc(ReadBufferSize));
    if (!buffer) {
        stopAt(StopNoMemory, 0, nullptr);
        return false;
    }
    bool complete = false;
    if (readChunk())
        complete = parse();
    else
        stopAt(StopEmptyInput, 0, nullptr);
    free(buffer);
    buffer = nullptr;
    position = 0;
    filled = 0;
    return complete;
}

// A short read is normal (pipes deliver what they have); a failed read and an
// empty one both mean the end of the input. The offsets of a stop build on
// chunkStart, kept here once per chunk rather than per byte.
bool XmlDocument::readChunk() {
    chunkStart += filled;
    position = 0;
    filled = 0;
    DWORD delivered = 0;
    if (!ReadFile(input, buffer, ReadBufferSize, &delivered, nullptr) || delivered == 0) return false;
    filled = delivered;
    return true;
}

// The character that a named reference stands for, or -1 for any other name.
static int entityCharacter(const unsigned char* name, uint32_t length) {
    switch (length) {
    case 2:
        if (name[1] != 't') return -1;
        if (name[0] == 'g') return '>';
        if (name[0] == 'l') return '<';
        return -1;
    case 3:
        return memcmp(name, "amp", 3) == 0 ? '&' : -1;
    case 4:
        return memcmp(name, "quot", 4) == 0 ? '"' : -1;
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
uint32_t decodeEntities(unsigned char* run, uint32_t count) {
    const unsigned char* firstAmpersand = findByte(run, run + count, '&');
    if (firstAmpersand == run + count) return count;
    uint32_t read = firstAmpersand - run;
    uint32_t write = read;
    while (read < count) {
        unsigned char byte = run[read++];
        if (byte == '&') {
            // Only the first ";" counts, and no name is longer than four bytes,
            // so a ";" further away than that can match nothing.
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
        }
        run[write++] = byte;
    }
    return write;
}

char* XmlDocument::finishToken(uint32_t& length, unsigned char* data) {
    length = decodeEntities(data, length);
    char* text = static_cast<char*>(
        HeapAlloc(heap, HEAP_GENERATE_EXCEPTIONS | HEAP_NO_SERIALIZE, length + 1));
    // A loop rather than memcpy: tokens are a few bytes long, and the call to
    // the runtime costs more than the copy.
    for (uint32_t index = 0; index < length; ++index) text[index] = static_cast<char>(data[index]);
    text[length] = 0;
    return text;
}
