// Questions and messages through the host's request callback.
#include "plugin/host_requests.h"

#include <stdlib.h>
#include <string.h>

#include "plugin/plugin_text.h"
#include "res/resource_ids.h"

// Sends each question, message and progress report along one route: the wide callback when it is
// set, else the narrow one with converted texts. With neither, a question keeps its default, a
// message goes to a message box if there is an owner, and progress reports no abort. The object
// defined here is shared state: FsInitW and FsInit fill in its pointers and the methods only read
// them. showText and showTextWith build their text from string resources and end in showMessage,
// so they follow the same route.
HostRequests hostRequests;

namespace {

// The callbacks take writable texts; a host may write into them, so they get copies.
enum : int { ShownTextUnits = 1024 };

// A text is cut to 1023 units and its terminator; null gives an empty one, which showProgress
// passes as the target.
struct WideCopy {
    WCHAR text[ShownTextUnits];
    explicit WideCopy(const WCHAR* from) {
        text[0] = 0;
        if (from) os::copyUnits(text, from, ShownTextUnits);
    }
};

// A conversion that fails leaves an empty text, so the host does not get half-converted bytes.
struct AnsiCopy {
    char text[ShownTextUnits * 2];
    explicit AnsiCopy(const WCHAR* from) {
        text[0] = 0;
        if (from && os::utf16ToHostCodePage(from, -1, text, sizeof text, nullptr) <= 0)
            text[0] = 0;
        text[sizeof text - 1] = 0;
    }
};

// The narrow question: the default and the answer in the ANSI code page, in a
// buffer of two bytes per unit so that double-byte code pages fit.
bool askNarrow(const HostRequests& requests, const WCHAR* title, const WCHAR* prompt, WCHAR* text,
               int capacity) {
    // A capacity of 260 units gives 520 bytes, which is also the limit told to the host.
    int bytes = capacity * 2;
    char* answer = static_cast<char*>(malloc((size_t)bytes));
    if (!answer) return false;
    if (os::utf16ToHostCodePage(text, -1, answer, bytes, nullptr) <= 0) answer[0] = 0;
    AnsiCopy narrowTitle(title), narrowPrompt(prompt);
    bool confirmed = requests.narrow(requests.pluginNumber, RequestAnyText, narrowTitle.text,
                                     narrowPrompt.text, answer, bytes) != FALSE;
    // The host may have filled the buffer to its end, and the conversion below looks for a
    // terminator.
    answer[bytes - 1] = 0;
    if (confirmed) {
        // An answer that does not fit is not cut into another name.
        WCHAR* converted = static_cast<WCHAR*>(malloc((size_t)capacity * sizeof(WCHAR)));
        // Converting into a second buffer keeps the caller's default intact when the conversion or
        // the allocation fails; both count as not confirmed.
        confirmed = converted && os::hostCodePageToUtf16(answer, -1, converted, capacity) > 0;
        if (confirmed) memcpy(text, converted, (size_t)capacity * sizeof(WCHAR));
        free(converted);
    }
    free(answer);
    return confirmed;
}

}  // namespace

bool HostRequests::askText(const WCHAR* title, const WCHAR* prompt, WCHAR* text, int capacity) const {
    if (!text || capacity <= 0) return false;
    // The default must end within the buffer before askNarrow converts it with length -1.
    text[capacity - 1] = 0;
    if (wide) {
        WideCopy wideTitle(title), widePrompt(prompt);
        bool confirmed = wide(pluginNumber, RequestAnyText, wideTitle.text, widePrompt.text, text, capacity) != FALSE;
        text[capacity - 1] = 0;
        return confirmed;
    }
    if (narrow) return askNarrow(*this, title, prompt, text, capacity);
    return true;
}

bool HostRequests::showMessage(HWND owner, const WCHAR* title, const WCHAR* text) const {
    if (wide) {
        WideCopy wideTitle(title), wideText(text);
        WCHAR none[1] = {0};
        wide(pluginNumber, RequestMessage, wideTitle.text, wideText.text, none, 0);
    } else if (narrow) {
        AnsiCopy narrowTitle(title), narrowText(text);
        char none[1] = {0};
        narrow(pluginNumber, RequestMessage, narrowTitle.text, narrowText.text, none, 0);
    } else if (owner) {
        os::showMessageBox(owner, title, text);
    } else {
        return false;
    }
    return true;
}

bool HostRequests::showText(HWND owner, HMODULE resources, UINT id, const WCHAR* detail) const {
    WCHAR title[128], format[512], text[ShownTextUnits];
    loadText(resources, IDS_ROOT_NAME, title, 128);
    loadText(resources, id, format, 512);
    const WCHAR* slot = detail ? os::findUnits(format, WIDE("%s")) : nullptr;
    if (!slot) return showMessage(owner, title, format);
    // Before, the detail, after: each cut to what is left of the buffer.
    int before = (int)(slot - format);
    // With "%s" at index 5 the limit is 6: five units and a terminator, which the detail then
    // overwrites. The detail itself is not searched, so a "%s" in a file name stays as it is.
    os::copyUnits(text, format, before + 1);
    os::copyUnits(text + before, detail, ShownTextUnits - before);
    int length = os::unitLength(text);
    os::copyUnits(text + length, slot + 2, ShownTextUnits - length);
    return showMessage(owner, title, text);
}

bool HostRequests::showTextWith(HWND owner, HMODULE resources, UINT id, const WCHAR* const* details,
                                int count) const {
    WCHAR title[128], format[512], text[ShownTextUnits];
    loadText(resources, IDS_ROOT_NAME, title, 128);
    loadText(resources, id, format, 512);
    int used = 0;
    for (const WCHAR* at = format; *at && used < ShownTextUnits - 1;) {
        // "%2" gives slot 1. With a count of 2, "%3" gives slot 2, which is out of range, so its
        // characters are copied as they stand.
        int slot = at[0] == '%' && at[1] >= '1' && at[1] <= '9' ? at[1] - '1' : -1;
        if (slot < 0 || slot >= count) {
            text[used++] = *at++;
            continue;
        }
        os::copyUnits(text + used, details[slot] ? details[slot] : WIDE(""), ShownTextUnits - used);
        used = os::unitLength(text);
        at += 2;
    }
    text[used] = 0;
    return showMessage(owner, title, text);
}

bool HostRequests::showProgress(const WCHAR* source, int percent) const {
    if (progressWide) {
        WideCopy wideSource(source), none(nullptr);
        // Only a result of exactly 1 aborts; other nonzero values let the operation go on.
        return progressWide(pluginNumber, wideSource.text, none.text, percent) == 1;
    }
    if (progressNarrow) {
        AnsiCopy narrowSource(source), none(nullptr);
        return progressNarrow(pluginNumber, narrowSource.text, none.text, percent) == 1;
    }
    return false;
}
