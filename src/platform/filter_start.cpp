// Starting a filter program, the same on every platform: found by the filter
// search, started with the input file and the pipe's write end as its
// standard handles, and left to end by itself.
#include "platform/platform.h"

#include <stdlib.h>

namespace os {

Result startFilterChild(const char* command, HANDLE input, HANDLE output, const void* pluginCode) {
    int units = utf8ToUtf16(command, -1, nullptr, 0);
    if (units <= 0) return Result{NotStarted, 0};
    WCHAR* name = static_cast<WCHAR*>(malloc(units * sizeof(WCHAR)));
    if (!name) return Result{NoMemory, 0};
    // The filters are started without arguments, so the command names the program.
    WCHAR* program = utf8ToUtf16(command, -1, name, units) ? findFilterProgram(name, pluginCode) : nullptr;
    free(name);
    if (!program) return Result{NotStarted, 0};
    intptr_t process = 0;
    Result started = startProgram(program, command, input, output, output, &process);
    free(program);
    if (started.done()) letChildRun(process);
    return started;
}

}  // namespace os
