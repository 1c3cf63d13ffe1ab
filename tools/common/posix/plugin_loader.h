// The Linux host's and benchmark's name for the one loader of
// tools/common/plugin_exports.h, owning the library for its lifetime.
#pragma once

#include <string>

#include "plugin_exports.h"
#include "program_folder_linux.h"

struct LinuxPlugin : PluginExports {
    LinuxPlugin() = default;
    LinuxPlugin(const LinuxPlugin&) = delete;
    LinuxPlugin& operator=(const LinuxPlugin&) = delete;
    ~LinuxPlugin() { unload(); }

    bool load(const std::string& path) { return loadFrom(path.c_str()); }
};
