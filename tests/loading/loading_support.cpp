// The loading tests' support that is the same on both platforms.
#include "loading_support.h"

#include <algorithm>

// Copies generated catalogs into a scratch directory and polls runningFilters() until no filter
// outside the caller's earlier list is left.
std::string copyData(const ScratchDirectory& scratch, const std::wstring& name, const std::wstring& as) {
    return scratch.write(as.empty() ? name : as, readFileBytes(dataFile(name)));
}

std::vector<DWORD> filtersStillRunning(const std::vector<DWORD>& before, int seconds) {
    std::vector<DWORD> left;
    // With `seconds` 2 this checks at most 41 times; with 0 it still checks once.
    for (int tick = 0; tick <= seconds * 20; ++tick) {
        left.clear();
        for (DWORD id : runningFilters())
            if (std::find(before.begin(), before.end(), id) == before.end()) left.push_back(id);
        if (left.empty()) break;
        pauseBriefly();
    }
    return left;
}
