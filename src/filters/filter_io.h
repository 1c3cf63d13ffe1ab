// What both decompressors share: standard input read in chunks to its end,
// standard output written in whole chunks, and the one line on standard error.
#pragma once

// The types of the platform the filter is built for (windows/ or posix/).
#include "filter_types.h"
#include "platform/pipe_size.h"

// Reads and writes go in pieces of the plug-in's pipe size.
enum { FilterChunkSize = PipeChunkBytes };

typedef struct {
    HANDLE source;
    BOOL ended;  // a read gave nothing or failed: no more input comes
    unsigned char bytes[FilterChunkSize];
} FilterInput;

// Output collects in `bytes` and goes out in pieces of FilterChunkSize, the
// rest at the end: the reader sees few, large writes.
typedef struct {
    HANDLE target;
    DWORD used;
    unsigned char bytes[FilterChunkSize];
} FilterOutput;

// Takes the standard handles.
void filterStart(FilterInput* input, FilterOutput* output);
// Reads the next chunk into input->bytes; gives the bytes read, 0 at the end.
DWORD filterRead(FilterInput* input);
// Writes the collected bytes; FALSE when the reader has gone away.
BOOL filterFlush(FilterOutput* output);
// Writes `count` bytes to `target`; FALSE when the reader has gone away.
BOOL filterWriteAll(HANDLE target, const unsigned char* bytes, DWORD count);
// The number of processors the program may run on; at least 1.
DWORD filterCoreCount(void);
BOOL filterAllZero(const unsigned char* bytes, DWORD count);
// Writes "<program><message><detail>\n" as one line on standard error; gives 1.
int filterFail(const char* program, const char* message, const char* detail);
// Writes one whole line on standard error (the platform's part of filterFail).
void filterWriteError(const char* line, int length);
// Ends the program at once with `code`.
void filterExit(int code);
