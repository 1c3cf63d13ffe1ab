// The host's request callback: questions and messages shown by the host in
// its own style. Hosts may pass none; then the plug-in asks nothing.
#pragma once

#include "platform/platform.h"

// The callbacks FsInitW and FsInit are given (stdcall on Windows). `returnedText` holds
// the default on entry and the answer on return; TRUE when the user confirmed.
typedef BOOL(WINAPI* RequestProcW)(int pluginNumber, int requestType, WCHAR* title, WCHAR* text,
                                   WCHAR* returnedText, int maxLength);
typedef BOOL(WINAPI* RequestProcA)(int pluginNumber, int requestType, char* title, char* text,
                                   char* returnedText, int maxLength);

// The progress callbacks: a result of 1 means the user aborted.
typedef int(WINAPI* ProgressProcW)(int pluginNumber, WCHAR* sourceName, WCHAR* targetName, int percentDone);
typedef int(WINAPI* ProgressProcA)(int pluginNumber, char* sourceName, char* targetName, int percentDone);

enum : int {
    RequestAnyText = 0,
    RequestMessage = 8,   // a message with OK
    RequestYesNo = 9,
    RequestOkCancel = 10,
};

struct HostRequests {
    int pluginNumber;
    RequestProcW wide;    // null when the host gave none
    RequestProcA narrow;  // null when the host gave none
    ProgressProcW progressWide;    // null when the host gave none
    ProgressProcA progressNarrow;  // null when the host gave none

    // Asks for a line of text; `text` (of `capacity` units) holds the default
    // on entry and the answer on return, always terminated. Through the wide
    // callback, else the narrow one in the narrow encoding; with neither, true
    // and the default kept. False when the user cancelled (text unchanged).
    bool askText(const WCHAR* title, const WCHAR* prompt, WCHAR* text, int capacity) const;
    // Shows a message with OK through a callback; with none, a message box
    // owned by `owner` (the host's window or the plug-in's own dialog), and
    // nothing when owner is null. True when the message was shown.
    bool showMessage(HWND owner, const WCHAR* title, const WCHAR* text) const;
    // Shows string `id` of `resources` as a message under the plug-in's name;
    // a "%s" in it stands for `detail` (a file's name), when one is given.
    bool showText(HWND owner, HMODULE resources, UINT id, const WCHAR* detail = nullptr) const;
    // The same with "%1" to "%9" in it standing for details[0] to [count - 1].
    bool showTextWith(HWND owner, HMODULE resources, UINT id, const WCHAR* const* details, int count) const;
    // Tells the host how far a long operation on `source` has come; true
    // when the user aborted it. Without a callback nothing is shown and
    // nothing can be aborted.
    bool showProgress(const WCHAR* source, int percent) const;
};

// Zero when the library is loaded: no callbacks. FsInitW sets pluginNumber
// and wide, FsInit pluginNumber and narrow.
extern HostRequests hostRequests;
