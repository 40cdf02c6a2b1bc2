#include "KZPlayerCore/IO/AbstractAVIO.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fatal(const char* message) {
    std::fprintf(stderr, "Fatal error: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

AbstractAVIO* objectOf(void* opaque) { return static_cast<AbstractAVIO*>(opaque); }
}  // namespace

void AVIOContextDeleter::operator()(AVIOContext* context) const {
    if (!context) return;
    av_freep(&context->buffer);
    avio_context_free(&context);
}

int32_t AbstractAVIO::custom_read(uint8_t*, int32_t) {
    fatal("Subclasses must override custom_read(buffer:size:)");
}

int32_t AbstractAVIO::custom_write(const uint8_t*, int32_t) {
    fatal("Subclasses must override custom_write(buffer:size:)");
}

int64_t AbstractAVIO::custom_seek(int64_t, int32_t) {
    fatal("Subclasses must override custom_seek(offset:whence:)");
}

void AbstractAVIO::close() { fatal("Subclasses must override close()"); }

int AbstractAVIO::readPacket(void* opaque, uint8_t* buffer, int size) {
    // Holds the object for the length of the call when a shared owner exists.
    auto hold = objectOf(opaque)->weak_from_this().lock();
    return objectOf(opaque)->custom_read(buffer, size);
}

int AbstractAVIO::writePacket(void* opaque, uint8_t* buffer, int size) {
    auto hold = objectOf(opaque)->weak_from_this().lock();
    return objectOf(opaque)->AbstractAVIO::custom_write(buffer, size);
}

int64_t AbstractAVIO::seek(void* opaque, int64_t offset, int whence) {
    auto hold = objectOf(opaque)->weak_from_this().lock();
    return objectOf(opaque)->custom_seek(offset, whence);
}

AVIOContextPtr AbstractAVIO::getPacketBuffer() {
    if (bufferSize_ <= 0) return nullptr;
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<size_t>(bufferSize_)));
    if (!buffer) return nullptr;
    AVIOContext* context = avio_alloc_context(buffer, bufferSize_, 0, this, &AbstractAVIO::readPacket,
                                              &AbstractAVIO::writePacket, &AbstractAVIO::seek);
    if (!context) {
        av_free(buffer);
        return nullptr;
    }
    return AVIOContextPtr(context);
}
