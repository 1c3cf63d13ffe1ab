// Counting this process's open handles, for the tests and the soak.
#pragma once

#include <windows.h>
#include <stdint.h>

// GetProcessHandleCount gives 0 under Wine, so the handle values are probed:
// both systems hand out the lowest free value, so this process's handles lie
// well below the limit probed here.
inline DWORD probedHandleCount() {
    DWORD count = 0;
    for (uintptr_t value = 4; value < 0x40000; value += 4) {
        DWORD flags;
        if (GetHandleInformation((HANDLE)value, &flags)) ++count;
    }
    return count;
}
