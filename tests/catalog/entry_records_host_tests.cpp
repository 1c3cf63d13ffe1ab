// Entry records as the built DLL delivers them to a host: its own compiled
// size arithmetic, time conversion and names, one listing per table.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "plugin_host.h"

namespace {

// One file element of the size test. The text is both its name and its size attribute, so a record
// can be matched to its row; bytes is the exact size expected, 0 where the text does not count as
// a size.
struct SizeRow {
    const char* text;
    uint64_t bytes;
};

// The values are those of single-precision arithmetic with the fraction of a byte dropped. 4.7 Gb
// is 5046586572.8 exactly, but the float nearest to 4.7, times 2^30, is 5046586368; 16777217 needs
// more than a float's 24 bits and becomes 16777216 Kb. 1,234 Kb is 1.234 * 1024 = 1263.6, so 1263:
// the comma is a decimal point. A missing unit, a lower-case mb, a negative number, nan and a
// product past 64 bits (20000000 * 2^40) give 0.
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
    // A media element carries a size too, to show that a folder is listed with size 0 although its
    // attribute says 1 Kb.
    text += "<media name=\"m\" size=\"1 Kb\"/></catalog>";

    ScratchDirectory scratch;
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Sizes", scratch.write(L"sizes.xml", text)}}));
    Listing listing = listAll(plugin, L"\\Sizes\\c");
    ASSERT_TRUE(listing.opened);
    const size_t rows = sizeof SizeRows / sizeof SizeRows[0];
    // The extra record is the media element. A mismatch must stop the test here, since the code
    // below indexes the records unchecked and in table order.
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
    // The bytes F0 9D 84 9E are U+1D11E, which needs a surrogate pair in UTF-16. The second
    // entry's month is 13; the third has no name, and text after its time.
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

    // 18:30 local time is 17:30 UTC in this zone. The third field is the day of the week, so the
    // 14 comes fourth.
    SYSTEMTIME utc = {2003, 7, 0, 14, 17, 30, 0, 0};
    FILETIME expected;
    ASSERT_TRUE(fileTimeOfUtc(utc, &expected));
    EXPECT_EQ(nameOf(listing.records[0]), L"M\x00FCller \U0001D11E");
    EXPECT_EQ(listing.records[0].ftLastWriteTime.dwHighDateTime, expected.dwHighDateTime);
    EXPECT_EQ(listing.records[0].ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
    // Month 13 is no date, so the record carries the no-time marker rather than a date rolled over
    // into January.
    EXPECT_EQ(listing.records[1].ftLastWriteTime.dwHighDateTime, 0xFFFFFFFFu);
    EXPECT_EQ(listing.records[1].ftLastWriteTime.dwLowDateTime, 0xFFFFFFFEu);
    EXPECT_EQ(nameOf(listing.records[2]), L"");
    // The trailing UTC changes nothing: the time is still taken as local and equals the first
    // entry's.
    EXPECT_EQ(listing.records[2].ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
}

// Calendar dates around the leap days, each a local time; the suites run with
// TZ=UTC-1 and once more with TZ=UTC. 2024-02-30 is no date, and neither is
// 2023-02-29 (which Wine's conversion takes, while Windows and the Linux build
// do not, so it is not a row).
TEST(EntryRecordsThroughTheHost, DatesAroundTheLeapDays) {
    const char* zone = getenv("TZ");
    // An unset TZ or another value gives -99, which is no real offset, and the test is skipped.
    int offsetHours = zone && strcmp(zone, "UTC") == 0 ? 0 : zone && strcmp(zone, "UTC-1") == 0 ? 1 : -99;
    if (offsetHours == -99) GTEST_SKIP() << "the expected times are for TZ=UTC or TZ=UTC-1";
    const struct {
        const char* text;
        WORD year, month, day;  // of the local time; 0: no time
    } rows[] = {
        {"2000-03-01 12:00:00", 2000, 3, 1},
        {"2000-02-29 12:00:00", 2000, 2, 29},
        {"2024-02-10 12:00:00", 2024, 2, 10},
        {"2024-02-30 12:00:00", 0, 0, 0},
    };
    std::string text = "<catalog name=\"c\">";
    for (const auto& row : rows) text += std::string("<file name=\"") + row.text + "\" time=\"" + row.text + "\"/>";
    text += "</catalog>";
    ScratchDirectory scratch;
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Dates", scratch.write(L"dates.xml", text)}}));
    Listing listing = listAll(plugin, L"\\Dates\\c");
    ASSERT_EQ(listing.records.size(), sizeof rows / sizeof rows[0]);
    for (size_t i = 0; i < listing.records.size(); ++i) {
        SCOPED_TRACE(rows[i].text);
        const FILETIME& written = listing.records[i].ftLastWriteTime;
        EXPECT_EQ(nameOf(listing.records[i]), fromUtf8(rows[i].text));
        if (!rows[i].year) {
            EXPECT_EQ(written.dwHighDateTime, 0xFFFFFFFFu) << "no time is the marker";
            EXPECT_EQ(written.dwLowDateTime, 0xFFFFFFFEu);
            continue;
        }
        // Noon keeps the subtraction within the day: 12 - 1 = 11, so year, month and day are the
        // same in UTC and only the hour moves.
        SYSTEMTIME utc = {rows[i].year, rows[i].month, 0, rows[i].day, (WORD)(12 - offsetHours), 0, 0, 0};
        FILETIME expected;
        ASSERT_TRUE(fileTimeOfUtc(utc, &expected));
        EXPECT_EQ(written.dwHighDateTime, expected.dwHighDateTime);
        EXPECT_EQ(written.dwLowDateTime, expected.dwLowDateTime);
    }
}

// A broken UTF-8 sequence in a catalog's name shows U+FFFD in its place and
// keeps the byte after it; a folder whose name ends in a character outside
// ASCII is reached by its path, with or without a separator after it.
TEST(EntryRecordsThroughTheHost, BrokenSequencesAndNonAsciiEnds) {
    // C3 opens a two-byte sequence and x cannot continue it, so only C3 is replaced. The three
    // folder names end in characters of two, three and four UTF-8 bytes.
    const char text[] =
        "<catalog name=\"c\">"
        "<file name=\"caf\xC3x.txt\"/>"
        "<directory name=\"Fotos \xC3\xBC\"><file name=\"in.jpg\"/></directory>"
        "<directory name=\"Musik \xE2\x82\xAC\"><file name=\"euro.mp3\"/></directory>"
        "<directory name=\"Noten \xF0\x9D\x84\x9E\"><file name=\"clef.pdf\"/></directory>"
        "</catalog>";
    ScratchDirectory scratch;
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    plugin.start(scratch.writeConfig(std::vector<CatalogLine>{{"Names \xC3\xA9", scratch.write(L"names.xml", text)}}));
    Listing listing = listAll(plugin, L"\\Names \x00E9\\c");
    ASSERT_EQ(listing.records.size(), 4u);
    EXPECT_EQ(nameOf(listing.records[0]), L"caf\xFFFDx.txt");
    // Each of these folders holds exactly one entry, whose name shows that the right folder was
    // reached.
    const struct {
        const wchar_t* path;
        const wchar_t* child;
    } rows[] = {
        {L"\\Names \x00E9", L"c"},
        {L"\\Names \x00E9\\", L"c"},
        {L"\\Names \x00E9\\c\\Fotos \x00FC", L"in.jpg"},
        {L"\\Names \x00E9\\c\\Fotos \x00FC\\", L"in.jpg"},
        {L"\\Names \x00E9\\c\\Musik \x20AC", L"euro.mp3"},
        {L"\\Names \x00E9\\c\\Noten \xD834\xDD1E", L"clef.pdf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(toUtf8(row.path));
        Listing inside = listAll(plugin, row.path);
        ASSERT_EQ(inside.records.size(), 1u);
        EXPECT_EQ(nameOf(inside.records[0]), row.child);
    }
}

}  // namespace
