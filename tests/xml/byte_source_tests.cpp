// The byte source, token buffers, entity decoding and finished strings.
#include <gtest/gtest.h>

#include <string>

#include "document_input.h"
#include "reference_reader.h"
#include "tree_check.h"
#include "tree_text.h"
#include "xml/markup_reader.h"

namespace {

struct DecodeRow {
    const char* input;
    const char* expected;
};

const DecodeRow decodeRows[] = {
    {"&lt;b&gt;", "<b>"},
    {"a &amp; b", "a & b"},
    {"&quot;x&quot;", "\"x\""},
    {"&amp;lt;", "&lt;"},
    {"&amp;&amp;", "&&"},
    {"&apos;", "&apos;"},
    {"&#60;", "&#60;"},
    {"&#x3C;", "&#x3C;"},
    {"&GT;", "&GT;"},
    {"&Lt;&QUOT;&Amp;", "&Lt;&QUOT;&Amp;"},
    {"&lt", "&lt"},
    {"x&quot", "x&quot"},
    {"&lt x;", "&lt x;"},
    {"&;", "&;"},
    {"&&gt;", "&>"},
    {"&foo&gt;", "&foo>"},
    {"&gt;", ">"},
    {"&gt;;", ">;"},
    {"&l;t;", "&l;t;"},
    {"&quott;", "&quott;"},
    {"&lt;&lt;&lt;", "<<<"},
    {"&", "&"},
    {"&&&", "&&&"},
    {"ab&amp", "ab&amp"},
    {"&ampamp;gt;", "&ampamp;gt;"},
    {"", ""},
    {"plain text", "plain text"},
};

TEST(DecodeEntities, Table) {
    for (const DecodeRow& row : decodeRows) {
        std::string run = row.input;
        run += "~~~~~~";  // bytes after the run that decoding must not see
        uint32_t length = decodeEntities(reinterpret_cast<unsigned char*>(&run[0]),
                                         static_cast<uint32_t>(strlen(row.input)));
        EXPECT_EQ(row.expected, run.substr(0, length)) << "input " << row.input;
    }
}

// A ";" left beyond the run by an earlier, longer token is never looked at.
TEST(DecodeEntities, StopsAtEndOfRunWhateverFollows) {
    XmlDocument document{INVALID_HANDLE_VALUE};
    NameBuffer token;
    token.clear();
    for (char byte : std::string("&lt;")) token.push(byte);
    EXPECT_STREQ("<", finishToken(document, token));
    token.clear();
    for (char byte : std::string("xx&lt;")) token.push(byte);
    token.length = 5;  // "xx&lt", with the ";" of before still behind it
    EXPECT_STREQ("xx&lt", finishToken(document, token));
    EXPECT_EQ(5u, token.length);
}

TEST(TokenBuffer, HoldsExactlyItsCapacity) {
    ElementNameBuffer name;
    NameBuffer value;
    TextBuffer text;
    name.clear();
    value.clear();
    text.clear();
    for (uint32_t i = 0; i < 16; ++i) ASSERT_TRUE(name.push('a' + i)) << i;
    for (uint32_t i = 0; i < 256; ++i) ASSERT_TRUE(value.push(i)) << i;
    for (uint32_t i = 0; i < 4000; ++i) ASSERT_TRUE(text.push(i)) << i;
    EXPECT_FALSE(name.push('z'));
    EXPECT_FALSE(value.push('z'));
    EXPECT_FALSE(text.push('z'));
    EXPECT_EQ(16u, name.length);
    EXPECT_EQ(256u, value.length);
    EXPECT_EQ(4000u, text.length);
    EXPECT_EQ('a' + 15, name.data[15]);
    EXPECT_EQ(255, value.data[255]);
    EXPECT_EQ(static_cast<unsigned char>(3999), text.data[3999]);
    name.clear();
    EXPECT_EQ(0u, name.length);
    EXPECT_TRUE(name.push('q'));
    EXPECT_EQ('q', name.data[0]);
}

TEST(FinishToken, CopiesDecodedBytesIntoHeapString) {
    XmlDocument document{INVALID_HANDLE_VALUE};
    TextBuffer token;
    token.clear();
    char* empty = finishToken(document, token);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, empty[0]);
    EXPECT_EQ(0u, token.length);

    const char withZero[] = {'a', 0, '&', 'g', 't', ';', 'b'};
    for (char byte : withZero) token.push(byte);
    char* text = finishToken(document, token);
    EXPECT_EQ(4u, token.length);
    EXPECT_EQ(std::string("a\0>b", 4), std::string(text, 4));
    EXPECT_EQ(0, text[4]);
#ifdef _WIN32
    // The POSIX document heap keeps no size per block.
    EXPECT_EQ(1u, HeapSize(document.heap, 0, text) >= 5 ? 1u : 0u);
#endif
}

// The input from a real handle: empty, failing, and at chunk boundaries.
TEST(Load, EmptyInputFailsWithoutReading) {
    for (Feed feed : {Feed::File, Feed::Pipe}) {
        SCOPED_TRACE(feedName(feed));
        LoadedDocument loaded;
        ASSERT_NO_FATAL_FAILURE(loadBytes("", feed, loaded));
        EXPECT_FALSE(loaded.result);
        EXPECT_EQ(nullptr, loaded.root()->firstChild);
        EXPECT_EQ(0, loaded.runtimeBytesKept);
    }
}

TEST(Load, UnreadableHandleFails) {
    XmlDocument document{INVALID_HANDLE_VALUE};
    size_t inUse = runtimeHeapInUse();
    EXPECT_FALSE(document.load());
    EXPECT_EQ(inUse, runtimeHeapInUse());
    EXPECT_EQ(nullptr, document.root->firstChild);
}

// A document of exactly size bytes: elements with text, then padding spaces.
std::string documentOfSize(size_t size) {
    const std::string element = "<b>" + std::string(190, 'x') + "</b>";
    std::string text = "<a>";
    while (text.size() + element.size() + 4 <= size) text += element;
    text += std::string(size - text.size() - 4, ' ');
    return text + "</a>";
}

TEST(Load, ReadsAcrossChunkBoundaries) {
    for (size_t size : {65535u, 65536u, 65537u, 131072u, 200001u}) {
        std::string bytes = documentOfSize(size);
        ASSERT_EQ(size, bytes.size());
        for (Feed feed : {Feed::File, Feed::Pipe}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + feedName(feed));
            LoadedDocument loaded;
            ASSERT_NO_FATAL_FAILURE(loadBytes(bytes, feed, loaded));
            EXPECT_TRUE(loaded.result);
            EXPECT_EQ(0, loaded.runtimeBytesKept);
            // Every text child is whole: tokens that straddle reads are joined.
            size_t characters = 0, elements = 0;
            for (XmlNode* b = loaded.root()->firstChild->firstChild; b; b = b->next) {
                ++elements;
                if (b->firstChild) characters += strlen(b->firstChild->value);
            }
            size_t expected = 0;
            for (char byte : bytes) expected += byte == 'x';
            EXPECT_EQ(expected, characters);
            EXPECT_GT(elements, 300u);
        }
    }
}

// Cut one byte short at a chunk boundary, the document is incomplete.
TEST(Load, ExactlyOneChunkThenEnd) {
    std::string bytes = documentOfSize(65536);
    LoadedDocument whole;
    ASSERT_NO_FATAL_FAILURE(loadBytes(bytes, Feed::File, whole));
    EXPECT_TRUE(whole.result);
    LoadedDocument cut;
    ASSERT_NO_FATAL_FAILURE(loadBytes(bytes.substr(0, 65535), Feed::File, cut));
    EXPECT_FALSE(cut.result);
}

// A document reset over another input loads it as a new document over it
// would: the same result, tree, record of the stop and counts of long texts,
// whatever the load before left (a failure, texts passed over, several heap
// chunks, its reader).
struct ReuseRow {
    const char* name;
    std::string first, second;
};

TEST(Load, AResetDocumentLoadsAsANewOneWould) {
    const std::string longText = "<a>" + std::string(4001, 't') + "</a>";
    const ReuseRow rows[] = {
        {"after a complete document", "<a><b c=\"1\"/>x</a>", "<d>y<!--z--></d>"},
        {"after a mismatched end tag", "<a><b></a>", "<c/>"},
        {"after a long text passed over", longText, "<b>t</b>"},
        {"before a long text passed over", "<b>t</b>", longText},
        {"after a document over several heap chunks", documentOfSize(2u << 20), "<small/>"},
        {"before an empty input", "<a/>", ""},
        {"before an element left open", "<a/>", "<b><c/>"},
    };
    for (const ReuseRow& row : rows) {
        for (Feed feed : {Feed::File, Feed::Pipe}) {
            SCOPED_TRACE(std::string(row.name) + ", " + feedName(feed));
            LoadedDocument reused, fresh;
            ASSERT_NO_FATAL_FAILURE(loadBytes(row.first, feed, reused));
            const XmlDocument* kept = reused.document.get();
            // The first load after a reset keeps its reader for the next,
            // which then takes nothing more from the runtime's heap.
            ASSERT_NO_FATAL_FAILURE(reloadBytes(row.first, feed, reused));
            ASSERT_NO_FATAL_FAILURE(reloadBytes(row.second, feed, reused));
            ASSERT_EQ(kept, reused.document.get());
            ASSERT_NO_FATAL_FAILURE(loadBytes(row.second, feed, fresh));
            const XmlDocument& again = *reused.document;
            const XmlDocument& expected = *fresh.document;
            std::string problem;
            EXPECT_TRUE(checkTree(again, problem)) << problem;
            EXPECT_EQ(fresh.result, reused.result);
            EXPECT_EQ(treeText(expected.root), treeText(again.root));
            EXPECT_EQ(expected.stop, again.stop);
            EXPECT_EQ(expected.stopOffset, again.stopOffset);
            EXPECT_EQ(placeInTree(expected, expected.stopNode), placeInTree(again, again.stopNode));
            EXPECT_EQ(expected.skippedTexts, again.skippedTexts);
            EXPECT_EQ(expected.skippedTextBytes, again.skippedTextBytes);
            EXPECT_EQ(0, reused.runtimeBytesKept);
        }
    }
}

// One document reset over a row of catalogs in several encodings reads each
// as a new document would, though its reader keeps the last conversion and
// its table: the same encoding again, another one, none, one the reader does
// not convert, and a conversion over several reads.
TEST(Load, AResetDocumentConvertsEachEncodingAsANewOneWould) {
    auto catalog = [](const std::string& encoding, const std::string& name) {
        std::string declaration = encoding.empty() ? "" : "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
        return declaration + "<catalog name=\"" + name + "\"><media name=\"m\"/></catalog>";
    };
    std::string long1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>";
    while (long1252.size() < 2 * 65536) long1252 += "<f n=\"\x80\xE4\"/>";
    const struct {
        const char* name;
        std::string input;
    } rows[] = {
        {"plain", catalog("", "Caf\xC3\xA9")},
        {"ISO-8859-1", catalog("ISO-8859-1", "Caf\xE9")},
        {"ISO-8859-1 again", catalog("ISO-8859-1", "\xC0\xFF")},
        {"windows-1251 after ISO-8859-1", catalog("windows-1251", "\xC0\xFF")},
        {"UTF-8 after a conversion", catalog("UTF-8", "\xD0\x90")},
        {"KOI8-R, not converted", catalog("KOI8-R", "\xC0\xFF")},
        {"ISO-8859-15 after none", catalog("ISO-8859-15", "\xA4")},
        {"windows-1252 over several reads", long1252 + "</a>"},
        {"windows-1252 cut off", long1252 + "<f n=\"\xE4"},
        {"ISO-8859-15 after windows-1252", catalog("ISO-8859-15", "\xA4")},
    };
    for (Feed feed : {Feed::File, Feed::Pipe}) {
        LoadedDocument reused;
        for (size_t index = 0; index < sizeof rows / sizeof rows[0]; ++index) {
            SCOPED_TRACE(std::string(rows[index].name) + ", " + feedName(feed));
            LoadedDocument fresh;
            if (index == 0)
                ASSERT_NO_FATAL_FAILURE(loadBytes(rows[index].input, feed, reused));
            else
                ASSERT_NO_FATAL_FAILURE(reloadBytes(rows[index].input, feed, reused));
            ASSERT_NO_FATAL_FAILURE(loadBytes(rows[index].input, feed, fresh));
            const XmlDocument& again = *reused.document;
            const XmlDocument& expected = *fresh.document;
            EXPECT_EQ(fresh.result, reused.result);
            EXPECT_EQ(expected.encoding.use, again.encoding.use);
            EXPECT_EQ(treeText(expected.root), treeText(again.root));
            EXPECT_EQ(expected.stop, again.stop);
            EXPECT_EQ(expected.stopOffset, again.stopOffset);
            // The second load made the reader and its conversion; every
            // later one uses them again.
            if (index >= 2) EXPECT_EQ(0, reused.runtimeBytesKept);
        }
    }
}

}  // namespace
