// The catalog vocabulary: which elements are entries, and how one is described
// as a directory-entry record for the host.
#pragma once

#include "platform/platform.h"
#include "interface_types.h"
#include <stdint.h>

struct XmlNode;

typedef uint8_t EntryKind;
enum : EntryKind {
    KindFile = 0x02,
    KindDirectory = 0x04,
    KindMedia = 0x08,
    KindCatalog = 0x10,
    KindDocument = 0x20,
};

// The kinds whose children a listing shows, and the kinds a listing shows.
enum : EntryKind {
    ContainerKinds = KindDocument | KindCatalog | KindMedia | KindDirectory,
    ListedKinds = KindCatalog | KindMedia | KindDirectory | KindFile,
};

// The one flag of `wanted` (low 8 bits) that describes the node, or 0.
// Shaped as a NodePredicate so that findChildIf can use it directly.
bool hasKind(const XmlNode* node, uintptr_t wanted);
EntryKind classifyNode(const XmlNode* node, uintptr_t wanted);

// Describes the node in the record; false for no node, leaving the record alone.
bool fillFindData(const XmlNode* node, WIN32_FIND_DATAW* record);

// The readers of the `size` and `time` attribute texts, for tests and tools.
// readSize gives false when the text yields no size; readTime false when it
// yields no valid local date and time.
bool readSize(const char* text, uint64_t* bytes);
// The bytes of one of a size's units by its first letter: K, M, G, T are
// powers of 1024, anything else ("byte") is one.
double unitFactor(char unit);
bool readTime(const char* text, FILETIME* utc);
