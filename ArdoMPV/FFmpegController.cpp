/*
 * Opens media with FFmpeg to make RGBA thumbnails and to read a duration and metadata tags. Both
 * thumbnail paths use FrameGrabber, which must be opened first and then runs seek, decodeOne and
 * convert in that order for a picture; openInput settles headers, relay and TLS options for them
 * and for the probe. A single thumbnail and a probe run on the caller's thread, while a series
 * runs as an operation on a queue and reports to a weakly held delegate. The series' lists and
 * timestamp carry no lock and rely on that queue running one operation at a time.
 */
#include "ArdoMPV/FFmpegController.h"

#include "ArdoMPV/SystemCertificates.h"
#include "Platform/CoreMedia/ScaleToPackedRows.h"
#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/MediaRelay.h"
#include "Platform/Foundation/URL.h"
#include "Platform/ImageIO/FFmpegPictureBounds.h"
#include "Platform/ImageIO/ImageEncoding.h"
#include "Platform/UIKit/UIImage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include "Platform/Dispatch/Operation.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cmath>
#include <memory>

namespace {

constexpr const char* ErrorDomain = "Lumora.FFmpegController";

// Held from the library's load on and never destroyed: a thumbnail still being made on a queue
// while the process exits logs after spdlog's registry, which owns the default logger, is gone.
spdlog::logger& ffmpegLog() {
    // The default logger is captured once, so one installed later through
    // spdlog::set_default_logger is not picked up here.
    static auto* held = new std::shared_ptr<spdlog::logger>(spdlog::default_logger());
    return **held;
}
// Forces the capture during static initialisation instead of at the first message.
[[maybe_unused]] const bool kLogHeld = (ffmpegLog(), true);

// avformat_close_input wants the address of the pointer and sets it to null; here that is the
// deleter's own copy, which is enough because unique_ptr drops its pointer itself. The codec,
// frame and packet deleters work the same way.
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
    ffmpegLog().error("[FFmpegController] {}", message);
}

bool isWebAddress(const std::string& input) {
    auto url = URL::string(input);
    if (!url) return false;
    std::string scheme = url->scheme().value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

// An opened input and, for a credentialed one, the relay it reads through (closed after it).
struct Input {
    // Members are destroyed in reverse order, so declaring the relay first keeps it alive until
    // the format context reading through it is closed.
    std::shared_ptr<MediaRelay> relay;
    FormatPtr format;
};

// On failure the returned format is null and code holds a negative FFmpeg error. The relay is
// settled before the options are built, because it can replace both the location and the headers.
Input openInput(const std::string& input, const std::optional<std::string>& accessHeader, bool verifyCertificate,
                int& code) {
    AVDictionary* options = nullptr;
    std::string location = input;
    Input opened;
    auto headers = CredentialedAddress::parseHeaderLines(accessHeader.value_or(""));
    if (!isWebAddress(input)) {
        // A file path or another protocol: no header of ours is sent anywhere from it.
        std::erase_if(headers,
                      [](const auto& field) { return CredentialedAddress::isCredentialHeader(field.first); });
    } else if (MediaRelay::needed(input, headers)) {
        // FFmpeg's readers send the headers on to whatever host a redirect or a nested file
        // names: FFmpeg never gets the login, it reads the item through a relay that adds it on
        // the item's own server only.
        std::string error;
        opened.relay = MediaRelay::open(input, headers, verifyCertificate, &error);
        if (!opened.relay) {
            ffmpegLog().error("[FFmpegController] The input cannot be read through the relay: {}", error);
            // An FFmpeg-style code, so that callers can turn it into text with av_strerror like
            // any other open failure.
            code = AVERROR(EACCES);
            return opened;
        }
        // Location and headers must be replaced together: keeping the old headers would hand the
        // login to FFmpeg after all.
        location = opened.relay->address();
        headers = opened.relay->engineHeaders();
    }
    std::string lines = CredentialedAddress::headerLines(headers);
    if (!lines.empty()) av_dict_set(&options, "headers", lines.c_str(), 0);
    // What a file names on other hosts is read directly: only from a peer whose certificate
    // checks out, unless the source turned that off.
    av_dict_set_int(&options, "tls_verify", verifyCertificate ? 1 : 0, 0);
    // Without a CA file the option is simply left out; tls_verify stays on.
    if (verifyCertificate)
        if (auto ca = systemCAFile()) av_dict_set(&options, "ca_file", ca->c_str(), 0);
    AVFormatContext* raw = nullptr;
    code = avformat_open_input(&raw, location.c_str(), nullptr, &options);
    // avformat_open_input leaves the entries it did not use in the dictionary, so it has to be
    // freed on success and failure alike. On failure the context is already freed and raw is null.
    av_dict_free(&options);
    if (code >= 0) opened.format.reset(raw);
    return opened;
}

// An opened input with its video decoder and the RGBA output the frames are scaled into.
struct FrameGrabber {
    std::shared_ptr<MediaRelay> relay; // outlives the input that reads through it
    FormatPtr format;
    // Owned by the format context, so it is valid only as long as that is open.
    AVStream* stream = nullptr;
    CodecPtr codec;
    FramePtr frame;
    PacketPtr packet;
    int width = 0, height = 0;
    // Rebuilt whenever a frame's own size or format differs from the last one's (a resolution
    // change mid-stream, a seek into another segment): scaling from the codec's size read past
    // the frame's planes.
    SwsContext* scaler = nullptr;
    ~FrameGrabber() { sws_freeContext(scaler); }

    // The failure message, or null when ready.
    const char* open(const std::string& input, int32_t thumbWidth, const std::optional<std::string>& accessHeader,
                     bool verifyCertificate, bool ownWidthRule, int& code) {
        // Each early return leaves what was opened so far to the members, which release it with
        // the grabber. The messages are literals and need no freeing.
        auto opened = openInput(input, accessHeader, verifyCertificate, code);
        relay = std::move(opened.relay);
        format = std::move(opened.format);
        if (!format) return "Cannot open video";
        // Probing decodes a picture (a cover, a picture file) to learn its size: held to the bounds.
        if ((code = FFmpegPictureBounds::findStreamInfo(format.get())) < 0) return "Cannot get stream info";
        // The first video stream is taken; decodeOne skips the packets of all others.
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                stream = format->streams[i];
                break;
            }
        }
        // The next checks have no FFmpeg error of their own. Without this, code would still hold
        // the success value of the stream probing.
        code = -1;
        if (!stream) return "No video stream";
        // An unknown rate is stored as 0/0, so the denominator is tested before the division.
        if (stream->avg_frame_rate.den == 0 || av_q2d(stream->avg_frame_rate) == 0) return "Avg frame rate = 0, ignore";
        // Judged from the declared parameters, before any decoder is allocated; the decoder
        // context gets its own bounds further down, before it is opened.
        if (FFmpegPictureBounds::checkDeclared(*stream->codecpar)) return "The picture is larger than the bounds";
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) return "Unsupported codec";
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return "Cannot open codec";
        FFmpegPictureBounds::bound(codec.get());
        codec->time_base = stream->time_base;
        // AV_PIX_FMT_NONE is -1, so the lower limit also catches a format the stream never
        // declared.
        if (codec->pix_fmt < 0 || codec->pix_fmt >= AV_PIX_FMT_NB)
            return "Error when getting thumbnails: Pixel format is null";
        if ((code = avcodec_open2(codec.get(), decoder, nullptr)) < 0) return "Cannot open codec";
        frame.reset(av_frame_alloc());
        if (!frame) return "Cannot alloc video frame";
        packet.reset(av_packet_alloc());
        if (!packet) return "Cannot alloc RGBA frame";
        // A stream without a picture size would make the height a division by zero.
        if (codec->width <= 0 || codec->height <= 0) return "Cannot get stream info";
        // With ownWidthRule a width of -1 means the video's own width. The series passes false, so
        // there -1 ends in the size check below.
        width = ownWidthRule && thumbWidth == -1 ? codec->width : thumbWidth;
        // Keeps the aspect ratio and cuts the fraction off: 1920x800 at width 320 gives 320 / 2.4
        // = 133.33, so 133. A result of 0, as for width 1 here, is refused next.
        height = static_cast<int>(static_cast<float>(width) /
                                  (static_cast<float>(codec->width) / static_cast<float>(codec->height)));
        if (width <= 0 || height <= 0 || (code = av_image_get_buffer_size(AV_PIX_FMT_RGBA, width, height, 1)) < 0)
            return "Cannot fill data for RGBA frame";
        // Opening the decoder can change the pixel format, so the earlier check does not cover
        // this point.
        if (codec->pix_fmt == AV_PIX_FMT_NONE) return "Pixel format is none";
        return nullptr;
    }

    int64_t durationInStreamBase() const {
        // The container counts in microseconds, the stream in its own time base: 10 s is 10000000
        // here and becomes 900000 in a base of 1/90000. An unknown duration counts as 0.
        const int64_t containerDuration = format->duration == AV_NOPTS_VALUE ? 0 : format->duration;
        return av_rescale_q(containerDuration, AV_TIME_BASE_Q, stream->time_base);
    }
    int64_t startTime() const { return stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time; }

    bool seek(int64_t target) {
        // Flushing drops frames buffered from the old position and ends the draining that
        // decodeOne may have started; a decoder left draining accepts no more packets. The
        // backward flag aims for a keyframe at or before the target, so the next picture can be
        // earlier than asked for.
        avcodec_flush_buffers(codec.get());
        if (av_seek_frame(format.get(), stream->index, target, AVSEEK_FLAG_BACKWARD) < 0) return false;
        avcodec_flush_buffers(codec.get());
        return true;
    }

    // Decodes up to the next frame; false when the input ended or decoding failed.
    bool decodeOne() {
        auto receive = [&]() -> int { return avcodec_receive_frame(codec.get(), frame.get()); };
        while (av_read_frame(format.get(), packet.get()) >= 0) {
            if (packet->stream_index != stream->index) {
                av_packet_unref(packet.get());
                continue;
            }
            int sent = avcodec_send_packet(codec.get(), packet.get());
            // The decoder keeps its own reference to the data, so the packet can be released at
            // once, whether or not sending worked.
            av_packet_unref(packet.get());
            if (sent < 0) return false;
            int received = receive();
            // EAGAIN means that the decoder needs more packets before it can give a picture, which
            // is normal with reordered frames. Any other error ends the attempt.
            if (received == AVERROR(EAGAIN)) continue;
            return received >= 0;
        }
        // At the end of the input the decoder may still hold frames (reordering, frame threads):
        // drain it, so a short tail after the seek point still yields its picture.
        if (avcodec_send_packet(codec.get(), nullptr) < 0) return false;
        return receive() >= 0;
    }

    std::optional<FFmpegThumbnailImage> convert() {
        // The call returns the same context while the sizes and formats match, and otherwise frees
        // it and makes a new one. The result must therefore replace the old pointer, which may be
        // dangling by then.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return std::nullopt;
        FFmpegThumbnailImage image;
        image.width = width;
        image.height = height;
        // Widened before multiplying so that the product is not computed in int. Rows are packed
        // at 4 bytes a pixel: 320x180 takes 230400 bytes.
        image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        if (!scaleToPackedRows(scaler, frame->data, frame->linesize, frame->height, AV_PIX_FMT_RGBA, width, height,
                               image.pixels.data(), static_cast<size_t>(width) * 4))
            return std::nullopt;
        return image;
    }
};

// Seconds on a clock that never goes backwards, so a change of the system time cannot upset the
// pacing in saveThumbnail. Only differences between two readings mean anything.
double mediaTime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Failing to open or seek gives no value, but failing to decode or convert gives a thumbnail
// without an image. Callers have to check both.
std::optional<FFmpegThumbnail>
FFmpegController::generateThumbnailForFile(const std::string& input, int32_t thumbWidth, double progress,
                                           const std::optional<std::string>& accessHeader, bool verifyCertificate) {
    FrameGrabber grabber;
    int code = 0;
    if (const char* failure = grabber.open(input, thumbWidth, accessHeader, verifyCertificate, true, code)) {
        fail(failure);
        return std::nullopt;
    }
    // The middle unless a position strictly inside the file is asked for. An unknown duration
    // or start counts as 0, so such a stream is read from its beginning.
    const double p = progress > 0 && progress < 1 ? progress : 0.5;
    // The start is added because stream timestamps need not begin at 0: a quarter into 100 s, with
    // a base of 1/1000 and a start of 500, is 0.25 * 100000 + 500 = 25500.
    const auto target = static_cast<int64_t>(std::trunc(p * static_cast<double>(grabber.durationInStreamBase()) +
                                                        static_cast<double>(grabber.startTime())));
    if (!grabber.seek(target)) {
        fail("Cannot seek");
        return std::nullopt;
    }
    FFmpegThumbnail thumbnail;
    if (grabber.decodeOne()) {
        auto image = grabber.convert();
        if (!image) {
            fail("Cannot convert frame");
        } else {
            // The time is that of the decoded frame in seconds, not of the requested position,
            // which the seek may have undershot.
            thumbnail.image = std::move(image);
            thumbnail.thumbTime =
                av_q2d(grabber.stream->time_base) * static_cast<double>(grabber.frame->best_effort_timestamp);
        }
    }
    return thumbnail;
}

// Shared ownership is required: generateThumbnailsForFile relies on weak_from_this, and without an
// owning shared_ptr its operation would find no controller and return at once.
std::shared_ptr<FFmpegController> FFmpegController::make() { return std::make_shared<FFmpegController>(PrivateKey{}); }

// One operation at a time is what protects thumbnails_, thumbnailPartialResult_ and timestamp_.
// Raising the limit would need a lock around them.
FFmpegController::FFmpegController(PrivateKey) : queue_(OperationQueue::make("FFmpegController")) {
    queue_->setMaxConcurrentOperationCount(1);
}

// Waiting operations hold the controller weakly and do not keep it alive. A running one holds it
// strongly, so destruction cannot happen in the middle of a series.
FFmpegController::~FFmpegController() { queue_->cancelAllOperations(); }

void FFmpegController::setDelegate(std::weak_ptr<FFmpegControllerDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

// Returns a strong reference, which keeps the delegate alive through a callback. The mutex is
// released before that callback, so the delegate may call setDelegate from it.
std::shared_ptr<FFmpegControllerDelegate> FFmpegController::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

void FFmpegController::generateThumbnailsForFile(const std::string& input, int32_t thumbWidth,
                                                 const std::optional<std::string>& accessHeader,
                                                 bool verifyCertificate) {
    // A new request replaces the earlier ones. A series already running stops only at its next
    // check between points, and the new one waits for that.
    queue_->cancelAllOperations();
    // The operation looks at its own cancellation between points: it holds itself weakly.
    auto weakOperation = std::make_shared<std::weak_ptr<BlockOperation>>();
    std::weak_ptr<FFmpegController> weakSelf = weak_from_this();
    auto operation = BlockOperation::make([weakOperation, weakSelf, input, thumbWidth, accessHeader, verifyCertificate] {
        auto operation = weakOperation->lock();
        auto self = weakSelf.lock();
        // An operation cancelled before it starts ends without telling the delegate. One that
        // stops between points still reports what it has, with success false.
        if (!operation || !self || operation->isCancelled()) return;
        self->timestamp_ = mediaTime();
        int result = self->getPeeksForFile(input, thumbWidth, accessHeader, verifyCertificate, *operation);
        if (auto delegate = self->delegate()) {
            auto all = self->thumbnails_;
            delegate->didGenerateThumbnails(all, input, result >= 0);
        }
    });
    *weakOperation = operation;
    // Queued only after weakOperation is filled; a block that started sooner could find it empty
    // and do nothing.
    queue_->addOperation(operation);
}

void FFmpegController::cancelGenerateThumbnail() { queue_->cancelAllOperations(); }

int FFmpegController::getPeeksForFile(const std::string& input, int32_t width,
                                      const std::optional<std::string>& accessHeader, bool verifyCertificate,
                                      const BlockOperation& operation) {
    // Cleared before opening, so a file that fails to open reports an empty list and not the
    // pictures of the one before.
    thumbnails_.clear();
    thumbnailPartialResult_.clear();
    FrameGrabber grabber;
    int code = 0;
    if (const char* failure = grabber.open(input, width, accessHeader, verifyCertificate, false, code)) {
        ffmpegLog().error("[FFmpegController] Error when getting thumbnails: {} ({})", failure, code);
        return -1;
    }
    const int64_t duration = grabber.format->duration == AV_NOPTS_VALUE ? 0 : grabber.format->duration;
    // The limit is 600000000 microseconds, or 10 minutes: up to and including that there is a
    // picture for every second, beyond it one for every 5 seconds.
    const double interval = duration <= 600000000 ? 1 : 5;
    const double seconds = static_cast<double>(duration) / 1000 / 1000;
    // Rounded up, and the loop includes both ends: 90.5 s gives 91 and so up to 92 pictures, 700 s
    // gives 140 and up to 141.
    const auto points = static_cast<int64_t>(std::ceil(seconds / interval));
    const int64_t streamDuration = grabber.durationInStreamBase();
    const double step = static_cast<double>(streamDuration) / (seconds / interval);
    for (int64_t j = 0; j <= points; ++j) {
        // Rounding up can put the last point past the end: for 90.5 s with a start of 0 and a base
        // of 1/90000, point 91 lies at 8190000 and is held to 8145000.
        const int64_t target = std::min<int64_t>(
            streamDuration,
            static_cast<int64_t>(std::trunc(static_cast<double>(grabber.startTime()) + step * static_cast<double>(j))));
        if (!grabber.seek(target)) {
            ffmpegLog().error("[FFmpegController] Error when getting thumbnails: Cannot seek ({})", -1);
            return -1;
        }
        // A point that yields no frame is skipped, while a failed seek or conversion ends the
        // series. The list can therefore have gaps, and a picture's place in it does not tell its
        // time.
        if (grabber.decodeOne()) {
            auto image = grabber.convert();
            if (!image) {
                ffmpegLog().error("[FFmpegController] Error when getting thumbnails: Cannot convert frame ({})", -1);
                return -1;
            }
            // Stores the nominal time of the point, not the frame's own. With keyframes 10 s
            // apart, the points at 11, 12 and 13 s can all show the picture from 10 s.
            saveThumbnail(std::move(*image), static_cast<int>(j), static_cast<double>(j) * interval, input);
        }
        if (operation.isCancelled()) return -1;
    }
    return 0;
}

void FFmpegController::saveThumbnail(FFmpegThumbnailImage image, int index, double realTime, const std::string& file) {
    FFmpegThumbnail thumbnail;
    thumbnail.image = std::move(image);
    thumbnail.thumbTime = realTime;
    // The full list takes a copy and the partial one the original. Moving first would leave an
    // emptied picture for the other list.
    thumbnails_.push_back(thumbnail);
    thumbnailPartialResult_.push_back(std::move(thumbnail));
    const double now = mediaTime();
    const double since = now - timestamp_;
    // A batch goes out after 0.2 s once 10 pictures are waiting, or after 1 s with fewer: 3
    // pictures at 0.5 s still wait. This is tested only when a picture is saved, so a last small
    // batch arrives only with the full list at the end.
    if (since >= 0.2 && (thumbnailPartialResult_.size() > 9 || (since >= 1 && !thumbnailPartialResult_.empty()))) {
        if (auto delegate = this->delegate()) {
            auto batch = thumbnailPartialResult_;
            delegate->didUpdateThumbnails(batch, file, index);
        }
        // Cleared even when there is no delegate; one set later gets those pictures from the final
        // list only.
        thumbnailPartialResult_.clear();
        timestamp_ = now;
    }
}

// No value means that the input could not be opened. If only the stream probing fails, the map is
// still returned, with a duration of -1 and the tags.
std::optional<std::map<std::string, FFmpegController::ProbeValue>>
FFmpegController::probeVideoInfoForFile(const std::string& input, const std::optional<std::string>& accessHeader,
                                        bool verifyCertificate) {
    int code = 0;
    Input opened = openInput(input, accessHeader, verifyCertificate, code);
    FormatPtr& format = opened.format;
    char reason[64] = {};
    if (!format) {
        av_strerror(code, reason, sizeof reason);
        ffmpegLog().error("[FFmpegController] Error when opening file {} to obtain info: {} ({})", input, reason, code);
        return std::nullopt;
    }
    std::map<std::string, ProbeValue> info;
    // A duration known from opening saves the slower stream probing. AV_NOPTS_VALUE is negative
    // and so goes on to the probing. A known length is stored as a double in seconds, 90500000
    // giving 90.5, but an unknown one as the integer -1, so readers must expect both types.
    if (format->duration >= 1) {
        info["@mpv_duration"] = static_cast<double>(format->duration) / 1000000.0;
    } else if ((code = FFmpegPictureBounds::findStreamInfo(format.get())) < 0) {
        av_strerror(code, reason, sizeof reason);
        ffmpegLog().error("[FFmpegController] Error when probing {} to obtain info: {} ({})", input, reason, code);
        info["@mpv_duration"] = int64_t{-1};
    } else if (format->duration == -1 || format->duration == AV_NOPTS_VALUE || format->duration < 1) {
        // A live stream has no length.
        info["@mpv_duration"] = int64_t{-1};
    } else {
        info["@mpv_duration"] = static_cast<double>(format->duration) / 1000000.0;
    }
    const AVDictionaryEntry* tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous one
    // moves on to the next. Texts are copied because the entries go away with the input; of
    // repeated keys the last one stays.
    while ((tag = av_dict_get(format->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
        info[tag->key] = std::string(tag->value);
    return info;
}

std::string FFmpegController::versionAsString(unsigned version) {
    char text[48];
    // Three numbers of up to 10 digits, two dots and the terminator need 33 bytes at most, so the
    // text is never cut.
    std::snprintf(text, sizeof text, "%u.%u.%u", avVersionMajor(version), avVersionMinor(version),
                  avVersionMicro(version));
    return text;
}

std::string FFmpegController::logVersionInfo() {
    // The numbers come from calls into the libraries, so they describe the ones loaded at run time
    // and not the headers built against.
    return std::string("FFmpeg : ") + av_version_info() + ", libavcodec : " + versionAsString(avcodec_version()) +
           ", libavformat : " + versionAsString(avformat_version()) + ", libavutil : " +
           versionAsString(avutil_version()) + ", libswscale : " + versionAsString(swscale_version());
}

bool VideoColorInfo::isHDRVideo() const {
    // Dolby Vision counts whatever the colour fields say. Otherwise a colour space must be
    // present, and then "bt2020" anywhere in it or in the primaries is enough, in any letter case:
    // "BT2020-NCL" matches.
    if (isDolbyVision()) return true;
    if (!colorSpace || colorSpace->empty()) return false;
    auto lower = [](std::string text) {
        // tolower is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    return lower(*colorSpace).find("bt2020") != std::string::npos ||
           (colorPrimary && lower(*colorPrimary).find("bt2020") != std::string::npos);
}

std::string VideoColorInfo::description() const {
    return "isHDRVideo " + std::to_string(isHDRVideo() ? 1 : 0) + ", isDolbyVision " +
           std::to_string(isDolbyVision() ? 1 : 0) + ", isDolbyVisionP5 " + std::to_string(isDolbyVisionP5() ? 1 : 0);
}

std::shared_ptr<UIImage> FFmpegThumbnailImage::uiImage() const {
    // The copy below trusts the dimensions and reads width * height * 4 bytes, so a buffer of any
    // other size gives null.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return nullptr;
    return UIImage::filledBGRA(width, height, [&](uint8_t* out, int stride) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = pixels.data() + static_cast<size_t>(y) * width * 4;
            // Output rows can be longer than width * 4, so they are stepped by the stride, while
            // the input rows are packed.
            uint8_t* row = out + static_cast<size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                // Red and blue change places and alpha is forced opaque: the bytes 10, 20, 30, 40
                // become 30, 20, 10, 255.
                row[x * 4 + 0] = in[x * 4 + 2];
                row[x * 4 + 1] = in[x * 4 + 1];
                row[x * 4 + 2] = in[x * 4 + 0];
                row[x * 4 + 3] = 255;
            }
        }
        return true;
    });
}

Result<std::vector<uint8_t>> FFmpegThumbnailImage::jpegData(double compressionQuality) const {
    // The encoder is given a bare pointer and cannot check the length itself, so a mismatch has to
    // become an error here.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return NSError(ErrorDomain, 1,
                       {{NSLocalizedDescriptionKey, std::string("The picture has no pixels")}});
    // The pixels go in as RGBA with packed rows, so no channel swap is needed as it is for
    // uiImage.
    auto encoded = ImageEncoding::jpegData(pixels.data(), width, height, width * 4, ImageEncoding::PixelOrder::rgba,
                                           compressionQuality);
    if (!encoded.ok()) return encoded.error();
    return std::vector<uint8_t>(encoded->data(), encoded->data() + encoded->size());
}
