// The catalogs dialog, its sub-dialog for one catalog, and the open-file dialog.
#include "plugin/catalog_dialog.h"

#include <commdlg.h>
#include <string.h>

#include "plugin/host_requests.h"
#include "plugin/plugin_text.h"
#include "res/resource_ids.h"

namespace {

// Edits hold more than a line may, so that an over-long text reaches the rule
// and its message instead of being cut quietly.
enum : int { EditUnits = 1024, Utf8Bytes = EditUnits * 3 + 1 };

// comdlg32, loaded only while the open-file dialog is up: most sessions never
// show it, and as an import it would be loaded (with all it brings) at every
// load of the plug-in; under Wine each load and unload of it also keeps a handle.
struct CommonDialogs {
    typedef BOOL(WINAPI* GetOpenFileNameProc)(OPENFILENAMEW*);
    typedef DWORD(WINAPI* ExtendedErrorProc)();
    HMODULE module = nullptr;
    GetOpenFileNameProc getOpenFileName = nullptr;
    ExtendedErrorProc extendedError = nullptr;

    bool load() {
        module = LoadLibraryW(L"comdlg32.dll");
        if (!module) return false;
        getOpenFileName = reinterpret_cast<GetOpenFileNameProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "GetOpenFileNameW")));
        extendedError = reinterpret_cast<ExtendedErrorProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "CommDlgExtendedError")));
        return getOpenFileName && extendedError;
    }
    ~CommonDialogs() {
        if (module) FreeLibrary(module);
    }
};

// Name and file of one catalog: `line` holds the current ones on entry and
// the accepted ones when the dialog ends with IDOK.
struct LineDialog {
    HMODULE resources;
    const HostRequests* requests;
    const CatalogList* list;
    int32_t index;  // list->count when adding
    CatalogLine line;

    static INT_PTR CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void start(HWND window);
    void browse(HWND window);
    void accept(HWND window);
};

void LineDialog::start(HWND window) {
    WCHAR text[EditUnits];
    loadText(resources, index == list->count ? IDS_ADD_TITLE : IDS_CHANGE_TITLE, text, EditUnits);
    if (text[0]) SetWindowTextW(window, text);
    SendDlgItemMessageW(window, IDC_LINE_NAME, EM_LIMITTEXT, EditUnits - 1, 0);
    SendDlgItemMessageW(window, IDC_LINE_PATH, EM_LIMITTEXT, EditUnits - 1, 0);
    fromUtf8(line.name, text, EditUnits);
    SetDlgItemTextW(window, IDC_LINE_NAME, text);
    fromUtf8(line.path, text, EditUnits);
    SetDlgItemTextW(window, IDC_LINE_PATH, text);
}

// A chosen file replaces the path; an empty name takes the file's name.
void LineDialog::browse(HWND window) {
    WCHAR path[EditUnits];
    if (!GetDlgItemTextW(window, IDC_LINE_PATH, path, EditUnits)) path[0] = 0;
    if (!chooseCatalogFile(window, resources, *requests, path, EditUnits)) return;
    SetDlgItemTextW(window, IDC_LINE_PATH, path);
    WCHAR name[EditUnits];
    if (!GetDlgItemTextW(window, IDC_LINE_NAME, name, EditUnits) || !name[0]) {
        catalogNameFromPath(path, name, EditUnits);
        SetDlgItemTextW(window, IDC_LINE_NAME, name);
    }
}

// A broken rule keeps the dialog open with the field to mend in focus.
void LineDialog::accept(HWND window) {
    WCHAR text[EditUnits];
    char name[Utf8Bytes], path[Utf8Bytes];
    if (!GetDlgItemTextW(window, IDC_LINE_NAME, text, EditUnits)) text[0] = 0;
    toRuleUtf8(text, name, Utf8Bytes);
    if (!GetDlgItemTextW(window, IDC_LINE_PATH, text, EditUnits)) text[0] = 0;
    toRuleUtf8(text, path, Utf8Bytes);
    CatalogRule rule = checkCatalogLine(*list, index, name, path);
    if (rule != RuleKept) {
        requests->showText(window, resources, ruleText(rule));
        int field = isPathRule(rule) ? IDC_LINE_PATH : IDC_LINE_NAME;
        SendMessageW(window, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(window, field), TRUE);
        return;
    }
    lstrcpynA(line.name, name, sizeof line.name);
    lstrcpynA(line.path, path, sizeof line.path);
    EndDialog(window, IDOK);
}

INT_PTR CALLBACK LineDialog::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<LineDialog*>(lParam)->start(window);
        return TRUE;
    }
    LineDialog* dialog = reinterpret_cast<LineDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message != WM_COMMAND || !dialog) return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_LINE_BROWSE: dialog->browse(window); return TRUE;
    case IDOK: dialog->accept(window); return TRUE;
    case IDCANCEL: EndDialog(window, IDCANCEL); return TRUE;
    }
    return FALSE;
}

// The catalogs dialog works on a copy; only OK hands it back.
struct CatalogsDialog {
    HMODULE resources;
    const HostRequests* requests;
    CatalogList working;
    HWND window;

    static INT_PTR CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool command(WORD id, WORD code);
    HWND listBox() const { return GetDlgItem(window, IDC_CATALOG_LIST); }
    int32_t selected() const;
    void fill(int32_t select);
    void enableButtons();
    void edit(int32_t index);
    void remove(int32_t index);
    void move(int32_t index, int32_t by);
};

int32_t CatalogsDialog::selected() const {
    LRESULT row = SendMessageW(listBox(), LB_GETCURSEL, 0, 0);
    return row == LB_ERR || row < 0 || row >= working.count ? -1 : (int32_t)row;
}

// One row per catalog: the name, a tab, the file, and the line's mark
// after it when there is one.
void CatalogsDialog::fill(int32_t select) {
    HWND list = listBox();
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    enum : int { MarkUnits = 512, Gap = 3 };
    for (int32_t index = 0; index < working.count; ++index) {
        WCHAR row[EditUnits + Gap + MarkUnits];
        fromUtf8(working.lines[index].name, row, CatalogNameSize);
        int length = lstrlenW(row);
        row[length++] = L'\t';
        fromUtf8(working.lines[index].path, row + length, CatalogPathSize);
        length = lstrlenW(row);
        lineMark(resources, working.lines[index], row + length, EditUnits - length);
        WCHAR mark[MarkUnits];
        catalogLineMark(resources, working.lines[index], mark, MarkUnits);
        if (mark[0]) {
            length = lstrlenW(row);
            lstrcpyW(row + length, L"   ");
            lstrcpynW(row + length + Gap, mark, MarkUnits);
        }
        SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)row);
    }
    if (select >= working.count) select = working.count - 1;
    SendMessageW(list, LB_SETCURSEL, select, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    enableButtons();
}

void CatalogsDialog::enableButtons() {
    int32_t row = selected();
    EnableWindow(GetDlgItem(window, IDC_CHANGE), row >= 0);
    EnableWindow(GetDlgItem(window, IDC_REMOVE), row >= 0);
    EnableWindow(GetDlgItem(window, IDC_MOVE_UP), row > 0);
    EnableWindow(GetDlgItem(window, IDC_MOVE_DOWN), row >= 0 && row + 1 < working.count);
}

// Adds a line (index == count) or changes one, through the sub-dialog, which
// checks the rules itself. A full list says so before anything is asked.
void CatalogsDialog::edit(int32_t index) {
    if (index < 0) return;
    if (index >= CatalogSlots) {
        requests->showText(window, resources, ruleText(RuleTooMany));
        return;
    }
    LineDialog dialog = {resources, requests, &working, index, {}};
    if (index < working.count) dialog.line = working.lines[index];
    if (DialogBoxParamW(resources, MAKEINTRESOURCEW(IDD_CATALOG_LINE), window, LineDialog::proc,
                        (LPARAM)&dialog) != IDOK)
        return;
    working.lines[index] = dialog.line;
    if (index == working.count) ++working.count;
    fill(index);
}

void CatalogsDialog::remove(int32_t index) {
    if (index < 0) return;
    memmove(&working.lines[index], &working.lines[index + 1],
            (size_t)(working.count - index - 1) * sizeof(CatalogLine));
    --working.count;
    fill(index);
}

void CatalogsDialog::move(int32_t index, int32_t by) {
    int32_t to = index + by;
    if (index < 0 || to < 0 || to >= working.count) return;
    CatalogLine line = working.lines[index];
    working.lines[index] = working.lines[to];
    working.lines[to] = line;
    fill(to);
}

bool CatalogsDialog::command(WORD id, WORD code) {
    switch (id) {
    case IDC_CATALOG_LIST:
        if (code == LBN_DBLCLK) edit(selected());
        else if (code == LBN_SELCHANGE) enableButtons();
        return true;
    case IDC_ADD: edit(working.count); return true;
    case IDC_CHANGE: edit(selected()); return true;
    case IDC_REMOVE: remove(selected()); return true;
    case IDC_MOVE_UP: move(selected(), -1); return true;
    case IDC_MOVE_DOWN: move(selected(), 1); return true;
    case IDOK:
    case IDCANCEL: EndDialog(window, id); return true;
    }
    return false;
}

INT_PTR CALLBACK CatalogsDialog::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        CatalogsDialog* dialog = reinterpret_cast<CatalogsDialog*>(lParam);
        dialog->window = window;
        // The file column starts where the dialog's "File" heading does.
        INT tabStop = 90;
        SendMessageW(dialog->listBox(), LB_SETTABSTOPS, 1, (LPARAM)&tabStop);
        dialog->fill(0);
        return TRUE;
    }
    CatalogsDialog* dialog = reinterpret_cast<CatalogsDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message != WM_COMMAND || !dialog) return FALSE;
    return dialog->command(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
}

}  // namespace

bool chooseCatalogFile(HWND owner, HMODULE resources, const HostRequests&, WCHAR* path, DWORD capacity) {
    if (!path || capacity == 0) return false;
    // Type names and patterns, each ended by a zero, the list by another.
    WCHAR filter[256];
    WCHAR* at = filter;
    const WCHAR catalogs[] = L"*.xml;*.gz;*.bz2";
    const WCHAR all[] = L"*.*";
    loadText(resources, IDS_FILTER_CATALOGS, at, 96);
    at += lstrlenW(at) + 1;
    memcpy(at, catalogs, sizeof catalogs);
    at += lstrlenW(at) + 1;
    loadText(resources, IDS_FILTER_ALL, at, 64);
    at += lstrlenW(at) + 1;
    memcpy(at, all, sizeof all);
    at += lstrlenW(at) + 1;
    *at = 0;
    WCHAR title[128];
    loadText(resources, IDS_CHOOSE_TITLE, title, 128);

    WCHAR file[EditUnits];
    lstrcpynW(file, path, EditUnits);
    OPENFILENAMEW dialog;
    memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file;
    dialog.nMaxFile = EditUnits;
    dialog.lpstrTitle = title[0] ? title : nullptr;
    // No OFN_FILEMUSTEXIST: a cataloguing program may write the file later.
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    CommonDialogs dialogs;
    if (!dialogs.load()) return false;
    BOOL chosen = dialogs.getOpenFileName(&dialog);
    if (!chosen && dialogs.extendedError() == FNERR_INVALIDFILENAME) {
        // A current path the dialog cannot start from: start from nothing.
        file[0] = 0;
        chosen = dialogs.getOpenFileName(&dialog);
    }
    if (!chosen || (DWORD)lstrlenW(file) >= capacity) return false;
    lstrcpynW(path, file, (int)capacity);
    return true;
}

bool editCatalogs(HWND owner, HMODULE resources, const HostRequests& requests, CatalogList& list) {
    CatalogsDialog dialog;
    dialog.resources = resources;
    dialog.requests = &requests;
    dialog.working = list;
    dialog.window = nullptr;
    if (dialog.working.count < 0) dialog.working.count = 0;
    if (dialog.working.count > CatalogSlots) dialog.working.count = CatalogSlots;
    if (DialogBoxParamW(resources, MAKEINTRESOURCEW(IDD_CATALOGS), owner, CatalogsDialog::proc,
                        (LPARAM)&dialog) != IDOK)
        return false;
    list = dialog.working;
    return true;
}
