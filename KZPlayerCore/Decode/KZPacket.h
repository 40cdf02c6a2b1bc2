#pragma once
// One compressed packet from the demuxer. Created on the read thread, handed
// to the track of its stream and read by that track's decode thread; no field
// changes after the hand-over. Released by reference counting.

#include "KZPlayerCore/Decode/QueuableItem.h"

#include <memory>
#include <optional>

struct AVPacket;
class KZMediaStream;

// Unreferences and frees an owned FFmpeg packet.
struct AVPacketDeleter {
    void operator()(AVPacket* packet) const;
};
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;

class KZPacket : public QueuableItem {
public:
    // All numbers 0, no stream, and a fresh core packet (null only when FFmpeg is out of memory).
    KZPacket();

    // The stream's time base. Fatal for a packet without a stream: every
    // packet handed to a track has one.
    AVRational timebase() const override;
    int64_t timestamp() const override { return timestamp_; }
    void setTimestamp(int64_t value) override { timestamp_ = value; }
    int64_t duration() const override { return duration_; }
    void setDuration(int64_t value) override { duration_ = value; }
    int64_t position() const override { return position_; }
    void setPosition(int64_t value) override { position_ = value; }
    int32_t size() const override { return size_; }
    void setSize(int32_t value) override { size_ = value; }
    int64_t dts() const override { return dts_; }
    void setDts(int64_t value) override { dts_ = value; }

    AVPacket* corePacket() const { return corePacket_.get(); }

    // Copies duration, time stamps (pts, or dts when pts is unset), position
    // and size from the core packet after a successful av_read_frame.
    void loadFromCorePacket();

    const std::shared_ptr<KZMediaStream>& stream() const { return stream_; }
    // The stream with a time base given apart from it (packets made by hand, tests).
    void setStream(std::shared_ptr<KZMediaStream> stream, AVRational timebase);
    // The stream with its own time base: what the read loop uses.
    void setStream(std::shared_ptr<KZMediaStream> stream);

private:
    int64_t duration_ = 0;
    int64_t timestamp_ = 0;
    int64_t dts_ = 0;
    int64_t position_ = 0;
    int32_t size_ = 0;
    AVPacketPtr corePacket_;
    std::shared_ptr<KZMediaStream> stream_;
    std::optional<AVRational> streamTimebase_;
};
