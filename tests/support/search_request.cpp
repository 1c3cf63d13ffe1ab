// "Find in catalogs" as a host starts it, for the suites that need a result.
#include <algorithm>

#include "plugin_host.h"
#include "recorded_requests.h"

std::wstring searchCatalogsFor(Plugin& plugin, const std::wstring& pattern) {
    answers.push_back({true, pattern});
    WCHAR name[MAX_PATH] = {0}, verb[8] = {0};
    const HostUnits hostName = hostPath(L"\\Find in catalogs"), hostVerb = hostText(L"open");
    std::copy(hostName.begin(), hostName.end(), name);
    std::copy(hostVerb.begin(), hostVerb.end(), verb);
    if (plugin.FsExecuteFileW(nullptr, name, verb) != FS_EXEC_SYMLINK) return L"";
    size_t length = 0;
    while (name[length]) ++length;
    std::wstring folder = fromHostUnits(name, length);
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    return folder;
}
