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

// Each chunk starts with its own record, so the chunks need no list of their own.
struct DocumentChunk {
    DocumentChunk* older;
    size_t size;
};

namespace {

// Large enough that a chunk holds tens of thousands of nodes; the system
// commits a chunk's pages only as they are written.
enum : size_t { ChunkSize = 4u << 20 };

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

DocumentChunk* newChunk(size_t size) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    DocumentChunk* chunk = static_cast<DocumentChunk*>(memory);
    chunk->size = size;
    chunk->older = nullptr;
    return chunk;
}

}  // namespace

DocumentHeap createDocumentHeap() {
    BumpHeap* heap = static_cast<BumpHeap*>(malloc(sizeof(BumpHeap)));
    if (!heap) return nullptr;
    heap->next = heap->end = nullptr;
    heap->chunks = nullptr;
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

}  // namespace

void destroyDocumentHeap(DocumentHeap heap) {
    releaseChunks(heap->chunks);
    free(heap);
}

// The newest chunk is the one whose written part is known: up to next. Only
// that part is zeroed and marked again, so emptying a heap after a small
// document costs little; the rest of the chunk is still zero and marked.
void emptyDocumentHeap(DocumentHeap& heap) {
    DocumentChunk* kept = heap->chunks;
    if (!kept) return;
    releaseChunks(kept->older);
    kept->older = nullptr;
    char* start = reinterpret_cast<char*>(kept + 1);
    // Whole shadow granules, so that the last one is marked in full again;
    // the chunk's end is page-aligned, so this stays inside it.
    size_t written = (heap->next - start + 15) & ~(size_t)15;
    ASAN_UNPOISON_MEMORY_REGION(start, written);
    memset(start, 0, written);
    ASAN_POISON_MEMORY_REGION(start, written);
    heap->next = start;
}

void* growDocumentHeap(DocumentHeap heap, size_t bytes, size_t alignment) {
    size_t needed = sizeof(DocumentChunk) + alignment + bytes + BlockGap;
    size_t size = needed > ChunkSize ? (needed + 4095) & ~(size_t)4095 : ChunkSize;
    DocumentChunk* chunk = needed < bytes ? nullptr : newChunk(size);
    if (!chunk) leaveLoad();
    chunk->older = heap->chunks;
    heap->chunks = chunk;
    heap->next = reinterpret_cast<char*>(chunk + 1);
    heap->end = reinterpret_cast<char*>(chunk) + size;
    ASAN_POISON_MEMORY_REGION(heap->next, heap->end - heap->next);
    return takeFromDocumentHeap(heap, bytes, alignment);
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
