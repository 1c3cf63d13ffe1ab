// The Linux host's and benchmark's name for the one loader of
// tools/common/plugin_exports.h, owning the library for its lifetime.
#pragma once

#include <unistd.h>

#include <string>

#include "plugin_exports.h"

struct LinuxPlugin : PluginExports {
    LinuxPlugin() = default;
    LinuxPlugin(const LinuxPlugin&) = delete;
    LinuxPlugin& operator=(const LinuxPlugin&) = delete;
    ~LinuxPlugin() { unload(); }

    bool load(const std::string& path) { return loadFrom(path.c_str()); }
};

// The folder of the running program, with a trailing "/".
inline std::string programFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program(path, length > 0 ? (size_t)length : 0);
    return program.substr(0, program.find_last_of('/') + 1);
}
