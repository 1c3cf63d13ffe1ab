// Bytes in memory as an input that the reader reads through the platform's
// readInput: a descriptor whose every read delivers exactly the next piece, so
// that where the reads end is the same on every run, as a fuzz target needs.
// The pieces cycle; without pieces each read gives as much as the reader asks
// for, as a file does.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <thread>

#include "platform/platform.h"

struct PieceInput {
    HANDLE handle = nullptr;  // null when no input could be made

    // The bytes are not copied; they must outlive the input.
    bool open(const uint8_t* bytes, size_t size, const size_t* pieces, size_t count);
    // Closes the reader's end, which also ends a writer the reader left behind.
    void close();
    ~PieceInput() { close(); }

  private:
    std::thread writer;  // only when the pieces did not all fit at once
};
