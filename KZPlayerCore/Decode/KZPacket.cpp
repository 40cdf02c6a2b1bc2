/*
 * Takes a demuxed packet's timing out of its FFmpeg structure and ties it to a stream, whose time
 * base is stored beside it and read back from that copy.
 */
#include "KZPlayerCore/Decode/KZPacket.h"

#include "KZPlayerCore/Player/KZMediaStream.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include <cstdio>
#include <cstdlib>

void AVPacketDeleter::operator()(AVPacket* packet) const {
    // av_packet_free unreferences the data before it frees the structure.
    av_packet_free(&packet);
}

KZPacket::KZPacket() : corePacket_(av_packet_alloc()) {}

AVRational KZPacket::timebase() const {
    if (!stream_ || !streamTimebase_) {
        std::fputs("Fatal error: KZPacket has no stream to take its time base from\n", stderr);
        std::abort();
    }
    return *streamTimebase_;
}

void KZPacket::loadFromCorePacket() {
    if (!corePacket_) return;
    const AVPacket* p = corePacket_.get();
    duration_ = p->duration;
    // With pts unset and dts 3000 the timestamp is 3000; with both unset it stays AV_NOPTS_VALUE.
    timestamp_ = p->pts == AV_NOPTS_VALUE ? p->dts : p->pts;
    dts_ = p->dts;
    position_ = p->pos;
    size_ = p->size;
}

void KZPacket::setStream(std::shared_ptr<KZMediaStream> stream, AVRational timebase) {
    stream_ = std::move(stream);
    streamTimebase_ = stream_ ? std::optional<AVRational>(timebase) : std::nullopt;
}

void KZPacket::setStream(std::shared_ptr<KZMediaStream> stream) {
    // Read before the move below empties `stream`. For a null stream the 0/1 is only a filler,
    // since the other overload then stores no time base.
    AVRational timebase = stream ? stream->timebase() : AVRational{0, 1};
    setStream(std::move(stream), timebase);
}
