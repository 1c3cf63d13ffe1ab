// The services the modules take from the platform, one interface for both
// builds. The build chooses the implementation: src/platform/windows makes
// the Win32 calls, src/platform/posix the POSIX ones; each directory also
// holds the types (platform_types.h) and the document heap (document_heap.h),
// which are inline where the reader's loops use them.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "platform_types.h"
#include "document_heap.h"

// --- Files ---
// Handles are the platform's (on POSIX a descriptor inside a HANDLE); a file
// that cannot be opened is INVALID_HANDLE_VALUE, a pipe that is not there null.

// Opens a catalog file (UTF-8 path, at most `capacity` bytes of it are taken)
// for reading, inheritable where the platform hands handles down that way.
HANDLE openForReading(const char* path, int capacity);
// Why an existing file could not be opened.
enum OpenFailure { OpenMissing, OpenInUse, OpenRefused };
// Opens an existing file named in the narrow encoding for reading; on
// failure `failure` tells whether the file or its folder does not exist or
// another program holds the file without sharing it for reading.
HANDLE openExisting(const char* narrowPath, OpenFailure* failure);
// One read of up to `wanted` bytes; false on failure, delivered 0 at the end.
bool readInput(HANDLE input, void* buffer, uint32_t wanted, uint32_t* delivered);
// Why the last openForReading of this thread failed: the system's code
// (GetLastError on Windows, errno on POSIX systems). Ask right after it.
uint32_t openFailureCode();
// Words for the user for the common codes ("the file does not exist"); null
// for any other code.
const char* openFailureWords(uint32_t code);
// Back to the file's first byte; false where the input cannot go back, as a
// named pipe cannot.
bool rewindInput(HANDLE file);
// The file's size; false when the platform cannot tell it.
bool fileSize(HANDLE file, uint64_t* size);
// The size and last-write time of the file a catalog path (UTF-8, at most
// `capacity` bytes taken) names, without opening it: opening a named pipe
// would wait for its writer. False for no such file, or a folder; a time
// the system cannot tell is FFFFFFFF:FFFFFFFF.
bool pathSizeAndTime(const char* path, int capacity, uint64_t* size, FILETIME* written);
// The last-write time in 100-ns units since 1601 (UTC).
bool fileWriteTime(HANDLE file, FILETIME* written);
void closeHandle(HANDLE handle);

// --- Rewriting the configuration file ---

// Why a rewrite failed (catalog_config.h).
enum ConfigWrite : int32_t;

// The file that a symbolic link named in the narrow encoding points to, else
// the name itself; `target` holds ConfigPathBytes bytes.
void linkTarget(const char* narrowPath, char* target);

// What a rewrite checks and keeps of a file: `kept` is the platform's own
// (its attributes on Windows, its mode bits on POSIX systems).
struct FileAttributes {
    bool found;
    bool folder;
    bool readOnly;
    uint32_t kept;
};
FileAttributes fileAttributes(const char* narrowPath);

// Writes `bytes` to a new file in the folder of `narrowPath`, gives it the
// old file's `attributes` and moves it over that file. Any failure leaves the
// old file as it was and removes the new one; the reason is
// ConfigNotCreated, ConfigNotWritten, ConfigInUse or ConfigNotReplaced.
ConfigWrite replaceFileContents(const char* narrowPath, const char* bytes, size_t size,
                                const FileAttributes& attributes);

// --- Filters ---

// Starts `command` (UTF-8, a bare program name) found by the filter search,
// with `input` as its standard input and `output` as its standard output and
// standard error; true when it runs.
bool startChild(const char* command, HANDLE input, HANDLE output);
// What the platform adds to a filter's name for its program file (".exe").
extern const char FilterProgramSuffix[];
// A pipe whose write end the child can be given; false when none.
bool createFilterPipe(HANDLE* readEnd, HANDLE* writeEnd);
// Once the output of the filters started so far is no longer read: lets
// them end without leaving anything of theirs behind.
void collectFilters();

// --- The configuration section ---

// The lines of the section SectionName (catalog_table.h) as the platform's
// profile functions give them: each terminated, the list by one more zero;
// empty when there is none.
void readConfigSection(const char* narrowPath, char* lines, int size);
// The next read of the file sees what was just written.
void forgetConfigCache(const char* narrowPath);

// --- Text ---
// Counts include the terminator when `count` is -1; 0 means failure. Where
// the target is too small it is filled as far as it reaches, 0 is given and
// lastError() tells ERROR_INSUFFICIENT_BUFFER. A capacity of 0 measures.
int utf8ToUtf16(const char* text, int count, WCHAR* units, int capacity);
int utf16ToUtf8(const WCHAR* units, int count, char* text, int capacity);
// The narrow encoding of the narrow entry points: the ANSI code page on
// Windows, UTF-8 on POSIX systems. `lossy` (may be null) tells whether a
// character had no exact form; where it is asked for, none is guessed.
int narrowToUtf16(const char* text, int count, WCHAR* units, int capacity);
int utf16ToNarrow(const WCHAR* units, int count, char* text, int capacity, bool* lossy);

// The characters (Unicode code points) that the bytes 0x80 to 0xFF stand
// for in the single-byte encoding of Windows code page `codePage`, which
// iconv calls `name`; NoCharacter for a byte the system's table has none
// for. False when the system has no table for that encoding. Made once per
// load: a call for every byte of every catalog would cost more than reading.
enum : uint32_t { NoCharacter = 0xFFFFFFFF };
bool singleByteCharacters(uint16_t codePage, const char* name, uint32_t upperHalf[128]);

// The comparison of display names and element names: the platform's
// case-sensitive one (locale-aware on Windows, byte for byte on POSIX).
int compareNames(const char* left, const char* right);
// Comparisons of UTF-16 texts, as the platform's, with and without case.
int compareUnits(const WCHAR* left, const WCHAR* right);
int compareIgnoringCase(const WCHAR* left, const WCHAR* right);
// ASCII letters in either case count as equal; `count` bytes at most.
int compareAsciiIgnoringCase(const char* left, const char* right, int count);
// The platform's terminated-string helpers.
int textLength(const char* text);
char* copyText(char* target, const char* source, int capacity);
const char* findChar(const char* text, char wanted);
int unitLength(const WCHAR* text);
int unitLengthBounded(const WCHAR* text, int most);
WCHAR* copyUnits(WCHAR* target, const WCHAR* source, int capacity);
const WCHAR* findUnit(const WCHAR* text, WCHAR wanted);
const WCHAR* findUnits(const WCHAR* text, const WCHAR* wanted);

// --- Time ---

// A local date and time to UTC, with the offset from UTC in force now
// (daylight saving included); false for fields that are no valid date.
bool localTimeToUtc(const SYSTEMTIME& local, FILETIME* utc);
// The time now (UTC), and a clock in milliseconds for measuring how long
// something takes: it only ever counts up, from an arbitrary start.
FILETIME currentTime();
uint64_t elapsedMilliseconds();

// --- Locks ---

// A lock that threads share. SharedLockInit (platform_types.h) gives a free
// one without running any code, so a lock in static storage needs no
// constructor. Not recursive: the thread that holds it must not take it again.
void acquireLock(SharedLock* lock);
void releaseLock(SharedLock* lock);

// --- Strings of the plug-in, in the user's language ---

enum StringLanguage { LanguageEnglish, LanguageGerman };
// String `id` in the user interface language; the length, 0 when there is none.
int loadString(HMODULE resources, unsigned id, WCHAR* text, int capacity);
int loadNarrowString(HMODULE resources, unsigned id, char* text, int capacity);
// String `id` in one language, whatever the user's is.
int loadStringIn(HMODULE resources, StringLanguage language, unsigned id, WCHAR* text, int capacity);

// --- Errors, trace and messages ---

// The error code the host reads after an entry point.
DWORD lastError();
void setLastError(DWORD error);
// Formats at most `size` - 1 bytes, always terminated.
void formatBounded(char* line, int size, const char* format, va_list arguments);
// Sends one trace line to where the platform shows them.
void sendTraceLine(const char* line);
// A message box owned by `owner`, for hosts that give no request callback.
void showMessageBox(HWND owner, const WCHAR* title, const WCHAR* text);
