// The configuration section on POSIX systems, which have no profile
// functions: the section SectionName read with the parser the configuration
// writer edits it with.
#include "platform/platform.h"

#include "catalog/catalog_config.h"

void readConfigSection(const char* narrowPath, char* lines, int size) {
    readSectionLines(narrowPath, lines, size);
}
