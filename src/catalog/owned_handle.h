// One owner per kernel handle, closed once when the owner goes. Files use
// INVALID_HANDLE_VALUE for "no handle"; pipes, processes and threads use null.
#pragma once

#include <windows.h>

template <typename Kind>
struct OwnedHandle {
    HANDLE value;

    OwnedHandle() : value(Kind::none()) {}
    explicit OwnedHandle(HANDLE handle) : value(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool valid() const { return value != Kind::none(); }
    HANDLE get() const { return value; }
    // For functions that return a handle through a pointer.
    HANDLE* receive() {
        reset();
        return &value;
    }
    void reset(HANDLE handle = Kind::none()) {
        if (valid()) CloseHandle(value);
        value = handle;
    }
    // Hands the handle to a new owner.
    HANDLE release() {
        HANDLE handle = value;
        value = Kind::none();
        return handle;
    }
};

struct FileHandleKind {
    static HANDLE none() { return INVALID_HANDLE_VALUE; }
};
struct KernelHandleKind {
    static HANDLE none() { return nullptr; }
};

typedef OwnedHandle<FileHandleKind> FileHandle;      // from CreateFileW
typedef OwnedHandle<KernelHandleKind> KernelHandle;  // pipe ends, processes, threads
