// The test host's parts that are the same on both platforms.
#include "plugin_host.h"

#include <stdio.h>
#include <string.h>

// Zeroes the whole structure first, so fields not set here reach the plug-in as 0. A path longer
// than configFile is cut to fit and still terminated.
void Plugin::configure(const std::string& configFile) {
    DefaultParams params;
    memset(&params, 0, sizeof params);
    params.size = sizeof params;
    params.versionLow = 2;
    params.versionHigh = 1;
    snprintf(params.configFile, sizeof params.configFile, "%s", configFile.c_str());
    FsSetDefaultParams(&params);
}

void Plugin::start(const std::string& configFile) {
    FsInitW(7, nullptr, nullptr, nullptr);
    configure(configFile);
}

HANDLE Plugin::findFirst(const std::wstring& path, WIN32_FIND_DATAW* record) {
    // The converted path is a temporary that lives only until this call returns.
    return FsFindFirstW(hostPath(path).c_str(), record);
}

std::string ScratchDirectory::writeConfig(const std::vector<std::string>& lines, const std::wstring& name) const {
    // With no lines, the file holds just the section header.
    std::string text = "[vexal1]\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return write(name, text);
}

std::string ScratchDirectory::writeConfig(const std::vector<CatalogLine>& catalogs, const std::wstring& name) const {
    std::vector<std::string> lines;
    // Name "A" with path "B" becomes "A=B"; nothing is escaped.
    for (const CatalogLine& catalog : catalogs) lines.push_back(catalog.name + "=" + catalog.path);
    return writeConfig(lines, name);
}

WIN32_FIND_DATAW poisonedRecordW(unsigned char fill) {
    WIN32_FIND_DATAW record;
    // With the default fill each name unit is 0xA5A5, so an untouched name has no terminator.
    memset(&record, fill, sizeof record);
    return record;
}

WIN32_FIND_DATAA poisonedRecordA(unsigned char fill) {
    WIN32_FIND_DATAA record;
    memset(&record, fill, sizeof record);
    return record;
}

Listing listAll(Plugin& plugin, const std::wstring& path) {
    Listing listing;
    WIN32_FIND_DATAW record = poisonedRecordW();
    poisonHostError();
    HANDLE handle = plugin.findFirst(path, &record);
    // Read before anything else can change the error code.
    listing.firstError = hostError();
    if (handle == INVALID_HANDLE_VALUE) return listing;
    listing.opened = true;
    listing.records.push_back(record);
    for (;;) {
        poisonHostError();
        // The record is reused, so a field this call leaves alone keeps the previous entry's
        // value, not the fill.
        if (!plugin.FsFindNextW(handle, &record)) break;
        listing.records.push_back(record);
    }
    // Must come before FsFindClose, which could replace the code.
    listing.endError = hostError();
    plugin.FsFindClose(handle);
    return listing;
}

std::wstring nameOf(const WIN32_FIND_DATAW& record) {
    // The bound stops an unterminated name at the array's end.
    size_t length = 0;
    while (length < MAX_PATH && record.cFileName[length]) ++length;
    return fromHostUnits(record.cFileName, length);
}

uint64_t sizeOf(const WIN32_FIND_DATAW& record) {
    // Widened before the shift: high 1 and low 5 give 4294967301.
    return ((uint64_t)record.nFileSizeHigh << 32) | record.nFileSizeLow;
}

void setRecordName(WIN32_FIND_DATAW* record, const std::wstring& name) {
    HostUnits units = hostPath(name);
    // Leaves room for the terminator: with MAX_PATH 260, a 300-unit name keeps 259.
    size_t count = units.size() < MAX_PATH - 1 ? units.size() : MAX_PATH - 1;
    memcpy(record->cFileName, units.data(), count * sizeof(WCHAR));
    record->cFileName[count] = 0;
}
