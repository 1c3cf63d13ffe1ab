// The host's request callback as the management tests give it: it records
// every question and message the plug-in sends, in order, and answers the
// text questions from a queue. The same on both platforms, so the cases of
// "open" on the pseudo-entry are shared by the Windows and the Linux suites.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "plugin_exports.h"

// What the plug-in asked, in order.
struct Request {
    int number;
    int type;
    std::wstring title;
    std::wstring text;
    std::wstring offered;  // returnedText on entry
};
// The answer to one text question: confirmed with `text`, or cancelled.
struct Answer {
    bool confirm;
    std::wstring text;
};
extern std::vector<Request> requests;
extern std::deque<Answer> answers;  // for text questions; none left: the user cancels

// The wide callback that FsInitW is given.
BOOL WINAPI requestW(int number, int type, WCHAR* title, WCHAR* text, WCHAR* returned, int maxLength);

// The messages shown (requests of type 8), in order.
std::vector<std::wstring> shownMessages();

struct Plugin;
// "open" on the root's entry that searches, answered with `pattern`, as a
// host does it once FsInitW has been given requestW: the path of the results
// folder the plug-in sends the host to, written the Windows way
// ("\\Found (2) mp3"); empty when the search left no folder.
std::wstring searchCatalogsFor(Plugin& plugin, const std::wstring& pattern);

// A name the plug-in asks for after the catalog file, with the rules it
// breaks (CatalogRule values, in the order their messages show), the result
// of "open" and the name written (empty: the file stays as it was).
struct NameRuleCase {
    const char* row;
    std::vector<Answer> answers;
    int result;
    std::vector<int> rules;
    std::string added;

    // The configuration file after the case, from the file `before` it and
    // the catalog file's `path`: the line appended, or nothing changed.
    std::string fileAfter(const std::string& before, const std::string& path) const {
        return added.empty() ? before : before + added + "=" + path + "\r\n";
    }
};
const std::vector<NameRuleCase>& nameRuleCases();
