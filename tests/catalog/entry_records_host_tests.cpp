// Entry records as the built DLL delivers them to a host: its own compiled
// size arithmetic, time conversion and names, one listing per table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin_host.h"

namespace {

struct SizeRow {
    const char* text;
    uint64_t bytes;
};

const SizeRow SizeRows[] = {
    {"1,5 Mb", 1572864},
    {"700 Kb", 716800},
    {"4.7 Gb", 5046586368ull},
    {"4.37 Gb", 4692251648ull},
    {"2 Tb", 2199023255552ull},
    {"33.3 Tb", 36613736366080ull},
    {"123.456789 Mb", 129453824},
    {"1,234 Kb", 1263},
    {"16777217 Kb", 17179869184ull},
    {"2 GB", 2147483648ull},
    {"512.00 byte", 512},
    {"512 b", 512},
    {"1023.00 byte", 1023},
    {"1.50 Kb", 1536},
    {"12", 0},
    {"1.5 mb", 0},
    {"-1 Kb", 0},
    {"20000000 Tb", 0},
    {"nan Kb", 0},
};

TEST(EntryRecordsThroughTheHost, SizesGiveTheWorkedValuesExactly) {
    std::string text = "<catalog name=\"c\">";
    for (const SizeRow& row : SizeRows) text += std::string("<file name=\"") + row.text + "\" size=\"" + row.text + "\"/>";
    text += "<media name=\"m\" size=\"1 Kb\"/></catalog>";

    ScratchDirectory scratch;
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Sizes", scratch.write(L"sizes.xml", text)}}));
    Listing listing = listAll(plugin, L"\\Sizes\\c");
    ASSERT_TRUE(listing.opened);
    const size_t rows = sizeof SizeRows / sizeof SizeRows[0];
    ASSERT_EQ(listing.records.size(), rows + 1);
    for (size_t i = 0; i < rows; ++i) {
        SCOPED_TRACE(SizeRows[i].text);
        const WIN32_FIND_DATAW& record = listing.records[i];
        EXPECT_EQ(nameOf(record), fromUtf8(SizeRows[i].text));
        EXPECT_EQ(record.dwFileAttributes, 0u);
        EXPECT_EQ(sizeOf(record), SizeRows[i].bytes);
    }
    EXPECT_EQ(listing.records[rows].dwFileAttributes, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(sizeOf(listing.records[rows]), 0u);
}

// TZ=UTC-1: one hour ahead of UTC, no daylight saving.
TEST(EntryRecordsThroughTheHost, TimesAreLocalNamesAnyUnicode) {
    const char text[] =
        "<catalog name=\"c\">"
        "<file name=\"M\xC3\xBCller \xF0\x9D\x84\x9E\" time=\"2003-07-14 18:30:00\"/>"
        "<directory name=\"untimed\" time=\"2003-13-14 18:30:00\"/>"
        "<file time=\"2003-07-14 18:30:00 UTC\"/>"
        "</catalog>";
    ScratchDirectory scratch;
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Times", scratch.write(L"times.xml", text)}}));
    Listing listing = listAll(plugin, L"\\Times\\c");
    ASSERT_EQ(listing.records.size(), 3u);

    SYSTEMTIME utc = {2003, 7, 0, 14, 17, 30, 0, 0};
    FILETIME expected;
    ASSERT_TRUE(fileTimeOfUtc(utc, &expected));
    EXPECT_EQ(nameOf(listing.records[0]), L"M\x00FCller \U0001D11E");
    EXPECT_EQ(listing.records[0].ftLastWriteTime.dwHighDateTime, expected.dwHighDateTime);
    EXPECT_EQ(listing.records[0].ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
    EXPECT_EQ(listing.records[1].ftLastWriteTime.dwHighDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(listing.records[1].ftLastWriteTime.dwLowDateTime, 0xFFFFFFFEu);
    EXPECT_EQ(nameOf(listing.records[2]), L"");
    EXPECT_EQ(listing.records[2].ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
}

}  // namespace
