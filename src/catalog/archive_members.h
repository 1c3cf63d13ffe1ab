// An archive's member list as cataloguing programs store it beside a zip,
// 7z or tar file, one line per member:
//   attributes?user?group?size?date?path?type?
//   -rw-r--r--?user?group?1234?Jan 5 3:07 2011?src/main.c?F?
// The date is read as local time, like the catalog's own times; the path
// has "/" between names. A member whose attributes begin with "d" or whose
// path ends with "/" is a folder; folders that only deeper paths imply are
// folders too.
#pragma once

#include "platform/platform.h"
#include "interface_types.h"
#include <stdint.h>

struct XmlNode;

// The stored list of a file entry: the text of its `archivecontent`
// element, or null when it has none.
const char* archiveListOf(const XmlNode* entry);

// The entries of one folder of the archive, `inner` the folder's path below
// the archive ("" for its top, names separated by "/"), as records for the
// host in the order the list first names them; one record per name. Gives
// the count, or -1 when `inner` is no folder of the archive (or memory is
// short). The caller frees *records.
int32_t listArchiveFolder(const char* list, const char* inner, WIN32_FIND_DATAW** records);

// The lines of the list that do not read as a member.
uint32_t countBadMemberLines(const char* list);
