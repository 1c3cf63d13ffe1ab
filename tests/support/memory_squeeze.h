// Takes memory away from the test program to show what runs out of it, and
// gives everything back when it goes. Storage for its own lists is taken
// before it starts. Only a 32-bit process's address space can be used up.
#pragma once

#include <stddef.h>

#include <vector>

// Why this process's memory cannot be used up, or null when it can: only a
// 32-bit Windows process's can (a 64-bit address space is too large, and the
// Linux build's tests run under the sanitizers' own allocator too).
const char* memorySqueezeUnavailable();

struct MemorySqueeze {
    std::vector<void*> ranges;  // reserved address space
    std::vector<void*> blocks;  // taken from the C runtime's heap

    // Reserves every free range of the address space of 64 KiB or more, but
    // for one free region of `spare` bytes.
    explicit MemorySqueeze(size_t spare = 0);
    ~MemorySqueeze();
    MemorySqueeze(const MemorySqueeze&) = delete;
    MemorySqueeze& operator=(const MemorySqueeze&) = delete;

    // Then takes what the C runtime's heap still has, in blocks of `largest`
    // bytes, then of half that, down to `smallest`.
    void takeRuntimeHeap(size_t largest, size_t smallest);
};
