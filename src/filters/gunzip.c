// gunzip.exe: the plug-in's decompressor for gzip catalogs. Reads gzip data
// from standard input to its end and writes the decompressed bytes to
// standard output, member after member.
//
// The plug-in reads standard output and standard error through one pipe, so
// a successful run writes nothing else; bad input gives one line on standard
// error and exit code 1. When the output can no longer be written (the reader
// has gone away) the program ends at once with exit code 1 and says nothing,
// as there is no one left to read it.
//
// After a complete member: zero bytes up to the end are padding, as tape and
// block devices leave it, and are ignored; anything else must be another
// member, so bytes that are not gzip data are an error and never pass as OK.
#include <zlib.h>

#include "filter_io.h"

typedef enum { InMember, AfterMember, InPadding } Place;

typedef struct {
    z_stream stream;
    FilterInput input;
    FilterOutput output;
    Place place;
} Gunzip;

static int fail(const char* message) { return filterFail("gunzip: ", message, ""); }

// After a member: padding, another member, or bytes that are neither.
static int chooseWhatFollows(Gunzip* gunzip) {
    unsigned char next = *gunzip->stream.next_in;
    if (next == 0) {
        gunzip->place = InPadding;
    } else if (next == 0x1F) {
        inflateReset(&gunzip->stream);
        gunzip->place = InMember;
    } else {
        return fail("stdin: trailing garbage after the compressed data");
    }
    return 0;
}

// One inflate call into the free part of the output chunk; 0 to go on,
// otherwise the exit code.
static int inflateStep(Gunzip* gunzip) {
    z_stream* stream = &gunzip->stream;
    FilterOutput* output = &gunzip->output;
    stream->next_out = output->bytes + output->used;
    stream->avail_out = FilterChunkSize - output->used;
    int status = inflate(stream, Z_NO_FLUSH);
    output->used = FilterChunkSize - stream->avail_out;
    if (output->used == FilterChunkSize && !filterFlush(output)) return 1;
    if (status == Z_STREAM_END) {
        gunzip->place = AfterMember;
        return 0;
    }
    if (status == Z_OK) return 0;
    // No progress: the input has run out, or needs to be read again.
    if (status == Z_BUF_ERROR) return gunzip->input.ended ? fail("stdin: unexpected end of file") : 0;
    if (status == Z_MEM_ERROR) return fail("out of memory");
    return filterFail("gunzip: ", "stdin: invalid compressed data--",
                      stream->msg ? stream->msg : "format violated");
}

static int decompress(Gunzip* gunzip) {
    z_stream* stream = &gunzip->stream;
    for (;;) {
        if (stream->avail_in == 0 && !gunzip->input.ended) {
            stream->avail_in = filterRead(&gunzip->input);
            stream->next_in = gunzip->input.bytes;
        }
        if (gunzip->place != InMember) {
            if (stream->avail_in == 0) {
                if (gunzip->input.ended) break;
                continue;
            }
            if (gunzip->place == AfterMember && chooseWhatFollows(gunzip)) return 1;
            if (gunzip->place == InPadding) {
                if (!filterAllZero(stream->next_in, stream->avail_in))
                    return fail("stdin: trailing garbage after the compressed data");
                stream->avail_in = 0;
                continue;
            }
        }
        int code = inflateStep(gunzip);
        if (code) return code;
    }
    return filterFlush(&gunzip->output) ? 0 : 1;
}

int main(void) {
    // Static: the two chunks are too large for the stack.
    static Gunzip gunzip;
    filterStart(&gunzip.input, &gunzip.output);
    if (inflateInit2(&gunzip.stream, 16 + MAX_WBITS) != Z_OK) return fail("out of memory");
    int code = decompress(&gunzip);
    inflateEnd(&gunzip.stream);
    return code;
}
