// The catalogs dialog and the open-file dialog, shown for real on the test's
// display and driven from a second thread through window messages; the
// resources are the built plug-in's. A request callback of the test's records
// every message the dialogs show.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "catalog/catalog_rules.h"
#include "dialog_driver.h"
#include "dialog_texts.h"
#include "plugin/catalog_dialog.h"
#include "plugin/host_requests.h"
#include "res/resource_ids.h"

namespace {

using namespace dialogs;

// What the dialogs asked the host, in order; written on the dialog's thread.
struct Request {
    // Expected to be the 7 that the fixture puts in its HostRequests.
    int number;
    // RequestMessage for a broken rule.
    int type;
    std::wstring title;
    std::wstring text;
};
// Filled while a dialog runs and read by the tests only after edit() has returned; the scripts, on
// their own thread, look at requestCount alone.
std::vector<Request> requests;
volatile LONG requestCount;

// A null title or text is kept as "<null>", since a wstring cannot be built from a null pointer
// and the mark then fails the comparison visibly. The last two parameters are not recorded.
BOOL WINAPI recordRequest(int number, int type, WCHAR* title, WCHAR* text, WCHAR*, int) {
    requests.push_back({number, type, title ? title : L"<null>", text ? text : L"<null>"});
    // Raised after the entry is stored, so a script that sees the count above 0 knows that the
    // request has been recorded.
    InterlockedIncrement(&requestCount);
    return TRUE;
}

// Takes UTF-8 bytes, broken ones included, and copies them unchecked, so both strings must fit
// their fields with the terminator. Clearing the struct first leaves zeros behind each text.
CatalogLine line(const char* name, const char* path) {
    CatalogLine made;
    memset(&made, 0, sizeof made);
    strcpy(made.name, name);
    strcpy(made.path, path);
    return made;
}

// Slots past the count stay zero. The number of lines is not checked, so callers must not give
// more than the array holds.
CatalogList listOf(std::initializer_list<CatalogLine> lines) {
    CatalogList list;
    memset(&list, 0, sizeof list);
    for (const CatalogLine& each : lines) list.lines[list.count++] = each;
    return list;
}

// The tests copy this list before editing and compare with it afterwards. Three lines give a
// first, a middle and a last row, which matter for moving and removing.
const CatalogList Sample = listOf({line("Music", "C:\\Catalogs\\music.xml"),
                                   line("Photos", "D:\\photos.xml.bz2"),
                                   line("Old backups", "E:\\old backups.xml.gz")});

// UTF-16 never needs more units than the UTF-8 text has bytes, so size() + 1 leaves room for the
// terminator. Because of the -1, the returned length counts that terminator: the three bytes
// "M\xC3\xBC" get a buffer of 4, return 3 and end up as 2 characters. Bytes that are not UTF-8
// become substitutes, as no error flag is given; a failed call gives an empty string.
std::wstring wide(const std::string& utf8) {
    std::wstring text(utf8.size() + 1, L'\0');
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &text[0], (int)text.size());
    text.resize(length > 0 ? length - 1 : 0);
    return text;
}

// Name and path joined by a tab, the form in which the tests compare a row's two columns with
// rowText().
std::wstring rowOf(const CatalogLine& line) { return wide(line.name) + L"\t" + wide(line.path); }

::testing::AssertionResult sameList(const CatalogList& actual, const CatalogList& expected) {
    // The counts are compared first, so the loop stays within the used lines of both lists. Lines
    // past the count are ignored here; a test that cares about them compares the whole struct.
    if (actual.count != expected.count)
        return ::testing::AssertionFailure() << "count " << actual.count << ", expected " << expected.count;
    for (int32_t i = 0; i < actual.count; ++i) {
        if (strcmp(actual.lines[i].name, expected.lines[i].name) || strcmp(actual.lines[i].path, expected.lines[i].path))
            return ::testing::AssertionFailure() << "line " << i << ": " << actual.lines[i].name << "="
                                                 << actual.lines[i].path << ", expected " << expected.lines[i].name
                                                 << "=" << expected.lines[i].path;
    }
    return ::testing::AssertionSuccess();
}

// A name in the temporary folder, which exists, of this process's own: the
// English and German runs go on at the same time.
std::wstring temporaryFile(const wchar_t* name) {
    // GetTempPathW returns the length without the terminator and ends the folder with a backslash,
    // so the name follows directly. In process 1234, "a.xml" becomes "1234 a.xml" in that folder.
    wchar_t folder[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, length) + std::to_wstring(GetCurrentProcessId()) + L" " + name;
}

// The control with the focus in the thread that runs `window`.
HWND focusIn(HWND window) {
    // GetFocus would answer for the calling thread, but the scripts run on a different thread from
    // the dialogs, so the window's own thread is asked. GetGUIThreadInfo fails unless cbSize is
    // set; null then means the same as no focus.
    GUITHREADINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

struct CatalogDialog : ::testing::Test {
    PluginResources resources;
    const DialogTexts& texts = dialogTexts();

    void SetUp() override {
        ASSERT_NE(resources.module, nullptr);
        ASSERT_TRUE(canMakeWindows()) << "no window can be made: is DISPLAY set, and was the Wine "
                                         "session started with it? (scripts/test.sh does both)";
        // Both are shared by all tests of the process, so what an earlier test recorded has to go.
        requests.clear();
        requestCount = 0;
    }
    // The host's requests the dialogs are given.
    HostRequests host = {7, recordRequest, nullptr};

    // The rule texts are numbered from IDS_RULE_BASE in the order of CatalogRule, so a rule's
    // value is its offset. A rule inserted in the enum shifts the string ids after it.
    std::wstring ruleMessage(CatalogRule rule) { return resourceString(resources.module, IDS_RULE_BASE + rule); }

    // The catalogs dialog over `list`, driven by `steps` given its window.
    bool edit(CatalogList& list, const std::function<void(HWND)>& steps) {
        // The script is started first because editCatalogs holds this thread until the dialog
        // ends. The steps therefore have to finish by closing the dialog, with OK for a true
        // result or Cancel for a false one. They find the window by its title, which depends on
        // the interface language and so comes from texts.
        DialogScript script([&] {
            HWND dialog = waitForDialog(texts.catalogs);
            EXPECT_NE(dialog, nullptr) << "the catalogs dialog did not show";
            if (dialog) steps(dialog);
        });
        bool result = editCatalogs(nullptr, resources.module, host, list);
        // The steps refer to variables of the calling test, so the script is finished before
        // returning to it.
        script.finish();
        return result;
    }
};

TEST(DialogLanguage, FollowsTheLocale) {
    // With the variable unset, or set to anything but "de", the interface must not be German.
    const char* expected = getenv("VEXAL1_EXPECT_LANGUAGE");
    EXPECT_EQ(germanInterface(), expected && strcmp(expected, "de") == 0)
        << "UI language " << std::hex << GetThreadUILanguage();
}

TEST_F(CatalogDialog, ListsTheCatalogsInOrderAndOkKeepsThem) {
    CatalogList list = Sample;
    bool result = edit(list, [&](HWND dialog) {
        EXPECT_EQ(rowCount(dialog, IDC_CATALOG_LIST), 3);
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(rowText(dialog, IDC_CATALOG_LIST, row), rowOf(Sample.lines[row]));
        }
        EXPECT_EQ(selectedRow(dialog, IDC_CATALOG_LIST), 0);
        // The first row cannot move up; the others can move.
        EXPECT_FALSE(isEnabled(dialog, IDC_MOVE_UP));
        EXPECT_TRUE(isEnabled(dialog, IDC_MOVE_DOWN));
        EXPECT_TRUE(isEnabled(dialog, IDC_REMOVE));
        press(dialog, IDOK);
    });
    EXPECT_TRUE(result);
    EXPECT_TRUE(sameList(list, Sample));
    // A plain OK over valid lines shows no message.
    EXPECT_EQ(requestCount, 0);
}

// A line of the configuration file that is no catalog shows with the rule it
// breaks; OK hands it back as it was, so that the file keeps it.
TEST_F(CatalogDialog, ALineThatIsNoCatalogIsMarkedWithItsRule) {
    // The broken bytes are a lone continuation byte (80), a lead byte without its continuation (C3
    // before x), and ED A0 80, which would encode the surrogate U+D800 and is not allowed in
    // UTF-8. Tab and DEL are valid UTF-8 and break the control character rule instead.
    const struct {
        const char* what;
        CatalogLine line;
        CatalogRule rule;
    } cases[] = {
        {"name not UTF-8", line("Work\x80", "C:\\work.xml"), RuleNameNotUtf8},
        {"tab in the name", line("Old\tbackups", "C:\\old.xml"), RuleNameControl},
        {"DEL in the name", line("Work\x7F", "C:\\work.xml"), RuleNameControl},
        {"path not UTF-8", line("Work", "C:\\caf\xC3x.xml"), RulePathNotUtf8},
        {"surrogate in the path", line("Work", "C:\\\xED\xA0\x80.xml"), RulePathNotUtf8},
        {"U+0001 in the path", line("Work", "C:\\a\x01.xml"), RulePathControl},
    };
    std::wstring format = resourceString(resources.module, IDS_LINE_NOT_CATALOG);
    // Checked before the loop, as replace() at npos would throw.
    ASSERT_NE(format.find(L"%s"), std::wstring::npos);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        requestCount = 0;
        // The valid line in front shows that only the broken one gets a mark.
        CatalogList given = listOf({Sample.lines[0], row.line});
        CatalogList list = given;
        // Starts from the format again for each case, since replace() changes the string in place.
        // A format "x %s" and a rule text "y" would give " (x y)", which is expected right behind
        // the path.
        std::wstring mark = format;
        mark = L" (" + mark.replace(mark.find(L"%s"), 2, ruleMessage(row.rule)) + L")";
        bool result = edit(list, [&](HWND dialog) {
            EXPECT_EQ(rowText(dialog, IDC_CATALOG_LIST, 0), rowOf(Sample.lines[0]));
            EXPECT_EQ(rowText(dialog, IDC_CATALOG_LIST, 1), rowOf(row.line) + mark);
            press(dialog, IDOK);
        });
        EXPECT_TRUE(result);
        // Compared with the given bytes, not with the displayed text: a list rebuilt from the rows
        // would have lost bytes that are not UTF-8 and gained the mark.
        EXPECT_TRUE(sameList(list, given));
        EXPECT_EQ(requestCount, 0);
    }
}

TEST_F(CatalogDialog, AnEmptyListCanOnlyBeAddedTo) {
    CatalogList list = listOf({});
    bool result = edit(list, [&](HWND dialog) {
        EXPECT_EQ(rowCount(dialog, IDC_CATALOG_LIST), 0);
        // With no row there is no selection for these four to act on.
        for (int id : {IDC_CHANGE, IDC_REMOVE, IDC_MOVE_UP, IDC_MOVE_DOWN}) EXPECT_FALSE(isEnabled(dialog, id)) << id;
        EXPECT_TRUE(isEnabled(dialog, IDC_ADD));
        // Pressed anyway (a message can come from anywhere): nothing happens.
        press(dialog, IDC_REMOVE);
        press(dialog, IDC_CHANGE);
        press(dialog, IDC_MOVE_DOWN);
        press(dialog, IDOK);
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(list.count, 0);
}

TEST_F(CatalogDialog, AddAppendsALine) {
    CatalogList list = Sample;
    bool result = edit(list, [&](HWND dialog) {
        press(dialog, IDC_ADD);
        HWND add = waitForDialog(texts.add);
        ASSERT_NE(add, nullptr) << "no sub-dialog for adding";
        // Add starts with empty fields, where Change starts with those of the selected line.
        EXPECT_EQ(controlText(add, IDC_LINE_NAME), L"");
        EXPECT_EQ(controlText(add, IDC_LINE_PATH), L"");
        setControlText(add, IDC_LINE_NAME, L"M\u00fcller's discs");
        setControlText(add, IDC_LINE_PATH, L"F:\\K\u00e4se\\discs.xml");
        press(add, IDOK);
        EXPECT_TRUE(waitClosed(add));
        // The row appears on the dialog's thread after the sub-dialog has gone, so its arrival is
        // waited for rather than checked once.
        EXPECT_TRUE(waitUntil([&] { return rowCount(dialog, IDC_CATALOG_LIST) == 4; }));
        // The new line goes to the end and is selected: rows count from 0, so the fourth is row 3.
        EXPECT_EQ(selectedRow(dialog, IDC_CATALOG_LIST), 3);
        press(dialog, IDOK);
    });
    EXPECT_TRUE(result);
    CatalogList expected = Sample;
    // The controls hold UTF-16 but the list holds UTF-8: U+00FC comes back as C3 BC and U+00E4 as
    // C3 A4.
    expected.lines[expected.count++] = line("M\xC3\xBCller's discs", "F:\\K\xC3\xA4se\\discs.xml");
    EXPECT_TRUE(sameList(list, expected));
    EXPECT_EQ(requestCount, 0);
}

TEST_F(CatalogDialog, ChangeReplacesTheSelectedLine) {
    CatalogList list = Sample;
    const std::wstring changed = L"Photos\tG:\\new photos.xml";
    bool result = edit(list, [&](HWND dialog) {
        ASSERT_TRUE(selectRow(dialog, IDC_CATALOG_LIST, 1));
        press(dialog, IDC_CHANGE);
        HWND change = waitForDialog(texts.change);
        ASSERT_NE(change, nullptr) << "no sub-dialog for changing";
        // The fields must show the selected line, not the first one that is selected when the
        // dialog opens.
        EXPECT_EQ(controlText(change, IDC_LINE_NAME), L"Photos");
        EXPECT_EQ(controlText(change, IDC_LINE_PATH), L"D:\\photos.xml.bz2");
        // The line keeps its own name.
        setControlText(change, IDC_LINE_PATH, L"G:\\new photos.xml");
        // The name "Photos" is already in the list, at the very row being changed. That row must
        // not count against itself, or this OK would bring the message for a taken name.
        press(change, IDOK);
        EXPECT_TRUE(waitClosed(change));
        EXPECT_TRUE(waitUntil([&] { return rowText(dialog, IDC_CATALOG_LIST, 1) == changed; }));
        EXPECT_EQ(selectedRow(dialog, IDC_CATALOG_LIST), 1);
        // Renaming the first line the same way.
        ASSERT_TRUE(selectRow(dialog, IDC_CATALOG_LIST, 0));
        press(dialog, IDC_CHANGE);
        change = waitForDialog(texts.change);
        ASSERT_NE(change, nullptr) << "no sub-dialog for the second change";
        setControlText(change, IDC_LINE_NAME, L"Sounds");
        press(change, IDOK);
        EXPECT_TRUE(waitClosed(change));
        // Only the name was set, so the path has to come through from the old line.
        EXPECT_TRUE(waitUntil([&] { return rowText(dialog, IDC_CATALOG_LIST, 0) == L"Sounds\tC:\\Catalogs\\music.xml"; }));
        press(dialog, IDOK);
    });
    EXPECT_TRUE(result);
    CatalogList expected = Sample;
    expected.lines[0] = line("Sounds", "C:\\Catalogs\\music.xml");
    expected.lines[1] = line("Photos", "G:\\new photos.xml");
    EXPECT_TRUE(sameList(list, expected));
}

TEST_F(CatalogDialog, RemoveTakesTheLineOffAndLeavesTheFile) {
    std::wstring file = temporaryFile(L"vexal1 removed catalog.xml");
    // A real file of 10 bytes stands behind the second line, so its existence and size can be
    // checked after the removal.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(handle, "<catalog/>", 10, &written, nullptr);
    // Opened without sharing, so the handle must be closed before the dialog runs: while it was
    // open an attempt to delete the file would fail, and the test would pass for the wrong reason.
    CloseHandle(handle);
    // One UTF-16 unit takes at most three bytes in UTF-8 (a surrogate pair takes four for two
    // units), so any path of MAX_PATH units fits.
    char path[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, file.c_str(), -1, path, sizeof path, nullptr, nullptr);
    CatalogList list = Sample;
    strcpy(list.lines[1].path, path);

    bool result = edit(list, [&](HWND dialog) {
        // Removing row 1 of three brings "Old backups" into row 1, still selected. Removing that
        // one too leaves no row 1, so the selection falls back to row 0.
        ASSERT_TRUE(selectRow(dialog, IDC_CATALOG_LIST, 1));
        press(dialog, IDC_REMOVE);
        EXPECT_TRUE(waitUntil([&] { return rowCount(dialog, IDC_CATALOG_LIST) == 2; }));
        // The selection moves to the line that took its place.
        EXPECT_EQ(selectedRow(dialog, IDC_CATALOG_LIST), 1);
        EXPECT_EQ(rowText(dialog, IDC_CATALOG_LIST, 1), rowOf(Sample.lines[2]));
        press(dialog, IDC_REMOVE);
        EXPECT_TRUE(waitUntil([&] { return rowCount(dialog, IDC_CATALOG_LIST) == 1; }));
        EXPECT_EQ(selectedRow(dialog, IDC_CATALOG_LIST), 0);
        press(dialog, IDOK);
    });
    EXPECT_TRUE(result);
    EXPECT_TRUE(sameList(list, listOf({Sample.lines[0]})));
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Removing a line edits the list only; the file it names has to be there still, with its 10
    // bytes.
    EXPECT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) << "the catalog file is gone";
    EXPECT_EQ(data.nFileSizeLow, 10u);
    DeleteFileW(file.c_str());
}

TEST_F(CatalogDialog, MoveUpAndDownReorderAndOkWritesTheOrderBack) {
    CatalogList list = Sample;
    bool result = edit(list, [&](HWND dialog) {
        // Traced by the Sample indices: 0 1 2, with row 2 moved up twice, becomes 2 0 1; row 1
        // moved down then gives 2 1 0, the reverse of the start.
        ASSERT_TRUE(selectRow(dialog, IDC_CATALOG_LIST, 2));
        EXPECT_TRUE(waitUntil([&] { return !isEnabled(dialog, IDC_MOVE_DOWN); })) << "the last row can move down";
        press(dialog, IDC_MOVE_UP);
        // The selection follows the moved line. Waiting for it before the next press makes sure
        // that the next move starts from the new row.
        EXPECT_TRUE(waitUntil([&] { return selectedRow(dialog, IDC_CATALOG_LIST) == 1; }));
        press(dialog, IDC_MOVE_UP);
        EXPECT_TRUE(waitUntil([&] { return selectedRow(dialog, IDC_CATALOG_LIST) == 0; }));
        // At the top already: nothing moves.
        press(dialog, IDC_MOVE_UP);
        ASSERT_TRUE(selectRow(dialog, IDC_CATALOG_LIST, 1));
        press(dialog, IDC_MOVE_DOWN);
        EXPECT_TRUE(waitUntil([&] { return selectedRow(dialog, IDC_CATALOG_LIST) == 2; }));
        EXPECT_EQ(rowText(dialog, IDC_CATALOG_LIST, 0), rowOf(Sample.lines[2]));
        EXPECT_EQ(rowText(dialog, IDC_CATALOG_LIST, 1), rowOf(Sample.lines[1]));
        EXPECT_EQ(rowText(dialog, IDC_CATALOG_LIST, 2), rowOf(Sample.lines[0]));
        press(dialog, IDOK);
    });
    EXPECT_TRUE(result);
    EXPECT_TRUE(sameList(list, listOf({Sample.lines[2], Sample.lines[1], Sample.lines[0]})));
}

TEST_F(CatalogDialog, CancelLeavesTheListAsItWas) {
    CatalogList list = Sample;
    // Slot 3 is where the Add below would put its line if the dialog worked on the caller's list
    // directly, so the pattern would be overwritten.
    memset(list.lines[3].name, 0x5A, sizeof list.lines[3].name);  // past the count, kept too
    const CatalogList before = list;
    // One line is added and another removed before Cancel, so both kinds of edit have to be
    // dropped, although the sub-dialog itself was confirmed.
    bool result = edit(list, [&](HWND dialog) {
        press(dialog, IDC_ADD);
        HWND add = waitForDialog(texts.add);
        ASSERT_NE(add, nullptr);
        setControlText(add, IDC_LINE_NAME, L"Work");
        setControlText(add, IDC_LINE_PATH, L"W:\\work.xml");
        press(add, IDOK);
        EXPECT_TRUE(waitUntil([&] { return rowCount(dialog, IDC_CATALOG_LIST) == 4; }));
        ASSERT_TRUE(selectRow(dialog, IDC_CATALOG_LIST, 0));
        press(dialog, IDC_REMOVE);
        EXPECT_TRUE(waitUntil([&] { return rowCount(dialog, IDC_CATALOG_LIST) == 3; }));
        press(dialog, IDCANCEL);
    });
    EXPECT_FALSE(result);
    // Compares the whole struct, which covers the slots past the count that sameList() leaves out.
    EXPECT_EQ(memcmp(&list, &before, sizeof list), 0);
}

TEST_F(CatalogDialog, CancelInTheSubDialogChangesNothing) {
    CatalogList list = Sample;
    bool result = edit(list, [&](HWND dialog) {
        ASSERT_TRUE(selectRow(dialog, IDC_CATALOG_LIST, 2));
        press(dialog, IDC_CHANGE);
        HWND change = waitForDialog(texts.change);
        ASSERT_NE(change, nullptr);
        setControlText(change, IDC_LINE_NAME, L"Renamed");
        press(change, IDCANCEL);
        EXPECT_TRUE(waitClosed(change));
        press(dialog, IDC_ADD);
        HWND add = waitForDialog(texts.add);
        ASSERT_NE(add, nullptr);
        setControlText(add, IDC_LINE_NAME, L"Work");
        setControlText(add, IDC_LINE_PATH, L"W:\\work.xml");
        press(add, IDCANCEL);
        EXPECT_TRUE(waitClosed(add));
        EXPECT_EQ(rowText(dialog, IDC_CATALOG_LIST, 2), rowOf(Sample.lines[2]));
        press(dialog, IDOK);
    });
    // True, because the outer dialog ends with OK; only the sub-dialogs were cancelled.
    EXPECT_TRUE(result);
    EXPECT_TRUE(sameList(list, Sample));
}

// Each broken rule: the message through the host's callback, the sub-dialog
// still open for mending, and after its Cancel the list as it was.
TEST_F(CatalogDialog, EachBrokenRuleShowsItsMessageAndChangesNothing) {
    // The limits count UTF-8 bytes with room for a terminator in mind: 64 letters are 64 bytes,
    // while 22 euro signs are only 22 characters but 66 bytes.
    const std::wstring longName(64, L'n');
    // Three characters of drive and 257 letters make 260 bytes.
    const std::wstring longPath = L"C:\\" + std::wstring(257, L'p');
    struct Case {
        const char* what;
        int row;  // -1: Add
        std::wstring name, path;
        // The one rule reported, even where a text breaks two. A tab at the end of a name counts
        // as a blank end, but inside it as a control character; CR and LF give the line break
        // rule, although they are control characters as well.
        CatalogRule rule;
    } cases[] = {
        {"empty name", -1, L"", L"W:\\work.xml", RuleNameEmpty},
        {"name of 64 bytes", -1, longName, L"W:\\work.xml", RuleNameTooLong},
        {"22 euro signs: 66 bytes", -1, std::wstring(22, L'\u20AC'), L"W:\\work.xml", RuleNameTooLong},
        {"equals sign", -1, L"Work=old", L"W:\\work.xml", RuleNameHasEquals},
        {"starts with ;", -1, L";Work", L"W:\\work.xml", RuleNameBadStart},
        {"starts with [", -1, L"[Work", L"W:\\work.xml", RuleNameBadStart},
        {"name taken", -1, L"Photos", L"W:\\work.xml", RuleNameTaken},
        {"empty path", -1, L"Work", L"", RulePathEmpty},
        {"path of 260 bytes", -1, L"Work", longPath, RulePathTooLong},
        {"leading blank", -1, L" Work", L"W:\\work.xml", RuleNameBlankEnds},
        {"trailing tab", -1, L"Work\t", L"W:\\work.xml", RuleNameBlankEnds},
        {"line break in the name", -1, L"Wo\r\nrk", L"W:\\work.xml", RuleNameLineBreak},
        {"path ends in a blank", -1, L"Work", L"W:\\work.xml ", RulePathBlankEnds},
        {"lone CR in the path", -1, L"Work", L"W:\\wo\rrk.xml", RulePathLineBreak},
        {"tab inside the name", -1, L"Old\tbackups", L"W:\\work.xml", RuleNameControl},
        {"U+0001 inside the name", -1, L"Wo\x01rk", L"W:\\work.xml", RuleNameControl},
        {"U+001F inside the name", -1, L"Wo\x1Frk", L"W:\\work.xml", RuleNameControl},
        {"DEL at the name's end", -1, L"Work\x7F", L"W:\\work.xml", RuleNameControl},
        {"lone high surrogate in the name", -1, L"Work\xD800", L"W:\\work.xml", RuleNameNotUtf8},
        {"lone low surrogate in the name", -1, L"\xDC00Work", L"W:\\work.xml", RuleNameNotUtf8},
        {"tab inside the path", -1, L"Work", L"W:\\wo\trk.xml", RulePathControl},
        {"escape inside the path", -1, L"Work", L"W:\\wo\x1Brk.xml", RulePathControl},
        {"DEL inside the path", -1, L"Work", L"W:\\wo\x7Frk.xml", RulePathControl},
        {"lone surrogate in the path", -1, L"Work", L"W:\\wo\xD800rk.xml", RulePathNotUtf8},
        {"change to another's name", 2, L"Music", L"E:\\old backups.xml.gz", RuleNameTaken},
        {"change to an empty path", 0, L"Music", L"", RulePathEmpty},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Cleared for each case, as every case expects exactly one request.
        requests.clear();
        requestCount = 0;
        CatalogList list = Sample;
        bool result = edit(list, [&](HWND dialog) {
            const wchar_t* title = texts.add;
            // A row number means Change on that row, whose sub-dialog has another title than Add.
            if (row.row >= 0) {
                ASSERT_TRUE(selectRow(dialog, IDC_CATALOG_LIST, row.row));
                title = texts.change;
            }
            press(dialog, row.row >= 0 ? IDC_CHANGE : IDC_ADD);
            HWND sub = waitForDialog(title);
            ASSERT_NE(sub, nullptr);
            // Both fields are set even for Change, so each case states the complete input. "Music"
            // at row 2 clashes with row 0, while the path given there is the row's own.
            setControlText(sub, IDC_LINE_NAME, row.name);
            setControlText(sub, IDC_LINE_PATH, row.path);
            press(sub, IDOK);
            EXPECT_TRUE(waitUntil([&] { return requestCount > 0; })) << "no message";
            // The callback has no window to close, so the sub-dialog must stay open by itself for
            // the input to be mended.
            EXPECT_TRUE(IsWindow(sub)) << "the sub-dialog closed";
            // The field to mend has the focus: the path for a rule of the path.
            HWND field = GetDlgItem(sub, isPathRule(row.rule) ? IDC_LINE_PATH : IDC_LINE_NAME);
            // The count rises inside the callback, when the focus may not have moved yet, so the
            // focus is polled.
            EXPECT_TRUE(waitUntil([&] { return focusIn(sub) == field; })) << "the focus is elsewhere";
            press(sub, IDCANCEL);
            EXPECT_TRUE(waitClosed(sub));
            // OK in the outer dialog shows that the refused line did not get into its working list
            // either.
            press(dialog, IDOK);
        });
        EXPECT_TRUE(result);
        EXPECT_TRUE(sameList(list, Sample));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].number, 7);
        EXPECT_EQ(requests[0].type, RequestMessage);
        EXPECT_EQ(requests[0].title, texts.message);
        EXPECT_EQ(requests[0].text, ruleMessage(row.rule));
        // Both sides of the comparison above come from the resources, so two empty strings would
        // count as equal; this demands a real text.
        EXPECT_FALSE(requests[0].text.empty());
    }
}

TEST_F(CatalogDialog, AddToTenCatalogsSaysSoAndOpensNothing) {
    CatalogList list = listOf({});
    // Fills every slot. The names are the digits "0" to "9", all different, so that a taken name
    // cannot be the reason for the refusal; the row count of 10 below relies on CatalogSlots being
    // 10.
    for (int i = 0; i < CatalogSlots; ++i) {
        CatalogLine& each = list.lines[list.count++];
        memset(&each, 0, sizeof each);
        each.name[0] = (char)('0' + i);
        strcpy(each.path, "C:\\c.xml");
    }
    const CatalogList before = list;
    bool result = edit(list, [&](HWND dialog) {
        EXPECT_EQ(rowCount(dialog, IDC_CATALOG_LIST), 10);
        press(dialog, IDC_ADD);
        EXPECT_TRUE(waitUntil([&] { return requestCount > 0; })) << "no message";
        // That a window does not open can only be shown by waiting a while, so this call passes a
        // limit of its own. The message has already arrived by then.
        EXPECT_EQ(waitForDialog(texts.add, 300), nullptr) << "the add sub-dialog opened";
        press(dialog, IDOK);
    });
    EXPECT_TRUE(result);
    EXPECT_TRUE(sameList(list, before));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, ruleMessage(RuleTooMany));
}

// A host without a request callback: the rule's message is a message box
// owned by the sub-dialog.
TEST_F(CatalogDialog, WithoutACallbackTheMessageIsAMessageBox) {
    // Replaces the fixture's host, so recordRequest is not reached and requestCount must still be
    // 0 at the end.
    host = HostRequests();
    CatalogList list = Sample;
    bool result = edit(list, [&](HWND dialog) {
        press(dialog, IDC_ADD);
        HWND add = waitForDialog(texts.add);
        ASSERT_NE(add, nullptr);
        setControlText(add, IDC_LINE_NAME, L"Photos");
        setControlText(add, IDC_LINE_PATH, L"W:\\work.xml");
        press(add, IDOK);
        // The box carries the same title that the callback is given in the other tests.
        HWND box = waitForDialog(texts.message);
        ASSERT_NE(box, nullptr) << "no message box";
        // With the sub-dialog as owner, the box disables it while it is up, so the box has to be
        // closed before Cancel is pressed there.
        EXPECT_EQ(GetWindow(box, GW_OWNER), add);
        press(box, IDOK);
        EXPECT_TRUE(waitClosed(box));
        EXPECT_TRUE(IsWindow(add));
        press(add, IDCANCEL);
        EXPECT_TRUE(waitClosed(add));
        press(dialog, IDOK);
    });
    EXPECT_TRUE(result);
    EXPECT_TRUE(sameList(list, Sample));
    EXPECT_EQ(requestCount, 0);
}

// Browse in the sub-dialog: the chosen file, which need not exist yet, and
// its name without extensions as the name.
TEST_F(CatalogDialog, BrowseFillsThePathAndAnEmptyName) {
    const std::wstring chosen = temporaryFile(L"vexal1 not yet written.xml.bz2");
    // The expected name is the file's name without folder and without both extensions: "1234
    // vexal1 not yet written.xml.bz2" gives "1234 vexal1 not yet written".
    const std::wstring name = std::to_wstring(GetCurrentProcessId()) + L" vexal1 not yet written";
    // A file left behind by a run with the same process id would defeat the case of a file that
    // does not exist.
    DeleteFileW(chosen.c_str());
    CatalogList list = Sample;
    bool result = edit(list, [&](HWND dialog) {
        press(dialog, IDC_ADD);
        HWND add = waitForDialog(texts.add);
        ASSERT_NE(add, nullptr);
        press(add, IDC_LINE_BROWSE);
        HWND files = waitForDialog(texts.choose);
        ASSERT_NE(files, nullptr) << "no open-file dialog";
        EXPECT_EQ(GetWindow(files, GW_OWNER), add);
        chooseInFileDialog(files, chosen);
        EXPECT_TRUE(waitClosed(files));
        // The sub-dialog fills its fields after the file dialog has closed, so the path is waited
        // for.
        EXPECT_TRUE(waitUntil([&] { return controlText(add, IDC_LINE_PATH) == chosen; }))
            << "path " << controlText(add, IDC_LINE_PATH).size();
        EXPECT_EQ(controlText(add, IDC_LINE_NAME), name);
        press(add, IDOK);
        EXPECT_TRUE(waitUntil([&] { return rowCount(dialog, IDC_CATALOG_LIST) == 4; }));
        press(dialog, IDOK);
    });
    EXPECT_TRUE(result);
    ASSERT_EQ(list.count, 4);
    // The list holds UTF-8, so both texts are converted back before comparing.
    EXPECT_EQ(wide(list.lines[3].name), name);
    EXPECT_EQ(wide(list.lines[3].path), chosen);
}

struct ChooseFile : CatalogDialog {
    // The chooser on this thread, driven by `steps` given the open-file dialog.
    bool choose(WCHAR* path, DWORD capacity, const std::function<void(HWND)>& steps) {
        // As in edit(), the script has to be waiting before chooseCatalogFile blocks this thread,
        // and is finished before the references it holds go out of use.
        DialogScript script([&] {
            HWND dialog = waitForDialog(texts.choose);
            EXPECT_NE(dialog, nullptr) << "the open-file dialog did not show";
            if (dialog) steps(dialog);
        });
        bool result = chooseCatalogFile(nullptr, resources.module, host, path, capacity);
        script.finish();
        return result;
    }
};

TEST_F(ChooseFile, CancelLeavesThePath) {
    WCHAR path[MAX_PATH];
    // A known text in the buffer shows whether a cancelled choice writes to it.
    wcscpy(path, L"poison");
    EXPECT_FALSE(choose(path, MAX_PATH, [](HWND dialog) { press(dialog, IDCANCEL); }));
    EXPECT_STREQ(path, L"poison");
}

TEST_F(ChooseFile, GivesTheFullPathOfANewOrExistingFile) {
    const std::wstring existing = temporaryFile(L"vexal1 existing catalog.xml");
    HANDLE handle = CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // Only the file's existence matters; it stays empty, and no handle is held while the dialog
    // looks at it.
    CloseHandle(handle);
    const std::wstring missing = temporaryFile(L"vexal1 missing catalog.xml");
    DeleteFileW(missing.c_str());
    for (const std::wstring& name : {existing, missing}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        WCHAR path[MAX_PATH];
        path[0] = 0;
        EXPECT_TRUE(choose(path, MAX_PATH, [&](HWND dialog) {
            // Both file types are offered, catalogs first.
            HWND types = GetDlgItem(dialog, 0x470);
            // Index 0 is the first entry, so the catalog type is preselected.
            EXPECT_EQ(SendMessageW(types, CB_GETCOUNT, 0, 0), 2);
            EXPECT_EQ(SendMessageW(types, CB_GETCURSEL, 0, 0), 0);
            chooseInFileDialog(dialog, name);
        }));
        EXPECT_EQ(std::wstring(path), name);
    }
    DeleteFileW(existing.c_str());
}

TEST_F(ChooseFile, APathLongerThanTheBufferIsNotCut) {
    const std::wstring name = temporaryFile(L"vexal1 catalog with a long name.xml");
    // "poison" and its terminator take 7 of the 8 characters, while the file name alone is far
    // longer than the buffer. The choice must fail and leave the old text, not return the start of
    // a path, which would name another file.
    WCHAR path[8];
    wcscpy(path, L"poison");
    EXPECT_FALSE(choose(path, 8, [&](HWND dialog) { chooseInFileDialog(dialog, name); }));
    EXPECT_STREQ(path, L"poison");
}

TEST(CatalogName, FileNameWithoutFolderAndExtensions) {
    // The folder ends at the last backslash, slash or drive colon. A compression extension goes
    // first, then .xml, in either letter case; other endings stay, so "disc.2003.xml" keeps
    // ".2003". A name that is nothing but ".xml" is kept, as it would otherwise be empty.
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\Catalogs\\music.xml", L"music"},
        {L"D:\\photos.xml.bz2", L"photos"},
        {L"D:\\old backups.xml.gz", L"old backups"},
        {L"D:\\Archive.XML.GZ", L"Archive"},
        {L"E:\\disc.2003.xml", L"disc.2003"},
        {L"E:\\no extension", L"no extension"},
        {L"E:\\only.gz", L"only"},
        {L"E:\\.xml", L".xml"},
        {L"relative/name.xml", L"name"},
        {L"F:name.xml", L"name"},
        {L"\\\\server\\share\\dir.x\\file", L"file"},
        {L"", L""},
    };
    for (const Case& row : cases) {
        WCHAR name[64];
        // No terminator is left anywhere in the buffer, so the function has to write its own, even
        // for the empty path.
        wmemset(name, L'#', 64);
        catalogNameFromPath(row.path, name, 64);
        EXPECT_STREQ(name, row.name) << std::string(row.path, row.path + wcslen(row.path));
    }
    // Here a long name is cut to fit, unlike a path in the chooser: a capacity of 4 keeps three
    // letters and the terminator. A null path gives an empty name.
    WCHAR small[4];
    catalogNameFromPath(L"C:\\abcdef.xml", small, 4);
    EXPECT_STREQ(small, L"abc");
    catalogNameFromPath(nullptr, small, 4);
    EXPECT_STREQ(small, L"");
}

// Not a test: with VEXAL1_SCREENSHOTS naming a folder, the dialogs with a
// few sample catalogs are captured there as catalogs-LANG.bmp and
// catalog-LANG.bmp (scripts/screenshots.sh).
TEST_F(CatalogDialog, Screenshots) {
    const char* folder = getenv("VEXAL1_SCREENSHOTS");
    if (!folder) GTEST_SKIP() << "VEXAL1_SCREENSHOTS is not set";
    const std::wstring prefix = wide(folder) + L"\\";
    const std::wstring language = germanInterface() ? L"de" : L"en";
    CatalogList list = listOf({line("Music", "D:\\Catalogs\\music.xml"),
                               line("Photos 2000-2024", "D:\\Catalogs\\photos.xml.bz2"),
                               line("Old backups", "E:\\Archive\\old backups.xml.gz"),
                               line("Work", "\\\\server\\catalogs\\work.xml")});
    bool result = edit(list, [&](HWND dialog) {
        // Change then opens with the second line's name and path in its fields.
        ASSERT_TRUE(selectRow(dialog, IDC_CATALOG_LIST, 1));
        Sleep(500);  // painted
        EXPECT_TRUE(captureWindow(dialog, prefix + L"catalogs-" + language + L".bmp"));
        press(dialog, IDC_CHANGE);
        HWND change = waitForDialog(texts.change);
        ASSERT_NE(change, nullptr);
        Sleep(500);
        EXPECT_TRUE(captureWindow(change, prefix + L"catalog-" + language + L".bmp"));
        press(change, IDCANCEL);
        EXPECT_TRUE(waitClosed(change));
        press(dialog, IDCANCEL);
    });
    // The script leaves with Cancel, hence false.
    EXPECT_FALSE(result);
}

}  // namespace

// Wine reads its window options when the program makes its first window.
int main(int argc, char** argv) {
    // Has to come before RUN_ALL_TESTS, since the tests make windows.
    dialogs::letWineManageWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
