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

// A chunk is taken from both ends: strings upward from its start, nodes
// downward from its end. Strings need no alignment and nodes are a multiple
// of it, so neither kind of block is ever padded for the other.
struct BumpHeap {
    char* next;            // the first free byte of the newest chunk (strings go here)
    char* end;             // the end of its free space (nodes go just below)
    DocumentChunk* chunks; // the newest chunk, which links to the older ones
    bool smallPagesOnly;   // a huge page came slower than small ones would (see newChunk)
};
typedef BumpHeap* DocumentHeap;  // null when it could not be created

enum BlockKind { StringBlock, NodeBlock };

DocumentHeap createDocumentHeap();
void destroyDocumentHeap(DocumentHeap heap);
// Takes back every block at once: the chunks but the newest are released,
// and that one is handed out again from both ends as if new.
void emptyDocumentHeap(DocumentHeap& heap);
// A new chunk with room for a block of `bytes`, and that block; leaves
// through the armed exit when the system has no memory.
void* growDocumentHeap(DocumentHeap heap, size_t bytes, BlockKind kind);

// A block for a string: bytes need no alignment.
inline void* allocateBlock(DocumentHeap heap, size_t bytes) {
    if ((size_t)(heap->end - heap->next) < bytes + BlockGap) return growDocumentHeap(heap, bytes, StringBlock);
    char* at = heap->next;
    heap->next = at + bytes + BlockGap;
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
    return at;
}

// A block for a node, aligned for pointers (chunks end on a page boundary).
// Chunks come zeroed from the system, and emptying the heap zeroes what it
// had handed out, so every block is zero already.
inline void* allocateZeroedBlock(DocumentHeap heap, size_t bytes) {
    size_t taken = (bytes + BlockGap + alignof(void*) - 1) & ~(alignof(void*) - 1);
    if ((size_t)(heap->end - heap->next) < taken) return growDocumentHeap(heap, bytes, NodeBlock);
    heap->end -= taken;
    ASAN_UNPOISON_MEMORY_REGION(heap->end, bytes);
    return heap->end;
}

// Where load resumes when a document heap runs out while it reads: load
// arms it, calls setjmp on `resume` and disarms it before it returns.
struct OutOfMemoryExit {
    jmp_buf resume;
};
bool armOutOfMemoryExit(OutOfMemoryExit& exit);
void disarmOutOfMemoryExit(OutOfMemoryExit& exit);
