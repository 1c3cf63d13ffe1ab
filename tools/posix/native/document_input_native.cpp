// The native counterpart of tests/windows/xml/document_input.cpp: the same loadBytes
// over a real file and a real pipe, read through the POSIX platform; a thread
// writes the pipe in pieces of uneven size so that tokens straddle reads and
// reads come back short.
#include "document_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

const char* feedName(Feed feed) { return feed == Feed::File ? "file" : "pipe"; }

// LeakSanitizer (on in every native test run) reports what a load keeps; the
// allocator's own count would also see the writer thread's frees.
size_t runtimeHeapInUse() { return 0; }

namespace {

const size_t pieceSizes[] = {1, 3, 2, 7, 1, 1, 64, 5, 300, 1, 4093, 11, 70001, 2};

void writePieces(int writeEnd, const std::string* bytes) {
    size_t offset = 0;
    for (size_t piece = 0; offset < bytes->size(); ++piece) {
        size_t size = pieceSizes[piece % (sizeof pieceSizes / sizeof pieceSizes[0])];
        if (size > bytes->size() - offset) size = bytes->size() - offset;
        ssize_t written = write(writeEnd, bytes->data() + offset, size);
        if (written <= 0) break;  // the reader has stopped and closed its end
        offset += static_cast<size_t>(written);
    }
    close(writeEnd);
}

void loadFromFile(const std::string& bytes, LoadedDocument& loaded) {
    char path[] = "/tmp/vexal1-native-XXXXXX";
    int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    unlink(path);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(descriptor, bytes.data(), bytes.size()));
    ASSERT_EQ(0, lseek(descriptor, 0, SEEK_SET));
    HANDLE file = os::handleOfDescriptor(descriptor);
    takeInput(loaded, file);
    poisonStop(*loaded.document);
    size_t inUse = runtimeHeapInUse();
    loaded.result = loaded.document->load();
    loaded.runtimeBytesKept = static_cast<long long>(runtimeHeapInUse()) - static_cast<long long>(inUse);
    os::closeHandle(file);
}

void loadFromPipe(const std::string& bytes, LoadedDocument& loaded) {
    // A write to a closed pipe must fail, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    std::thread writer(writePieces, ends[1], &bytes);
    HANDLE readEnd = os::handleOfDescriptor(ends[0]);
    takeInput(loaded, readEnd);
    poisonStop(*loaded.document);
    size_t inUse = runtimeHeapInUse();
    loaded.result = loaded.document->load();
    loaded.runtimeBytesKept = static_cast<long long>(runtimeHeapInUse()) - static_cast<long long>(inUse);
    // Closing the read end first releases a writer blocked on a full pipe.
    os::closeHandle(readEnd);
    writer.join();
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
