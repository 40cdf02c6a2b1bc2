/*
 * Decodes a picture file into a list of images with their delays, keeping memory within
 * PictureLimits. The size is checked in stages: from the first bytes of the file, from the stream
 * parameters before and after probing, and by a running pixel total while decoding. The first
 * refusal is kept and stops the work, and frames already decoded are then dropped. Decoded frames
 * are converted one by one into UIImages that no longer depend on FFmpeg's buffers.
 */
#include "Platform/ImageIO/CGImageSource.h"

#include "Platform/ImageIO/FFmpegPictureBounds.h"
#include "Platform/UIKit/PictureLoader.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Converts one decoded frame to BGRA at its own size, so the scaler changes only the pixel format
// and point sampling is enough. Null when FFmpeg has no conversion for the format.
std::shared_ptr<UIImage> imageOf(const AVFrame& frame) {
    SwsContext* scaler =
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                       AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler) return nullptr;
    // The callback uses the scaler, which is freed right after this call, so it has to run before
    // filledBGRA returns.
    auto image = UIImage::filledBGRA(frame.width, frame.height, [&](uint8_t* out, int stride) {
        uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, dst, dstStride);
        // Premultiply: a GIF pixel is either opaque or fully transparent.
        for (int y = 0; y < frame.height; ++y) {
            uint8_t* row = out + static_cast<size_t>(y) * stride;
            for (int x = 0; x < frame.width; ++x)
                if (row[x * 4 + 3] == 0) row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 0;
        }
        return true;
    });
    sws_freeContext(scaler);
    return image;
}

NSError unreadable(const std::string& path, const std::string& why) {
    return NSError(
        UIImageErrorDomain, UIImageErrorNotAPicture,
        {{NSLocalizedDescriptionKey, "The picture could not be read: " + why}, {NSFilePathErrorKey, path}});
}

// The size a still picture's or a GIF's header declares, read before FFmpeg sees the file: its
// probe decodes a first frame, at whatever size is declared.
std::optional<NSError> refusedByHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(64 * 1024);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    // A file shorter than 64 KiB leaves the buffer partly filled; one that cannot be opened leaves
    // it empty.
    head.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
    auto header = PictureLoader::header(Data(std::move(head)));
    // Only an excessive size refuses the file here. Any other header error is passed over, since
    // FFmpeg may still be able to read the format.
    if (!header.ok() && header.error().code == UIImageErrorPictureTooLarge) return header.error();
    return std::nullopt;
}

} // namespace

namespace CGImageSource {

std::vector<CGImageSourceFrame> animationFrames(const std::string& path) {
    auto frames = readAnimationFrames(path);
    return frames.ok() ? std::move(frames.value()) : std::vector<CGImageSourceFrame>{};
}

Result<std::vector<CGImageSourceFrame>> readAnimationFrames(const std::string& path) {
    if (auto refused = refusedByHeader(path)) return *refused;
    std::vector<CGImageSourceFrame> frames;
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input frees the context itself, so returning here leaks nothing.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return unreadable(path, "no such file or format");
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVCodec* decoder = nullptr;
    int index = -1;
    std::optional<NSError> failure;
    // Keeps the first failure and skips sizes not yet known (zero or less), which the later checks
    // pick up.
    auto sizeChecked = [&](int width, int height) {
        if (!failure && width > 0 && height > 0) failure = PictureLimits::check(width, height);
        return !failure;
    };
    for (unsigned i = 0; i < format->nb_streams; ++i)
        sizeChecked(format->streams[i]->codecpar->width, format->streams[i]->codecpar->height);
    // The probe's decoders are held to the same bound: they refuse a larger frame before
    // allocating it.
    if (!failure && FFmpegPictureBounds::findStreamInfo(format) >= 0)
        index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index >= 0)
        sizeChecked(format->streams[index]->codecpar->width, format->streams[index]->codecpar->height);
    // Each step runs only if the one before it succeeded. The comma expression sets max_pixels
    // before avcodec_open2, so the decoder is bounded from its first frame.
    if (!failure && index >= 0 && decoder && (codec = avcodec_alloc_context3(decoder)) &&
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0 &&
        (codec->max_pixels = PictureLimits::kMostPixels, avcodec_open2(codec, decoder, nullptr) >= 0) &&
        packet && frame) {
        const AVRational timeBase = format->streams[index]->time_base;
        int64_t pixels = 0;
        // Takes every frame the decoder has ready. The total covers the whole animation: 12 frames
        // of 64 × 48 count 36,864 pixels. A frame that cannot be converted is counted but left out
        // of the result.
        auto receive = [&] {
            while (!failure && avcodec_receive_frame(codec, frame) >= 0) {
                // Counted before the frame's own copy is made.
                pixels += int64_t(frame->width) * frame->height;
                if (pixels > PictureLimits::kMostAnimationPixels)
                    failure = PictureLimits::animationTooLarge(pixels);
                else if (auto image = imageOf(*frame)) {
                    // Durations are in stream ticks: 10 ticks of 1/100 s give 0.1 s. An unknown
                    // duration becomes a delay of 0.
                    const int64_t duration = frame->pkt_duration > 0 ? frame->pkt_duration : 0;
                    frames.push_back({image, duration * av_q2d(timeBase)});
                }
                av_frame_unref(frame);
            }
        };
        while (!failure && av_read_frame(format, packet) >= 0) {
            // A packet the decoder rejects is skipped and reading goes on, so a damaged frame does
            // not cost the others.
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0) receive();
            av_packet_unref(packet);
        }
        // A null packet makes the decoder give up the frames it still holds.
        if (!failure && avcodec_send_packet(codec, nullptr) >= 0) receive();
    }
    // Success and failure both pass through here; these calls accept pointers that are still null.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (failure) return *failure;
    if (frames.empty()) return unreadable(path, "no frame decoded");
    return frames;
}

} // namespace CGImageSource
