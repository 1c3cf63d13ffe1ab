// vexal1-host --check and the host's listings of catalogs that do not open,
// run as a user runs them: the built host program as a child, its output read
// from a pipe.
#include <gtest/gtest.h>

#include "platform/owned_handle.h"
#include "loading_support.h"
#include "xml/xml_document.h"

namespace {

// What one run of the host gave, filled by runHost. The tests read nothing else of the child: they
// look for parts of the two texts and compare the exit code.
struct HostRun {
    // Keeps this value when the host does not start or has not ended when the wait is over. The
    // tests expect 0, 1 or 2, so such a run fails its exit code check instead of passing for a
    // good one.
    DWORD exitCode = 0xdeadbeef;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// build\vexal1-host.exe, beside the DLL it loads.
std::wstring hostProgram() {
    // The cut falls just after the last backslash. Were there none, find_last_of would give npos,
    // npos + 1 wraps to 0, and the bare program name would be left.
    std::wstring plugin = pluginPath();
    return plugin.substr(0, plugin.find_last_of(L'\\') + 1) + L"vexal1-host.exe";
}

// Standard error goes to a file of its own, read once the host has ended, so
// that neither stream can block the other.
os::HandleOrInvalid errorFile() {
    // GetTempFileNameW with 0 as its number creates an empty file to reserve the name, and
    // CreateFileW then opens that same file anew. Deletion on close removes it once the last
    // handle to it is gone, the host's inherited one included. An invalid handle tells runHost to
    // give up before it starts anything.
    WCHAR directory[MAX_PATH], file[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, L"vxe", 0, file)) return os::HandleOrInvalid();
    // TRUE makes the handle inheritable. The host therefore writes through a handle to the same
    // open file as the one kept here, and the two share one file position.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    return os::HandleOrInvalid(CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                  nullptr));
}

// Runs the host to its end and gathers both outputs: standard output is read from the pipe while
// the host runs, standard error from the file afterwards. `arguments` goes into the command line
// as it stands, so the caller quotes paths with spaces. `program` is given when a copy of the host
// in another folder is to run.
HostRun runHost(const std::wstring& arguments, const std::wstring& program = hostProgram()) {
    HostRun run;
    // FALSE makes both pipe ends private at first, and the call below opens the write end alone to
    // inheritance. An inherited read end would leave the host holding a reader of its own output.
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
    os::HandleOrNull readEnd, writeEnd;
    if (!CreatePipe(readEnd.receive(), writeEnd.receive(), &security, PipeChunkBytes)) return run;
    SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    os::HandleOrInvalid errors = errorFile();
    if (!errors.valid()) return run;
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    // With this flag the host takes the three handles set here as its standard streams, so
    // standard input has to be filled in too, though nothing is sent through it.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = errors.get();
    // The quotes keep a program path with spaces together as the host's first argument.
    // CreateProcessW may write into the command line while it works, so it gets a string of our
    // own and not a constant.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    PROCESS_INFORMATION process;
    // TRUE lets the child inherit handles; without it the pipe end and the error file named in
    // `startup` would mean nothing in the host.
    BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                  CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    writeEnd.reset();  // the host's copy is its only one now, so its end ends the output
    if (!started) return run;
    // Both handles from CreateProcessW belong to the caller; held here, they are closed on every
    // return below.
    os::HandleOrNull thread(process.hThread), host(process.hProcess);
    char chunk[4096];
    DWORD got = 0;
    // A host that never stops writing (a tree that repeats itself) is ended.
    const size_t mostOutput = 1 << 20;
    // ReadFile fails once the last write end is closed, which is the normal way out of the loop.
    // The size is checked after each piece is added, so `output` can exceed the limit of 1,048,576
    // bytes by at most one chunk of 4,096.
    while (ReadFile(readEnd.get(), chunk, sizeof chunk, &got, nullptr) && got) {
        run.output.append(chunk, got);
        if (run.output.size() > mostOutput) {
            // Exit code 3 is one that no test here expects, so a run that was cut short fails its
            // check.
            TerminateProcess(host.get(), 3);
            break;
        }
    }
    // The 60 seconds begin when the output has ended or was cut off, not when the host starts. A
    // host still there afterwards leaves the exit code at its initial value.
    if (WaitForSingleObject(host.get(), 60000) == WAIT_OBJECT_0) GetExitCodeProcess(host.get(), &run.exitCode);
    // The host's writes moved the shared file position to the end of its text. Without going back
    // to the start, the loop below would read nothing.
    SetFilePointer(errors.get(), 0, nullptr, FILE_BEGIN);
    while (ReadFile(errors.get(), chunk, sizeof chunk, &got, nullptr) && got) run.errors.append(chunk, got);
    return run;
}

// Takes the path in UTF-8, as scratch.write and copyData return it, and quotes it for the command
// line.
HostRun check(const std::string& file) { return runHost(L"--check \"" + fromUtf8(file) + L"\""); }

// An empty `part` is found in any text, so this cannot express "nothing was written". Tables that
// use "" for that test for it separately.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test a scratch folder of its own and a program path on which the filters are found. A
// test that needs another path builds a second ProgramPath, which holds until the end of its
// scope.
struct CheckTest : testing::Test {
    ScratchDirectory scratch;
    ProgramPath programPath{filterDirectory()};
};

struct BrokenCatalog {
    const char* text;
    const char* reason;  // what the check says
    const char* where;   // offset, line and column
};

// Each is one byte longer than the reader accepts: the limits are 16 bytes for an element name,
// 256 for the names that use `long256`, and 4,000 for an attribute value.
const std::string longName(17, 'n'), long256(257, 'v'), longValue(4001, 'v');

// One small catalog per reason why the reader stops.
TEST_F(CheckTest, SaysWhereAndWhyTheReaderStops) {
    const std::string cases[][3] = {
        {"<catalog>\n<" + longName + "/>", describe(StopElementNameTooLong), "byte offset 27 (line 2, column 18)"},
        {"<a " + long256 + "=\"1\"/>", describe(StopAttributeNameTooLong), "byte offset 259 (line 1, column 260)"},
        {"<a b=\"" + longValue + "\"/>", describe(StopAttributeValueTooLong), "byte offset 4,006 (line 1, column 4,007)"},
        {"<!DOCTYPE " + long256 + ">", describe(StopDocTypeTooLong), "byte offset 266"},
        {"<?" + long256 + "?>", describe(StopTargetTooLong), "byte offset 258"},
        {"<a></" + long256 + ">", describe(StopEndTagNameTooLong), "byte offset 261"},
        {"<catalog>\r\n <media></catalog>", "an end tag does not match the open element <media>",
         "byte offset 28 (line 2, column 18)"},
        {"</a>", "an end tag with no element open", "byte offset 1 (line 1, column 2)"},
        {"<a/>\nx", "text outside any element", "byte offset 5 (line 2, column 1)"},
        {"\xEF\xBB\xBF<a/>", "byte-order mark", "byte offset 0 (line 1, column 1)"},
        {"<a b=1/>", "is not directly followed by a quote", "byte offset 5 (line 1, column 6)"},
        {"<a/b>", "a tag ends in \"?\", or in a \"/\" not directly followed by \">\"", "byte offset 3"},
        {"<?xml version=\"1.0\" ?  >", "a processing instruction does not end in \"?>\"", "byte offset 21 "},
        {"<a><!ELEMENT a></a>", "markup the reader does not take", "byte offset 12 "},
        {"<catalog name=\"x", "the text ends inside a tag", "at the end of the text, byte offset 16 (line 1, column 17)"},
        {"<catalog>\n<media>", std::string(describe(StopEndInsideElement)) + ": <media>",
         "at the end of the text, byte offset 17 (line 2, column 8)"},
        {"", "the text is empty", "at the end of the text, byte offset 0 (line 1, column 1)"},
        {"<a>\xC3\xA4\xC3\xB6</b>", "does not match the open element <a>", "line 1, column 9"},  // columns count characters
    };
    // The reason is the trace, so a failure names its row by what should have been said and not by
    // the catalog, which can be thousands of bytes long.
    for (const auto& row : cases) {
        SCOPED_TRACE(row[1]);
        HostRun run = check(scratch.write(L"broken.xml", row[0]));
        EXPECT_EQ(1u, run.exitCode) << run.output;
        // The form is told even when the catalog does not open, and an empty file counts as plain
        // text too.
        EXPECT_TRUE(contains(run.output, "form: plain text")) << run.output;
        EXPECT_TRUE(contains(run.output, row[1])) << run.output;
        EXPECT_TRUE(contains(run.output, row[2])) << run.output;
        EXPECT_TRUE(contains(run.output, "the catalog does not open\n")) << run.output;
    }
}

// One catalog in three forms, plain, gzip and bzip2, so the counts and the verdict checked in the
// loop are the same for each row; what differs is in `said`.
TEST_F(CheckTest, TellsTheFormAndCountsWhatTheListingsShow) {
    struct {
        const wchar_t* file;
        // Parts that must all occur in the output, in any order. The expected filter paths are
        // built from the folder the fixture puts on the program path, so a filter found elsewhere
        // fails the row.
        std::vector<std::string> said;
    } cases[] = {
        {L"plain.xml", {"form: plain text (first bytes 3C 3F 78 6D)"}},
        {L"gzip.xml.gz", {"form: gzip, stores no file name; decompressed by gunzip\n",
                          "filter program: " + toUtf8(filterDirectory()) + "gunzip.exe\n",
                          "filter: ended with exit code 0\n"}},
        {L"bzip2.xml.bz2", {"form: bzip2, block size 100k; decompressed by bunzip2\n",
                            "filter program: " + toUtf8(filterDirectory()) + "bunzip2.exe\n"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(toUtf8(row.file));
        HostRun run = check(copyData(scratch, row.file));
        EXPECT_EQ(0u, run.exitCode) << run.output;
        for (const std::string& part : row.said) EXPECT_TRUE(contains(run.output, part)) << run.output;
        EXPECT_TRUE(contains(run.output, "entries the listings show: 1 catalog, 1 medium, 0 directories and 1 file\n"))
            << run.output;
        EXPECT_TRUE(contains(run.output, "the catalog opens\n")) << run.output;
    }
}

// Long texts are passed over, not reasons; thumbnails and contents are kept
// unless their hex does not read.
TEST_F(CheckTest, CountsTheLongTextsPassedOver) {
    // Two texts count as long: the XML comment, 4,000 dashes and a blank, and the 13,000 letters
    // in <comment>. Together they are 17,001 bytes, told as 17.0 KB because a KB is 1,000 bytes
    // here. The thumbnail, the contents and the archive list are longer than 4,000 bytes too, but
    // are exempt. Two hex texts do not read: the 5,001 digits of <content>, an odd count, and
    // "4G".
    const std::string body = "<catalog name=\"c\"><media name=\"m\"><file name=\"a.png\" size=\"1 Kb\">"
                             "<thumb><![CDATA[" + std::string(8000, 'A') + "]]></thumb>"
                             "<content>" + std::string(5001, '4') + "</content><!--" + std::string(4000, '-') +
                             " --><comment>kept</comment><comment>" + std::string(13000, 'c') +
                             "</comment><archivecontent>" + std::string(9000, 'l') + "</archivecontent>"
                             "<thumb>4G</thumb></file></media></catalog>";
    // None of the texts passed over keeps the catalog from opening: the exit code stays 0 and the
    // entries are counted as usual.
    HostRun run = check(scratch.write(L"long.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + body));
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, "entries the listings show: 1 catalog, 1 medium, 0 directories and 1 file"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "2 long texts, 17.0 KB, are not shown: comments and texts over 4,000 bytes "
                                     "other than thumbnails, file contents and archive lists\n"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "2 thumbnails or file contents are not shown: their hex texts hold a character "
                                     "that is no hex digit or an odd count of digits; cataloguing the disc again "
                                     "writes them anew\n"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "the catalog opens\n")) << run.output;
    // One byte over the limit, and the message in its singular form: 4,001 bytes are told as 4.0
    // KB.
    HostRun one = check(scratch.write(L"one.xml", "<catalog><file>" + std::string(4001, 't') + "</file></catalog>"));
    EXPECT_TRUE(contains(one.output, "1 long text, 4.0 KB, is not shown")) << one.output;
    // Three digits are an odd count, so the last one has no partner to make a byte with.
    HostRun bad = check(scratch.write(L"bad.xml", "<catalog><file><content>414</content></file></catalog>"));
    EXPECT_TRUE(contains(bad.output, "1 thumbnail or file content is not shown: its hex text holds")) << bad.output;
    // Exactly 4,000 bytes are still within the limit, and with nothing passed over the line is
    // left out altogether.
    HostRun none = check(scratch.write(L"none.xml", "<catalog><file>" + std::string(4000, 't') + "</file></catalog>"));
    EXPECT_FALSE(contains(none.output, "long text")) << none.output;
}

// Lines of archive member lists that read as no member are counted.
TEST_F(CheckTest, CountsTheMemberLinesThatDoNotRead) {
    // The first line of a.zip reads as a member. "not a member" has no fields, and the third line
    // has an "x" after its last question mark. With the single line of b.zip that makes three, so
    // the count runs over the lists of all files in the catalog.
    const std::string body = "<catalog name=\"c\"><media name=\"m\"><file name=\"a.zip\"><archivecontent>"
                             "-rw-r--r--?u?g?1?Jan 5 3:07 2011?a?F?\nnot a member\n-rw?u?g?1?Jan 5 3:07 2011?b?F?x\n"
                             "</archivecontent></file><file name=\"b.zip\"><archivecontent>x</archivecontent>"
                             "</file></media></catalog>";
    HostRun run = check(scratch.write(L"lists.xml", body));
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, "3 lines of archive member lists do not read as "
                                     "attributes?user?group?size?date?path?type? and are not listed\n"))
        << run.output;
    // A list whose one line reads, though no line feed ends it, brings no message, not even one
    // with a count of 0.
    HostRun good = check(scratch.write(L"good.xml", "<catalog><file name=\"a\"><archivecontent>"
                                                    "-rw?u?g?1?Jan 5 3:07 2011?a?F?</archivecontent></file></catalog>"));
    EXPECT_FALSE(contains(good.output, "archive member lists")) << good.output;
}

// vexal1-host --copy: the stored contents through FsGetFileW, the name the
// plug-in wrote, and what it tells when nothing is stored or the file exists.
TEST_F(CheckTest, CopiesStoredContentsOut) {
    // The three files cover the cases of a copy: a.nfo is stored whole, as 414243 is the three
    // bytes its size gives; b.nfo has two bytes stored of a size of 1 Kb; c.nfo has no contents.
    std::string catalog = scratch.write(L"notes.xml", "<catalog name=\"c\"><media name=\"m\">"
                                                      "<file name=\"a.nfo\" size=\"3.00 byte\"><content>414243</content></file>"
                                                      "<file name=\"b.nfo\" size=\"1.00 Kb\"><content>4142</content></file>"
                                                      "<file name=\"c.nfo\" size=\"1.00 Kb\"/></media></catalog>");
    std::wstring file = fromUtf8(catalog);
    // The path begins with the catalog file's name without its extension, then come the names of
    // the catalog, the medium and the file.
    HostRun whole = runHost(L"\"" + file + L"\" --copy \"\\notes\\c\\m\\a.nfo\" \"" + scratch.file(L"a.nfo") + L"\"");
    EXPECT_EQ(0u, whole.exitCode) << whole.output << whole.errors;
    EXPECT_EQ("ABC", readFileBytes(scratch.file(L"a.nfo")));
    // The same command again: the file the first run wrote is now in the way. The two runs must
    // stay in this order.
    HostRun again = runHost(L"\"" + file + L"\" --copy \"\\notes\\c\\m\\a.nfo\" \"" + scratch.file(L"a.nfo") + L"\"");
    EXPECT_EQ(1u, again.exitCode);
    EXPECT_TRUE(contains(again.errors, "a.nfo exists: remove it or name another file")) << again.errors;
    // Contents shorter than the file's size are copied under a name that says so. The number is
    // the count of bytes stored, here 2, and the copy does not get the name that was asked for.
    HostRun start = runHost(L"\"" + file + L"\" --copy \"\\notes\\c\\m\\b.nfo\" \"" + scratch.file(L"b.nfo") + L"\"");
    EXPECT_EQ(0u, start.exitCode) << start.output << start.errors;
    EXPECT_TRUE(contains(start.output, "b (first 2 bytes).nfo")) << start.output;
    EXPECT_EQ("AB", readFileBytes(scratch.file(L"b (first 2 bytes).nfo")));
    HostRun none = runHost(L"\"" + file + L"\" --copy \"\\notes\\c\\m\\c.nfo\" \"" + scratch.file(L"c.nfo") + L"\"");
    EXPECT_EQ(1u, none.exitCode);
    EXPECT_TRUE(contains(none.errors, "stores no contents of")) << none.errors;
}

// vexal1-host --preview: the thumbnail FsGetPreviewBitmapW gives, written as
// a 24-bit .bmp of the fitted size; a file without one is told.
TEST_F(CheckTest, WritesAStoredThumbnailAsABitmapFile) {
    std::wstring catalog = dataFile(L"stored.xml");
    // Blanks at both ends let this go between the catalog and the size when the command lines are
    // put together.
    std::wstring sunset = L" --preview \"\\stored\\Holiday discs\\Disc 1\\sunset.png\" ";
    // The two numbers are the width and height of the box to fit. The picture fills the width of
    // 24 and comes out 16 high, as its proportions are kept.
    HostRun written = runHost(L"\"" + catalog + L"\"" + sunset + L"24 24 \"" + scratch.file(L"s.bmp") + L"\"");
    EXPECT_EQ(0u, written.exitCode) << written.output << written.errors;
    EXPECT_TRUE(contains(written.output, "24 x 16 pixels")) << written.output;
    // The size comes to 54 + 16 * 24 * 3 = 1,206 bytes. A row of 72 bytes is a multiple of four,
    // so the padding that bitmap rows otherwise need adds nothing; another width could need it in
    // this sum.
    std::string bitmap = readFileBytes(scratch.file(L"s.bmp"));
    // "BM", then 54 bytes of headers and 16 rows of 24 pixels, three bytes each.
    ASSERT_EQ(bitmap.size(), 54u + 16 * 24 * 3);
    EXPECT_EQ(bitmap.substr(0, 2), "BM");
    HostRun none = runHost(L"\"" + catalog + L"\" --preview \"\\stored\\Holiday discs\\Disc 1\\disc.nfo\" 24 24 \"" +
                           scratch.file(L"n.bmp") + L"\"");
    EXPECT_EQ(1u, none.exitCode);
    EXPECT_TRUE(contains(none.errors, "stores no thumbnail of")) << none.errors;
    // A width of 0 is a mistake in the command line and gives 2, unlike the missing thumbnail
    // above, which gives 1.
    HostRun zero = runHost(L"\"" + catalog + L"\"" + sunset + L"0 24 \"" + scratch.file(L"z.bmp") + L"\"");
    EXPECT_EQ(2u, zero.exitCode);
}

// How names are read, by the declared encoding: converted, read as UTF-8
// as they are, or read as UTF-8 although the catalog says otherwise.
TEST_F(CheckTest, SaysHowTheDeclaredEncodingIsRead) {
    const std::string body = "<catalog name=\"c\"/>";
    const char* converted = ": names are converted from it to UTF-8\n";
    const char* asUtf8 = ": names are read as UTF-8, and those with characters outside ASCII show wrongly "
                         "unless the catalog is written as UTF-8\n";
    // Each row goes over the same one-element catalog, so nothing but the declaration can change
    // what is said. All of them open, the encoding that is not converted included.
    struct {
        const char* encoding;  // null: no declaration
        std::string said;      // "" : nothing about the encoding
    } cases[] = {
        {"ISO-8859-2", std::string("the catalog declares the encoding ISO-8859-2") + converted},
        {"windows-1252", std::string("the catalog declares the encoding windows-1252") + converted},
        {"latin1", std::string("the catalog declares the encoding latin1") + converted},
        {"KOI8-R", std::string("the catalog declares the encoding KOI8-R, which the plug-in does not convert") + asUtf8},
        {"UTF-8", ""}, {"utf-8", ""}, {"utf8", ""}, {nullptr, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.encoding ? row.encoding : "no declaration");
        // Without an encoding the whole XML declaration is left out, not just its attribute.
        std::string text = row.encoding ? std::string("<?xml version=\"1.0\" encoding=\"") + row.encoding + "\"?>\n" + body
                                        : body;
        HostRun run = check(scratch.write(L"encoded.xml", text));
        EXPECT_EQ(0u, run.exitCode) << run.output;
        // Looking for "" would succeed whatever the host wrote, so a row without a text asks that
        // the message be absent.
        if (row.said.empty()) EXPECT_FALSE(contains(run.output, "declares the encoding")) << run.output;
        else EXPECT_TRUE(contains(run.output, row.said)) << run.output;
        EXPECT_TRUE(contains(run.output, "the catalog opens\n")) << run.output;
    }
    // Where the reader stops counts the file's own bytes, one per character.
    HostRun broken = check(scratch.write(L"broken.xml", "<?xml version=\"1.0\" encoding=\"latin1\"?>\n<a>\xE4\xE4</b>"));
    EXPECT_TRUE(contains(broken.output, "at byte offset 48 (line 2, column 9)")) << broken.output;
}

// The form as the first bytes tell it, with what a gzip header stores; a
// file that only begins like gzip or bzip2 is named as plain text and why.
TEST_F(CheckTest, NamesTheFormAndWhatTheGzipHeaderStores) {
    // The two rows with exit code 1 have compressed data's first bytes but a header that rules the
    // form out. They are taken as plain text, no filter is named for them, and as XML they do not
    // open.
    struct {
        const wchar_t* file;
        const char* form;
        DWORD exitCode;
    } cases[] = {
        {L"gzip-named.xml.gz", "form: gzip, stores the file name 'catalog.xml'; decompressed by gunzip\n", 0},
        {L"form-gzip-all.xml.gz", "form: gzip, marks its content as text, has a header checksum, has extra fields, "
                                  "stores the file name 'music.xml', stores the comment 'a comment'; decompressed by gunzip\n", 0},
        {L"form-gzip-members.xml.gz", "form: gzip, stores the file name 'a.xml'; decompressed by gunzip\n", 0},
        {L"bzip2-9.xml.bz2", "form: bzip2, block size 900k; decompressed by bunzip2\n", 0},
        {L"form-gzip-reserved.xml.gz", "form: plain text (first bytes 1F 8B 08 20): begins like gzip, but its flag "
                                       "byte sets reserved bits, as no gzip file does\n", 1},
        {L"form-bzip2-0.xml.bz2", "form: plain text (first bytes 42 5A 68 30): begins like bzip2, but \"BZh0\" names "
                                  "no block size (\"BZh1\" to \"BZh9\")\n", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(toUtf8(row.file));
        HostRun run = check(copyData(scratch, row.file));
        EXPECT_EQ(row.exitCode, run.exitCode) << run.output;
        EXPECT_TRUE(contains(run.output, row.form)) << run.output;
        EXPECT_FALSE(contains(run.output, "recognised form")) << run.output;
    }
}

TEST_F(CheckTest, ReportsAMissingFilterAndWhatTheFilterWrote) {
    // `empty` stands for a program path without filters; `noisy` gets a gunzip.exe further down.
    ScratchDirectory empty, noisy;
    {
        // Confined to this block, so that the run on the damaged file below finds the real gunzip
        // again.
        ProgramPath nowhere(empty.path);
        HostRun run = check(toUtf8(dataFile(L"gzip.xml.gz")));
        EXPECT_EQ(1u, run.exitCode) << run.output;
        EXPECT_TRUE(contains(run.output, "filter program: gunzip.exe is not found; searched, in this order:\n"))
            << run.output;
        EXPECT_TRUE(contains(run.output, "    " + toUtf8(empty.path) + "\n")) << run.output;
        EXPECT_TRUE(contains(run.output, "put gunzip.exe beside the plug-in's DLL")) << run.output;
    }
    // Here the filter is found and starts, but fails: its exit code and its own line, indented by
    // four blanks, become part of the report.
    HostRun corrupt = check(toUtf8(dataFile(L"gzip-corrupt.xml.gz")));
    EXPECT_EQ(1u, corrupt.exitCode) << corrupt.output;
    EXPECT_TRUE(contains(corrupt.output, "filter: ended with exit code 1 and wrote on its standard error:\n    gunzip: "))
        << corrupt.output;
    EXPECT_TRUE(contains(corrupt.output, "the compressed data is damaged or cut off")) << corrupt.output;
    // The filter's failure is the one reason told, not also where the reader stopped.
    EXPECT_FALSE(contains(corrupt.output, "reader:")) << corrupt.output;
    EXPECT_TRUE(contains(corrupt.output, "the catalog does not open\n")) << corrupt.output;

    // Copied under the name gunzip.exe, since that is the name searched for.
    ASSERT_TRUE(copyProgram(testFilterDirectory() + L"noisy-gunzip.exe", noisy.path, L"gunzip.exe"));
    ProgramPath noisyFirst(noisy.path);
    HostRun message = check(toUtf8(dataFile(L"gzip.xml.gz")));
    EXPECT_EQ(1u, message.exitCode) << message.output;
    // The reader gets through the text, yet the catalog does not open, as the filter's message is
    // mixed into what the plug-in reads. The report has to give that as the cause, since the
    // reader has no place to name.
    EXPECT_TRUE(contains(message.output, "reader: read the whole text")) << message.output;
    EXPECT_TRUE(contains(message.output, "the filter's message reaches the plug-in through the same pipe")) << message.output;
    EXPECT_TRUE(contains(message.output, "the catalog does not open\n")) << message.output;
    EXPECT_FALSE(contains(message.output, "disagree")) << message.output;
}

// The host program's folder is searched before the plug-in's: there the
// product's gunzip, beside the plug-in one that writes a notice, which the
// plug-in would read as part of the text.
TEST_F(CheckTest, AFilterBesideTheHostIsFoundBeforeOneBesideThePlugin) {
    // The good filter lies beside the host and the noisy one beside the DLL, so the result tells
    // which folder came first: had the second been taken, the catalog would not open.
    ScratchDirectory hostFolder, pluginFolder, empty;
    ASSERT_TRUE(copyProgram(hostProgram(), hostFolder.path, L"vexal1-host.exe"));
    ASSERT_TRUE(copyProgram(filterDirectory() + L"gunzip.exe", hostFolder.path, L"gunzip.exe"));
    ASSERT_TRUE(copyProgram(pluginPath(), pluginFolder.path, VEXAL1_PLUGIN_FILE));
    ASSERT_TRUE(copyProgram(testFilterDirectory() + L"noisy-gunzip.exe", pluginFolder.path, L"gunzip.exe"));
    // Replaces the fixture's program path, so that a gunzip.exe found there cannot decide the
    // outcome.
    ProgramPath nowhere(empty.path);
    // The copied host has no DLL beside it, so --dll names the one in the other folder. The second
    // argument makes runHost start that copy and not the built host.
    HostRun run = runHost(L"--dll \"" + pluginFolder.file(VEXAL1_PLUGIN_FILE) + L"\" --check \"" +
                              dataFile(L"gzip.xml.gz") + L"\"",
                          hostFolder.file(L"vexal1-host.exe"));
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, "filter program: " + toUtf8(hostFolder.file(L"gunzip.exe")) + "\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "the catalog opens\n")) << run.output;
}

// Every way the host ends, with its exit code and what it says where: a
// listing and --help on standard output, what stops the host on standard error.
TEST_F(CheckTest, EachCaseHasItsMessageAndExitCode) {
    // Two media, two directories, one of them empty, and one file: the counts the --check row
    // below expects.
    std::string good = scratch.write(L"good.xml",
                                     "<catalog name=\"c\"><media name=\"Disc\"><directory name=\"Empty\"/>"
                                     "<directory name=\"Photos\"><file name=\"a.jpg\" size=\"1 Kb\"/></directory>"
                                     "</media><media name=\"Disc 2\"/></catalog>");
    // The element is never closed, so this catalog does not open.
    std::string broken = scratch.write(L"broken.xml", "<catalog>");
    // The name before "=" is the catalog's folder in the root of the listing, as in \Good and
    // \Broken.
    std::wstring config = fromUtf8(scratch.writeConfig(std::vector<std::string>{"Good=" + good, "Broken=" + broken}));
    std::wstring listing = L"--config \"" + config + L"\" ";
    std::wstring dll = L"--dll \"" + pluginPath() + L"\" ";
    // Over the plug-in's 259 bytes of UTF-8, not over the platform's 259 characters.
    std::wstring tooLong = scratch.path;
    while (tooLong.size() < 200) tooLong += L"\u00e4";
    // The name has 204 characters, but each added letter takes two bytes in UTF-8. From an ASCII
    // scratch path of 50 characters, 150 letters are added, and the name has 50 + 300 + 4 = 354
    // bytes. The scratch path has to be shorter than 145 characters for the sum to pass 259.
    tooLong += L".xml";
    std::string usage = "usage: vexal1-host [--narrow] [--tree] [--dll FILE] --config FILE.ini [PATH]\n";
    // Exit code 0 means that what was asked for was shown, 1 that something named could not be
    // found, read or opened, and 2 that the command line itself is wrong. With --dll given, the
    // advice to run --check repeats it, so that the check uses the same plug-in.
    struct {
        std::wstring arguments;
        DWORD exitCode;
        std::string output, errors;  // a part of each; "" for none at all
    } cases[] = {
        {L"--help", 0, usage, ""},
        {L"-x", 2, "", "vexal1-host: unknown option -x\n" + usage},
        {L"--bogus x", 2, "", "vexal1-host: unknown option --bogus\n"},
        {L"--check", 2, "", "vexal1-host: --check needs a value\n" + usage},
        {L"--check a.xml b.xml", 2, "", "--check takes one catalog file, without --config, --tree or other catalogs\n"},
        {L"--tree --check a.xml", 2, "", "--check takes one catalog file"},
        {L"", 2, "", "vexal1-host: name a configuration file with --config, or catalog files to list\n"},
        {L"--config \"" + scratch.file(L"nope.ini") + L"\" \\", 1, "",
         "nope.ini cannot be read: the file does not exist: name an existing file with --config\n"},
        {L"--dll \"" + scratch.file(L"nope.wfx") + L"\" " + listing, 1, "",
         ": name the plug-in's file with --dll PATH\n"},
        {listing + L"\\Good\\c\\Disc", 0, "  Empty\ndir ", ""},
        {listing + L"\\Good\\c\\Disc\\Empty", 0, "listing of \\Good\\c\\Disc\\Empty\nthe directory is empty\n", ""},
        {listing + L"\\Good\\c\\Disc\\Nope", 1,
         "no entry \\Good\\c\\Disc\\Nope: the catalog has no Nope in \\Good\\c\\Disc\n", ""},
        {listing + L"\\Nope\\Disc", 1, "no entry \\Nope\\Disc: the root has no catalog Nope\n", ""},
        {listing + L"\\Good\\c\\Disc\\Photos\\a.jpg\\b", 1,
         "no entry \\Good\\c\\Disc\\Photos\\a.jpg\\b: \\Good\\c\\Disc\\Photos\\a.jpg is a file, not a folder", ""},
        {listing + L"/Good/Disc", 2, "listing of /Good/Disc\n",
         "vexal1-host: the path /Good/Disc has \"/\" in it: the plug-in's paths use \"\\\" between names, as in "
         "\\Good\\Disc\n"},
        {listing + L"\\Broken", 1, "! the catalog \\Broken does not open: vexal1-host --check \"" + broken + "\"", ""},
        {dll + listing + L"\\Broken", 1,
         "! the catalog \\Broken does not open: vexal1-host --dll \"" + toUtf8(pluginPath()) + "\" --check \"", ""},
        {L"--check \"" + fromUtf8(good) + L"\"", 0,
         "entries the listings show: 1 catalog, 2 media, 2 directories and 1 file\nthe catalog opens\n", ""},
        {L"--check \"" + scratch.file(L"missing.xml") + L"\"", 1,
         "the file cannot be opened for reading: the file does not exist\nthe catalog does not open\n", ""},
        {L"--check \"" + tooLong + L"\"", 1,
         "the path is longer than 259 bytes in UTF-8, more than the plug-in's configuration holds: move the catalog "
         "to a shorter path\nthe catalog does not open\n", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(toUtf8(row.arguments));
        HostRun run = runHost(row.arguments);
        EXPECT_EQ(row.exitCode, run.exitCode) << run.output << run.errors;
        // Pairs what the row expects with what the run wrote, for each stream. An empty
        // expectation demands an empty stream, so a message on the wrong one fails the row even
        // when the right one is correct.
        for (const auto& stream : {std::make_pair(&row.output, &run.output), std::make_pair(&row.errors, &run.errors)}) {
            if (stream.first->empty()) EXPECT_EQ("", *stream.second);
            else EXPECT_TRUE(contains(*stream.second, *stream.first)) << *stream.second;
        }
    }
}

// The usage names every option, one line each.
TEST_F(CheckTest, UsageExplainsEveryOption) {
    HostRun run = runHost(L"--help");
    // The line feed and two blanks in front, with the blank behind, match an option just where its
    // own line of the explanation begins, not where the usage line or another explanation mentions
    // it.
    for (const char* option : {"\n  --config FILE.ini ", "\n  CATALOG... ", "\n  PATH, --path PATH ", "\n  --tree ",
                               "\n  --narrow ", "\n  --dll FILE ", "\n  --check CATALOG ", "\n  --help "})
        EXPECT_TRUE(contains(run.output, option)) << option << "\n" << run.output;
}

// A catalog whose folder gives -1 without ERROR_NO_MORE_FILES is marked;
// an empty one is not.
TEST_F(CheckTest, TreeMarksACatalogThatDoesNotOpen) {
    std::string broken = scratch.write(L"broken.xml", "<catalog>");
    std::string empty = scratch.write(L"empty.xml", "<!-- nothing listed -->");
    // Both catalogs are given as files, without a configuration. The exit code stays 0 although
    // one does not open: in a tree of several, the mark takes the place of the failure that
    // listing \Broken by itself gives.
    HostRun run = runHost(L"--tree \"" + fromUtf8(broken) + L"\" \"" + fromUtf8(empty) + L"\"");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, "  broken\n    ! the catalog \\broken does not open: vexal1-host --check \"" +
                                         broken + "\" tells why\n"))
        << run.output;
    EXPECT_FALSE(contains(run.output, "\\empty does not open")) << run.output;
}

// The limit a value breaks is named, as the reader holds it.
TEST_F(CheckTest, NamesTheLimitOfAnAttributeValueTooLong) {
    // The value has 4,001 bytes, one more than the number the message must name.
    HostRun run = check(scratch.write(L"long.xml", "<catalog name=\"" + longValue + "\"/>"));
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, "an attribute value is longer than 4,000 bytes")) << run.output;
}

// A catalog file named on the command line is shown under its name without
// any extension, a compressed one's too.
TEST_F(CheckTest, ACatalogFileIsNamedWithoutItsExtensions) {
    // The copy gets a name with two extensions, and both have to go. Looking for "music." in the
    // whole output also catches a name that lost just the last one.
    std::string file = copyData(scratch, L"gzip.xml.gz", L"music.xml.gz");
    HostRun run = runHost(L"\"" + fromUtf8(file) + L"\"");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_TRUE(contains(run.output, "  music\n")) << run.output;
    EXPECT_FALSE(contains(run.output, "music.")) << run.output;
}

// Folders that differ only in case are one folder here, and are named once.
TEST_F(CheckTest, TheMissingFilterListNamesEachFolderOnce) {
    ScratchDirectory empty;
    std::wstring upper = empty.path;
    CharUpperW(&upper[0]);
    // Without a lower-case letter in the path the two spellings would be the same, and the test
    // would prove nothing about case.
    ASSERT_NE(upper, empty.path);
    // The same folder twice in one search list, in its own spelling first; that is the spelling
    // the report must keep.
    ProgramPath twice(empty.path + L";" + upper);
    HostRun run = check(toUtf8(dataFile(L"gzip.xml.gz")));
    EXPECT_EQ(1u, run.exitCode) << run.output;
    // Cuts out the list of folders, from its heading to the advice that starts with "put", so that
    // a folder mentioned elsewhere in the report is not counted. Without the heading, substr
    // throws std::out_of_range and the test fails there.
    std::string list = run.output.substr(run.output.find("searched, in this order:\n"));
    list = list.substr(0, list.find("put "));
    size_t first = list.find(toUtf8(empty.path) + "\n");
    EXPECT_NE(std::string::npos, first) << run.output;
    // The search goes on behind the first hit, so a second line for the folder is found in either
    // spelling. The line feed in the pattern ties it to the end of a line and keeps a subfolder
    // from matching.
    EXPECT_EQ(std::string::npos, list.find(toUtf8(upper) + "\n", first + 1)) << run.output;
    EXPECT_EQ(std::string::npos, list.find(toUtf8(empty.path) + "\n", first + 1)) << run.output;
}

// A folder typed with a trailing separator lists what it lists without one,
// and the tree below it ends.
TEST_F(CheckTest, TreeOfAFolderWithATrailingSeparator) {
    std::string catalog = scratch.write(L"music.xml",
                                        "<catalog name=\"c\"><media name=\"Disc\"><directory name=\"Jazz\">"
                                        "<file name=\"a.flac\" size=\"1 Kb\"/></directory></media></catalog>");
    std::wstring config = fromUtf8(scratch.writeConfig(std::vector<std::string>{"Music=" + catalog}));
    std::wstring listing = L"--tree --config \"" + config + L"\" ";
    // The listing without a trailing separator is the measure for the two runs below, so it has to
    // succeed before they are compared with it.
    HostRun plain = runHost(listing + L"\\Music");
    ASSERT_EQ(0u, plain.exitCode) << plain.output;
    // Drops the heading, which may differ with the path as typed, and keeps the text from the
    // first "dir " line on.
    std::string entries = plain.output.substr(plain.output.find("\ndir ") + 1);
    // The file lies three levels below \Music, so finding it shows that the tree went all the way
    // down.
    EXPECT_TRUE(contains(entries, "  a.flac\n")) << plain.output;
    for (const wchar_t* path : {L"\\Music\\", L"\\Music\\\\"}) {
        SCOPED_TRACE(toUtf8(path));
        HostRun run = runHost(listing + path);  // unquoted: a backslash before a quote escapes it
        EXPECT_EQ(0u, run.exitCode) << run.output;
        std::string listed = run.output.substr(run.output.find("\ndir ") + 1);
        // The whole text is compared, so a level listed twice or left out fails. Just the first
        // 400 characters are shown, as a tree that repeats itself can run up to the limit in
        // runHost.
        EXPECT_TRUE(listed == entries) << "expected:\n" << entries << "listed:\n" << listed.substr(0, 400);
    }
}

}  // namespace
