// The recording request callback and the shared name cases.
#include "recorded_requests.h"

#include <algorithm>

#include "host_text.h"
#include "catalog/catalog_rules.h"

std::vector<Request> requests;
std::deque<Answer> answers;

namespace {

std::wstring textOf(const WCHAR* units) {
    if (!units) return L"<null>";
    size_t length = 0;
    while (units[length]) ++length;
    return fromHostUnits(units, length);
}

// The answer in the host's units, cut to the buffer and terminated.
void giveAnswer(const std::wstring& text, WCHAR* returned, int maxLength) {
    if (!returned || maxLength <= 0) return;
    const HostUnits units = hostText(text);
    size_t count = std::min(units.size(), (size_t)maxLength - 1);
    for (size_t index = 0; index < count; ++index) returned[index] = units[index];
    returned[count] = 0;
}

}  // namespace

BOOL WINAPI requestW(int number, int type, WCHAR* title, WCHAR* text, WCHAR* returned, int maxLength) {
    requests.push_back({number, type, textOf(title), textOf(text),
                        returned && maxLength > 0 ? textOf(returned) : L""});
    if (type != 0) return TRUE;
    if (answers.empty()) return FALSE;
    Answer answer = answers.front();
    answers.pop_front();
    if (answer.confirm) giveAnswer(answer.text, returned, maxLength);
    return answer.confirm;
}

std::vector<std::wstring> shownMessages() {
    std::vector<std::wstring> shown;
    for (const Request& request : requests) {
        if (request.type == 8) shown.push_back(request.text);
    }
    return shown;
}

const std::vector<NameRuleCase>& nameRuleCases() {
    static const std::vector<NameRuleCase> cases = {
        {"equals, then cancel", {{true, L"a=b"}}, 0, {RuleNameHasEquals}, ""},
        {"equals, then mended", {{true, L"a=b"}, {true, L"Fine"}}, -2, {RuleNameHasEquals}, "Fine"},
        {"empty name", {{true, L""}}, 0, {RuleNameEmpty}, ""},
        {"starts with ;", {{true, L";x"}}, 0, {RuleNameBadStart}, ""},
        {"starts with [", {{true, L"[x]"}}, 0, {RuleNameBadStart}, ""},
        {"64 bytes", {{true, std::wstring(64, L'n')}}, 0, {RuleNameTooLong}, ""},
        {"22 characters of 3 bytes", {{true, std::wstring(22, L'\u20ac')}}, 0, {RuleNameTooLong}, ""},
        {"name taken", {{true, L"Music"}, {true, L"Other"}}, -2, {RuleNameTaken}, "Other"},
        // The same answer again: asking once more would not end. Told, so no
        // error for the host to add a message of its own to.
        {"name taken twice", {{true, L"Music"}, {true, L"Music"}}, 0, {RuleNameTaken, RuleNameTaken}, ""},
        // Read back, these would name another catalog than the one written.
        {"blank before, then cancel", {{true, L" Work"}}, 0, {RuleNameBlankEnds}, ""},
        {"blank after, then mended", {{true, L"Music "}, {true, L"Tunes"}}, -2, {RuleNameBlankEnds}, "Tunes"},
        {"63 bytes are fine", {{true, std::wstring(63, L'n')}}, -2, {}, std::string(63, 'n')},
        // No host shows a control character; half a surrogate pair is no text.
        {"tab inside, then mended", {{true, L"Old\tbackups"}, {true, L"Old backups"}}, -2, {RuleNameControl},
         "Old backups"},
        {"U+0001 inside", {{true, L"a\x01z"}}, 0, {RuleNameControl}, ""},
        {"escape inside", {{true, L"a\x1Bz"}}, 0, {RuleNameControl}, ""},
        {"DEL inside", {{true, L"a\x7Fz"}}, 0, {RuleNameControl}, ""},
        {"DEL at the end", {{true, L"az\x7F"}}, 0, {RuleNameControl}, ""},
        {"lone high surrogate", {{true, L"Work\xD800s"}}, 0, {RuleNameNotUtf8}, ""},
        {"lone low surrogate, then mended", {{true, L"Work\xDC00"}, {true, L"Work"}}, -2, {RuleNameNotUtf8}, "Work"},
        {"a whole pair is fine", {{true, L"Music \xD83C\xDFB5"}}, -2, {}, "Music \xF0\x9F\x8E\xB5"},
    };
    return cases;
}
