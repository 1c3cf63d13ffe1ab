// One owner per kernel handle, closed once when the owner goes. The platform
// marks "no handle" two ways, and each owner keeps its kind's mark: a file
// open that fails gives INVALID_HANDLE_VALUE (HandleOrInvalid); a pipe end,
// process or thread that is not there is null (HandleOrNull). An owner moves
// and is never copied, so a handle is closed by exactly the one owner that
// holds it last; `release` hands it to code that closes it itself.
#pragma once

#include "platform/platform.h"

namespace os {

template <typename Kind>
class OwnedHandle {
  public:
    OwnedHandle() : value(Kind::none()) {}
    explicit OwnedHandle(HANDLE handle) : value(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) : value(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) {
        reset(other.release());  // also right for a move into itself
        return *this;
    }

    bool valid() const { return value != Kind::none(); }
    HANDLE get() const { return value; }
    // For functions that give a handle through a pointer: closes the one held
    // now, and the owner takes whatever the function stores.
    HANDLE* receive() {
        reset();
        return &value;
    }
    void reset(HANDLE handle = Kind::none()) {
        if (valid()) closeHandle(value);
        value = handle;
    }
    // Gives the handle up without closing it; the caller owns it from now on.
    HANDLE release() {
        HANDLE handle = value;
        value = Kind::none();
        return handle;
    }

  private:
    HANDLE value;
};

struct InvalidMeansNone {
    static HANDLE none() { return INVALID_HANDLE_VALUE; }
};
struct NullMeansNone {
    static HANDLE none() { return nullptr; }
};

typedef OwnedHandle<InvalidMeansNone> HandleOrInvalid;  // files: CreateFileW, CreateToolhelp32Snapshot
typedef OwnedHandle<NullMeansNone> HandleOrNull;        // pipe ends, processes, threads

}  // namespace os
