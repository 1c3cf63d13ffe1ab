// What Windows programs under Wine cannot make on the Unix side: a symbolic
// link, two names that differ only in case.
#pragma once

#include <string>

// Runs the shell command `command` in `folder` through /bin/sh and waits
// until it has ended. False where there is no such shell or the command
// failed.
bool runUnixCommand(const std::wstring& folder, const std::wstring& command);
