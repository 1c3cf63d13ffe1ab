// Load and its guard against the heap running out, and the byte source: the
// input read in 64 KiB chunks.
#include <stdlib.h>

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
    for (char*& name : reader->recentNames) name = nullptr;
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
