// Bytes in memory as an input that the reader reads through the platform's
// readInput: every read delivers exactly the next piece, so that where the
// reads end is the same on every run, as a fuzz target needs. The pieces
// cycle; without pieces each read gives as much as the reader asks for, as a
// file does. A piece larger than a read asks for is cut to it.
//
// This readInput takes the place of the POSIX one (input_reads.cpp) in the
// programs that link piece_input.cpp: the bytes go from memory to the
// reader's buffer without a system call, and an input's handle is its
// PieceInput.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

struct PieceInput {
    // The bytes and the pieces are not copied; they must outlive the reads.
    void open(const uint8_t* bytes, size_t size, const size_t* pieces, size_t count);
    HANDLE handle() { return this; }
    // The next piece into buffer; 0 at the end of the bytes.
    uint32_t read(void* buffer, uint32_t wanted);

  private:
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t offset = 0;
    const size_t* pieces = nullptr;
    size_t count = 0;
    size_t next = 0;
};
