// The configuration section on POSIX systems, which have no profile
// functions: read with the parser the configuration writer edits it with.
#include "platform/platform.h"

#include "catalog/catalog_config.h"

void readConfigSection(const char* narrowPath, const char*, char* lines, int size) {
    readSectionLines(narrowPath, lines, size);
}
