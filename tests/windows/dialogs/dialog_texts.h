// The texts the dialog tests look for, in the UI language the test runs in.
#pragma once

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <string>

struct DialogTexts {
    const wchar_t* catalogs;  // the catalogs dialog's title
    const wchar_t* add;       // the sub-dialog's title when adding
    const wchar_t* change;    // and when changing
    const wchar_t* choose;    // the open-file dialog's title
    const wchar_t* message;   // the title of rule messages
};

// Wine takes the UI language from the locale; VEXAL1_EXPECT_LANGUAGE says
// which one the test was started for, so that a locale that is not generated
// shows as a failure and not as English passing twice.
inline bool germanInterface() {
    return PRIMARYLANGID(GetThreadUILanguage()) == LANG_GERMAN;
}

inline const DialogTexts& dialogTexts() {
    static const DialogTexts english = {L"Catalogs", L"Add a catalog", L"Change the catalog",
                                        L"Choose a catalog file", L"Vexalon"};
    static const DialogTexts german = {L"Kataloge", L"Katalog hinzuf\u00fcgen", L"Katalog \u00e4ndern",
                                       L"Katalog-Datei w\u00e4hlen", L"Vexalon"};
    return germanInterface() ? german : english;
}

inline std::wstring resourceString(HMODULE module, UINT id) {
    const wchar_t* text = nullptr;
    int length = LoadStringW(module, id, (LPWSTR)&text, 0);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}
