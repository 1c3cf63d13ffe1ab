// vexal1-host --columns PATH: a folder as a file manager's column view shows
// it, with every content field of the plug-in as a column. The values are
// asked as the Linux file manager asks them: one call per cell with the
// entry's whole path, the wide function (the narrow one with --narrow), a
// 2049-byte buffer and flags 0.
#include "host.h"

#include <string.h>

enum : int { ValueBuffer = 2049, WidestCell = 32, FieldTypeNumber = 1, FieldTypeText = 8, FieldTypeWideText = 11 };

// The characters of UTF-8 text, as the columns count them.
static size_t characters(const std::string& text) {
    size_t count = 0;
    for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
    return count;
}

// At most WidestCell characters; a longer value ends in "...".
static std::string cell(const std::string& text) {
    if (characters(text) <= WidestCell) return text;
    size_t kept = 0, at = 0;
    for (; at < text.size(); ++at) {
        if (((unsigned char)text[at] & 0xC0) != 0x80 && kept++ == WidestCell - 3) break;
    }
    return text.substr(0, at) + "...";
}

static std::string padded(const std::string& text, size_t width) {
    return text + std::string(width > characters(text) ? width - characters(text) : 0, ' ');
}

std::string Host::fieldValue(const WideText& path, int field) {
    char value[ValueBuffer];
    memset(value, 0, sizeof value);
    int type;
    if (narrow) {
        std::string narrowPath = toNarrow(path);
        type = FsContentGetValue((char*)narrowPath.c_str(), field, 0, value, sizeof value, 0);
    } else {
        WideText widePath = path;
        type = FsContentGetValueW((WCHAR*)widePath.c_str(), field, 0, value, sizeof value, 0);
    }
    if (type == FieldTypeNumber) {
        int32_t number;
        memcpy(&number, value, sizeof number);
        return std::to_string(number);
    }
    if (type == FieldTypeText) return toUtf8(fromNarrow(std::string(value, strnlen(value, sizeof value))));
    if (type == FieldTypeWideText) {
        const WCHAR* units = (const WCHAR*)value;
        return toUtf8(WideText(units, os::unitLengthBounded(units, ValueBuffer / sizeof(WCHAR))));
    }
    return "";  // no value, or none for this entry
}

// The column set the plug-in asks the file manager to switch to.
static std::string defaultView(Host& host) {
    WCHAR texts[4][512];
    if (!host.FsContentGetDefaultViewW(texts[0], texts[1], texts[2], texts[3], sizeof texts[0])) return "none";
    std::string headers = toUtf8(texts[1]);
    for (size_t at; (at = headers.find("\\n")) != std::string::npos;) headers.replace(at, 2, ", ");
    return "name, extension, " + headers + " (" + toUtf8(texts[0]) + ")";
}

void printColumns(Host& host, const WideText& folder, const std::vector<Entry>& entries) {
    std::vector<std::string> names;
    for (int field = 0;; ++field) {
        char name[64], units[64];
        if (host.FsContentGetSupportedField(field, name, units, sizeof name) == 0) break;
        names.push_back(name);
    }
    // rows[0] holds the headers; a column no entry has a value in is left
    // out and named below the table.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>{"Name"});
    for (const Entry& entry : entries) {
        std::vector<std::string> row{toUtf8(entry.name) + (entry.directory ? std::string(1, (char)PathSeparator) : "")};
        WideText path = folder + (folder.size() > 1 ? WideText(1, PathSeparator) : WideText()) + entry.name;
        for (size_t field = 0; field < names.size(); ++field) row.push_back(cell(host.fieldValue(path, (int)field)));
        rows.push_back(row);
    }
    std::vector<bool> shown(names.size() + 1, true);
    std::string empty;
    for (size_t field = 0; field < names.size(); ++field) {
        bool any = false;
        for (size_t row = 1; row < rows.size(); ++row) any |= !rows[row][field + 1].empty();
        shown[field + 1] = any;
        rows[0].push_back(names[field]);
        if (!any) empty += (empty.empty() ? "" : ", ") + names[field];
    }
    std::vector<size_t> widths(shown.size(), 0);
    for (const std::vector<std::string>& row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], characters(row[column]));
    print("columns of " + toUtf8(folder) + " (" + counted(entries.size(), "entry", "entries") + ", " +
          counted(names.size(), "field", "fields") + " through " +
          (host.narrow ? "FsContentGetValue" : "FsContentGetValueW") + ")\n");
    for (const std::vector<std::string>& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column)
            if (shown[column]) line += (line.empty() ? "" : "  ") + padded(row[column], widths[column]);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        print(line + "\n");
    }
    print("no values in this folder: " + (empty.empty() ? std::string("none") : empty) + "\n");
    print("default column set: " + defaultView(host) + "\n");
}
