// Writing the catalogs into the host's configuration file, in the section
// "vexal1" that the table reads. Only the catalog lines of that section
// change: every other byte of the file stays as it was.
#pragma once

#include "catalog/catalog_rules.h"

// Both functions take the file's name in the ANSI code page, as the host
// hands it over, and write names and paths as UTF-8. The new text goes to a
// file beside the old one, which then replaces it, so a failure (a read-only
// file, a folder that cannot be written, no memory) leaves the file as it
// was; they give false then. A missing file is created, a missing section is
// added at the file's end. Afterwards the platform's profile functions read
// the new text.

// Adds `line` as the last catalog line of the section.
bool appendCatalogLine(const char* configFile, const CatalogLine& line);

// Replaces the section's catalogs by those of `list`, in its order. The lines
// the table reads (the first ten with "=") give way to the new ones, which
// stand where the first of them stood; comments, blank lines, lines without
// "=" and catalog lines past the tenth stay where they are.
bool writeCatalogList(const char* configFile, const CatalogList& list);

// The section's lines as the profile functions give them, read with the rules
// above: each terminated, the list by one more zero, at most `size` bytes.
// The POSIX build reads its configuration with this.
void readSectionLines(const char* configFile, char* lines, int size);
