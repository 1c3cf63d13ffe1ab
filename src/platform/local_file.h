// Writing a file the host named on the local disc, whole or not at all: the
// bytes go into a new file beside it, which takes the name only once it is
// complete, so a failed or aborted copy leaves nothing behind and an old
// file it would replace stays as it was until then.
#pragma once

#include <stddef.h>

#include "platform/platform.h"

namespace os {

enum : int { LocalPathUnits = 1024 };  // the longest local name a host passes, with its terminator

// What a local name is now.
enum LocalPresence { LocalAbsent, LocalExists, LocalReadOnly };
LocalPresence localPresence(const WCHAR* path);

// One file being written; the platform's own handle and the new file's name.
struct LocalDraft {
    HANDLE file;  // INVALID_HANDLE_VALUE when none is open
    WCHAR path[LocalPathUnits + 16];

    // A new, empty file in the folder of `target`; false when none can be made.
    bool start(const WCHAR* target);
    bool write(const void* bytes, size_t count);
    // Gives the file its last-write time (UTC; null leaves the time of
    // writing) and closes it; false on failure.
    bool finish(const FILETIME* written);
    // Moves the finished file to `target`, replacing a file there only when
    // `replace` is set; false when it cannot (the draft is still there).
    bool place(const WCHAR* target, bool replace);
    // Closes and removes the file, on every path that does not place it.
    void discard();
};

}  // namespace os
