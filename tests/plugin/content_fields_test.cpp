// The content fields through the plug-in, as a file manager's columns ask for
// them: the field list, every field's value of a catalog in the cataloguing
// programs' layout, narrow and wide, the cut at `maxlen`, and the default
// column set.
#include <gtest/gtest.h>
#include <string.h>

#include "plugin_host.h"
#include "recorded_requests.h"

// A long comment: 300 bytes of ASCII, so that a 260-byte buffer cuts it.
static std::string longComment() {
    std::string text;
    for (int i = 0; text.size() < 300; ++i) text += "word" + std::to_string(i % 10) + " ";
    text.resize(300);
    text.back() = '.';  // blanks at the end would go
    return text;
}

static std::string fixtureCatalog() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<catalog name=\"Archive\" time=\"2004-01-05 19:20:00\">\n"
           "  <comment>All our discs</comment>\n"
           "  <media name=\"Disc 1\" number=\"7\" type=\"DVD\" owner=\"Anna\" time=\"2003-07-14 18:30:00\">\n"
           "    <borrow>Ben M\xc3\xbcller</borrow>\n"
           "    <comment>Holiday\n      photos</comment>\n"
           "    <directory name=\"Music\">\n"
           "      <category>Jazz</category>\n"
           "      <file name=\"song.mp3\" size=\"4 Mb\">\n"
           "        <mp3tag artist=\"Miles\" title=\"So What\" album=\"Kind of Blue\" year=\"1959\" tnum=\"1\">"
           "First take</mp3tag>\n"
           "        <comment>\r\n  line one  \r\nline two\n\n   line three\rend  \n</comment>\n"
           "        <category>Music</category>\n"
           "        <fileinfo>MPEG 1 Layer 3, 44100 Hz</fileinfo>\n"
           "      </file>\n"
           "      <file name=\"bad.mp3\"><mp3tag artist=\"\" title=\"  \" year=\"19x9\" tnum=\"3/12\"/>"
           "<comment></comment><category>  \n </category></file>\n"
           "      <file name=\"Caf\xc3\xa9.jpg\"><exif>Camera: X\nExposure: 1/60</exif>"
           "<comment>Gr\xc3\xbc\xc3\x9f" "e \xe2\x86\x92 \xf0\x9f\x98\x80</comment></file>\n"
           "      <file name=\"long.txt\"><comment>" + longComment() + "</comment></file>\n"
           "      <file name=\"cdata.txt\"><comment><![CDATA[in <cdata>]]></comment></file>\n"
           "      <file name=\"twice\"><comment>first</comment></file>\n"
           "      <file name=\"all.zip\"><archivecontent>-rw-r--r--?u?g?1?Jan 5 3:07 2011?a?F?</archivecontent>"
           "<content>50</content><thumb><![CDATA[89504E47]]></thumb></file>\n"
           "      <file name=\"shot.png\"><thumb><![CDATA[89504E47]]></thumb><content>4G</content></file>\n"
           "      <file name=\"list.zip\"><archivecontent><![CDATA[x]]></archivecontent><content></content></file>\n"
           "      <file name=\"twice\"><comment>second</comment></file>\n"
           "      <unknown name=\"foreign\"><comment>not an entry</comment></unknown>\n"
           "    </directory>\n"
           "  </media>\n"
           "  <media name=\"Disc 2\" number=\"-3\" type=\"floppy\"><file name=\"plain\"/></media>\n"
           "  <media name=\"Disc 3\" number=\" 5\" type=\"\"><file name=\"x\"/></media>\n"
           "  <media name=\"Disc 4\" number=\"4294967296\"><file name=\"y\"/></media>\n"
           "</catalog>\n";
}

// Text in the narrow encoding, separators as they are (narrowPath turns them
// into the Linux hosts' "/").
static std::string narrowText(const std::wstring& text) {
#ifdef _WIN32
    return toAnsi(text);
#else
    return toUtf8(text);
#endif
}

static const wchar_t* const FieldNames[] = {L"Comment", L"Category", L"Disc", L"Disc number", L"Disc type",
                                            L"Disc owner", L"Lent to", L"Artist", L"Title", L"Album",
                                            L"Year", L"Track", L"Tag comment", L"Media info", L"Photo",
                                            L"Stored"};
enum { FieldCount = 16 };
static bool isNumeric(int field) { return field == 3 || field == 10 || field == 11; }

// Values come as in the Linux host: a 2049-byte buffer, flags 0.
enum { HostBuffer = 2049 };

struct Value {
    int type;
    std::wstring text;  // of a string
    int number;         // of a number
};

struct ContentFields : testing::Test {
    Plugin plugin;
    ScratchDirectory scratch;
    void SetUp() override {
        ASSERT_TRUE(plugin.load());
        std::string catalog = scratch.write(L"archive.xml", fixtureCatalog());
        plugin.start(scratch.writeConfig(std::vector<CatalogLine>{
            {"Family", catalog}, {"Later", toUtf8(scratch.file(L"later.xml"))}}));
        // A file manager lists a folder before it asks for its columns.
        listAll(plugin, L"\\Family");
    }

    Value wide(const std::wstring& path, int field, int maxlen = HostBuffer) {
        std::vector<char> buffer(HostBuffer + 8, '\x55');
        HostUnits units = hostPath(path);
        int type = plugin.FsContentGetValueW((WCHAR*)units.c_str(), field, 0, buffer.data(), maxlen, 0);
        Value value{type, L"", 0};
        if (type == 11) {
            const WCHAR* text = (const WCHAR*)buffer.data();
            value.text = fromHostUnits(text, unitLengthOf(text));
        }
        if (type == 1) memcpy(&value.number, buffer.data(), sizeof value.number);
        return value;
    }

    // The narrow text as bytes, and the type.
    int narrow(const std::wstring& path, int field, std::string* text, int maxlen = HostBuffer) {
        std::vector<char> buffer(HostBuffer + 8, '\x55');
        std::string narrowName = narrowPath(path);
        int type = plugin.FsContentGetValue((char*)narrowName.c_str(), field, 0, buffer.data(), maxlen, 0);
        if (type == 8) *text = std::string(buffer.data(), strnlen(buffer.data(), maxlen));
        return type;
    }

    static size_t unitLengthOf(const WCHAR* text) {
        size_t length = 0;
        while (text[length]) ++length;
        return length;
    }
};

TEST_F(ContentFields, TheFieldListHasFifteenFieldsWithoutUnits) {
    for (int field = 0; field < FieldCount; ++field) {
        SCOPED_TRACE(toUtf8(FieldNames[field]));
        char name[64], units[64];
        memset(units, 'x', sizeof units);
        EXPECT_EQ(plugin.FsContentGetSupportedField(field, name, units, sizeof name), isNumeric(field) ? 1 : 8);
        EXPECT_EQ(std::string(name), toUtf8(FieldNames[field]));
        EXPECT_EQ(units[0], '\0');
        EXPECT_EQ(strpbrk(name, ".|:"), nullptr);
        EXPECT_EQ(plugin.FsContentGetSupportedFieldFlags(field), 0);
    }
    char name[64], units[64];
    EXPECT_EQ(plugin.FsContentGetSupportedField(FieldCount, name, units, sizeof name), 0);
    EXPECT_EQ(plugin.FsContentGetSupportedField(-1, name, units, sizeof name), 0);
    EXPECT_EQ(plugin.FsContentGetSupportedFieldFlags(-1), 0);
    // A short buffer gets the name cut, terminated.
    EXPECT_EQ(plugin.FsContentGetSupportedField(3, name, units, 5), 1);
    EXPECT_EQ(std::string(name), "Disc");
}

static const wchar_t Song[] = L"\\Family\\Archive\\Disc 1\\Music\\song.mp3";
static const wchar_t Bad[] = L"\\Family\\Archive\\Disc 1\\Music\\bad.mp3";
static const wchar_t Photo[] = L"\\Family\\Archive\\Disc 1\\Music\\Caf\u00e9.jpg";
static const wchar_t Music[] = L"\\Family\\Archive\\Disc 1\\Music";
static const wchar_t Disc1[] = L"\\Family\\Archive\\Disc 1";
static const wchar_t Catalog[] = L"\\Family\\Archive";

struct ValueRow {
    const wchar_t* path;
    int field;
    int type;  // 11 text, 1 number, or a negative result
    const wchar_t* text;
    int number;
};

static const ValueRow ValueRows[] = {
    {Song, 0, 11, L"line one / line two / line three / end", 0},
    {Song, 1, 11, L"Music", 0},
    {Song, 2, 11, L"Disc 1", 0},
    {Song, 3, 1, nullptr, 7},
    {Song, 4, 11, L"DVD", 0},
    {Song, 5, 11, L"Anna", 0},
    {Song, 6, 11, L"Ben M\u00fcller", 0},
    {Song, 7, 11, L"Miles", 0},
    {Song, 8, 11, L"So What", 0},
    {Song, 9, 11, L"Kind of Blue", 0},
    {Song, 10, 1, nullptr, 1959},
    {Song, 11, 1, nullptr, 1},
    {Song, 12, 11, L"First take", 0},
    {Song, 13, 11, L"MPEG 1 Layer 3, 44100 Hz", 0},
    {Song, 14, -3, nullptr, 0},
    // Absent, empty or blank values, and numbers that are not whole ones.
    {Bad, 0, -3, nullptr, 0},
    {Bad, 1, -3, nullptr, 0},
    {Bad, 7, -3, nullptr, 0},
    {Bad, 8, -3, nullptr, 0},
    {Bad, 9, -3, nullptr, 0},
    {Bad, 10, -3, nullptr, 0},
    {Bad, 11, -3, nullptr, 0},
    {Bad, 12, -3, nullptr, 0},
    {Bad, 13, -3, nullptr, 0},
    {Photo, 14, 11, L"Camera: X / Exposure: 1/60", 0},
    // What is stored, in one order whatever the catalog's; hex that does not
    // read and an empty element store nothing.
    {L"\\Family\\Archive\\Disc 1\\Music\\all.zip", 15, 11, L"thumbnail, contents, archive list", 0},
    {L"\\Family\\Archive\\Disc 1\\Music\\shot.png", 15, 11, L"thumbnail", 0},
    {L"\\Family\\Archive\\Disc 1\\Music\\list.zip", 15, 11, L"archive list", 0},
    {Song, 15, -3, nullptr, 0},
    {Music, 15, -3, nullptr, 0},
    {Photo, 0, 11, L"Gr\u00fc\u00dfe \u2192 \U0001F600", 0},
    {Photo, 6, 11, L"Ben M\u00fcller", 0},
    {L"\\Family\\Archive\\Disc 1\\Music\\cdata.txt", 0, 11, L"in <cdata>", 0},
    // Of two entries of one name, the first is the one the path names.
    {L"\\Family\\Archive\\Disc 1\\Music\\twice", 0, 11, L"first", 0},
    // Folders: a directory, a disc (itself), the catalog element (no disc).
    {Music, 1, 11, L"Jazz", 0},
    {Music, 2, 11, L"Disc 1", 0},
    {Disc1, 0, 11, L"Holiday / photos", 0},
    {Disc1, 2, 11, L"Disc 1", 0},
    {Disc1, 3, 1, nullptr, 7},
    {Catalog, 0, 11, L"All our discs", 0},
    {Catalog, 2, -3, nullptr, 0},
    {Catalog, 3, -3, nullptr, 0},
    {L"\\Family\\Archive\\Disc 2", 3, 1, nullptr, -3},
    {L"\\Family\\Archive\\Disc 2\\plain", 4, 11, L"floppy", 0},
    {L"\\Family\\Archive\\Disc 2\\plain", 0, -3, nullptr, 0},
    {L"\\Family\\Archive\\Disc 3\\x", 3, -3, nullptr, 0},
    {L"\\Family\\Archive\\Disc 3\\x", 4, -3, nullptr, 0},
    {L"\\Family\\Archive\\Disc 4\\y", 3, -3, nullptr, 0},
    // The root, its entries, "." and "..": nothing to show.
    {L"\\", 0, -3, nullptr, 0},
    {L"\\Family", 0, -3, nullptr, 0},
    {L"\\Family", 2, -3, nullptr, 0},
    {L"\\Later", 0, -3, nullptr, 0},
    {L"\\New or existing catalog file", 0, -3, nullptr, 0},
    {L"\\Find in catalogs", 0, -3, nullptr, 0},
    {L"\\Family\\Archive\\Disc 1\\..", 0, -3, nullptr, 0},
    {L"\\Family\\Archive\\Disc 1\\.", 0, -3, nullptr, 0},
    // Paths that name nothing.
    {L"\\Nothing", 0, -2, nullptr, 0},
    {L"\\Family\\Archive\\Disc 1\\Music\\missing.mp3", 0, -2, nullptr, 0},
    {L"\\Family\\Archive\\Disc 1\\Music\\Song.mp3", 0, -2, nullptr, 0},
    {L"\\Family\\Archive\\Disc 1\\Music\\foreign", 0, -2, nullptr, 0},
    {L"\\Family\\Archive\\Disc 1\\Nowhere\\song.mp3", 0, -2, nullptr, 0},
    {L"\\Family\\Archive\\Disc 1\\Music\\song.mp3\\inside", 0, -2, nullptr, 0},
    {L"\\Family\\Archive\\Disc 1\\\\Music\\song.mp3", 0, -2, nullptr, 0},
    {L"\\Later\\Archive", 0, -2, nullptr, 0},
    {L"Family\\Archive", 0, -2, nullptr, 0},
    {L"", 0, -2, nullptr, 0},
    // Indexes past the fields.
    {Song, 16, -1, nullptr, 0},
    {Song, -1, -1, nullptr, 0},
    {L"\\Nothing", 16, -1, nullptr, 0},
};

TEST_F(ContentFields, WideValuesOfEveryKindOfEntry) {
    for (const ValueRow& row : ValueRows) {
        SCOPED_TRACE(toUtf8(row.path) + " field " + std::to_string(row.field));
        Value value = wide(row.path, row.field);
        ASSERT_EQ(value.type, row.type);
        if (row.type == 11) EXPECT_EQ(toUtf8(value.text), toUtf8(row.text));
        if (row.type == 1) EXPECT_EQ(value.number, row.number);
    }
}

TEST_F(ContentFields, NarrowValuesInTheNarrowEncoding) {
    for (const ValueRow& row : ValueRows) {
        SCOPED_TRACE(toUtf8(row.path) + " field " + std::to_string(row.field));
        // A path the narrow encoding cannot hold is not asked for.
        if (fromNarrow(narrowPath(row.path)) != row.path) continue;
        std::string text;
        int type = narrow(row.path, row.field, &text);
        ASSERT_EQ(type, row.type == 11 ? 8 : row.type);
        if (row.type == 11) EXPECT_EQ(text, narrowText(row.text));
    }
}

TEST_F(ContentFields, ValuesOfACatalogNotYetListedNameNothing) {
    // The second catalog's file appears only now; nothing has listed it.
    scratch.write(L"later.xml", "<catalog name=\"L\"><file name=\"f\"><comment>c</comment></file></catalog>");
    EXPECT_EQ(wide(L"\\Later\\L\\f", 0).type, -2);
    listAll(plugin, L"\\Later");
    EXPECT_EQ(toUtf8(wide(L"\\Later\\L\\f", 0).text), "c");
}

// A results folder of "Find in catalogs" holds the catalog's own entries,
// cut down to what matched: each has the values of the same entry in the
// catalog. "mp3" matches two files of Music, "twice" both entries of that
// name, and "Disc 2" a disc, which keeps all it holds.
struct FoundValues : ContentFields {
    std::wstring folder;
    void SetUp() override {
        ContentFields::SetUp();
        plugin.FsInitW(7, nullptr, nullptr, (void*)requestW);
        answers.clear();
        folder = searchCatalogsFor(plugin, L"mp3;Disc 2;twice");
        ASSERT_EQ(folder, L"\\Found (5) mp3;Disc 2;twice");
    }
};

// Below "\\Family" in the catalog, and below the results folder's "Family".
struct FoundRow {
    const wchar_t* below;
    int field;
    int type;  // 11 text, 1 number, or a negative result
    const wchar_t* text;
    int number;
};

static const FoundRow FoundRows[] = {
    {L"\\Archive\\Disc 1\\Music\\song.mp3", 0, 11, L"line one / line two / line three / end", 0},
    {L"\\Archive\\Disc 1\\Music\\song.mp3", 2, 11, L"Disc 1", 0},
    {L"\\Archive\\Disc 1\\Music\\song.mp3", 3, 1, nullptr, 7},
    {L"\\Archive\\Disc 1\\Music\\song.mp3", 6, 11, L"Ben M\u00fcller", 0},
    {L"\\Archive\\Disc 1\\Music\\song.mp3", 10, 1, nullptr, 1959},
    {L"\\Archive\\Disc 1\\Music\\song.mp3", 13, 11, L"MPEG 1 Layer 3, 44100 Hz", 0},
    {L"\\Archive\\Disc 1\\Music\\song.mp3", 14, -3, nullptr, 0},
    {L"\\Archive\\Disc 1\\Music\\bad.mp3", 0, -3, nullptr, 0},
    {L"\\Archive\\Disc 1\\Music\\bad.mp3", 5, 11, L"Anna", 0},
    {L"\\Archive\\Disc 1\\Music\\twice", 0, 11, L"first", 0},
    // The folders on the way, and a disc that matched with what it holds.
    {L"\\Archive\\Disc 1\\Music", 1, 11, L"Jazz", 0},
    {L"\\Archive\\Disc 1", 0, 11, L"Holiday / photos", 0},
    {L"\\Archive", 0, 11, L"All our discs", 0},
    {L"\\Archive", 2, -3, nullptr, 0},
    {L"\\Archive\\Disc 2", 3, 1, nullptr, -3},
    {L"\\Archive\\Disc 2\\plain", 4, 11, L"floppy", 0},
    {L"\\Archive\\Disc 1\\..", 0, -3, nullptr, 0},
    {L"\\Archive\\Disc 1\\Music\\song.mp3\\inside", 0, -2, nullptr, 0},
    {L"\\Archive\\Disc 1\\\\Music\\song.mp3", 0, -2, nullptr, 0},
};

// Catalog entries the search cut away, and names no catalog has: nothing.
static const FoundRow CutAwayRows[] = {
    {L"\\Archive\\Disc 1\\Music\\long.txt", 0, -2, nullptr, 0},
    {L"\\Archive\\Disc 1\\Music\\Caf\u00e9.jpg", 14, -2, nullptr, 0},
    {L"\\Archive\\Disc 3\\x", 4, -2, nullptr, 0},
    {L"\\Archive\\Disc 3", 0, -2, nullptr, 0},
};

static void expectValue(const Value& value, const FoundRow& row) {
    ASSERT_EQ(value.type, row.type);
    if (row.type == 11) EXPECT_EQ(toUtf8(value.text), toUtf8(row.text));
    if (row.type == 1) EXPECT_EQ(value.number, row.number);
}

TEST_F(FoundValues, EntriesInAResultsFolderHaveTheirCatalogsValues) {
    for (const FoundRow& row : FoundRows) {
        SCOPED_TRACE(toUtf8(row.below) + " field " + std::to_string(row.field));
        expectValue(wide(std::wstring(L"\\Family") + row.below, row.field), row);
        expectValue(wide(folder + L"\\Family" + row.below, row.field), row);
        // Narrow too, where the narrow encoding holds the path.
        std::wstring path = folder + L"\\Family" + row.below;
        if (fromNarrow(narrowPath(path)) != path) continue;
        std::string text;
        ASSERT_EQ(narrow(path, row.field, &text), row.type == 11 ? 8 : row.type);
        if (row.type == 11) EXPECT_EQ(text, narrowText(row.text));
    }
    for (const FoundRow& row : CutAwayRows) {
        SCOPED_TRACE(toUtf8(row.below) + " field " + std::to_string(row.field) + " (cut away)");
        EXPECT_NE(wide(std::wstring(L"\\Family") + row.below, row.field).type, -2);
        expectValue(wide(folder + L"\\Family" + row.below, row.field), row);
    }
}

TEST_F(FoundValues, TheResultsFolderAndItsCatalogsHaveNoValues) {
    const struct {
        std::wstring path;
        int type;
    } rows[] = {
        {folder, -3},
        {folder + L"\\Family", -3},
        {folder + L"\\Later", -2},
        {folder + L"\\Nothing\\Archive", -2},
        {L"\\Found (4) mp3;Disc 2;twice", -2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(toUtf8(row.path));
        for (int field : {0, 2, 3}) EXPECT_EQ(wide(row.path, field).type, row.type) << "field " << field;
    }
}

// What the lookups keep of a folder goes with the result: a result pushed
// out by five newer ones, or shown from a catalog loaded anew, names nothing.
TEST_F(FoundValues, AResultThatIsGoneNamesNothing) {
    const std::wstring song = folder + L"\\Family\\Archive\\Disc 1\\Music\\song.mp3";
    const std::wstring bad = folder + L"\\Family\\Archive\\Disc 1\\Music\\bad.mp3";
    ASSERT_EQ(toUtf8(wide(song, 7).text), "Miles");
    for (const wchar_t* pattern : {L"plain", L"x", L"y", L"twice", L"Music"})
        ASSERT_NE(searchCatalogsFor(plugin, pattern), L"") << pattern;
    EXPECT_EQ(wide(bad, 5).type, -2);
    EXPECT_EQ(wide(song, 7).type, -2);

    folder = searchCatalogsFor(plugin, L"mp3");
    const std::wstring again = folder + L"\\Family\\Archive\\Disc 1\\Music\\song.mp3";
    ASSERT_EQ(toUtf8(wide(again, 7).text), "Miles");
    // Family now names another file: until the root is listed again the
    // result is still kept, but it shows a catalog no longer loaded.
    std::string other = scratch.write(L"other.xml", "<catalog name=\"Archive\"/>");
    plugin.configure(scratch.writeConfig(std::vector<CatalogLine>{{"Family", other}}));
    EXPECT_EQ(wide(again, 7).type, -2);
    EXPECT_EQ(wide(folder, 0).type, -3);
    listAll(plugin, L"\\");
    EXPECT_EQ(wide(again, 7).type, -2);
    EXPECT_EQ(wide(folder, 0).type, -2);
}

TEST_F(ContentFields, MaxlenCutsAtACharacterBoundaryAndKeepsTheTerminator) {
    std::wstring comment = fromUtf8(longComment());
    std::wstring longPath = L"\\Family\\Archive\\Disc 1\\Music\\long.txt";
    // Wide: maxlen counts bytes, two per unit, the terminator included.
    int whole = (int)(comment.size() + 1) * 2;
    EXPECT_EQ(wide(longPath, 0, whole).text, comment);
    EXPECT_EQ(wide(longPath, 0, whole - 1).text, comment.substr(0, comment.size() - 1));
    EXPECT_EQ(wide(longPath, 0, whole - 2).text, comment.substr(0, comment.size() - 1));
    EXPECT_EQ(wide(longPath, 0, 260).text, comment.substr(0, 129));
    std::string text;
    ASSERT_EQ(narrow(longPath, 0, &text, 260), 8);
    EXPECT_EQ(text, longComment().substr(0, 259));
    ASSERT_EQ(narrow(longPath, 0, &text, 301), 8);
    EXPECT_EQ(text, longComment());
    ASSERT_EQ(narrow(longPath, 0, &text, 300), 8);
    EXPECT_EQ(text, longComment().substr(0, 299));

    // "Grüße → 😀": the emoji is a surrogate pair, never split.
    std::wstring greeting = L"Gr\u00fc\u00dfe \u2192 \U0001F600";
    HostUnits units = hostText(greeting);
    int greetingBytes = (int)(units.size() + 1) * 2;
    EXPECT_EQ(hostText(wide(Photo, 0, greetingBytes).text), units);
    EXPECT_EQ(hostText(wide(Photo, 0, greetingBytes - 2).text), units.substr(0, units.size() - 2));
    // Narrow: a character of several bytes is taken whole or not at all.
    std::string encoded = narrowText(greeting);
    if (fromNarrow(encoded) == greeting) {
        int bytes = (int)encoded.size() + 1;
        ASSERT_EQ(narrow(Photo, 0, &text, bytes), 8);
        EXPECT_EQ(text, encoded);
        ASSERT_EQ(narrow(Photo, 0, &text, bytes - 1), 8);
        EXPECT_EQ(text, narrowText(L"Gr\u00fc\u00dfe \u2192 "));
    }
    // Too small for anything: a number needs four bytes, a text its terminator.
    EXPECT_EQ(wide(Song, 3, 3).type, -3);
    EXPECT_EQ(wide(Song, 3, 4).number, 7);
    EXPECT_EQ(wide(Song, 1, 1).type, -3);
    EXPECT_EQ(wide(Song, 1, 2).text, L"");
}

TEST_F(ContentFields, ValuesLeaveTheCallersErrorCode) {
    const wchar_t* paths[] = {Song, L"\\Nothing", L"\\"};
    for (const wchar_t* path : paths) {
        SCOPED_TRACE(toUtf8(path));
        poisonHostError();
        wide(path, 0);
        EXPECT_HOST_ERROR(hostError(), 0xdeadbeef);
    }
}

TEST_F(ContentFields, StopAndUnloadingLeaveTheValuesWorking) {
    HostUnits units = hostPath(Song);
    plugin.FsContentStopGetValueW((WCHAR*)units.c_str());
    std::string narrowSong = narrowPath(Song);
    plugin.FsContentStopGetValue((char*)narrowSong.c_str());
    EXPECT_EQ(toUtf8(wide(Song, 7).text), "Miles");
    plugin.FsContentPluginUnloading();
    EXPECT_EQ(toUtf8(wide(Song, 8).text), "So What");
}

static std::wstring wideText(const WCHAR* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return fromHostUnits(text, length);
}

static void expectDefaultView(Plugin& plugin, bool german) {
    const std::wstring contents = L"[=tc.size.bkM2]\\n[=tc.writetime]\\n[=<fs>.Comment]\\n[=<fs>.Disc]";
    const std::wstring headers = german ? L"Gr\u00f6\u00dfe\\nDatum\\nKommentar\\nDisk" : L"Size\\nDate\\nComment\\nDisc";
    WCHAR wide[4][256];
    ASSERT_TRUE(plugin.FsContentGetDefaultViewW(wide[0], wide[1], wide[2], wide[3], sizeof wide[0]));
    EXPECT_EQ(toUtf8(wideText(wide[0])), toUtf8(contents));
    EXPECT_EQ(toUtf8(wideText(wide[1])), toUtf8(headers));
    EXPECT_EQ(toUtf8(wideText(wide[2])), "200,40,-70,110,200,120");
    EXPECT_EQ(toUtf8(wideText(wide[3])), "-1|0");
    char narrow[4][256];
    ASSERT_TRUE(plugin.FsContentGetDefaultView(narrow[0], narrow[1], narrow[2], narrow[3], sizeof narrow[0]));
    EXPECT_EQ(std::string(narrow[0]), toUtf8(contents));
    EXPECT_EQ(std::string(narrow[1]), narrowText(headers));
    EXPECT_EQ(std::string(narrow[2]), "200,40,-70,110,200,120");
    EXPECT_EQ(std::string(narrow[3]), "-1|0");
    // The contents are the longest text: one byte short of it gives FALSE.
    int narrowNeeded = (int)contents.size() + 1;
    EXPECT_TRUE(plugin.FsContentGetDefaultView(narrow[0], narrow[1], narrow[2], narrow[3], narrowNeeded));
    EXPECT_FALSE(plugin.FsContentGetDefaultView(narrow[0], narrow[1], narrow[2], narrow[3], narrowNeeded - 1));
    int wideNeeded = narrowNeeded * 2;
    EXPECT_TRUE(plugin.FsContentGetDefaultViewW(wide[0], wide[1], wide[2], wide[3], wideNeeded));
    EXPECT_FALSE(plugin.FsContentGetDefaultViewW(wide[0], wide[1], wide[2], wide[3], wideNeeded - 1));
}

TEST_F(ContentFields, DefaultViewInEnglish) {
    LanguageChoice english(false);
    expectDefaultView(plugin, false);
}

TEST_F(ContentFields, DefaultViewInGerman) {
    LanguageChoice german(true);
    expectDefaultView(plugin, true);
}
