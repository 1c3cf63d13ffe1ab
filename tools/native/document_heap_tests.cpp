// The document heap under AddressSanitizer: its blocks come from large chunks,
// so the sanitizer sees a read or write past one only through the marks the
// heap sets. A byte past a string or a node, and the free rest of a chunk,
// must be reported; every byte of a block must not.
#include <gtest/gtest.h>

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

}  // namespace
