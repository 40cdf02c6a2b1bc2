#include "KZPlayerCore/Core/VideoToolboxFormat.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace {

// The first format decoded in memory. Other platforms list their hardware formats first
// (VDPAU, CUDA); taking one of those would make FFmpeg fail its set-up on every stream.
AVPixelFormat firstSoftwareFormat(const AVPixelFormat* formats) {
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f) {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(*f);
        if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *f;
    }
    return formats[0];
}

}  // namespace

AVPixelFormat videoToolboxGetFormat(AVCodecContext* context, const AVPixelFormat* formats) {
    if (!context || !formats || formats[0] == AV_PIX_FMT_NONE) return AV_PIX_FMT_NONE;
    bool offered = false;
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_VIDEOTOOLBOX) offered = true;
    if (!offered) return firstSoftwareFormat(formats);
    // Only allocated: the hardware layer initialises it when the codec opens.
    AVBufferRef* device = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_VIDEOTOOLBOX);
    if (!device) return firstSoftwareFormat(formats);
    av_buffer_unref(&context->hw_device_ctx);
    context->hw_device_ctx = device;
    return AV_PIX_FMT_VIDEOTOOLBOX;
}
