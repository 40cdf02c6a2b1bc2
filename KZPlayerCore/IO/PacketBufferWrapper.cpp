#include "KZPlayerCore/IO/PacketBufferWrapper.h"

extern "C" {
#include <libavformat/avio.h>
}

int64_t PacketBufferWrapper::bytesRead() {
    if (packetBuffer) {
        int64_t current = packetBuffer->bytes_read;
        // A counter that went backwards was reset: keep what it had counted.
        if (current < _bytesRead) add += _bytesRead;
        _bytesRead = current;
    }
    return add + _bytesRead;
}
