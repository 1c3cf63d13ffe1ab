// Field lookups by host path, with the last entry and the last two folders
// kept between calls.
#include "catalog/field_lookup.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/entry_records.h"
#include "catalog/path_resolution.h"
#include "xml/xml_document.h"

enum : int32_t { KeptFolders = 2, NameBytesOnStack = 1024 };

// One folder's entries by name: open addressing, at most 3/4 of the slots
// used, so every probe ends at an empty slot.
struct FolderIndex {
    const CatalogTable* table;  // null: the index is free
    uint32_t changes;           // tableChanges() when it was built
    uint32_t lastUse;
    WCHAR* folder;              // the folder's path as the host writes it; owned
    int32_t folderUnits;
    const XmlNode* node;
    const XmlNode* media;       // the disc the folder lies in, or null
    const XmlNode** entries;    // owned; null slots are empty
    uint32_t mask;              // slots - 1, a power of two less one

    void release() {
        free(folder);
        free(entries);
        memset(this, 0, sizeof *this);
    }
};

// The entry of the last lookup: the next fields of a row come with the same path.
struct EntryMemo {
    const CatalogTable* table;
    uint32_t changes;
    WCHAR* path;  // owned
    int32_t units;
    int32_t capacity;
    const XmlNode* node;
    FieldSources sources;

    void release() {
        free(path);
        memset(this, 0, sizeof *this);
    }
};

// Zero in static storage; read and written only under the table guard.
static struct {
    FolderIndex folders[KeptFolders];
    EntryMemo last;
    uint32_t uses;
} lookups;

static const char* nameOf(const XmlNode* node) {
    const XmlNode* name = node->findChild(Attribute, "name");
    return name ? name->value : nullptr;
}

// FNV-1a over the name's bytes.
static uint32_t nameHash(const char* name) {
    uint32_t hash = 2166136261u;
    for (; *name; ++name) hash = (hash ^ (unsigned char)*name) * 16777619u;
    return hash;
}

// The slot that holds `name`, or the empty slot where it would go.
static const XmlNode** slotFor(const FolderIndex& index, const char* name) {
    for (uint32_t at = nameHash(name);; ++at) {
        const XmlNode** slot = &index.entries[at & index.mask];
        if (!*slot || sameText(nameOf(*slot), name)) return slot;
    }
}

static bool buildEntries(FolderIndex& index, const XmlNode* folder) {
    uint32_t elements = 0;
    for (const XmlNode* child = folder->firstChild; child; child = child->next) elements += child->type == Element;
    uint32_t slots = 2;
    while (slots * 3 < elements * 4) slots *= 2;
    index.entries = (const XmlNode**)calloc(slots, sizeof *index.entries);
    if (!index.entries) return false;
    index.mask = slots - 1;
    // Of several entries with one name, the first is the one a path names.
    for (const XmlNode* child = folder->firstChild; child; child = child->next) {
        const char* name = child->type == Element ? nameOf(child) : nullptr;
        if (!name || !classifyNode(child, ListedKinds)) continue;
        const XmlNode** slot = slotFor(index, name);
        if (!*slot) *slot = child;
    }
    return true;
}

// A folder path with an empty component would resolve above the folder it
// seems to name (a listing stops at the first empty component).
static bool hasEmptyComponent(const WCHAR* folder, int32_t units) {
    for (int32_t at = 1; at < units; ++at)
        if (folder[at] == PathSeparator && folder[at - 1] == PathSeparator) return true;
    return units > 1 && folder[units - 1] == PathSeparator;
}

static FolderIndex* indexedFolder(CatalogTable& table, const WCHAR* path, int32_t units) {
    uint32_t changes = tableChanges();
    FolderIndex* oldest = &lookups.folders[0];
    for (FolderIndex& index : lookups.folders) {
        if (index.table == &table && index.changes == changes && index.folderUnits == units &&
            memcmp(index.folder, path, units * sizeof(WCHAR)) == 0) {
            index.lastUse = ++lookups.uses;
            return &index;
        }
        if (index.lastUse < oldest->lastUse) oldest = &index;
    }
    if (hasEmptyComponent(path, units)) return nullptr;
    FolderIndex& index = *oldest;
    index.release();
    index.folder = (WCHAR*)malloc((units + 1) * sizeof(WCHAR));
    if (!index.folder) return nullptr;
    memcpy(index.folder, path, units * sizeof(WCHAR));
    index.folder[units] = 0;
    const XmlNode* node = resolveLoadedPath(table, index.folder);
    if (!classifyNode(node, ContainerKinds) || !buildEntries(index, node)) {
        index.release();
        return nullptr;
    }
    index.table = &table;
    index.changes = changes;
    index.lastUse = ++lookups.uses;
    index.folderUnits = units;
    index.node = node;
    index.media = mediaOf(node);
    return &index;
}

// The entry `name` (units, not terminated) of the folder, or null.
static const XmlNode* entryNamed(const FolderIndex& index, const WCHAR* name, int32_t units) {
    char onStack[NameBytesOnStack];
    char* bytes = onStack;
    int size = units * 3 + 1;
    if (size > NameBytesOnStack) bytes = (char*)malloc(size);
    if (!bytes) return nullptr;
    int length = os::utf16ToUtf8(name, units, bytes, size - 1);
    const XmlNode* entry = nullptr;
    if (length > 0) {
        bytes[length] = '\0';
        entry = *slotFor(index, bytes);
    }
    if (bytes != onStack) free(bytes);
    return entry;
}

static bool remember(CatalogTable& table, const WCHAR* path, int32_t units, const XmlNode* entry,
                     const XmlNode* media) {
    EntryMemo& last = lookups.last;
    if (units + 1 > last.capacity) {
        WCHAR* grown = (WCHAR*)realloc(last.path, (units + 1) * sizeof(WCHAR));
        if (!grown) {
            last.release();
            return false;
        }
        last.path = grown;
        last.capacity = units + 1;
    }
    memcpy(last.path, path, units * sizeof(WCHAR));
    last.units = units;
    last.table = &table;
    last.changes = tableChanges();
    last.node = entry;
    last.sources = sourcesOf(entry, media);
    return true;
}

// A catalog itself, named at the root, has no values.
static FieldFound catalogNamed(CatalogTable& table, const WCHAR* name) {
    char bytes[CatalogNameSize * 2];
    int length = os::utf16ToUtf8(name, -1, bytes, sizeof bytes);
    return length > 0 && table.slotNamed(bytes) ? FoundEmpty : FoundNothing;
}

static FieldFound valueOf(const FieldSources& sources, EntryField field, FieldValue* value) {
    const char* source = sources.text[field];
    if (!source) return FoundEmpty;
    if (entryFields[field].numeric) return wholeNumber(source, &value->number) ? FoundNumber : FoundEmpty;
    value->length = oneLine(source, value->text, FieldTextSize);
    return value->length ? FoundText : FoundEmpty;
}

// The path is the one remembered, compared without measuring it first.
static bool isLastPath(const EntryMemo& last, const WCHAR* path) {
    for (int32_t at = 0; at < last.units; ++at)
        if (path[at] != last.path[at]) return false;
    return path[last.units] == 0;
}

static bool isDotName(const WCHAR* name) {
    return name[0] == WIDE('.') && (name[1] == 0 || (name[1] == WIDE('.') && name[2] == 0));
}

static FieldFound lookUpGuarded(CatalogTable& table, const WCHAR* path, EntryField field, FieldValue* value) {
    EntryMemo& last = lookups.last;
    if (last.node && last.table == &table && last.changes == tableChanges() && isLastPath(last, path))
        return valueOf(last.sources, field, value);
    int32_t units = os::unitLength(path);
    if (units < 2 || path[0] != PathSeparator) return FoundNothing;
    int32_t separator = units - 1;
    while (path[separator] != PathSeparator) --separator;
    if (separator == units - 1) return FoundNothing;  // no entry after the last separator
    // "." and "..", which a host may show in any folder, have no values.
    if (isDotName(path + separator + 1)) return FoundEmpty;
    if (separator == 0) return catalogNamed(table, path + 1);
    FolderIndex* folder = indexedFolder(table, path, separator);
    if (!folder) return FoundNothing;
    const XmlNode* entry = entryNamed(*folder, path + separator + 1, units - separator - 1);
    if (!entry) return FoundNothing;
    const XmlNode* media = classifyNode(entry, KindMedia) ? entry : folder->media;
    if (remember(table, path, units, entry, media)) return valueOf(last.sources, field, value);
    return valueOf(sourcesOf(entry, media), field, value);
}

FieldFound lookUpField(CatalogTable& table, const WCHAR* path, EntryField field, FieldValue* value) {
    if (!path || field < 0 || field >= FieldCount) return FoundNothing;
    TableGuard guard;
    return lookUpGuarded(table, path, field, value);
}

void forgetFieldLookups() {
    TableGuard guard;
    for (FolderIndex& index : lookups.folders) index.release();
    lookups.last.release();
    lookups.uses = 0;
}
