// The document's private heap on POSIX systems: blocks handed out in turn
// from large chunks of the system's memory, all released at once with the
// document. A tree is built once and never shrinks, so nothing is freed
// block by block, and a block costs a comparison and an addition. When the
// system gives no more memory, the allocation leaves through the exit that
// load armed, and load fails with the no-memory reason.
#pragma once

#include <sanitizer/asan_interface.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

// Under AddressSanitizer the free rest of every chunk, and a gap after every
// block, are marked unaddressable, so that a read or write past a string or a
// node is reported as it is for a block of malloc. In other builds the gap is
// 0 and the marks (the interface's macros) are nothing.
#if defined(__SANITIZE_ADDRESS__)
#define VEXAL1_MARKED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXAL1_MARKED_HEAP 1
#endif
#endif
#ifdef VEXAL1_MARKED_HEAP
enum : size_t { BlockGap = 16 };  // two shadow granules: one stays marked whatever the alignment
#else
enum : size_t { BlockGap = 0 };
#endif

struct DocumentChunk;

struct BumpHeap {
    char* next;            // the first free byte of the newest chunk
    char* end;             // the end of the newest chunk
    DocumentChunk* chunks; // the newest chunk, which links to the older ones
};
typedef BumpHeap* DocumentHeap;  // null when it could not be created

DocumentHeap createDocumentHeap();
void destroyDocumentHeap(DocumentHeap heap);
// Takes back every block at once: the chunks but the newest are released,
// and that one is handed out again from its start as if new.
void emptyDocumentHeap(DocumentHeap& heap);
// A new chunk with room for `bytes` at `alignment`, and the block at its
// start; leaves through the armed exit when the system has no memory.
void* growDocumentHeap(DocumentHeap heap, size_t bytes, size_t alignment);

inline void* takeFromDocumentHeap(DocumentHeap heap, size_t bytes, size_t alignment) {
    uintptr_t at = ((uintptr_t)heap->next + alignment - 1) & ~(uintptr_t)(alignment - 1);
    if (at > (uintptr_t)heap->end || (uintptr_t)heap->end - at < bytes + BlockGap)
        return growDocumentHeap(heap, bytes, alignment);
    heap->next = (char*)(at + bytes + BlockGap);
    ASAN_UNPOISON_MEMORY_REGION((void*)at, bytes);
    return (void*)at;
}

// A block for a string: bytes need no alignment.
inline void* allocateBlock(DocumentHeap heap, size_t bytes) { return takeFromDocumentHeap(heap, bytes, 1); }
// A block for a node. Chunks come zeroed from the system, and emptying the
// heap zeroes what it had handed out, so every block is zero already.
inline void* allocateZeroedBlock(DocumentHeap heap, size_t bytes) {
    return takeFromDocumentHeap(heap, bytes, alignof(void*));
}

// Where load resumes when a document heap runs out while it reads: load
// arms it, calls setjmp on `resume` and disarms it before it returns.
struct OutOfMemoryExit {
    jmp_buf resume;
};
bool armOutOfMemoryExit(OutOfMemoryExit& exit);
void disarmOutOfMemoryExit(OutOfMemoryExit& exit);
