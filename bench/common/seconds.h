// A monotonic clock in seconds, shared by the benchmarks of both builds: the
// standard library's steady clock is the system's performance counter on
// Windows and CLOCK_MONOTONIC on Linux.
#pragma once

#include <chrono>

inline double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
