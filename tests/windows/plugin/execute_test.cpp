// FsExecuteFileW and FsExecuteFile as a host calls them: "open" on the root's
// first entry adds a catalog through the open-file dialog and the host's
// request callback, "properties" edits the list in the plug-in's dialog. The
// dialogs are real, on the test's display, and driven from a second thread;
// the request callback is the test's, answers as told and records what it
// was asked. Every case checks the configuration file byte for byte.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "dialog_texts.h"
#include "plugin_host.h"
#include "recorded_requests.h"
#include "res/resource_ids.h"

namespace {

using namespace dialogs;

const wchar_t PseudoEntry[] = L"\\New or existing catalog file";
const wchar_t GermanPseudoEntry[] = L"\\Neue oder vorhandene Katalog-Datei";

// The narrow callback: texts in the ANSI code page.
BOOL WINAPI requestA(int number, int type, char* title, char* text, char* returned, int maxLength) {
    auto wide = [](const char* narrow) {
        WCHAR converted[2048];
        if (!narrow || !MultiByteToWideChar(CP_ACP, 0, narrow, -1, converted, 2048)) return std::wstring(L"<null>");
        return std::wstring(converted);
    };
    requests.push_back({number, type, wide(title), wide(text), wide(returned)});
    if (type != 0) return TRUE;
    if (answers.empty()) return FALSE;
    Answer answer = answers.front();
    answers.pop_front();
    if (answer.confirm) WideCharToMultiByte(CP_ACP, 0, answer.text.c_str(), -1, returned, maxLength, nullptr, nullptr);
    return answer.confirm;
}

std::wstring wide(const std::string& utf8) {
    WCHAR text[2048];
    return MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text, 2048) ? std::wstring(text) : L"<bad>";
}

const char MusicCatalog[] = "<catalog name=\"Music 2001\"><media name=\"CD 1\"/></catalog>";
const char PhotosCatalog[] =
    "<catalog name=\"Photos 2004\"><media name=\"DVD 1\"><file name=\"a.jpg\"/><file name=\"b.jpg\"/>"
    "<file name=\"c.jpg\"/></media></catalog>";

struct Execute : ::testing::Test {
    ScratchDirectory scratch;
    Plugin plugin;
    PluginResources resources;
    const DialogTexts& texts = dialogTexts();
    std::string config;
    std::string music, photos;  // UTF-8 paths of two catalogs

    void SetUp() override {
        ASSERT_TRUE(canMakeWindows()) << "no window can be made: is DISPLAY set, and was the Wine "
                                         "session started with it? (scripts/test.sh does both)";
        requests.clear();
        answers.clear();
        ASSERT_TRUE(plugin.load());
        music = scratch.write(L"music.xml", MusicCatalog);
        photos = scratch.write(L"photos.xml", PhotosCatalog);
    }
    // FsInitW with the test's callback (or none), then the configuration.
    void start(const std::vector<std::string>& lines, bool withCallback = true) {
        config = scratch.writeConfig(lines);
        plugin.FsInitW(7, nullptr, nullptr, withCallback ? (void*)requestW : nullptr);
        plugin.configure(config);
    }
    std::string configBytes() { return readFileBytes(wide(config)); }
    // The names in the scratch directory.
    std::vector<std::wstring> scratchNames() {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW record;
        HANDLE search = FindFirstFileW(scratch.file(L"*").c_str(), &record);
        if (search == INVALID_HANDLE_VALUE) return found;
        do {
            if (!(record.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found.push_back(record.cFileName);
        } while (FindNextFileW(search, &record));
        FindClose(search);
        std::sort(found.begin(), found.end());
        return found;
    }

    std::wstring message(UINT id) { return resourceString(resources.module, id); }
    // A message about the configuration file, with its name where the text has "%s".
    std::wstring configMessage(UINT id) {
        std::wstring text = message(id);
        size_t slot = text.find(L"%s");
        return slot == std::wstring::npos ? text : text.replace(slot, 2, wide(config));
    }
    std::wstring ruleMessage(int rule) { return message(IDS_RULE_BASE + rule); }

    // "open" on `path` with the open-file dialog driven by `steps`, which
    // get it (null when it did not show within `wait` ms).
    int open(const std::wstring& path, const std::function<void(HWND)>& steps, WCHAR* remoteName = nullptr,
             DWORD wait = DefaultWait) {
        WCHAR buffer[MAX_PATH];
        if (!remoteName) remoteName = buffer;
        lstrcpynW(remoteName, path.c_str(), MAX_PATH);
        DialogScript script([&] { steps(waitForDialog(texts.choose, wait)); });
        WCHAR verb[] = L"open";
        int result = plugin.FsExecuteFileW(nullptr, remoteName, verb);
        script.finish();
        return result;
    }
    int openChoosing(const std::wstring& file, WCHAR* remoteName = nullptr) {
        return open(PseudoEntry, [&](HWND dialog) {
            EXPECT_NE(nullptr, dialog) << "the open-file dialog did not show";
            if (dialog) chooseInFileDialog(dialog, file);
        }, remoteName);
    }
    // "properties" on `path` with the catalogs dialog driven by `steps`.
    int properties(const std::wstring& path, const std::function<void(HWND)>& steps) {
        WCHAR remoteName[MAX_PATH];
        lstrcpynW(remoteName, path.c_str(), MAX_PATH);
        DialogScript script([&] {
            HWND dialog = waitForDialog(texts.catalogs);
            EXPECT_NE(nullptr, dialog) << "the catalogs dialog did not show";
            if (dialog) steps(dialog);
        });
        WCHAR verb[] = L"Properties";
        int result = plugin.FsExecuteFileW(nullptr, remoteName, verb);
        script.finish();
        return result;
    }
    std::vector<std::wstring> names(const std::wstring& path) {
        std::vector<std::wstring> found;
        for (const WIN32_FIND_DATAW& record : listAll(plugin, path).records) found.push_back(nameOf(record));
        return found;
    }
    std::vector<std::wstring> root() {
        std::vector<std::wstring> found = names(L"\\");
        // The pseudo-entry and the entry that searches.
        found.erase(found.begin(), found.begin() + std::min<size_t>(found.size(), 2));
        return found;
    }
};

TEST_F(Execute, OpenOnThePseudoEntryAddsTheCatalogAndSwitchesToIt) {
    start({"Music=" + music});
    const std::string before = configBytes();
    WCHAR remoteName[MAX_PATH];
    answers = {{true, L"Holiday \u00c9t\u00e9"}};
    TraceCapture trace;
    EXPECT_EQ(-2, openChoosing(wide(photos), remoteName));
    EXPECT_STREQ(L"\\Holiday \u00c9t\u00e9", remoteName);
    EXPECT_EQ(before + "Holiday \xC3\x89t\xC3\xA9=" + photos + "\r\n", configBytes());
    // One question: the name, offered as the file's name without its extension.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(7, requests[0].number);
    EXPECT_EQ(0, requests[0].type);
    EXPECT_EQ(message(IDS_NAME_TITLE), requests[0].title);
    EXPECT_EQ(message(IDS_NAME_PROMPT), requests[0].text);
    EXPECT_EQ(L"photos", requests[0].offered);
    // The host lists the new catalog at once.
    EXPECT_EQ((std::vector<std::wstring>{L"Music", L"Holiday \u00c9t\u00e9"}), root());
    EXPECT_EQ(std::vector<std::wstring>{L"Photos 2004"}, names(remoteName));
    ASSERT_FALSE(trace.lines.empty());
    char expected[256];
    wsprintfA(expected, "%s(%p,%s,%s)\n", "FsExecuteFileW", nullptr, "\\New or existing catalog file", "open");
    EXPECT_EQ(expected, trace.lines[0]);
}

// The entry is found by its name in either language, whatever the
// interface's language is now, and the verb in any case.
TEST_F(Execute, PseudoEntryInEitherLanguage) {
    start({});
    for (const wchar_t* path : {PseudoEntry, GermanPseudoEntry, L"\\new or existing CATALOG file"}) {
        SCOPED_TRACE(toUtf8(path));
        requests.clear();
        EXPECT_EQ(0, open(path, [](HWND dialog) {
            EXPECT_NE(nullptr, dialog);
            if (dialog) press(dialog, IDCANCEL);
        }));
        EXPECT_TRUE(requests.empty());
    }
    EXPECT_EQ("[vexal1]\r\n", configBytes());
}

TEST_F(Execute, EveryBrokenRuleIsShownAndNothingWritten) {
    for (const NameRuleCase& row : nameRuleCases()) {
        SCOPED_TRACE(row.row);
        start({"Music=" + music});
        const std::string before = configBytes();
        requests.clear();
        answers.assign(row.answers.begin(), row.answers.end());
        EXPECT_EQ(row.result, openChoosing(wide(photos)));
        std::vector<std::wstring> expected;
        for (int rule : row.rules) expected.push_back(ruleMessage(rule));
        EXPECT_EQ(expected, shownMessages());
        EXPECT_EQ(row.fileAfter(before, photos), configBytes());
    }
}

TEST_F(Execute, RulesOfTheTableAndThePathAreToldBeforeTheName) {
    // Ten catalogs: told at once, no file dialog.
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("C" + std::to_string(i) + "=" + music);
    start(ten);
    const std::string full = configBytes();
    // Told, so no error for the host to add a message of its own to.
    EXPECT_EQ(0, open(PseudoEntry, [](HWND dialog) {
        EXPECT_EQ(nullptr, dialog) << "the open-file dialog showed";
        if (dialog) press(dialog, IDCANCEL);
    }, nullptr, 1000));
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(8, requests[0].type);
    EXPECT_EQ(ruleMessage(1), requests[0].text);
    EXPECT_EQ(full, configBytes());

    // A path over 259 bytes of UTF-8 (in fewer units): no name is asked for.
    start({"Music=" + music});
    const std::string before = configBytes();
    const std::wstring folder = scratch.file(std::wstring(100, L'f'));
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring file = folder + L"\\" + std::wstring(80, L'\u00e4') + L".xml";
    ASSERT_GT(toUtf8(file).size(), 259u);
    requests.clear();
    answers = {{true, L"Long"}};
    EXPECT_EQ(0, openChoosing(file));
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(ruleMessage(8), requests[0].text);
    EXPECT_EQ(before, configBytes());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(Execute, CancelAtEitherStepWritesNothing) {
    start({"Music=" + music});
    const std::string before = configBytes();
    EXPECT_EQ(0, open(PseudoEntry, [](HWND dialog) {
        EXPECT_NE(nullptr, dialog);
        if (dialog) press(dialog, IDCANCEL);
    }));
    EXPECT_TRUE(requests.empty());
    answers = {{false, L"Ignored"}};
    EXPECT_EQ(0, openChoosing(wide(photos)));
    EXPECT_EQ(1u, requests.size());
    EXPECT_EQ(before, configBytes());
    EXPECT_EQ(std::vector<std::wstring>{L"Music"}, root());
}

// A file that cannot be rewritten: the message names it and what to do, for
// "open" and for the catalogs dialog's OK alike.
TEST_F(Execute, AFileThatCannotBeWrittenIsToldAndNothingChanges) {
    HANDLE held = INVALID_HANDLE_VALUE;
    const struct {
        const char* row;
        UINT message;
        std::function<void(const std::wstring&)> prepare, undo;
    } cases[] = {
        {"read-only", IDS_CONFIG_READ_ONLY,
         [](const std::wstring& file) { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY); },
         [](const std::wstring& file) { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); }},
        {"held open by another program", IDS_CONFIG_IN_USE,
         [&](const std::wstring& file) {
             held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         },
         [&](const std::wstring&) { CloseHandle(held); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        start({"Music=" + music});
        const std::string before = configBytes();
        requests.clear();
        row.prepare(wide(config));
        answers = {{true, L"Photos"}};
        EXPECT_EQ(0, openChoosing(wide(photos)));
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ(8, requests[1].type);
        EXPECT_EQ(configMessage(row.message), requests[1].text);
        EXPECT_NE(std::wstring::npos, requests[1].text.find(wide(config)));
        EXPECT_EQ(std::wstring::npos, requests[1].text.find(L"%s"));
        EXPECT_EQ(0, properties(L"\\", [](HWND dialog) {
            selectRow(dialog, IDC_CATALOG_LIST, 0);
            press(dialog, IDC_REMOVE);
            press(dialog, IDOK);
        }));
        EXPECT_EQ(configMessage(row.message), requests.back().text);
        row.undo(wide(config));
        EXPECT_EQ(before, configBytes());
        EXPECT_EQ(std::vector<std::wstring>{L"Music"}, root());
        EXPECT_EQ((std::vector<std::wstring>{L"host.ini", L"music.xml", L"photos.xml"}), scratchNames())
            << "a new file was left";
    }
}

// Ten is the most the table holds, and the catalogs dialog saves a list of ten.
TEST_F(Execute, TheCatalogsDialogSavesTenCatalogs) {
    std::vector<std::string> nine;
    for (int i = 0; i < 9; ++i) nine.push_back("C" + std::to_string(i) + "=" + music);
    start(nine);
    const std::string before = configBytes();
    EXPECT_EQ(0, properties(L"\\", [&](HWND dialog) {
        press(dialog, IDC_ADD);
        HWND add = waitForDialog(texts.add);
        ASSERT_NE(nullptr, add);
        setControlText(add, IDC_LINE_NAME, L"Photos");
        setControlText(add, IDC_LINE_PATH, wide(photos));
        press(add, IDOK);
        EXPECT_TRUE(waitClosed(add));
        EXPECT_TRUE(waitUntil([&] { return rowCount(dialog, IDC_CATALOG_LIST) == 10; }));
        press(dialog, IDOK);
    }));
    EXPECT_EQ(before + "Photos=" + photos + "\r\n", configBytes());
    EXPECT_EQ(10u, root().size());
    EXPECT_EQ(std::vector<std::wstring>{L"Photos 2004"}, names(L"\\Photos"));
    EXPECT_TRUE(requests.empty());
}

// A chosen file whose UTF-8 path is 259 bytes is added; one of 260 bytes is
// refused, not cut, and no name is asked for.
TEST_F(Execute, AChosenPathOf259BytesIsAddedAnd260Refused) {
    for (size_t size : {size_t(259), size_t(260)}) {
        SCOPED_TRACE(size);
        start({"Music=" + music});
        const std::string before = configBytes();
        const size_t folderSize = toUtf8(scratch.file(L"")).size();
        const std::wstring file = scratch.file(std::wstring(size - folderSize - 4, L'n') + L".xml");
        ASSERT_EQ(size, toUtf8(file).size());
        requests.clear();
        answers = {{true, L"Long"}};
        bool fits = size < 260;
        EXPECT_EQ(fits ? -2 : 0, openChoosing(file));
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(fits ? 0 : 8, requests[0].type);
        if (!fits) EXPECT_EQ(message(IDS_RULE_PATH_TOO_LONG), requests[0].text);
        EXPECT_EQ(fits ? before + "Long=" + toUtf8(file) + "\r\n" : before, configBytes());
    }
}

// A host without a request callback gets the file's name and no questions.
TEST_F(Execute, NoCallbackTakesTheDefaultName) {
    start({"Music=" + music}, false);
    const std::string before = configBytes();
    WCHAR remoteName[MAX_PATH];
    EXPECT_EQ(-2, openChoosing(wide(photos), remoteName));
    EXPECT_STREQ(L"\\photos", remoteName);
    EXPECT_EQ(before + "photos=" + photos + "\r\n", configBytes());
    // A default that breaks a rule cannot be mended without asking.
    EXPECT_EQ(1, openChoosing(wide(photos)));
    EXPECT_EQ(before + "photos=" + photos + "\r\n", configBytes());
    EXPECT_TRUE(requests.empty());
}

TEST_F(Execute, NoConfigurationFileIsToldAndOpensNothing) {
    plugin.FsInitW(7, nullptr, nullptr, (void*)requestW);
    EXPECT_EQ(0, open(PseudoEntry, [](HWND dialog) {
        EXPECT_EQ(nullptr, dialog) << "the open-file dialog showed";
        if (dialog) press(dialog, IDCANCEL);
    }, nullptr, 1000));
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(message(IDS_NO_CONFIG_FILE), requests[0].text);
}

// The last FsSetDefaultParams names the file that is written.
TEST_F(Execute, TheLastConfigurationFileIsWritten) {
    const std::string first = scratch.writeConfig(std::vector<std::string>{"Music=" + music}, L"first.ini");
    const std::string firstBytes = readFileBytes(wide(first));
    start({"Music=" + music});
    plugin.configure(first);
    plugin.configure(config);
    const std::string before = configBytes();
    answers = {{true, L"Photos"}};
    EXPECT_EQ(-2, openChoosing(wide(photos)));
    EXPECT_EQ(before + "Photos=" + photos + "\r\n", configBytes());
    EXPECT_EQ(firstBytes, readFileBytes(wide(first)));
}

TEST_F(Execute, NarrowEntryPointConvertsThroughTheCodePage) {
    config = scratch.writeConfig(std::vector<std::string>{"Music=" + music});
    plugin.FsInit(9, nullptr, nullptr, (void*)requestA);
    plugin.configure(config);
    const std::string before = configBytes();
    answers = {{true, L"K\u00e4se"}};
    char remoteName[MAX_PATH] = "\\New or existing catalog file";
    char verb[] = "OPEN";
    DialogScript script([&] {
        HWND dialog = waitForDialog(texts.choose);
        EXPECT_NE(nullptr, dialog);
        if (dialog) chooseInFileDialog(dialog, wide(photos));
    });
    EXPECT_EQ(-2, plugin.FsExecuteFile(nullptr, remoteName, verb));
    script.finish();
    EXPECT_STREQ("\\K\xE4se", remoteName);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(9, requests[0].number);
    EXPECT_EQ(L"photos", requests[0].offered);
    EXPECT_EQ(before + "K\xC3\xA4se=" + photos + "\r\n", configBytes());

    // A name the code page cannot hold: added, but the host is not sent to
    // a path that names something else.
    plugin.FsInitW(9, nullptr, nullptr, (void*)requestW);
    answers = {{true, L"\u03a9mega"}};
    strcpy(remoteName, "\\New or existing catalog file");
    DialogScript again([&] {
        HWND dialog = waitForDialog(texts.choose);
        if (dialog) chooseInFileDialog(dialog, wide(music));
    });
    EXPECT_EQ(0, plugin.FsExecuteFile(nullptr, remoteName, verb));
    again.finish();
    EXPECT_STREQ("\\New or existing catalog file", remoteName);
    EXPECT_EQ(before + "K\xC3\xA4se=" + photos + "\r\n\xCE\xA9mega=" + music + "\r\n", configBytes());
}

// The narrow entry point hands the caller's last-error code back as it was,
// even when a text did not fit its buffer.
TEST_F(Execute, NarrowEntryPointKeepsTheLastError) {
    start({"Music=" + music});
    std::string longPath = "\\Music\\" + std::string(400, 'x');
    for (std::string path : {std::string("\\Music\\Music 2001"), longPath}) {
        SCOPED_TRACE(path.size());
        char verb[] = "open";
        SetLastError(0xE0E0E0E0);
        EXPECT_EQ(0, plugin.FsExecuteFile(nullptr, &path[0], verb));
        EXPECT_EQ(0xE0E0E0E0, GetLastError());
    }
}

TEST_F(Execute, OtherPathsAndVerbs) {
    start({"Music=" + music});
    const std::string before = configBytes();
    const struct {
        const wchar_t* path;
        const wchar_t* verb;
        int result;
    } cases[] = {
        {L"\\Music\\Music 2001\\CD 1", L"open", 0},
        {L"\\Music\\no such file.txt", L"open", 0},
        {L"\\", L"open", 0},
        {L"\\Music", L"open", 0},
        {L"New or existing catalog file", L"open", 0},
        {PseudoEntry, L"chmod 644", 1},
        {PseudoEntry, L"quote cd x", 1},
        {L"\\Music\\Music 2001", L"properties", 1},
        {L"\\Nothing", L"properties", 1},
        {L"\\", L"edit", 1},
        {L"\\", L"", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(toUtf8(row.path) + " " + toUtf8(row.verb));
        WCHAR remoteName[MAX_PATH], verb[64];
        lstrcpynW(remoteName, row.path, MAX_PATH);
        lstrcpynW(verb, row.verb, 64);
        EXPECT_EQ(row.result, plugin.FsExecuteFileW(nullptr, remoteName, verb));
        EXPECT_STREQ(row.path, remoteName);
        EXPECT_EQ(nullptr, waitForDialog(nullptr, 0)) << "a dialog is open";
    }
    WCHAR verb[] = L"open", path[] = L"\\";
    EXPECT_EQ(1, plugin.FsExecuteFileW(nullptr, nullptr, verb));
    EXPECT_EQ(1, plugin.FsExecuteFileW(nullptr, path, nullptr));
    EXPECT_EQ(1, plugin.FsExecuteFile(nullptr, nullptr, nullptr));
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(before, configBytes());
}

TEST_F(Execute, PropertiesCancelChangesNothing) {
    start({"Music=" + music, "Photos=" + photos});
    const std::string before = configBytes();
    for (const wchar_t* path : {L"\\", L"\\Photos", L"\\Music\\"}) {
        SCOPED_TRACE(toUtf8(path));
        EXPECT_EQ(0, properties(path, [](HWND dialog) {
            EXPECT_EQ(2, rowCount(dialog, IDC_CATALOG_LIST));
            selectRow(dialog, IDC_CATALOG_LIST, 0);
            press(dialog, IDC_REMOVE);
            press(dialog, IDCANCEL);
        }));
    }
    EXPECT_EQ(before, configBytes());
    EXPECT_EQ((std::vector<std::wstring>{L"Music", L"Photos"}), root());
    EXPECT_TRUE(requests.empty());
}

// A catalog that did not open is marked in its row with what went wrong;
// the mark follows the row when it moves. Properties come from every entry
// of the root and from a catalog's folder, with their "..".
TEST_F(Execute, PropertiesMarkACatalogThatDidNotOpen) {
    const std::string missing = toUtf8(scratch.file(L"missing.xml"));
    start({"Music=" + music, "Missing=" + missing});
    names(L"\\Music");
    names(L"\\Missing");
    const std::wstring mark = L"   does not open: the file cannot be opened for reading: the file does not exist";
    for (const wchar_t* path : {L"\\", L"\\..", PseudoEntry, L"\\Missing", L"\\Music\\.."}) {
        SCOPED_TRACE(toUtf8(path));
        EXPECT_EQ(0, properties(path, [&](HWND dialog) {
            EXPECT_EQ(L"Music\t" + wide(music), rowText(dialog, IDC_CATALOG_LIST, 0));
            EXPECT_EQ(L"Missing\t" + wide(missing) + mark, rowText(dialog, IDC_CATALOG_LIST, 1));
            selectRow(dialog, IDC_CATALOG_LIST, 1);
            press(dialog, IDC_MOVE_UP);
            // The row is read once its length is the marked row's: a row read
            // while the list is refilled may change its length in between.
            const std::wstring moved = L"Missing\t" + wide(missing) + mark;
            EXPECT_TRUE(waitUntil([&] {
                return SendDlgItemMessageW(dialog, IDC_CATALOG_LIST, LB_GETTEXTLEN, 0, 0) == (LRESULT)moved.size();
            }));
            EXPECT_EQ(moved, rowText(dialog, IDC_CATALOG_LIST, 0));
            press(dialog, IDCANCEL);
        }));
    }
    EXPECT_TRUE(requests.empty());
}

// Swapped in the dialog while one is loaded: each name still browses its own.
TEST_F(Execute, PropertiesOkWritesTheNewOrderAndEachNameKeepsItsCatalog) {
    start({"Music=" + music, "Photos=" + photos});
    EXPECT_EQ(std::vector<std::wstring>{L"Music 2001"}, names(L"\\Music"));  // loads it
    EXPECT_EQ(0, properties(L"\\", [](HWND dialog) {
        selectRow(dialog, IDC_CATALOG_LIST, 0);
        press(dialog, IDC_MOVE_DOWN);
        waitUntil([&] { return rowText(dialog, IDC_CATALOG_LIST, 0).compare(0, 6, L"Photos") == 0; });
        press(dialog, IDOK);
    }));
    EXPECT_EQ("[vexal1]\r\nPhotos=" + photos + "\r\nMusic=" + music + "\r\n", configBytes());
    EXPECT_EQ((std::vector<std::wstring>{L"Photos", L"Music"}), root());
    EXPECT_EQ(std::vector<std::wstring>{L"Music 2001"}, names(L"\\Music"));
    EXPECT_EQ(std::vector<std::wstring>{L"Photos 2004"}, names(L"\\Photos"));
    EXPECT_TRUE(requests.empty());
}

// The host may hold a listing into a catalog that is removed.
TEST_F(Execute, ARemovedCatalogsOpenListingStillLists) {
    start({"Photos=" + photos, "Music=" + music});
    WIN32_FIND_DATAW record = poisonedRecordW();
    HANDLE listing = plugin.FsFindFirstW(L"\\Photos\\Photos 2004\\DVD 1", &record);
    ASSERT_NE(INVALID_HANDLE_VALUE, listing);
    EXPECT_EQ(L"a.jpg", nameOf(record));
    EXPECT_EQ(0, properties(L"\\Photos", [](HWND dialog) {
        selectRow(dialog, IDC_CATALOG_LIST, 0);
        press(dialog, IDC_REMOVE);
        waitUntil([&] { return rowCount(dialog, IDC_CATALOG_LIST) == 1; });
        press(dialog, IDOK);
    }));
    EXPECT_EQ("[vexal1]\r\nMusic=" + music + "\r\n", configBytes());
    EXPECT_EQ(std::vector<std::wstring>{L"Music"}, root());
    // The file stays: removing a catalog never touches it.
    EXPECT_EQ(PhotosCatalog, readFileBytes(wide(photos)));
    std::vector<std::wstring> rest;
    while (plugin.FsFindNextW(listing, &record)) rest.push_back(nameOf(record));
    EXPECT_EQ((std::vector<std::wstring>{L"b.jpg", L"c.jpg"}), rest);
    EXPECT_EQ(0, plugin.FsFindClose(listing));
    EXPECT_FALSE(listAll(plugin, L"\\Photos").opened);
}

// Documents that lines no longer name, kept for listings, go when the
// library is unloaded, and each once.
TEST_F(Execute, UnloadAfterReReadsDestroysEveryDocumentOnce) {
    plugin.unload();
    const DWORD heaps = GetProcessHeaps(0, nullptr);
    ASSERT_TRUE(plugin.load());
    const std::string swapped = scratch.writeConfig(std::vector<std::string>{"Music=" + photos, "Photos=" + music},
                                                    L"swapped.ini");
    const std::string one = scratch.writeConfig(std::vector<std::string>{"Other=" + music}, L"one.ini");
    start({"Music=" + music, "Photos=" + photos});
    names(L"\\Music");
    names(L"\\Photos");
    plugin.configure(swapped);
    EXPECT_EQ(std::vector<std::wstring>{L"Photos 2004"}, names(L"\\Music"));
    EXPECT_EQ(std::vector<std::wstring>{L"Music 2001"}, names(L"\\Photos"));
    plugin.configure(one);
    EXPECT_EQ(std::vector<std::wstring>{L"Music 2001"}, names(L"\\Other"));
    EXPECT_EQ(heaps + 2, GetProcessHeaps(0, nullptr)) << "a document was loaded twice or lost";
    plugin.unload();
    EXPECT_EQ(heaps, GetProcessHeaps(0, nullptr));
}

}  // namespace

// Wine reads its window options when the program makes its first window.
int main(int argc, char** argv) {
    dialogs::letWineManageWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
