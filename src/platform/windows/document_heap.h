// The document's private heap on Windows: a growable heap of the platform
// that raises STATUS_NO_MEMORY when it cannot grow, and the exit that sends
// that exception back into load.
#pragma once

#include <setjmp.h>
#include <stddef.h>

#include "platform_types.h"

typedef HANDLE DocumentHeap;  // null when it could not be created

enum : DWORD {
    DocumentHeapOptions = HEAP_GENERATE_EXCEPTIONS | HEAP_NO_SERIALIZE,
    DocumentBlockFlags = HEAP_GENERATE_EXCEPTIONS | HEAP_NO_SERIALIZE,
    DocumentNodeFlags = HEAP_ZERO_MEMORY | HEAP_GENERATE_EXCEPTIONS | HEAP_NO_SERIALIZE,
};

inline DocumentHeap createDocumentHeap() { return HeapCreate(DocumentHeapOptions, 0, 0); }
inline void destroyDocumentHeap(DocumentHeap heap) { HeapDestroy(heap); }
// Takes back every block at once, with a new heap: null when none could be created.
inline void emptyDocumentHeap(DocumentHeap& heap) {
    HeapDestroy(heap);
    heap = createDocumentHeap();
}

// A block for a string; raises the out-of-memory exception when the heap is full.
inline void* allocateBlock(DocumentHeap heap, size_t bytes) { return HeapAlloc(heap, DocumentBlockFlags, bytes); }
// A zeroed block for a node. The heap hands out blocks that held freed ones
// before (and, under a debugging heap, blocks filled with a pattern): only
// HEAP_ZERO_MEMORY makes the fields the caller does not set null.
inline void* allocateZeroedBlock(DocumentHeap heap, size_t bytes) {
    return HeapAlloc(heap, DocumentNodeFlags, bytes);
}

// Where load resumes when a document heap runs out while it reads: load
// arms it, calls setjmp on `resume` and disarms it before it returns.
struct OutOfMemoryExit {
    jmp_buf resume;
    DWORD thread;
    void* handler;
};
// False when the exit could not be armed.
bool armOutOfMemoryExit(OutOfMemoryExit& exit);
void disarmOutOfMemoryExit(OutOfMemoryExit& exit);
