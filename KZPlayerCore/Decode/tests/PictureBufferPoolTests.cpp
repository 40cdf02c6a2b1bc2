#include "KZPlayerCore/Decode/FFDecoder.h"
#include "KZPlayerCore/Decode/PictureBufferPool.h"
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Decode/tests/Eventually.h"
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The visible bytes of every plane of every frame, in output order.
std::vector<std::string> decodeVisible(const std::string& path, bool fromPool, size_t* keptMidway = nullptr) {
    DemuxFixture demux(path);
    auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
    if (!stream) return {};
    stream->setIsEnabled(true);
    AVCodecContext* context = nullptr;
    if (fromPool) {
        auto made = createContext(stream->codecpar(), *demux.options, AVRational{0, 1});
        if (!made) return {};
        context = *made;
    } else {
        // FFmpeg's own allocator, one thread.
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar()->codec_id);
        context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, stream->codecpar());
        if (avcodec_open2(context, codec, nullptr) < 0) return {};
    }
    std::vector<std::string> out;
    FramePtr frame(av_frame_alloc());
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame.get()) == 0) {
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
            std::string bytes;
            int pixelBytes = (d->comp[0].depth + 7) / 8;
            for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
                int shiftW = plane == 1 || plane == 2 ? d->log2_chroma_w : 0;
                int shiftH = plane == 1 || plane == 2 ? d->log2_chroma_h : 0;
                int rowBytes = AV_CEIL_RSHIFT(frame->width, shiftW) * pixelBytes;
                for (int y = 0; y < AV_CEIL_RSHIFT(frame->height, shiftH); ++y)
                    bytes.append(
                        reinterpret_cast<const char*>(frame->data[plane] + y * frame->linesize[plane]),
                        static_cast<size_t>(rowBytes));
            }
            out.push_back(std::move(bytes));
            av_frame_unref(frame.get());
            if (keptMidway && out.size() == 3) *keptMidway = PictureBufferPool::keptBytes();
        }
    };
    while (auto packet = demux.next()) {
        if (packet->stream() != stream) continue;
        avcodec_send_packet(context, packet->corePacket());
        receive();
    }
    avcodec_send_packet(context, nullptr);
    receive();
    freeContext(context);
    return out;
}

} // namespace

// Odd sizes and a 10-bit format catch a wrong line size or plane size: a decoder writing past
// a plane, or pictures that differ from FFmpeg's own.
TEST(PictureBufferPool, PicturesMatchFFmpegsOwnAllocator) {
    FixtureSpec odd;
    odd.name = "odd-size";
    odd.width = 322;
    odd.height = 182;
    odd.duration = 1.0;
    FixtureSpec oddHevc = odd;
    oddHevc.videoCodec = "hevc";
    oddHevc.bitDepth = 10;
    for (const std::string& path : {MediaFixtures::h264AacMp4(), MediaFixtures::path(odd),
                                    MediaFixtures::path(oddHevc), MediaFixtures::h264High10Mkv()}) {
        SCOPED_TRACE(path);
        auto pooled = decodeVisible(path, true);
        auto plain = decodeVisible(path, false);
        ASSERT_GE(plain.size(), 10u);
        ASSERT_EQ(pooled.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_TRUE(pooled[i] == plain[i]) << "frame " << i;
    }
    PictureBufferPool::purge();
}

// A second decoder of the same picture size takes the first one's memory instead of new pages;
// a purge gives it all back.
TEST(PictureBufferPool, NextDecoderReusesTheMemoryTheLastOneFreed) {
    PictureBufferPool::purge();
    ASSERT_EQ(PictureBufferPool::keptBytes(), 0u);
    ASSERT_FALSE(decodeVisible(MediaFixtures::h264AacMp4(), true).empty());
    size_t afterFirst = PictureBufferPool::keptBytes();
    // At least one 320x240 luma plane per frame thread went back to the pool.
    EXPECT_GT(afterFirst, size_t(320 * 240));

    size_t midway = 0;
    ASSERT_FALSE(decodeVisible(MediaFixtures::h264AacMp4(), true, &midway).empty());
    EXPECT_LT(midway, afterFirst);                                          // taken out again while decoding
    EXPECT_LE(PictureBufferPool::keptBytes(), afterFirst + afterFirst / 4); // and not grown much

    PictureBufferPool::purge();
    EXPECT_EQ(PictureBufferPool::keptBytes(), 0u);
}

TEST(PictureBufferPool, KeptMemoryGoesBackOnceNoDecoderIsLeft) {
    ASSERT_FALSE(decodeVisible(MediaFixtures::h264AacMp4(), true).empty());
    ASSERT_GT(PictureBufferPool::keptBytes(), 0u);
    EXPECT_TRUE(eventually([] { return PictureBufferPool::keptBytes() == 0; }));
}

// A picture still referenced when the idle release ran goes back to the system when dropped,
// not into a pool nobody will empty again.
TEST(PictureBufferPool, PictureHeldPastTheIdleReleaseIsNotKept) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
    stream->setIsEnabled(true);
    auto made = createContext(stream->codecpar(), *demux.options, AVRational{0, 1});
    ASSERT_TRUE(made);
    AVCodecContext* context = *made;
    FramePtr held(av_frame_alloc());
    while (!held->buf[0]) {
        auto packet = demux.next();
        if (!packet) break;
        if (packet->stream() != stream) continue;
        avcodec_send_packet(context, packet->corePacket());
        avcodec_receive_frame(context, held.get());
    }
    ASSERT_TRUE(held->buf[0]);
    freeContext(context);
    ASSERT_GT(PictureBufferPool::keptBytes(), 0u);  // the other pictures, until the release
    EXPECT_TRUE(eventually([] { return PictureBufferPool::keptBytes() == 0; }));
    held.reset();
    EXPECT_EQ(PictureBufferPool::keptBytes(), 0u);
}

// Audio decoders keep FFmpeg's allocator.
TEST(PictureBufferPool, AudioContextsAreLeftAlone) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto made = createContext(demux.first(AVMEDIA_TYPE_AUDIO)->codecpar(), *demux.options, AVRational{0, 1});
    ASSERT_TRUE(made);
    AVCodecContext* context = *made;
    EXPECT_EQ(context->get_buffer2, avcodec_default_get_buffer2);
    freeContext(context);
}
