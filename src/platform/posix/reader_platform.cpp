// What the markup reader takes from a POSIX system: reads of its input, the
// document heap's chunks and the exit from a load whose heap runs out.
#include "platform/platform.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

// Each chunk starts with its own record, so the chunks need no list of their own.
struct DocumentChunk {
    DocumentChunk* older;
    size_t size;
};

namespace {

// Large enough that a chunk holds tens of thousands of nodes, and one huge
// page of the system (see newChunk).
enum : size_t { ChunkSize = 2u << 20 };

struct ActiveExit {
    OutOfMemoryExit* exit;
    pthread_t thread;
};
ActiveExit active;  // exit set only while a load runs

[[noreturn]] void leaveLoad() {
    // The host calls one request at a time, so a heap only grows inside load,
    // on its thread; anything else is a fault in the plug-in itself.
    if (!active.exit || !pthread_equal(active.thread, pthread_self())) {
        fputs("vexal1: a document heap ran out outside a load\n", stderr);
        abort();
    }
    longjmp(active.exit->resume, 1);
}

// `size` bytes of zeroed memory at a multiple of `alignment` (a power of two,
// a multiple of the page size): mapped with room to spare, which is then given
// back. Null when the system has no more.
void* mapAligned(size_t size, size_t alignment) {
    size_t mapped = size + alignment;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    uintptr_t start = (uintptr_t)memory, aligned = (start + alignment - 1) & ~(uintptr_t)(alignment - 1);
    if (aligned > start) munmap(memory, aligned - start);
    uintptr_t tail = aligned + size, end = start + mapped;
    if (end > tail) munmap((void*)tail, end - tail);
    return (void*)aligned;
}

// Every page of a chunk gets written, and with small pages the page faults
// cost about as much time as reading the text does. So a document's chunks
// after its first are asked for as huge pages, a fault per 2 MiB rather than
// per 4 KiB, where the system has them to give (the advice is ignored where it
// has none). The first chunk keeps small pages, which the system commits only
// as they are written: a small catalog holds no more than it uses.
//
// A huge page can also cost more than the small pages it stands for: in a
// virtual machine whose host has taken back the free memory, the host must
// fetch all of it at once (measured here: 6 times the small pages' cost, where
// a page of memory just freed costs a tenth of it), and a system short of
// whole huge pages may compact memory first. So each chunk's first fault is
// timed, and once one took longer than small pages would (about 1 ms for 512
// of them, in a virtual machine), the document goes on with small pages.
enum : int64_t { SlowHugePageNanoseconds = 1000000 };

int64_t nanosecondsNow() {
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void* mapPages(size_t size) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

DocumentChunk* newChunk(BumpHeap& heap, size_t size) {
    bool hugePages = heap.chunks && !heap.smallPagesOnly;
    void* memory = hugePages ? mapAligned(size, ChunkSize) : mapPages(size);
    if (!memory) return nullptr;
    DocumentChunk* chunk = static_cast<DocumentChunk*>(memory);
    int64_t start = hugePages && madvise(memory, size, MADV_HUGEPAGE) == 0 ? nanosecondsNow() : 0;
    chunk->size = size;  // the first write, which takes the first page
    if (start) heap.smallPagesOnly = nanosecondsNow() - start > SlowHugePageNanoseconds;
    chunk->older = nullptr;
    return chunk;
}

}  // namespace

DocumentHeap createDocumentHeap() {
    BumpHeap* heap = static_cast<BumpHeap*>(malloc(sizeof(BumpHeap)));
    if (!heap) return nullptr;
    heap->next = heap->end = nullptr;
    heap->chunks = nullptr;
    heap->smallPagesOnly = false;
    return heap;
}

void destroyDocumentHeap(DocumentHeap heap) {
    for (DocumentChunk* chunk = heap->chunks; chunk;) {
        DocumentChunk* older = chunk->older;
        // The marks live on in the sanitizer's shadow after munmap, where
        // the next mapping of these pages would find them.
        ASAN_UNPOISON_MEMORY_REGION(chunk, chunk->size);
        munmap(chunk, chunk->size);
        chunk = older;
    }
    free(heap);
}

void* growDocumentHeap(DocumentHeap heap, size_t bytes, BlockKind kind) {
    size_t needed = sizeof(DocumentChunk) + alignof(void*) + bytes + BlockGap;
    size_t size = needed > ChunkSize ? (needed + 4095) & ~(size_t)4095 : ChunkSize;
    DocumentChunk* chunk = needed < bytes ? nullptr : newChunk(*heap, size);
    if (!chunk) leaveLoad();
    chunk->older = heap->chunks;
    heap->chunks = chunk;
    heap->next = reinterpret_cast<char*>(chunk + 1);
    heap->end = reinterpret_cast<char*>(chunk) + size;
    ASAN_POISON_MEMORY_REGION(heap->next, heap->end - heap->next);
    return kind == StringBlock ? allocateBlock(heap, bytes) : allocateZeroedBlock(heap, bytes);
}

bool armOutOfMemoryExit(OutOfMemoryExit& exit) {
    active.exit = &exit;
    active.thread = pthread_self();
    return true;
}

void disarmOutOfMemoryExit(OutOfMemoryExit&) { active.exit = nullptr; }

bool readInput(HANDLE input, void* buffer, uint32_t wanted, uint32_t* delivered) {
    ssize_t count;
    do count = read(descriptorOf(input), buffer, wanted);
    while (count < 0 && errno == EINTR);
    *delivered = count > 0 ? (uint32_t)count : 0;
    return count >= 0;
}

void closeHandle(HANDLE handle) { close(descriptorOf(handle)); }
