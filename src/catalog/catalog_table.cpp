// The catalog table and the one way a catalog file is opened.
#include "catalog/catalog_table.h"

#include "catalog/catalog_loading.h"

#include <shlwapi.h>
#include <string.h>

CatalogTable catalogTable;

enum : int { ConfigSectionSize = 4000, ConfigFileNameSize = 260 };

static void copyBounded(char* target, const char* source, int length, int capacity) {
    if (length > capacity - 1) length = capacity - 1;
    memcpy(target, source, length);
    target[length] = '\0';
}

void CatalogTable::readConfiguration(const char* configFile) {
    // The file's name is needed only for this one read, so it lives on the stack.
    char configFileName[ConfigFileNameSize];
    lstrcpynA(configFileName, configFile, ConfigFileNameSize);

    char section[ConfigSectionSize];
    section[0] = section[1] = '\0';
    GetPrivateProfileSectionA("vexal1", section, ConfigSectionSize, configFileName);

    int32_t slot = 0;
    for (const char* line = section; lstrlenA(line) != 0; line += lstrlenA(line) + 1) {
        // Lines past the tenth are ignored: the table has ten slots.
        if (slot == CatalogSlots) break;
        // A line without "=" is skipped, so no slot shows a stale name or path.
        const char* separator = StrChrA(line, '=');
        if (!separator) continue;
        CatalogEntry& entry = slots[slot++];
        copyBounded(entry.name, line, (int)(separator - line), sizeof entry.name);
        copyBounded(entry.path, separator + 1, lstrlenA(separator + 1), sizeof entry.path);
    }
    count = slot;
}

void CatalogTable::releaseAll() {
    for (int32_t slot = CatalogSlots - 1; slot >= 0; --slot) release(slots[slot]);
}

FileHandle CatalogEntry::openFile() const {
    // A path of at most 259 UTF-8 bytes never needs more than 260 UTF-16 units.
    WCHAR widePath[sizeof path];
    if (!MultiByteToWideChar(CP_UTF8, 0, path, -1, widePath, sizeof path)) return FileHandle();
    // Inheritable, so that a decompressor can take it as its standard input.
    SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return FileHandle(CreateFileW(widePath, GENERIC_READ, FILE_SHARE_READ, &security, OPEN_EXISTING, 0, nullptr));
}

FILETIME CatalogEntry::lastWriteTime() const {
    FILETIME unknown = {0xFFFFFFFF, 0xFFFFFFFF};
    FileHandle file = openFile();
    if (!file.valid()) return unknown;
    FILETIME written;
    if (!GetFileTime(file.get(), nullptr, nullptr, &written)) written = unknown;
    return written;
}
