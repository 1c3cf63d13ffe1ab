// A stand-in filter for tests: ignores its input, writes a one-element catalog
// whose name is its own command line, and leaves the file "probe-ran.txt" in
// its current directory, so a test sees both whether and how it was started.
#include <windows.h>

int main(void) {
    HANDLE marker = CreateFileW(L"probe-ran.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);

    char commandLine[1024];
    if (!WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, commandLine, sizeof commandLine, NULL, NULL))
        commandLine[0] = '\0';
    char text[1100];
    int length = wsprintfA(text, "<catalog name=\"%s\"/>", commandLine);
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
    return 0;
}
