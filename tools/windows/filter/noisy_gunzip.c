// noisy-gunzip.exe, for tests: the product's gunzip.exe, which after a
// successful run also writes a notice on standard error, as some
// decompressors do. The product's source is included with its main renamed.
#define main productMain
#include "gunzip.c"
#undef main

int main(void) {
    int code = productMain();
    if (code == 0) {
        static const char notice[] = "gunzip: stdin: decompression OK, trailing garbage ignored\n";
        DWORD written;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), notice, sizeof notice - 1, &written, NULL);
    }
    return code;
}
