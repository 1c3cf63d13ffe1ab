// The one-thread decoder: see bunzip2_serial.h and bunzip2.c.
//
// After a complete stream: zero bytes up to the end are padding and are
// ignored; anything else must be another stream ("BZh"), so bytes that are
// not bzip2 data are an error and never pass as OK.
#include "bunzip2_serial.h"

#include <bzlib.h>
#include <string.h>

// The decoder's private state, for taking up a stream in its middle: its bit
// buffer and its running combined CRC. The library is built from this very
// source (src/filters/CMakeLists.txt), so the layout is the one compiled in.
#include <bzlib_private.h>

typedef enum { InStream, AfterStream, InPadding } Place;

typedef struct {
    bz_stream stream;
    BOOL streamOpen;  // BZ2_bzDecompressInit done, BZ2_bzDecompressEnd not yet
    SerialSource* source;
    BOOL ended;       // the source gave 0: no more input comes
    FilterOutput* output;
    Place place;
} Serial;

int bunzip2Fail(const char* message) { return filterFail("bunzip2: ", message, ""); }

static BOOL openStream(Serial* serial) {
    if (serial->streamOpen) BZ2_bzDecompressEnd(&serial->stream);
    memset(&serial->stream, 0, sizeof serial->stream);
    serial->streamOpen = BZ2_bzDecompressInit(&serial->stream, 0, 0) == BZ_OK;
    serial->place = InStream;
    return serial->streamOpen;
}

static int failForStatus(int status) {
    if (status == BZ_MEM_ERROR) return bunzip2Fail("out of memory");
    if (status == BZ_DATA_ERROR_MAGIC) return bunzip2Fail("stdin: not in bzip2 format");
    return bunzip2Fail("stdin: data integrity (CRC) error in data");
}

// One decompress call into the free part of the output chunk; 0 to go on,
// otherwise the exit code.
static int decompressStep(Serial* serial) {
    bz_stream* stream = &serial->stream;
    FilterOutput* output = serial->output;
    stream->next_out = (char*)output->bytes + output->used;
    stream->avail_out = FilterChunkSize - output->used;
    unsigned before = stream->avail_out;
    int status = BZ2_bzDecompress(stream);
    output->used = FilterChunkSize - stream->avail_out;
    if (output->used == FilterChunkSize && !filterFlush(output)) return 1;
    if (status == BZ_STREAM_END) {
        serial->place = AfterStream;
        return 0;
    }
    if (status != BZ_OK) return failForStatus(status);
    // BZ_OK with no input left and nothing written: the stream waits for more.
    if (stream->avail_in == 0 && stream->avail_out == before && serial->ended)
        return bunzip2Fail("stdin: unexpected end of file");
    return 0;
}

// The stream's input: the unread rest of the source's bytes, or the next ones.
static void refill(Serial* serial) {
    bz_stream* stream = &serial->stream;
    if (stream->avail_in || serial->ended) return;
    const unsigned char* bytes = NULL;
    stream->avail_in = serial->source->read(serial->source->context, &bytes);
    stream->next_in = (char*)bytes;
    if (!stream->avail_in) serial->ended = TRUE;
}

// After a stream: padding, or a stream that begins with the next byte.
static int whatFollows(Serial* serial) {
    bz_stream* stream = &serial->stream;
    if (serial->place == AfterStream && *stream->next_in == 0) serial->place = InPadding;
    if (serial->place == AfterStream && *stream->next_in != 'B')
        return bunzip2Fail("stdin: trailing garbage after the compressed data");
    if (serial->place == InPadding) {
        if (!filterAllZero((const unsigned char*)stream->next_in, stream->avail_in))
            return bunzip2Fail("stdin: trailing garbage after the compressed data");
        stream->avail_in = 0;
        return 0;
    }
    // The new stream starts with what is left of the input.
    char* next = stream->next_in;
    unsigned available = stream->avail_in;
    if (!openStream(serial)) return bunzip2Fail("out of memory");
    stream->next_in = next;
    stream->avail_in = available;
    return 0;
}

// Takes up a stream at a mark: the decoder reads a header of the stream's
// block size, which leaves it at the first mark with an empty bit buffer;
// the bits of the mark's first byte that belong to the mark go into that
// buffer, and the source's bytes follow as they are, so that the stream's
// end falls on the input's own byte boundary.
static int resumeStream(Serial* serial, const StreamResumption* resume) {
    bz_stream* stream = &serial->stream;
    char header[4] = {'B', 'Z', 'h', (char)('0' + resume->level)};
    stream->next_in = header;
    stream->avail_in = sizeof header;
    stream->next_out = (char*)serial->output->bytes;
    stream->avail_out = FilterChunkSize;
    int status = BZ2_bzDecompress(stream);
    DState* state = (DState*)stream->state;
    if (status != BZ_OK || stream->avail_in || state->bsLive) return failForStatus(status == BZ_OK ? BZ_DATA_ERROR : status);
    state->calculatedCombinedCRC = resume->combinedCrc;
    stream->avail_in = 0;
    unsigned bitInByte = (unsigned)(resume->startBit % 8);
    if (bitInByte == 0) return 0;
    refill(serial);
    if (!stream->avail_in) return bunzip2Fail("stdin: unexpected end of file");
    state->bsBuff = (unsigned char)*stream->next_in & ((1u << (8 - bitInByte)) - 1);
    state->bsLive = (int)(8 - bitInByte);
    ++stream->next_in;
    --stream->avail_in;
    return 0;
}

static int decompress(Serial* serial) {
    bz_stream* stream = &serial->stream;
    for (;;) {
        refill(serial);
        if (serial->place != InStream) {
            if (stream->avail_in == 0) {
                if (serial->ended) break;
                continue;
            }
            int code = whatFollows(serial);
            if (code) return code;
            if (serial->place != InStream) continue;
        }
        int code = decompressStep(serial);
        if (code) return code;
    }
    return filterFlush(serial->output) ? 0 : 1;
}

int serialDecompress(SerialSource* source, FilterOutput* output, const StreamResumption* resume) {
    Serial serial;
    memset(&serial, 0, sizeof serial);
    serial.source = source;
    serial.output = output;
    if (!openStream(&serial)) return bunzip2Fail("out of memory");
    int code = resume ? resumeStream(&serial, resume) : 0;
    if (!code) code = decompress(&serial);
    BZ2_bzDecompressEnd(&serial.stream);
    return code;
}
