// A sequenced-packet socket keeps the edges of what was sent: each read
// delivers one message, which is why every piece is sent as one, no larger
// than a read of the reader.
#include "piece_input.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include "xml/markup_reader.h"

namespace {

struct Pieces {
    const uint8_t* bytes;
    size_t size;
    size_t offset;
    const size_t* sizes;
    size_t count;
    size_t next;

    size_t nextSize() {
        size_t piece = count ? sizes[next++ % count] : ReadBufferSize;
        if (piece == 0) piece = 1;
        if (piece > ReadBufferSize) piece = ReadBufferSize;
        return piece < size - offset ? piece : size - offset;
    }

    // Sends pieces until all are sent or the socket fails; false only when
    // it stopped at a full socket (sending with MSG_DONTWAIT), to go on later.
    bool send(int socket, int flags) {
        while (offset < size) {
            size_t piece = nextSize();
            ssize_t sent;
            do sent = ::send(socket, bytes + offset, piece, flags | MSG_NOSIGNAL);
            while (sent < 0 && errno == EINTR);
            if (sent < 0) {
                --next;
                return errno != EAGAIN;
            }
            offset += piece;
        }
        return true;
    }
};

// Sends the rest, blocking, and closes the end: the reader sees the end of
// the input, or its close ends the sending.
void sendRest(int socket, Pieces pieces) {
    pieces.send(socket, 0);
    ::close(socket);
}

}  // namespace

bool PieceInput::open(const uint8_t* bytes, size_t size, const size_t* sizes, size_t count) {
    close();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    handle = handleOfDescriptor(ends[0]);
    Pieces pieces = {bytes, size, 0, sizes, count, 0};
    if (!pieces.send(ends[1], MSG_DONTWAIT)) {
        writer = std::thread(sendRest, ends[1], pieces);
        return true;
    }
    ::close(ends[1]);
    if (pieces.offset == size) return true;
    close();
    return false;
}

void PieceInput::close() {
    if (handle) closeHandle(handle);
    handle = nullptr;
    if (writer.joinable()) writer.join();
}
