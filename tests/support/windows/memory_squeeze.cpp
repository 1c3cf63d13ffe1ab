/*
 * Uses up a 32-bit process's address space so that large allocations fail until the object is
 * destroyed. The constructor reserves ranges in halving sizes without committing memory,
 * takeRuntimeHeap() then drains what malloc can still give, and the destructor returns both.
 */
#include "memory_squeeze.h"

#include <windows.h>
#include <stdlib.h>

const char* memorySqueezeUnavailable() {
#ifdef _WIN64
    return "a 64-bit address space is too large to exhaust";
#else
    return nullptr;
#endif
}

MemorySqueeze::MemorySqueeze(size_t spare) {
    ranges.reserve(1 << 17);  // twice the 64 KiB ranges of a 4 GiB address space
    blocks.reserve(1 << 20);
    // Held while the rest is taken and released afterwards, so that `spare` bytes stay free in one
    // piece.
    void* hole = spare ? VirtualAlloc(nullptr, spare, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    for (SIZE_T size = SIZE_T(1) << 30; size >= 65536; size /= 2) {
        while (ranges.size() < ranges.capacity()) {
            void* range = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
            if (!range) break;
            ranges.push_back(range);
        }
    }
    if (hole) VirtualFree(hole, 0, MEM_RELEASE);
}

void MemorySqueeze::takeRuntimeHeap(size_t largest, size_t smallest) {
    for (size_t size = largest; size >= smallest && size > 0; size /= 2) {
        while (blocks.size() < blocks.capacity()) {
            void* block = malloc(size);
            if (!block) break;
            blocks.push_back(block);
        }
    }
}

MemorySqueeze::~MemorySqueeze() {
    for (void* block : blocks) free(block);
    for (void* range : ranges) VirtualFree(range, 0, MEM_RELEASE);
}
