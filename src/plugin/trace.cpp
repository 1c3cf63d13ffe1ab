/*
 * Formats each trace message into a fixed stack buffer, then passes it to the platform layer.
 */
#include "plugin/plugin.h"

#include <stdarg.h>

void traceLine(const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    os::formatBounded(line, sizeof line, format, arguments);
    va_end(arguments);
    os::sendTraceLine(line);
}
