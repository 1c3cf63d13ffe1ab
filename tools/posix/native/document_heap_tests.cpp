// The document heap under AddressSanitizer: its blocks come from large chunks,
// so the sanitizer sees a read or write past one only through the marks the
// heap sets. A byte past a string or a node, and the free rest of a chunk,
// must be reported; every byte of a block must not.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/mman.h>

#include "xml/markup_reader.h"

namespace {

struct DocumentHeapMarks : testing::Test {
    XmlDocument document{INVALID_HANDLE_VALUE};

    char* string(const char* text) {
        TextBuffer token;
        token.clear();
        for (const char* at = text; *at; ++at) token.push(static_cast<unsigned char>(*at));
        return finishToken(document, token);
    }
};

// Volatile, so that the compiler keeps each access the test makes.
void touch(volatile char* byte) { *byte = 'x'; }

TEST_F(DocumentHeapMarks, EveryByteOfABlockCanBeUsed) {
    char* first = string("abc");
    XmlNode* node = document.newNode(Element);
    char* second = string("defgh");
    for (int index = 0; index <= 3; ++index) touch(first + index);
    for (size_t index = 0; index < sizeof *node; ++index) touch(reinterpret_cast<char*>(node) + index);
    for (int index = 0; index < 5; ++index) touch(second + index);  // the terminator stays
    EXPECT_STREQ("xxxxx", second);
}

TEST_F(DocumentHeapMarks, ABytePastAStringIsReported) {
    char* text = string("abc");
    string("next");
    EXPECT_DEATH(touch(text + 4), "use-after-poison");
}

TEST_F(DocumentHeapMarks, ABytePastANodeIsReported) {
    XmlNode* node = document.newNode(Element);
    document.newNode(Text);
    EXPECT_DEATH(touch(reinterpret_cast<char*>(node + 1)), "use-after-poison");
}

TEST_F(DocumentHeapMarks, TheFreeRestOfAChunkIsReported) {
    char* text = string("last");
    EXPECT_DEATH(touch(text + 64), "use-after-poison");
}

// Emptying hands the newest chunk out again from its start: every block as
// zero as a new one, the same marks as before, and every older chunk gone.
struct EmptiedHeap : DocumentHeapMarks {
    // Whether the page that holds address is still mapped.
    static bool mapped(const void* address) {
        uintptr_t page = reinterpret_cast<uintptr_t>(address) & ~static_cast<uintptr_t>(4095);
        unsigned char resident;
        return mincore(reinterpret_cast<void*>(page), 1, &resident) == 0;
    }
};

TEST_F(EmptiedHeap, HandsOutZeroedBlocksFromTheStartAgain) {
    enum : size_t { BlockSize = 256 };
    unsigned char* first = static_cast<unsigned char*>(allocateZeroedBlock(document.heap, BlockSize));
    memset(first, 0x55, BlockSize);
    for (int index = 0; index < 100; ++index) string("written before the heap was emptied");
    document.reset(INVALID_HANDLE_VALUE);
    unsigned char* again = static_cast<unsigned char*>(allocateZeroedBlock(document.heap, BlockSize));
    ASSERT_EQ(first, again);
    size_t nonZero = 0;
    for (size_t index = 0; index < BlockSize; ++index) nonZero += again[index] != 0;
    EXPECT_EQ(0u, nonZero);
    XmlNode* node = document.newNode(Element);  // where the strings were
    EXPECT_EQ(nullptr, node->name);
    EXPECT_EQ(nullptr, node->value);
    EXPECT_EQ(nullptr, node->next);
    EXPECT_EQ(nullptr, node->parent);
    EXPECT_EQ(nullptr, node->firstChild);
}

TEST_F(EmptiedHeap, ABytePastABlockIsReportedAgain) {
    for (int index = 0; index < 100; ++index) string("written before the heap was emptied");
    document.reset(INVALID_HANDLE_VALUE);
    char* text = string("abc");
    string("next");
    EXPECT_DEATH(touch(text + 4), "use-after-poison");
    EXPECT_DEATH(touch(text + 200), "use-after-poison");  // written before, free now
}

TEST_F(EmptiedHeap, ReleasesEveryChunkButTheNewest) {
    char* older = string("in the first chunk");
    // Larger than a chunk: a chunk of its own, the newest.
    void* large = allocateBlock(document.heap, 5u << 20);
    ASSERT_TRUE(mapped(older));
    document.reset(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(mapped(older));
    EXPECT_TRUE(mapped(large));
    EXPECT_EQ(large, string("first again"));
}

}  // namespace
