#include "Platform/ImageIO/CGImageSource.h"

#include "Platform/UIKit/UIImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

std::shared_ptr<UIImage> imageOf(const AVFrame& frame) {
    SwsContext* scaler =
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
                       AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler) return nullptr;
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

} // namespace

namespace CGImageSource {

std::vector<CGImageSourceFrame> animationFrames(const std::string& path) {
    std::vector<CGImageSourceFrame> frames;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return frames;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVCodec* decoder = nullptr;
    int index = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index >= 0 && decoder && (codec = avcodec_alloc_context3(decoder)) &&
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0 && packet && frame) {
        const AVRational timeBase = format->streams[index]->time_base;
        auto receive = [&] {
            while (avcodec_receive_frame(codec, frame) >= 0) {
                if (auto image = imageOf(*frame)) {
                    const int64_t duration = frame->pkt_duration > 0 ? frame->pkt_duration : 0;
                    frames.push_back({image, duration * av_q2d(timeBase)});
                }
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0) receive();
            av_packet_unref(packet);
        }
        if (avcodec_send_packet(codec, nullptr) >= 0) receive();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return frames;
}

} // namespace CGImageSource
