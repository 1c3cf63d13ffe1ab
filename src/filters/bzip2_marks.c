/*
 * Finds bzip2 marks at any bit offset. markFinderInit must run first, as markFind only reads the
 * table it fills. A byte pair that passes the table is compared in full through bitsAt at each of
 * the eight shifts, so a chance hit costs time but gives no false mark.
 */
#include "bzip2_marks.h"

#include <string.h>

static const uint64_t marks[2] = {Bzip2BlockMark, Bzip2EndMark};

// For a mark that begins `shift` bits into byte i, bytes i+1 and i+2 lie
// wholly inside it.
static unsigned innerWord(uint64_t mark, unsigned shift) { return (unsigned)(mark >> (24 + shift)) & 0xFFFF; }

void markFinderInit(MarkFinder* finder) {
    memset(finder, 0, sizeof *finder);
    for (unsigned kind = 0; kind < 2; ++kind)
        for (unsigned shift = 0; shift < 8; ++shift) {
            // For the block mark at shift 0 this is 0x4159, its second and third bytes.
            unsigned word = innerWord(marks[kind], shift);
            finder->possible[word >> 3] |= (unsigned char)(1u << (word & 7));
        }
}

uint64_t bitsAt(const unsigned char* bytes, uint64_t bit, unsigned count) {
    const unsigned char* from = bytes + bit / 8;
    uint64_t word = 0;
    for (int index = 0; index < 8; ++index) word = (word << 8) | from[index];
    // The left shift drops up to 7 leading bits, which leaves 57 usable; a `count` of 0 would
    // shift by 64, which is undefined.
    return (word << (bit % 8)) >> (64 - count);
}

MarkKind markFind(const MarkFinder* finder, const unsigned char* bytes, uint64_t fromBit, size_t endByte,
                  uint64_t validBits, uint64_t* markBit) {
    for (size_t index = (size_t)(fromBit / 8); index < endByte; ++index) {
        unsigned word = (unsigned)bytes[index + 1] << 8 | bytes[index + 2];
        if (!(finder->possible[word >> 3] & (1u << (word & 7)))) continue;
        for (unsigned shift = 0; shift < 8; ++shift) {
            uint64_t bit = (uint64_t)index * 8 + shift;
            // The first byte may hold bits before `fromBit`, and the last candidates may run into
            // the filler past `validBits`.
            if (bit < fromBit || bit + MarkBits > validBits) continue;
            uint64_t value = bitsAt(bytes, bit, MarkBits);
            if (value == Bzip2BlockMark || value == Bzip2EndMark) {
                *markBit = bit;
                return value == Bzip2BlockMark ? BlockMark : EndMark;
            }
        }
    }
    return NoMark;
}

unsigned streamHeaderLevel(const unsigned char* bytes) {
    if (bytes[0] != 'B' || bytes[1] != 'Z' || bytes[2] != 'h') return 0;
    return bytes[3] >= '1' && bytes[3] <= '9' ? (unsigned)(bytes[3] - '0') : 0;
}
