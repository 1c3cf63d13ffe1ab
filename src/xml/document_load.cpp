// Load and its guard against the heap running out, and the byte source: the
// input read in 64 KiB chunks, converted to UTF-8 where the declaration names
// a single-byte encoding.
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

// The document's kept reader started again, or a new one: null without a heap
// or without memory for the reader.
MarkupReader* startReader(XmlDocument& document) {
    if (!document.heap) return nullptr;
    MarkupReader* reader = document.spareReader;
    if (!reader) return MarkupReader::create(document);
    document.spareReader = nullptr;
    reader->start(document);
    return reader;
}

}  // namespace

// The reader's state lives in the runtime's heap rather than on this frame:
// after the jump back it still tells how far the reader got. The pointer is
// volatile so that the jump back finds it in memory, not in a register that
// setjmp may not have kept (gcc warns of it under AddressSanitizer).
bool XmlDocument::load() {
    recordStop(*this, StopNone, 0);
    MarkupReader* const volatile reader = startReader(*this);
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
    if (keepsReader) {
        reader->finish();
        spareReader = reader;
    } else {
        reader->destroy();
    }
    return complete;
}

MarkupReader* MarkupReader::create(XmlDocument& document) {
    MarkupReader* reader = static_cast<MarkupReader*>(malloc(sizeof(MarkupReader)));
    if (!reader) return nullptr;
    reader->decoding = nullptr;
    reader->spareDecoding = nullptr;
    reader->kept.data = nullptr;
    reader->kept.capacity = 0;
    reader->start(document);
    return reader;
}

// The buffer's bytes are never read before a read has written them. A kept
// reader keeps its kept-text buffer's memory too; only its contents go.
void MarkupReader::start(XmlDocument& document) {
    this->document = &document;
    input = document.input;
    position = 0;
    filled = 0;
    chunkStart = 0;
    textStart = 0;
    for (RecentName& name : recentNames) name = RecentName{nullptr, 0};
    kept.clear();
}

// A kept reader keeps the conversion too, table and all: building a table
// asks the system for each of 128 bytes.
void MarkupReader::finish() {
    if (decoding) spareDecoding = decoding;  // startDecoding took any earlier one
    decoding = nullptr;
}

bool MarkupReader::read() {
    if (!readChunk()) {
        stopAt(StopEmptyInput, 0, nullptr);
        return false;
    }
    takeDeclaration();
    return parse();
}

void MarkupReader::takeDeclaration() {
    DeclarationScan scan = scanDeclaration(buffer, filled);
    while (!scan.complete && filled < DeclarationLimit) {
        uint32_t delivered = 0;
        if (!os::readInput(input, buffer + filled, DeclarationLimit - filled, &delivered) || delivered == 0) break;
        uint32_t scanned = filled;
        filled += delivered;
        scan = continueDeclarationScan(buffer, scanned, filled);
    }
    DeclaredEncoding& declared = document->encoding;
    memcpy(declared.name, scan.encoding, sizeof declared.name);
    if (!scan.encoding[0] || namesUtf8(scan.encoding)) {
        declared.use = EncodingAsUtf8;
        return;
    }
    const SingleByteEncoding* encoding = findSingleByteEncoding(scan.encoding);
    if (!encoding) {
        declared.use = EncodingNotConverted;
        return;
    }
    declared.use = startDecoding(*encoding, scan.end) ? EncodingConverted : EncodingNotOnSystem;
}

// The chunk read so far, declaration included, becomes the first raw chunk.
// Without memory for the conversion the text is read as UTF-8, as it would
// be without a declaration.
bool MarkupReader::startDecoding(const SingleByteEncoding& encoding, uint32_t declarationEnd) {
    ByteDecoding* made = spareDecoding;
    spareDecoding = nullptr;
    if (!made) {
        made = static_cast<ByteDecoding*>(malloc(sizeof(ByteDecoding)));
        if (!made) return false;
        made->tableOf = nullptr;
    }
    if (made->tableOf != &encoding) {
        made->tableOf = nullptr;
        if (!buildByteTable(encoding, made->table)) {
            free(made);
            return false;
        }
        made->tableOf = &encoding;
    }
    memcpy(made->raw, buffer, filled);
    made->rawFilled = filled;
    made->keptAsRead = declarationEnd;
    made->mappedRaw = made->mappedDecoded = 0;
    // The declaration stays where it is in the buffer; what follows it is converted.
    filled = declarationEnd + made->convert(declarationEnd, buffer + declarationEnd);
    decoding = made;
    return true;
}

// A short read is normal (pipes deliver what they have); a failed read and an
// empty one both mean the end of the input. The offsets of a stop build on
// chunkStart, kept here once per chunk rather than per byte.
bool MarkupReader::readChunk() {
    chunkStart += decoding ? decoding->rawFilled : filled;
    textStart += filled;
    position = 0;
    filled = 0;
    uint32_t delivered = 0;
    unsigned char* target = decoding ? decoding->raw : buffer;
    if (decoding) decoding->rawFilled = 0;
    if (!os::readInput(input, target, ReadBufferSize, &delivered) || delivered == 0) return false;
    if (!decoding) {
        filled = delivered;
        return true;
    }
    decoding->rawFilled = delivered;
    decoding->keptAsRead = 0;
    decoding->mappedRaw = decoding->mappedDecoded = 0;
    filled = decoding->convert(0, buffer);
    return true;
}

// ASCII, most of any catalog, is copied as it is, eight bytes at a time
// where all eight are; every other byte writes its three table bytes and
// moves on by its length.
uint32_t ByteDecoding::convert(uint32_t from, unsigned char* to) const {
    const uint64_t highBits = 0x8080808080808080ull;
    unsigned char* const start = to;
    const unsigned char* at = raw + from;
    const unsigned char* const end = raw + rawFilled;
    while (at != end) {
        uint64_t eight = 0;
        if (end - at >= 8) memcpy(&eight, at, 8);
        if (end - at >= 8 && (eight & highBits) == 0) {
            memcpy(to, &eight, 8);
            at += 8;
            to += 8;
            continue;
        }
        unsigned char byte = *at++;
        if (byte < 0x80) {
            *to++ = byte;
            continue;
        }
        uint32_t packed = table.bytes[byte];
        to[0] = (unsigned char)packed;
        to[1] = (unsigned char)(packed >> 8);
        to[2] = (unsigned char)(packed >> 16);
        to += table.length[byte];
    }
    return (uint32_t)(to - start);
}

// Walks raw from the last place mapped, or from the chunk's start when
// `decoded` lies before it; past the chunk's end it counts on by one.
uint32_t ByteDecoding::rawPosition(uint32_t decoded) {
    if (decoded < mappedDecoded) mappedRaw = mappedDecoded = 0;
    while (mappedRaw < rawFilled) {
        uint32_t length = mappedRaw < keptAsRead ? 1 : table.length[raw[mappedRaw]];
        if (mappedDecoded + length > decoded) return mappedRaw;
        mappedDecoded += length;
        ++mappedRaw;
    }
    return mappedRaw + (decoded - mappedDecoded);
}
