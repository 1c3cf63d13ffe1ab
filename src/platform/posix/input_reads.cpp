// Reads of an open descriptor and its close, on their own so that a tooling
// build can feed the reader from memory instead (tools/posix/native/piece_input).
#include "platform/platform.h"

#include <errno.h>
#include <unistd.h>

namespace os {

bool readInput(HANDLE input, void* buffer, uint32_t wanted, uint32_t* delivered) {
    ssize_t count;
    do count = read(descriptorOf(input), buffer, wanted);
    while (count < 0 && errno == EINTR);
    *delivered = count > 0 ? (uint32_t)count : 0;
    return count >= 0;
}

void closeHandle(HANDLE handle) { close(descriptorOf(handle)); }

}  // namespace os
