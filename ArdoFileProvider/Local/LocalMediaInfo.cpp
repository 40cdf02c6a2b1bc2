/*
 * Backs the local provider's property and thumbnail requests, turning a file's absolute path into
 * labelled values or PNG bytes. Both requests open the file through open(), which probes it under
 * the picture bounds; a thumbnail first tries pictureThumbnail, and only what that declines goes
 * on to be decoded, scaled and encoded by FFmpeg. The unique_ptr aliases own the FFmpeg objects,
 * so an early return releases whatever has been made so far. Failures come back as NSErrors
 * carrying the file's path. Calls share no changing state here: each builds its own contexts.
 */
#include "ArdoFileProvider/Local/LocalMediaInfo.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/StringCompare.h"
#include "Platform/ImageIO/FFmpegPictureBounds.h"
#include "Platform/UIKit/PictureLoader.h"
#include "Platform/UIKit/UIGraphicsImageContext.h"
#include "Platform/UIKit/UIImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// The FFmpeg free functions take the address of a pointer and null it; here that is the deleter's
// own copy, and unique_ptr never calls a deleter for null.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;
using Scale = std::unique_ptr<SwsContext, ScaleCloser>;

// FFmpeg's error codes are negative, so only those add its text after `what`; the default 0 leaves
// the message alone.
NSError mediaError(const std::string& path, const std::string& what, int code = 0) {
    std::string message = what;
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        message += ": " + std::string(text);
    }
    return NSError(NSCocoaErrorDomain, NSFileReadCorruptFileError,
                   {{NSLocalizedDescriptionKey, message}, {NSFilePathErrorKey, path}});
}

// Takes the error by value, so the path is set on a copy and replaces one already there.
NSError withPath(NSError error, const std::string& path) {
    error.userInfo[NSFilePathErrorKey] = path;
    return error;
}

// On failure avformat_open_input frees the context itself, so `raw` is wrapped only after success.
// From then on Format closes it, also when probing fails.
Result<Format> open(const std::string& path) {
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) return mediaError(path, "The file could not be opened", rc);
    Format format(raw);
    // Probing decodes a picture's first frame: it is held to the picture bounds.
    rc = FFmpegPictureBounds::findStreamInfo(format.get());
    if (rc < 0) return mediaError(path, "The file could not be read", rc);
    return Result<Format>(std::move(format));
}

// PNG and JPEG files are read through the picture loader, as posters are: refused from their
// header past the picture bounds, and decoded at about the thumbnail's size. None for any other
// file, which FFmpeg reads.
std::optional<Result<Data>> pictureThumbnail(const std::string& path, int width, int height) {
    // The choice goes by the leading bytes, not the extension: a JPEG named "a.png" is still read
    // here. A file shorter than 16 bytes leaves `head` cut to what was read.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(16);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    const std::string type = PictureLoader::typeOf(Data(std::move(head)));
    if (type != "png" && type != "jpeg") return std::nullopt;
    auto image = UIImage::decodeFile(path, CGSize{double(width), double(height)}, 1);
    if (!image.ok()) return Result<Data>(withPath(image.error(), path));
    const double pw = image.value()->pixelWidth(), ph = image.value()->pixelHeight();
    // The smaller ratio keeps the whole picture inside the box: 128 × 96 in 64 × 64 gives min(0.5,
    // 0.67) = 0.5, so 64 × 48. Smaller pictures are enlarged. The floor of 1 keeps very thin ones
    // from rounding to nothing: 1000 × 2 would come to 64 × 0.
    const double scale = std::min(width / pw, height / ph);
    const CGSize fitted{std::max(1.0, std::round(pw * scale)), std::max(1.0, std::round(ph * scale))};
    // Not opaque, so transparency survives into the PNG; scale 1 makes points equal pixels.
    UIGraphicsImageContext context(fitted, false, 1);
    context.draw(*image.value(), {{0, 0}, fitted});
    auto thumbnail = context.image();
    if (!thumbnail) return Result<Data>(mediaError(path, "The picture cannot be scaled"));
    return thumbnail->pngData();
}

// Compared with an extension already in lower case, so entries must be lower case too.
const char* imageExtensions[] = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff"};

} // namespace

namespace LocalMediaInfo {

// Looks at the name alone and does not touch the file. Only the last component counts, so a dot in
// a folder name is ignored; "Clip.old.MP4" gives "mp4", while ".mp4" is a hidden name without an
// extension and is turned down. "strm" and "iso" are refused even where the vocabulary accepts
// them.
bool isMediaPath(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string extension = lowercased(name.substr(dot + 1));
    if (FileObjectVocabulary::isVideoExtension(extension) && extension != "strm" && extension != "iso")
        return true;
    for (const char* image : imageExtensions)
        if (extension == image) return true;
    return false;
}

Result<Properties> properties(const std::string& absolutePath) {
    auto format = open(absolutePath);
    if (!format) return format.error();
    AVFormatContext* f = format->get();
    Properties result;
    // `keys` records the order of the put calls, so moving a call changes the display order. A key
    // put twice would be listed twice.
    auto put = [&](const std::string& key, ResourceValue value) {
        result.values.insert_or_assign(key, std::move(value));
        result.keys.push_back(key);
    };
    int videoIndex = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVStream* video = videoIndex >= 0 ? f->streams[videoIndex] : nullptr;
    // Pictures come through the image demuxers ("image2", "png_pipe", ...).
    std::string demuxer = f->iformat && f->iformat->name ? f->iformat->name : "";
    bool picture = demuxer.rfind("image2", 0) == 0 || demuxer.find("_pipe") != std::string::npos;
    // A still gets no duration, frame rate or bit rate. An unknown frame count is 0, not 1, so it
    // does not make a video a still; a missing duration does. A file with sound only is never a
    // still, which is why the duration is checked again below.
    bool still =
        video && (picture || video->nb_frames == 1 || f->duration == AV_NOPTS_VALUE || f->duration <= 0);
    if (!still && f->duration != AV_NOPTS_VALUE && f->duration > 0)
        put("Duration", ::shortDurationString(double(f->duration) / AV_TIME_BASE));
    if (video) {
        const AVCodecParameters* p = video->codecpar;
        // Unknown for a picture past the bounds: probing did not decode it.
        if (p->width > 0 && p->height > 0)
            put("Dimensions", std::to_string(p->width) + " \u00d7 " + std::to_string(p->height));
        put("Video Codec", std::string(avcodec_get_name(p->codec_id)));
        // An unknown rate has a zero in it and is left out; 30000/1001 gives about 29.97.
        AVRational rate = video->avg_frame_rate;
        if (!still && rate.num > 0 && rate.den > 0) put("Frame Rate", av_q2d(rate));
    }
    if (audioIndex >= 0) {
        const AVCodecParameters* p = f->streams[audioIndex]->codecpar;
        put("Audio Codec", std::string(avcodec_get_name(p->codec_id)));
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 28, 100)
        put("Audio Channels", int(p->ch_layout.nb_channels));
#else
        put("Audio Channels", int(p->channels));
#endif
        put("Sample Rate", int(p->sample_rate));
    }
    if (!still && f->bit_rate > 0) put("Bit Rate", int64_t(f->bit_rate));
    return result;
}

Result<Data> thumbnailPNG(const std::string& absolutePath, int width, int height) {
    if (width <= 0 || height <= 0) return mediaError(absolutePath, "The thumbnail size is not valid");
    // An error from the picture loader is returned as well: a PNG or JPEG it refuses is not tried
    // again with FFmpeg.
    if (auto picture = pictureThumbnail(absolutePath, width, height)) return std::move(*picture);
    auto format = open(absolutePath);
    if (!format) return format.error();
    AVFormatContext* f = format->get();
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return mediaError(absolutePath, "The file has no picture");
    const AVCodecParameters& declared = *f->streams[index]->codecpar;
    // Probing finds a picture's size by decoding it; one it gave up on is past the bounds or
    // damaged, and is not decoded again without them.
    if (declared.width <= 0 || declared.height <= 0)
        return mediaError(absolutePath, "The picture's size could not be read: it is not decoded");
    if (auto refused = FFmpegPictureBounds::checkDeclared(declared))
        return withPath(*refused, absolutePath);
    Codec codec(avcodec_alloc_context3(decoder));
    if (!codec) return mediaError(absolutePath, "Out of memory");
    avcodec_parameters_to_context(codec.get(), &declared);
    // Set before avcodec_open2, so that the decoder opens with the bounds in force.
    FFmpegPictureBounds::bound(codec.get());
    if (int rc = avcodec_open2(codec.get(), decoder, nullptr); rc < 0)
        return mediaError(absolutePath, "The picture cannot be decoded", rc);

    // About a tenth in, past black openings; files that cannot seek start at 0.
    if (f->duration != AV_NOPTS_VALUE && f->duration > AV_TIME_BASE) {
        // With stream -1 the time is in AV_TIME_BASE units: a 600-second file seeks to 60 seconds,
        // then back to a keyframe at or before it.
        if (av_seek_frame(f, -1, f->duration / 10, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(codec.get());
    }
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    bool have = false;
    // The limit counts packets of all streams, so a file that never yields a picture still ends.
    for (int reads = 0; !have && reads < 2000; ++reads) {
        int rc = av_read_frame(f, packet.get());
        if (rc < 0) {
            // A decoder may hold a frame back until told the input is over. For a one-packet
            // picture the first turn may give nothing; the next read fails, the null packet starts
            // draining and the frame comes out. A failed read with no frame after it ends the
            // loop.
            avcodec_send_packet(codec.get(), nullptr); // drain at the end
        } else if (packet->stream_index != index) {
            // av_read_frame hands over a reference each time, so skipped packets must be released
            // too.
            av_packet_unref(packet.get());
            continue;
        } else {
            avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
        }
        int got = avcodec_receive_frame(codec.get(), frame.get());
        if (got == 0)
            have = true;
        else if (rc < 0)
            break;
    }
    if (!have) return mediaError(absolutePath, "No picture could be decoded");

    // Uses the decoded frame's size, not the declared one: 1920 × 1080 in 64 × 64 gives 64 × 36.
    double scale = std::min(double(width) / frame->width, double(height) / frame->height);
    int outW = std::max(1, int(std::lround(frame->width * scale)));
    int outH = std::max(1, int(std::lround(frame->height * scale)));
    Scale scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), outW, outH,
                                AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) return mediaError(absolutePath, "The picture cannot be scaled");
    Frame rgba(av_frame_alloc());
    // av_frame_get_buffer works out the planes from format and size, so these come first.
    rgba->format = AV_PIX_FMT_RGBA;
    rgba->width = outW;
    rgba->height = outH;
    if (av_frame_get_buffer(rgba.get(), 0) < 0) return mediaError(absolutePath, "Out of memory");
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, rgba->data, rgba->linesize);

    const AVCodec* pngCodec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!pngCodec) return mediaError(absolutePath, "PNG encoding is not available");
    Codec encoder(avcodec_alloc_context3(pngCodec));
    encoder->width = outW;
    encoder->height = outH;
    encoder->pix_fmt = AV_PIX_FMT_RGBA;
    // The encoder will not open without a time base; one picture has no timing, so the value does
    // not matter.
    encoder->time_base = AVRational{1, 25};
    if (int rc = avcodec_open2(encoder.get(), pngCodec, nullptr); rc < 0)
        return mediaError(absolutePath, "PNG encoding failed", rc);
    if (int rc = avcodec_send_frame(encoder.get(), rgba.get()); rc < 0)
        return mediaError(absolutePath, "PNG encoding failed", rc);
    // PNG codes each frame by itself, so one frame sent gives one packet, without draining, and it
    // holds the whole PNG file.
    Packet out(av_packet_alloc());
    if (int rc = avcodec_receive_packet(encoder.get(), out.get()); rc < 0)
        return mediaError(absolutePath, "PNG encoding failed", rc);
    return Data(out->data, size_t(out->size));
}

} // namespace LocalMediaInfo
