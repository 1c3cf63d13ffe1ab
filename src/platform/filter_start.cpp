// Starting a filter program, the same on every platform: found by the filter
// search, started with the input file and the pipe's write end as its
// standard handles, and left to end by itself.
#include "platform/platform.h"

#include <stdlib.h>

namespace os {

bool startFilterChild(const char* command, HANDLE input, HANDLE output, const void* pluginCode) {
    int units = utf8ToUtf16(command, -1, nullptr, 0);
    WCHAR* name = units > 0 ? static_cast<WCHAR*>(malloc(units * sizeof(WCHAR))) : nullptr;
    // The filters are started without arguments, so the command names the program.
    WCHAR* program = name && utf8ToUtf16(command, -1, name, units) ? findFilterProgram(name, pluginCode) : nullptr;
    free(name);
    intptr_t process = 0;
    bool started = program && startProgram(program, command, input, output, output, &process).done();
    free(program);
    if (started) letChildRun(process);
    return started;
}

}  // namespace os
