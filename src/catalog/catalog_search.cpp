// Finding entries by name: case folding, patterns, the walk that builds a
// cut-down tree, and the kept results with the paths into them.
#include "catalog/catalog_search.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/entry_records.h"
#include "catalog/path_resolution.h"
#include "xml/xml_document.h"

FoundResults foundResults;

// --- Case folding ---

namespace {

struct FoldRun {
    uint32_t first;
    uint32_t last;
    uint32_t step;
    int32_t delta;
};

#include "catalog/case_folding_table.inc"
const int32_t FoldRunCount = (int32_t)(sizeof FoldRuns / sizeof FoldRuns[0]);

}  // namespace

uint32_t foldCase(uint32_t code) {
    if (code < FoldDirectBelow) return FoldDirect[code];
    // The last run that starts at or before the code point.
    int32_t low = 0, high = FoldRunCount - 1, found = -1;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        if (FoldRuns[middle].first <= code) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    if (found < 0) return code;
    const FoldRun& run = FoldRuns[found];
    if (code > run.last || (code - run.first) % run.step != 0) return code;
    return (uint32_t)((int32_t)code + run.delta);
}

// --- Patterns ---

namespace {

// Wildcards lie beyond the last code point, so no character equals them.
enum : uint32_t { AnyRun = 0xFFFFFFFF, AnyOne = 0xFFFFFFFE, Replacement = 0xFFFD };

// The next character of UTF-8 text, folded, and the byte after it. A byte
// that does not start a well-formed sequence is one character, U+FFFD.
inline uint32_t nextFolded(const unsigned char*& at) {
    uint32_t byte = *at++;
    if (byte < 0x80) return byte - 'A' < 26 ? byte + 32 : byte;
    int more;
    uint32_t code, least;
    if (byte >= 0xC2 && byte <= 0xDF) more = 1, code = byte & 0x1F, least = 0x80;
    else if (byte >= 0xE0 && byte <= 0xEF) more = 2, code = byte & 0x0F, least = 0x800;
    else if (byte >= 0xF0 && byte <= 0xF4) more = 3, code = byte & 0x07, least = 0x10000;
    else return Replacement;
    const unsigned char* next = at;
    for (int i = 0; i < more; ++i, ++next) {
        if ((*next & 0xC0) != 0x80) return Replacement;
        code = (code << 6) | (*next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return Replacement;
    at = next;
    return foldCase(code);
}

// The next character of UTF-16 text; a lone surrogate is U+FFFD.
uint32_t nextUnit(const WCHAR*& at) {
    uint32_t unit = *at++;
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit <= 0xDBFF && *at >= 0xDC00 && *at <= 0xDFFF) return 0x10000 + ((unit - 0xD800) << 10) + (*at++ - 0xDC00);
    return Replacement;
}

bool isBlank(uint32_t code) { return code == ' ' || code == '\t'; }

// Backtracking at the last "*" only: a later "*" can take every place an
// earlier one could, so linear in practice, quadratic at worst.
bool matchOne(const uint32_t* pattern, int32_t length, const uint32_t* name, int32_t size) {
    int32_t position = 0, at = 0, afterStar = -1, starAt = 0;
    while (at < size) {
        uint32_t wanted = position < length ? pattern[position] : 0;
        if (wanted == AnyRun) {
            afterStar = ++position;
            starAt = at;
            continue;
        }
        if (position < length && (wanted == AnyOne || wanted == name[at])) {
            ++position;
            ++at;
            continue;
        }
        if (afterStar < 0) return false;
        position = afterStar;
        at = ++starAt;
    }
    while (position < length && pattern[position] == AnyRun) ++position;
    return position == length;
}

// Whether `run` occurs in `name`; an empty run occurs everywhere.
bool contains(const uint32_t* name, int32_t size, const uint32_t* run, int32_t length) {
    if (length == 0) return true;
    uint32_t first = run[0];
    for (int32_t at = 0; at + length <= size; ++at) {
        if (name[at] != first) continue;
        int32_t same = 1;
        while (same < length && name[at + same] == run[same]) ++same;
        if (same == length) return true;
    }
    return false;
}

// contains() on the bytes of a name as long as they are ASCII, which fold to
// ASCII and nothing else does but a few signs (U+212A to "k"): 1 when the run
// occurs, 0 when it does not, -1 when the name has other characters or the
// run does, which only the folded name can tell.
int asciiContains(const unsigned char* name, const uint32_t* run, int32_t length) {
    if (length == 0) return 1;
    for (int32_t i = 0; i < length; ++i)
        if (run[i] >= 0x80) return -1;
    for (const unsigned char* at = name; *at; ++at) {
        if (*at >= 0x80) return -1;
        if (FoldDirect[*at] != run[0]) continue;
        int32_t same = 1;
        while (same < length && at[same] && at[same] < 0x80 && FoldDirect[at[same]] == run[same]) ++same;
        if (same == length) return 1;
    }
    return 0;
}

// A name folded into code points; a long one takes memory of its own.
struct FoldedName {
    enum : int32_t { Inline = 256 };
    uint32_t inlinePoints[Inline];
    uint32_t* points = inlinePoints;
    int32_t size = 0;

    ~FoldedName() {
        if (points != inlinePoints) free(points);
    }
    bool fold(const char* name) {
        const unsigned char* at = reinterpret_cast<const unsigned char*>(name);
        // A local count, which the stores through `points` cannot change.
        int32_t folded = 0;
        while (*at && folded < Inline) inlinePoints[folded++] = nextFolded(at);
        size = folded;
        if (!*at) return true;
        // Each byte gives at most one code point.
        int32_t rest = os::textLength(reinterpret_cast<const char*>(at));
        uint32_t* larger = static_cast<uint32_t*>(malloc(((size_t)size + rest) * sizeof(uint32_t)));
        if (!larger) return false;
        memcpy(larger, points, (size_t)size * sizeof(uint32_t));
        points = larger;
        while (*at) points[size++] = nextFolded(at);
        return true;
    }
};

}  // namespace

void NamePatterns::requireLongestRun(int32_t start, int32_t end, int32_t* run) const {
    run[0] = start;
    run[1] = 0;
    for (int32_t at = start; at < end;) {
        if (points[at] == AnyRun || points[at] == AnyOne) {
            ++at;
            continue;
        }
        int32_t first = at;
        while (at < end && points[at] != AnyRun && points[at] != AnyOne) ++at;
        if (at - first > run[1]) run[0] = first, run[1] = at - first;
    }
}

bool NamePatterns::parse(const WCHAR* text) {
    release();
    int32_t units = text ? os::unitLength(text) : 0;
    // Each unit gives at most one point; a pattern without a wildcard gets two more.
    points = static_cast<uint32_t*>(malloc(((size_t)units * 3 + 1) * sizeof(uint32_t)));
    ends = static_cast<int32_t*>(malloc(((size_t)units / 2 + 2) * sizeof(int32_t)));
    required = static_cast<int32_t*>(malloc(((size_t)units / 2 + 2) * 2 * sizeof(int32_t)));
    if (!points || !ends || !required) {
        release();
        return false;
    }
    int32_t used = 0;
    for (const WCHAR* at = text; at && *at;) {
        const WCHAR* end = at;
        while (*end && *end != ';') ++end;
        const WCHAR* first = at;
        const WCHAR* stop = end;
        while (first < stop && isBlank(*first)) ++first;
        while (stop > first && isBlank(stop[-1])) --stop;
        if (first < stop) {
            int32_t start = used;
            bool wildcard = false;
            points[used++] = AnyRun;
            for (const WCHAR* unit = first; unit < stop;) {
                uint32_t code = nextUnit(unit);
                uint32_t point = code == '*' ? AnyRun : code == '?' ? AnyOne : foldCase(code);
                wildcard = wildcard || point == AnyRun || point == AnyOne;
                points[used++] = point;
            }
            if (wildcard) {
                memmove(points + start, points + start + 1, (size_t)(used - start - 1) * sizeof(uint32_t));
                --used;
            } else {
                points[used++] = AnyRun;
            }
            requireLongestRun(start, used, required + 2 * count);
            ends[count++] = used;
        }
        at = *end ? end + 1 : end;
    }
    return true;
}

bool NamePatterns::matches(const char* name) const {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
    FoldedName folded;
    bool isFolded = false;
    int32_t start = 0;
    for (int32_t i = 0; i < count; start = ends[i++]) {
        const uint32_t* run = points + required[2 * i];
        int32_t length = required[2 * i + 1];
        int quick = asciiContains(bytes, run, length);
        if (quick == 0) continue;
        // A name too long for the memory left is passed over, as one that does not match.
        if (!isFolded && !folded.fold(name)) return false;
        isFolded = true;
        if (quick < 0 && !contains(folded.points, folded.size, run, length)) continue;
        if (matchOne(points + start, ends[i] - start, folded.points, folded.size)) return true;
    }
    return false;
}

void NamePatterns::release() {
    free(points);
    free(ends);
    free(required);
    points = nullptr;
    ends = nullptr;
    required = nullptr;
    count = 0;
}

// --- The walk ---

namespace {

// An element's attributes come before its content, so the look-up for its
// name ends at the first child that is none.
const char* nameOf(const XmlNode* element) {
    for (const XmlNode* child = element->firstChild; child && child->type == Attribute; child = child->next)
        if (child->name && sameText(child->name, "name")) return child->value ? child->value : "";
    return "";
}

// classifyNode with ListedKinds, with the words in the order a catalog
// holds them most: no name is two of them, so the order changes no result.
EntryKind listedKind(const XmlNode* node) {
    if (node->type != Element || !node->name) return 0;
    if (sameText(node->name, "file")) return KindFile;
    if (sameText(node->name, "directory")) return KindDirectory;
    return classifyNode(node, ListedKinds);
}

XmlNode* firstListed(const XmlNode* parent) {
    for (XmlNode* child = parent->firstChild; child; child = child->next)
        if (listedKind(child)) return child;
    return nullptr;
}

XmlNode* nextListed(const XmlNode* node) {
    for (XmlNode* next = node->next; next; next = next->next)
        if (listedKind(next)) return next;
    return nullptr;
}

// The folders from the document node down to the one being walked, each
// with its entry once something below it matched.
struct OpenFolder {
    XmlNode* node;
    uint32_t entry;
};

struct FolderStack {
    OpenFolder* folders = nullptr;
    int32_t depth = 0;
    int32_t capacity = 0;

    ~FolderStack() { free(folders); }
    bool push(XmlNode* node) {
        if (depth == capacity) {
            int32_t grown = capacity ? capacity * 2 : 64;
            OpenFolder* larger = static_cast<OpenFolder*>(realloc(folders, (size_t)grown * sizeof(OpenFolder)));
            if (!larger) return false;
            folders = larger;
            capacity = grown;
        }
        folders[depth++] = OpenFolder{node, NoEntry};
        return true;
    }
};

}  // namespace

namespace {

// Both arrays grow together; a failure leaves both as they were, in use.
bool appendEntry(SearchResult& result, XmlNode* node, bool whole) {
    if (result.count == result.capacity) {
        uint32_t grown = result.capacity ? result.capacity * 2 : 256;
        uintptr_t* nodes = static_cast<uintptr_t*>(realloc(result.nodes, (size_t)grown * sizeof(uintptr_t)));
        if (nodes) result.nodes = nodes;
        uint32_t* ends = static_cast<uint32_t*>(realloc(result.ends, (size_t)grown * sizeof(uint32_t)));
        if (ends) result.ends = ends;
        if (!nodes || !ends) return false;
        result.capacity = grown;
    }
    result.nodes[result.count] = reinterpret_cast<uintptr_t>(node) | (whole ? 1 : 0);
    result.ends[result.count++] = 0;
    return true;
}

// A match outside every matching folder: the folders on the way that are
// not stored yet, then the match itself, which keeps all it holds.
bool storeMatch(SearchResult& result, FolderStack& open, XmlNode* node) {
    for (int32_t i = 0; i < open.depth; ++i) {
        if (open.folders[i].entry != NoEntry) continue;
        open.folders[i].entry = result.count;
        if (!appendEntry(result, open.folders[i].node, false)) return false;
    }
    if (!appendEntry(result, node, true)) return false;
    result.ends[result.count - 1] = result.count;
    return true;
}

}  // namespace

// Depth first over the listed elements, without recursion, so that a deep
// catalog cannot exhaust the stack. Inside a matching folder the matches are
// counted and not stored.
bool SearchResult::addCatalog(const CatalogEntry& catalog, int32_t slot, const NamePatterns& patterns) {
    XmlDocument* document = catalog.document;
    if (!document || catalogCount >= CatalogSlots) return true;
    uint32_t start = count;
    uint64_t found = 0;
    FolderStack open;
    int32_t wholeDepth = -1;  // the depth at which a matching folder is open, -1 for none
    bool stored = open.push(document->root);
    XmlNode* node = stored ? firstListed(document->root) : nullptr;
    while (stored && open.depth > 0) {
        if (!node) {
            OpenFolder done = open.folders[--open.depth];
            if (done.entry != NoEntry && wholeDepth < 0) ends[done.entry] = count;
            if (open.depth == wholeDepth) wholeDepth = -1;
            if (open.depth > 0) node = nextListed(done.node);
            continue;
        }
        bool hit = patterns.matches(nameOf(node));
        if (hit) {
            ++found;
            if (wholeDepth < 0) stored = storeMatch(*this, open, node);
        }
        // Every listed kind but a file holds entries.
        XmlNode* inside = listedKind(node) != KindFile ? firstListed(node) : nullptr;
        if (!inside || !stored) {
            node = nextListed(node);
            continue;
        }
        if (hit && wholeDepth < 0) wholeDepth = open.depth;
        stored = open.push(node);
        node = inside;
    }
    if (!stored) {
        count = start;
        return false;
    }
    if (count > start) {
        FoundCatalog& part = catalogs[catalogCount++];
        os::copyText(part.name, catalog.name, sizeof part.name);
        part.document = document;
        part.first = start;
        part.slot = slot;
    }
    matches += found;
    return true;
}

void SearchResult::trim() {
    if (count == 0 || count == capacity) return;
    uintptr_t* exactNodes = static_cast<uintptr_t*>(realloc(nodes, (size_t)count * sizeof(uintptr_t)));
    if (exactNodes) nodes = exactNodes;
    uint32_t* exactEnds = static_cast<uint32_t*>(realloc(ends, (size_t)count * sizeof(uint32_t)));
    if (exactEnds) ends = exactEnds;
    // A block that could not shrink keeps its room; the capacity is the smaller one's.
    if (exactNodes && exactEnds) capacity = count;
}

void SearchResult::release() {
    free(nodes);
    free(ends);
    free(this);
}

// --- Kept results ---

void FoundResults::keep(SearchResult* result) {
    if (++lastSerial == 0) lastSerial = 1;
    result->serial = lastSerial;
    TableGuard guard;
    if (count == Kept) results[--count]->release();
    memmove(results + 1, results, (size_t)count * sizeof results[0]);
    results[0] = result;
    ++count;
    ++changes;
}

bool SearchResult::isStale(CatalogTable& table) const {
    for (int32_t part = 0; part < catalogCount; ++part) {
        const FoundCatalog& found = catalogs[part];
        // The slot it came from, unless the table has changed since;
        // the names' comparison is slow, and this runs on every listing.
        const CatalogEntry* slot = found.slot < table.count ? &table.slots[found.slot] : nullptr;
        if (!slot || !sameText(slot->name, found.name)) slot = table.slotNamed(found.name);
        if (!slot || slot->document != found.document) return true;
    }
    return false;
}

// The results are read here without the guard, as this thread alone changes
// them; it is taken only to drop one, so a listing rarely waits for a lookup.
void FoundResults::dropStale(CatalogTable& table) {
    int32_t first = 0;
    while (first < count && !results[first]->isStale(table)) ++first;
    if (first == count) return;
    TableGuard guard;
    int32_t kept = first;
    for (int32_t i = first; i < count; ++i) {
        SearchResult* result = results[i];
        if (i == first || result->isStale(table)) result->release();
        else results[kept++] = result;
    }
    count = kept;
    ++changes;
}

SearchResult* FoundResults::named(const char* name) const {
    for (int32_t i = 0; i < count; ++i)
        if (sameText(results[i]->name, name)) return results[i];
    return nullptr;
}

SearchResult* FoundResults::withSerial(uint32_t serial) const {
    for (int32_t i = 0; i < count; ++i)
        if (results[i]->serial == serial) return results[i];
    return nullptr;
}

void FoundResults::releaseAll() {
    TableGuard guard;
    ++changes;
    for (int32_t i = 0; i < count; ++i) results[i]->release();
    count = 0;
}

// --- Paths into results ---

namespace {

const char* nextComponent(const char* component) { return component + strlen(component) + 1; }

// One step down from `place` by the name `component`; false when no entry
// of that name is there.
bool stepDown(FoundPlace& place, const char* component) {
    SearchResult& result = *place.result;
    uintptr_t wanted = reinterpret_cast<uintptr_t>(component);
    if (place.catalog < 0) {
        for (int32_t part = 0; part < result.catalogCount; ++part) {
            if (!sameCatalogName(result.catalogs[part].name, component)) continue;
            place.catalog = part;
            place.entry = result.catalogs[part].first;
            place.node = result.element(place.entry);
            return true;
        }
        return false;
    }
    if (place.entry == NoEntry || result.whole(place.entry)) {
        place.entry = NoEntry;
        place.node = place.node->findChildIf(Element, nameEquals, wanted);
        return place.node != nullptr;
    }
    for (uint32_t child = place.entry + 1; child < result.ends[place.entry]; child = result.ends[child]) {
        if (!nameEquals(result.element(child), wanted)) continue;
        place.entry = child;
        place.node = result.element(child);
        return true;
    }
    return false;
}

}  // namespace

FoundPlace FoundResults::resolve(CatalogTable& table, const WCHAR* path) {
    if (path && path[0] == PathSeparator && path[1] != 0 && count > 0) dropStale(table);
    return locate(table, path);
}

FoundPlace FoundResults::locate(CatalogTable& table, const WCHAR* path) const {
    FoundPlace place = {nullptr, NoEntry, nullptr, -1};
    if (!path || path[0] != PathSeparator || path[1] == 0 || count == 0) return place;
    char* components = componentsOf(path);
    if (!components) return place;
    SearchResult* result = table.slotNamed(components) ? nullptr : named(components);
    if (result) {
        place.result = result;
        for (const char* component = nextComponent(components); *component; component = nextComponent(component)) {
            if (stepDown(place, component)) continue;
            place = FoundPlace{nullptr, NoEntry, nullptr, -1};
            break;
        }
    }
    free(components);
    return place;
}
