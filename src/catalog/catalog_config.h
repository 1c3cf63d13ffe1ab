// Writing the catalogs into the host's configuration file, in the section
// "vexal1" that the table reads. Only the catalog lines of that section
// change: every other byte of the file stays as it was.
#pragma once

#include "catalog/catalog_rules.h"

// Why a rewrite failed, the first reason met; ConfigWritten when it did not.
enum ConfigWrite : int32_t {
    ConfigWritten = 0,
    ConfigNoFile,       // no file named, or a name longer than a path may be
    ConfigBadLine,      // a name or path that is not one terminated line, or more lines than slots
    ConfigIsFolder,
    ConfigReadOnly,
    ConfigUnreadable,
    ConfigTooLarge,     // larger than any configuration file we rewrite
    ConfigUtf16,
    ConfigNoMemory,
    ConfigNotCreated,   // no new file can be made in the file's folder
    ConfigNotWritten,   // the new file could not be written whole
    ConfigInUse,        // another program holds the file open
    ConfigNotReplaced,  // the new file could not take the old one's place
};

// Both functions take the file's name in the ANSI code page, as the host
// hands it over, and write names and paths as UTF-8. The new text goes to a
// file beside the old one, which then replaces it, so any failure leaves the
// file as it was and no new file behind. A missing file is created, a
// missing section is added at the file's end. A file that is a symbolic link
// is written through it to its target, and the file keeps its attributes
// (hidden, system). Afterwards the platform's profile functions read the new
// text.

// Adds `line` as the last catalog line of the section.
ConfigWrite appendCatalogLine(const char* configFile, const CatalogLine& line);

// Replaces the section's catalogs by those of `list`, in its order. The lines
// the table reads (the first lines with "=", as many as it has slots) give
// way to the new ones, which stand where the first of them stood; comments,
// blank lines, lines without "=" and catalog lines past the slots stay
// where they are.
ConfigWrite writeCatalogList(const char* configFile, const CatalogList& list);

// The section's lines as the profile functions give them, read with the rules
// above: each terminated, the list by one more zero, at most `size` bytes.
// The POSIX build reads its configuration with this.
void readSectionLines(const char* configFile, char* lines, int size);
