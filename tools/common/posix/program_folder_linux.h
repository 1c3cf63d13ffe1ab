// Where the running program lies, for the Linux host, tests and benchmarks
// that find the shared object and the filters beside or above themselves.
// Linux only: the kernel names the program's file in /proc/self/exe.
#pragma once

#include <unistd.h>

#include <string>

// The folder of the running program, with a trailing "/".
inline std::string programFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program(path, length > 0 ? (size_t)length : 0);
    return program.substr(0, program.find_last_of('/') + 1);
}
