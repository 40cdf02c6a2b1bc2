/*
 * Turns a series of pictures into one animated GIF on disk. The first picture with pixels fixes
 * the size and opens the muxer, encoder and file. Each frame is then flattened to BGRA, scaled if
 * its size differs, mapped to a fixed palette and passed through the encoder to the muxer. A
 * failure while opening or encoding sets a flag that refuses later frames. finalize comes last: it
 * flushes the encoder, writes the trailer and closes the file.
 */
#include "Platform/ImageIO/CGImageDestination.h"

#include "Platform/CoreMedia/ScaleToPackedRows.h"
#include "Platform/ImageIO/ImageEncoding.h"
#include "Platform/ImageIO/ImagePixels.h"
#include "Platform/UIKit/UIImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

NSError failure(int code, const std::string& text) {
    return NSError(ImageEncoding::ErrorDomain, code, {{NSLocalizedDescriptionKey, text}});
}

// 6 reds × 7 greens × 6 blues (the eye tells greens apart best) and four greys.
std::array<uint32_t, 256> makePalette() {
    std::array<uint32_t, 256> palette{};
    size_t i = 0;
    // The nesting order must match paletteIndex: blue steps by 1, green by 6 and red by 42, so
    // levels red 4, green 1, blue 1 sit at 4 * 42 + 6 + 1 = 175. The cube fills entries 0 to 251,
    // the greys 252 to 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b)
                palette[i++] = 0xFF000000u | uint32_t(r * 255 / 5) << 16 | uint32_t(g * 255 / 6) << 8 |
                               uint32_t(b * 255 / 5);
    for (int grey : {0x33, 0x66, 0x99, 0xCC}) palette[i++] = 0xFF000000u | uint32_t(grey) * 0x010101u;
    return palette;
}

// Computes the entry by rounding each channel to a level, with no search of the palette. (200, 30,
// 30) gives levels 4, 1 and 1, so entry 175, whose colour is (204, 42, 51).
uint8_t paletteIndex(uint8_t r, uint8_t g, uint8_t b) {
    auto level = [](uint8_t v, int steps) { return (v * steps + 127) / 255; };
    return static_cast<uint8_t>(level(r, 5) * 42 + level(g, 6) * 6 + level(b, 5));
}

} // namespace

// Owns the FFmpeg objects. They stay null until open makes them, and the destructor frees whatever
// exists, so open can return at any step without cleaning up.
struct CGImageDestination::Impl {
    std::string path;
    size_t frameCount = 0;
    size_t framesWritten = 0;
    int loopCount = 0;
    int width = 0, height = 0;
    int64_t nextPts = 0; // hundredths of a second
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    bool failed = false;
    std::array<uint32_t, 256> palette = makePalette();

    ~Impl() {
        if (format) {
            // Still set only if finalize has not closed the file; it must go before the context
            // that holds it.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        avcodec_free_context(&codec);
        av_packet_free(&packet);
    }

    bool open(int w, int h) {
        width = w;
        height = h;
        if (avformat_alloc_output_context2(&format, nullptr, "gif", path.c_str()) < 0 || !format) return false;
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_GIF);
        if (!encoder || !(codec = avcodec_alloc_context3(encoder))) return false;
        codec->width = w;
        codec->height = h;
        codec->pix_fmt = AV_PIX_FMT_PAL8;
        // One tick is 1/100 second, the unit of GIF delays and of nextPts.
        codec->time_base = AVRational{1, 100};
        if (avcodec_open2(codec, encoder, nullptr) < 0) return false;
        if (!(stream = avformat_new_stream(format, nullptr))) return false;
        stream->time_base = codec->time_base;
        if (avcodec_parameters_from_context(stream->codecpar, codec) < 0) return false;
        // loopCount is read only here, so a value set after the first frame does not reach the
        // file.
        av_opt_set_int(format->priv_data, "loop", loopCount, 0);
        if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        if (avformat_write_header(format, nullptr) < 0) return false;
        packet = av_packet_alloc();
        return packet != nullptr;
    }

    // Writes out the packets the encoder has ready. EAGAIN (it wants another frame) and EOF (it is
    // flushed) are the normal ends. av_interleaved_write_frame takes over the packet's reference
    // and leaves it blank, so one packet serves every round without an unref.
    bool drain() {
        while (true) {
            int status = avcodec_receive_packet(codec, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
            if (status < 0) return false;
            // The muxer may have changed the stream's time base while writing the header.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }

    bool encode(const ImagePixels& pixels, double delaySeconds) {
        AVFrame* frame = av_frame_alloc();
        if (!frame) return false;
        frame->format = AV_PIX_FMT_PAL8;
        frame->width = width;
        frame->height = height;
        bool ok = av_frame_get_buffer(frame, 0) >= 0;
        std::vector<unsigned char> scaled;
        const unsigned char* source = pixels.bgra.data();
        if (ok && (pixels.width != width || pixels.height != height)) {
            scaled.resize(static_cast<size_t>(width) * height * 4);
            SwsContext* scaler = sws_getContext(pixels.width, pixels.height, AV_PIX_FMT_BGRA, width, height,
                                                AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            ok = scaler != nullptr;
            if (ok) {
                const uint8_t* src[4] = {pixels.bgra.data(), nullptr, nullptr, nullptr};
                int srcStride[4] = {pixels.width * 4, 0, 0, 0};
                ok = scaleToPackedRows(scaler, src, srcStride, pixels.height, AV_PIX_FMT_BGRA, width, height,
                                       scaled.data(), static_cast<size_t>(width) * 4);
                sws_freeContext(scaler);
            }
            source = scaled.data();
        }
        if (ok) {
            for (int y = 0; y < height; ++y) {
                const unsigned char* row = source + static_cast<size_t>(y) * width * 4;
                // FFmpeg may pad its rows, so the output steps by linesize while the source rows
                // are packed.
                uint8_t* out = frame->data[0] + static_cast<size_t>(y) * frame->linesize[0];
                for (int x = 0; x < width; ++x) out[x] = paletteIndex(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
            }
            // A PAL8 frame carries its colour table in data[1]; the indices mean nothing without
            // it.
            std::memcpy(frame->data[1], palette.data(), sizeof(uint32_t) * palette.size());
            frame->pts = nextPts;
            // A delay is expressed as the distance to the next pts: frames of 0.1 s start at 0,
            // 10, 20. The minimum of one tick keeps timestamps rising, as 0.004 s would round to
            // 0.
            const int64_t delay = std::max<int64_t>(1, std::llround(delaySeconds * 100));
            nextPts += delay;
            ok = avcodec_send_frame(codec, frame) >= 0 && drain();
        }
        av_frame_free(&frame);
        return ok;
    }
};

std::unique_ptr<CGImageDestination> CGImageDestination::makeGIF(const std::string& path, size_t frameCount) {
    std::error_code ec;
    if (frameCount == 0 || !std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->frameCount = frameCount;
    return std::unique_ptr<CGImageDestination>(new CGImageDestination(std::move(impl)));
}

CGImageDestination::CGImageDestination(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CGImageDestination::~CGImageDestination() = default;

void CGImageDestination::setLoopCount(int loopCount) { impl_->loopCount = std::max(0, loopCount); }

bool CGImageDestination::addImage(const UIImage& image, double delaySeconds) {
    auto& d = *impl_;
    if (d.failed || d.framesWritten >= d.frameCount) return false;
    auto pixels = ImagePixels::of(image);
    // A picture without pixels is turned away without setting failed, so another may follow.
    if (!pixels) return false;
    // A failed open can leave format set; the failed flag then keeps later calls away from a
    // half-built encoder.
    if (!d.format && !d.open(pixels->width, pixels->height)) {
        d.failed = true;
        return false;
    }
    if (!d.encode(*pixels, std::isfinite(delaySeconds) ? delaySeconds : 0)) {
        d.failed = true;
        return false;
    }
    ++d.framesWritten;
    return true;
}

Status CGImageDestination::finalize() {
    auto& d = *impl_;
    if (!d.format || d.framesWritten == 0) return failure(10, "No frame was written");
    bool ok = !d.failed && avcodec_send_frame(d.codec, nullptr) >= 0 && d.drain();
    // The calls stand before "&& ok" so that the trailer is written and the file closed even after
    // an earlier failure, which is still reported.
    ok = av_write_trailer(d.format) >= 0 && ok;
    ok = avio_closep(&d.format->pb) >= 0 && ok;
    if (!ok) return failure(11, "Cannot finish the GIF file");
    return std::nullopt;
}
