// The record of where and why load stopped: reason, input offset and open node,
// for every way the reader can fail, also past the first read.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "document_input.h"
#if defined(_WIN32) && !defined(_WIN64)
#include "memory_squeeze.h"
#include "plugin_host.h"
#endif
#include "reference_reader.h"
#include "tree_check.h"
#include "tree_text.h"
#include "xml/markup_reader.h"

namespace {

// Finds a name by position, so the list has to keep the order of LoadStop's values. expectStop
// passes both the expected and the recorded reason through it and would not notice two swapped
// names; the tests that compare with a literal such as "StopNoMemory" would, for that entry.
const char* stopName(LoadStop stop) {
    static const char* const names[] = {
        "StopNone", "StopNoMemory", "StopEmptyInput", "StopTextOutsideElement",
        "StopEndTagOutsideElement", "StopEndTagMismatch", "StopElementNameTooLong",
        "StopAttributeNameTooLong", "StopAttributeValueTooLong", "StopTargetTooLong",
        "StopEndTagNameTooLong", "StopDocTypeTooLong", "StopMissingQuote", "StopBadTagEnd", "StopBadInstructionEnd",
        "StopUnknownDeclaration", "StopEndInsideMarkup", "StopEndInsideElement"};
    // Unsigned, so that one comparison also catches negative values. The poison 0x55555555 lies
    // outside as well and reads as "(not a reason)".
    uint32_t index = static_cast<uint32_t>(stop);
    return index < sizeof names / sizeof names[0] ? names[index] : "(not a reason)";
}

// The open node a row expects: none, the document node, or an element by name.
const char* const noNode = nullptr;
// Recognised by its address, not its text: a row has to pass this very array to mean the document
// node.
const char documentNode[] = "(document)";

// StopNone as the reason also means that load should give true. open is a borrowed pointer, so its
// string has to outlive the row, as literals do.
struct StopRow {
    std::string input;
    LoadStop stop;
    uint64_t offset;
    const char* open;
};

std::string shown(const std::string& input) {
    return escapedBytes(input.size() > 80 ? input.substr(0, 80) + "..." : input) + " (" +
           std::to_string(input.size()) + " bytes)";
}

// Whether node hangs in the document's tree, by its parent links.
bool inTree(const XmlDocument& document, const XmlNode* node) {
    while (node && node != document.root) node = node->parent;
    return node == document.root;
}

// Loads one row afresh from a file and from a pipe. As the record is poisoned before the load, a
// zero offset and a null node after a success show that load wrote them itself.
void expectStop(const StopRow& row) {
    for (Feed feed : {Feed::File, Feed::Pipe}) {
        SCOPED_TRACE(std::string(feedName(feed)) + " input " + shown(row.input));
        LoadedDocument loaded;
        ASSERT_NO_FATAL_FAILURE(loadBytes(row.input, feed, loaded));
        const XmlDocument& document = *loaded.document;
        EXPECT_EQ(row.stop == StopNone, loaded.result);
        EXPECT_STREQ(stopName(row.stop), stopName(document.stop));
        EXPECT_EQ(row.offset, document.stopOffset);
        const XmlNode* node = document.stopNode;
        if (row.open == noNode) {
            EXPECT_EQ(nullptr, node);
        } else if (row.open == documentNode) {
            EXPECT_EQ(document.root, node);
        } else {
            // Fatal, because the lines below follow the pointer. The name is read once the climb
            // has shown that the node belongs to this document.
            ASSERT_NE(nullptr, node);
            ASSERT_TRUE(inTree(document, node));
            EXPECT_EQ(Element, node->type);
            EXPECT_STREQ(row.open, node->name);
        }
        // The reference reader records the same stop by its own reading.
        std::string problem;
        EXPECT_TRUE(checkLoad(document, loaded.result, row.input, problem)) << problem;
    }
}

void expectStops(const std::vector<StopRow>& rows) {
    for (const StopRow& row : rows) ASSERT_NO_FATAL_FAILURE(expectStop(row));
}

std::string repeated(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// prefix, then spaces, then suffix starting at offset: whitespace between
// markup makes no node, so a fault can be put anywhere.
std::string at(size_t offset, const std::string& prefix, const std::string& suffix) {
    // offset must not be below the prefix's length, or the unsigned subtraction wraps. at(140000,
    // "<a>", "</a>") puts 139997 spaces after the first three bytes, so the end tag begins at byte
    // 140000.
    return prefix + std::string(offset - prefix.size(), ' ') + suffix;
}

const std::string nul(1, '\0');

// The second row holds nothing but blanks, the zero byte among them: it succeeds without a node,
// whereas an input of no bytes is StopEmptyInput.
TEST(LoadStop, SuccessLeavesNone) {
    expectStops({
        {"<a/>", StopNone, 0, noNode},
        {" \t" + nul + "\n", StopNone, 0, noNode},
        {"<?xml version=\"1.0\"?><!DOCTYPE c><c><!--x--><![CDATA[y]]>t</c>", StopNone, 0, noNode},
        {at(140000, "<a>", "</a>"), StopNone, 0, noNode},
    });
}

// The offset is that of the byte at which the reader gave up, not of the construct's start: in
// "<a></a></a>" the extra end tag begins at 7, and its "/" at 8 is recorded. A document type ends
// at its first ">", here at 24, so the "]" at 25 counts as text. Where the input ends inside an
// element, the offset is the input's length.
TEST(LoadStop, DocumentLevel) {
    expectStops({
        {"", StopEmptyInput, 0, noNode},
        {"x", StopTextOutsideElement, 0, documentNode},
        {"<a/> y ", StopTextOutsideElement, 5, documentNode},
        {"\xEF\xBB\xBF<a/>", StopTextOutsideElement, 0, documentNode},
        {"<a></a>z", StopTextOutsideElement, 7, documentNode},
        {"<!DOCTYPE x [<!ELEMENT a>]>", StopTextOutsideElement, 25, documentNode},
        {"</a>", StopEndTagOutsideElement, 1, documentNode},
        {"<a></a></a>", StopEndTagOutsideElement, 8, documentNode},
        {"<a>", StopEndInsideElement, 3, "a"},
        {"<a>x", StopEndInsideElement, 4, "a"},
        {"<a><b></b>  ", StopEndInsideElement, 12, "a"},
        {"<a></a><b><c/>", StopEndInsideElement, 14, "b"},
        {"<>", StopEndInsideElement, 2, ""},
    });
}

// A mismatch is recorded at the byte that ends the end tag's name: "<a></ab x>" stops at the blank
// at 7. References are decoded in a start tag's name but not in an end tag's, so a&amp;b does not
// close the element kept as a&b. A tag still being read is not the open node yet: in "<r><a b=>"
// the quote is missed at 8 with r open.
TEST(LoadStop, Tags) {
    expectStops({
        {"<a></b>", StopEndTagMismatch, 6, "a"},
        {"<ab></a>", StopEndTagMismatch, 7, "ab"},
        {"<a><b></a>", StopEndTagMismatch, 9, "b"},
        {"<a></ab x>", StopEndTagMismatch, 7, "a"},
        {"<a></A\n>", StopEndTagMismatch, 6, "a"},
        {"<a&amp;b></a&amp;b>", StopEndTagMismatch, 18, "a&b"},
        {"<a b=1>", StopMissingQuote, 5, documentNode},
        {"<a b= \"1\"/>", StopMissingQuote, 5, documentNode},
        {"<r><a b=>", StopMissingQuote, 8, "r"},
        {"<a?>", StopBadTagEnd, 2, documentNode},
        {"<a b=\"1\"?>", StopBadTagEnd, 8, documentNode},
        {"<a/ >", StopBadTagEnd, 3, documentNode},
        {"<a/b>", StopBadTagEnd, 3, documentNode},
        {"<r><a/x", StopBadTagEnd, 6, "r"},
        {"<", StopEndInsideMarkup, 1, documentNode},
        {"<a", StopEndInsideMarkup, 2, documentNode},
        {"<a ", StopEndInsideMarkup, 3, documentNode},
        {"<a b", StopEndInsideMarkup, 4, documentNode},
        {"<a b=", StopEndInsideMarkup, 5, documentNode},
        {"<a b=\"1", StopEndInsideMarkup, 7, documentNode},
        {"<a b=\"1\"", StopEndInsideMarkup, 8, documentNode},
        {"<a/", StopEndInsideMarkup, 3, documentNode},
        {"<a><b", StopEndInsideMarkup, 5, "a"},
        {"<a></", StopEndInsideMarkup, 5, "a"},
        {"<a></a", StopEndInsideMarkup, 6, "a"},
        {"<a></a ", StopEndInsideMarkup, 7, "a"},
    });
}

// A "?" has to be followed at once by ">", so the blank at 20 stops the first row. A declaration's
// word runs up to a blank or ">", and the byte that ends it gives the offset: 9 for "<!ELEMENT
// a>", 10 for "<!DOCTYPEx y>", and 12 for "<![cdata[x]]>", where the word reaches the last ">".
TEST(LoadStop, InstructionsAndDeclarations) {
    expectStops({
        {"<?xml version=\"1.0\"? >", StopBadInstructionEnd, 20, documentNode},
        {"<?xml version=\"1.0\">", StopBadInstructionEnd, 19, documentNode},
        {"<?xml version=\"1.0\"/>", StopBadInstructionEnd, 19, documentNode},
        {"<?/?>", StopBadInstructionEnd, 2, documentNode},
        {"<a><?p q?x", StopBadInstructionEnd, 9, "a"},
        {"<?pi", StopEndInsideMarkup, 4, documentNode},
        {"<?pi ?", StopEndInsideMarkup, 6, documentNode},
        {"<!>", StopUnknownDeclaration, 2, documentNode},
        {"<!x>", StopUnknownDeclaration, 3, documentNode},
        {"<! -->", StopUnknownDeclaration, 2, documentNode},
        {"<!ELEMENT a>", StopUnknownDeclaration, 9, documentNode},
        {"<!doctype x>", StopUnknownDeclaration, 9, documentNode},
        {"<!DOCTYPEx y>", StopUnknownDeclaration, 10, documentNode},
        {"<!DOCTYPE>", StopUnknownDeclaration, 9, documentNode},
        {"<![cdata[x]]>", StopUnknownDeclaration, 12, documentNode},
        {"<a><!-x>", StopUnknownDeclaration, 7, "a"},
        {"<!", StopEndInsideMarkup, 2, documentNode},
        {"<!-", StopEndInsideMarkup, 3, documentNode},
        {"<!--", StopEndInsideMarkup, 4, documentNode},
        {"<!-- x --", StopEndInsideMarkup, 9, documentNode},
        {"<!DOCTYPE", StopEndInsideMarkup, 9, documentNode},
        {"<!DOCTYPE x", StopEndInsideMarkup, 11, documentNode},
        {"<a><![CDATA[x]]", StopEndInsideMarkup, 15, "a"},
    });
}

// The offset is that of the first byte that did not fit, counted before
// entity decoding. Long texts, comments and CDATA are no reason: they fail
// only as the input ends inside them.
TEST(LoadStop, TokenLimits) {
    // Element names take 16 bytes, attribute names, targets, end tag names and document types 256,
    // attribute values 4000. After "<" the first letter is byte 1, so the seventeenth is byte 17;
    // a value that begins at 6 stops at 6 + 4000 = 4006. A "/" after 256 letters belongs to the
    // attribute's name and is its 257th byte, at 3 + 256 = 259.
    std::string long257(257, 'v'), long4001(4001, 'v'), content3998(3998, 'c');
    expectStops({
        {"<" + std::string(17, 'n') + "/>", StopElementNameTooLong, 17, documentNode},
        {"<a><" + std::string(17, 'n') + ">", StopElementNameTooLong, 20, "a"},
        {"<" + repeated("&gt;", 4) + "x/>", StopElementNameTooLong, 17, documentNode},
        {"<a " + long257 + "=\"1\"/>", StopAttributeNameTooLong, 259, documentNode},
        {"<a " + long257.substr(1) + "/></a>", StopAttributeNameTooLong, 259, documentNode},
        {"<a b=\"" + long4001 + "\"/>", StopAttributeValueTooLong, 4006, documentNode},
        {"<a b=\"" + repeated("&lt;", 1000) + "x\"/>", StopAttributeValueTooLong, 4006, documentNode},
        {"<?" + long257 + "?>", StopTargetTooLong, 258, documentNode},
        {"<a></" + long257 + ">", StopEndTagNameTooLong, 261, "a"},
        {"<!DOCTYPE " + long257 + ">", StopDocTypeTooLong, 266, documentNode},
        {"<a>" + std::string(4001, 't') + "</a>", StopNone, 0, noNode},
        {"<a>" + repeated("&amp;", 800) + "x", StopEndInsideElement, 4004, "a"},
        {"<!--" + content3998 + "-->", StopNone, 0, noNode},
        {"<a><!--" + std::string(5000, 'c'), StopEndInsideMarkup, 5007, "a"},
        {"<![CDATA[" + content3998 + "]]", StopEndInsideMarkup, 4009, documentNode},
        {"<a>" + std::string(5000, 't') + "<" + long257 + "/></a>", StopElementNameTooLong, 5020, "a"},
        {"<!" + long257, StopUnknownDeclaration, 258, documentNode},
    });
}

// File reads come in 64 KiB chunks; the pipe's come in pieces of all sizes.
TEST(LoadStop, PastTheFirstChunk) {
    // Markup placed just before edge makes a token straddle two chunks, and the offset has to
    // count from the start of the input, not of the chunk. at(edge - 3, "<a>", "</b>") puts "</b"
    // in the last three bytes of the first chunk and the deciding ">" at edge. For the name of 17
    // letters the first letter is at edge - 4 and the last at edge + 12.
    const size_t edge = ReadBufferSize;
    std::string long257(257, 'v');
    expectStops({
        {at(edge - 1, "<a/>", "x"), StopTextOutsideElement, edge - 1, documentNode},
        {at(edge, "<a/>", "x"), StopTextOutsideElement, edge, documentNode},
        {at(edge - 1, "<a/>", "</a>"), StopEndTagOutsideElement, edge, documentNode},
        {at(edge - 3, "<a>", "</b>"), StopEndTagMismatch, edge, "a"},
        {at(edge - 5, "<a>", "<b c=x/>"), StopMissingQuote, edge, "a"},
        {at(edge - 5, "<a>", "<" + std::string(17, 'n') + "/></a>"), StopElementNameTooLong, edge + 12, "a"},
        {at(edge - 2, "<a>", "</" + long257 + ">"), StopEndTagNameTooLong, edge + 256, "a"},
        {at(edge - 100, "<a>", std::string(4001, 't') + "</b>"), StopEndTagMismatch, edge + 3904, "a"},
        {at(edge - 10, "<a>", "<!--" + std::string(4001, 'c')), StopEndInsideMarkup, edge + 3995, "a"},
        {at(edge + 5, "", "<!DOCTYPE " + long257 + ">"), StopDocTypeTooLong, edge + 5 + 266, documentNode},
        {at(edge + 1000, "<a>", "<!ELEMENT x>"), StopUnknownDeclaration, edge + 1009, "a"},
        {at(140000, "<a>", "<b c=\"" + std::string(4001, 'v') + "\"/></a>"), StopAttributeValueTooLong, 144006, "a"},
        {at(2 * edge + 7, "<a>", "<b/c"), StopBadTagEnd, 2 * edge + 10, "a"},
        {at(edge, "<a>", "<b c=\"" + std::string(100, 'v')), StopEndInsideMarkup, edge + 106, "a"},
        {at(200000, "<a><b>", ""), StopEndInsideElement, 200000, "b"},
    });
}

// The check and the tests take a reason's words from describe: every reason
// has words of its own.
TEST(LoadStop, EveryReasonIsDescribedInWordsOfItsOwn) {
    std::vector<std::string> seen;
    for (int32_t stop = StopNone; stop <= StopEndInsideElement; ++stop) {
        std::string words = describe(static_cast<LoadStop>(stop));
        SCOPED_TRACE(stopName(static_cast<LoadStop>(stop)));
        EXPECT_NE("unknown reason", words);
        for (const std::string& earlier : seen) EXPECT_NE(earlier, words);
        seen.push_back(words);
    }
    // StopEndInsideElement has to be the last reason. One added after it and given words fails
    // here; the loop above and the list in stopName then need extending.
    EXPECT_EQ("unknown reason", std::string(describe(static_cast<LoadStop>(StopEndInsideElement + 1))));
}

TEST(LoadStop, NewDocumentRecordsNone) {
    XmlDocument document{INVALID_HANDLE_VALUE};
    EXPECT_EQ(StopNone, document.stop);
    EXPECT_EQ(0u, document.stopOffset);
    EXPECT_EQ(nullptr, document.stopNode);
}

// A read from this handle fails at once, and load takes a failed first read for an input without
// bytes. The end of a pipe reaches the reader as a failed read too.
TEST(LoadStop, UnreadableHandleIsEmptyInput) {
    XmlDocument document{INVALID_HANDLE_VALUE};
    poisonStop(document);
    EXPECT_FALSE(document.load());
    EXPECT_STREQ("StopEmptyInput", stopName(document.stop));
    EXPECT_EQ(0u, document.stopOffset);
    EXPECT_EQ(nullptr, document.stopNode);
}

// What one load gave, copied out so that the checks can wait until memory is available again. The
// node is for comparing with null: its document may be gone by then.
struct StopRecord {
    bool result;
    LoadStop stop;
    uint64_t offset;
    const XmlNode* node;
    long long runtimeBytesKept;
};

// Follows the order of the loading helpers, but for a document the caller made. It builds no
// strings and runs no checks, so it can work while memory is exhausted.
StopRecord loadRecord(XmlDocument& document) {
    poisonStop(document);
    size_t inUse = runtimeHeapInUse();
    bool result = document.load();
    long long kept = static_cast<long long>(runtimeHeapInUse()) - static_cast<long long>(inUse);
    return {result, document.stop, document.stopOffset, document.stopNode, kept};
}

// One document made before the memory runs out (it has its heap but gets no
// read buffer) and one made after (it has no heap): neither reads a byte.
// Nothing but the loads runs while the memory is taken; checks come after.
TEST(LoadStop, NoMemoryReadsNothing) {
#if defined(_WIN32) && !defined(_WIN64)
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 4096)) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writeEnd, "<a/>", 4, &written, nullptr)) << GetLastError();
    XmlDocument withHeap(readEnd);
    ASSERT_NE(nullptr, withHeap.heap);
    StopRecord noBuffer, noHeap;
    bool heapMade;
    {
        // Neither a new heap nor a read buffer can be had until it goes.
        MemorySqueeze squeeze;
        squeeze.takeRuntimeHeap(ReadBufferSize, ReadBufferSize);
        // Made inside the squeeze so that it gets no heap. Being declared later, it is destroyed
        // before the squeeze lets go.
        XmlDocument withoutHeap(readEnd);
        heapMade = withoutHeap.heap != nullptr;
        noBuffer = loadRecord(withHeap);
        noHeap = loadRecord(withoutHeap);
    }
    DWORD available = 0;
    // Peeking counts the waiting bytes without taking them: 4 means that neither load read from
    // the pipe they share. It has to come before the handles are closed.
    EXPECT_TRUE(PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) << GetLastError();
    EXPECT_EQ(4u, available);
    CloseHandle(writeEnd);
    CloseHandle(readEnd);
    // Checked after the handles are closed, as a fatal failure leaves the test at once.
    ASSERT_FALSE(heapMade) << "a heap could still be made: the address space was not used up";
    for (const StopRecord& record : {noBuffer, noHeap}) {
        SCOPED_TRACE(&record == &noBuffer ? "heap, no read buffer" : "no heap");
        EXPECT_FALSE(record.result);
        EXPECT_STREQ("StopNoMemory", stopName(record.stop));
        EXPECT_EQ(0u, record.offset);
        EXPECT_EQ(nullptr, record.node);
        EXPECT_EQ(0, record.runtimeBytesKept);
    }
#else
    GTEST_SKIP() << "only a 32-bit process's address space can be used up";
#endif
}

// The document heap runs out in the middle of the text: load gives false and
// records how far it read, the tree built until then stays whole, load gives
// back what it took from the runtime's heap, and the document is destroyed as
// any other.
TEST(LoadStop, HeapRunningOutMidwayStopsTheLoad) {
#if defined(_WIN32) && !defined(_WIN64)
    // Each round adds 32 bytes with an element, an attribute and a text; 196608 rounds bring the
    // whole to 6291463 bytes.
    std::string text = "<a>";
    while (text.size() < (6u << 20)) text += "<b c=\"0123456789\">some text</b>\n";
    text += "</a>";
    ScratchDirectory scratch;
    std::wstring path = fromUtf8(scratch.write(L"big.xml", text));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    std::unique_ptr<XmlDocument> document(new XmlDocument(file));
    // Without a heap of its own the document would stop before its first read, which is the case
    // of the test above.
    ASSERT_NE(nullptr, document->heap);
    StopRecord record;
    {
        // Room for the read buffer and the start of the tree, not for all of it.
        MemorySqueeze squeeze(4u << 20);
        record = loadRecord(*document);
    }
    CloseHandle(file);
    EXPECT_FALSE(record.result);
    EXPECT_STREQ("StopNoMemory", stopName(record.stop));
    // A missing read buffer would leave 0, so an offset between 0 and the text's length shows that
    // the heap gave out midway.
    EXPECT_GT(record.offset, 0u);
    EXPECT_LT(record.offset, text.size());
    // A lack of memory names no open node, even with elements still open, unlike a fault in the
    // markup.
    EXPECT_EQ(nullptr, record.node);
    EXPECT_EQ(0, record.runtimeBytesKept);
    std::string problem;
    EXPECT_TRUE(checkTree(*document, problem)) << problem;
    ASSERT_NE(nullptr, document->root->firstChild);
    EXPECT_NE(nullptr, document->root->firstChild->firstChild);
#else
    GTEST_SKIP() << "only a 32-bit process's address space can be used up";
#endif
}

}  // namespace
