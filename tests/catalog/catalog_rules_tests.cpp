// The rules for added and changed catalog lines, as a table of cases over a
// small list; every row names itself in its messages.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "catalog/catalog_rules.h"

namespace {

// Checks the rules by their results: a row gives the texts of a line and the one CatalogRule
// expected for them. listOf builds the list that a new or changed line is judged against; an index
// equal to its count means a new line, a lower one a change of that line. checkCatalogLine and
// checkCatalogPath judge lines being entered, checkReadLine applies fewer rules to lines read from
// the configuration. A check returns a single rule, so texts that break several also fix the order
// in which the rules are tried.
CatalogList listOf(std::initializer_list<const char*> names) {
    CatalogList list;
    memset(&list, 0xA5, sizeof list);  // bytes past the lines must not matter
    list.count = 0;
    for (const char* name : names) {
        CatalogLine& line = list.lines[list.count++];
        // strcpy checks no length, and the count above is not checked either: callers must pass
        // names that fit with their terminator, and no more of them than lines has room for.
        strcpy(line.name, name);
        strcpy(line.path, "C:\\catalogs\\a.xml");
    }
    return list;
}

const std::string Longest(63, 'n');
// 3 + 256 = 259 bytes, the longest path that is kept; with one more "p" it is too long.
const std::string LongestPath = "C:\\" + std::string(256, 'p');
// 21 three-byte characters: 63 bytes; one more is 66.
std::string euros(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\xE2\x82\xAC";
    return text;
}

// PathRulesAlone reuses this row but reads just what, path and expected, so index and name have no
// effect there.
struct Case {
    const char* what;
    int32_t index;  // -1: a new line (index == count)
    std::string name;
    std::string path;
    CatalogRule expected;
};

TEST(CatalogRules, NewAndChangedLines) {
    const CatalogList list = listOf({"Music", "Photos", "Old backups"});
    // Some rows fix the order of the rules: "AB" with a line feed at its end is reported for the
    // line break, "Work" with a trailing Ctrl+Z for its blank end and not as a control character.
    // The name ending in byte 0xA0 is kept, so the check of the ends must not take that byte, the
    // second half of a letter here, for a blank. Lengths count bytes: 22 euro signs are 22 * 3 =
    // 66 bytes and too long.
    const Case cases[] = {
        {"plain new line", -1, "Work", "D:\\work.xml", RuleKept},
        {"name of 63 bytes", -1, Longest, "D:\\w.xml", RuleKept},
        {"name of 64 bytes", -1, Longest + "n", "D:\\w.xml", RuleNameTooLong},
        {"63 bytes of UTF-8", -1, euros(21), "D:\\w.xml", RuleKept},
        {"66 bytes of UTF-8 in 22 characters", -1, euros(22), "D:\\w.xml", RuleNameTooLong},
        {"empty name", -1, "", "D:\\w.xml", RuleNameEmpty},
        {"equals inside", -1, "a=b", "D:\\w.xml", RuleNameHasEquals},
        {"equals at the end", -1, "ab=", "D:\\w.xml", RuleNameHasEquals},
        {"starts with ;", -1, ";Work", "D:\\w.xml", RuleNameBadStart},
        {"starts with [", -1, "[Work]", "D:\\w.xml", RuleNameBadStart},
        {"; later in the name", -1, "Work; old", "D:\\w.xml", RuleKept},
        {"[ later in the name", -1, "Work [old]", "D:\\w.xml", RuleKept},
        // What the section's reader would trim or cut: the name or path would
        // read back as another.
        {"leading blank", -1, " Work", "D:\\w.xml", RuleNameBlankEnds},
        {"trailing blank", -1, "Music ", "D:\\w.xml", RuleNameBlankEnds},
        {"leading tab", -1, "\tWork", "D:\\w.xml", RuleNameBlankEnds},
        {"trailing Ctrl+Z", -1, "Work\x1A", "D:\\w.xml", RuleNameBlankEnds},
        {"trailing form feed", -1, "Work\f", "D:\\w.xml", RuleNameBlankEnds},
        {"inner blank", -1, "Old backups 2", "D:\\w.xml", RuleKept},
        {"ends in a no-break space's last byte", -1, "Voil\xC3\xA0", "D:\\w.xml", RuleKept},
        {"CR LF in the name", -1, "A\r\nB", "D:\\w.xml", RuleNameLineBreak},
        {"lone CR in the name", -1, "A\rB", "D:\\w.xml", RuleNameLineBreak},
        {"LF at the name's end", -1, "AB\n", "D:\\w.xml", RuleNameLineBreak},
        {"lone CR inside the path", -1, "Work", "D:\\a\rb.xml", RulePathLineBreak},
        {"LF inside the path", -1, "Work", "D:\\a.xml\n[x]", RulePathLineBreak},
        {"path with a leading blank", -1, "Work", " D:\\w.xml", RulePathBlankEnds},
        {"path with a trailing tab", -1, "Work", "D:\\w.xml\t", RulePathBlankEnds},
        {"path with inner blanks", -1, "Work", "D:\\old backups.xml", RuleKept},
        {"name taken", -1, "Photos", "D:\\w.xml", RuleNameTaken},
        {"name taken by the last line", -1, "Old backups", "D:\\w.xml", RuleNameTaken},
        {"other case is another name", -1, "photos", "D:\\w.xml", RuleKept},
        {"empty path", -1, "Work", "", RulePathEmpty},
        {"path of 259 bytes", -1, "Work", LongestPath, RuleKept},
        {"path of 260 bytes", -1, "Work", LongestPath + "p", RulePathTooLong},
        {"name checked before path", -1, "", "", RuleNameEmpty},
        {"change keeps its own name", 1, "Photos", "E:\\photos.xml", RuleKept},
        {"change to another's name", 1, "Music", "E:\\photos.xml", RuleNameTaken},
        {"change of the first line", 0, "Sounds", "E:\\m.xml", RuleKept},
        {"change with a broken path", 2, "Old backups", LongestPath + "p", RulePathTooLong},
        {"index past the end", 4, "Work", "D:\\w.xml", RuleTooMany},
        {"negative index", -2, "Work", "D:\\w.xml", RuleTooMany},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // -1 becomes list.count, here 3, the index of a new line. Other values pass through
        // unchanged, so 4 and -2 reach the check as they are and are refused.
        int32_t index = row.index == -1 ? list.count : row.index;
        EXPECT_EQ(checkCatalogLine(list, index, row.name.c_str(), row.path.c_str()), row.expected);
    }
}

TEST(CatalogRules, AtMostTenCatalogs) {
    CatalogList list = listOf({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    // Nine lines leave index 9 for a tenth, which is kept. The check judges but does not store, so
    // the test adds the line itself; index 10 is then refused, although its name and path are
    // fine.
    EXPECT_EQ(checkCatalogLine(list, list.count, "10", "D:\\10.xml"), RuleKept);
    strcpy(list.lines[list.count].name, "10");
    strcpy(list.lines[list.count].path, "D:\\10.xml");
    ++list.count;
    EXPECT_EQ(checkCatalogLine(list, list.count, "11", "D:\\11.xml"), RuleTooMany);
    // The lines of a full list can still be changed.
    EXPECT_EQ(checkCatalogLine(list, 9, "ten", "D:\\10.xml"), RuleKept);
    // The name "9" belongs to the line at index 8, so the line at index 9 may not take it, full
    // list or not.
    EXPECT_EQ(checkCatalogLine(list, 9, "9", "D:\\10.xml"), RuleNameTaken);
}

// The rules of the path alone are the path's rules of a whole line.
TEST(CatalogRules, PathRulesAlone) {
    const Case cases[] = {
        {"fine", 0, "", "D:\\w.xml", RuleKept},
        {"empty", 0, "", "", RulePathEmpty},
        {"259 bytes", 0, "", LongestPath, RuleKept},
        {"260 bytes", 0, "", LongestPath + "p", RulePathTooLong},
        {"lone CR", 0, "", "D:\\a\rb.xml", RulePathLineBreak},
        {"trailing blank", 0, "", "D:\\w.xml ", RulePathBlankEnds},
    };
    const CatalogList list = listOf({"Music"});
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(checkCatalogPath(row.path.c_str()), row.expected);
        // Index 1 is a new line after Music and "Work" breaks no rule, so the path alone decides
        // and both functions must agree.
        EXPECT_EQ(checkCatalogLine(list, 1, "Work", row.path.c_str()), row.expected);
    }
    EXPECT_EQ(checkCatalogPath(nullptr), RulePathEmpty);
}

TEST(CatalogRules, NullTextsReadAsEmpty) {
    const CatalogList list = listOf({"Music"});
    EXPECT_EQ(checkCatalogLine(list, 1, nullptr, "D:\\w.xml"), RuleNameEmpty);
    EXPECT_EQ(checkCatalogLine(list, 1, "Work", nullptr), RulePathEmpty);
    const CatalogList empty = listOf({});
    // With a count of 0 there is no line to compare with, and index 0 is the new line.
    EXPECT_EQ(checkCatalogLine(empty, 0, "Music", "D:\\m.xml"), RuleKept);
}

// Text that is not UTF-8, and control characters, in a name and in a path:
// each form is put inside the name and inside the path of a line, so that
// neither the trimmed ends nor the other rules decide.
struct TextCase {
    const char* what;
    std::string inside;
    // The order matters: the value is the index into the rule arrays of the tests below, so a new
    // verdict needs an entry at the same place in each of them.
    enum { Kept, NotUtf8, Control, LineBreak } verdict;
};

// Several rows stand on either side of a limit: U+10FFFF is kept and U+110000 is not, U+D7FF and
// U+E000 are kept and the surrogates between them are not. Some literals are split before a "b"
// because a hex escape runs on as long as hex digits follow, and b is one: unsplit, the letter
// would become part of the escape.
const TextCase TextCases[] = {
    {"ASCII", "abc", TextCase::Kept},
    {"U+0080, a C1 control, is UTF-8 and no C0", "\xC2\x80", TextCase::Kept},
    {"U+07FF", "\xDF\xBF", TextCase::Kept},
    {"U+0800", "\xE0\xA0\x80", TextCase::Kept},
    {"U+D7FF, below the surrogates", "\xED\x9F\xBF", TextCase::Kept},
    {"U+E000, above the surrogates", "\xEE\x80\x80", TextCase::Kept},
    {"U+FFFD", "\xEF\xBF\xBD", TextCase::Kept},
    {"U+10000", "\xF0\x90\x80\x80", TextCase::Kept},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", TextCase::Kept},
    {"stray continuation byte", "\x80", TextCase::NotUtf8},
    {"lone byte 0xAD", "Fo\xADtos", TextCase::NotUtf8},
    {"two-byte lead without its continuation", "caf\xC3x", TextCase::NotUtf8},
    {"three-byte sequence cut after two", "\xE2\x82x", TextCase::NotUtf8},
    {"four-byte sequence cut after three", "\xF0\x9F\x8Ex", TextCase::NotUtf8},
    {"overlong two bytes (C0)", "\xC0\xAF", TextCase::NotUtf8},
    {"overlong two bytes (C1)", "\xC1\xBF", TextCase::NotUtf8},
    {"overlong three bytes", "\xE0\x9F\xBF", TextCase::NotUtf8},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", TextCase::NotUtf8},
    {"high surrogate", "\xED\xA0\x80", TextCase::NotUtf8},
    {"low surrogate", "\xED\xBF\xBF", TextCase::NotUtf8},
    {"U+110000", "\xF4\x90\x80\x80", TextCase::NotUtf8},
    {"lead byte F5", "\xF5\x80\x80\x80", TextCase::NotUtf8},
    {"byte FF", "\xFF", TextCase::NotUtf8},
    {"U+0001", "a\x01" "b", TextCase::Control},
    {"tab", "a\tb", TextCase::Control},
    {"vertical tab", "a\vb", TextCase::Control},
    {"form feed", "a\fb", TextCase::Control},
    {"Ctrl+Z", "a\x1A" "b", TextCase::Control},
    {"escape", "a\x1B" "b", TextCase::Control},
    {"U+001F", "a\x1F" "b", TextCase::Control},
    {"DEL", "a\x7F" "b", TextCase::Control},
    {"line feed", "a\nb", TextCase::LineBreak},
    {"carriage return", "a\rb", TextCase::LineBreak},
};

TEST(CatalogRules, NamesAndPathsAreUtf8WithoutControlCharacters) {
    const CatalogList list = listOf({"Music"});
    const CatalogRule nameRules[] = {RuleKept, RuleNameNotUtf8, RuleNameControl, RuleNameLineBreak};
    const CatalogRule pathRules[] = {RuleKept, RulePathNotUtf8, RulePathControl, RulePathLineBreak};
    for (const TextCase& row : TextCases) {
        SCOPED_TRACE(row.what);
        // The text around the tested bytes keeps them off the ends, where a tab or form feed would
        // be reported as a blank end before the control characters are looked at.
        std::string name = "Work " + row.inside + " 1", path = "D:\\" + row.inside + ".xml";
        EXPECT_EQ(checkCatalogLine(list, 1, name.c_str(), "D:\\w.xml"), nameRules[row.verdict]) << "in the name";
        EXPECT_EQ(checkCatalogLine(list, 1, "Work", path.c_str()), pathRules[row.verdict]) << "in the path";
        EXPECT_EQ(checkCatalogPath(path.c_str()), pathRules[row.verdict]) << "in the path alone";
        // A name is checked before its path.
        EXPECT_EQ(checkCatalogLine(list, 1, name.c_str(), path.c_str()), nameRules[row.verdict]) << "in both";
    }
}

// A text that ends in a control character breaks the rule of blank ends
// first, as before; a text cut inside a character at its very end is no UTF-8.
TEST(CatalogRules, ControlCharactersAndCutCharactersAtTheEnds) {
    const CatalogList list = listOf({"Music"});
    // DEL does not count as a blank, so at either end it is reported as a control character; the
    // tab three checks further down does count and gives RuleNameBlankEnds.
    EXPECT_EQ(checkCatalogLine(list, 1, "Work\x7F", "D:\\w.xml"), RuleNameControl);
    EXPECT_EQ(checkCatalogLine(list, 1, "\x7FWork", "D:\\w.xml"), RuleNameControl);
    EXPECT_EQ(checkCatalogLine(list, 1, "Work\x01", "D:\\w.xml"), RuleNameControl);
    EXPECT_EQ(checkCatalogLine(list, 1, "Work\t", "D:\\w.xml"), RuleNameBlankEnds);
    EXPECT_EQ(checkCatalogLine(list, 1, "Caf\xC3", "D:\\w.xml"), RuleNameNotUtf8);
    EXPECT_EQ(checkCatalogLine(list, 1, "Work", "D:\\w\xE2\x82"), RulePathNotUtf8);
    EXPECT_EQ(checkCatalogLine(list, 1, "Work", "D:\\w\x1F"), RulePathControl);
}

// A line read from the configuration file is held only to the rules of its
// text: what the table does with the rest (cutting, empty texts, repeated
// names, blanks) stays as it was.
TEST(CatalogRules, ReadLinesAreHeldToTheRulesOfTheirText) {
    // The last entry is where read lines differ from entered ones: a line feed or carriage return
    // counts as a control character here, not as a line break.
    const CatalogRule nameRules[] = {RuleKept, RuleNameNotUtf8, RuleNameControl, RuleNameControl};
    const CatalogRule pathRules[] = {RuleKept, RulePathNotUtf8, RulePathControl, RulePathControl};
    for (const TextCase& row : TextCases) {
        SCOPED_TRACE(row.what);
        std::string name = "Work " + row.inside + " 1", path = "D:\\" + row.inside + ".xml";
        EXPECT_EQ(checkReadLine(name.c_str(), "D:\\w.xml"), nameRules[row.verdict]) << "in the name";
        EXPECT_EQ(checkReadLine("Work", path.c_str()), pathRules[row.verdict]) << "in the path";
        EXPECT_EQ(checkReadLine(name.c_str(), path.c_str()), nameRules[row.verdict]) << "in both";
    }
    EXPECT_EQ(checkReadLine("", ""), RuleKept);
    EXPECT_EQ(checkReadLine(nullptr, nullptr), RuleKept);
    EXPECT_EQ(checkReadLine(" Work ", " D:\\w.xml "), RuleKept);
    // checkCatalogLine reports this name for its blank end; without that rule the tab falls to the
    // control characters. In the same way ";Work", refused there for its start, is kept below.
    EXPECT_EQ(checkReadLine("Work\t", "D:\\w.xml"), RuleNameControl);
    EXPECT_EQ(checkReadLine(";Work", "D:\\w.xml"), RuleKept);
}

}  // namespace
