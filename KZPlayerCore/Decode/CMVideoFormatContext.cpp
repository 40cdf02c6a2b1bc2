/*
 * Translates FFmpeg codec parameters into a Core Media format description. The constructor settles
 * the pixel format and the codec type first, because the type decides which atom takes the
 * extradata; the extensions are then gathered and the description is created last. naturalSize
 * later reads the aspect ratio back from those extensions. compatiblePixelFormat stands apart from
 * that path, but its results have rows in the table that coreVideoFormat searches.
 */
#include "KZPlayerCore/Decode/CMVideoFormatContext.h"

#include "KZPlayerCore/Core/ColorAttachments.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Decode/ByteStreamWriter.h"
#include "Platform/CoreMedia/CVImageBuffer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>

namespace {

struct PixelFormatRow {
    AVPixelFormat format;
    bool fullRange;
    uint32_t coreVideo;
};

// Searched in order; the first match wins.
constexpr PixelFormatRow kPixelFormats[] = {
    {AV_PIX_FMT_YUV420P, false, fourCC("y420")},    {AV_PIX_FMT_YUV420P, true, fourCC("f420")},
    {AV_PIX_FMT_UYVY422, false, fourCC("2vuy")},    {AV_PIX_FMT_BGRA, true, fourCC("BGRA")},
    {AV_PIX_FMT_NV12, false, fourCC("420v")},       {AV_PIX_FMT_NV12, true, fourCC("420f")},
    {AV_PIX_FMT_AYUV64LE, false, fourCC("y416")},   {AV_PIX_FMT_YUV420P10LE, false, fourCC("x420")},
    {AV_PIX_FMT_YUV420P10LE, true, fourCC("xf20")}, {AV_PIX_FMT_NV16, false, fourCC("422v")},
    {AV_PIX_FMT_NV16, true, fourCC("422f")},        {AV_PIX_FMT_P210LE, false, fourCC("x422")},
    {AV_PIX_FMT_P210LE, true, fourCC("xf22")},      {AV_PIX_FMT_P216LE, false, fourCC("sv22")},
    {AV_PIX_FMT_NV24, false, fourCC("444v")},       {AV_PIX_FMT_NV24, true, fourCC("444f")},
    {AV_PIX_FMT_P410LE, false, fourCC("x444")},     {AV_PIX_FMT_P410LE, true, fourCC("xf44")},
    {AV_PIX_FMT_P416LE, false, fourCC("sv44")},     {AV_PIX_FMT_P010LE, true, fourCC("xf20")},
    {AV_PIX_FMT_P010LE, false, fourCC("x420")},
};

// Reverses the four bytes: 0x6E637061 becomes 0x6170636E, "apcn" from the highest byte down, so
// that codecType can compare a tag with the fourCC constants.
uint32_t byteSwapped(uint32_t v) {
    return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

} // namespace

std::optional<uint32_t> coreVideoFormat(AVPixelFormat pix_fmt, int range) {
    for (const auto& row : kPixelFormats) {
        if (row.format != pix_fmt) continue;
        // Range 0 skips this test, so row order decides: NV12 gives 420v, P010LE gives xf20. At 1
        // or 2 a listed format can still find no row, as UYVY422 does at 2.
        if (range != 0 && row.fullRange != (range == 2)) continue;
        return row.coreVideo;
    }
    return std::nullopt;
}

uint32_t vt_format_from_pixfmt(AVPixelFormat pix_fmt, int range) {
    if (auto format = coreVideoFormat(pix_fmt, range)) return *format;
    // The name is null for a value FFmpeg does not know, and a null pointer must not reach the
    // string.
    const char* name = av_get_pix_fmt_name(pix_fmt);
    KZLogger::error(std::string("Can't find a mapping for ") + (name ? name : "") + ", assuming SDR format.");
    return range == 2 ? fourCC("f420") : fourCC("y420");
}

// Chooses by chroma subsampling, then by the first component's depth: 4:2:0 at 10 bits gives
// P010LE, 4:4:4 at 12 bits gives P416LE. Each result has a video-range row in kPixelFormats, and a
// new one needs a row too, or vt_format_from_pixfmt falls back.
AVPixelFormat compatiblePixelFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor) return AV_PIX_FMT_NV12;
    // Tested before the subsampling, since the two-plane formats below have no place for alpha.
    if (descriptor->flags >= AV_PIX_FMT_FLAG_ALPHA) return AV_PIX_FMT_AYUV64LE;
    int depth = descriptor->comp[0].depth;
    bool horizontal = descriptor->log2_chroma_w != 0;
    bool vertical = descriptor->log2_chroma_h != 0;
    if (!horizontal)
        return depth <= 8 ? AV_PIX_FMT_NV24 : depth <= 10 ? AV_PIX_FMT_P410LE : AV_PIX_FMT_P416LE;
    // The table has no 4:2:0 row above 10 bits, so 12-bit 4:2:0 goes to P216LE, a 4:2:2 format.
    if (vertical) return depth <= 8 ? AV_PIX_FMT_NV12 : depth <= 10 ? AV_PIX_FMT_P010LE : AV_PIX_FMT_P216LE;
    return depth <= 8 ? AV_PIX_FMT_NV16 : depth <= 10 ? AV_PIX_FMT_P210LE : AV_PIX_FMT_P216LE;
}

uint32_t codecType(const AVCodecParameters* codecpar) {
    switch (codecpar->codec_id) {
    case AV_CODEC_ID_MPEG1VIDEO:
        return fourCC("mp1v");
    case AV_CODEC_ID_MPEG2VIDEO:
        return fourCC("mp2v");
    case AV_CODEC_ID_H263:
        return fourCC("h263");
    case AV_CODEC_ID_MPEG4:
        return fourCC("mp4v");
    case AV_CODEC_ID_H264:
        return fourCC("avc1");
    case AV_CODEC_ID_PRORES: {
        // FFmpeg keeps the tag's first letter in the lowest byte.
        uint32_t tag = byteSwapped(codecpar->codec_tag);
        for (uint32_t known :
             {fourCC("ap4h"), fourCC("apch"), fourCC("apcn"), fourCC("apco"), fourCC("apcs"), fourCC("ap4x")})
            if (tag == known) return tag;
        return fourCC("????");
    }
    case AV_CODEC_ID_VP9:
        return fourCC("vp09");
    case AV_CODEC_ID_HEVC:
        return fourCC("hvc1");
    case AV_CODEC_ID_AV1:
        return fourCC("av01");
    default:
        return fourCC("????");
    }
}

// Writes nested descriptors from the outside in. Each length is written before its content, so a
// field added inside must also raise the lengths of the descriptors around it.
std::vector<uint8_t> elementaryStreamDescriptor(const uint8_t* extradata, size_t size) {
    uint32_t n = static_cast<uint32_t>(size);
    ByteStreamWriter writer(size + 41);
    writer.writeUInt8(0);  // version
    writer.writeUInt24(0); // flags
    writer.writeUInt8(3);  // ES descriptor
    // 3 bytes of id and flags, 5 of tag and length, 13 of decoder fields, 5 of tag and length, n
    // of extradata and 3 for the last descriptor: n + 29.
    writer.writeDescriptorLength(n + 29);
    writer.writeUInt16(0); // ES id
    writer.writeUInt8(0);  // flags
    writer.writeUInt8(4);  // decoder configuration descriptor
    // The 13 decoder fields, 5 of tag and length, and the extradata; the SL descriptor lies
    // outside. For n = 40 this is 58, and the outer length 69.
    writer.writeDescriptorLength(n + 18);
    writer.writeUInt8(0x20); // MPEG-4 visual
    writer.writeUInt8(0x11); // visual stream
    writer.writeUInt24(0);   // buffer size
    writer.writeUInt32(0);   // maximum bit rate
    writer.writeUInt32(0);   // average bit rate
    writer.writeUInt8(5);    // decoder specific information
    writer.writeDescriptorLength(n);
    writer.writeData(extradata, size);
    writer.writeUInt8(6); // SL configuration descriptor
    writer.writeUInt8(1);
    writer.writeUInt8(2); // predefined
    return writer.data;
}

CMVideoFormatContext::CMVideoFormatContext(const AVCodecParameters* p) {
    auto format = static_cast<AVPixelFormat>(p->format);
    // An unspecified range is passed as 1, not 0, so the lookup here always tests the range.
    pfmt = vt_format_from_pixfmt(format, p->color_range == AVCOL_RANGE_JPEG ? 2 : 1);
    cvtype = codecType(p);

    CFDictionary atoms;
    bool hasExtradata = p->extradata && p->extradata_size > 0;
    if (hasExtradata) {
        CFValue::Data bytes(p->extradata, p->extradata + p->extradata_size);
        // Only mp4v extradata is wrapped; avc1 and hvc1 take it unchanged. For other types atoms
        // stays empty and is still stored below.
        if (cvtype == fourCC("avc1"))
            atoms["avcC"] = std::move(bytes);
        else if (cvtype == fourCC("hvc1"))
            atoms["hvcC"] = std::move(bytes);
        else if (cvtype == fourCC("mp4v"))
            atoms["esds"] = elementaryStreamDescriptor(p->extradata, static_cast<size_t>(p->extradata_size));
    }

    CFDictionary extensions;
    extensions[std::string(kCMFormatDescriptionExtension_SampleDescriptionExtensionAtoms)] = std::move(atoms);
    extensions[std::string(kCVImageBufferYCbCrMatrixKey)] = ycbcrMatrix(p->color_space);
    extensions[std::string(kCVImageBufferTransferFunctionKey)] = transferFunction(p->color_trc);
    extensions[std::string(kCVImageBufferColorPrimariesKey)] = colorPrimaries(p->color_primaries);
    // Stored as FFmpeg gives it, even 0/1 for an unknown ratio, which naturalSize has to handle.
    extensions[std::string(kCVImageBufferPixelAspectRatioKey)] = CFDictionary{
        {std::string(kCVImageBufferPixelAspectRatioHorizontalSpacingKey), p->sample_aspect_ratio.num},
        {std::string(kCVImageBufferPixelAspectRatioVerticalSpacingKey), p->sample_aspect_ratio.den},
    };
    extensions[std::string(kCVPixelBufferPixelFormatTypeKey)] = pfmt;
    if (auto location = chromaLocation(p->chroma_location)) {
        extensions[std::string(kCVImageBufferChromaLocationTopFieldKey)] = *location;
        extensions[std::string(kCVImageBufferChromaLocationBottomFieldKey)] = *location;
    }
    vfd = CMVideoFormatDescriptionCreate(cvtype, p->width, p->height, std::move(extensions));
}

CGSize naturalSize(const CMFormatDescription& description) {
    CMVideoDimensions d = description.dimensions();
    double horizontal = 1;
    double vertical = 1;
    if (const CFValue* ratio = description.extension(kCVImageBufferPixelAspectRatioKey)) {
        if (const CFDictionary* spacing = ratio->dictionary()) {
            auto h = spacing->find(std::string(kCVImageBufferPixelAspectRatioHorizontalSpacingKey));
            auto v = spacing->find(std::string(kCVImageBufferPixelAspectRatioVerticalSpacingKey));
            if (h != spacing->end() && v != spacing->end()) {
                double hs = h->second.number().value_or(0);
                double vs = v->second.number().value_or(0);
                // Both spacings are taken or neither, which also keeps a zero out of the division
                // below.
                if (hs > 0 && vs > 0 && std::isfinite(hs) && std::isfinite(vs)) {
                    horizontal = hs;
                    vertical = vs;
                }
            }
        }
    }
    // 720x576 with a spacing of 16:15 gives 576 * 15 / 16 = 540, so 720x540.
    return CGSize{static_cast<double>(d.width), std::trunc(d.height * vertical / horizontal)};
}
