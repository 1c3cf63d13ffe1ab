// What the markup reader takes from a POSIX system besides its input's reads
// (input_reads.cpp): the document heap's chunks, the tables of single-byte
// encodings and the exit from a load whose heap runs out.
#include "platform/platform.h"

#include <iconv.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

// Huge pages are Linux's (MADV_HUGEPAGE); other POSIX systems map small pages only.
#ifdef MADV_HUGEPAGE
constexpr bool SystemHasHugePages = true;
int adviseHugePages(void* memory, size_t size) { return madvise(memory, size, MADV_HUGEPAGE); }
#else
constexpr bool SystemHasHugePages = false;
int adviseHugePages(void*, size_t) { return -1; }
#endif

// The rest of a chunk after its first, huge pages or small, is faulted in
// with one call rather than page by page: where small pages come, the trap of
// a fault per page is spared (measured here: a tenth of a load of a large
// catalog); where a huge page came, the call finds it mapped and costs
// nothing. Such a chunk is then committed whole, as a huge page would be.
// MADV_POPULATE_WRITE is Linux's (5.14); elsewhere the pages fault as written.
#ifdef MADV_POPULATE_WRITE
void populatePages(void* memory, size_t size) { madvise(memory, size, MADV_POPULATE_WRITE); }
#else
void populatePages(void*, size_t) {}
#endif

DocumentChunk* newChunk(BumpHeap& heap, size_t size) {
    bool hugePages = SystemHasHugePages && heap.chunks && !heap.smallPagesOnly;
    void* memory = hugePages ? mapAligned(size, ChunkSize) : mapPages(size);
    if (!memory) return nullptr;
    DocumentChunk* chunk = static_cast<DocumentChunk*>(memory);
    int64_t start = hugePages && adviseHugePages(memory, size) == 0 ? nanosecondsNow() : 0;
    chunk->size = size;  // the first write, which takes the first page
    if (start) heap.smallPagesOnly = nanosecondsNow() - start > SlowHugePageNanoseconds;
    chunk->older = nullptr;
    if (heap.chunks) populatePages(memory, size);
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

namespace {

void releaseChunks(DocumentChunk* chunk) {
    while (chunk) {
        DocumentChunk* older = chunk->older;
        // The marks live on in the sanitizer's shadow after munmap, where
        // the next mapping of these pages would find them.
        ASAN_UNPOISON_MEMORY_REGION(chunk, chunk->size);
        munmap(chunk, chunk->size);
        chunk = older;
    }
}

// Zeroes and marks again the whole shadow granules of [from, to), which lie
// inside the chunk: its start is a record's end and its end page-aligned.
void clearWritten(char* from, char* to) {
    size_t length = (size_t)(to - from);
    ASAN_UNPOISON_MEMORY_REGION(from, length);
    memset(from, 0, length);
    ASAN_POISON_MEMORY_REGION(from, length);
}

}  // namespace

void destroyDocumentHeap(DocumentHeap heap) {
    releaseChunks(heap->chunks);
    free(heap);
}

// The newest chunk is the one whose written parts are known: strings up to
// next, nodes from end. Only those are zeroed and marked again, so emptying a
// heap after a small document costs little; the rest is still zero and marked.
void emptyDocumentHeap(DocumentHeap& heap) {
    heap->smallPagesOnly = false;
    DocumentChunk* kept = heap->chunks;
    if (!kept) return;
    releaseChunks(kept->older);
    kept->older = nullptr;
    char* start = reinterpret_cast<char*>(kept + 1);
    char* chunkEnd = reinterpret_cast<char*>(kept) + kept->size;
    uintptr_t stringsEnd = ((uintptr_t)heap->next + 15) & ~(uintptr_t)15;
    uintptr_t nodesStart = (uintptr_t)heap->end & ~(uintptr_t)15;
    if (stringsEnd > nodesStart) stringsEnd = nodesStart;  // the two parts met
    clearWritten(start, (char*)stringsEnd);
    clearWritten((char*)nodesStart, chunkEnd);
    heap->next = start;
    heap->end = chunkEnd;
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

namespace os {

// One byte at a time, so that a byte without a character fails alone. The
// flush after each byte gives what a converter holds back for a combining
// mark that might follow (windows-1255 and -1258 do).
bool singleByteCharacters(uint16_t, const char* name, uint32_t upperHalf[128]) {
    iconv_t converter = iconv_open("UTF-32LE", name);
    if (converter == (iconv_t)-1) return false;
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
        char single = (char)byte;
        unsigned char out[8];
        char* in = &single;
        char* to = (char*)out;
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        bool converted = iconv(converter, &in, &inLeft, &to, &outLeft) != (size_t)-1 &&
                         iconv(converter, nullptr, nullptr, &to, &outLeft) != (size_t)-1;
        // Exactly one character, or none.
        upperHalf[byte - 0x80] = converted && inLeft == 0 && outLeft == sizeof out - 4
                                     ? (uint32_t)out[0] | out[1] << 8 | out[2] << 16 | (uint32_t)out[3] << 24
                                     : NoCharacter;
    }
    iconv_close(converter);
    return true;
}

}  // namespace os
