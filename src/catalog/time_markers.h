// The times a listing gives the host in place of a real one: the catalog
// layer's records carry them, and the host interface hands them on.
#pragma once

#include "platform/platform.h"

// An entry without a readable time; hosts show a blank date.
constexpr FILETIME NoTime = {0xFFFFFFFE, 0xFFFFFFFF};
// A configured catalog whose file cannot be opened.
constexpr FILETIME UnknownTime = {0xFFFFFFFF, 0xFFFFFFFF};

inline bool sameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}
