// Window messages that stand in for a user at the dialogs of this process.
#include "dialog_driver.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "plugin_host.h"

namespace dialogs {

namespace {

// Milliseconds between two looks at a condition, so a wait can run over its limit by about this
// much.
enum : DWORD { PollInterval = 20 };

bool ofThisProcess(HWND window) {
    // Stays 0 when the window is already gone, which matches no running program's id.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

// The visible dialogs of this process, in the order the system lists them.
std::vector<HWND> visibleDialogs() {
    std::vector<HWND> found;
    // Each window found is the starting point for the next search; a null parent means the
    // desktop's top-level windows.
    for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, L"#32770", nullptr));) {
        if (ofThisProcess(window) && IsWindowVisible(window)) found.push_back(window);
    }
    return found;
}

}  // namespace

bool canMakeWindows() {
    // The probe lacks WS_VISIBLE, so nothing appears on the screen.
    HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!window) return false;
    DestroyWindow(window);
    return true;
}

void letWineManageWindows() {
    wchar_t program[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A length of MAX_PATH means the path was cut, and the program name at its end could be wrong.
    if (length == 0 || length >= MAX_PATH) return;
    const wchar_t* name = program;
    for (const wchar_t* at = program; *at; ++at)
        if (*at == L'\\' || *at == L'/') name = at + 1;
    std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
    HKEY options = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &options,
                        nullptr) != ERROR_SUCCESS)
        return;
    // The size is in bytes and includes the terminator, hence two characters for "N".
    RegSetValueExW(options, L"Managed", 0, REG_SZ, (const BYTE*)L"N", 2 * sizeof(wchar_t));
    RegCloseKey(options);
}

bool waitUntil(const std::function<bool()>& done, DWORD timeout) {
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 0x20 ms. The condition is asked once more, so that a change at the last moment still
        // counts.
        if (GetTickCount() - start >= timeout) return done();
        Sleep(PollInterval);
    }
}

HWND waitForDialog(const wchar_t* title, DWORD timeout, HWND except) {
    HWND found = nullptr;
    waitUntil(
        [&] {
            for (HWND window : visibleDialogs()) {
                // The loop does not stop at a match, so with several matching dialogs the last one
                // listed wins. `except` lets a caller wait for a second dialog while the first is
                // still open.
                if (window != except && (!title || windowText(window) == title)) found = window;
            }
            return found != nullptr;
        },
        timeout);
    return found;
}

bool waitClosed(HWND window, DWORD timeout) {
    // A window that is merely hidden still counts as open.
    return waitUntil([&] { return !IsWindow(window); }, timeout);
}

std::wstring windowText(HWND window) {
    wchar_t text[1024];
    // Same process, other thread: the window's thread answers WM_GETTEXT.
    int length = GetWindowTextW(window, text, 1024);
    // At most 1023 characters are returned; a missing window or a failed call gives an empty
    // string.
    return std::wstring(text, length > 0 ? length : 0);
}

std::wstring controlText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

bool setControlText(HWND dialog, int id, const std::wstring& text) {
    HWND control = GetDlgItem(dialog, id);
    // Sent, not posted: the text is in place on return, but the dialog's thread must be handling
    // messages or this call blocks.
    return control && SendMessageW(control, WM_SETTEXT, 0, (LPARAM)text.c_str());
}

bool isEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

int rowCount(HWND dialog, int listId) {
    return (int)SendDlgItemMessageW(dialog, listId, LB_GETCOUNT, 0, 0);
}

std::wstring rowText(HWND dialog, int listId, int row) {
    LRESULT length = SendDlgItemMessageW(dialog, listId, LB_GETTEXTLEN, row, 0);
    // The marker tells a row that does not exist from a row with empty text.
    if (length == LB_ERR) return L"<no row>";
    std::wstring text((size_t)length + 1, L'\0');
    length = SendDlgItemMessageW(dialog, listId, LB_GETTEXT, row, (LPARAM)&text[0]);
    // Drops the room kept for the terminator, and goes by the second answer because LB_GETTEXTLEN
    // may report more than the text needs. A row that vanished between the two messages gives an
    // empty string.
    text.resize(length == LB_ERR ? 0 : (size_t)length);
    return text;
}

int selectedRow(HWND dialog, int listId) {
    // LB_ERR, which is -1, when no row is selected.
    return (int)SendDlgItemMessageW(dialog, listId, LB_GETCURSEL, 0, 0);
}

// Posted, as press() is, so that the dialog sees both in the order given.
bool selectRow(HWND dialog, int listId, int row) {
    HWND list = GetDlgItem(dialog, listId);
    // A row of -1 would clear the selection, so negative rows are refused along with those past
    // the end.
    if (!list || row < 0 || row >= rowCount(dialog, listId)) return false;
    // LB_SETCURSEL does not notify the parent as a click does, so LBN_SELCHANGE is posted after
    // it. True means both were queued, not that the dialog has handled them.
    return PostMessageW(list, LB_SETCURSEL, row, 0) &&
           PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE), (LPARAM)list);
}

void press(HWND dialog, int id) {
    // The message goes straight to the dialog, so a disabled button does not stop it; ask
    // isEnabled() where that matters.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

void chooseInFileDialog(HWND fileDialog, const std::wstring& name) {
    // 0x47C is the file-name field of the explorer-style dialog.
    HWND field = GetDlgItem(fileDialog, 0x47C);
    EXPECT_NE(field, nullptr) << "the open-file dialog has no file-name field";
    // Sent, so the name is in the field before the posted IDOK is handled.
    SendMessageW(field, WM_SETTEXT, 0, (LPARAM)name.c_str());
    press(fileDialog, IDOK);
}

int cancelAllDialogs() {
    std::vector<HWND> open = visibleDialogs();
    // The innermost (last shown) first, so that each owner can end in turn.
    for (auto window = open.rbegin(); window != open.rend(); ++window) press(*window, IDCANCEL);
    // Counts the dialogs that were asked to close. The presses are only posted, so some may still
    // be open on return.
    return (int)open.size();
}

namespace {

// The screen's pixels of `area` as bottom-up 24-bit rows into `pixels`.
bool screenPixels(const RECT& area, BITMAPINFO& info, std::vector<BYTE>& pixels) {
    int width = area.right - area.left, height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return false;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    DWORD stride = ((DWORD)width * 3 + 3) & ~3u;
    info.bmiHeader.biSizeImage = stride * (DWORD)height;
    pixels.assign(info.bmiHeader.biSizeImage, 0);
    bool copied = false;
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HDC memory = CreateCompatibleDC(screen);
    // Made to match the screen, because a new memory context holds a monochrome bitmap and one
    // matching that would lose the colours.
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
        // GetDIBits requires that the bitmap is not selected into a device context, so it is taken
        // out before the rows are read.
        SelectObject(memory, previous);
        copied = copied && GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS) == height;
        DeleteObject(bitmap);
    }
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return copied;
}

}  // namespace

bool captureWindow(HWND window, const std::wstring& bmpFile) {
    RECT area;
    BITMAPINFO info;
    std::vector<BYTE> pixels;
    if (!GetWindowRect(window, &area) || !screenPixels(area, info, pixels)) return false;
    BITMAPFILEHEADER header;
    memset(&header, 0, sizeof header);
    header.bfType = 0x4D42;  // "BM"
    // The pixels follow both headers directly, at 14 + 40 = 54 bytes, since 24-bit images need no
    // colour table.
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + (DWORD)pixels.size();
    HANDLE file = CreateFileW(bmpFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Each write must succeed in full before the next is tried. A failure part way leaves an
    // incomplete file behind.
    bool ok = WriteFile(file, &header, sizeof header, &written, nullptr) && written == sizeof header &&
              WriteFile(file, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr) &&
              written == sizeof info.bmiHeader &&
              WriteFile(file, pixels.data(), (DWORD)pixels.size(), &written, nullptr) &&
              written == pixels.size();
    CloseHandle(file);
    return ok;
}

}  // namespace dialogs

DialogScript::DialogScript(std::function<void()> steps, DWORD limit)
    : steps(std::move(steps)), limit(limit) {
    // A manual-reset event, so it stays set once finish() signals it. It must exist before the
    // thread starts, because run() waits on it.
    returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread = returned ? CreateThread(nullptr, 0, run, this, 0, nullptr) : nullptr;
    EXPECT_NE(thread, nullptr) << "no thread for the dialog script, error " << GetLastError();
}

DWORD WINAPI DialogScript::run(void* parameter) {
    DialogScript* script = static_cast<DialogScript*>(parameter);
    script->steps();
    // The limit counts from the end of the steps, so slow steps do not use it up.
    DWORD start = GetTickCount();
    while (WaitForSingleObject(script->returned, 100) == WAIT_TIMEOUT) {
        if (GetTickCount() - start < script->limit) continue;
        int cancelled = dialogs::cancelAllDialogs();
        ADD_FAILURE() << "the dialog was still open after the script; cancelled " << cancelled;
        // Starts the limit afresh, so dialogs that survive the cancelling, or appear after it, are
        // cancelled again in the next round.
        start = GetTickCount();
    }
    return 0;
}

void DialogScript::finish() {
    // Makes a second call harmless, as when the destructor follows an explicit finish().
    if (!returned) return;
    SetEvent(returned);
    if (thread) {
        // Waits without a limit, so the steps themselves must come to an end. The thread uses this
        // object, which therefore has to outlive it.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
    CloseHandle(returned);
    returned = nullptr;
}

DialogScript::~DialogScript() { finish(); }

PluginResources::PluginResources() {
    // Loading as a data file runs none of the plug-in's code, not even DllMain.
    module = LoadLibraryExW(pluginPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(module, nullptr) << toUtf8(pluginPath()) << " error " << GetLastError();
}

PluginResources::~PluginResources() {
    if (module) FreeLibrary(module);
}
