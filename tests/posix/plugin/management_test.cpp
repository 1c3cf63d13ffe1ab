// "open" and "properties" on the Linux build, through the shared object as a
// Linux host calls them. There are no dialogs: the request callback asks for
// the catalog file's path and then its name, and the properties are a message.
// The callback is the test's (recorded_requests.h), shared with the Windows
// suite, and so are the cases of the name's rules. The second half drives the
// POSIX configuration writer through "open": links, modes, temporary files
// and the reasons it tells.
//
// The suite runs once in English and once in German (VEXAL1_EXPECT_LANGUAGE
// names the language the run was started for); the texts expected come from
// the plug-in's own string table in that language.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plugin_host.h"
#include "recorded_requests.h"
#include "res/resource_ids.h"

namespace {

const char MusicCatalog[] = "<catalog name=\"Music 2001\"><media name=\"CD 1\"/></catalog>";
const char PhotosCatalog[] =
    "<catalog name=\"Photos 2004\"><media name=\"DVD 1\"><file name=\"a.jpg\"/></media></catalog>";

bool germanRun() {
    const char* expected = getenv("VEXAL1_EXPECT_LANGUAGE");
    return expected && strcmp(expected, "de") == 0;
}

std::wstring hostString(const HostUnits& units) { return fromHostUnits(units.c_str(), units.size()); }

std::wstring unitsText(const WCHAR* units) {
    size_t length = 0;
    while (units[length]) ++length;
    return fromHostUnits(units, length);
}

struct Management : ::testing::Test {
    ScratchDirectory scratch;
    Plugin plugin;
    std::string config;
    std::string music, photos;  // UTF-8 paths of two catalogs

    void SetUp() override {
        requests.clear();
        answers.clear();
        ASSERT_TRUE(plugin.load());
        music = scratch.write(L"music.xml", MusicCatalog);
        photos = scratch.write(L"photos.xml", PhotosCatalog);
    }
    // FsInitW with the test's callback, then this configuration file.
    void startWith(const std::string& configFile) {
        config = configFile;
        plugin.FsInitW(7, nullptr, nullptr, (void*)requestW);
        plugin.configure(config);
    }
    void start(const std::vector<std::string>& lines) { startWith(scratch.writeConfig(lines)); }
    std::string configBytes() { return readFileBytes(fromUtf8(config)); }

    // The plug-in's string `id` in the language of this run.
    std::wstring message(unsigned id) {
        WCHAR text[1024];
        os::loadStringIn(nullptr, germanRun() ? os::LanguageGerman : os::LanguageEnglish, id, text, 1024);
        return unitsText(text);
    }
    std::wstring ruleMessage(int rule) { return message(IDS_RULE_BASE + rule); }
    // A message with the configuration file's name where the text has "%s".
    std::wstring configMessage(unsigned id) {
        std::wstring text = message(id);
        size_t slot = text.find(L"%s");
        return slot == std::wstring::npos ? text : text.replace(slot, 2, fromUtf8(config));
    }

    // FsExecuteFileW on `path` (written the Windows way); `remoteName` gets
    // what the plug-in leaves in the host's buffer.
    int execute(const std::wstring& path, const char* verb, std::wstring* remoteName = nullptr) {
        WCHAR name[MAX_PATH] = {0}, units[32] = {0};
        const HostUnits hostName = hostPath(path), hostVerb = hostText(fromUtf8(verb));
        std::copy(hostName.begin(), hostName.end(), name);
        std::copy(hostVerb.begin(), hostVerb.end(), units);
        int result = plugin.FsExecuteFileW(nullptr, name, units);
        if (remoteName) *remoteName = unitsText(name);
        return result;
    }
    // The root's first entry, in the listing's language.
    std::wstring pseudoEntry() { return L"\\" + names(L"\\").at(0); }
    // "open" on the pseudo-entry, answering with this catalog file and these answers.
    int open(const std::vector<Answer>& given, std::wstring* remoteName = nullptr) {
        const std::wstring entry = pseudoEntry();
        requests.clear();
        answers.assign(given.begin(), given.end());
        return execute(entry, "open", remoteName);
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
    // Every name in a folder of the scratch directory (its top by default).
    std::vector<std::string> scratchNames(const std::wstring& folder = L"") {
        std::vector<std::string> found;
        DIR* listing = opendir(toUtf8(scratch.file(folder)).c_str());
        if (!listing) return found;
        while (dirent* entry = readdir(listing)) {
            if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) found.push_back(entry->d_name);
        }
        closedir(listing);
        std::sort(found.begin(), found.end());
        return found;
    }
};

// The listing and the strings are in the language the run was started for,
// so a choice of language that fails shows here and not as English twice.
TEST_F(Management, TheRunsLanguageIsTheListings) {
    start({});
    EXPECT_EQ(germanRun() ? L"\\Neue oder vorhandene Katalog-Datei" : L"\\New or existing catalog file",
              pseudoEntry());
}

TEST_F(Management, OpenAsksForThePathThenTheNameAndAddsTheCatalog) {
    start({"Music=" + music});
    const std::string before = configBytes();
    std::wstring remoteName;
    EXPECT_EQ(-2, open({{true, fromUtf8(photos)}, {true, L"Holiday \u00c9t\u00e9"}}, &remoteName));
    EXPECT_EQ(hostString(hostPath(L"\\Holiday \u00c9t\u00e9")), remoteName);
    EXPECT_EQ(before + "Holiday \xC3\x89t\xC3\xA9=" + photos + "\r\n", configBytes());
    ASSERT_EQ(2u, requests.size());
    for (const Request& request : requests) {
        EXPECT_EQ(7, request.number);
        EXPECT_EQ(0, request.type);
    }
    // The path first, with nothing offered; then the name, offered as the
    // file's name without its extension.
    EXPECT_EQ(message(IDS_CHOOSE_TITLE), requests[0].title);
    EXPECT_EQ(message(IDS_PATH_PROMPT), requests[0].text);
    EXPECT_EQ(L"", requests[0].offered);
    EXPECT_EQ(message(IDS_NAME_TITLE), requests[1].title);
    EXPECT_EQ(message(IDS_NAME_PROMPT), requests[1].text);
    EXPECT_EQ(L"photos", requests[1].offered);
    // The host lists the new catalog at once, under the path it was sent to.
    EXPECT_EQ((std::vector<std::wstring>{L"Music", L"Holiday \u00c9t\u00e9"}), root());
    EXPECT_EQ(std::vector<std::wstring>{L"Photos 2004"}, names(remoteName));
}

TEST_F(Management, CancelAtEitherStepWritesNothing) {
    start({"Music=" + music});
    const std::string before = configBytes();
    const struct {
        const char* row;
        std::vector<Answer> answers;
        size_t asked;
    } cases[] = {
        {"path cancelled", {{false, fromUtf8(photos)}}, 1},
        {"no path given", {{true, L""}}, 1},
        {"name cancelled", {{true, fromUtf8(photos)}, {false, L"Ignored"}}, 2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        std::wstring remoteName;
        EXPECT_EQ(0, open(row.answers, &remoteName));
        EXPECT_EQ(row.asked, requests.size());
        EXPECT_TRUE(shownMessages().empty());
        EXPECT_EQ(hostString(hostPath(pseudoEntry())), remoteName);
        EXPECT_EQ(before, configBytes());
        EXPECT_EQ(std::vector<std::wstring>{L"Music"}, root());
    }
}

// The name's rules, as on Windows: each broken one is told and asked again.
TEST_F(Management, EveryBrokenNameRuleIsToldAndNothingWritten) {
    for (const NameRuleCase& row : nameRuleCases()) {
        SCOPED_TRACE(row.row);
        start({"Music=" + music});
        const std::string before = configBytes();
        std::vector<Answer> given = {{true, fromUtf8(photos)}};
        given.insert(given.end(), row.answers.begin(), row.answers.end());
        EXPECT_EQ(row.result, open(given));
        std::vector<std::wstring> expected;
        for (int rule : row.rules) expected.push_back(ruleMessage(rule));
        EXPECT_EQ(expected, shownMessages());
        EXPECT_EQ(row.fileAfter(before, photos), configBytes());
    }
}

// A path that breaks a rule is told before any name is asked for; ten
// catalogs are told before the path is.
TEST_F(Management, RulesOfTheTableAndThePathAreToldBeforeTheName) {
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("C" + std::to_string(i) + "=" + music);
    start(ten);
    const std::string full = configBytes();
    EXPECT_EQ(0, open({{true, fromUtf8(photos)}, {true, L"Eleven"}}));
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(8, requests[0].type);
    EXPECT_EQ(message(IDS_RULE_TOO_MANY), requests[0].text);
    EXPECT_EQ(full, configBytes());

    const std::string folder = toUtf8(scratch.file(L""));
    const struct {
        const char* row;
        std::string path;
        int result;
        unsigned rule;  // the message of the rule broken; 0: the name is asked for and the line written
    } cases[] = {
        {"259 bytes", folder + std::string(259 - folder.size() - 4, 'n') + ".xml", -2, 0},
        {"260 bytes", folder + std::string(260 - folder.size() - 4, 'n') + ".xml", 0, IDS_RULE_PATH_TOO_LONG},
        {"blank after", photos + " ", 0, IDS_RULE_PATH_BLANK_ENDS},
        {"line break inside", folder + "a\nb.xml", 0, IDS_RULE_PATH_LINE_BREAK},
        {"carriage return inside", folder + "a\rb.xml", 0, IDS_RULE_PATH_LINE_BREAK},
        {"tab inside", folder + "a\tb.xml", 0, IDS_RULE_PATH_CONTROL},
        {"U+0001 inside", folder + "a\x01" "b.xml", 0, IDS_RULE_PATH_CONTROL},
        {"DEL inside", folder + "a\x7F" "b.xml", 0, IDS_RULE_PATH_CONTROL},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        start({"Music=" + music});
        const std::string before = configBytes();
        EXPECT_EQ(row.result, open({{true, fromUtf8(row.path)}, {true, L"Long"}}));
        if (!row.rule) {
            ASSERT_EQ(2u, requests.size());
            EXPECT_TRUE(shownMessages().empty());
            EXPECT_EQ(before + "Long=" + row.path + "\r\n", configBytes());
            continue;
        }
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ(0, requests[0].type);
        EXPECT_EQ(std::vector<std::wstring>{message(row.rule)}, shownMessages());
        EXPECT_EQ(before, configBytes());
    }
    // Half a surrogate pair in the typed path is no text.
    start({"Music=" + music});
    const std::string before = configBytes();
    EXPECT_EQ(0, open({{true, fromUtf8(folder) + L"a\xD800" L"b.xml"}, {true, L"Long"}}));
    EXPECT_EQ(std::vector<std::wstring>{message(IDS_RULE_PATH_NOT_UTF8)}, shownMessages());
    EXPECT_EQ(before, configBytes());
}

// A typed path is taken as the file dialog gives one: a full path that is no
// folder. Anything else is told with the path and asked for again.
TEST_F(Management, ATypedPathIsFullAndNoFolder) {
    const std::string folder = toUtf8(scratch.file(L""));
    const std::string missing = folder + "later.xml";
    const struct {
        const char* row;
        std::vector<std::string> paths;  // the answers, in order
        int result;
        std::vector<unsigned> told;      // a message for each answer but the last taken one
        std::string added;               // the path written, or empty
    } cases[] = {
        {"relative, then cancel", {"photos.xml"}, 0, {IDS_PATH_NOT_FULL}, ""},
        {"relative, then mended", {"photos.xml", photos}, -2, {IDS_PATH_NOT_FULL}, photos},
        {"relative twice", {"photos.xml", "photos.xml"}, 0, {IDS_PATH_NOT_FULL, IDS_PATH_NOT_FULL}, ""},
        {"a folder, then mended", {folder, photos}, -2, {IDS_PATH_IS_FOLDER}, photos},
        // The file dialog, too, takes a name that does not exist yet.
        {"not there yet", {missing}, -2, {}, missing},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        start({"Music=" + music});
        const std::string before = configBytes();
        std::vector<Answer> given;
        for (const std::string& path : row.paths) given.push_back({true, fromUtf8(path)});
        if (!row.added.empty()) given.push_back({true, L"New"});
        EXPECT_EQ(row.result, open(given));
        std::vector<std::wstring> expected;
        for (size_t index = 0; index < row.told.size(); ++index) {
            std::wstring text = message(row.told[index]);
            expected.push_back(text.replace(text.find(L"%s"), 2, fromUtf8(row.paths[index])));
        }
        EXPECT_EQ(expected, shownMessages());
        EXPECT_EQ(row.added.empty() ? before : before + "New=" + row.added + "\r\n", configBytes());
    }
}

TEST_F(Management, NoConfigurationFileIsToldAndAsksNothing) {
    plugin.FsInitW(7, nullptr, nullptr, (void*)requestW);
    EXPECT_EQ(0, open({{true, fromUtf8(photos)}, {true, L"Photos"}}));
    EXPECT_EQ(std::vector<std::wstring>{message(IDS_NO_CONFIG_FILE)}, shownMessages());
    EXPECT_EQ(1u, requests.size());
}

// The properties tell the configured catalogs and how to change them, and
// change nothing.
TEST_F(Management, PropertiesTellTheCatalogsAndHowToChangeThem) {
    const struct {
        const char* row;
        std::vector<std::string> lines;
        std::wstring listed;
    } cases[] = {
        {"two catalogs", {"Music=" + music, "K\xC3\xA4se=" + photos},
         L"Music = " + fromUtf8(music) + L"\nK\u00e4se = " + fromUtf8(photos) + L"\n"},
        {"none", {}, L""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        start(row.lines);
        const std::string before = configBytes();
        const std::wstring listed = row.lines.empty() ? message(IDS_CATALOGS_NONE) + L"\n" : row.listed;
        // Every entry of the root, its "..", and a catalog's folder with its "..".
        for (const std::wstring& path : {std::wstring(L"\\"), std::wstring(L"\\.."), pseudoEntry(),
                                         std::wstring(L"\\Music"), std::wstring(L"\\Music\\"),
                                         std::wstring(L"\\Music\\..")}) {
            if (row.lines.empty() && path.find(L"Music") != std::wstring::npos) continue;  // no catalog then
            SCOPED_TRACE(toUtf8(path));
            requests.clear();
            EXPECT_EQ(0, execute(path, "Properties"));
            ASSERT_EQ(1u, requests.size());
            EXPECT_EQ(8, requests[0].type);
            EXPECT_EQ(message(IDS_CATALOGS_TITLE), requests[0].title);
            EXPECT_EQ(listed + L"\n" + configMessage(IDS_CATALOGS_HOW), requests[0].text);
        }
        EXPECT_EQ(before, configBytes());
    }
}

// A catalog that did not open is marked under its line with what went
// wrong, in the run's language; one that opens is not.
TEST_F(Management, PropertiesMarkACatalogThatDidNotOpen) {
    const std::string missing = toUtf8(scratch.file(L"missing.xml"));
    start({"Music=" + music, "Missing=" + missing});
    names(L"\\Music");
    names(L"\\Missing");
    requests.clear();
    EXPECT_EQ(0, execute(L"\\", "properties"));
    ASSERT_EQ(1u, requests.size());
    std::wstring mark = message(IDS_NOT_OPEN_MARK);
    mark.replace(mark.find(L"%s"), 2, L"the file cannot be opened for reading: the file does not exist");
    EXPECT_EQ(0u, requests[0].text.find(L"Music = " + fromUtf8(music) + L"\nMissing = " + fromUtf8(missing) +
                                        L"\n    " + mark + L"\n\n"))
        << toUtf8(requests[0].text);
    EXPECT_EQ(germanRun() ? L"l\u00e4sst sich nicht \u00f6ffnen: %s" : L"does not open: %s", message(IDS_NOT_OPEN_MARK));
}

// Lines edited by hand show at the next listing of the root, and a catalog
// whose line and file stay keeps its document.
TEST_F(Management, AHandEditShowsAtTheNextRootListing) {
    start({"Music=" + music});
    EXPECT_EQ(std::vector<std::wstring>{L"Music 2001"}, names(L"\\Music"));
    WIN32_FIND_DATAW record;
    HANDLE listing = plugin.findFirst(L"\\Music\\Music 2001", &record);
    ASSERT_NE(INVALID_HANDLE_VALUE, listing);
    scratch.writeConfig(std::vector<std::string>{"Music=" + music, "Photos=" + photos});
    EXPECT_EQ((std::vector<std::wstring>{L"Music", L"Photos"}), root());
    EXPECT_EQ(std::vector<std::wstring>{L"Photos 2004"}, names(L"\\Photos"));
    // The listing into the kept document still runs.
    EXPECT_EQ(L"CD 1", nameOf(record));
    EXPECT_FALSE(plugin.FsFindNextW(listing, &record));
    plugin.FsFindClose(listing);
    // An edit of the same size, told by its time alone.
    const std::wstring file = fromUtf8(config);
    FILETIME written = fileWriteTimeOf(file);
    scratch.writeConfig(std::vector<std::string>{"Mus1c=" + music, "Photos=" + photos});
    setFileWriteTime(file, written);
    EXPECT_EQ((std::vector<std::wstring>{L"Music", L"Photos"}), root()) << "the file's stamp has not changed";
    written.dwHighDateTime += 1;
    setFileWriteTime(file, written);
    EXPECT_EQ((std::vector<std::wstring>{L"Mus1c", L"Photos"}), root());
    EXPECT_EQ(std::vector<std::wstring>{L"Music 2001"}, names(L"\\Mus1c"));
}

// Ten long paths fill more than a message holds: how to change the list is
// still told whole, and the lines left out are marked.
TEST_F(Management, PropertiesOfTenLongPathsStillTellHowToChangeThem) {
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("C" + std::to_string(i) + "=/" + std::string(250, 'p') + ".xml");
    start(ten);
    EXPECT_EQ(0, execute(L"\\", "properties"));
    ASSERT_EQ(1u, requests.size());
    const std::wstring& text = requests[0].text;
    const std::wstring how = L"\n" + configMessage(IDS_CATALOGS_HOW);
    ASSERT_GT(text.size(), how.size());
    EXPECT_EQ(how, text.substr(text.size() - how.size()));
    EXPECT_EQ(0u, text.find(L"C0 = /" + std::wstring(250, L'p') + L".xml\n"));
    EXPECT_NE(std::wstring::npos, text.find(L"...\n\n"));
}

// A text of exactly what a message holds (1,023 units and its end) is told
// whole; one or two units more leave the last line out, marked, and how to
// change the list is still told whole.
TEST_F(Management, PropertiesAtTheMessageLimitKeepHowToChangeWhole) {
    for (size_t total : {size_t(1023), size_t(1024), size_t(1025)}) {
        SCOPED_TRACE(std::to_string(total) + " units");
        start({});  // names the configuration file, whose name the text holds
        const std::wstring how = L"\n" + configMessage(IDS_CATALOGS_HOW);
        const std::string longPath = "/" + std::string(250, 'p') + ".xml";
        std::vector<std::string> lines;
        std::wstring whole;
        size_t rest = 0;
        // Long lines, then one whose path makes up the total.
        for (int index = 0;; ++index) {
            std::string name = "C" + std::to_string(index);
            rest = total - how.size() - whole.size() - (name.size() + 3 + 1);
            if (rest <= 259) {
                std::string path = "/" + std::string(rest - 1, 'q');
                lines.push_back(name + "=" + path);
                whole += fromUtf8(name + " = " + path + "\n");
                break;
            }
            lines.push_back(name + "=" + longPath);
            whole += fromUtf8(name + " = " + longPath + "\n");
        }
        ASSERT_EQ(total, whole.size() + how.size());
        const std::wstring lastLine = fromUtf8(lines.back().substr(0, lines.back().find('=')) + " = ");
        start(lines);
        requests.clear();
        EXPECT_EQ(0, execute(L"\\", "properties"));
        ASSERT_EQ(1u, requests.size());
        const std::wstring& text = requests[0].text;
        if (total == 1023) {
            EXPECT_EQ(whole + how, text);
            continue;
        }
        size_t lastStart = whole.rfind(lastLine);
        ASSERT_NE(std::wstring::npos, lastStart);
        EXPECT_EQ(whole.substr(0, lastStart) + L"...\n" + how, text);
    }
}

// A hand-written line whose name or path is not UTF-8 text or holds a
// control character is no catalog: the root does not list it, a path to it
// names nothing, and the properties show it with the rule it breaks.
TEST_F(Management, HandWrittenLinesThatBreakARuleAreMarkedAndNotListed) {
    const struct {
        const char* row;
        std::string name, path;
        unsigned rule;  // its message
    } cases[] = {
        {"name not UTF-8", "Work\x80", music, IDS_RULE_NAME_NOT_UTF8},
        {"name cut inside a character", "Caf\xC3x", music, IDS_RULE_NAME_NOT_UTF8},
        {"overlong form in the name", "Work\xC0\xAF", music, IDS_RULE_NAME_NOT_UTF8},
        {"tab inside the name", "Old\tbackups", music, IDS_RULE_NAME_CONTROL},
        {"tab before the =", "Work\t", music, IDS_RULE_NAME_CONTROL},
        {"DEL in the name", "Work\x7F", music, IDS_RULE_NAME_CONTROL},
        {"path not UTF-8", "Work", music + "\xFF", IDS_RULE_PATH_NOT_UTF8},
        {"surrogate in the path", "Work", music + "\xED\xA0\x80", IDS_RULE_PATH_NOT_UTF8},
        {"U+0001 in the path", "Work", music + "\x01", IDS_RULE_PATH_CONTROL},
    };
    const std::wstring format = message(IDS_LINE_NOT_CATALOG);
    ASSERT_NE(std::wstring::npos, format.find(L"%s"));
    // As the plug-in shows the bytes: U+FFFD for what is no UTF-8.
    auto shown = [](const std::string& bytes) {
        WCHAR units[1024];
        if (os::utf8ToUtf16(bytes.c_str(), -1, units, 1024) <= 0) units[0] = 0;
        return unitsText(units);
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        start({"Music=" + music, row.name + "=" + row.path, "Photos=" + photos});
        EXPECT_EQ((std::vector<std::wstring>{L"Music", L"Photos"}), root());
        EXPECT_FALSE(listAll(plugin, L"\\" + shown(row.name)).opened);
        std::wstring mark = format;
        mark = L" (" + mark.replace(mark.find(L"%s"), 2, message(row.rule)) + L")";
        requests.clear();
        EXPECT_EQ(0, execute(L"\\", "properties"));
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(L"Music = " + fromUtf8(music) + L"\n" + shown(row.name) + L" = " + shown(row.path) + mark +
                      L"\nPhotos = " + fromUtf8(photos) + L"\n\n" + configMessage(IDS_CATALOGS_HOW),
                  requests[0].text);
    }
}

// Wine's profile functions drop the lines that begin with ";", and so does
// the Linux build's own reader of the section: such a line is no catalog.
TEST_F(Management, CommentLinesAreNoCatalogs) {
    start({"Music=" + music, ";Old=" + photos, "  ;Older=" + photos, "Photos=" + photos});
    EXPECT_EQ((std::vector<std::wstring>{L"Music", L"Photos"}), root());
    EXPECT_FALSE(listAll(plugin, L"\\;Old").opened);
}

// --- The configuration writer ---

mode_t modeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A link keeps being a link, and its target gets the line; no new file is
// left in either folder.
TEST_F(Management, WritingThroughASymbolicLinkChangesItsTarget) {
    ASSERT_EQ(0, mkdir(toUtf8(scratch.file(L"conf")).c_str(), 0755));
    const std::string target = scratch.writeConfig(std::vector<std::string>{"Music=" + music}, L"conf/real.ini");
    const std::string before = readFileBytes(fromUtf8(target));
    const std::string link = toUtf8(scratch.file(L"host.ini"));
    ASSERT_EQ(0, symlink("conf/real.ini", link.c_str()));
    startWith(link);
    EXPECT_EQ(-2, open({{true, fromUtf8(photos)}, {true, L"Photos"}}));
    struct stat status;
    ASSERT_EQ(0, lstat(link.c_str(), &status));
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced by a file";
    char pointsTo[256] = {0};
    EXPECT_LT(0, readlink(link.c_str(), pointsTo, sizeof pointsTo - 1));
    EXPECT_STREQ("conf/real.ini", pointsTo);
    EXPECT_EQ(before + "Photos=" + photos + "\r\n", readFileBytes(fromUtf8(target)));
    EXPECT_EQ((std::vector<std::wstring>{L"Music", L"Photos"}), root());
    EXPECT_EQ((std::vector<std::string>{"conf", "host.ini", "music.xml", "photos.xml"}), scratchNames());
    EXPECT_EQ(std::vector<std::string>{"real.ini"}, scratchNames(L"conf"));
}

// A link whose target does not exist yet makes the writer create that target,
// where the link points, and the link stays as it was; a target whose folder
// is missing or is a file cannot be created, and nothing changes.
TEST_F(Management, WritingThroughADanglingLinkCreatesItsTarget) {
    const struct {
        const char* row;
        const char* pointsTo;     // from scratch/host.ini
        const char* second;       // scratch/second.ini's link, or null
        const char* created;      // the file made, or null when none can be
    } cases[] = {
        {"a link to a missing file", "conf/real.ini", nullptr, "conf/real.ini"},
        {"a link to a link to a missing file", "second.ini", "conf/real.ini", "conf/real.ini"},
        {"an absolute link", "@conf/real.ini", nullptr, "conf/real.ini"},
        {"a link into a missing folder", "nowhere/real.ini", nullptr, nullptr},
        {"a link below a file", "music.xml/real.ini", nullptr, nullptr},
    };
    const std::string folder = toUtf8(scratch.path);
    auto linked = [&](const char* to) { return to[0] == '@' ? folder + (to + 1) : std::string(to); };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        ASSERT_EQ(0, mkdir((folder + "conf").c_str(), 0755));
        const std::string link = folder + "host.ini";
        ASSERT_EQ(0, symlink(linked(row.pointsTo).c_str(), link.c_str()));
        if (row.second) ASSERT_EQ(0, symlink(row.second, (folder + "second.ini").c_str()));
        startWith(link);
        EXPECT_EQ(row.created ? -2 : 0, open({{true, fromUtf8(photos)}, {true, L"Photos"}}));
        struct stat status;
        ASSERT_EQ(0, lstat(link.c_str(), &status));
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced by a file";
        char pointsTo[4096] = {0};
        EXPECT_LT(0, readlink(link.c_str(), pointsTo, sizeof pointsTo - 1));
        EXPECT_EQ(linked(row.pointsTo), pointsTo);
        if (row.created) {
            EXPECT_EQ(std::vector<std::wstring>{}, shownMessages());
            EXPECT_NE(std::string::npos, readFileBytes(fromUtf8(folder + row.created)).find("Photos=" + photos + "\r\n"));
            EXPECT_EQ(std::vector<std::wstring>{L"Photos"}, root());
            EXPECT_EQ(std::vector<std::string>{"real.ini"}, scratchNames(L"conf"));
        } else {
            EXPECT_EQ(std::vector<std::wstring>{configMessage(IDS_CONFIG_NOT_CREATED)}, shownMessages());
            EXPECT_EQ(std::vector<std::string>{}, scratchNames(L"conf"));
        }
        std::vector<std::string> names = {"conf", "host.ini", "music.xml", "photos.xml"};
        if (row.second) names.push_back("second.ini");
        EXPECT_EQ(names, scratchNames());
        unlink((folder + "conf/real.ini").c_str());
        rmdir((folder + "conf").c_str());
        unlink(link.c_str());
        unlink((folder + "second.ini").c_str());
    }
}

// The new file gets the old one's permissions, whatever the umask would give it.
TEST_F(Management, TheFilesModeIsKept) {
    for (mode_t mode : {mode_t(0604), mode_t(0666), mode_t(0600)}) {
        SCOPED_TRACE(mode);
        start({"Music=" + music});
        ASSERT_EQ(0, chmod(config.c_str(), mode));
        EXPECT_EQ(-2, open({{true, fromUtf8(photos)}, {true, L"Photos"}}));
        EXPECT_EQ(mode, modeOf(config));
        EXPECT_EQ((std::vector<std::string>{"host.ini", "music.xml", "photos.xml"}), scratchNames());
    }
}

// Each reason a rewrite fails is told with the file's name, the file stays as
// it was and no new file is left beside it.
TEST_F(Management, AFileThatCannotBeWrittenIsToldAndNothingChanges) {
    const struct {
        const char* row;
        unsigned message;
        void (*prepare)(const std::string& config);
        std::vector<std::string> left;  // the scratch directory afterwards
    } cases[] = {
        // The tests run as root here, and root may write any file whatever
        // its mode says (access(W_OK) succeeds), so what makes the file
        // read-only is its mode bits: a file with none of the write bits was
        // made read-only by its owner, and the plug-in keeps to that.
        {"no write bits", IDS_CONFIG_READ_ONLY, [](const std::string& file) { chmod(file.c_str(), 0444); },
         {"host.ini", "music.xml", "photos.xml"}},
        {"a folder in its place", IDS_CONFIG_IS_FOLDER,
         [](const std::string& file) { unlink(file.c_str()), mkdir(file.c_str(), 0755); },
         {"host.ini", "music.xml", "photos.xml"}},
        {"a link to a folder", IDS_CONFIG_IS_FOLDER,
         [](const std::string& file) {
             unlink(file.c_str()), mkdir((file + ".d").c_str(), 0755), symlink((file + ".d").c_str(), file.c_str());
         },
         {"host.ini", "host.ini.d", "music.xml", "photos.xml"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        start({"Music=" + music});
        row.prepare(config);
        const std::string before = configBytes();
        plugin.configure(config);
        EXPECT_EQ(0, open({{true, fromUtf8(photos)}, {true, L"Photos"}}));
        EXPECT_EQ(std::vector<std::wstring>{configMessage(row.message)}, shownMessages());
        EXPECT_NE(std::wstring::npos, shownMessages().at(0).find(fromUtf8(config)));
        EXPECT_EQ(before, configBytes());
        EXPECT_EQ(row.left, scratchNames());
        struct stat status;
        if (lstat(config.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) unlink(config.c_str());
        chmod(config.c_str(), 0644);
        rmdir(config.c_str());
        rmdir((config + ".d").c_str());
    }
}

// Made while a file size limit is in force, the new file cannot be written
// whole: the failure comes after it was created, and it must go again.
TEST_F(Management, ANewFileThatCannotBeWrittenIsRemoved) {
    start({"Music=" + music});
    const std::string before = configBytes();
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    struct rlimit small = saved;
    small.rlim_cur = 8;
    // Past the limit a write fails with EFBIG, after the signal that would end the program.
    void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    int result = open({{true, fromUtf8(photos)}, {true, L"Photos"}});
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
    EXPECT_EQ(0, result);
    EXPECT_EQ(std::vector<std::wstring>{configMessage(IDS_CONFIG_NOT_WRITTEN)}, shownMessages());
    EXPECT_EQ(before, configBytes());
    EXPECT_EQ((std::vector<std::string>{"host.ini", "music.xml", "photos.xml"}), scratchNames());
    EXPECT_EQ(std::vector<std::wstring>{L"Music"}, root());
}

// A folder that does not exist has no room for the new file.
TEST_F(Management, AFileInAFolderThatDoesNotExistIsTold) {
    startWith(toUtf8(scratch.file(L"nowhere/host.ini")));
    EXPECT_EQ(0, open({{true, fromUtf8(photos)}, {true, L"Photos"}}));
    EXPECT_EQ(std::vector<std::wstring>{configMessage(IDS_CONFIG_NOT_CREATED)}, shownMessages());
    EXPECT_EQ((std::vector<std::string>{"music.xml", "photos.xml"}), scratchNames());
}

// A folder that is a file has no room for the new file either.
TEST_F(Management, AFileBelowAFileIsToldNotCreated) {
    startWith(toUtf8(scratch.file(L"music.xml/plugins.ini")));
    EXPECT_EQ(0, open({{true, fromUtf8(photos)}, {true, L"Photos"}}));
    EXPECT_EQ(std::vector<std::wstring>{configMessage(IDS_CONFIG_NOT_CREATED)}, shownMessages());
    EXPECT_EQ((std::vector<std::string>{"music.xml", "photos.xml"}), scratchNames());
}

}  // namespace
