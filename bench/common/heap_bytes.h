// The bytes a process holds in blocks of its heaps, shared by the benchmarks
// that measure what the plug-in keeps between two points of a run.
#pragma once

#include <stdint.h>

#ifdef _WIN32
#include <windows.h>

inline uint64_t heapBytesInUse() {
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    uint64_t used = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        PROCESS_HEAP_ENTRY entry;
        entry.lpData = nullptr;
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) used += entry.cbData;
    }
    return used;
}
#else
#include <malloc.h>

// Blocks from the heap and those the C library mapped on their own.
inline uint64_t heapBytesInUse() {
    struct mallinfo2 figures = mallinfo2();
    return figures.uordblks + figures.hblkhd;
}
#endif
