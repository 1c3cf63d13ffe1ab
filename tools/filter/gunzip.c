// gunzip.exe: decompresses gzip data from standard input to standard output,
// as a catalog filter does. Concatenated members are decompressed in turn.
// Built with TRAILING_MESSAGE defined it also writes a notice to standard
// error after a successful run, as some decompressors do.
#include <windows.h>
#include <zlib.h>

enum { ChunkSize = 65536 };

static unsigned char input[ChunkSize];
static unsigned char output[ChunkSize];

static void writeText(HANDLE target, const char* text) {
    DWORD written;
    WriteFile(target, text, lstrlenA(text), &written, NULL);
}

// False when the reader has gone away; the filter then stops at once.
static BOOL writeAll(HANDLE target, const unsigned char* bytes, DWORD count) {
    while (count) {
        DWORD written = 0;
        if (!WriteFile(target, bytes, count, &written, NULL) || !written) return FALSE;
        bytes += written;
        count -= written;
    }
    return TRUE;
}

static int fail(const char* message) {
    writeText(GetStdHandle(STD_ERROR_HANDLE), message);
    return 1;
}

int main(void) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    z_stream stream;
    ZeroMemory(&stream, sizeof stream);
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return fail("gunzip: out of memory\n");
    // Pending output can remain after the input has ended while the last
    // inflate filled the whole output chunk, so the loop goes on until then.
    BOOL inputEnded = FALSE, outputFull = FALSE, inMember = TRUE;
    for (;;) {
        if (stream.avail_in == 0 && !inputEnded) {
            DWORD got = 0;
            if (!ReadFile(in, input, ChunkSize, &got, NULL) || got == 0) inputEnded = TRUE;
            stream.next_in = input;
            stream.avail_in = got;
        }
        if (stream.avail_in == 0 && inputEnded && !outputFull) break;
        stream.next_out = output;
        stream.avail_out = ChunkSize;
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return fail("gunzip: stdin: invalid compressed data--format violated\n");
        outputFull = stream.avail_out == 0;
        if (!writeAll(out, output, ChunkSize - stream.avail_out)) return 1;
        inMember = status != Z_STREAM_END;
        if (!inMember) inflateReset(&stream);  // another member may follow
    }
    inflateEnd(&stream);
    if (inMember) return fail("gunzip: stdin: unexpected end of file\n");
#ifdef TRAILING_MESSAGE
    writeText(GetStdHandle(STD_ERROR_HANDLE), "gunzip: stdin: decompression OK, trailing garbage ignored\n");
#endif
    return 0;
}
