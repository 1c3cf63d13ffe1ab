// Entry records: the kind of a node and its directory-entry record, on trees
// parsed from catalog text by the real reader.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "catalog/entry_records.h"
#include "parsed_catalog.h"
#include "plugin_host.h"

namespace {

// The record of the first element of the document, filled over a poisoned record.
struct FilledRecord {
    ParsedCatalog catalog;
    WIN32_FIND_DATAW record = poisonedRecordW();
    bool filled = false;

    explicit FilledRecord(const std::string& text) : catalog(text) {
        EXPECT_TRUE(catalog.complete) << text;
        filled = fillFindData(catalog.root()->firstChild, &record);
    }
};

FILETIME utcTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME time = {year, month, 0, day, hour, minute, second, 0};
    FILETIME converted = {};
    EXPECT_TRUE(SystemTimeToFileTime(&time, &converted));
    return converted;
}

uint64_t bitsOf(const FILETIME& time) {
    return (uint64_t)time.dwHighDateTime << 32 | time.dwLowDateTime;
}

const uint64_t NoTimeBits = 0xFFFFFFFFFFFFFFFEull;

// --- classifyNode ---------------------------------------------------------

TEST(ClassifyNode, VocabularyElementsByEveryWantedSet) {
    ParsedCatalog catalog(
        "<root><catalog/><media/><directory/><file/>"
        "<Catalog/><Media/><Directory/><FILE/><files/><fil/><disc/></root>");
    ASSERT_TRUE(catalog.complete);
    struct Row {
        const char* tag;
        EntryKind kind;  // for any wanted set that holds it
    } rows[] = {
        {"catalog", KindCatalog}, {"media", KindMedia}, {"directory", KindDirectory},
        {"file", KindFile},       {"Catalog", 0},       {"Media", 0},
        {"Directory", 0},         {"FILE", 0},          {"files", 0},
        {"fil", 0},               {"disc", 0},
    };
    const uintptr_t wantedSets[] = {KindFile, KindDirectory, KindMedia, KindCatalog, KindDocument,
                                    ListedKinds, ContainerKinds, 0xFF, 0};
    XmlNode* parent = catalog.path({"root"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        XmlNode* node = ParsedCatalog::element(parent, row.tag);
        ASSERT_NE(node, nullptr);
        for (uintptr_t wanted : wantedSets) {
            EntryKind expected = (wanted & row.kind) ? row.kind : 0;
            EXPECT_EQ(classifyNode(node, wanted), expected) << "wanted " << wanted;
            EXPECT_EQ(hasKind(node, wanted), expected != 0) << "wanted " << wanted;
        }
        // Only the low 8 bits of the wanted set count.
        EXPECT_EQ(classifyNode(node, 0x100 | row.kind), row.kind);
        EXPECT_EQ(classifyNode(node, (uintptr_t)0xFFFFFF00u), 0);
    }
}

TEST(ClassifyNode, DocumentNodeIsAContainerButNeverListed) {
    ParsedCatalog catalog("<catalog name=\"a\"/>");
    ASSERT_TRUE(catalog.complete);
    EXPECT_EQ(classifyNode(catalog.root(), ListedKinds), 0);
    EXPECT_EQ(classifyNode(catalog.root(), ContainerKinds), KindDocument);
    EXPECT_EQ(classifyNode(catalog.root(), KindDocument), KindDocument);
    EXPECT_FALSE(hasKind(catalog.root(), ListedKinds));
    EXPECT_TRUE(hasKind(catalog.root(), ContainerKinds));
    EXPECT_EQ(classifyNode(nullptr, 0xFF), 0);
    EXPECT_FALSE(hasKind(nullptr, 0xFF));
}

// Only elements count: an attribute, a processing instruction or a comment
// whose name or text is a vocabulary word classifies as 0.
TEST(ClassifyNode, OtherNodeTypesClassifyAsZero) {
    ParsedCatalog catalog("<?file version=\"1\"?><x file=\"1\" catalog=\"2\">file<!--file--></x>");
    ASSERT_TRUE(catalog.complete);
    int checked = 0;
    for (XmlNode* top = catalog.root()->firstChild; top; top = top->next) {
        for (XmlNode* node = top; node; node = node == top ? top->firstChild : node->next) {
            if (node->type == Element) continue;
            EXPECT_EQ(classifyNode(node, 0xFF), 0) << "type " << node->type;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 6);  // PI, its attribute, two attributes, text, comment
}

// Element names go through the platform's linguistic comparison as it is:
// under Wine's code page 1252 the soft hyphen (0xAD) is ignored by it.
TEST(ClassifyNode, CharactersTheComparisonIgnoresAreIgnored) {
    ParsedCatalog catalog("<fi\xADle/>");
    ASSERT_TRUE(catalog.complete);
    EXPECT_EQ(classifyNode(catalog.root()->firstChild, ListedKinds), KindFile);
    // The linguistic match, too, counts only for a wanted kind.
    EXPECT_EQ(classifyNode(catalog.root()->firstChild, ContainerKinds), 0);
}

// --- fillFindData: the fields it writes and those it leaves ---------------

TEST(FillFindData, NoNodeLeavesTheRecordUntouched) {
    WIN32_FIND_DATAW record = poisonedRecordW();
    const WIN32_FIND_DATAW poisoned = poisonedRecordW();
    EXPECT_FALSE(fillFindData(nullptr, &record));
    EXPECT_EQ(memcmp(&record, &poisoned, sizeof record), 0);
}

TEST(FillFindData, FileWritesItsFieldsAndNoOthers) {
    FilledRecord file("<file name=\"Notes.txt\" size=\"1,5 Mb\" time=\"2003-07-14 18:30:00\"/>");
    ASSERT_TRUE(file.filled);
    const WIN32_FIND_DATAW& record = file.record;
    EXPECT_EQ(record.dwFileAttributes, 0u);
    EXPECT_EQ(bitsOf(record.ftLastWriteTime), bitsOf(utcTime(2003, 7, 14, 17, 30, 0)));
    EXPECT_EQ(record.nFileSizeHigh, 0u);
    EXPECT_EQ(record.nFileSizeLow, 1572864u);
    EXPECT_STREQ(record.cFileName, L"Notes.txt");
    EXPECT_EQ(record.cFileName[259], 0);
    EXPECT_EQ(record.cAlternateFileName[0], 0);

    // Everything else keeps the caller's bytes.
    const WIN32_FIND_DATAW poisoned = poisonedRecordW();
    EXPECT_EQ(memcmp(&record.ftCreationTime, &poisoned.ftCreationTime, sizeof(FILETIME)), 0);
    EXPECT_EQ(memcmp(&record.ftLastAccessTime, &poisoned.ftLastAccessTime, sizeof(FILETIME)), 0);
    EXPECT_EQ(record.dwReserved0, poisoned.dwReserved0);
    EXPECT_EQ(record.dwReserved1, poisoned.dwReserved1);
    EXPECT_EQ(memcmp(record.cAlternateFileName + 1, poisoned.cAlternateFileName + 1,
                     sizeof record.cAlternateFileName - sizeof(WCHAR)),
              0);
    // The size text in the tree keeps its comma.
    XmlNode* size = file.catalog.root()->firstChild->findChild(Attribute, "size");
    EXPECT_STREQ(size->value, "1,5 Mb");
}

TEST(FillFindData, EveryOtherNodeIsADirectoryWithoutSize) {
    const char* texts[] = {
        "<catalog name=\"c\" size=\"1 Kb\"/>",
        "<media name=\"c\" size=\"1 Kb\"/>",
        "<directory name=\"c\" size=\"1 Kb\"/>",
        "<disc name=\"c\" size=\"1 Kb\"/>",
        "<FILE name=\"c\" size=\"1 Kb\"/>",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FilledRecord element(text);
        ASSERT_TRUE(element.filled);
        EXPECT_EQ(element.record.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_EQ(element.record.nFileSizeHigh, 0u);
        EXPECT_EQ(element.record.nFileSizeLow, 0u);
        EXPECT_EQ(bitsOf(element.record.ftLastWriteTime), NoTimeBits);
        EXPECT_STREQ(element.record.cFileName, L"c");
    }

    ParsedCatalog catalog("<catalog/>");
    WIN32_FIND_DATAW record = poisonedRecordW();
    ASSERT_TRUE(fillFindData(catalog.root(), &record));
    EXPECT_EQ(record.dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(record.cFileName[0], 0);
    EXPECT_EQ(record.cAlternateFileName[0], 0);
}

// --- size -------------------------------------------------------------------

TEST(FillFindData, SizesGiveTheWorkedValuesExactly) {
    struct Row {
        const char* text;
        DWORD high;
        DWORD low;
    } rows[] = {
        {"1,5 Mb", 0, 1572864},
        {"700 Kb", 0, 716800},
        {"4.7 Gb", 1, 751619072},
        {"4.37 Gb", 1, 397284352},
        {"2 Tb", 512, 0},
        {"33.3 Tb", 8524, 3435134976u},
        {"123.456789 Mb", 0, 129453824},
        {"1,234 Kb", 0, 1263},
        {"16777217 Kb", 4, 0},
        {"2 GB", 0, 2147483648u},
        {"512.00 byte", 0, 512},
        {"512 b", 0, 512},
        {"1023.00 byte", 0, 1023},
        {"1.50 Kb", 0, 1536},
        {"12", 0, 0},
        {"1.5 mb", 0, 0},
        {"-1 Kb", 0, 0},
        {"20000000 Tb", 0, 0},
        // Beyond the worked values.
        {"12 B", 0, 12},
        {"0.5 b", 0, 0},            // truncated toward zero
        {"1.5K", 0, 1536},          // no blank, nothing after the letter
        {"  3 \t Mb", 0, 3145728},  // white space before the number and the letter
        {"1e3 Kb", 0, 1024000},     // an exponent
        {"1,5,5 Mb", 0, 0},         // the second comma stops the number before the letter
        {"1.5.5 Mb", 0, 0},
        {"Kb", 0, 0},
        {"", 0, 0},
        {"8388607 Tb", 2147483392u, 0},  // the largest float below 2^23, times 2^40: under 2^63
        {"8388608 Tb", 0, 0},            // 2^63: out of range
        {"1e38 Tb", 0, 0},
        {"-1e38 Tb", 0, 0},
        {"-0.5 Kb", 0, 0},
        {"inf Kb", 0, 0},
        {"nan Kb", 0, 0},
        {"-0 Kb", 0, 0},
        // Bytes are whole numbers, read exactly up to 2^63 - 1.
        {"123456789 B", 0, 123456789},
        {"16777217 b", 0, 16777217},                       // 2^24 + 1: no float holds it
        {"4294967297 B", 1, 1},
        {"9223372036854775807 B", 0x7FFFFFFF, 0xFFFFFFFF},  // 2^63 - 1
        {"9223372036854775808 B", 0, 0},                    // 2^63: out of range
        {"99999999999999999999 B", 0, 0},
        {"123456789,9 B", 0, 123456789},                    // the fraction of a byte is dropped
        {"  +123456789 byte", 0, 123456789},
        {"1.5e3 B", 0, 1500},                               // an exponent takes the float rule
        {"-5 B", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text = std::string("<file size=\"") + row.text + "\"/>";
        FilledRecord file(text);
        ASSERT_TRUE(file.filled);
        EXPECT_EQ(file.record.nFileSizeHigh, row.high);
        EXPECT_EQ(file.record.nFileSizeLow, row.low);
    }
}

TEST(ReadSize, ReportsWhetherTheTextGaveASize) {
    uint64_t bytes = 0x1234;
    EXPECT_FALSE(readSize("12", &bytes));
    EXPECT_FALSE(readSize("1.5 mb", &bytes));
    // A negative size or one beyond the signed 64-bit range is no size.
    EXPECT_FALSE(readSize("-1 Kb", &bytes));
    EXPECT_FALSE(readSize("20000000 Tb", &bytes));
    EXPECT_FALSE(readSize("nan Kb", &bytes));
    EXPECT_EQ(bytes, 0x1234u);
    EXPECT_TRUE(readSize("0 Kb", &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(readSize("512 b", &bytes));
    EXPECT_EQ(bytes, 512u);
    EXPECT_TRUE(readSize("8388607 Tb", &bytes));
    EXPECT_EQ(bytes, 9223370937343148032ull);
    EXPECT_TRUE(readSize("9223372036854775807 B", &bytes));
    EXPECT_EQ(bytes, 9223372036854775807ull);
}

// Text longer than any attribute value is read the same way.
TEST(ReadSize, TextLongerThanAnAttributeValue) {
    uint64_t bytes = 0;
    const std::string text = std::string(4100, ' ') + "1,5 Kb";
    EXPECT_TRUE(readSize(text.c_str(), &bytes));
    EXPECT_EQ(bytes, 1536u);
}

TEST(FillFindData, MissingOrValuelessSizeGivesZero) {
    const char* texts[] = {
        "<file name=\"a\"/>",
        "<file size name=\"a\"/>",
        "<file size />",
        "<file size size=\"1 Kb\"/>",  // the first size counts and has no value
        "<file Size=\"1 Kb\"/>",       // attribute names are byte-exact
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FilledRecord file(text);
        ASSERT_TRUE(file.filled);
        EXPECT_EQ(file.record.dwFileAttributes, 0u);
        EXPECT_EQ(file.record.nFileSizeHigh, 0u);
        EXPECT_EQ(file.record.nFileSizeLow, 0u);
    }
    FilledRecord twice("<file size=\"1 Kb\" size=\"2 Kb\"/>");
    EXPECT_EQ(twice.record.nFileSizeLow, 1024u);
}

// --- time -------------------------------------------------------------------

// The tests run one hour ahead of UTC without daylight saving (TZ=UTC-1).
TEST(FillFindData, TimesAreLocalAndConvertedToUtc) {
    struct Row {
        const char* text;
        uint64_t expected;
    } rows[] = {
        {"2003-07-14 18:30:00", bitsOf(utcTime(2003, 7, 14, 17, 30, 0))},
        {"2003-7-4 8:5:0", bitsOf(utcTime(2003, 7, 4, 7, 5, 0))},
        {"2003-07-14 18:30:00 UTC", bitsOf(utcTime(2003, 7, 14, 17, 30, 0))},
        {" 2003- 07-14\t\n18: 30:00", bitsOf(utcTime(2003, 7, 14, 17, 30, 0))},
        {"2004-02-29 00:00:00", bitsOf(utcTime(2004, 2, 28, 23, 0, 0))},
        {"2003-01-01 00:30:00", bitsOf(utcTime(2002, 12, 31, 23, 30, 0))},
        // Beside the usual form: more digits, other blanks, signs.
        {"02003-007-014 018:030:000", bitsOf(utcTime(2003, 7, 14, 17, 30, 0))},
        {"2003-07-14  18:30:00", bitsOf(utcTime(2003, 7, 14, 17, 30, 0))},
        {"2003-07-14\t18:30:00", bitsOf(utcTime(2003, 7, 14, 17, 30, 0))},
        {"2003-07-14 18:30:+5", bitsOf(utcTime(2003, 7, 14, 17, 30, 5))},
        {"2003-07-14 18:30:00-", bitsOf(utcTime(2003, 7, 14, 17, 30, 0))},
        {"2003-07-14 18:30:007", bitsOf(utcTime(2003, 7, 14, 17, 30, 7))},
        // Rejected forms and dates leave the marker.
        {"2003-07-14", NoTimeBits},
        {"2003-07-14T18:30:00", NoTimeBits},
        {"2003-07-14 18:30", NoTimeBits},
        {"2003/07/14 18:30:00", NoTimeBits},
        {"2003-13-14 18:30:00", NoTimeBits},
        {"2003-07-00 18:30:00", NoTimeBits},
        {"2003-07-14 24:00:00", NoTimeBits},
        {"2003-07-14 18:60:00", NoTimeBits},
        {"2003-04-31 18:30:00", NoTimeBits},
        {"", NoTimeBits},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::string text = std::string("<directory time=\"") + row.text + "\"/>";
        FilledRecord directory(text);
        ASSERT_TRUE(directory.filled);
        EXPECT_EQ(bitsOf(directory.record.ftLastWriteTime), row.expected);
    }
}

TEST(FillFindData, MissingOrValuelessTimeLeavesTheMarker) {
    const char* texts[] = {"<file/>", "<file time />", "<file time time=\"2003-07-14 18:30:00\"/>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FilledRecord file(text);
        ASSERT_TRUE(file.filled);
        EXPECT_EQ(file.record.ftLastWriteTime.dwHighDateTime, 0xFFFFFFFFu);
        EXPECT_EQ(file.record.ftLastWriteTime.dwLowDateTime, 0xFFFFFFFEu);
    }
}

TEST(ReadTime, LeavesTheTargetAloneWhenTheTextGivesNoTime) {
    FILETIME time = {0x11111111, 0x22222222};
    EXPECT_FALSE(readTime("2003-13-01 00:00:00", &time));
    EXPECT_FALSE(readTime("2003-07-14", &time));
    EXPECT_EQ(time.dwLowDateTime, 0x11111111u);
    EXPECT_EQ(time.dwHighDateTime, 0x22222222u);
    EXPECT_TRUE(readTime("2003-07-14 18:30:00", &time));
    EXPECT_EQ(bitsOf(time), bitsOf(utcTime(2003, 7, 14, 17, 30, 0)));
}

// --- name -------------------------------------------------------------------

std::wstring fileNameOf(const std::string& name) {
    FilledRecord file("<file name=\"" + name + "\"/>");
    EXPECT_TRUE(file.filled);
    EXPECT_EQ(file.record.cFileName[259], 0);
    return file.record.cFileName;
}

// Names longer than any file system gives are set on the node directly:
// records must stay within bounds whatever the tree holds.
std::wstring fileNameSetTo(std::string name) {
    ParsedCatalog catalog("<file name=\"x\"/>");
    EXPECT_TRUE(catalog.complete);
    XmlNode* file = catalog.root()->firstChild;
    file->findChild(Attribute, "name")->value = &name[0];
    WIN32_FIND_DATAW record = poisonedRecordW();
    EXPECT_TRUE(fillFindData(file, &record));
    EXPECT_EQ(record.cFileName[259], 0);
    return record.cFileName;
}

TEST(FillFindData, LongNamesAreCutAfter259Units) {
    EXPECT_EQ(fileNameSetTo(std::string(300, 'a')), std::wstring(259, L'a'));
    EXPECT_EQ(fileNameSetTo(std::string(260, 'b')), std::wstring(259, L'b'));
    EXPECT_EQ(fileNameSetTo(std::string(259, 'c')), std::wstring(259, L'c'));
    EXPECT_EQ(fileNameSetTo(std::string(258, 'd')), std::wstring(258, L'd'));
    // Names read from a catalog are cut the same way.
    EXPECT_EQ(fileNameOf(std::string(256, 'e')), std::wstring(256, L'e'));
    EXPECT_EQ(fileNameOf(std::string(4000, 'f')), std::wstring(259, L'f'));
    // 255 characters of a CJK script, 765 bytes in UTF-8, fit whole.
    std::wstring units;
    for (int i = 0; i < 255; ++i) units += (wchar_t)(0x4E00 + i);
    std::string bytes;
    for (wchar_t unit : units) {
        bytes += (char)(0xE0 | (unit >> 12));
        bytes += (char)(0x80 | ((unit >> 6) & 0x3F));
        bytes += (char)(0x80 | (unit & 0x3F));
    }
    EXPECT_EQ(fileNameOf(bytes), units);
}

// U+1D11E is the pair D834 DD1E, four bytes in UTF-8.
const std::string Clef = "\xF0\x9D\x84\x9E";
const std::wstring ClefUnits = L"\xD834\xDD1E";

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}
std::wstring repeated(const std::wstring& text, int times) {
    std::wstring result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

TEST(FillFindData, NamesOutsideTheBasicPlaneCountTwoUnitsEach) {
    EXPECT_EQ(fileNameOf("x" + Clef + "y"), L"x" + ClefUnits + L"y");
    // 1 + 129 pairs fill the 259 units exactly.
    EXPECT_EQ(fileNameOf(repeated(Clef, 64)), repeated(ClefUnits, 64));  // 256 bytes
    EXPECT_EQ(fileNameSetTo("a" + repeated(Clef, 200)), L"a" + repeated(ClefUnits, 129));
    // 129 pairs and the high half of the 130th: the half is dropped, never shown alone.
    EXPECT_EQ(fileNameSetTo(repeated(Clef, 200)), repeated(ClefUnits, 129));
    EXPECT_EQ(fileNameSetTo(repeated(Clef, 129) + "a"), repeated(ClefUnits, 129) + L"a");
}

TEST(FillFindData, NameTextAsTheReaderGivesIt) {
    EXPECT_EQ(fileNameOf("M\xC3\xBCller &amp; S\xC3\xB6hne"), L"M\x00FCller & S\x00F6hne");
    // Invalid UTF-8 becomes the platform's substitute character.
    EXPECT_EQ(fileNameOf("a\xFF" "b"), L"a\xFFFD" L"b");
    EXPECT_EQ(fileNameOf(""), L"");
}

TEST(FillFindData, MissingOrValuelessNameGivesAnEmptyName) {
    const char* texts[] = {
        "<file size=\"1 Kb\"/>",
        "<file name />",
        "<file name name=\"second\"/>",  // the first name counts
        "<file name = \"spaced\" />",    // blanks around "=" give valueless attributes
        "<file Name=\"upper\"/>",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FilledRecord file(text);
        ASSERT_TRUE(file.filled);
        EXPECT_EQ(file.record.cFileName[0], 0);
        EXPECT_EQ(file.record.cAlternateFileName[0], 0);
    }
    FilledRecord twice("<file name=\"first\" name=\"second\"/>");
    EXPECT_STREQ(twice.record.cFileName, L"first");
}

}  // namespace
