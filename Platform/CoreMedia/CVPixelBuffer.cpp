#include "Platform/CoreMedia/CVPixelBuffer.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::wrapping(const AVFrame* frame, FourCharCode pixelFormat) {
    if (!frame || !frame->buf[0] || frame->width <= 0 || frame->height <= 0) return nullptr;
    AVFrame* ref = av_frame_alloc();
    if (!ref) return nullptr;
    if (av_frame_ref(ref, frame) < 0) {
        av_frame_free(&ref);
        return nullptr;
    }
    return std::make_shared<CVPixelBuffer>(PrivateKey(), ref, pixelFormat);
}

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::create(int width, int height, int avPixelFormat,
                                                     FourCharCode pixelFormat, int bytesPerRowAlignment) {
    if (width <= 0 || height <= 0) return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->width = width;
    frame->height = height;
    frame->format = avPixelFormat;
    if (bytesPerRowAlignment > 0) {
        // Row lengths given beforehand are kept by FFmpeg's allocation.
        int rows[4] = {0};
        if (av_image_fill_linesizes(rows, static_cast<AVPixelFormat>(avPixelFormat), width) < 0) {
            av_frame_free(&frame);
            return nullptr;
        }
        for (int p = 0; p < 4 && rows[p] > 0; ++p) {
            int64_t aligned = (int64_t(rows[p]) + bytesPerRowAlignment - 1) / bytesPerRowAlignment * bytesPerRowAlignment;
            if (aligned > INT32_MAX) {
                av_frame_free(&frame);
                return nullptr;
            }
            frame->linesize[p] = static_cast<int>(aligned);
        }
    }
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    return std::make_shared<CVPixelBuffer>(PrivateKey(), frame, pixelFormat);
}

CVPixelBuffer::~CVPixelBuffer() {
    av_frame_free(&frame_);
}

int CVPixelBuffer::width() const {
    return frame_->width;
}
int CVPixelBuffer::height() const {
    return frame_->height;
}
int CVPixelBuffer::avPixelFormat() const {
    return frame_->format;
}

size_t CVPixelBuffer::planeCount() const {
    int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(frame_->format));
    return planes > 0 ? static_cast<size_t>(planes) : 0;
}

uint8_t* CVPixelBuffer::baseAddressOfPlane(size_t plane) const {
    return plane < planeCount() ? frame_->data[plane] : nullptr;
}

size_t CVPixelBuffer::bytesPerRowOfPlane(size_t plane) const {
    return plane < planeCount() ? static_cast<size_t>(frame_->linesize[plane]) : 0;
}
