#include "plugin/plugin.h"

#include <shlwapi.h>
#include <stdarg.h>

void traceLine(const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    // The bounded formatter cuts long output and always terminates it.
    wvnsprintfA(line, sizeof line, format, arguments);
    va_end(arguments);
    line[sizeof line - 1] = '\0';
    OutputDebugStringA(line);
}
