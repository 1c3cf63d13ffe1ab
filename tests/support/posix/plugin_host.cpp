// The Linux side of the test host: the shared object beside the tests,
// scratch files in a private folder, the trace from standard error, and the
// conversions between the tests' wide text and the host's UTF-16.
#include "plugin_host.h"

#include "platform/posix/message_language.h"
#include "program_folder_linux.h"

#include <dirent.h>
#include <pthread.h>
#include <stdarg.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <codecvt>
#include <locale>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// wchar_t holds a whole code point on Linux, so one element becomes one UTF-8 sequence: U+20AC
// gives the bytes E2 82 AC. Text that cannot be converted makes to_bytes throw std::range_error.
std::string toUtf8(const std::wstring& text) {
    return std::wstring_convert<std::codecvt_utf8<wchar_t>, wchar_t>().to_bytes(text);
}

std::wstring fromUtf8(const std::string& text) {
    return std::wstring_convert<std::codecvt_utf8<wchar_t>, wchar_t>().from_bytes(text);
}

HostUnits hostPath(const std::wstring& path) {
    std::u16string units = hostText(path);
    // Replacing single units cannot damage a surrogate pair, because both halves of a pair lie at
    // 0xD800 or above.
    for (char16_t& unit : units)
        if (unit == u'\\') unit = u'/';
    return units;
}

// Unit for unit, so that half a surrogate pair reaches the plug-in as a
// Windows host would pass it, and comes back as it went.
HostUnits hostText(const std::wstring& text) {
    std::u16string units;
    for (wchar_t point : text) {
        if ((uint32_t)point < 0x10000) {
            units += (char16_t)point;
        } else {
            // Example: U+1F3B5 less 0x10000 is 0xF3B5. Its upper bits, 0x3C, give 0xD83C and its
            // lower ten bits, 0x3B5, give 0xDFB5.
            units += (char16_t)(0xD800 + (((uint32_t)point - 0x10000) >> 10));
            units += (char16_t)(0xDC00 + (((uint32_t)point - 0x10000) & 0x3FF));
        }
    }
    return units;
}

std::wstring fromHostUnits(const WCHAR* units, size_t count) {
    std::wstring text;
    for (size_t index = 0; index < count; ++index) {
        uint32_t unit = units[index];
        // Only a high half directly followed by a low half is joined, and the check against
        // `count` keeps the look ahead inside the buffer. A lone half falls through and is kept as
        // it is.
        if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < count && units[index + 1] >= 0xDC00 &&
            units[index + 1] <= 0xDFFF) {
            // The ++index consumes the low half, so the loop does not add it a second time. D83C
            // DFB5 becomes 0x10000 + 0xF000 + 0x3B5 = 0x1F3B5.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[++index] - 0xDC00);
        }
        text += (wchar_t)unit;
    }
    return text;
}

std::wstring programDirectory() { return fromUtf8(programFolder()); }

std::wstring parentDirectory(const std::wstring& directory) {
    // Expects a trailing slash, and starts the search before it: "/a/b/" has five characters, the
    // search from index 3 finds the slash at 2, and "/a/" remains. With no earlier slash, npos + 1
    // is 0 and the result is empty.
    return directory.substr(0, directory.find_last_of(L'/', directory.size() - 2) + 1);
}

std::wstring testDirectory() { return programDirectory(); }
std::wstring buildDirectory() { return parentDirectory(testDirectory()); }
std::wstring pluginPath() { return buildDirectory() + pluginFileName(); }
std::wstring pluginFileName() { return fromUtf8(VEXAL1_PLUGIN_FILE); }

ScratchDirectory::ScratchDirectory() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/vexal1-XXXXXX";
    // mkdtemp fills in the six X in place, so the pattern must be a writable string. When it
    // fails, `path` stays empty, which the destructor checks for.
    if (mkdtemp(&pattern[0])) path = fromUtf8(pattern) + L"/";
}

// Works depth first, since rmdir only removes an empty directory. Failures are passed over, so
// whatever cannot be deleted stays behind.
static void removeTree(const std::string& directory) {
    DIR* listing = opendir(directory.c_str());
    if (listing) {
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            // Following these two entries would recurse into the same folder again or climb out to
            // its parent.
            if (name == "." || name == "..") continue;
            std::string full = directory + "/" + name;
            struct stat status;
            // lstat looks at a symbolic link itself, so a link to a directory is unlinked and the
            // tree it points to is left alone.
            if (lstat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) removeTree(full);
            else unlink(full.c_str());
        }
        closedir(listing);
    }
    rmdir(directory.c_str());
}

ScratchDirectory::~ScratchDirectory() {
    // removeTree() puts its own slash between folder and name, so the trailing one is dropped
    // here.
    if (!path.empty()) removeTree(toUtf8(path.substr(0, path.size() - 1)));
}

// Replaces an existing file. The UTF-8 path is returned even when the file could not be opened.
std::string ScratchDirectory::write(const std::wstring& name, const std::string& bytes) const {
    std::string full = toUtf8(file(name));
    FILE* out = fopen(full.c_str(), "wb");
    if (out) {
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
    return full;
}

// A file that cannot be opened and an empty file both give an empty string.
std::string readFileBytes(const std::wstring& path) {
    std::string bytes;
    FILE* in = fopen(toUtf8(path).c_str(), "rb");
    if (!in) return bytes;
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, got);
    fclose(in);
    return bytes;
}

// Standard error goes to a file while the capture lives; the plug-in writes
// its trace there only with VEXAL1_TRACE set, which the capture sets.
TraceCapture::TraceCapture() {
    char name[] = "/tmp/vexal1-trace-XXXXXX";
    int descriptor = mkstemp(name);
    file = name;
    // Text still buffered belongs to the old standard error, so it has to leave before descriptor
    // 2 changes.
    fflush(stderr);
    savedError = dup(2);
    dup2(descriptor, 2);
    // Descriptor 2 now refers to the file as well, so the first descriptor is no longer needed.
    close(descriptor);
    setenv("VEXAL1_TRACE", "1", 1);
}

// Reads the whole file again through a descriptor of its own and rebuilds `lines`, so it can be
// called repeatedly while the capture goes on writing.
void TraceCapture::collect() {
    fflush(stderr);
    std::string text = readFileBytes(fromUtf8(file));
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line feed is kept too: "a\nb" gives "a\n" and "b", because substr
        // stops at the end of the text.
        if (end == std::string::npos) end = text.size();
        // Each trace line is one write ending in a line feed, as OutputDebugStringA gets it.
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
}

TraceCapture::~TraceCapture() {
    // The file is read by name, so this must come before the unlink below.
    collect();
    unsetenv("VEXAL1_TRACE");
    // Putting the saved descriptor back also closes the capture file's last descriptor here.
    dup2(savedError, 2);
    close(savedError);
    unlink(file.c_str());
}

// POSIX files have no share modes: nothing keeps the plug-in from opening one.
ExclusiveHold::ExclusiveHold(const std::wstring&) : handle(INVALID_HANDLE_VALUE) {}
ExclusiveHold::~ExclusiveHold() {}
bool ExclusiveHold::possible() { return false; }

// 100-ns units between 1601 and 1970.
static const uint64_t UnixEpochIn1601 = (uint64_t)os::SecondsFrom1601To1970 * os::TicksPerSecond;

// Gives a zero time when stat fails. Nanoseconds are cut to whole 100-ns units, so 1234 ns adds
// 12.
FILETIME fileWriteTimeOf(const std::wstring& path) {
    struct stat status;
    FILETIME time = {0, 0};
    if (stat(toUtf8(path).c_str(), &status) != 0) return time;
    uint64_t units = UnixEpochIn1601 + (uint64_t)status.st_mtim.tv_sec * 10000000 + status.st_mtim.tv_nsec / 100;
    time.dwLowDateTime = (DWORD)units;
    time.dwHighDateTime = (DWORD)(units >> 32);
    return time;
}

void setFileWriteTime(const std::wstring& path, const FILETIME& time) {
    uint64_t units = ((uint64_t)time.dwHighDateTime << 32 | time.dwLowDateTime) - UnixEpochIn1601;
    struct timespec times[2];
    // Leaves the access time untouched; tv_sec is ignored with this value.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)(units / 10000000);
    // The remainder is at most 9,999,999 units, so the result is at most 999,999,900 ns and stays
    // within the second.
    times[1].tv_nsec = (long)(units % 10000000) * 100;
    utimensat(AT_FDCWD, toUtf8(path).c_str(), times, 0);
}

bool utcFieldsOf(const FILETIME& time, SYSTEMTIME* utc) {
    uint64_t units = (uint64_t)time.dwHighDateTime << 32 | time.dwLowDateTime;
    // FileTimeToSystemTime refuses times with the top bit set as well, so both platforms agree.
    if (units >> 63) return false;
    // Both parts are made signed before the subtraction, so a date before 1970 gives negative
    // seconds and does not wrap.
    time_t seconds = (time_t)(units / 10000000) - (time_t)(UnixEpochIn1601 / 10000000);
    struct tm fields;
    if (!gmtime_r(&seconds, &fields)) return false;
    *utc = {(WORD)(fields.tm_year + 1900), (WORD)(fields.tm_mon + 1), (WORD)fields.tm_wday, (WORD)fields.tm_mday,
            (WORD)fields.tm_hour, (WORD)fields.tm_min, (WORD)fields.tm_sec, (WORD)((units / 10000) % 1000)};
    return true;
}

bool fileTimeOfUtc(const SYSTEMTIME& utc, FILETIME* time) {
    struct tm fields = {};
    fields.tm_year = utc.wYear - 1900;
    fields.tm_mon = utc.wMonth - 1;
    fields.tm_mday = utc.wDay;
    fields.tm_hour = utc.wHour;
    fields.tm_min = utc.wMinute;
    fields.tm_sec = utc.wSecond;
    // timegm reads the fields as UTC, where mktime would apply the local time zone. It carries
    // fields that are out of range into the next larger one, and the day of the week is not used.
    time_t seconds = timegm(&fields);
    // Negative seconds, for dates before 1970, wrap in unsigned arithmetic, and adding the epoch
    // offset brings the sum back to the right value.
    uint64_t units = UnixEpochIn1601 + (uint64_t)seconds * 10000000 + (uint64_t)utc.wMilliseconds * 10000;
    time->dwLowDateTime = (DWORD)units;
    time->dwHighDateTime = (DWORD)(units >> 32);
    return true;
}

bool removeFile(const std::wstring& path) { return unlink(toUtf8(path).c_str()) == 0; }

std::string traceFormatted(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 1023 characters and still terminated.
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

std::string tracedPath(const std::wstring& path) {
    std::string text = toUtf8(path);
    // Going byte by byte is enough, since every byte of a multi-byte UTF-8 sequence is 0x80 or
    // above and cannot be a backslash.
    for (char& byte : text)
        if (byte == '\\') byte = '/';
    return text;
}

std::string narrowPath(const std::wstring& path) { return tracedPath(path); }

// The group holds the digits alone, without the 0x that glibc's %p puts before them.
std::string tracePointerPattern() { return "0x([0-9a-f]+)"; }

static void* doNothing(void*) { return nullptr; }

void runIdleThread() {
    pthread_t thread;
    // Joining means that the thread has started and ended by the time this returns.
    if (pthread_create(&thread, nullptr, doNothing, nullptr) == 0) pthread_join(thread, nullptr);
}

bool userLanguageIsGerman() { return os::messageLanguage() == os::LanguageGerman; }

// LC_ALL comes before LC_MESSAGES and LANG, and with LANGUAGE unset it decides.
LanguageChoice::LanguageChoice(bool german)
    : hadValue(getenv("LC_ALL") != nullptr), hadLanguage(getenv("LANGUAGE") != nullptr) {
    // The values are copied before setenv runs, because it may invalidate what getenv returned.
    if (hadValue) previous = getenv("LC_ALL");
    if (hadLanguage) previousLanguage = getenv("LANGUAGE");
    setenv("LC_ALL", german ? "de_DE.UTF-8" : "en_US.UTF-8", 1);
    unsetenv("LANGUAGE");
}

LanguageChoice::~LanguageChoice() {
    if (hadValue) setenv("LC_ALL", previous.c_str(), 1);
    else unsetenv("LC_ALL");
    // Needs no else: the constructor left LANGUAGE unset, which is how it was found.
    if (hadLanguage) setenv("LANGUAGE", previousLanguage.c_str(), 1);
}
