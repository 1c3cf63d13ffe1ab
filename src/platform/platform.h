// The services the modules take from the platform, one interface for both
// builds, all in namespace os. The platform layer is the floor: it includes
// no header of the modules above it (xml, catalog, plugin), and what it needs
// to know of them (the section to read, the plug-in's own code) comes in as an
// argument. The build chooses the implementation: src/platform/windows makes
// the Win32 calls, src/platform/posix the POSIX ones; each directory also
// holds the types (platform_types.h) and the document heap (document_heap.h),
// which are inline where the reader's loops use them.
//
// Failures with a reason come back as an os::Result: one of the platform's
// own outcomes, with the system's own code (GetLastError, errno) beside it
// for messages; no service leaves its reason in the thread's last error for
// the caller to read. Plain failures, whose reason nobody tells, are a false
// result, or the "no handle" value the function names.
//
// Outside namespace os, and why:
// - The types of platform_types.h (HANDLE, DWORD, WCHAR, FILETIME, ...): on
//   Windows they are the system's own global names, and the POSIX build
//   declares the same names so that one source serves both. The constants and
//   the lock type beside them (PathSeparator, ConfigPathBytes, SharedLock)
//   are declared with the types they are made of.
// - The document heap of document_heap.h (createDocumentHeap, allocateBlock,
//   armOutOfMemoryExit, ...): the reader's allocator, inline where the
//   reader's innermost loops allocate each node and string, and used by the
//   reader (src/xml) alone. It is the reader's part of the platform rather
//   than a service of all modules, and keeps the names the reader's
//   allocation sites call it by.
// - The host interface's records and codes are not the platform's at all:
//   they are declared with the interface (src/plugin/<platform>/interface_types.h).
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "platform_types.h"
#include "document_heap.h"
#include "platform/pipe_size.h"

namespace os {

enum Outcome : int32_t {
    Done = 0,
    Missing,      // the file or a folder on its path does not exist
    InUse,        // another program holds the file without sharing it
    Refused,      // any other reason the system gives for not opening it
    NoMemory,
    NotCreated,   // no new file could be made
    NotWritten,   // the new file could not be written whole
    NotReplaced,  // the new file could not take the old one's place
    NotStarted,   // the program could not be started
};

struct Result {
    Outcome outcome;
    uint32_t systemCode;  // the system's own code, 0 when the system gave none
    bool done() const { return outcome == Done; }
};
inline Result succeeded() { return Result{Done, 0}; }

// --- Files ---
// Handles are the platform's (on POSIX a descriptor inside a HANDLE); a file
// that cannot be opened is INVALID_HANDLE_VALUE, a pipe that is not there null.

// Opens a file named in UTF-8 (at most `capacity` bytes of the name are
// taken) for reading, in the form a filter can take as its standard input:
// inheritable on Windows, where a child receives handles by inheritance;
// close-on-exec on POSIX systems, where the start hands over its own copy.
// `file` is INVALID_HANDLE_VALUE when it fails: Missing when the file or its
// folder does not exist, InUse when another program holds it without sharing
// it for reading, else Refused (a name that is no UTF-8 text or too long, a
// folder); the system's code says which for openFailureWords.
Result openUtf8ForFilterInput(const char* path, int capacity, HANDLE* file);
// Opens an existing file named in the host's code page for reading, sharing
// it for reading and writing; Missing when the file or its folder does not
// exist, InUse when another program holds the file without sharing it for
// reading, else Refused.
Result openHostCodePageForReading(const char* path, HANDLE* file);
// One read of up to `wanted` bytes; false on failure, delivered 0 at the end.
bool readInput(HANDLE input, void* buffer, uint32_t wanted, uint32_t* delivered);
// Words for the user for the common codes of a failed open ("the file does
// not exist"); null for any other code.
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

// --- Rewriting a file in place ---
// Paths in the host's code page.

// The file that a symbolic link points to, else the name itself; `target`
// holds ConfigPathBytes bytes.
void linkTarget(const char* path, char* target);

// What a rewrite checks and keeps of a file: `kept` is the platform's own
// (its attributes on Windows, its mode bits on POSIX systems).
struct FileAttributes {
    bool found;
    bool folder;
    bool readOnly;
    uint32_t kept;
};
FileAttributes fileAttributes(const char* path);

// Writes `bytes` to a new file in the folder of `path`, gives it the old
// file's `attributes` and moves it over that file. Any failure leaves the old
// file as it was and removes the new one; the outcome is NotCreated,
// NotWritten, InUse, NotReplaced or NoMemory.
Result replaceFileContents(const char* path, const char* bytes, size_t size, const FileAttributes& attributes);

// --- The host's configuration file ---

// The lines of `section` as the platform's profile functions give them: each
// terminated, the list by one more zero; empty when there is none. False on
// a platform without profile functions (POSIX systems), where the caller
// reads the file itself.
bool readProfileSection(const char* path, const char* section, char* lines, int size);
// The next read of the file through the profile functions sees what was just written.
void forgetProfileCache(const char* path);

// --- Filters ---

// A pipe whose write end a child can be given and whose read end no child
// receives, with PipeChunkBytes of buffer on Windows and room for sixteen
// such pieces on Linux (see posix/filter_process.cpp).
Result createFilterPipe(HANDLE* readEnd, HANDLE* writeEnd);
// The directories searched for a filter program, in order, separated by
// SearchPathSeparator; never the current directory, and no empty element.
// `pluginCode` is an address in the plug-in's code, whose folder is searched
// (none when null). On Windows: the host program's directory, the plug-in's,
// the system directories, the Windows directory, then the absolute folders of
// PATH (a drive's "X:\..." or a share's "\\server\..."). On POSIX systems: the
// plug-in's folder, then the absolute folders of PATH. The caller frees the result.
WCHAR* filterSearchPath(const void* pluginCode);
// The full path of the filter program `name` (a bare name; on Windows ".exe"
// added when it has no extension) on that search path, or null. The caller
// frees the result.
WCHAR* findFilterProgram(const WCHAR* name, const void* pluginCode);
// Starts `program` (a full path) with `name` as its command line, `input` as
// its standard input, `output` and `errors` as its standard output and error.
// `process` is the child's: a process handle on Windows, a process id on
// POSIX systems. NotStarted with the system's code when it does not run.
Result startProgram(const WCHAR* program, const char* name, HANDLE input, HANDLE output, HANDLE errors,
                    intptr_t* process);
// Lets a started child run and end by itself, never waited for by the caller
// (collectFilters collects it).
void letChildRun(intptr_t process);
// Starts the filter `command` (UTF-8, a bare program name) found by the
// filter search of `pluginCode`, with `input` as its standard input and
// `output` as its standard output and standard error. NotStarted when no
// such program is found (with no system code) or it does not run, NoMemory
// when its name cannot be held.
Result startFilterChild(const char* command, HANDLE input, HANDLE output, const void* pluginCode);
// What the platform adds to a filter's name for its program file (".exe").
extern const char FilterProgramSuffix[];
// Once the output of the filters started so far is no longer read: lets
// them end without leaving anything of theirs behind.
void collectFilters();

// --- Text ---
// Counts include the terminator when `count` is -1; 0 means failure. Where
// the target is too small it is filled as far as it reaches, 0 is given and
// `cut` (may be null) is set. A capacity of 0 measures.
int utf8ToUtf16(const char* text, int count, WCHAR* units, int capacity, bool* cut = nullptr);
int utf16ToUtf8(const WCHAR* units, int count, char* text, int capacity);
// The host's code page: the encoding of the narrow entry points and of the
// configuration file's name, the ANSI code page on Windows and UTF-8 on
// POSIX systems. `lossy` (may be null) tells whether a character had no exact
// form; where it is asked for, none is guessed.
int hostCodePageToUtf16(const char* text, int count, WCHAR* units, int capacity);
int utf16ToHostCodePage(const WCHAR* units, int count, char* text, int capacity, bool* lossy);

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
int loadHostCodePageString(HMODULE resources, unsigned id, char* text, int capacity);
// String `id` in one language, whatever the user's is.
int loadStringIn(HMODULE resources, StringLanguage language, unsigned id, WCHAR* text, int capacity);

// --- The host interface's error code, trace and messages ---

// The error code the host reads after an entry point: the thread's on
// Windows, one of the plug-in's own per thread on POSIX systems (whose hosts
// read none). Only the entry points set it, where the interface asks for it.
DWORD hostErrorCode();
void setHostErrorCode(DWORD error);
// Formats at most `size` - 1 bytes, always terminated.
void formatBounded(char* line, int size, const char* format, va_list arguments);
// Sends one trace line to where the platform shows them.
void sendTraceLine(const char* line);
// A message box owned by `owner`, for hosts that give no request callback.
void showMessageBox(HWND owner, const WCHAR* title, const WCHAR* text);

}  // namespace os
