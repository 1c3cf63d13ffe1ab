/*
 * Carries the filters' input and output over Win32 calls. filterStart must come first, since it
 * stores the handles that later reads and writes use. filterWriteError fetches its own handle and
 * ignores a failed write.
 */
#include "filter_io.h"

void filterStart(FilterInput* input, FilterOutput* output) {
    input->source = GetStdHandle(STD_INPUT_HANDLE);
    input->ended = FALSE;
    output->target = GetStdHandle(STD_OUTPUT_HANDLE);
    output->used = 0;
}

DWORD filterRead(FilterInput* input) {
    DWORD got = 0;
    // A pipe whose writer has gone reports an error; that too is the end.
    if (!ReadFile(input->source, input->bytes, FilterChunkSize, &got, NULL) || got == 0) {
        input->ended = TRUE;
        return 0;
    }
    return got;
}

BOOL filterWriteAll(HANDLE target, const unsigned char* bytes, DWORD count) {
    while (count) {
        DWORD written = 0;
        // A short write goes round again with the rest; zero bytes written counts as failure, or
        // the loop might never end.
        if (!WriteFile(target, bytes, count, &written, NULL) || written == 0) return FALSE;
        bytes += written;
        count -= written;
    }
    return TRUE;
}

DWORD filterCoreCount(void) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors ? system.dwNumberOfProcessors : 1;
}

void filterWriteError(const char* line, int length) {
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, length, &written, NULL);
}

void filterExit(int code) { ExitProcess(code); }
