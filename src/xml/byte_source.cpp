// Load and its guard against the heap running out, the byte source (the input
// read in 64 KiB chunks), and finished tokens turned into decoded strings in
// the document heap.
#include <stdlib.h>
#include <string.h>

#include "xml/markup_reader.h"

// --- Running out of memory ---
//
// The document heap leaves through the armed exit when it cannot grow (see
// document_heap.h), which would otherwise end the host; load arms it for its
// own run alone.

namespace {

void recordStop(XmlDocument& document, LoadStop reason, uint64_t offset) {
    document.stop = reason;
    document.stopOffset = offset;
    document.stopNode = nullptr;
}

}  // namespace

// The reader's state lives in the runtime's heap rather than on this frame:
// after the jump back it still tells how far the reader got.
bool XmlDocument::load() {
    recordStop(*this, StopNone, 0);
    MarkupReader* reader = heap ? MarkupReader::create(*this) : nullptr;
    if (!reader) {  // no heap (see the constructor) or no read buffer: nothing can be stored
        recordStop(*this, StopNoMemory, 0);
        return false;
    }
    OutOfMemoryExit exit;
    bool complete = false;
    if (!armOutOfMemoryExit(exit)) {
        recordStop(*this, StopNoMemory, 0);
    } else {
        if (setjmp(exit.resume) == 0) {
            complete = reader->read();
        } else {
            complete = false;
            recordStop(*this, StopNoMemory, reader->nextByteOffset());
        }
        disarmOutOfMemoryExit(exit);
    }
    free(reader);
    return complete;
}

MarkupReader* MarkupReader::create(XmlDocument& document) {
    MarkupReader* reader = static_cast<MarkupReader*>(malloc(sizeof(MarkupReader)));
    if (!reader) return nullptr;
    reader->document = &document;
    reader->input = document.input;
    reader->position = 0;
    reader->filled = 0;
    reader->chunkStart = 0;
    return reader;
}

bool MarkupReader::read() {
    if (readChunk()) return parse();
    stopAt(StopEmptyInput, 0, nullptr);
    return false;
}

// A short read is normal (pipes deliver what they have); a failed read and an
// empty one both mean the end of the input. The offsets of a stop build on
// chunkStart, kept here once per chunk rather than per byte.
bool MarkupReader::readChunk() {
    chunkStart += filled;
    position = 0;
    filled = 0;
    uint32_t delivered = 0;
    if (!readInput(input, buffer, ReadBufferSize, &delivered) || delivered == 0) return false;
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

char* finishToken(XmlDocument& document, uint32_t& length, unsigned char* data) {
    length = decodeEntities(data, length);
    char* text = static_cast<char*>(allocateBlock(document.heap, length + 1));
    // A loop rather than memcpy: tokens are a few bytes long, and the call to
    // the runtime costs more than the copy.
    for (uint32_t index = 0; index < length; ++index) text[index] = static_cast<char>(data[index]);
    text[length] = 0;
    return text;
}
