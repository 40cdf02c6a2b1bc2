#pragma once
// Counts the bytes FFmpeg read through one AVIOContext, across resets of the
// context's own counter and across contexts that were closed (their totals
// are handed over into `add`). Used on the player item's queue only.

#include <cstdint>

struct AVIOContext;

class PacketBufferWrapper {
public:
    explicit PacketBufferWrapper(AVIOContext* context = nullptr) : packetBuffer(context) {}

    AVIOContext* packetBuffer = nullptr;
    int64_t _bytesRead = 0;
    int64_t add = 0;

    // Never decreases.
    int64_t bytesRead();
};
