#include "document_input.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include "platform/owned_handle.h"
#include "plugin_host.h"

const char* feedName(Feed feed) { return feed == Feed::File ? "file" : "pipe"; }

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

// Piece sizes cycle through this list: single bytes, odd sizes and pieces
// larger than the pipe's buffer.
const size_t pieceSizes[] = {1, 3, 2, 7, 1, 1, 64, 5, 300, 1, 4093, 11, 70001, 2};

// Owns the write end and closes it when all is written, which the reader
// sees as the end of the input.
struct PipeWriter {
    os::HandleOrNull writeEnd;
    const std::string* bytes;

    static DWORD WINAPI run(void* self) {
        static_cast<PipeWriter*>(self)->writePieces();
        return 0;
    }

  private:
    void writePieces() {
        size_t offset = 0;
        for (size_t piece = 0; offset < bytes->size(); ++piece) {
            size_t size = pieceSizes[piece % (sizeof pieceSizes / sizeof pieceSizes[0])];
            if (size > bytes->size() - offset) size = bytes->size() - offset;
            DWORD written = 0;
            // Fails once the reader has stopped and closed its end.
            if (!WriteFile(writeEnd.get(), bytes->data() + offset, static_cast<DWORD>(size), &written, nullptr))
                break;
            offset += written;
        }
        writeEnd.reset();
    }
};

void loadFromFile(const std::string& bytes, LoadedDocument& loaded) {
    static ScratchDirectory scratch;  // one per run: many inputs are loaded
    std::wstring path = fromUtf8(scratch.write(L"input.xml", bytes));
    os::HandleOrInvalid file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, file.get()) << GetLastError();
    takeInput(loaded, file.get());
    poisonStop(*loaded.document);
    size_t inUse = runtimeHeapInUse();
    loaded.result = loaded.document->load();
    loaded.runtimeBytesKept = static_cast<long long>(runtimeHeapInUse()) - static_cast<long long>(inUse);
}

void loadFromPipe(const std::string& bytes, LoadedDocument& loaded) {
    os::HandleOrNull readEnd;
    PipeWriter writer;
    writer.bytes = &bytes;
    ASSERT_TRUE(CreatePipe(readEnd.receive(), writer.writeEnd.receive(), nullptr, 4096)) << GetLastError();
    os::HandleOrNull thread(CreateThread(nullptr, 0, PipeWriter::run, &writer, 0, nullptr));
    ASSERT_NE(nullptr, thread.get()) << GetLastError();
    takeInput(loaded, readEnd.get());
    poisonStop(*loaded.document);
    size_t inUse = runtimeHeapInUse();
    loaded.result = loaded.document->load();
    loaded.runtimeBytesKept = static_cast<long long>(runtimeHeapInUse()) - static_cast<long long>(inUse);
    // Closing the read end first releases a writer blocked on a full pipe.
    readEnd.reset();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.get(), 30000));
}

}  // namespace

void reloadBytes(const std::string& bytes, Feed feed, LoadedDocument& loaded) {
    if (feed == Feed::File)
        loadFromFile(bytes, loaded);
    else
        loadFromPipe(bytes, loaded);
}

void loadBytes(const std::string& bytes, Feed feed, LoadedDocument& loaded) {
    loaded.document.reset();
    reloadBytes(bytes, feed, loaded);
}
