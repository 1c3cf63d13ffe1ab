// Drives dialogs of this process from a thread of the test, as a user would
// through window messages, while the test's own thread sits in the modal call.
// Every wait has a time limit: a dialog that never comes fails the test and
// hangs nothing.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace dialogs {

enum : DWORD { DefaultWait = 10000 };  // milliseconds

// Whether this program can make a window at all: Wine cannot when the
// prefix's desktop process was started without a display (DISPLAY unset).
bool canMakeWindows();

// Lets Wine manage this program's windows itself: the virtual display has no
// window manager, and for a managed window Wine waits two seconds at every
// hide for one to answer; its own windows also get Wine's frames and
// captions. Call before the first window; this program's key under Wine's
// AppDefaults only.
void letWineManageWindows();

// A visible top-level dialog (class #32770) of this process with this title
// (any title when null), other than `except`; null when none came in time.
HWND waitForDialog(const wchar_t* title, DWORD timeout = DefaultWait, HWND except = nullptr);
// True once the window is destroyed; false when it still is after `timeout`.
bool waitClosed(HWND window, DWORD timeout = DefaultWait);
// Polls `done` until it is true or the time runs out; its last answer.
bool waitUntil(const std::function<bool()>& done, DWORD timeout = DefaultWait);

std::wstring windowText(HWND window);
std::wstring controlText(HWND dialog, int id);
bool setControlText(HWND dialog, int id, const std::wstring& text);
bool isEnabled(HWND dialog, int id);

// List boxes: the rows and the selection, which a click would change and tell
// the dialog of (LBN_SELCHANGE). Reads are answered at once; selectRow and
// press are posted and take effect in their order, so a read that follows
// them waits (waitUntil) for what they do.
int rowCount(HWND dialog, int listId);
std::wstring rowText(HWND dialog, int listId, int row);
int selectedRow(HWND dialog, int listId);
bool selectRow(HWND dialog, int listId, int row);

// Presses a button as a click does: posted, so that a button that opens
// another modal window does not hold this thread.
void press(HWND dialog, int id);

// The open-file dialog: the name into its file-name field, then Open.
void chooseInFileDialog(HWND fileDialog, const std::wstring& name);

// Cancels every visible dialog of this process; how many there were.
int cancelAllDialogs();

// Copies the window as the screen shows it, frame included, into a 24-bit
// BMP file; false when anything fails.
bool captureWindow(HWND window, const std::wstring& bmpFile);

}  // namespace dialogs

// Runs `steps` on a thread of its own, started at once, while the test's
// thread shows the modal dialog. finish() (also run by the destructor) waits
// for the steps and for the modal call to have returned: when the dialogs are
// still open after `limit`, they are cancelled, so the test fails but ends.
struct DialogScript {
    explicit DialogScript(std::function<void()> steps, DWORD limit = 5000);
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Call once the modal call has returned.
    void finish();

  private:
    static DWORD WINAPI run(void* script);
    std::function<void()> steps;
    DWORD limit;
    HANDLE returned;  // set by finish()
    HANDLE thread;
};

// The built plug-in loaded as data, for its dialogs and strings.
struct PluginResources {
    HMODULE module;
    PluginResources();
    ~PluginResources();
    PluginResources(const PluginResources&) = delete;
    PluginResources& operator=(const PluginResources&) = delete;
};
