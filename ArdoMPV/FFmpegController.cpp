#include "ArdoMPV/FFmpegController.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr const char* ErrorDomain = "Lumora.FFmpegController";

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

void fail(const char* message) {
    spdlog::error("[FFmpegController] {}", message);
}

FormatPtr openInput(const std::string& input, const std::optional<std::string>& accessHeader, int& code) {
    AVDictionary* options = nullptr;
    if (accessHeader) av_dict_set(&options, "headers", accessHeader->c_str(), 0);
    AVFormatContext* raw = nullptr;
    code = avformat_open_input(&raw, input.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (code < 0) return nullptr;
    return FormatPtr(raw);
}

} // namespace

std::optional<FFmpegThumbnail>
FFmpegController::generateThumbnailForFile(const std::string& input, int32_t thumbWidth, double progress,
                                           const std::optional<std::string>& accessHeader) {
    int code = 0;
    FormatPtr format = openInput(input, accessHeader, code);
    if (!format) {
        fail("Cannot open video");
        return std::nullopt;
    }
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        fail("Cannot get stream info");
        return std::nullopt;
    }
    AVStream* stream = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            stream = format->streams[i];
            break;
        }
    }
    if (!stream) {
        fail("No video stream");
        return std::nullopt;
    }
    if (stream->avg_frame_rate.den == 0 || av_q2d(stream->avg_frame_rate) == 0) {
        fail("Avg frame rate = 0, ignore");
        return std::nullopt;
    }
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        fail("Unsupported codec");
        return std::nullopt;
    }
    CodecPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
        fail("Cannot open codec");
        return std::nullopt;
    }
    codec->time_base = stream->time_base;
    if (codec->pix_fmt < 0 || codec->pix_fmt >= AV_PIX_FMT_NB) {
        fail("Error when getting thumbnails: Pixel format is null");
        return std::nullopt;
    }
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        fail("Cannot open codec");
        return std::nullopt;
    }
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        fail("Cannot alloc video frame");
        return std::nullopt;
    }
    // A stream without a picture size would make the height a division by zero.
    if (codec->width <= 0 || codec->height <= 0) {
        fail("Cannot get stream info");
        return std::nullopt;
    }
    const int width = thumbWidth == -1 ? codec->width : thumbWidth;
    const int height = static_cast<int>(
        static_cast<float>(width) / (static_cast<float>(codec->width) / static_cast<float>(codec->height)));
    if (width <= 0 || height <= 0 || av_image_get_buffer_size(AV_PIX_FMT_RGBA, width, height, 1) < 0) {
        fail("Cannot fill data for RGBA frame");
        return std::nullopt;
    }
    if (codec->pix_fmt == AV_PIX_FMT_NONE) {
        fail("Pixel format is none");
        return std::nullopt;
    }
    ScalerPtr scaler(sws_getContext(codec->width, codec->height, codec->pix_fmt, width, height,
                                    AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) {
        fail("Cannot convert frame");
        return std::nullopt;
    }

    // The middle unless a position strictly inside the file is asked for. An unknown duration
    // or start counts as 0, so such a stream is read from its beginning.
    const double p = progress > 0 && progress < 1 ? progress : 0.5;
    const int64_t containerDuration = format->duration == AV_NOPTS_VALUE ? 0 : format->duration;
    const int64_t duration = av_rescale_q(containerDuration, AV_TIME_BASE_Q, stream->time_base);
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const auto target =
        static_cast<int64_t>(std::trunc(p * static_cast<double>(duration) + static_cast<double>(start)));
    avcodec_flush_buffers(codec.get());
    if (av_seek_frame(format.get(), stream->index, target, AVSEEK_FLAG_BACKWARD) < 0) {
        fail("Cannot seek");
        return std::nullopt;
    }
    avcodec_flush_buffers(codec.get());

    FFmpegThumbnail thumbnail;
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        fail("Cannot alloc video frame");
        return std::nullopt;
    }
    auto takeFrame = [&]() -> bool {
        FFmpegThumbnailImage image;
        image.width = width;
        image.height = height;
        image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        uint8_t* dst[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {width * 4, 0, 0, 0};
        if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, codec->height, dst, dstStride) <= 0) {
            fail("Cannot convert frame");
            return false;
        }
        thumbnail.image = std::move(image);
        thumbnail.thumbTime = av_q2d(stream->time_base) * static_cast<double>(frame->best_effort_timestamp);
        return true;
    };
    // Returns true when the loop is over (a frame was taken, or decoding failed).
    auto receive = [&]() -> bool {
        int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == AVERROR(EAGAIN)) return false;
        if (received < 0) return true;
        takeFrame();
        return true;
    };
    bool done = false;
    while (!done && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream->index) {
            if (avcodec_send_packet(codec.get(), packet.get()) < 0)
                done = true;
            else
                done = receive();
        }
        av_packet_unref(packet.get());
    }
    // At the end of the input the decoder may still hold frames (reordering, frame threads):
    // drain it, so a short tail after the seek point still yields its picture.
    if (!done && avcodec_send_packet(codec.get(), nullptr) >= 0) receive();
    return thumbnail;
}

Result<std::vector<uint8_t>> FFmpegThumbnailImage::jpegData(double compressionQuality) const {
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return NSError(ErrorDomain, 1,
                       {{NSLocalizedDescriptionKey, std::string("The picture has no pixels")}});
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!encoder)
        return NSError(ErrorDomain, 2, {{NSLocalizedDescriptionKey, std::string("No JPEG encoder")}});
    CodecPtr codec(avcodec_alloc_context3(encoder));
    if (!codec) return NSError(ErrorDomain, 2, {{NSLocalizedDescriptionKey, std::string("No JPEG encoder")}});
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
    codec->time_base = AVRational{1, 25};
    codec->color_range = AVCOL_RANGE_JPEG;
    // JPEG quantiser 2 (best) ... 31 (smallest), from the quality as image encoders take it.
    const double quality = std::clamp(compressionQuality, 0.0, 1.0);
    const int qscale = static_cast<int>(std::lround(2 + (1 - quality) * 29));
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * qscale;
    codec->qmin = codec->qmax = qscale;
    if (avcodec_open2(codec.get(), encoder, nullptr) < 0)
        return NSError(ErrorDomain, 3,
                       {{NSLocalizedDescriptionKey, std::string("Cannot open the JPEG encoder")}});

    FramePtr frame(av_frame_alloc());
    if (!frame)
        return NSError(ErrorDomain, 4, {{NSLocalizedDescriptionKey, std::string("Cannot alloc a frame")}});
    frame->format = codec->pix_fmt;
    frame->width = width;
    frame->height = height;
    frame->quality = codec->global_quality;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return NSError(ErrorDomain, 4, {{NSLocalizedDescriptionKey, std::string("Cannot alloc a frame")}});
    ScalerPtr scaler(sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUVJ420P,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return NSError(ErrorDomain, 5,
                       {{NSLocalizedDescriptionKey, std::string("Cannot convert the picture")}});
    const uint8_t* src[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int srcStride[4] = {width * 4, 0, 0, 0};
    sws_scale(scaler.get(), src, srcStride, 0, height, frame->data, frame->linesize);

    PacketPtr packet(av_packet_alloc());
    if (!packet || avcodec_send_frame(codec.get(), frame.get()) < 0 ||
        avcodec_send_frame(codec.get(), nullptr) < 0)
        return NSError(ErrorDomain, 6,
                       {{NSLocalizedDescriptionKey, std::string("Cannot encode the picture")}});
    std::vector<uint8_t> bytes;
    while (avcodec_receive_packet(codec.get(), packet.get()) >= 0) {
        bytes.insert(bytes.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
    if (bytes.empty())
        return NSError(ErrorDomain, 6,
                       {{NSLocalizedDescriptionKey, std::string("Cannot encode the picture")}});
    return bytes;
}
