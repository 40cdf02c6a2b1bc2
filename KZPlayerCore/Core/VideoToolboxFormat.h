#pragma once
// The codec context's get_format callback used when hardware decoding is on. It picks the
// VideoToolbox format when it is offered and a device context can be made; otherwise it takes
// the first offered format, so the codec decodes in software. Linux has no VideoToolbox, so
// here FFmpeg cannot make the device and decoding always falls back to software.

extern "C" {
#include <libavcodec/avcodec.h>
}

AVPixelFormat videoToolboxGetFormat(AVCodecContext* context, const AVPixelFormat* formats);
