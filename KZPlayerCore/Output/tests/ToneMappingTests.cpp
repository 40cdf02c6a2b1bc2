// HDR10 pictures on this SDR output: what the display layer draws for a PQ picture is held
// against FFmpeg's own tone-mapping chain (zscale and tonemap) for the same file.

#include "KZPlayerCore/Output/DisplayFrameConverter.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Output/VideoFrameProcessor.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ToneMapReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// These sizes must match the fixture's picture: they set the display size, the expected image
// width and the grid on which the reference is compared.
constexpr int kWidth = 320, kHeight = 240;


struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Returns null when the file cannot be opened or yields no picture, so the caller asserts on the
// result before it converts anything.
FramePtr firstPicture(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return nullptr;
    avformat_find_stream_info(format, nullptr);
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    FramePtr frame(av_frame_alloc());
    AVPacket* packet = av_packet_alloc();
    bool got = false;
    while (!got && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0)
            got = avcodec_receive_frame(context, frame.get()) == 0;
        av_packet_unref(packet);
    }
    // A decoder may hold its first picture back until it knows no more input is coming. The null
    // packet starts draining, which lets a very short file still give its picture.
    if (!got) {
        avcodec_send_packet(context, nullptr);
        got = avcodec_receive_frame(context, frame.get()) == 0;
    }
    // The frame holds its own references to its sample buffers, so it stays valid after the
    // decoder and the demuxer are closed here.
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return got ? std::move(frame) : nullptr;
}


} // namespace

TEST(ToneMapping, PQPicturesAreShownToneMappedAndSDROnesAsTheyAre) {
    for (const auto& c : toneMapCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = MediaFixtures::colourBars10(c.hdr);
        const std::string reference = toneMapReferenceRGB(path, c.filters);

        auto decoded = firstPicture(path);
        ASSERT_TRUE(decoded);
        // Orientation 1 and a 1:1 sample ratio keep turning and stretching out of the comparison,
        // so pixel (x, y) of the drawn image lies at (x, y) in the reference too.
        VideoFrameProcessor processor(25, std::nullopt, false, 1, {1, 1});
        auto result = processor.change(decoded.get());
        ASSERT_TRUE(result.ok());
        auto frame = std::dynamic_pointer_cast<VideoFrame>(*result);
        ASSERT_TRUE(frame && frame->corePixelBuffer);
        DisplayedFrame shown;
        shown.pixelBuffer = frame->corePixelBuffer->cvPixelBuffer();
        shown.displayWidth = kWidth;
        shown.displayHeight = kHeight;
        DisplayFrameConverter converter;
        auto image = converter.image(shown);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->pixelWidth(), kWidth);

        // The lambda hands over one drawn pixel as red, green and blue on the 0 to 255 scale.
        // Rounding to nearest instead of truncating avoids a bias of up to one step: 0.5 becomes
        // 127.5 and then 128.
        expectDrawnLikeReference(reference, kWidth, kHeight, [&](int x, int y) {
            auto colour = image->pixel(x, y);
            std::array<int, 3> out{};
            for (int k = 0; k < 3; ++k)
                out[k] = int(std::lround((k == 0 ? colour->red : k == 1 ? colour->green : colour->blue) * 255));
            return out;
        });
    }
}
