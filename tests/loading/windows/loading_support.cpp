// The Windows side of the loading tests' support: Win32 files, the
// environment, the Toolhelp process list and the handle and heap counts.
#include "../loading_support.h"

#include "platform/owned_handle.h"
#include "handle_probe.h"

#include <tlhelp32.h>
#include <algorithm>

// Locates the test data and filters, swaps PATH and the current directory while an object lives,
// and asks Win32 about this process's children, threads and heaps. The filter directories end in a
// backslash, so a file name or pattern can be joined straight on. A process or thread snapshot
// that fails gives an empty list or zero, not an error.
std::wstring dataFile(const std::wstring& name) { return testDirectory() + L"loading-data\\" + name; }

std::wstring filterDirectory() {
    return parentDirectory(testDirectory()) + L"filters\\";  // beside ...\build\tests\ .
}

std::wstring testFilterDirectory() { return filterDirectory() + L"test\\"; }

bool copyProgram(const std::wstring& from, const std::wstring& directory, const std::wstring& as) {
    // FALSE lets the copy replace a file already there.
    return CopyFileW(from.c_str(), (directory + as).c_str(), FALSE) != FALSE;
}

ProgramPath::ProgramPath(const std::wstring& directories) {
    // Without a buffer the call returns the size with the closing null, so an empty PATH gives at
    // least 1 and an unset one 0.
    DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    hadPath = size != 0;
    if (hadPath) {
        saved.resize(size);
        // This time the result leaves out the closing null, so the second resize trims it off.
        saved.resize(GetEnvironmentVariableW(L"PATH", &saved[0], size));
    }
    SetEnvironmentVariableW(L"PATH", directories.c_str());
}

// A null value removes the variable, which restores a PATH that was not set.
ProgramPath::~ProgramPath() { SetEnvironmentVariableW(L"PATH", hadPath ? saved.c_str() : nullptr); }

CurrentDirectory::CurrentDirectory(const std::wstring& directory) {
    WCHAR path[MAX_PATH];
    saved.assign(path, GetCurrentDirectoryW(MAX_PATH, path));
    SetCurrentDirectoryW(directory.c_str());
}

CurrentDirectory::~CurrentDirectory() { SetCurrentDirectoryW(saved.c_str()); }

static bool isFilterName(const WCHAR* name) {
    // lstrcmpiW() returns 0 for equal names and ignores case.
    return !lstrcmpiW(name, L"gunzip.exe") || !lstrcmpiW(name, L"bunzip2.exe");
}

// Other test programs may run filters at the same time, so only this
// process's children and their children count.
std::vector<DWORD> runningFilters() {
    std::vector<DWORD> found;
    os::HandleOrInvalid snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return found;
    std::vector<PROCESSENTRY32W> processes;
    PROCESSENTRY32W entry;
    // Process32FirstW() fails unless the size is filled in first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (isFilterName(entry.szExeFile)) processes.push_back(entry);
    snapshot.reset();
    for (const PROCESSENTRY32W& process : processes)
        if (process.th32ParentProcessID == GetCurrentProcessId()) found.push_back(process.th32ProcessID);
    // Parents are looked up among the filters already found, so a filter started by another filter
    // counts too.
    for (const PROCESSENTRY32W& process : processes)
        if (std::find(found.begin(), found.end(), process.th32ParentProcessID) != found.end())
            found.push_back(process.th32ProcessID);
    return found;
}

void pauseBriefly() { Sleep(50); }

std::vector<std::wstring> filterProgramNames() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((filterDirectory() + L"*.exe").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW() has already filled in the first match, so it is stored before asking for
    // the next.
    do names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

DWORD processHandleCount() { return probedHandleCount(); }

DWORD processThreadCount() {
    os::HandleOrInvalid snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.valid()) return 0;
    DWORD count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    // A thread snapshot covers the whole system, so the owner has to be compared.
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    return count;
}

// With no room for handles, the call just returns how many heaps there are.
DWORD processHeapCount() { return GetProcessHeaps(0, nullptr); }
const char* processHeapCountUnavailable() { return nullptr; }

bool nobodyHoldsFile(const std::wstring& path) {
    // Share mode 0 makes the open fail while another handle to the file is open. A missing file
    // gives false as well, since OPEN_EXISTING creates nothing.
    os::HandleOrInvalid file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return file.valid();
}
