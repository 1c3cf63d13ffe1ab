/*
 * Hands out a caller's byte array through os::readInput, with the offset and the place in the size
 * list kept between reads.
 */
#include "piece_input.h"

#include <string.h>

void PieceInput::open(const uint8_t* inputBytes, size_t inputSize, const size_t* pieceSizes, size_t pieceCount) {
    bytes = inputBytes;
    size = inputSize;
    offset = 0;
    pieces = pieceSizes;
    count = pieceCount;
    next = 0;
}

uint32_t PieceInput::read(void* buffer, uint32_t wanted) {
    size_t piece = count ? pieces[next++ % count] : wanted;
    // Delivering 0 would signal the end while bytes remain.
    if (piece == 0) piece = 1;
    if (piece > wanted) piece = wanted;
    // offset never passes size, so this cannot wrap: with 3 bytes left, 7 becomes 3.
    if (piece > size - offset) piece = size - offset;
    if (piece) memcpy(buffer, bytes + offset, piece);
    offset += piece;
    return static_cast<uint32_t>(piece);
}

namespace os {

bool readInput(HANDLE input, void* buffer, uint32_t wanted, uint32_t* delivered) {
    *delivered = static_cast<PieceInput*>(input)->read(buffer, wanted);
    return true;
}

}  // namespace os
