/*
 * Feeds test inputs to an XmlDocument through real platform handles. One route writes the bytes to
 * a scratch file and opens it, the other starts a thread that writes them into a pipe. Both then
 * follow the same order: create the document, poison its record of the stop, measure the runtime's
 * heap, load, and store how much the heap use changed. The handle is closed after the load, while
 * the document stays with the caller.
 */
#include "document_input.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include "plugin_host.h"

const char* feedName(Feed feed) { return feed == Feed::File ? "file" : "pipe"; }

// Holds the heap's lock across the walk, so that no other thread changes the blocks halfway, and
// adds up the busy ones. A null lpData starts the walk at the first entry.
size_t runtimeHeapInUse() {
    HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    size_t busy = 0;
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = nullptr;
    HeapLock(heap);
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    HeapUnlock(heap);
    return busy;
}

namespace {

struct PipeWriter {
    HANDLE writeEnd;
    const std::string* bytes;
};

// Piece sizes cycle through this list: single bytes, odd sizes and pieces
// larger than the pipe's buffer.
const size_t pieceSizes[] = {1, 3, 2, 7, 1, 1, 64, 5, 300, 1, 4093, 11, 70001, 2};

DWORD WINAPI writePieces(void* argument) {
    PipeWriter* writer = static_cast<PipeWriter*>(argument);
    const std::string& bytes = *writer->bytes;
    size_t offset = 0;
    // Ten bytes go out as 1, 3, 2 and 4: the fourth size is 7, but four bytes are left.
    for (size_t piece = 0; offset < bytes.size(); ++piece) {
        size_t size = pieceSizes[piece % (sizeof pieceSizes / sizeof pieceSizes[0])];
        if (size > bytes.size() - offset) size = bytes.size() - offset;
        DWORD written = 0;
        // Fails once the reader has stopped and closed its end.
        if (!WriteFile(writer->writeEnd, bytes.data() + offset, static_cast<DWORD>(size), &written, nullptr))
            break;
        offset += written;
    }
    // Closing the write end is what ends the reader's input, so it happens after a failed write
    // too.
    CloseHandle(writer->writeEnd);
    return 0;
}

void loadFromFile(const std::string& bytes, LoadedDocument& loaded) {
    static ScratchDirectory scratch;  // one per run: many inputs are loaded
    std::wstring path = fromUtf8(scratch.write(L"input.xml", bytes));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    loaded.document.reset(new XmlDocument(file));
    poisonStop(*loaded.document);
    size_t inUse = runtimeHeapInUse();
    loaded.result = loaded.document->load();
    loaded.runtimeBytesKept = static_cast<long long>(runtimeHeapInUse()) - static_cast<long long>(inUse);
    CloseHandle(file);
}

void loadFromPipe(const std::string& bytes, LoadedDocument& loaded) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096)) << GetLastError();
    PipeWriter writer = {writeEnd, &bytes};
    HANDLE thread = CreateThread(nullptr, 0, writePieces, &writer, 0, nullptr);
    ASSERT_NE(nullptr, thread) << GetLastError();
    loaded.document.reset(new XmlDocument(readEnd));
    poisonStop(*loaded.document);
    size_t inUse = runtimeHeapInUse();
    loaded.result = loaded.document->load();
    loaded.runtimeBytesKept = static_cast<long long>(runtimeHeapInUse()) - static_cast<long long>(inUse);
    // Closing the read end first releases a writer blocked on a full pipe.
    CloseHandle(readEnd);
    // The thread uses the local writer and the caller's bytes, hence the wait before returning.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    CloseHandle(thread);
}

}  // namespace

void loadBytes(const std::string& bytes, Feed feed, LoadedDocument& loaded) {
    if (feed == Feed::File)
        loadFromFile(bytes, loaded);
    else
        loadFromPipe(bytes, loaded);
}
