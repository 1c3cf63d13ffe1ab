// The Linux side of the loading tests' support: files and the environment
// through POSIX, and this process's children and descriptors from /proc.
#include "../loading_support.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// Builds the paths of the test data and filters, swaps PATH and the current directory for the life
// of an object, and learns about this process's threads, descriptors and filter children by
// reading /proc. Wide paths go through toUtf8() before they reach the system. descriptorTargets()
// serves both the handle count and nobodyHoldsFile(), and readProcess() feeds runningFilters(). A
// directory that can't be opened for listing gives an empty list or zero, not an error.
std::wstring dataFile(const std::wstring& name) { return testDirectory() + L"loading-data/" + name; }

std::wstring filterDirectory() { return buildDirectory() + L"filters/"; }

std::wstring testFilterDirectory() { return filterDirectory() + L"test/"; }

// stat() follows links, so a link to an executable regular file counts; directories don't, though
// they carry the execute bit too.
static bool isProgram(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR);
}

std::vector<std::wstring> filterProgramNames() {
    std::vector<std::wstring> names;
    std::string directory = toUtf8(filterDirectory());
    DIR* listing = opendir(directory.c_str());
    if (!listing) return names;
    while (dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.' && isProgram(directory + entry->d_name)) names.push_back(fromUtf8(entry->d_name));
    closedir(listing);
    // readdir() promises no order, so sorting gives callers the same list each time.
    std::sort(names.begin(), names.end());
    return names;
}

bool copyProgram(const std::wstring& from, const std::wstring& directory, const std::wstring& as) {
    std::string bytes = readFileBytes(from);
    // The name is joined on as it is, so `directory` must end in a slash.
    std::string target = toUtf8(directory + as);
    FILE* out = fopen(target.c_str(), "wb");
    if (!out) return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose() writes out what is still buffered, so a full disk may show only here. It stands
    // first in the expression so that the file is closed after a short write too.
    written = fclose(out) == 0 && written;
    // An empty source counts as a failure. The mode is set because fopen() creates files without
    // execute permission.
    return written && !bytes.empty() && chmod(target.c_str(), 0755) == 0;
}

// hadPath keeps an unset PATH apart from an empty one, so the destructor can unset it again.
ProgramPath::ProgramPath(const std::wstring& directories) : hadPath(getenv("PATH") != nullptr) {
    // Copied before setenv(), which may invalidate the text getenv() points to.
    if (hadPath) saved = fromUtf8(getenv("PATH"));
    setenv("PATH", toUtf8(directories).c_str(), 1);
}

ProgramPath::~ProgramPath() {
    if (hadPath) setenv("PATH", toUtf8(saved).c_str(), 1);
    else unsetenv("PATH");
}

CurrentDirectory::CurrentDirectory(const std::wstring& directory) {
    char path[4096];
    if (getcwd(path, sizeof path)) saved = fromUtf8(path);
    // When the change fails, an empty `saved` tells the destructor there is nothing to go back to.
    if (chdir(toUtf8(directory).c_str()) != 0) saved.clear();
}

CurrentDirectory::~CurrentDirectory() {
    if (!saved.empty() && chdir(toUtf8(saved).c_str()) != 0) perror("chdir back");
}

namespace {

struct ProcessEntry {
    DWORD id;
    DWORD parent;
    char state;
    std::string name;
};

// /proc/<id>/stat: "id (name) state parent ..."; the name may hold blanks
// and parentheses, so it ends at the last ")".
bool readProcess(const char* id, ProcessEntry* entry) {
    std::string text = readFileBytes(L"/proc/" + fromUtf8(id) + L"/stat");
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    char state;
    unsigned long parent;
    // For "812 (a) b) Z 40" the scan starts after the last parenthesis and gives state Z and
    // parent 40; the name becomes "a) b".
    if (sscanf(text.c_str() + close + 1, " %c %lu", &state, &parent) != 2) return false;
    entry->id = (DWORD)strtoul(id, nullptr, 10);
    entry->parent = (DWORD)parent;
    entry->state = state;
    entry->name = text.substr(open + 1, close - open - 1);
    return true;
}

}  // namespace

// Other test programs may run filters at the same time, so only this
// process's children and their children count. A child that has ended but
// was not waited for counts too: it is left behind as a zombie.
std::vector<DWORD> runningFilters() {
    std::vector<ProcessEntry> processes;
    DIR* listing = opendir("/proc");
    if (!listing) return {};
    while (dirent* entry = readdir(listing)) {
        ProcessEntry process;
        // Process directories start with a digit, which passes over entries such as "self".
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' && readProcess(entry->d_name, &process) &&
            (process.name == "gunzip" || process.name == "bunzip2"))
            processes.push_back(process);
    }
    closedir(listing);
    std::vector<DWORD> found;
    for (const ProcessEntry& process : processes)
        if (process.parent == (DWORD)getpid()) found.push_back(process.id);
    // Adds filters whose parent is already in `found`, which grows as the loop runs. A direct
    // child isn't added twice, since its parent is this process and not a filter found here.
    for (const ProcessEntry& process : processes)
        if (std::find(found.begin(), found.end(), process.parent) != found.end()) found.push_back(process.id);
    return found;
}

void pauseBriefly() { usleep(50000); }

static std::vector<std::string> descriptorTargets() {
    std::vector<std::string> targets;
    DIR* listing = opendir("/proc/self/fd");
    if (!listing) return targets;
    // The listing itself holds a descriptor open, which must not be counted.
    int own = dirfd(listing);
    while (dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.' || atoi(entry->d_name) == own) continue;
        char target[4096];
        // readlinkat() adds no closing null, so the string is built from the length. A link that
        // can't be read still adds an empty target, which keeps the count right.
        ssize_t length = readlinkat(own, entry->d_name, target, sizeof target - 1);
        targets.push_back(std::string(target, length > 0 ? (size_t)length : 0));
    }
    closedir(listing);
    return targets;
}

DWORD processHandleCount() { return (DWORD)descriptorTargets().size(); }

DWORD processThreadCount() {
    DWORD count = 0;
    DIR* listing = opendir("/proc/self/task");
    if (!listing) return 0;
    while (dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') ++count;
    closedir(listing);
    return count;
}

// A document's memory is chunks from mmap, which nothing counts apart.
DWORD processHeapCount() { return 0; }
const char* processHeapCountUnavailable() { return "the Linux build's document memory has no heap count"; }

bool nobodyHoldsFile(const std::wstring& path) {
    // The descriptor links show full resolved paths, so the path is resolved before comparing. One
    // that doesn't resolve, such as a missing file, counts as held by nobody.
    char* resolved = realpath(toUtf8(path).c_str(), nullptr);
    if (!resolved) return true;
    std::string full = resolved;
    free(resolved);
    std::vector<std::string> targets = descriptorTargets();
    return std::find(targets.begin(), targets.end(), full) == targets.end();
}
