// Field lookups by host path, with the last entry and the last two folders
// kept between calls.
#include "catalog/field_lookup.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/catalog_search.h"
#include "catalog/entry_records.h"
#include "catalog/path_resolution.h"
#include "xml/xml_document.h"

enum : int32_t { KeptFolders = 2, NameBytesOnStack = 1024 };

// One folder's entries by name: open addressing, at most 3/4 of the slots
// used, so every probe ends at an empty slot.
struct FolderIndex {
    const CatalogTable* table;  // null: the index is free
    uint64_t generation;        // lookupGeneration() when it was built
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
    uint64_t generation;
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

// What the kept lookups depend on: what the slots hold and which results
// are kept. Read under the guard.
static uint64_t lookupGeneration() { return (uint64_t)tableChanges() << 32 | foundResults.changes; }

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

static bool makeSlots(FolderIndex& index, uint32_t elements) {
    uint32_t slots = 2;
    while (slots * 3 < elements * 4) slots *= 2;
    index.entries = (const XmlNode**)calloc(slots, sizeof *index.entries);
    if (!index.entries) return false;
    index.mask = slots - 1;
    return true;
}

// Of several entries with one name, the first is the one a path names.
static void addEntry(FolderIndex& index, const XmlNode* child) {
    const char* name = child->type == Element ? nameOf(child) : nullptr;
    if (!name || !classifyNode(child, ListedKinds)) return;
    const XmlNode** slot = slotFor(index, name);
    if (!*slot) *slot = child;
}

static bool buildEntries(FolderIndex& index, const XmlNode* folder) {
    uint32_t elements = 0;
    for (const XmlNode* child = folder->firstChild; child; child = child->next) elements += child->type == Element;
    if (!makeSlots(index, elements)) return false;
    for (const XmlNode* child = folder->firstChild; child; child = child->next) addEntry(index, child);
    return true;
}

// A folder inside a results folder holds what the result kept of it; one
// that matched, and any folder below it, all that the catalog's holds.
static bool buildFoundEntries(FolderIndex& index, const FoundPlace& place) {
    const SearchResult& result = *place.result;
    if (place.entry == NoEntry || result.whole(place.entry)) return buildEntries(index, place.node);
    uint32_t end = result.ends[place.entry], elements = 0;
    for (uint32_t child = place.entry + 1; child < end; child = result.ends[child]) ++elements;
    if (!makeSlots(index, elements)) return false;
    for (uint32_t child = place.entry + 1; child < end; child = result.ends[child])
        addEntry(index, result.element(child));
    return true;
}

// The folder a path names, in a results folder or in a catalog, with its
// index built; false when it names none.
static bool indexFolder(FolderIndex& index, CatalogTable& table) {
    FoundPlace place = foundResults.locate(table, index.folder);
    if (!place.result) {
        index.node = resolveLoadedPath(table, index.folder);
        return classifyNode(index.node, ContainerKinds) && buildEntries(index, index.node);
    }
    // A stale result's folders are no longer listed, so they name nothing.
    if (place.catalog < 0 || place.result->isStale(table)) return false;
    index.node = place.node;
    return classifyNode(index.node, ContainerKinds) && buildFoundEntries(index, place);
}

// A folder path with an empty component would resolve above the folder it
// seems to name (a listing stops at the first empty component).
static bool hasEmptyComponent(const WCHAR* folder, int32_t units) {
    for (int32_t at = 1; at < units; ++at)
        if (folder[at] == PathSeparator && folder[at - 1] == PathSeparator) return true;
    return units > 1 && folder[units - 1] == PathSeparator;
}

static FolderIndex* indexedFolder(CatalogTable& table, const WCHAR* path, int32_t units) {
    uint64_t generation = lookupGeneration();
    FolderIndex* oldest = &lookups.folders[0];
    for (FolderIndex& index : lookups.folders) {
        if (index.table == &table && index.generation == generation && index.folderUnits == units &&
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
    if (!indexFolder(index, table)) {
        index.release();
        return nullptr;
    }
    index.table = &table;
    index.generation = generation;
    index.lastUse = ++lookups.uses;
    index.folderUnits = units;
    index.media = mediaOf(index.node);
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
    last.generation = lookupGeneration();
    last.node = entry;
    last.sources = sourcesOf(entry, media);
    return true;
}

// A catalog itself, named at the root, has no values, nor has a results folder.
static FieldFound rootFolderNamed(CatalogTable& table, const WCHAR* name) {
    char bytes[sizeof foundResults.results[0]->name];
    int length = os::utf16ToUtf8(name, -1, bytes, sizeof bytes);
    if (length <= 0) return FoundNothing;
    return table.slotNamed(bytes) || foundResults.named(bytes) ? FoundEmpty : FoundNothing;
}

// In a results folder, the catalogs it shows have no values, as at the root.
// False when the path leads into no results folder.
static bool foundCatalogNamed(CatalogTable& table, const WCHAR* path, FieldFound* found) {
    FoundPlace place = foundResults.locate(table, path);
    if (!place.result) return false;
    *found = place.catalog >= 0 && !place.result->isStale(table) ? FoundEmpty : FoundNothing;
    return true;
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
    if (last.node && last.table == &table && last.generation == lookupGeneration() && isLastPath(last, path))
        return valueOf(last.sources, field, value);
    int32_t units = os::unitLength(path);
    if (units < 2 || path[0] != PathSeparator) return FoundNothing;
    int32_t separator = units - 1;
    while (path[separator] != PathSeparator) --separator;
    if (separator == units - 1) return FoundNothing;  // no entry after the last separator
    // "." and "..", which a host may show in any folder, have no values.
    if (isDotName(path + separator + 1)) return FoundEmpty;
    if (separator == 0) return rootFolderNamed(table, path + 1);
    FieldFound found;
    if (os::findUnit(path + 1, PathSeparator) == path + separator && foundCatalogNamed(table, path, &found)) return found;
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
