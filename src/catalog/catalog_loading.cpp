// Loading a catalog on first use, through a decompressor for gzip and bzip2
// files, and releasing the loaded documents when the library is unloaded.
#include "catalog/catalog_loading.h"

#include <stdlib.h>
#include <utility>

#include "catalog/catalog_table.h"
#include "catalog/owned_handle.h"
#include "xml/xml_document.h"

enum : DWORD {
    PipeBufferSize = 65536,
    LongPathUnits = 32768,  // the longest path the platform handles, with its terminator
};

// --- Finding the filter program ---

static WCHAR* toWide(const char* text) {
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 0) return nullptr;
    WCHAR* wide = (WCHAR*)malloc(units * sizeof(WCHAR));
    if (wide && !MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, units)) {
        free(wide);
        wide = nullptr;
    }
    return wide;
}

// Appends the directory of `module` (null: the host's program) and its ";";
// the caller has made room for `capacity` units at `end`. Gives the units
// written, 0 to skip it.
static DWORD appendModuleDirectory(HMODULE module, WCHAR* end, DWORD capacity) {
    DWORD length = GetModuleFileNameW(module, end, capacity);
    if (length == 0 || length >= capacity) return 0;
    while (length && end[length - 1] != L'\\' && end[length - 1] != L'/') --length;
    if (length == 0) return 0;
    // The separator stays: without it the root "C:\" would become "C:", which
    // names the current directory of drive C.
    end[length] = L';';
    return length + 1;
}

static DWORD appendSystemDirectory(WCHAR* end, DWORD capacity) {
    DWORD length = GetSystemDirectoryW(end, capacity);
    if (length == 0 || length >= capacity) return 0;
    end[length] = L';';
    return length + 1;
}

// The Windows directory, preceded by its "System" directory (where the
// platform looked for 16-bit system programs): both are on the platform's list.
static DWORD appendWindowsDirectories(WCHAR* end, DWORD capacity) {
    WCHAR windows[MAX_PATH];
    DWORD length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || 2 * length + 10 > capacity) return 0;
    wsprintfW(end, L"%s\\System;%s;", windows, windows);
    return 2 * length + 9;
}

// Removes empty elements from a ";"-separated list, so that no element can
// stand for the current directory.
static void dropEmptyElements(WCHAR* list) {
    WCHAR* write = list;
    for (const WCHAR* read = list; *read; ++read) {
        if (*read == L';' && (write == list || write[-1] == L';')) continue;
        *write++ = *read;
    }
    if (write > list && write[-1] == L';') --write;
    *write = L'\0';
}

HMODULE moduleOfThisCode() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleOfThisCode), &module);
    return module;
}

// The directories that CreateProcessW searches for a program named without a
// path, in its order, with the plug-in's own directory after the host's, but
// without the current directory: a host's current directory is whatever
// folder the user last opened, and a program of the filter's name lying there
// must not run. The plug-in's directory is where the user installed it, and
// the filters that come with it lie there.
WCHAR* filterSearchPath(HMODULE plugin) {
    DWORD pathUnits = GetEnvironmentVariableW(L"PATH", nullptr, 0);  // with its terminator
    DWORD capacity = 2 * LongPathUnits + 3 * MAX_PATH + 16 + pathUnits;
    WCHAR* search = (WCHAR*)malloc(capacity * sizeof(WCHAR));
    if (!search) return nullptr;
    DWORD length = appendModuleDirectory(nullptr, search, LongPathUnits);
    if (plugin) length += appendModuleDirectory(plugin, search + length, LongPathUnits);
    length += appendSystemDirectory(search + length, MAX_PATH + 1);
    length += appendWindowsDirectories(search + length, 2 * MAX_PATH + 10);
    DWORD copied = pathUnits ? GetEnvironmentVariableW(L"PATH", search + length, pathUnits) : 0;
    if (copied >= pathUnits) copied = 0;  // PATH changed in between: leave it out
    search[length + copied] = L'\0';
    dropEmptyElements(search);
    return search;
}

WCHAR* findFilterProgram(const WCHAR* name, HMODULE plugin) {
    WCHAR* search = filterSearchPath(plugin);
    WCHAR* program = search ? (WCHAR*)malloc(LongPathUnits * sizeof(WCHAR)) : nullptr;
    DWORD length = program ? SearchPathW(search, name, L".exe", LongPathUnits, program, nullptr) : 0;
    free(search);
    if (length == 0 || length >= LongPathUnits) {
        free(program);
        return nullptr;
    }
    return program;
}

// --- Starting the filter ---

bool startChild(const char* command, HANDLE standardInput, HANDLE standardOutput) {
    // CreateProcessW may write into its command line, so it gets its own copy.
    WCHAR* commandLine = toWide(command);
    // The filters are started without arguments, so the command names the program.
    // It is started by the full path found, with the command line left as it is.
    WCHAR* program = commandLine ? findFilterProgram(commandLine, moduleOfThisCode()) : nullptr;
    bool started = false;
    if (program) {
        STARTUPINFOW startup;
        ZeroMemory(&startup, sizeof startup);
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK;
        startup.hStdInput = standardInput;
        startup.hStdOutput = standardOutput;
        startup.hStdError = standardOutput;
        PROCESS_INFORMATION process;
        started = CreateProcessW(program, commandLine, nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &process) != FALSE;
        if (started) {
            // The child runs and ends by itself; nothing waits for it.
            KernelHandle thread(process.hThread), child(process.hProcess);
        }
    }
    free(program);
    free(commandLine);
    return started;
}

KernelHandle startFilter(FileHandle file, const char* command) {
    // Only the write end is made inheritable: it is meant for the child. A
    // child holding the read end would keep the stream open, and the filter
    // would block on a full pipe for ever once the reader stops early, instead
    // of failing its next write. The read end is never inheritable, not even
    // for a moment, so no other child of the host can take it either.
    SECURITY_ATTRIBUTES security = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    KernelHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.receive(), writeEnd.receive(), &security, PipeBufferSize)) return KernelHandle();
    bool started = SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) &&
                   startChild(command, file.get(), writeEnd.get());
    // From here only the child holds the write end, so the read end reports
    // the end of the stream once the child has closed its output. The child
    // has its own copy of the file too, which `file` closes on return.
    writeEnd.reset();
    if (!started) return KernelHandle();
    return readEnd;
}

// --- Reading the document ---

// Creates a document over `input` and loads it; null when that fails, also
// when the document heap runs out of memory, which load reports as a failure.
// A failed load discards its document, so the next access tries again: a
// catalog that was broken and is then mended on disk loads without a restart.
static XmlDocument* createAndLoad(HANDLE input) {
    XmlDocument* document = new XmlDocument(input);
    if (!document) return nullptr;
    bool loaded = document->load();
    document->input = INVALID_HANDLE_VALUE;  // closed by the caller, never read again
    if (loaded) return document;
    delete document;
    return nullptr;
}

const char* filterFor(uint32_t header) {
    if (header == HeaderGzip) return "gunzip";
    if (header == HeaderBzip2) return "bunzip2";
    return nullptr;
}

static bool openAndLoad(CatalogEntry& entry) {
    // The text comes from the file, or from the pipe's read end once a filter
    // has taken the file. Neither is read again after the load, and both owners
    // close theirs on return, so a loaded catalog holds no file open, and a
    // filter whose output is no longer read fails its next write instead of
    // waiting for ever.
    FileHandle file = entry.openFile();
    if (!file.valid()) return false;
    // A short read leaves the rest of `header` as it was.
    DWORD delivered = 0;
    ReadFile(file.get(), &entry.header, sizeof entry.header, &delivered, nullptr);
    SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
    const char* filter = filterFor(entry.header);
    if (!filter) {
        entry.document = createAndLoad(file.get());
        return entry.document != nullptr;
    }
    KernelHandle pipe = startFilter(std::move(file), filter);
    if (!pipe.valid()) return false;
    entry.document = createAndLoad(pipe.get());
    return entry.document != nullptr;
}

bool ensureLoaded(CatalogEntry& entry) {
    if (entry.document) return true;
    // Nothing below the entry points reports an error code, so the one that
    // the calls made here leave behind is put back.
    DWORD callerError = GetLastError();
    bool loaded = openAndLoad(entry);
    SetLastError(callerError);
    return loaded;
}

void release(CatalogEntry& entry) {
    if (!entry.document) return;
    delete entry.document;
    entry.document = nullptr;
}
