// Loading, start-up calls in the orders hosts use, the root name and the trace.
#include <gtest/gtest.h>
#include <string.h>

#include "plugin_host.h"

// Drives the plug-in through its exported calls and checks what a host can observe: return values,
// text written to buffers, root listings and lines recorded by a TraceCapture. Each test loads its
// own Plugin, so no test depends on calls made in another. A capture sees only what is traced
// during its lifetime, so its place before or after load() decides whether loading is part of the
// expected lines. The language tests read the names of the root's two built-in entries, since
// those are the texts that change with the language.
TEST(EntryPoints, DllMainTracesAttachAndDetachButNoThreads) {
    SKIP_UNLESS_WINDOWS("the shared object has no entry point that traces its loading");
    // Starts before load(), or the attach line would be missed.
    TraceCapture trace;
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    // Kept in a local because the expected lines are formatted after the unload.
    HMODULE module = plugin.module;
    // A thread that starts and ends gives Windows the occasion to call DllMain with 2 and 3. The
    // exact comparison below fails if either call is traced.
    runIdleThread();
    plugin.unload();
    EXPECT_EQ(trace.seen(), (std::vector<std::string>{traceFormatted("DllMain(%p,%d)\n", module, 1),
                                                     traceFormatted("DllMain(%p,%d)\n", module, 0)}));
}

TEST(EntryPoints, EveryTracedCallWritesItsLine) {
    ScratchDirectory scratch;
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    std::string config = scratch.writeConfig(std::vector<std::string>{"A=x"});
    // Begins after load(), so on Windows the attach line stays out of the exact list below.
    TraceCapture trace;
    // Arbitrary non-null addresses, there only to be recognised in the trace. Nothing here may
    // lead the plug-in to call through them.
    void* callbacks[3] = {(void*)0x1234, (void*)0x5678, (void*)0x9abc};
    EXPECT_EQ(plugin.FsInit(3, callbacks[0], callbacks[1], callbacks[2]), 0);
    EXPECT_EQ(plugin.FsInitW(-5, callbacks[0], callbacks[1], callbacks[2]), 0);
    plugin.configure(config);
    char name[32];
    EXPECT_EQ(plugin.FsGetDefRootName(name, sizeof name), 7);
    WIN32_FIND_DATAW record;
    HANDLE handle = plugin.findFirst(L"\\", &record);
    plugin.FsFindNextW(handle, &record);
    plugin.FsFindClose(handle);
    // A lookup that fails is traced just as one that succeeds: the line is expected although no
    // handle comes back.
    HANDLE missing = plugin.findFirst(L"\\Gr\u00fc\u00dfe\\\U0001F4BF", &record);
    EXPECT_EQ(missing, INVALID_HANDLE_VALUE);

    // FsInit and configure() have no line here, so a trace from either would break the comparison.
    // The handle is formatted after it was closed, which is fine as only its value is printed.
    std::vector<std::string> expected = {
        traceFormatted("%s(%d,%p,%p,%p)\n", "FsInitW", -5, callbacks[0], callbacks[1], callbacks[2]),
        traceFormatted("%s(%p,%d)\n", "FsGetDefRootName", name, (int)sizeof name),
        traceFormatted("%s(%s,%p)\n", "FsFindFirstW", tracedPath(L"\\").c_str(), &record),
        traceFormatted("%s(%p,%p)\n", "FsFindNextW", handle, &record),
        traceFormatted("%s(%p)\n", "FsFindClose", handle),
        // Characters beyond the ANSI code page show in the trace as UTF-8.
        traceFormatted("%s(%s,%p)\n", "FsFindFirstW", tracedPath(L"\\Gr\u00fc\u00dfe\\\U0001F4BF").c_str(), &record),
    };
    EXPECT_EQ(trace.seen(), expected);
}

TEST(EntryPoints, LongPathTraceIsCutToTheBuffer) {
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    // 3001 characters, far more than a trace line holds, so the cut falls inside the path and the
    // closing pointer and newline are lost.
    std::wstring path = L"\\" + std::wstring(3000, L'x');
    TraceCapture trace;
    WIN32_FIND_DATAW record;
    EXPECT_EQ(plugin.findFirst(path, &record), INVALID_HANDLE_VALUE);
    ASSERT_EQ(trace.seen().size(), 1u);
    EXPECT_EQ(trace.seen()[0].size(), 1023u);
    // The 15 characters are the 13 of "FsFindFirstW(" and the first two of the path: the cut takes
    // the end of the line, not its start.
    EXPECT_EQ(trace.seen()[0].compare(0, 15, "FsFindFirstW(" + tracedPath(L"\\x")), 0);
}

TEST(EntryPoints, RootNameIsCutToTheBufferSize) {
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    // The size counts the terminator, the result does not: a buffer of 8 just holds the 7 letters,
    // one of 4 gets "Vex" and returns 3.
    struct Row {
        int size;
        int copied;
        const char* text;
    } rows[] = {{64, 7, "Vexalon"}, {8, 7, "Vexalon"}, {4, 3, "Vex"}, {2, 1, "V"}};
    for (const Row& row : rows) {
        SCOPED_TRACE("buffer of " + std::to_string(row.size));
        char buffer[64];
        // A non-zero fill shows that the terminator is really written, and 0x7f compares equal
        // whether char is signed or not.
        memset(buffer, 0x7f, sizeof buffer);
        EXPECT_EQ(plugin.FsGetDefRootName(buffer, row.size), row.copied);
        EXPECT_STREQ(buffer, row.text);
        // The byte after the terminator must be untouched. For size 4 that is buffer[4], the first
        // one beyond the limit; for size 64 it is buffer[8], so the rest is not padded with zeros
        // either.
        EXPECT_EQ(buffer[row.copied + 1], 0x7f);
    }
}

// Hosts call in different orders; each must work.
TEST(EntryPoints, HostCallOrders) {
    ScratchDirectory scratch;
    std::string config = scratch.writeConfig(std::vector<std::string>{"A=x", "B=y"});
    {
        // Only the display name, then unloaded again.
        Plugin plugin;
        ASSERT_TRUE(plugin.load());
        char name[32];
        EXPECT_EQ(plugin.FsGetDefRootName(name, sizeof name), 7);
        EXPECT_STREQ(name, "Vexalon");
    }
    {
        // Parameters before and after both initialisations.
        Plugin plugin;
        ASSERT_TRUE(plugin.load());
        plugin.configure(config);
        EXPECT_EQ(plugin.FsInit(1, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(plugin.FsInitW(2, nullptr, nullptr, nullptr), 0);
        plugin.configure(config);
        // Two built-in entries plus A and B: configuring twice with the same file must not list
        // the catalogs twice.
        EXPECT_EQ(listAll(plugin, L"\\").records.size(), 4u);
    }
    {
        // Listings without any initialisation at all.
        Plugin plugin;
        ASSERT_TRUE(plugin.load());
        // Only the two built-in entries, as no catalogs were configured.
        EXPECT_EQ(listAll(plugin, L"\\").records.size(), 2u);
    }
}

// Run once with the default UI language and once with LANG=de_DE.UTF-8.
TEST(Language, PseudoEntryAndRootNameFollowTheUiLanguage) {
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    bool german = userLanguageIsGerman();
    const char* expectedLanguage = getenv("VEXAL1_EXPECT_LANGUAGE");
    // Ties the helper's answer to the language the run was started for: "de" demands German, any
    // other value demands that it is not. Without the variable, the test only shows that plug-in
    // and helper agree.
    if (expectedLanguage) EXPECT_EQ(german, strcmp(expectedLanguage, "de") == 0);
    char name[32];
    plugin.FsGetDefRootName(name, sizeof name);
    EXPECT_STREQ(name, "Vexalon");
    Listing listing = listAll(plugin, L"\\");
    ASSERT_EQ(listing.records.size(), 2u);
    EXPECT_EQ(nameOf(listing.records[0]),
              german ? L"Neue oder vorhandene Katalog-Datei" : L"New or existing catalog file");
    EXPECT_EQ(nameOf(listing.records[1]), german ? L"In Katalogen suchen" : L"Find in catalogs");
}

#ifndef _WIN32
// The language as gettext chooses it (checked against glibc's): LANGUAGE
// first, a list, unless the locale of messages is "C" or "POSIX"; then
// LC_ALL, LC_MESSAGES, LANG, the first that is not empty; a name's
// codeset and modifier do not count.
TEST(Language, ChosenFromTheEnvironmentAsGettextChoosesIt) {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // "fr:de" gives German because there are no French texts, while "fr:en:de" stops at English.
    // Empty items are skipped, as in "::de_CH.UTF-8", but a "C" in the list ends it. "dea_XX"
    // guards against comparing only the first two letters, and "C.UTF-8" does not count as "C".
    const struct {
        const char* values[4];  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG; null: unset
        bool german;
    } rows[] = {
        {{nullptr, nullptr, nullptr, "de_DE.UTF-8"}, true},
        {{nullptr, nullptr, nullptr, "de"}, true},
        {{nullptr, nullptr, nullptr, "de@euro"}, true},
        {{nullptr, nullptr, nullptr, "de_DE.UTF-8@euro"}, true},
        {{nullptr, nullptr, nullptr, "de_AT"}, true},
        {{nullptr, nullptr, nullptr, "dea_XX"}, false},
        {{nullptr, nullptr, nullptr, "en_US.UTF-8"}, false},
        {{nullptr, "", "", "de_DE.UTF-8"}, true},
        {{nullptr, "C", nullptr, "de_DE.UTF-8"}, false},
        {{nullptr, nullptr, "C", "de_DE.UTF-8"}, false},
        {{nullptr, nullptr, "de_DE.UTF-8", "C"}, true},
        {{nullptr, "de_DE.UTF-8", "C", "C"}, true},
        {{"de", nullptr, nullptr, "en_US.UTF-8"}, true},
        {{"de", nullptr, nullptr, "C.UTF-8"}, true},
        {{"de", nullptr, nullptr, "C"}, false},
        {{"de", nullptr, nullptr, "POSIX"}, false},
        {{"de", nullptr, nullptr, nullptr}, false},
        {{"de", "C", nullptr, "en_US.UTF-8"}, false},
        {{"fr:de", nullptr, nullptr, "en_US.UTF-8"}, true},
        {{"fr:en:de", nullptr, nullptr, "de_DE.UTF-8"}, false},
        {{"::de_CH.UTF-8", nullptr, nullptr, "en_US.UTF-8"}, true},
        {{"fr", nullptr, nullptr, "de_DE.UTF-8"}, false},  // none of ours: the original texts
        {{"C:de", nullptr, nullptr, "de_DE.UTF-8"}, false},
        {{"", nullptr, nullptr, "de_DE.UTF-8"}, true},
    };
    std::string saved[4];
    // Tells a variable that was unset from one that was empty, so that the end of the test can
    // restore either state.
    bool had[4];
    for (int i = 0; i < 4; ++i) {
        had[i] = getenv(names[i]) != nullptr;
        if (had[i]) saved[i] = getenv(names[i]);
    }
    // One loaded plug-in serves all rows, so it must look at the environment again for later
    // listings and not keep the language it found first.
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    for (const auto& row : rows) {
        std::string label;
        for (int i = 0; i < 4; ++i)
            if (row.values[i]) label += std::string(names[i]) + "=" + row.values[i] + " ";
        SCOPED_TRACE(label);
        // Every variable is set or removed for each row, so nothing carries over from the row
        // before. An empty string is set as such, which is a different case from unset.
        for (int i = 0; i < 4; ++i) {
            if (row.values[i]) setenv(names[i], row.values[i], 1);
            else unsetenv(names[i]);
        }
        Listing listing = listAll(plugin, L"\\");
        ASSERT_EQ(listing.records.size(), 2u);
        EXPECT_EQ(nameOf(listing.records[0]),
                  row.german ? L"Neue oder vorhandene Katalog-Datei" : L"New or existing catalog file");
        EXPECT_EQ(nameOf(listing.records[1]), row.german ? L"In Katalogen suchen" : L"Find in catalogs");
    }
    // Later tests in the same process read the same environment, so it is put back as it was.
    for (int i = 0; i < 4; ++i) {
        if (had[i]) setenv(names[i], saved[i].c_str(), 1);
        else unsetenv(names[i]);
    }
}
#endif

TEST(Language, ThreadLanguageSelectsGermanStrings) {
    Plugin plugin;
    ASSERT_TRUE(plugin.load());
    Listing inGerman, inEnglish;
    {
        // The choice lasts for its block only. Both listings come from the same loaded plug-in, so
        // the second would still be German if the language were settled once.
        LanguageChoice german(true);
        inGerman = listAll(plugin, L"\\");
    }
    {
        LanguageChoice english(false);
        inEnglish = listAll(plugin, L"\\");
    }
    // The names are compared after both choices have ended, so the records must already hold the
    // text chosen at listing time.
    ASSERT_EQ(inGerman.records.size(), 2u);
    ASSERT_EQ(inEnglish.records.size(), 2u);
    EXPECT_EQ(nameOf(inGerman.records[0]), L"Neue oder vorhandene Katalog-Datei");
    EXPECT_EQ(nameOf(inEnglish.records[0]), L"New or existing catalog file");
    EXPECT_EQ(nameOf(inGerman.records[1]), L"In Katalogen suchen");
    EXPECT_EQ(nameOf(inEnglish.records[1]), L"Find in catalogs");
}
