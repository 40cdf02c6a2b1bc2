#include "KZPlayerCore/Core/VideoToolboxFormat.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

AVPixelFormat videoToolboxGetFormat(AVCodecContext* context, const AVPixelFormat* formats) {
    if (!context || !formats || formats[0] == AV_PIX_FMT_NONE) return AV_PIX_FMT_NONE;
    bool offered = false;
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_VIDEOTOOLBOX) offered = true;
    if (!offered) return formats[0];
    // Only allocated: the hardware layer initialises it when the codec opens.
    AVBufferRef* device = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_VIDEOTOOLBOX);
    if (!device) return formats[0];
    av_buffer_unref(&context->hw_device_ctx);
    context->hw_device_ctx = device;
    return AV_PIX_FMT_VIDEOTOOLBOX;
}
