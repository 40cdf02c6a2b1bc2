/*
 * Checks how FFmpeg's I/O callbacks reach an AbstractAVIO object, and how PacketBufferWrapper
 * counts bytes. MemoryIO answers from a string, so each result can be worked out by hand; the
 * static readPacket and seek take the object as their opaque pointer and end in its custom_read
 * and custom_seek. The demux test opens the same media once by path and once through such a
 * context, then compares the packets. ReadOnlyIO overrides nothing but the read, which lets the
 * death test reach the base class's own bodies.
 */
#include "KZPlayerCore/IO/AbstractAVIO.h"
#include "KZPlayerCore/IO/PacketBufferWrapper.h"
#include "KZPlayerCore/IO/tests/PreloadTestSupport.h"
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Serves a byte string; counts the calls that reach it.
class MemoryIO : public AbstractAVIO {
public:
    explicit MemoryIO(std::string data) : data_(std::move(data)) { setBufferSize(32768); }
    int32_t custom_read(uint8_t* buffer, int32_t size) override {
        ++reads;
        // custom_seek lets the position go past the end, so this covers more than an exact end.
        // FFmpeg expects AVERROR_EOF here, not a count of 0.
        if (pos_ >= static_cast<int64_t>(data_.size())) return AVERROR_EOF;
        int32_t n = static_cast<int32_t>(std::min<int64_t>(size, static_cast<int64_t>(data_.size()) - pos_));
        std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    int64_t custom_seek(int64_t offset, int32_t whence) override {
        ++seeks;
        int64_t size = static_cast<int64_t>(data_.size());
        switch (whence) {
        // Returns before pos_ is assigned: FFmpeg may ask for the size amid its reads, and the
        // reader must not move.
        case AVSEEK_SIZE: return size;
        case SEEK_SET: break;
        case SEEK_CUR: offset += pos_; break;
        case SEEK_END: offset += size; break;
        default: return -1;
        }
        if (offset < 0) return -1;
        pos_ = offset;
        return pos_;
    }
    void close() override { closed = true; }

    int reads = 0;
    int seeks = 0;
    bool closed = false;

private:
    std::string data_;
    int64_t pos_ = 0;
};

struct Demuxed {
    int error = 0;
    std::vector<std::pair<int64_t, int>> packets;  // pts, size
};

// Reads by path when pb is null, else through pb. The caller keeps ownership of pb: with
// AVFMT_FLAG_CUSTOM_IO set, avformat_close_input leaves it alone.
Demuxed demux(const std::string& path, AVIOContext* pb) {
    Demuxed out;
    AVFormatContext* format = avformat_alloc_context();
    if (pb) {
        format->pb = pb;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    out.error = avformat_open_input(&format, pb ? nullptr : path.c_str(), nullptr, nullptr);
    // Nothing to free here: avformat_open_input frees the format context itself when it fails.
    if (out.error < 0) return out;
    out.error = avformat_find_stream_info(format, nullptr);
    AVPacket* packet = av_packet_alloc();
    while (out.error >= 0 && av_read_frame(format, packet) >= 0) {
        out.packets.emplace_back(packet->pts, packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return out;
}

TEST(AbstractAVIO, FFmpegDemuxesThroughTheContextLikeFromTheFile) {
    std::string path = MediaFixtures::h264AacMp4();
    auto io = std::make_shared<MemoryIO>(preloadtest::fileBytes(path));
    AVIOContextPtr context = io->getPacketBuffer();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->write_flag, 0);
    EXPECT_EQ(context->buffer_size, 32768);

    Demuxed direct = demux(path, nullptr);
    Demuxed custom = demux(path, context.get());
    ASSERT_GE(direct.error, 0);
    ASSERT_GE(custom.error, 0) << preloadtest::errorText(custom.error);
    EXPECT_FALSE(custom.packets.empty());
    // Compares timestamps and sizes in order, not payloads; a read that broke off early would show
    // as a shorter list.
    EXPECT_EQ(custom.packets, direct.packets);
    EXPECT_GT(io->reads, 0);
    EXPECT_GT(io->seeks, 0);  // mp4 asks for the size and seeks to its index
}

TEST(AbstractAVIO, CallbacksForwardToTheObject) {
    auto io = std::make_shared<MemoryIO>("abcdef");
    uint8_t buffer[4];
    EXPECT_EQ(AbstractAVIO::readPacket(io.get(), buffer, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abcd");
    // The read above left the position at 4 and the size query does not move it. The seek to 5
    // then leaves one byte of six, so the next read of 4 returns 1.
    EXPECT_EQ(AbstractAVIO::seek(io.get(), 0, AVSEEK_SIZE), 6);
    EXPECT_EQ(AbstractAVIO::seek(io.get(), 5, SEEK_SET), 5);
    EXPECT_EQ(AbstractAVIO::readPacket(io.get(), buffer, 4), 1);
    EXPECT_EQ(buffer[0], 'f');
}

TEST(AbstractAVIO, NoBufferSizeGivesNoContext) {
    auto io = std::make_shared<MemoryIO>("x");
    io->setBufferSize(0);
    EXPECT_FALSE(io->getPacketBuffer());
}

class ReadOnlyIO : public AbstractAVIO {
public:
    ReadOnlyIO() { setBufferSize(4096); }
    int32_t custom_read(uint8_t*, int32_t) override { return AVERROR_EOF; }
};

TEST(AbstractAVIODeathTest, MissingOverridesStopWithTheirMessage) {
    // This style runs each dying statement in a freshly started copy of the test program, so
    // threads of the parent cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto io = std::make_shared<ReadOnlyIO>();
    // The expected text is a regular expression matched against the child's stderr, hence the
    // escaped parentheses.
    EXPECT_DEATH(AbstractAVIO::seek(io.get(), 0, SEEK_SET), "Subclasses must override custom_seek\\(offset:whence:\\)");
    EXPECT_DEATH(io->close(), "Subclasses must override close\\(\\)");
    EXPECT_DEATH(io->custom_write(nullptr, 0), "Subclasses must override custom_write\\(buffer:size:\\)");
    // The qualified name bypasses virtual dispatch; a plain call would land in ReadOnlyIO's
    // override and return AVERROR_EOF.
    EXPECT_DEATH(io->AbstractAVIO::custom_read(nullptr, 0), "Subclasses must override custom_read\\(buffer:size:\\)");
}

TEST(PacketBufferWrapper, CountSurvivesResetsOfTheContextCounter) {
    auto io = std::make_shared<MemoryIO>("x");
    AVIOContextPtr context = io->getPacketBuffer();
    ASSERT_TRUE(context);
    PacketBufferWrapper wrapper(context.get());
    struct Step {
        int64_t counter;
        int64_t expected;
    };
    // A counter lower than the last one means it was reset, and what was counted before is kept:
    // 1000 then 200 gives 1000 + 200 = 1200, and 500 gives 1500. After the drop to 0 the total
    // stays 1500, and 10 makes it 1510.
    for (Step s : {Step{1000, 1000}, Step{200, 1200}, Step{500, 1500}, Step{500, 1500}, Step{0, 1500}, Step{10, 1510}}) {
        context->bytes_read = s.counter;
        EXPECT_EQ(wrapper.bytesRead(), s.expected) << "counter " << s.counter;
    }
}

// With no context the answer is add + _bytesRead, 300 + 40 = 340. Asking must not fold one field
// into the other, or the second call would count bytes twice.
TEST(PacketBufferWrapper, WithoutContextAnswersWhatItHolds) {
    PacketBufferWrapper wrapper;
    wrapper.add = 300;
    wrapper._bytesRead = 40;
    EXPECT_EQ(wrapper.bytesRead(), 340);
    EXPECT_EQ(wrapper.bytesRead(), 340);
    EXPECT_EQ(wrapper.add, 300);
    EXPECT_EQ(wrapper._bytesRead, 40);
}

}  // namespace
