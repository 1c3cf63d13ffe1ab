// The marks of the bzip2 format that the parallel decoder looks for: every
// block begins with the 48-bit block mark and the stream ends with the
// end-of-stream mark and the combined CRC, at any bit position, as the
// Huffman-coded blocks are not padded to bytes. Positions are bit numbers,
// the first bit being the highest bit of the first byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    MarkBits = 48,
    CrcBits = 32,
    StreamHeaderBytes = 4,  // "BZh" and the block size digit '1' to '9'
};
#define Bzip2BlockMark 0x314159265359ull
#define Bzip2EndMark 0x177245385090ull

typedef enum { NoMark, BlockMark, EndMark } MarkKind;

// Which 16-bit values can stand at a byte boundary inside a mark: a quick
// test that passes over nearly every byte without looking further.
typedef struct {
    unsigned char possible[65536 / 8];
} MarkFinder;

void markFinderInit(MarkFinder* finder);

// Looks for the first mark that begins at a bit in [fromBit, 8 * endByte)
// and lies within the first `validBits` bits of `bytes`; `bytes` must be
// readable 8 bytes past `endByte` (zeros past the data will do). Gives the
// kind, and the mark's first bit in *markBit.
MarkKind markFind(const MarkFinder* finder, const unsigned char* bytes, uint64_t fromBit, size_t endByte,
                  uint64_t validBits, uint64_t* markBit);

// `count` bits (at most 57) from bit `bit` of `bytes`, which must be
// readable 8 bytes from bit / 8.
uint64_t bitsAt(const unsigned char* bytes, uint64_t bit, unsigned count);

// The block size digit of a stream header "BZh1" to "BZh9", 0 for others.
unsigned streamHeaderLevel(const unsigned char* bytes);
