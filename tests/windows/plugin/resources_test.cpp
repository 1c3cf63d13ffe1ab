// Reads the resources back from the built DLL: which types, names and
// languages it carries, the string texts, the pictures' sizes and colour
// depths, and the version numbers.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin_host.h"

#ifndef VEXAL1_VERSION_MAJOR
#error "the build passes the project's version numbers in"
#endif

namespace {

const WORD Neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
const WORD English = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033
const WORD German = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);        // 1031

// Resource type numbers (the RT_ macros are narrow in a build without UNICODE).
const WORD TypeBitmap = 2, TypeIcon = 3, TypeDialog = 5, TypeString = 6, TypeGroupIcon = 14,
           TypeVersion = 16;

#pragma pack(push, 2)
// The layout of an RT_GROUP_ICON resource.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
    GroupIconEntry entries[1];
};
#pragma pack(pop)

BOOL CALLBACK collectType(HMODULE, LPWSTR type, LONG_PTR list) {
    // Every type this DLL carries is numbered; a named one shows as 0xFFFF.
    ((std::vector<WORD>*)list)->push_back(IS_INTRESOURCE(type) ? (WORD)(ULONG_PTR)type : 0xFFFF);
    return TRUE;
}

BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
    ((std::vector<WORD>*)list)->push_back(IS_INTRESOURCE(name) ? (WORD)(ULONG_PTR)name : 0xFFFF);
    return TRUE;
}

BOOL CALLBACK collectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) {
    ((std::vector<WORD>*)list)->push_back(language);
    return TRUE;
}

std::vector<WORD> sorted(std::vector<WORD> values) {
    std::sort(values.begin(), values.end());
    return values;
}

std::string describe(const std::vector<WORD>& values) {
    std::string text;
    for (WORD value : values) text += std::to_string(value) + " ";
    return text;
}

// The DLL mapped as data: its resources without running its code.
struct ResourcesTest : ::testing::Test {
    HMODULE module = nullptr;

    void SetUp() override {
        module = LoadLibraryExW(pluginPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
    }

    // The bytes of one resource, or an empty string when it is missing.
    std::string resource(WORD type, WORD id, WORD language) {
        HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), language);
        if (!found) return std::string();
        HGLOBAL loaded = LoadResource(module, found);
        const char* bytes = (const char*)LockResource(loaded);
        return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
    }

    std::vector<WORD> names(WORD type) {
        std::vector<WORD> list;
        EnumResourceNamesW(module, MAKEINTRESOURCEW(type), collectName, (LONG_PTR)&list);
        return sorted(list);
    }

    std::vector<WORD> languages(WORD type, WORD id) {
        std::vector<WORD> list;
        EnumResourceLanguagesW(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), collectLanguage, (LONG_PTR)&list);
        return sorted(list);
    }
};

TEST_F(ResourcesTest, CarriesExactlyTheseTypesNamesAndLanguages) {
    std::vector<WORD> types;
    ASSERT_TRUE(EnumResourceTypesW(module, collectType, (LONG_PTR)&types));
    const std::vector<WORD> expectedTypes = {TypeBitmap, TypeIcon, TypeDialog, TypeString,
                                             TypeGroupIcon, TypeVersion};
    EXPECT_EQ(sorted(types), expectedTypes) << "types: " << describe(sorted(types));

    // Strings 1 to 15 live in block 1 (ids 0 to 15), the rules' messages in
    // blocks 2 and 3, the configuration writer's in blocks 3 and 4, the
    // not-opening catalog's and the search's in blocks 4 and 5, the default
    // column set's headers (80 to 83) in block 6; the catalogs dialog is 100,
    // its sub-dialog 101.
    struct Row {
        WORD type;
        const char* label;
        std::vector<WORD> names;
        std::vector<WORD> languages;
    };
    const Row rows[] = {
        {TypeString, "string", {1, 2, 3, 4, 5, 6}, {German, English}},
        {TypeDialog, "dialog", {100, 101}, {German, English}},
        {TypeBitmap, "bitmap", {1}, {Neutral}},
        {TypeGroupIcon, "icon group", {1, 2}, {Neutral}},
        {TypeVersion, "version", {1}, {Neutral}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(names(row.type), row.names) << describe(names(row.type));
        for (WORD id : row.names) {
            SCOPED_TRACE("resource " + std::to_string(id));
            EXPECT_EQ(languages(row.type, id), row.languages) << describe(languages(row.type, id));
        }
    }
}

// Splits a string block into its 16 length-prefixed strings.
std::vector<std::wstring> stringsOfBlock(const std::string& block) {
    std::vector<std::wstring> strings;
    const WCHAR* unit = (const WCHAR*)block.data();
    const WCHAR* end = unit + block.size() / sizeof(WCHAR);
    while (strings.size() < 16 && unit < end) {
        size_t length = *unit++;
        if (length > (size_t)(end - unit)) break;
        strings.push_back(std::wstring(unit, length));
        unit += length;
    }
    return strings;
}

TEST_F(ResourcesTest, StringBlockHoldsBothTextsInEachLanguage) {
    struct Row {
        WORD language;
        const WCHAR* rootName;
        const WCHAR* pseudoEntry;
    };
    const Row rows[] = {
        {English, L"Vexalon", L"New or existing catalog file"},
        {German, L"Vexalon", L"Neue oder vorhandene Katalog-Datei"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("language " + std::to_string(row.language));
        std::vector<std::wstring> strings = stringsOfBlock(resource(TypeString, 1, row.language));
        ASSERT_EQ(strings.size(), 16u);
        for (size_t id = 0; id < strings.size(); ++id) {
            SCOPED_TRACE("string " + std::to_string(id));
            // 10 to 15 are the dialogs' texts, which the dialog tests check.
            if (id >= 10) {
                EXPECT_FALSE(strings[id].empty());
                continue;
            }
            std::wstring expected = id == 1 ? row.rootName : id == 2 ? row.pseudoEntry : L"";
            EXPECT_EQ(strings[id], expected);
        }
    }
}

// The colours a 1-, 4- or 8-bit picture's palette holds.
DWORD paletteSize(const BITMAPINFOHEADER& header) {
    if (header.biBitCount > 8) return 0;
    return header.biClrUsed ? header.biClrUsed : 1u << header.biBitCount;
}

TEST_F(ResourcesTest, BitmapIs30By14WithSixteenColours) {
    std::string bitmap = resource(TypeBitmap, 1, Neutral);
    ASSERT_GE(bitmap.size(), sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER& header = *(const BITMAPINFOHEADER*)bitmap.data();
    EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(header.biWidth, 30);
    EXPECT_EQ(header.biHeight, 14);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 4);
    EXPECT_EQ(header.biCompression, (DWORD)BI_RGB);
    EXPECT_EQ(paletteSize(header), 16u);
    // Rows of 30 four-bit pixels take 16 bytes each.
    const size_t pixelsAt = sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD);
    ASSERT_EQ(bitmap.size(), pixelsAt + 14 * 16);

    // A picture, not a blank: several palette entries are in use.
    bool used[16] = {};
    for (size_t i = pixelsAt; i < bitmap.size(); ++i) {
        used[(unsigned char)bitmap[i] >> 4] = true;
        used[(unsigned char)bitmap[i] & 15] = true;
    }
    EXPECT_GE(std::count(used, used + 16, true), 4);
}

TEST_F(ResourcesTest, IconGroupsEachHoldOneImageOfTheirSizeAndDepth) {
    struct Row {
        WORD group;
        BYTE size;
        WORD bitCount;
        BYTE colourCount;  // in the group entry: 0 for more than 256 colours
        DWORD paletteColours;
    };
    const Row rows[] = {
        {1, 32, 24, 0, 0},
        {2, 16, 4, 16, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("icon group " + std::to_string(row.group));
        std::string group = resource(TypeGroupIcon, row.group, Neutral);
        ASSERT_EQ(group.size(), 6 + sizeof(GroupIconEntry));
        const GroupIconHeader& header = *(const GroupIconHeader*)group.data();
        EXPECT_EQ(header.reserved, 0);
        EXPECT_EQ(header.type, 1);  // icons, not cursors
        ASSERT_EQ(header.count, 1);
        const GroupIconEntry& entry = header.entries[0];
        EXPECT_EQ(entry.width, row.size);
        EXPECT_EQ(entry.height, row.size);
        EXPECT_EQ(entry.colourCount, row.colourCount);
        EXPECT_EQ(entry.planes, 1);
        EXPECT_EQ(entry.bitCount, row.bitCount);

        // The system picks this image for this size from the group.
        EXPECT_EQ(LookupIconIdFromDirectoryEx((BYTE*)group.data(), TRUE, row.size, row.size,
                                              LR_DEFAULTCOLOR),
                  entry.id);

        std::string image = resource(TypeIcon, entry.id, Neutral);
        ASSERT_EQ(image.size(), entry.bytesInResource);
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        const BITMAPINFOHEADER& bitmap = *(const BITMAPINFOHEADER*)image.data();
        EXPECT_EQ(bitmap.biWidth, row.size);
        EXPECT_EQ(bitmap.biHeight, 2 * row.size);  // colour rows, then the AND mask
        EXPECT_EQ(bitmap.biBitCount, row.bitCount);
        EXPECT_EQ(paletteSize(bitmap), row.paletteColours);
        size_t colourRow = (row.size * row.bitCount + 31) / 32 * 4;
        size_t maskRow = (row.size + 31) / 32 * 4;
        EXPECT_EQ(image.size(), sizeof(BITMAPINFOHEADER) + row.paletteColours * sizeof(RGBQUAD) +
                                    row.size * (colourRow + maskRow));

        // And the system makes an icon of it.
        HICON icon = CreateIconFromResourceEx((BYTE*)image.data(), image.size(), TRUE, 0x00030000,
                                              row.size, row.size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << "error " << GetLastError();
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP mask = {};
        EXPECT_TRUE(GetObjectW(info.hbmMask, sizeof(mask), &mask));
        EXPECT_EQ(mask.bmWidth, row.size);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

TEST_F(ResourcesTest, VersionComesFromTheProjectVersion) {
    std::wstring path = pluginPath();
    DWORD ignored = 0xdeadbeef;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "error " << GetLastError();
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", (void**)&fixed, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, (DWORD)MAKELONG(VEXAL1_VERSION_MINOR, VEXAL1_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, (DWORD)MAKELONG(0, VEXAL1_VERSION_PATCH));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, (DWORD)VFT_DLL);

    std::wstring expected = std::to_wstring(VEXAL1_VERSION_MAJOR) + L"." +
                            std::to_wstring(VEXAL1_VERSION_MINOR) + L"." +
                            std::to_wstring(VEXAL1_VERSION_PATCH);
    for (const WCHAR* key : {L"\\StringFileInfo\\040904B0\\FileVersion",
                             L"\\StringFileInfo\\040904B0\\ProductVersion"}) {
        SCOPED_TRACE(toUtf8(key));
        WCHAR* text = nullptr;
        ASSERT_TRUE(VerQueryValueW(info.data(), key, (void**)&text, &length));
        EXPECT_EQ(std::wstring(text), expected);
    }
}

// Sets the calling thread's UI language and locale for its lifetime.
//
// Windows picks string resources by the thread's UI language
// (SetThreadUILanguage). Wine 8 accepts SetThreadUILanguage but leaves
// GetThreadUILanguage and the resource lookup as they were; its lookup follows
// the thread's locale (SetThreadLocale), whose default comes from the Unix
// locale (LANG=de_DE.UTF-8 gives German). Both are set, so the test holds on both.
struct ThreadLanguage {
    LANGID previousLanguage;
    LCID previousLocale;

    explicit ThreadLanguage(LANGID language)
        : previousLanguage(GetThreadUILanguage()), previousLocale(GetThreadLocale()) {
        SetThreadUILanguage(language);
        SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
    }
    ~ThreadLanguage() {
        SetThreadLocale(previousLocale);
        SetThreadUILanguage(previousLanguage);
    }
};

std::wstring loadString(HMODULE module, UINT id) {
    WCHAR text[260];
    memset(text, 0xff, sizeof(text));
    int length = LoadStringW(module, id, text, 260);
    return std::wstring(text, length > 0 ? length : 0);
}

TEST_F(ResourcesTest, LoadStringFollowsTheThreadLanguage) {
    struct Row {
        LANGID language;
        const WCHAR* rootName;
        const WCHAR* pseudoEntry;
    };
    const Row rows[] = {
        {English, L"Vexalon", L"New or existing catalog file"},
        {German, L"Vexalon", L"Neue oder vorhandene Katalog-Datei"},
        {English, L"Vexalon", L"New or existing catalog file"},  // and back
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("language " + std::to_string(row.language));
        ThreadLanguage language(row.language);
        EXPECT_EQ(loadString(module, 1), row.rootName);
        EXPECT_EQ(loadString(module, 2), row.pseudoEntry);
        EXPECT_EQ(loadString(module, 3), L"");
    }
}

}  // namespace
