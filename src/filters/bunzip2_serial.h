// The one-thread bzip2 decoder of bunzip2: libbzip2's stream decoder over a
// source of compressed bytes, stream after stream, with the messages and exit
// codes of bunzip2 (see bunzip2.c). The parallel decoder falls back to it,
// and it can then take up a stream in the middle, at a block's first bit.
#pragma once

#include <stdint.h>

#include "filter_io.h"

// Where the compressed bytes come from: standard input, or what the parallel
// decoder's reader has read of it.
typedef struct {
    // The next bytes, valid until the next call; 0 at the end of the input.
    DWORD (*read)(void* context, const unsigned char** bytes);
    void* context;
} SerialSource;

// A stream taken up in its middle: the source's first byte is the one that
// holds bit `startBit`, the first bit of a block or end-of-stream mark.
typedef struct {
    uint64_t startBit;      // in the whole input; only its place in its byte counts
    unsigned level;         // the stream's block size digit, 1 to 9
    uint32_t combinedCrc;   // of the stream's blocks before that bit
} StreamResumption;

// Decompresses the source to `output` and flushes it; gives the exit code.
// `resume` is NULL to begin at the first byte of a stream.
int serialDecompress(SerialSource* source, FilterOutput* output, const StreamResumption* resume);

int bunzip2Fail(const char* message);
