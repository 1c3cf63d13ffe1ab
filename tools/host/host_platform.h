// What the command-line host takes from the system, in one place: the rest of
// the host is the same code for Windows (windows/host_system.cpp) and POSIX
// systems (posix/host_system.cpp). Texts are UTF-16 in the plug-in's unit type, which is
// wchar_t on Windows and char16_t on Linux.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/owned_handle.h"

struct PluginExports;

typedef std::basic_string<WCHAR> WideText;

std::string toUtf8(const WideText& text);
WideText fromUtf8(const std::string& text);
// The plug-in's narrow encoding: the ANSI code page on Windows, UTF-8 on Linux.
std::string toNarrow(const WideText& text);
WideText fromNarrow(const std::string& text);
// How the usage names that encoding.
extern const char NarrowEncodingName[];

// The host itself, given its arguments as UTF-16 (without the program's
// name); each system's main function calls it and gives its exit code.
int runHost(const std::vector<WideText>& arguments);

// Bytes as they are to standard output or standard error.
void writeOutput(const std::string& text);
void writeErrorOutput(const std::string& text);

// The message of a system code (GetLastError, errno) with the code, and why a
// file could not be opened, in words.
std::string systemMessage(DWORD error);
std::string whyNotOpened(DWORD error);
// Whether the plug-in's last-error code reaches the host: on Windows it is
// the thread's; on Linux the interface has none.
extern const bool PluginErrorsReachHost;
// The error code the plug-in left after a listing; 0 before it, where
// PluginErrorsReachHost is false.
void clearPluginError();
DWORD pluginError();

// "2024-05-01 12:00:00 UTC (2024-05-01 14:00:00 local)"; false for a time
// the system cannot show.
bool calendarText(const FILETIME& time, std::string& text);

// The characters that end a folder's name in a file's path.
extern const WCHAR FileSeparators[];
// The path made absolute against the current folder.
WideText fullPath(const WideText& path);
enum PathKind { PathMissing, PathFile, PathFolder };
// What the path names; `error` tells why it cannot be found.
PathKind pathKind(const WideText& path, DWORD* error);
// A new file in the temporary folder holding `bytes`; "" when it cannot be written.
WideText writeTemporaryFile(const std::string& bytes);
void removeFile(const WideText& path);
// An empty file of its own, read and written by this process, gone once
// closed; empty when it cannot be made, with the system's code in `error`.
os::HandleOrInvalid scratchFile(uint32_t* error);

// The plug-in beside this program, the file a loaded plug-in was loaded
// from, and why the last load failed.
WideText defaultPluginFile();
bool loadPlugin(PluginExports& plugin, const WideText& file);
WideText loadedPluginFile(const PluginExports& plugin);
std::string loadFailure();

// How a filter program and the plug-in's file are named to the user.
extern const char PluginFileKind[];
extern const char ReleasePackage[];
// Whether two folders of the filter search are the same folder.
bool sameFolder(const WideText& left, const WideText& right);

// The filter as a child: standard input the catalog file, standard output a
// pipe, standard error a scratch file of its own.
struct FilterRun {
    os::HandleOrNull output;  // the pipe's read end
    os::HandleOrInvalid messages;
    intptr_t process = 0;  // the system's: a process handle, or a child's id
    uint32_t startError = 0;  // the system's code when start failed

    FilterRun() = default;
    FilterRun(const FilterRun&) = delete;
    FilterRun& operator=(const FilterRun&) = delete;
    ~FilterRun();
    // Starts the filter as the plug-in starts it (os::startProgram), with a
    // scratch file of its own as its standard error.
    bool start(const WideText& program, const char* filter, HANDLE input);
    // Stops reading, waits for the filter's end, gives its exit code and
    // messages; FilterStillRunning when it does not end in time.
    DWORD finish(std::string& text);
};
extern const DWORD FilterStillRunning;
// The filter's messages from the start of their file, without trailing blanks.
void readMessages(HANDLE file, std::string& text);
