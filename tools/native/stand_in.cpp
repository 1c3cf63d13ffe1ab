// The platform calls of the reader, for the native tooling build, implemented
// the way the platform behaves for what the reader does with them:
//
// - ReadFile reads a file to the end in full reads and a pipe one delivery at
//   a time; the end of a pipe is a failure with ERROR_BROKEN_PIPE, the end of
//   a file a success with 0 bytes.
// - A heap holds every block as its own malloc block, so that the sanitizer
//   sees each block's bounds, and frees them all when it is destroyed.
//   HEAP_GENERATE_EXCEPTIONS (given to HeapCreate or to HeapAlloc) turns a
//   failed allocation into a call of the vectored handlers, and into the end
//   of the process when none takes it, as the platform's out-of-memory
//   exception is. Blocks without HEAP_ZERO_MEMORY are filled with
//   a pattern, so that code relying on zeroed memory shows.
// - The time conversions check the fields as the platform does and take local
//   time to be UTC.
#include "windows.h"

#include <errno.h>
#include <mutex>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

thread_local DWORD lastError = 0;

[[noreturn]] void stop(const char* why) {
    fprintf(stderr, "platform stand-in: %s\n", why);
    abort();
}

enum : uint32_t { DescriptorMagic = 0x64657363, MemoryMagic = 0x6d656d6f, HeapMagic = 0x68656170 };

struct StandInHandle {
    uint32_t magic;
};

struct DescriptorHandle {
    StandInHandle base;
    int descriptor;
    bool isPipe;
};

struct MemoryHandle {
    StandInHandle base;
    const unsigned char* bytes;
    size_t size;
    size_t offset;
    const size_t* pieces;
    size_t pieceCount;
    size_t nextPiece;
};

struct Block {
    void* address;
    SIZE_T size;
};

struct Heap {
    StandInHandle base;
    DWORD options;
    Block* blocks;
    size_t count;
    size_t capacity;
    std::mutex lock;
};

size_t liveHeaps = 0;
std::mutex liveHeapsLock;

uint32_t magicOf(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return 0;
    return static_cast<StandInHandle*>(handle)->magic;
}

BOOL failWith(DWORD error) {
    lastError = error;
    return FALSE;
}

BOOL readDescriptor(DescriptorHandle* handle, unsigned char* buffer, DWORD wanted, DWORD* delivered) {
    DWORD total = 0;
    while (total < wanted) {
        ssize_t got = read(handle->descriptor, buffer + total, wanted - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failWith(errno == EBADF ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        if (got == 0) break;
        total += static_cast<DWORD>(got);
        if (handle->isPipe) break;  // a pipe gives what it has
    }
    *delivered = total;
    if (total == 0 && wanted != 0 && handle->isPipe) return failWith(ERROR_BROKEN_PIPE);
    return TRUE;
}

BOOL readMemory(MemoryHandle* handle, unsigned char* buffer, DWORD wanted, DWORD* delivered) {
    size_t left = handle->size - handle->offset;
    size_t piece = wanted;
    if (handle->pieceCount) {
        piece = handle->pieces[handle->nextPiece];
        if (piece == 0) piece = 1;
        if (piece > wanted) piece = wanted;
    }
    if (piece > left) piece = left;
    if (piece && handle->pieceCount) handle->nextPiece = (handle->nextPiece + 1) % handle->pieceCount;
    memcpy(buffer, handle->bytes + handle->offset, piece);
    handle->offset += piece;
    *delivered = static_cast<DWORD>(piece);
    if (piece == 0 && wanted != 0 && handle->pieceCount) return failWith(ERROR_BROKEN_PIPE);
    return TRUE;
}

// Larger requests cannot be met in a 32-bit process.
enum : SIZE_T { LargestBlock = 0x7FFFFFFF };
enum : unsigned char { FreshBlockFill = 0xBE };

void* allocateIn(Heap* heap, DWORD flags, SIZE_T bytes) {
    if (bytes > LargestBlock) return nullptr;
    if (heap->count == heap->capacity) {
        size_t capacity = heap->capacity ? heap->capacity * 2 : 64;
        Block* blocks = static_cast<Block*>(realloc(heap->blocks, capacity * sizeof(Block)));
        if (!blocks) return nullptr;
        heap->blocks = blocks;
        heap->capacity = capacity;
    }
    // Zero bytes still give a block of its own, as the platform's heap does.
    void* block = malloc(bytes ? bytes : 1);
    if (!block) return nullptr;
    memset(block, (flags & HEAP_ZERO_MEMORY) ? 0 : FreshBlockFill, bytes);
    heap->blocks[heap->count++] = Block{block, bytes};
    return block;
}

Heap* heapOf(HANDLE handle) {
    if (magicOf(handle) != HeapMagic) stop("not a heap handle");
    return static_cast<Heap*>(handle);
}

// Days from 1601-01-01 to the first day of year.
int64_t daysBeforeYear(int64_t year) {
    int64_t years = year - 1601;
    return years * 365 + years / 4 - years / 100 + years / 400;
}

bool isLeapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

HANDLE standInDescriptorHandle(int descriptor) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) return INVALID_HANDLE_VALUE;
    DescriptorHandle* handle = static_cast<DescriptorHandle*>(malloc(sizeof(DescriptorHandle)));
    if (!handle) stop("out of memory for a handle");
    handle->base.magic = DescriptorMagic;
    handle->descriptor = descriptor;
    handle->isPipe = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    return handle;
}

HANDLE standInMemoryHandle(const void* bytes, size_t size, const size_t* pieces, size_t count) {
    MemoryHandle* handle = static_cast<MemoryHandle*>(malloc(sizeof(MemoryHandle)));
    if (!handle) stop("out of memory for a handle");
    handle->base.magic = MemoryMagic;
    handle->bytes = static_cast<const unsigned char*>(bytes);
    handle->size = size;
    handle->offset = 0;
    handle->pieces = pieces;
    handle->pieceCount = count;
    handle->nextPiece = 0;
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD wanted, DWORD* delivered, void* overlapped) {
    // The platform writes through the count pointer unconditionally; it may be
    // null only for overlapped reads, which the stand-in does not offer.
    if (overlapped || !delivered) stop("ReadFile without a byte count or with an overlapped read");
    *delivered = 0;
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    switch (magicOf(file)) {
    case DescriptorMagic: return readDescriptor(static_cast<DescriptorHandle*>(file), bytes, wanted, delivered);
    case MemoryMagic: return readMemory(static_cast<MemoryHandle*>(file), bytes, wanted, delivered);
    }
    return failWith(ERROR_INVALID_HANDLE);
}

BOOL CloseHandle(HANDLE handle) {
    switch (magicOf(handle)) {
    case DescriptorMagic: {
        DescriptorHandle* owned = static_cast<DescriptorHandle*>(handle);
        close(owned->descriptor);
        owned->base.magic = 0;
        free(owned);
        return TRUE;
    }
    case MemoryMagic:
        static_cast<MemoryHandle*>(handle)->base.magic = 0;
        free(handle);
        return TRUE;
    }
    return failWith(ERROR_INVALID_HANDLE);
}

// --- Vectored handlers, threads and locks ---

namespace {

struct VectoredHandler {
    PVECTORED_EXCEPTION_HANDLER function;
    VectoredHandler* next;
};

VectoredHandler* vectoredHandlers;
std::mutex vectoredHandlersLock;

// The handlers are called without the lock held: the one that takes the
// exception leaves by longjmp.
void raiseNoMemory() {
    EXCEPTION_RECORD record = {STATUS_NO_MEMORY};
    EXCEPTION_POINTERS pointers = {&record, nullptr};
    for (size_t index = 0;; ++index) {
        PVECTORED_EXCEPTION_HANDLER function = nullptr;
        {
            std::lock_guard<std::mutex> guard(vectoredHandlersLock);
            VectoredHandler* handler = vectoredHandlers;
            for (size_t skip = 0; handler && skip < index; ++skip) handler = handler->next;
            if (handler) function = handler->function;
        }
        if (!function) break;
        function(&pointers);
    }
    stop("HeapAlloc failed: STATUS_NO_MEMORY raised and not handled");
}

}  // namespace

PVOID AddVectoredExceptionHandler(ULONG first, PVECTORED_EXCEPTION_HANDLER function) {
    VectoredHandler* handler = new (std::nothrow) VectoredHandler{function, nullptr};
    if (!handler) return nullptr;
    std::lock_guard<std::mutex> guard(vectoredHandlersLock);
    VectoredHandler** link = &vectoredHandlers;
    if (!first)
        while (*link) link = &(*link)->next;
    handler->next = *link;
    *link = handler;
    return handler;
}

ULONG RemoveVectoredExceptionHandler(PVOID handle) {
    std::lock_guard<std::mutex> guard(vectoredHandlersLock);
    for (VectoredHandler** link = &vectoredHandlers; *link; link = &(*link)->next) {
        if (*link == handle) {
            *link = (*link)->next;
            delete static_cast<VectoredHandler*>(handle);
            return 1;
        }
    }
    return 0;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

HANDLE HeapCreate(DWORD options, SIZE_T, SIZE_T maximumSize) {
    // A fixed-size heap has limits of its own that nothing here needs.
    if (maximumSize != 0) stop("only growable heaps (maximum size 0) are provided");
    Heap* heap = new (std::nothrow) Heap;
    if (!heap) {
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    heap->base.magic = HeapMagic;
    heap->options = options & (HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS);
    heap->blocks = nullptr;
    heap->count = 0;
    heap->capacity = 0;
    std::lock_guard<std::mutex> guard(liveHeapsLock);
    ++liveHeaps;
    return heap;
}

LPVOID HeapAlloc(HANDLE handle, DWORD flags, SIZE_T bytes) {
    Heap* heap = heapOf(handle);
    DWORD effective = flags | heap->options;
    void* block;
    if (effective & HEAP_NO_SERIALIZE) {
        block = allocateIn(heap, effective, bytes);
    } else {
        std::lock_guard<std::mutex> guard(heap->lock);
        block = allocateIn(heap, effective, bytes);
    }
    if (!block && (effective & HEAP_GENERATE_EXCEPTIONS)) raiseNoMemory();
    return block;
}

// The index of the block in the heap; the platform's heap would be corrupted
// by a foreign block, so the stand-in stops instead.
static size_t blockIndex(Heap* heap, LPCVOID block) {
    for (size_t index = heap->count; index-- > 0;) {
        if (heap->blocks[index].address == block) return index;
    }
    stop("a block that is not in this heap");
}

BOOL HeapFree(HANDLE handle, DWORD, LPVOID block) {
    Heap* heap = heapOf(handle);
    if (!block) return TRUE;
    std::lock_guard<std::mutex> guard(heap->lock);
    size_t index = blockIndex(heap, block);
    free(block);
    heap->blocks[index] = heap->blocks[--heap->count];
    return TRUE;
}

SIZE_T HeapSize(HANDLE handle, DWORD, LPCVOID block) {
    Heap* heap = heapOf(handle);
    std::lock_guard<std::mutex> guard(heap->lock);
    return heap->blocks[blockIndex(heap, block)].size;
}

BOOL HeapDestroy(HANDLE handle) {
    if (!handle) return failWith(ERROR_INVALID_HANDLE);
    Heap* heap = heapOf(handle);
    for (size_t index = 0; index < heap->count; ++index) free(heap->blocks[index].address);
    free(heap->blocks);
    heap->base.magic = 0;
    delete heap;
    std::lock_guard<std::mutex> guard(liveHeapsLock);
    --liveHeaps;
    return TRUE;
}

size_t standInLiveHeaps() {
    std::lock_guard<std::mutex> guard(liveHeapsLock);
    return liveHeaps;
}

// Years 1601 to 30827, the range the platform documents and accepts.
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
    static const unsigned char monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (time->wYear < 1601 || time->wYear > 30827 || time->wMonth < 1 || time->wMonth > 12 ||
        time->wDay < 1 || time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59 ||
        time->wMilliseconds > 999)
        return failWith(ERROR_INVALID_PARAMETER);
    unsigned daysInMonth = monthDays[time->wMonth - 1] + (time->wMonth == 2 && isLeapYear(time->wYear));
    if (time->wDay > daysInMonth) return failWith(ERROR_INVALID_PARAMETER);
    int64_t days = daysBeforeYear(time->wYear);
    for (unsigned month = 1; month < time->wMonth; ++month)
        days += monthDays[month - 1] + (month == 2 && isLeapYear(time->wYear));
    days += time->wDay - 1;
    int64_t seconds = ((days * 24 + time->wHour) * 60 + time->wMinute) * 60 + time->wSecond;
    uint64_t ticks = static_cast<uint64_t>(seconds) * 10000000 + time->wMilliseconds * 10000ull;
    fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localTime, FILETIME* utcTime) {
    *utcTime = *localTime;
    return TRUE;
}

int lstrcmpA(LPCSTR, LPCSTR) { stop("lstrcmpA is not provided natively"); }

int MultiByteToWideChar(UINT, DWORD, LPCSTR, int, WCHAR*, int) {
    stop("MultiByteToWideChar is not provided natively");
}
