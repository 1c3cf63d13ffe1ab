// What both decompressors share on every platform: the trailing-zero test,
// whole-chunk output and the one line on standard error.
#include "filter_io.h"

BOOL filterFlush(FilterOutput* output) {
    BOOL written = filterWriteAll(output->target, output->bytes, output->used);
    output->used = 0;
    return written;
}

BOOL filterAllZero(const unsigned char* bytes, DWORD count) {
    for (DWORD index = 0; index < count; ++index)
        if (bytes[index]) return FALSE;
    return TRUE;
}

int filterFail(const char* program, const char* message, const char* detail) {
    char line[512];
    int length = 0;
    const char* parts[] = {program, message, detail};
    for (int part = 0; part < 3; ++part)
        for (const char* text = parts[part]; *text && length < (int)sizeof line - 1; ++text) line[length++] = *text;
    line[length++] = '\n';
    filterWriteError(line, length);
    return 1;
}
