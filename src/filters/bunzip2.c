// bunzip2.exe: the plug-in's decompressor for bzip2 catalogs. Reads bzip2
// data from standard input to its end and writes the decompressed bytes to
// standard output, stream after stream.
//
// As gunzip.exe: a successful run writes nothing else; bad input gives one
// line on standard error and exit code 1; output that can no longer be
// written ends the program at once with exit code 1 and no message.
//
// After a complete stream: zero bytes up to the end are padding and are
// ignored; anything else must be another stream ("BZh"), so bytes that are
// not bzip2 data are an error and never pass as OK.
#include <bzlib.h>
#include <string.h>

#include "filter_io.h"

typedef enum { InStream, AfterStream, InPadding } Place;

typedef struct {
    bz_stream stream;
    BOOL streamOpen;  // BZ2_bzDecompressInit done, BZ2_bzDecompressEnd not yet
    FilterInput input;
    FilterOutput output;
    Place place;
} Bunzip2;

static int fail(const char* message) { return filterFail("bunzip2: ", message, ""); }

// The library calls this when its own consistency checks fail, with a code
// of 1001 to 1007; it must not return.
void bz_internal_error(int code) {
    char number[12];
    char* digit = number + sizeof number - 1;
    *digit = '\0';
    unsigned value = (unsigned)code;
    do *--digit = (char)('0' + value % 10);
    while (value /= 10);
    filterFail("bunzip2: ", "internal error ", digit);
    filterExit(1);
}

static BOOL openStream(Bunzip2* bunzip2) {
    if (bunzip2->streamOpen) BZ2_bzDecompressEnd(&bunzip2->stream);
    memset(&bunzip2->stream, 0, sizeof bunzip2->stream);
    bunzip2->streamOpen = BZ2_bzDecompressInit(&bunzip2->stream, 0, 0) == BZ_OK;
    bunzip2->place = InStream;
    return bunzip2->streamOpen;
}

static int failForStatus(int status) {
    if (status == BZ_MEM_ERROR) return fail("out of memory");
    if (status == BZ_DATA_ERROR_MAGIC) return fail("stdin: not in bzip2 format");
    return fail("stdin: data integrity (CRC) error in data");
}

// One decompress call into the free part of the output chunk; 0 to go on,
// otherwise the exit code.
static int decompressStep(Bunzip2* bunzip2) {
    bz_stream* stream = &bunzip2->stream;
    FilterOutput* output = &bunzip2->output;
    stream->next_out = (char*)output->bytes + output->used;
    stream->avail_out = FilterChunkSize - output->used;
    unsigned before = stream->avail_out;
    int status = BZ2_bzDecompress(stream);
    output->used = FilterChunkSize - stream->avail_out;
    if (output->used == FilterChunkSize && !filterFlush(output)) return 1;
    if (status == BZ_STREAM_END) {
        bunzip2->place = AfterStream;
        return 0;
    }
    if (status != BZ_OK) return failForStatus(status);
    // BZ_OK with no input left and nothing written: the stream waits for more.
    if (stream->avail_in == 0 && stream->avail_out == before && bunzip2->input.ended)
        return fail("stdin: unexpected end of file");
    return 0;
}

// The stream's input: the unread rest of the chunk, or the next chunk.
static void refill(Bunzip2* bunzip2) {
    bz_stream* stream = &bunzip2->stream;
    if (stream->avail_in || bunzip2->input.ended) return;
    stream->avail_in = filterRead(&bunzip2->input);
    stream->next_in = (char*)bunzip2->input.bytes;
}

// After a stream: padding, or a stream that begins with the next byte.
static int whatFollows(Bunzip2* bunzip2) {
    bz_stream* stream = &bunzip2->stream;
    if (bunzip2->place == AfterStream && *stream->next_in == 0) bunzip2->place = InPadding;
    if (bunzip2->place == AfterStream && *stream->next_in != 'B')
        return fail("stdin: trailing garbage after the compressed data");
    if (bunzip2->place == InPadding) {
        if (!filterAllZero((const unsigned char*)stream->next_in, stream->avail_in))
            return fail("stdin: trailing garbage after the compressed data");
        stream->avail_in = 0;
        return 0;
    }
    // The new stream starts with what is left of the input.
    char* next = stream->next_in;
    unsigned available = stream->avail_in;
    if (!openStream(bunzip2)) return fail("out of memory");
    stream->next_in = next;
    stream->avail_in = available;
    return 0;
}

static int decompress(Bunzip2* bunzip2) {
    bz_stream* stream = &bunzip2->stream;
    for (;;) {
        refill(bunzip2);
        if (bunzip2->place != InStream) {
            if (stream->avail_in == 0) {
                if (bunzip2->input.ended) break;
                continue;
            }
            int code = whatFollows(bunzip2);
            if (code) return code;
            if (bunzip2->place != InStream) continue;
        }
        int code = decompressStep(bunzip2);
        if (code) return code;
    }
    return filterFlush(&bunzip2->output) ? 0 : 1;
}

int main(void) {
    // Static: the two chunks are too large for the stack.
    static Bunzip2 bunzip2;
    filterStart(&bunzip2.input, &bunzip2.output);
    if (!openStream(&bunzip2)) return fail("out of memory");
    int code = decompress(&bunzip2);
    BZ2_bzDecompressEnd(&bunzip2.stream);
    return code;
}
