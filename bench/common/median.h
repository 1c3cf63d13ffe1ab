// The median of a run's figures, shared by the benchmarks of both builds.
#pragma once

#include <stdlib.h>

inline int compareDoubles(const void* a, const void* b) {
    double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : x > y;
}

// Sorts `values` in place.
inline double median(double* values, int count) {
    qsort(values, count, sizeof *values, compareDoubles);
    return values[count / 2];
}
