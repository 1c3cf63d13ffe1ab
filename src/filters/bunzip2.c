// bunzip2.exe: the plug-in's decompressor for bzip2 catalogs. Reads bzip2
// data from standard input to its end and writes the decompressed bytes to
// standard output, stream after stream.
//
// As gunzip.exe: a successful run writes nothing else; bad input gives one
// line on standard error and exit code 1; output that can no longer be
// written ends the program at once with exit code 1 and no message.
//
// The blocks are decoded on as many threads as there are cores, at most
// MaxDecoderThreads (bunzip2_parallel.c); with one core, on the calling
// thread alone (bunzip2_serial.c). VEXAL1_BUNZIP2_THREADS=1..8 sets the
// number, for tests and measurements.
#include <stdlib.h>

#include "bunzip2_parallel.h"
#include "bunzip2_serial.h"
#include "filter_io.h"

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

static unsigned decoderThreads(void) {
    const char* forced = getenv("VEXAL1_BUNZIP2_THREADS");
    if (forced && forced[0] >= '1' && forced[0] <= '0' + MaxDecoderThreads && !forced[1])
        return (unsigned)(forced[0] - '0');
    DWORD cores = filterCoreCount();
    return cores < 1 ? 1 : cores > MaxDecoderThreads ? MaxDecoderThreads : cores;
}

static DWORD readStandardInput(void* context, const unsigned char** bytes) {
    FilterInput* input = context;
    DWORD got = filterRead(input);
    *bytes = input->bytes;
    return got;
}

int main(void) {
    // Static: the two chunks are too large for the stack.
    static FilterInput input;
    static FilterOutput output;
    filterStart(&input, &output);
    unsigned threads = decoderThreads();
    if (threads > 1) {
        int code = parallelDecompress(threads, &input, &output);
        if (code >= 0) return code;
    }
    SerialSource source = {readStandardInput, &input};
    return serialDecompress(&source, &output, NULL);
}
