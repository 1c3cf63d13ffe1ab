// The catalog table and the one way a catalog file is opened.
#include "catalog/catalog_table.h"

#include "catalog/catalog_config.h"
#include "catalog/catalog_loading.h"
#include "catalog/catalog_rules.h"
#include "catalog/time_markers.h"

#include <stdlib.h>
#include <string.h>

CatalogTable catalogTable;

// Static storage with a static initialiser: free from the library's load on.
static SharedLock tableLock = SharedLockInit;
static uint32_t slotChanges;

TableGuard::TableGuard() { os::acquireLock(&tableLock); }
TableGuard::~TableGuard() { os::releaseLock(&tableLock); }

uint32_t tableChanges() { return slotChanges; }

XmlDocument* CatalogEntry::exchangeDocument(XmlDocument* loaded) {
    TableGuard guard;
    XmlDocument* held = document;
    document = loaded;
    ++slotChanges;
    return held;
}

enum : int { ConfigSectionSize = 4000, ConfigFileNameSize = ConfigPathBytes };

// A text that is cut loses its last character whole: half a UTF-8 character
// would make a good line one that is no catalog.
static void copyBounded(char* target, const char* source, int length, int capacity) {
    if (length > capacity - 1) {
        length = capacity - 1;
        while (length > 0 && ((unsigned char)source[length] & 0xC0) == 0x80) --length;
    }
    memcpy(target, source, length);
    target[length] = '\0';
}

bool FileStamp::operator==(const FileStamp& other) const {
    return found == other.found && size == other.size && sameTime(written, other.written);
}

FileStamp fileStampOf(HANDLE file) {
    FileStamp stamp = {false, 0, UnknownTime};
    if (file == INVALID_HANDLE_VALUE) return stamp;
    stamp.found = os::fileSize(file, &stamp.size);
    if (!os::fileWriteTime(file, &stamp.written)) stamp.written = UnknownTime;
    return stamp;
}

static FileStamp configStampOf(const char* path) {
    os::HandleOrInvalid file;
    os::openHostCodePageForReading(path, file.receive());
    return fileStampOf(file.get());
}

bool sameCatalogName(const char* one, const char* other) {
    return os::compareNames(one, other) == 0;
}

CatalogEntry* CatalogTable::slotNamed(const char* name) {
    int32_t inUse = count < CatalogSlots ? count : CatalogSlots;
    for (int32_t slot = 0; slot < inUse; ++slot) {
        if (slots[slot].isCatalog() && sameCatalogName(slots[slot].name, name)) return &slots[slot];
    }
    return nullptr;
}

// Paths are compared byte for byte: the same file under another spelling is
// only loaded once more, while a comparison that took two files for one
// would show the wrong catalog.
XmlDocument* CatalogTable::keptFor(const char* path) const {
    for (int32_t i = 0; i < keptCount; ++i) {
        if (strcmp(kept[i].path, path) == 0) return kept[i].document;
    }
    return nullptr;
}

bool CatalogTable::isKept(const XmlDocument* document) const {
    for (int32_t i = 0; i < keptCount; ++i) {
        if (kept[i].document == document) return true;
    }
    return false;
}

// Moves the slots' own documents to the kept ones. Room for all of them is
// made first, so a failure moves none.
static bool keepLoadedDocuments(CatalogTable& table) {
    int32_t needed = table.keptCount;
    for (const CatalogEntry& entry : table.slots) {
        if (entry.document && !table.isKept(entry.document)) ++needed;
    }
    if (needed > table.keptCapacity) {
        int32_t capacity = needed + CatalogSlots;
        KeptDocument* grown = (KeptDocument*)realloc(table.kept, capacity * sizeof(KeptDocument));
        if (!grown) return false;
        table.kept = grown;
        table.keptCapacity = capacity;
    }
    for (CatalogEntry& entry : table.slots) {
        if (!entry.document || table.isKept(entry.document)) continue;
        KeptDocument& keptDocument = table.kept[table.keptCount++];
        keptDocument.document = entry.document;
        memcpy(keptDocument.path, entry.path, sizeof keptDocument.path);
    }
    return true;
}

bool CatalogTable::readConfiguration(const char* configFile) {
    // The file's name is needed only for this one read, so it lives on the stack.
    char configFileName[ConfigFileNameSize];
    os::copyText(configFileName, configFile, ConfigFileNameSize);

    // Taken first: a change while the section is read shows at the next look.
    FileStamp stamp = configStampOf(configFileName);
    char section[ConfigSectionSize];
    if (!os::readProfileSection(configFileName, SectionName, section, ConfigSectionSize))
        readSectionLines(configFileName, section, ConfigSectionSize);

    // A slot keeps no document across a re-read: its line may now name
    // another file. The documents go to the kept ones and come back to the
    // slots that name their files.
    TableGuard guard;
    ++slotChanges;
    if (!keepLoadedDocuments(*this)) return false;
    int32_t slot = 0;
    for (const char* line = section; os::textLength(line) != 0; line += os::textLength(line) + 1) {
        // Lines past the tenth are ignored: the table has ten slots.
        if (slot == CatalogSlots) break;
        // A line without "=" is skipped, so no slot shows a stale name or path.
        const char* separator = os::findChar(line, '=');
        if (!separator) continue;
        CatalogEntry& entry = slots[slot++];
        char path[CatalogPathSize];
        copyBounded(path, separator + 1, os::textLength(separator + 1), sizeof path);
        // A failure belongs to the file it was met on.
        if (strcmp(path, entry.path) != 0) entry.loadFailed = false;
        copyBounded(entry.name, line, (int)(separator - line), sizeof entry.name);
        memcpy(entry.path, path, sizeof path);
    }
    count = slot;
    configStamp = stamp;
    for (int32_t i = 0; i < CatalogSlots; ++i) {
        slots[i].document = i < count ? keptFor(slots[i].path) : nullptr;
        // A load reads the first bytes of the slot's own file again.
        slots[i].header = 0;
    }
    return true;
}

bool CatalogTable::refreshConfiguration(const char* configFile) {
    if (!configFile[0] || configStampOf(configFile) == configStamp) return true;
    // The platform's profile functions may still hold the old text.
    os::forgetProfileCache(configFile);
    return readConfiguration(configFile);
}

void CatalogTable::releaseAll() {
    for (int32_t slot = CatalogSlots - 1; slot >= 0; --slot) {
        if (isKept(slots[slot].document)) slots[slot].exchangeDocument(nullptr);
        release(slots[slot]);
    }
    // Kept documents are destroyed the one way documents are: through an entry.
    for (int32_t i = keptCount - 1; i >= 0; --i) {
        CatalogEntry holder = {};
        holder.document = kept[i].document;
        release(holder);
    }
    free(kept);
    kept = nullptr;
    keptCount = keptCapacity = 0;
}

bool CatalogEntry::isCatalog() const {
    return checkReadLine(name, path) == RuleKept;
}

os::Result CatalogEntry::openFile(os::HandleOrInvalid& file) const {
    return os::openUtf8ForFilterInput(path, sizeof path, file.receive());
}

FILETIME CatalogEntry::lastWriteTime() const {
    os::HandleOrInvalid file;
    if (!openFile(file).done()) return UnknownTime;
    FILETIME written;
    if (!os::fileWriteTime(file.get(), &written)) written = UnknownTime;
    return written;
}
