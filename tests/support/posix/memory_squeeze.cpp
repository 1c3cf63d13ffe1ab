// The Linux build cannot squeeze its memory (memory_squeeze.h): a 64-bit
// address space is too large to exhaust. The cases that squeeze skip before
// they get here; these keep their code building.
#include "memory_squeeze.h"

const char* memorySqueezeUnavailable() { return "a 64-bit address space is too large to exhaust"; }
MemorySqueeze::MemorySqueeze(size_t) {}
void MemorySqueeze::takeRuntimeHeap(size_t, size_t) {}
MemorySqueeze::~MemorySqueeze() {}
