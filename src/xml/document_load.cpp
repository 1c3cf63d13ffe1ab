// Load and its guard against the heap running out, and the byte source: the
// input read in 64 KiB chunks.
#include <setjmp.h>
#include <stdlib.h>

#include "xml/markup_reader.h"

// --- Running out of memory ---
//
// The document heap raises STATUS_NO_MEMORY when it cannot grow, which would
// otherwise end the host. While a load runs, a vectored handler sends that
// exception, raised on the loading thread, back into load, which then fails.
// The host calls the plug-in one request at a time, so one load runs at a
// time and one exit is enough; the handler is installed for the load alone,
// so none stays behind between loads.

namespace {

struct OutOfMemoryExit {
    jmp_buf resume;
    DWORD thread;
};

OutOfMemoryExit* activeExit;  // set only while a load runs

LONG CALLBACK leaveLoadOnOutOfMemory(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode != STATUS_NO_MEMORY) return EXCEPTION_CONTINUE_SEARCH;
    OutOfMemoryExit* exit = activeExit;
    if (!exit || exit->thread != GetCurrentThreadId()) return EXCEPTION_CONTINUE_SEARCH;
    // longjmp unwinds the exception frames registered since setjmp.
    longjmp(exit->resume, 1);
}

struct OutOfMemoryGuard {
    OutOfMemoryExit exit;
    void* handler;

    // False when the handler could not be installed.
    bool arm() {
        handler = AddVectoredExceptionHandler(1, leaveLoadOnOutOfMemory);
        if (!handler) return false;
        exit.thread = GetCurrentThreadId();
        activeExit = &exit;
        return true;
    }
    void disarm() {
        activeExit = nullptr;
        RemoveVectoredExceptionHandler(handler);
    }
};

void recordStop(XmlDocument& document, LoadStop reason, uint64_t offset) {
    document.stop = reason;
    document.stopOffset = offset;
    document.stopNode = nullptr;
}

}  // namespace

// The reader's state lives in the runtime's heap rather than on this frame:
// after the jump back it still tells how far the reader got.
bool XmlDocument::load() {
    recordStop(*this, StopNone, 0);
    MarkupReader* reader = heap ? MarkupReader::create(*this) : nullptr;
    if (!reader) {  // no heap (see the constructor) or no read buffer: nothing can be stored
        recordStop(*this, StopNoMemory, 0);
        return false;
    }
    OutOfMemoryGuard guard;
    bool complete = false;
    if (!guard.arm()) {
        recordStop(*this, StopNoMemory, 0);
    } else {
        if (setjmp(guard.exit.resume) == 0) {
            complete = reader->read();
        } else {
            complete = false;
            recordStop(*this, StopNoMemory, reader->nextByteOffset());
        }
        guard.disarm();
    }
    free(reader);
    return complete;
}

MarkupReader* MarkupReader::create(XmlDocument& document) {
    MarkupReader* reader = static_cast<MarkupReader*>(malloc(sizeof(MarkupReader)));
    if (!reader) return nullptr;
    reader->document = &document;
    reader->input = document.input;
    reader->position = 0;
    reader->filled = 0;
    reader->chunkStart = 0;
    return reader;
}

bool MarkupReader::read() {
    if (readChunk()) return parse();
    stopAt(StopEmptyInput, 0, nullptr);
    return false;
}

// A short read is normal (pipes deliver what they have); a failed read and an
// empty one both mean the end of the input. The offsets of a stop build on
// chunkStart, kept here once per chunk rather than per byte.
bool MarkupReader::readChunk() {
    chunkStart += filled;
    position = 0;
    filled = 0;
    DWORD delivered = 0;
    if (!ReadFile(input, buffer, ReadBufferSize, &delivered, nullptr) || delivered == 0) return false;
    filled = delivered;
    return true;
}
