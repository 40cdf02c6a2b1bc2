/*
 * Decodes subtitle packets with FFmpeg and sends the result one of two ways. Bitmap rectangles are
 * converted to images and handed to the completion handler as frames, while ASS events go into a
 * libass parser that the stream holds as its renderer. The constructor opens the codec and, if the
 * codec supplies a header, sets up that parser; without it ASS rectangles are ignored. Times are
 * moved to start from zero by subtracting the stream's start time.
 */
#include "KZPlayerCore/Subtitles/SubtitleDecoder.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Decode/FFDecoder.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/CPUImagePipeline.h"
#include "KZPlayerCore/Subtitles/LibASSParser.h"
#include "KZPlayerCore/Subtitles/SubtitleFrame.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <limits>

namespace {

const char* describe(ColorRange range) {
    switch (range) {
    case ColorRange::sdr:
        return "SDR";
    case ColorRange::hdr10:
        return "HDR10";
    case ColorRange::hlg:
        return "HLG";
    case ColorRange::dolbyVision:
        return "Dolby Vision";
    }
    return "SDR";
}

// Frees the rectangles of a decoded subtitle on each way out of the scope, including the early
// return for an empty one.
struct SubtitleFree {
    AVSubtitle* subtitle;
    ~SubtitleFree() { avsubtitle_free(subtitle); }
};

} // namespace

SubtitleDecoder::SubtitleDecoder(const std::shared_ptr<KZMediaStream>& stream,
                                 std::shared_ptr<KZOptions> options, ColorRange colorRange)
    : colorRange_(colorRange), options_(std::move(options)) {
    startTime_ = stream->startTime().seconds();
    streamIndex_ = stream->streamIndex();
    KZLogger::info("Creating subtitle decoder for stream index " + std::to_string(streamIndex_) +
                   ", color space: " + describe(colorRange_));
    auto context = createContext(stream->codecpar(), *options_, AVRational{0, 1});
    // The object stays usable after a failure: codecContext_ remains null and decodeFrame()
    // returns at once for each packet.
    if (!context) {
        KZLogger::error(context.error().localizedDescription());
        return;
    }
    codecContext_ = *context;
    // Text decoders take the shown duration from the packet's duration in this time base.
    codecContext_->pkt_timebase = stream->timebase();
    if (codecContext_->subtitle_header && codecContext_->subtitle_header_size > 0) {
        assParser_ = LibASSParser::make(std::nullopt, ColorRange::sdr, stream->languageCode(),
                                        stream->attachedFonts());
        stream->setSubtitleRenderer(assParser_);
        // The header carries the script's styles, so it has to be fed in before any event that
        // refers to them.
        assParser_->subtitle(std::string(reinterpret_cast<const char*>(codecContext_->subtitle_header),
                                         size_t(codecContext_->subtitle_header_size)));
    }
}

SubtitleDecoder::~SubtitleDecoder() {
    shutdown();
}

// Gives seconds from the millisecond display times, or else the packet's own duration. 500 and
// 3500 give 3.0; 0 and 0, or an end of UINT32_MAX, give packetDuration. A result of 0 means that
// the length is unknown.
double SubtitleDecoder::shownDuration(uint32_t startDisplayTime, uint32_t endDisplayTime,
                                      double packetDuration) {
    double duration = 0;
    // An end before the start says nothing about the length, like an open end.
    if (endDisplayTime != UINT32_MAX && endDisplayTime >= startDisplayTime)
        duration = double(endDisplayTime - startDisplayTime) / 1000.0;
    if (duration == 0) duration = packetDuration;
    return duration;
}

void SubtitleDecoder::decodeFrame(const std::shared_ptr<KZPacket>& packet,
                                  const CompletionHandler& completionHandler) {
    if (!codecContext_ || !packet || !packet->corePacket()) return;
    AVSubtitle subtitle{};
    int got = 0;
    if (avcodec_decode_subtitle2(codecContext_, &subtitle, &got, packet->corePacket()) < 0 || !got) {
        // A failing decode can still have set the flag, and the rectangles must then be freed here
        // because the guard below does not exist yet.
        if (got) avsubtitle_free(&subtitle);
        return;
    }
    SubtitleFree release{&subtitle};

    // Read after decoding, since bitmap decoders such as PGS may learn the canvas size from the
    // packet itself.
    CGSize canvas{double(codecContext_->width), double(codecContext_->height)};
    AVRational tb = packet->timebase();
    // A zero denominator gives a scale of 0 instead of a division by zero.
    double scale = tb.den == 0 ? 0 : double(tb.num) / tb.den;
    double pts = double(packet->timestamp()) * scale;
    double duration = shownDuration(subtitle.start_display_time, subtitle.end_display_time,
                                    packet->duration() != 0 ? double(packet->duration()) * scale : 0);
    // With time base 1/1000, timestamp 12000, a start display time of 500 and a stream start of 2
    // s, this is 12 + 0.5 - 2 = 10.5 s.
    double start = pts + subtitle.start_display_time / 1000.0 - startTime_;
    // An unknown length leaves the entry open-ended.
    double end = duration == 0 ? std::numeric_limits<double>::infinity() : start + duration;

    // Runs the handler synchronously, once for each entry, so one packet can produce several
    // frames or none.
    auto deliver = [&](std::shared_ptr<SubtitleEntry> entry) {
        completionHandler(std::shared_ptr<DecodedFrame>(
            std::make_shared<SubtitleFrame>(packet->timestamp(), tb, std::move(entry))));
    };

    // Bitmap formats send a set without rectangles to clear the screen. It is passed on as an
    // empty, open-ended text starting at that moment.
    if (subtitle.num_rects == 0) {
        deliver(SubtitleEntry::text(start, std::numeric_limits<double>::infinity(), ""));
        return;
    }

    std::vector<const AVSubtitleRect*> bitmaps;
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
        const AVSubtitleRect* rect = subtitle.rects[i];
        if (!rect) continue;
        if (rect->type == SUBTITLE_BITMAP) {
            bitmaps.push_back(rect);
        } else if (rect->type == SUBTITLE_ASS && rect->ass && assParser_) {
            auto startMs = int64_t(start * 1000);
            // Infinity cannot be converted to an integer, so an open-ended event gets 1000 ms. A
            // start of 10.5 and an end of 13.5 give 10500 and 3000.
            auto durationMs = std::isinf(end) ? int64_t(1000) : int64_t((end - start) * 1000);
            assParser_->add(rect->ass, startMs, durationMs);
        }
    }

    bool extended = colorRange_ != ColorRange::sdr;
    for (const AVSubtitleRect* rect : bitmaps) {
        // For a bitmap, data[0] holds the palette indices and data[1] the palette; without both
        // there is nothing to draw.
        if (!rect->data[0] || !rect->data[1]) continue;
        CPUImagePipeline pipeline(rect->w, rect->h, rect->linesize[0], rect->data[0],
                                  reinterpret_cast<const uint32_t*>(rect->data[1]), colorRange_,
                                  options_->hdrGain.get());
        auto processed =
            pipeline.processedImage(CGRect(rect->x, rect->y, rect->w, rect->h),
                                    extended ? ImageAlphaInfo::premultipliedLast : ImageAlphaInfo::first);
        if (!processed) continue;
        SubtitleImageInfo info;
        info.rect = processed->imageRect;
        info.image = processed->image;
        info.displaySize = canvas;
        info.colorRange = colorRange_;
        // Bitmaps from one packet share start and end but are delivered as separate frames, each
        // with its own rectangle on the same canvas.
        deliver(SubtitleEntry::image(start, end, std::move(info)));
    }
}

void SubtitleDecoder::flushCodec() {
    if (assParser_) assParser_->flush();
}

void SubtitleDecoder::shutdown() {
    // Also called by the destructor, so an explicit shutdown makes it run twice. The check holds
    // back the second run only as long as freeContext() leaves the pointer null.
    if (codecContext_) freeContext(codecContext_);
}
