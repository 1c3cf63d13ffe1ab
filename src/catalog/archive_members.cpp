// Archive member lists into folder listings.
#include "catalog/archive_members.h"

#include <stdlib.h>
#include <string.h>

#include "catalog/entry_records.h"
#include "catalog/stored_contents.h"
#include "catalog/time_markers.h"
#include "xml/xml_document.h"

namespace {

// One line of the list, read; the path points into the line and is not
// terminated.
struct MemberLine {
    const char* path;
    uint32_t pathLength;  // without a trailing "/"
    bool folder;
    uint64_t size;
    FILETIME time;
};

// Takes at most ten digits, so number cannot overflow its 64 bits and is compared with most before
// it is narrowed. An eleventh digit stays unread and fails the caller's check for a separator or
// the end. On failure at may already have moved, but value is untouched.
bool readNumber(const char*& at, const char* end, uint32_t most, uint32_t* value) {
    uint32_t digits = 0;
    uint64_t number = 0;
    while (at < end && *at >= '0' && *at <= '9' && digits < 10) number = number * 10 + (uint32_t)(*at++ - '0'), ++digits;
    if (!digits || number > most) return false;
    *value = (uint32_t)number;
    return true;
}

// "Jan 5 3:07 2011": an English month abbreviation, the day, hour:minute, the year.
bool readMemberDate(const char* at, const char* end, FILETIME* utc) {
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Guards the three-byte memcmp and the read of at[3] below.
    if (end - at < 4) return false;
    int month = 0;
    while (month < 12 && memcmp(months + 3 * month, at, 3) != 0) ++month;
    if (month == 12 || at[3] != ' ') return false;
    at += 4;
    uint32_t day, hour, minute, year;
    if (!readNumber(at, end, 31, &day) || at >= end || *at++ != ' ') return false;
    if (!readNumber(at, end, 23, &hour) || at >= end || *at++ != ':') return false;
    if (!readNumber(at, end, 59, &minute) || at >= end || *at++ != ' ') return false;
    // SYSTEMTIME and FILETIME cover the years 1601 to 30827. Nothing may follow the year, not even
    // a space.
    if (!readNumber(at, end, 30827, &year) || at != end || year < 1601) return false;
    SYSTEMTIME local;
    // The list gives no seconds or milliseconds, so they stay zero.
    memset(&local, 0, sizeof local);
    local.wYear = (WORD)year;
    local.wMonth = (WORD)(month + 1);
    local.wDay = (WORD)day;
    local.wHour = (WORD)hour;
    local.wMinute = (WORD)minute;
    return os::localTimeToUtc(local, utc);
}

// The seven fields of [line, end), each ended by "?"; false when it has
// other than seven, a size that is no number, a date that does not read or
// an empty path.
bool readMemberLine(const char* line, const char* end, MemberLine* member) {
    // The eighth slot lets a line with too many fields be counted and refused without writing past
    // the arrays.
    const char* fields[8];
    uint32_t lengths[8];
    int count = 0;
    for (const char* at = line; at < end && count < 8;) {
        const char* mark = static_cast<const char*>(memchr(at, '?', (size_t)(end - at)));
        if (!mark) return false;
        fields[count] = at;
        lengths[count++] = (uint32_t)(mark - at);
        at = mark + 1;
    }
    if (count != 7 || fields[6] + lengths[6] + 1 != end) return false;
    const char* size = fields[3];
    member->size = 0;
    // Without this an empty size field would pass the loop and read as 0.
    if (!lengths[3]) return false;
    for (uint32_t i = 0; i < lengths[3]; ++i) {
        // Tested before the multiplication, so the next step cannot wrap. The margin makes
        // 18446744073709551529 the largest size accepted, slightly below UINT64_MAX.
        if (size[i] < '0' || size[i] > '9' || member->size > UINT64_MAX / 10 - 9) return false;
        member->size = member->size * 10 + (uint64_t)(size[i] - '0');
    }
    if (!readMemberDate(fields[4], fields[4] + lengths[4], &member->time)) return false;
    member->path = fields[5];
    member->pathLength = lengths[5];
    // "/docs/" becomes "docs" with folder set. The trailing slash goes first, so a path of slashes
    // alone shrinks to nothing and the line is refused.
    bool slashed = member->pathLength && member->path[member->pathLength - 1] == '/';
    if (slashed) --member->pathLength;
    while (member->pathLength && member->path[0] == '/') ++member->path, --member->pathLength;
    member->folder = slashed || (lengths[0] && fields[0][0] == 'd');
    return member->pathLength > 0;
}

// Calls visit(line, end) for each line of the list, without its line break.
template <typename Visit>
void forEachLine(const char* list, Visit visit) {
    for (const char* line = list; *line;) {
        const char* end = line + strcspn(line, "\n");
        const char* content = end;
        if (content > line && content[-1] == '\r') --content;
        if (content > line) visit(line, content);
        // Stays on the terminator after a last line without a break, which ends the loop instead
        // of stepping past the string.
        line = *end ? end + 1 : end;
    }
}

// The records made so far, grown by half again.
struct RecordList {
    // No destructor frees this block: listArchiveFolder either frees it or hands it to its caller.
    WIN32_FIND_DATAW* records = nullptr;
    int32_t count = 0, capacity = 0;
    bool full = false;

    WIN32_FIND_DATAW* add() {
        if (count == capacity) {
            // Capacities run 16, 24, 36, 54. The block may move when it grows, so a record pointer
            // must not be used after a later add.
            int32_t grown = capacity < 16 ? 16 : capacity + capacity / 2;
            void* larger = realloc(records, sizeof(WIN32_FIND_DATAW) * (size_t)grown);
            if (!larger) {
                // The old block stays valid when realloc fails, so records is kept for the caller
                // to free.
                full = true;
                return nullptr;
            }
            records = static_cast<WIN32_FIND_DATAW*>(larger);
            capacity = grown;
        }
        WIN32_FIND_DATAW* record = records + count++;
        memset(record, 0, sizeof *record);
        return record;
    }
    // The record of the name, or null.
    WIN32_FIND_DATAW* named(const WCHAR* name) {
        for (int32_t i = 0; i < count; ++i)
            if (os::compareUnits(records[i].cFileName, name) == 0) return records + i;
        return nullptr;
    }
};

// A null member stands for a folder known only from a path beneath it. It gets NoTime, by which
// listArchiveFolder later recognizes it as implied.
void describe(WIN32_FIND_DATAW* record, bool folder, const MemberLine* member) {
    record->dwFileAttributes = FILE_ATTRIBUTE_READONLY | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
    record->ftLastWriteTime = member ? member->time : NoTime;
    uint64_t size = member && !folder ? member->size : 0;
    record->nFileSizeHigh = (DWORD)(size >> 32);
    record->nFileSizeLow = (DWORD)size;
}

}  // namespace

// The result points into the document tree and lives only as long as that node's value.
const char* archiveListOf(const XmlNode* entry) {
    const XmlNode* element = storedElement(entry, "archivecontent");
    for (const XmlNode* child = element ? element->firstChild : nullptr; child; child = child->next)
        if (child->type == Text || child->type == CData) return child->value;
    return nullptr;
}

// Gives the number of direct children of inner, or -1 when the folder does not occur or memory
// runs out. An existing empty folder gives 0 with null records. The caller frees the array with
// free. inner is compared with trimmed paths, so it must carry no slash at either end.
int32_t listArchiveFolder(const char* list, const char* inner, WIN32_FIND_DATAW** records) {
    *records = nullptr;
    size_t innerLength = strlen(inner);
    bool folderSeen = innerLength == 0;  // the top is always a folder
    RecordList found;
    forEachLine(list, [&](const char* line, const char* end) {
        MemberLine member;
        // The walk cannot be stopped from here, so after a failed allocation the remaining lines
        // are passed over.
        if (found.full || !readMemberLine(line, end, &member)) return;
        // The folder's own line makes no record. If it describes a file, it does not count as
        // finding the folder either.
        if (member.pathLength == innerLength && memcmp(member.path, inner, innerLength) == 0) {
            folderSeen |= member.folder;
            return;
        }
        // The slash test keeps "docs/a" out of a listing of "doc". The length test comes first, so
        // the byte at innerLength lies inside the path.
        if (innerLength && (member.pathLength <= innerLength || memcmp(member.path, inner, innerLength) != 0 ||
                            member.path[innerLength] != '/'))
            return;
        folderSeen = true;
        const char* name = member.path + (innerLength ? innerLength + 1 : 0);
        const char* pathEnd = member.path + member.pathLength;
        // With inner "docs", the path "docs/img/a.png" gives the name "img" as an implied folder,
        // while "docs/a.txt" gives "a.txt" itself.
        const char* slash = static_cast<const char*>(memchr(name, '/', (size_t)(pathEnd - name)));
        const char* nameEnd = slash ? slash : pathEnd;
        WCHAR units[MAX_PATH];
        int length = (int)(nameEnd - name);
        // A doubled slash, as in "docs//a", leaves an empty name, which is skipped. The limit
        // counts UTF-8 bytes, before conversion.
        if (length <= 0 || length >= MAX_PATH) return;
        int written = os::utf8ToUtf16(name, length, units, MAX_PATH - 1);
        if (written <= 0) return;
        units[written] = 0;
        // A name met before keeps its record; only an implied folder takes
        // the folder's own line once the list names it.
        WIN32_FIND_DATAW* record = found.named(units);
        bool itself = !slash;
        bool implied = record && sameTime(record->ftLastWriteTime, NoTime) &&
                       (record->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        // After "docs/img/a.png" a line for "docs/img/" fills in the folder's time. A repeated
        // file, or a second line for a folder that already has its time, changes nothing.
        if (record && !(itself && member.folder && implied)) return;
        if (!record) record = found.add();
        if (!record) return;
        os::copyUnits(record->cFileName, units, MAX_PATH);
        describe(record, !itself || member.folder, itself ? &member : nullptr);
    });
    // A partial listing is never returned.
    if (found.full || !folderSeen) {
        free(found.records);
        return -1;
    }
    *records = found.records;
    return found.count;
}

// Counts the lines that listArchiveFolder silently skips, since both use readMemberLine. Blank
// lines are not counted.
uint32_t countBadMemberLines(const char* list) {
    uint32_t bad = 0;
    forEachLine(list, [&bad](const char* line, const char* end) {
        MemberLine member;
        if (!readMemberLine(line, end, &member)) ++bad;
    });
    return bad;
}
