// What the command-line host's parts share: the loaded plug-in, its listings,
// the configuration it is started with, and the output.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host_platform.h"
#include "plugin_exports.h"

// Output is UTF-8 bytes, whatever the console's code page. A failure that
// stops the host goes to standard error, after the program's name.
void print(const std::string& text);
void printError(const std::string& text);
// "1,024": digits in groups of three.
std::string number(uint64_t value);
// "1 file", "2 files", "1,024 files".
std::string counted(uint64_t count, const char* one, const char* many);

struct Entry {
    bool directory;
    uint64_t size;
    FILETIME time;
    WideText name;
};

// One configured catalog: display name and file path.
struct ConfiguredCatalog {
    WideText name;
    WideText path;
};

struct Host : PluginExports {
    bool narrow = false;
    WideText dllGiven;  // the plug-in named with --dll, for the hints; empty for the default
    DWORD lastError = 0;  // the last error FsFindFirst left when it gave no listing (pluginError)

    // FsInitW and FsSetDefaultParams with this configuration file, as a host
    // starts; with `request` as the request callback when one is given.
    void start(const WideText& configFile, void* request = nullptr);
    // Lists one path; false when the plug-in opens no listing for it.
    bool list(const WideText& path, std::vector<Entry>& entries);
    // The content field `field` of the entry at `path`, as UTF-8 text; ""
    // when the entry has no such value (columns.cpp).
    std::string fieldValue(const WideText& path, int field);

  private:
    template <typename Record, typename WideText, typename First, typename Next>
    bool listWith(WideText path, First first, Next next, std::vector<Entry>& entries);
};

// Writes a configuration file with one line per catalog into the temporary
// folder; gives its path, or "" when it cannot be written.
WideText writeConfiguration(const std::vector<ConfiguredCatalog>& catalogs);
// The catalogs of a configuration file's section, as the plug-in reads them.
std::vector<ConfiguredCatalog> readConfiguration(const WideText& configFile);
WideText fullPath(const WideText& path);

// vexal1-host --columns PATH: the listed entries of `folder` with every
// content field, as a file manager's column view shows them.
void printColumns(Host& host, const WideText& folder, const std::vector<Entry>& entries);

// vexal1-host --check FILE: why the catalog does or does not open. Gives the
// exit code: 0 when it opens, 1 when it does not.
int checkCatalog(Host& host, const WideText& file);

// vexal1-host --preview PATH WIDTH HEIGHT OUT.bmp: the stored thumbnail the
// plug-in gives as a preview of at most WIDTH by HEIGHT pixels, written as a
// .bmp file. Only the Windows builds have previews (PreviewsAvailable). Gives
// the exit code: 0 written, 1 not.
extern const bool PreviewsAvailable;
int writePreview(Host& host, const WideText& path, int width, int height, const WideText& bitmapFile);
