// What the markup reader takes from Windows: reads of its input, the tables of
// single-byte encodings, and the exit from a load whose document heap runs out.
#include "platform/platform.h"

// --- Running out of memory ---
//
// The document heap raises STATUS_NO_MEMORY when it cannot grow, which would
// otherwise end the host. While a load runs, a vectored handler sends that
// exception, raised on the loading thread, back into load, which then fails.
// The host calls the plug-in one request at a time, so one load runs at a
// time and one exit is enough; the handler is installed for the load alone,
// so none stays behind between loads.

namespace {

OutOfMemoryExit* activeExit;  // set only while a load runs

LONG CALLBACK leaveLoadOnOutOfMemory(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode != STATUS_NO_MEMORY) return EXCEPTION_CONTINUE_SEARCH;
    OutOfMemoryExit* exit = activeExit;
    if (!exit || exit->thread != GetCurrentThreadId()) return EXCEPTION_CONTINUE_SEARCH;
    // longjmp unwinds the exception frames registered since setjmp.
    longjmp(exit->resume, 1);
}

}  // namespace

bool armOutOfMemoryExit(OutOfMemoryExit& exit) {
    exit.handler = AddVectoredExceptionHandler(1, leaveLoadOnOutOfMemory);
    if (!exit.handler) return false;
    exit.thread = GetCurrentThreadId();
    activeExit = &exit;
    return true;
}

void disarmOutOfMemoryExit(OutOfMemoryExit& exit) {
    activeExit = nullptr;
    RemoveVectoredExceptionHandler(exit.handler);
}

namespace os {

bool readInput(HANDLE input, void* buffer, uint32_t wanted, uint32_t* delivered) {
    DWORD count = 0;
    BOOL read = ReadFile(input, buffer, wanted, &count, nullptr);
    *delivered = count;
    return read != FALSE;
}

void closeHandle(HANDLE handle) { CloseHandle(handle); }

// One byte at a time, so that MB_ERR_INVALID_CHARS tells which bytes have no
// character rather than failing the whole half.
bool singleByteCharacters(uint16_t codePage, const char*, uint32_t upperHalf[128]) {
    if (!IsValidCodePage(codePage)) return false;
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
        char single = (char)byte;
        WCHAR unit = 0;
        int made = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &single, 1, &unit, 1);
        upperHalf[byte - 0x80] = made == 1 ? unit : NoCharacter;
    }
    return true;
}

}  // namespace os
