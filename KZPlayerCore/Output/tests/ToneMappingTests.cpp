// HDR10 pictures on this SDR output: what the display layer draws for a PQ picture is held
// against FFmpeg's own tone-mapping chain (zscale and tonemap) for the same file.

#include "KZPlayerCore/Output/DisplayFrameConverter.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Output/VideoFrameProcessor.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kWidth = 320, kHeight = 240;

// The first picture as 8-bit RGB by an ffmpeg filter chain.
std::string referenceRGB(const std::string& path, const std::string& filters) {
    auto r = Subprocess::run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-frames:v", "1", "-vf",
                              filters + ",format=rgb24", "-f", "rawvideo", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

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
    if (!got) {
        avcodec_send_packet(context, nullptr);
        got = avcodec_receive_frame(context, frame.get()) == 0;
    }
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return got ? std::move(frame) : nullptr;
}

// Per pixel, the largest difference of the three components (0...255), sorted.
std::vector<int> sortedDifferences(const UIImage& image, const std::string& rgb) {
    std::vector<int> out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            auto colour = image.pixel(x, y);
            const auto* ref = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * kWidth + x) * 3;
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                double v = c == 0 ? colour->red : c == 1 ? colour->green : colour->blue;
                worst = std::max(worst, std::abs(int(std::lround(v * 255)) - int(ref[c])));
            }
            out.push_back(worst);
        }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(ToneMapping, PQPicturesAreShownToneMappedAndSDROnesAsTheyAre) {
    struct Case {
        const char* name;
        bool hdr;
        std::string filters; // what ffmpeg shows the picture as on an SDR display
    };
    const Case cases[] = {
        {"HDR10", true,
         "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=hable:desat=0:peak=10,"
         "zscale=t=bt709:m=bt709:r=full,format=gbrp"},
        {"SDR BT.709", false, "scale=in_color_matrix=bt709:in_range=tv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MediaFixtures::colourBars10(c.hdr);
        const std::string reference = referenceRGB(path, c.filters);
        ASSERT_EQ(reference.size(), size_t(kWidth) * kHeight * 3);

        auto decoded = firstPicture(path);
        ASSERT_TRUE(decoded);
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

        // The patches match; the bars' edges differ by chroma upsampling and are few.
        auto differences = sortedDifferences(*image, reference);
        const size_t n = differences.size();
        EXPECT_LE(differences[n / 2], 2);
        EXPECT_LE(differences[n * 9 / 10], 6);
    }
}
