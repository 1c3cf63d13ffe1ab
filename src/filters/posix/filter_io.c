/* The filters' input and output on POSIX systems: standard input read in
 * chunks to its end, standard output written in whole chunks. */
#include "filter_io.h"

#include <errno.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

void filterStart(FilterInput* input, FilterOutput* output) {
    /* A reader that has gone away ends the program through a failed write
     * and exit code 1, as on Windows, not through the signal. */
    signal(SIGPIPE, SIG_IGN);
    /* bunzip2's threads allocate and free large buffers (decoder tables,
     * text chunks) all the time: a fixed threshold keeps them mapped only
     * while in use, where the C library's moving one would let them pile up
     * in its per-thread heaps. */
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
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

BOOL filterWriteAll(HANDLE target, const unsigned char* bytes, DWORD count) {
    while (count) {
        ssize_t written = write(target, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return FALSE;
        bytes += written;
        count -= (DWORD)written;
    }
    return TRUE;
}

DWORD filterCoreCount(void) {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? (DWORD)cores : 1;
}

void filterWriteError(const char* line, int length) {
    ssize_t written = write(2, line, length);
    (void)written;  // nothing is left to tell a failure to
}

void filterExit(int code) { _exit(code); }
