// Host paths into catalog trees: "\" display name, then one `name` per level.
#include "catalog/path_resolution.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/catalog_loading.h"
#include "catalog/entry_records.h"
#include "xml/xml_document.h"

bool nameEquals(const XmlNode* element, uintptr_t component) {
    const XmlNode* name = element->findChild(Attribute, "name");
    return name && name->value && sameText(name->value, reinterpret_cast<const char*>(component));
}

// Walks down from the catalog's document node, one level per component, until
// the first empty component; `components` ends with an empty one.
static XmlNode* walk(CatalogEntry* catalog, char* components, bool load) {
    if (load && !ensureLoaded(*catalog)) return nullptr;
    if (!catalog->document) return nullptr;
    XmlNode* node = catalog->document->root;
    for (char* component = components; node && *component; component += strlen(component) + 1)
        node = node->findChildIf(Element, nameEquals, reinterpret_cast<uintptr_t>(component));
    return node;
}

// As walk, but a component that no child matches below a file entry ends
// the walk there: the file and the components from that one on, joined by
// "/" into `rest` (of `capacity` bytes). Null when the walk ends elsewhere.
static XmlNode* walkToFile(CatalogEntry* catalog, char* components, char* rest, int capacity) {
    rest[0] = '\0';
    if (!ensureLoaded(*catalog) || !catalog->document) return nullptr;
    XmlNode* node = catalog->document->root;
    char* component = components;
    for (; *component; component += strlen(component) + 1) {
        XmlNode* child = node->findChildIf(Element, nameEquals, reinterpret_cast<uintptr_t>(component));
        if (!child) break;
        node = child;
    }
    if (!classifyNode(node, KindFile)) return nullptr;
    int length = 0;
    for (; *component; component += strlen(component) + 1) {
        int size = (int)strlen(component);
        if (length + size + 2 > capacity) return nullptr;
        if (length) rest[length++] = '/';
        memcpy(rest + length, component, (size_t)size);
        length += size;
        rest[length] = '\0';
    }
    return node;
}

char* componentsOf(const WCHAR* path) {
    if (!path || path[0] != PathSeparator || path[1] == 0) return nullptr;
    int size = os::utf16ToUtf8(path + 1, -1, nullptr, 0);
    if (size <= 0) return nullptr;
    char* components = static_cast<char*>(malloc((size_t)size + 2));
    if (!components) return nullptr;
    if (os::utf16ToUtf8(path + 1, -1, components, size) != size) {
        free(components);
        return nullptr;
    }
    // Two zero bytes after the text's own terminator: the end reads as an empty component.
    components[size] = components[size + 1] = '\0';
    // In UTF-8 an ASCII byte is only ever that character itself.
    for (char* byte = components; byte < components + size; ++byte)
        if (*byte == NarrowPathSeparator) *byte = '\0';
    return components;
}

XmlNode* resolveFileAndRest(CatalogTable& table, const WCHAR* path, char* rest, int capacity) {
    char* components = componentsOf(path);
    if (!components) return nullptr;
    CatalogEntry* catalog = table.slotNamed(components);
    XmlNode* node = catalog ? walkToFile(catalog, components + strlen(components) + 1, rest, capacity) : nullptr;
    free(components);
    return node;
}

static XmlNode* resolve(CatalogTable& table, const WCHAR* path, bool load) {
    char* components = componentsOf(path);
    if (!components) return nullptr;
    CatalogEntry* catalog = table.slotNamed(components);
    XmlNode* node = catalog ? walk(catalog, components + strlen(components) + 1, load) : nullptr;
    free(components);
    return node;
}

XmlNode* resolvePath(CatalogTable& table, const WCHAR* path) { return resolve(table, path, true); }

XmlNode* resolveLoadedPath(CatalogTable& table, const WCHAR* path) { return resolve(table, path, false); }
CatalogEntry* catalogOfFolder(CatalogTable& table, const WCHAR* path) {
    if (!path || path[0] != PathSeparator || path[1] == 0) return nullptr;
    int size = os::utf16ToUtf8(path + 1, -1, nullptr, 0);
    if (size <= 0) return nullptr;
    char* name = static_cast<char*>(malloc((size_t)size));
    if (!name) return nullptr;
    CatalogEntry* catalog = nullptr;
    if (os::utf16ToUtf8(path + 1, -1, name, size) == size) {
        if (size >= 2 && name[size - 2] == NarrowPathSeparator) name[size - 2] = '\0';
        if (name[0] && !strchr(name, NarrowPathSeparator)) catalog = table.slotNamed(name);
    }
    free(name);
    return catalog;
}
