/* The filters' input and output on POSIX systems: standard input read in
 * chunks to its end, standard output written in whole chunks. */
#include "filter_io.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

void filterStart(FilterInput* input, FilterOutput* output) {
    /* A reader that has gone away ends the program through a failed write
     * and exit code 1, as on Windows, not through the signal. */
    signal(SIGPIPE, SIG_IGN);
    input->source = 0;
    input->ended = FALSE;
    output->target = 1;
    output->used = 0;
}

DWORD filterRead(FilterInput* input) {
    ssize_t got;
    do got = read(input->source, input->bytes, FilterChunkSize);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        input->ended = TRUE;
        return 0;
    }
    return (DWORD)got;
}

BOOL filterFlush(FilterOutput* output) {
    const unsigned char* next = output->bytes;
    while (output->used) {
        ssize_t written = write(output->target, next, output->used);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return FALSE;
        next += written;
        output->used -= (DWORD)written;
    }
    return TRUE;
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
    ssize_t written = write(2, line, length);
    (void)written;
    return 1;
}

void filterExit(int code) { _exit(code); }
