// Catalogs whose XML declaration names a single-byte encoding: which names
// are taken, how each byte becomes UTF-8, and that offsets of a stop still
// count the input's own bytes, across reads of a file and of a pipe that
// delivers the text in pieces.
#include <gtest/gtest.h>

#include <string>

#include "document_input.h"
#include "xml/declared_encoding.h"
#include "xml/markup_reader.h"

namespace {

std::string declared(const std::string& encoding) {
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
}

// The value of the attribute `n` of the first element below the top one.
std::string firstName(const XmlDocument& document) {
    const XmlNode* top = document.root->firstChild;
    while (top && top->type != Element) top = top->next;
    if (!top) return "<no element>";
    const XmlNode* child = top->firstChild;
    while (child && child->type != Element) child = child->next;
    const XmlNode* name = child ? child->findChild(Attribute, "n") : nullptr;
    return name && name->value ? name->value : "<no name>";
}

TEST(DeclaredEncoding, NamesAndAliasesInAnyCase) {
    struct {
        const char* name;
        int codePage;  // 0: not converted
    } cases[] = {
        {"ISO-8859-1", 28591}, {"iso_8859-1:1987", 28591}, {"LATIN1", 28591}, {"l1", 28591}, {"IBM819", 28591},
        {"ISO8859-2", 28592}, {"latin2", 28592}, {"iso-ir-126", 28597}, {"greek", 28597}, {"latin9", 28605},
        {"ISO-8859-16", 28606}, {"latin10", 28606}, {"ISO-8859-11", 28601}, {"ISO-8859-13", 28603},
        {"windows-1250", 1250}, {"Cp1252", 1252}, {"x-cp1251", 1251}, {"WINDOWS-1258", 1258},
        {"US-ASCII", 20127}, {"ascii", 20127}, {"ANSI_X3.4-1968", 20127},
        {"ISO-8859-12", 0}, {"UTF-8", 0}, {"utf8", 0}, {"KOI8-R", 0}, {"windows-1259", 0}, {"latin11", 0},
        {"", 0}, {"ISO-8859-1-x", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const SingleByteEncoding* encoding = findSingleByteEncoding(row.name);
        EXPECT_EQ(row.codePage, encoding ? encoding->codePage : 0);
    }
    EXPECT_TRUE(namesUtf8("UTF-8"));
    EXPECT_TRUE(namesUtf8("utf8"));
    EXPECT_FALSE(namesUtf8("UTF-16"));
}

// Which declarations are taken: at the very start, "<?xml" and a blank,
// "encoding" with or without blanks around "=", in either quote.
TEST(DeclaredEncoding, OnlyTheDeclarationAtTheStartCounts) {
    struct {
        const char* row;
        std::string text;
        EncodingUse use;
        const char* name;
    } cases[] = {
        {"double quotes", declared("latin1"), EncodingConverted, "latin1"},
        {"single quotes, blanks", "<?xml version='1.0' encoding = 'latin1' ?>", EncodingConverted, "latin1"},
        {"no encoding", "<?xml version=\"1.0\"?>", EncodingAsUtf8, ""},
        {"UTF-8", declared("UTF-8"), EncodingAsUtf8, "UTF-8"},
        {"unknown", declared("Shift_JIS"), EncodingNotConverted, "Shift_JIS"},
        {"another instruction", "<?xml-stylesheet encoding=\"latin1\"?>", EncodingAsUtf8, ""},
        {"not at the start", " " + declared("latin1"), EncodingAsUtf8, ""},
        {"no valid name", "<?xml encoding=\"latin 1\"?>", EncodingAsUtf8, ""},
        {"ends past the limit", "<?xml " + std::string(DeclarationLimit, ' ') + "encoding=\"latin1\"?>",
         EncodingAsUtf8, ""},
        {"name too long", declared(std::string(LongestEncodingName + 1, 'a')), EncodingAsUtf8, ""},
    };
    for (Feed feed : {Feed::File, Feed::Pipe}) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(feedName(feed)) + ", " + row.row);
            LoadedDocument loaded;
            ASSERT_NO_FATAL_FAILURE(loadBytes(row.text + "<a n=\"\xE4\"/>", feed, loaded));
            EXPECT_TRUE(loaded.result);
            EXPECT_EQ(row.use, loaded.document->encoding.use);
            EXPECT_STREQ(row.name, loaded.document->encoding.name);
            EXPECT_EQ(0, loaded.runtimeBytesKept);
        }
    }
}

// A scan carried on piece by piece, each piece's bytes after the last, ends
// as one scan of all the bytes does, wherever the pieces end: in the
// opening, between "?" and ">", at the limit.
TEST(DeclaredEncoding, ScanCarriedOnOverPiecesEndsAsOneScan) {
    struct {
        const char* row;
        std::string text;
    } cases[] = {
        {"declaration", declared("latin1") + "<a/>"},
        {"no encoding", "<?xml version='1.0'?><a/>"},
        {"a \"?\" before the end", "<?xml a='?' encoding='cp1252' ?>"},
        {"\"?>\" twice", "<?xml ?>?><a/>"},
        {"another instruction", "<?xml-stylesheet encoding='latin1'?>"},
        {"no declaration", "<a/>"},
        {"an opening cut short", "<?xm"},
        {"never ends", "<?xml encoding='latin1'"},
        {"ends at the limit", "<?xml " + std::string(DeclarationLimit - 8, ' ') + "?>"},
        {"ends past the limit", "<?xml " + std::string(DeclarationLimit - 7, ' ') + "?>"},
    };
    for (uint32_t piece : {1u, 2u, 3u, 7u}) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(row.row) + ", pieces of " + std::to_string(piece));
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(row.text.data());
            uint32_t size = uint32_t(row.text.size());
            uint32_t scanned = piece < size ? piece : size;
            DeclarationScan carried = scanDeclaration(bytes, scanned);
            while (!carried.complete && scanned < size) {
                uint32_t count = scanned + piece < size ? scanned + piece : size;
                carried = continueDeclarationScan(bytes, scanned, count);
                DeclarationScan whole = scanDeclaration(bytes, count);
                ASSERT_EQ(whole.complete, carried.complete) << "after " << count << " bytes";
                ASSERT_EQ(whole.end, carried.end) << "after " << count << " bytes";
                ASSERT_STREQ(whole.encoding, carried.encoding) << "after " << count << " bytes";
                scanned = count;
            }
        }
    }
}

// Each encoding's bytes in UTF-8; bytes it has no character for are U+FFFD
// on Windows and Linux alike, though Windows' own tables give 0x81 of
// windows-1252 as U+0081 and 0xE4 of US-ASCII as "d".
TEST(DeclaredEncoding, BytesBecomeUtf8AndUnmappedOnesTheReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct {
        const char* encoding;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"ISO-8859-1", "\xE4\xF6\xFC\xDF\xA0", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC2\xA0"},
        {"ISO-8859-1", "\x81", "\xC2\x81"},  // a C1 control in ISO-8859
        {"ISO-8859-2", "\xA3\xF3\xB3", "\xC5\x81\xC3\xB3\xC5\x82"},
        {"ISO-8859-3", "\xA5", replacement},  // a hole
        {"ISO-8859-15", "\xA4\xBC", "\xE2\x82\xAC\xC5\x92"},
        {"windows-1251", "\xC0\xFF", "\xD0\x90\xD1\x8F"},
        {"windows-1252", "\x80\x81\x8D\x9F", "\xE2\x82\xAC" + replacement + replacement + "\xC5\xB8"},
        {"windows-1255", "\xE0", "\xD7\x90"},  // iconv holds it back for a mark that may follow
        {"US-ASCII", "a\xE4", "a" + replacement},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.encoding) + " " + row.bytes);
        LoadedDocument loaded;
        ASSERT_NO_FATAL_FAILURE(loadBytes(declared(row.encoding) + "<a><f n=\"" + row.bytes + "\"/></a>", Feed::File,
                                          loaded));
        ASSERT_TRUE(loaded.result);
        EXPECT_EQ(EncodingConverted, loaded.document->encoding.use);
        EXPECT_EQ(row.utf8, firstName(*loaded.document));
    }
}

// A converted text over several reads: names whole across the edges of the
// chunks, and a stop's offset in the input's own bytes, one per character.
TEST(DeclaredEncoding, StopOffsetsCountTheInputsBytes) {
    std::string text = declared("ISO-8859-1") + "<a>";
    while (text.size() < 3 * ReadBufferSize) text += "<f n=\"\xE4\xF6\xFC\"/>\n";
    struct {
        const char* row;
        std::string tail;
        LoadStop stop;
        uint64_t fromEnd;  // the stop's offset, counted back from the input's end
    } cases[] = {
        {"end tag", "</b>", StopEndTagMismatch, 1},
        {"text after the last element", "</a>\xE4\xE4", StopTextOutsideElement, 2},
        {"cut off", "<f n=\"\xE4\xE4", StopEndInsideMarkup, 0},
    };
    for (Feed feed : {Feed::File, Feed::Pipe}) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(feedName(feed)) + ", " + row.row);
            LoadedDocument loaded;
            std::string input = text + row.tail;
            ASSERT_NO_FATAL_FAILURE(loadBytes(input, feed, loaded));
            EXPECT_FALSE(loaded.result);
            EXPECT_EQ(row.stop, loaded.document->stop);
            EXPECT_EQ(input.size() - row.fromEnd, loaded.document->stopOffset);
            EXPECT_EQ("\xC3\xA4\xC3\xB6\xC3\xBC", firstName(*loaded.document));
        }
    }
    // Every name came through whole.
    LoadedDocument whole;
    ASSERT_NO_FATAL_FAILURE(loadBytes(text + "</a>", Feed::Pipe, whole));
    ASSERT_TRUE(whole.result);
    const XmlNode* top = whole.root()->firstChild;
    while (top && top->type != Element) top = top->next;
    ASSERT_NE(nullptr, top);
    size_t names = 0, right = 0;
    for (const XmlNode* file = top->firstChild; file; file = file->next) {
        if (file->type != Element) continue;
        ++names;
        const XmlNode* name = file->findChild(Attribute, "n");
        right += name && std::string(name->value) == "\xC3\xA4\xC3\xB6\xC3\xBC";
    }
    EXPECT_GT(names, 10000u);
    EXPECT_EQ(names, right);
}

}  // namespace
