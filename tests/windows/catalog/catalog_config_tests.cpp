// Writing the section "vexal1": every case compares the whole file byte for
// byte, and what the platform's profile functions then read from it.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog_config.h"
#include "unix_program.h"

namespace {

// A folder of its own under the temporary directory, emptied and removed at the end.
struct Folder {
    std::string path;  // with a trailing backslash
    // The process id keeps runs that go on at the same time apart. Tests of one process take turns
    // with the same path, so no two of these may be alive at once: the first to end would empty
    // the other's folder. GetTempPathA gives its path with a trailing backslash, so the name
    // follows directly.
    Folder() {
        char temporary[MAX_PATH];
        GetTempPathA(MAX_PATH, temporary);
        path = std::string(temporary) + "vexal1-config-" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~Folder() {
        // The list is complete and its search closed before the first deletion, so removing
        // entries cannot disturb the search.
        for (const std::string& name : names()) {
            // DeleteFileA refuses a read-only file, and a test that stops early may leave one
            // behind.
            SetFileAttributesA((path + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((path + name).c_str());
            // Each entry goes by one of the two calls: DeleteFileA fails on a folder,
            // RemoveDirectoryA on a file. A folder that still holds something stays, and then the
            // outer one stays too.
            RemoveDirectoryA((path + name).c_str());
        }
        RemoveDirectoryA(path.c_str());
    }
    // Lists every entry except the two dot names, hidden and system ones included, so a leftover
    // file shows whatever its attributes. The order is the file system's: a caller that expects
    // more than one name has to sort.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        WIN32_FIND_DATAA record;
        HANDLE search = FindFirstFileA((path + "*").c_str(), &record);
        if (search == INVALID_HANDLE_VALUE) return found;
        do {
            if (strcmp(record.cFileName, ".") && strcmp(record.cFileName, "..")) found.push_back(record.cFileName);
        } while (FindNextFileA(search, &record));
        FindClose(search);
        return found;
    }
};

// Null stands for a missing file, while "" stands for an existing file of no bytes; writeBytes
// keeps the two apart.
const char* const NoFile = nullptr;

// Puts the file into a known state whatever the previous row left. The text ends at its first zero
// byte, so content with zero bytes must be written another way. A failed ASSERT leaves only this
// function, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
void writeBytes(const std::string& file, const char* bytes) {
    DeleteFileA(file.c_str());
    if (!bytes) return;
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    DWORD written = 0;
    WriteFile(handle, bytes, (DWORD)strlen(bytes), &written, nullptr);
    CloseHandle(handle);
}

// The file's bytes, or "<none>" when it cannot be read.
std::string readBytes(const std::string& file) {
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "<none>";
    // Sized by the file and not by a terminator, so zero bytes inside it are compared too.
    std::string bytes(GetFileSize(handle, nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(handle, &bytes[0], (DWORD)bytes.size(), &read, nullptr);
    CloseHandle(handle);
    return bytes;
}

// The section as the profile functions read it, one "key=value" per entry.
std::vector<std::string> sectionLines(const std::string& file) {
    char section[4000];
    // With nothing copied the buffer reads as a section without entries.
    memset(section, 0, sizeof section);
    GetPrivateProfileSectionA("vexal1", section, sizeof section, file.c_str());
    std::vector<std::string> lines;
    // The function ends each entry with a zero and the last one with a second zero. "A=a", "B=b"
    // lie at offsets 0 and 4, and the empty string at 8 stops the loop.
    for (const char* line = section; *line; line += strlen(line) + 1) lines.push_back(line);
    return lines;
}

// The copies check no length: name and path must fit their fields together with their terminators.
CatalogLine lineOf(const char* name, const char* path) {
    CatalogLine line;
    memset(&line, 0xA5, sizeof line);  // bytes past the terminators must not be written
    strcpy(line.name, name);
    strcpy(line.path, path);
    return line;
}

// Slots past the count keep the filler bytes, so a writer that ran beyond the count would put them
// into the file and fail the comparison.
CatalogList listOf(std::initializer_list<CatalogLine> lines) {
    CatalogList list;
    memset(&list, 0xA5, sizeof list);
    list.count = 0;
    for (const CatalogLine& line : lines) list.lines[list.count++] = line;
    return list;
}

// Every row appends the same entry, whose path is a backslash followed by the letter n and not a
// line feed.
struct AppendCase {
    const char* row;
    const char* before;  // NoFile: the file does not exist
    const char* after;
};

// The added line takes over the file's own line end: LF rows expect LF, and rows with no line end
// to go by, such as a lone "[vexal1]", expect CRLF. Where the last line has no end, it gets one
// first, or the new entry would run on from it.
const AppendCase appendCases[] = {
    {"missing file", NoFile, "[vexal1]\r\nNew=D:\\n.xml\r\n"},
    {"empty file", "", "[vexal1]\r\nNew=D:\\n.xml\r\n"},
    {"no section, LF, no line end at the end", "[other]\nk=v", "[other]\nk=v\n[vexal1]\nNew=D:\\n.xml\n"},
    {"no section, CRLF", "[other]\r\nk=v\r\n", "[other]\r\nk=v\r\n[vexal1]\r\nNew=D:\\n.xml\r\n"},
    {"empty section", "[vexal1]\r\n", "[vexal1]\r\nNew=D:\\n.xml\r\n"},
    {"header is the last line, no line end", "[vexal1]", "[vexal1]\r\nNew=D:\\n.xml\r\n"},
    {"after the last line, before blank lines and the next section",
     "; top\r\n[a]\r\nx=1\r\n\r\n[vexal1]\r\nA=a.xml\r\n\r\n\r\n[b]\r\ny=2\r\n",
     "; top\r\n[a]\r\nx=1\r\n\r\n[vexal1]\r\nA=a.xml\r\nNew=D:\\n.xml\r\n\r\n\r\n[b]\r\ny=2\r\n"},
    {"after a comment that ends the section", "[vexal1]\r\nA=a\r\n; end\r\n[b]\r\n",
     "[vexal1]\r\nA=a\r\n; end\r\nNew=D:\\n.xml\r\n[b]\r\n"},
    {"last line without a line end", "[vexal1]\r\nA=a", "[vexal1]\r\nA=a\r\nNew=D:\\n.xml\r\n"},
    {"header in capitals with blanks", "  [ VEXAL1 ]  \nA=a\n", "  [ VEXAL1 ]  \nA=a\nNew=D:\\n.xml\n"},
    {"only the first of two sections", "[vexal1]\nA=a\n[vexal1]\nB=b\n", "[vexal1]\nA=a\nNew=D:\\n.xml\n[vexal1]\nB=b\n"},
    {"similar names are other sections", "[vexal10]\nA=a\n[vexal]\nB=b\n",
     "[vexal10]\nA=a\n[vexal]\nB=b\n[vexal1]\nNew=D:\\n.xml\n"},
    {"byte-order mark before the header", "\xEF\xBB\xBF[vexal1]\r\nA=a\r\n",
     "\xEF\xBB\xBF[vexal1]\r\nA=a\r\nNew=D:\\n.xml\r\n"},
    {"other lines keep odd bytes and line ends",
     "[other]\r\nk=\xC3\xA4\rstill\r\n\tindented = x \n[vexal1]\r\n",
     "[other]\r\nk=\xC3\xA4\rstill\r\n\tindented = x \n[vexal1]\r\nNew=D:\\n.xml\r\n"},
};

TEST(CatalogConfig, AppendAddsOneLineAtTheSectionsEnd) {
    Folder folder;
    const std::string file = folder.path + "host.ini";
    for (const AppendCase& row : appendCases) {
        SCOPED_TRACE(row.row);
        ASSERT_NO_FATAL_FAILURE(writeBytes(file, row.before));
        sectionLines(file);  // the profile functions have read the old text
        EXPECT_EQ(ConfigWritten, appendCatalogLine(file.c_str(), lineOf("New", "D:\\n.xml")));
        EXPECT_EQ(row.after, readBytes(file));
        // Asked a second time, after the write: an answer kept from the earlier read would lack
        // the new entry.
        std::vector<std::string> read = sectionLines(file);
        ASSERT_FALSE(read.empty());
        // The last entry is the new one even in the row with two sections of the name, because the
        // profile functions read only the first of them.
        EXPECT_EQ("New=D:\\n.xml", read.back());
        EXPECT_EQ(std::vector<std::string>{"host.ini"}, folder.names());
    }
}

TEST(CatalogConfig, NamesAndPathsAreWrittenAsUtf8) {
    Folder folder;
    const std::string file = folder.path + "host.ini";
    ASSERT_NO_FATAL_FAILURE(writeBytes(file, "[vexal1]\r\n"));
    // The literals are split after \x9F because a hex escape takes in every hex digit that
    // follows: the "e" would become part of it.
    EXPECT_EQ(ConfigWritten, appendCatalogLine(file.c_str(), lineOf("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "C:\\K\xC3\xA4se\\a.xml")));
    EXPECT_EQ("[vexal1]\r\nGr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC=C:\\K\xC3\xA4se\\a.xml\r\n", readBytes(file));
}

// The bytes and the entries are given separately because they differ: the profile functions leave
// out comments but do report a line without "=", such as "note".
struct ListCase {
    const char* row;
    const char* before;
    CatalogList list;
    const char* after;
    std::vector<std::string> read;  // the section as the profile functions give it
};

TEST(CatalogConfig, WriteReplacesTheCatalogLinesInTheirNewOrder) {
    const CatalogLine a = lineOf("A", "a.xml"), b = lineOf("B", "b.xml"), c = lineOf("C", "c.xml");
    const std::string eleven = "[vexal1]\n1=1\n2=2\n3=3\n4=4\n5=5\n6=6\n7=7\n8=8\n9=9\n10=10\n11=11\n12=12\n";
    // Without old catalog lines to replace, the new ones go after the section's last line that is
    // not blank. A missing section is added at the end of the file, and even an empty list leaves
    // its header.
    const ListCase cases[] = {
        {"swapped", "[vexal1]\r\nA=a.xml\r\nB=b.xml\r\n", listOf({b, a}), "[vexal1]\r\nB=b.xml\r\nA=a.xml\r\n",
         {"B=b.xml", "A=a.xml"}},
        // Comments and lines without "=" keep their places; the new lines
        // stand where the first old one stood.
        {"comment between", "[vexal1]\r\n; mine\r\nA=a.xml\r\n; between\r\nB=b.xml\r\nnote\r\n\r\n[x]\r\nA=1\r\n",
         listOf({c, b, a}), "[vexal1]\r\n; mine\r\nC=c.xml\r\nB=b.xml\r\nA=a.xml\r\n; between\r\nnote\r\n\r\n[x]\r\nA=1\r\n",
         {"C=c.xml", "B=b.xml", "A=a.xml", "note"}},
        {"blank-led comment is a comment", "[vexal1]\n  ; x=y\nA=a.xml\n", listOf({b}), "[vexal1]\n  ; x=y\nB=b.xml\n",
         {"B=b.xml"}},
        {"all removed", "[vexal1]\r\nA=a.xml\r\n; kept\r\nB=b.xml\r\n", listOf({}), "[vexal1]\r\n; kept\r\n", {}},
        {"section without catalogs", "[vexal1]\r\n; only\r\n\r\n[x]\r\n", listOf({a}),
         "[vexal1]\r\n; only\r\nA=a.xml\r\n\r\n[x]\r\n", {"A=a.xml"}},
        // Lines past the tenth were never shown, so no list can have dropped them.
        {"lines past the tenth stay", eleven.c_str(), listOf({a}), "[vexal1]\nA=a.xml\n11=11\n12=12\n",
         {"A=a.xml", "11=11", "12=12"}},
        {"no section", "[x]\r\nk=v\r\n", listOf({a, b}), "[x]\r\nk=v\r\n[vexal1]\r\nA=a.xml\r\nB=b.xml\r\n",
         {"A=a.xml", "B=b.xml"}},
        {"missing file, empty list", NoFile, listOf({}), "[vexal1]\r\n", {}},
        {"other plug-ins' same names stay", "[a]\nA=x\n[vexal1]\nA=a.xml\n[b]\nA=y\n", listOf({b}),
         "[a]\nA=x\n[vexal1]\nB=b.xml\n[b]\nA=y\n", {"B=b.xml"}},
    };
    Folder folder;
    const std::string file = folder.path + "host.ini";
    for (const ListCase& row : cases) {
        SCOPED_TRACE(row.row);
        ASSERT_NO_FATAL_FAILURE(writeBytes(file, row.before));
        sectionLines(file);
        EXPECT_EQ(ConfigWritten, writeCatalogList(file.c_str(), row.list));
        EXPECT_EQ(row.after, readBytes(file));
        // The whole section is compared, so order counts, and so does an old line that was left
        // behind.
        EXPECT_EQ(row.read, sectionLines(file));
        EXPECT_EQ(std::vector<std::string>{"host.ini"}, folder.names());
    }
}

// The header forms the code takes as its section are those the profile
// functions take: both are asked about the same files.
TEST(CatalogConfig, SectionNamesMatchAsTheProfileFunctionsMatchThem) {
    // The flag is the expected answer of both sides: whether the header opens the section for the
    // profile functions and for the code under test.
    const struct {
        const char* header;
        bool ours;
    } cases[] = {
        {"[vexal1]", true},   {"[VeXaL1]", true},    {"  [vexal1]", true},     {"[ vexal1 ]", true},
        {"[vexal1]  ", true}, {"[\tvexal1]", true},  {"[vexal1] ; c", true},   {"[vexal1]]", false},
        {"[vexal1", false},   {"[vexal 1]", false},  {"[vexal1x]", false},     {"vexal1", false},
    };
    Folder folder;
    const std::string file = folder.path + "host.ini";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.header);
        std::string before = std::string("[first]\r\nk=v\r\n") + row.header + "\r\nOld=o\r\n";
        ASSERT_NO_FATAL_FAILURE(writeBytes(file, before.c_str()));
        // Old=o is found under the section's name only if the profile functions accept the header.
        // This is asked before the append, which may add a proper header of its own.
        EXPECT_EQ(row.ours, sectionLines(file) == std::vector<std::string>{"Old=o"});
        EXPECT_EQ(ConfigWritten, appendCatalogLine(file.c_str(), lineOf("New", "n.xml")));
        // A header that is not accepted counts as some other line: it stays, and a new section
        // follows at the end of the file.
        std::string expected = row.ours ? before + "New=n.xml\r\n" : before + "[vexal1]\r\nNew=n.xml\r\n";
        EXPECT_EQ(expected, readBytes(file));
        const std::vector<std::string> both = {"Old=o", "New=n.xml"}, added = {"New=n.xml"};
        EXPECT_EQ(row.ours ? both : added, sectionLines(file));
    }
}

// Each way to fail gives its own reason, leaves the file as it was and no
// new file beside it.
TEST(CatalogConfig, EachFailureGivesItsReasonAndChangesNothing) {
    Folder folder;
    const std::string file = folder.path + "host.ini";
    const char before[] = "[vexal1]\r\nA=a.xml\r\n";
    const CatalogLine added = lineOf("New", "n.xml");
    struct Case {
        const char* row;
        ConfigWrite expected;
        // The functions hold the file name by reference and run only while this test does. Undoing
        // matters for the read-only row: the next writeBytes could neither delete nor recreate the
        // file.
        std::function<void()> prepare, undo;
    } cases[] = {
        {"read-only", ConfigReadOnly, [&] { SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY); },
         [&] { SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL); }},
        {"UTF-16", ConfigUtf16,
         [&] {
             // Written directly because writeBytes would stop at the first zero byte.
             const char utf16[] = "\xFF\xFE[\0v\0]\0";
             HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             DWORD written = 0;
             // Leaves out the terminator that the literal adds: 8 bytes are written, the two of
             // the byte-order mark and three characters of two bytes each.
             WriteFile(handle, utf16, sizeof utf16 - 1, &written, nullptr);
             CloseHandle(handle);
         },
         [] {}},
        {"larger than 16 MB", ConfigTooLarge,
         [&] {
             HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             // Moves the end to byte 16777217, one past 16 MB, without writing that much. The
             // valid section stays at the start, so only the size can be the reason for the
             // refusal.
             SetFilePointer(handle, 16 * 1024 * 1024 + 1, nullptr, FILE_BEGIN);
             SetEndOfFile(handle);
             CloseHandle(handle);
         },
         [] {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.row);
        ASSERT_NO_FATAL_FAILURE(writeBytes(file, before));
        row.prepare();
        // Taken after the preparation, which may itself change the file; the calls below must keep
        // exactly this state.
        const std::string bytes = readBytes(file);
        EXPECT_EQ(row.expected, appendCatalogLine(file.c_str(), added));
        // An empty list would remove A=a.xml if it got through, so unchanged bytes show that
        // nothing was written.
        EXPECT_EQ(row.expected, writeCatalogList(file.c_str(), listOf({})));
        EXPECT_EQ(bytes, readBytes(file));
        EXPECT_EQ(std::vector<std::string>{"host.ini"}, folder.names());
        row.undo();
    }

    // A folder that does not exist, and a folder in place of the file.
    const std::string nowhere = folder.path + "missing\\host.ini";
    // A missing file is created, but a missing folder on the way to it is not.
    EXPECT_EQ(ConfigNotCreated, appendCatalogLine(nowhere.c_str(), added));
    EXPECT_EQ("<none>", readBytes(nowhere));
    ASSERT_TRUE(CreateDirectoryA((folder.path + "dir.ini").c_str(), nullptr));
    EXPECT_EQ(ConfigIsFolder, writeCatalogList((folder.path + "dir.ini").c_str(), listOf({})));
    // Has to go before the last check, which expects host.ini alone.
    ASSERT_TRUE(RemoveDirectoryA((folder.path + "dir.ini").c_str()));

    // A line end inside a name or path would make lines of its own (a lone
    // CR too); no name or path without its terminator; no list longer than
    // the table; no file named.
    ASSERT_NO_FATAL_FAILURE(writeBytes(file, before));
    CatalogLine unterminated = lineOf("X", "x.xml");
    // Overwrites the terminator as well, so the name fills its whole field.
    memset(unterminated.name, 'n', sizeof unterminated.name);
    const CatalogLine bad[] = {lineOf("A\r\nB", "b.xml"), lineOf("A", "a.xml\n[x]"), lineOf("A\n", "a"),
                               lineOf("A", "a\rb.xml"), lineOf("A\rB", "a.xml"), unterminated};
    for (const CatalogLine& line : bad) {
        EXPECT_EQ(ConfigBadLine, appendCatalogLine(file.c_str(), line));
        EXPECT_EQ(ConfigBadLine, writeCatalogList(file.c_str(), listOf({line})));
    }
    CatalogList tooLong = listOf({});
    // Only the count is raised, with no real lines behind it: the list must be refused by its
    // count.
    tooLong.count = CatalogSlots + 1;
    EXPECT_EQ(ConfigBadLine, writeCatalogList(file.c_str(), tooLong));
    EXPECT_EQ(ConfigNoFile, appendCatalogLine(nullptr, added));
    EXPECT_EQ(ConfigNoFile, appendCatalogLine("", added));
    // With the folder in front, the path is longer than MAX_PATH; it gets the same answer as a
    // null or an empty one.
    EXPECT_EQ(ConfigNoFile, appendCatalogLine((folder.path + std::string(MAX_PATH, 'x')).c_str(), added));
    EXPECT_EQ(before, readBytes(file));
    EXPECT_EQ(std::vector<std::string>{"host.ini"}, folder.names());
}

// Another program holds the file open: without sharing it cannot be read;
// sharing it, it is read and written, but the new file cannot take its
// place, and the new file goes again.
TEST(CatalogConfig, AFileInUseIsToldAndNoNewFileStays) {
    Folder folder;
    const std::string file = folder.path + "host.ini";
    const char before[] = "[vexal1]\r\nA=a.xml\r\n";
    ASSERT_NO_FATAL_FAILURE(writeBytes(file, before));
    // Neither value contains FILE_SHARE_DELETE. That is why, even in the shared round, no other
    // file can be moved into this one's place while the handle is open.
    for (DWORD sharing : {DWORD(0), DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
        SCOPED_TRACE(sharing ? "shared" : "not shared");
        HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        EXPECT_EQ(ConfigInUse, appendCatalogLine(file.c_str(), lineOf("New", "n.xml")));
        EXPECT_EQ(ConfigInUse, writeCatalogList(file.c_str(), listOf({})));
        EXPECT_EQ(std::vector<std::string>{"host.ini"}, folder.names()) << "a new file was left";
        CloseHandle(held);
        EXPECT_EQ(before, readBytes(file));
    }
    // The same call succeeds once the handle is gone, so the refusals came from the handle and not
    // from the file.
    EXPECT_EQ(ConfigWritten, appendCatalogLine(file.c_str(), lineOf("New", "n.xml")));
}

TEST(CatalogConfig, TheFileKeepsItsAttributes) {
    Folder folder;
    const std::string file = folder.path + "host.ini";
    ASSERT_NO_FATAL_FAILURE(writeBytes(file, "[vexal1]\r\n"));
    // A new file put in the old one's place does not have these by itself; they must be carried
    // over at each write.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), kept));
    ASSERT_EQ(kept, GetFileAttributesA(file.c_str()) & kept) << "this file system keeps no attributes";
    EXPECT_EQ(ConfigWritten, appendCatalogLine(file.c_str(), lineOf("New", "n.xml")));
    // Masked, because the file system may set other bits, such as the archive bit, on a written
    // file.
    EXPECT_EQ(kept, GetFileAttributesA(file.c_str()) & kept);
    EXPECT_EQ(ConfigWritten, writeCatalogList(file.c_str(), listOf({})));
    EXPECT_EQ(kept, GetFileAttributesA(file.c_str()) & kept);
    // The second write took the appended line out again and left the bare header.
    EXPECT_EQ("[vexal1]\r\n", readBytes(file));
    EXPECT_EQ(std::vector<std::string>{"host.ini"}, folder.names());
}

TEST(CatalogConfig, ALinkIsWrittenThroughToItsTarget) {
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(writeBytes(folder.path + "real.ini", "[vexal1]\r\n"));
    // Wine's CreateSymbolicLinkW makes none: the link is made as a user makes one.
    const std::wstring directory(folder.path.begin(), folder.path.end());
    // The link's target is relative and the command runs in the folder, so it points to the
    // real.ini beside it. Where the shell cannot be started, the test is skipped, and the folder
    // is still cleaned up.
    if (!runUnixCommand(directory, L"ln -s real.ini link.ini"))
        GTEST_SKIP() << "no symbolic link can be made here";
    const std::string link = folder.path + "link.ini";
    EXPECT_EQ(ConfigWritten, appendCatalogLine(link.c_str(), lineOf("New", "n.xml")));
    // Had the write put a plain file in the link's place, real.ini would still hold the bare
    // header.
    EXPECT_EQ("[vexal1]\r\nNew=n.xml\r\n", readBytes(folder.path + "real.ini"));
    EXPECT_EQ((std::vector<std::string>{"New=n.xml"}), sectionLines(link));
    // Still a link: a change to the target shows through it.
    ASSERT_NO_FATAL_FAILURE(writeBytes(folder.path + "real.ini", "[vexal1]\r\nOther=o\r\n"));
    // writeBytes deletes and recreates real.ini; a symbolic link follows the name, so it shows the
    // new file's text.
    EXPECT_EQ("[vexal1]\r\nOther=o\r\n", readBytes(link));
    std::vector<std::string> names = folder.names();
    // The search promises no order, and the comparison needs one.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"link.ini", "real.ini"}), names);
}

}  // namespace
