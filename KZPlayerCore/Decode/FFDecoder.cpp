#include "KZPlayerCore/Decode/FFDecoder.h"

#include "KZPlayerCore/Core/AVDictionaryConversion.h"
#include "KZPlayerCore/Core/AVError.h"
#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Core/PlayerHeapRelease.h"
#include "KZPlayerCore/Core/VideoToolboxFormat.h"
#include "KZPlayerCore/Decode/AudioFrameChange.h"
#include "KZPlayerCore/Decode/PictureBufferPool.h"
#include "KZPlayerCore/Output/VideoFrameProcessor.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/dovi_meta.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct DictionaryDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

// VideoToolbox does not exist here: no codec type is decoded in hardware.
bool hardwareDecodeSupported(uint32_t) {
    return false;
}

// The start's frame threads: a first picture after as many packets, most of them decoded while
// the first one is; on a busy machine the dozen of a thread per core took twice as long.
constexpr int kStartFrameThreads = 4;
// The full context is opened once the start's has handed out its first picture...
constexpr int64_t kStartPictures = 1;
// ... or at the latest after this many packets (before a seek's target, or on a damaged start,
// pictures may not come): what is kept for the full context, and given to it again, is bounded.
constexpr size_t kMostReplayed = 32;

// FFmpeg's own choice for a thread count of 0: a thread per core and one, at most 16.
int autoFrameThreads() {
    return std::min(av_cpu_count() + 1, 16);
}

int orientationFor(int rotation) {
    switch (rotation) {
    case 270:
        return 8;
    case 180:
        return 3;
    case 90:
        return 6;
    default:
        return 1;
    }
}

} // namespace

void freeContext(AVCodecContext*& context) {
    if (!context) return;
    PictureBufferPool::release(context);
    avcodec_free_context(&context);
    PlayerHeapRelease::release();
}

Result<AVCodecContext*> createContext(const AVCodecParameters* codecpar, const KZOptions& options,
                                      AVRational frameRate, int threads) {
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (!context) return kzError(KZErrorCode::codecContextCreate);
    int result = avcodec_parameters_to_context(context, codecpar);
    if (result != 0) {
        avcodec_free_context(&context);
        return kzError(KZErrorCode::codecContextSetParam, result);
    }
    bool hardware = options.hardwareDecoding.get();
    if (codecpar->codec_type == AVMEDIA_TYPE_VIDEO && hardware) context->get_format = videoToolboxGetFormat;
    const AVCodec* codec = nullptr;
    if (codecpar->codec_id == AV_CODEC_ID_AV1 && hardware && hardwareDecodeSupported(0x61763031 /* av01 */))
        codec = avcodec_find_decoder_by_name("av1");
    else
        codec = avcodec_find_decoder(codecpar->codec_id);
    AVDictionary* rawDictionary = nullptr;
    addToAVDictionary(&rawDictionary, options.decoderOptions.get());
    std::unique_ptr<AVDictionary, DictionaryDeleter> dictionary(rawDictionary);
    if (!codec) {
        avcodec_free_context(&context);
        return kzError(KZErrorCode::codecContextFindDecoder, 0);
    }
    context->codec_id = codec->id;
    context->flags2 |= AV_CODEC_FLAG2_FAST;
    if (codecpar->codec_type == AVMEDIA_TYPE_VIDEO && frameRate.den != 0) {
        double rate = static_cast<double>(frameRate.num) / frameRate.den;
        if (const_cast<KZOptions&>(options).performanceOverrides(rate)) {
            KZLogger::debug("Overriding performance mode");
            context->skip_frame = AVDISCARD_NONREF;
        }
    }
    // Both kinds where the codec has both: slice threads alone leave a one-slice stream on a
    // single core.
    context->thread_count = threads;
    context->thread_type = 0;
    if (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) context->thread_type |= FF_THREAD_FRAME;
    if (codec->capabilities & AV_CODEC_CAP_SLICE_THREADS) context->thread_type |= FF_THREAD_SLICE;
    PictureBufferPool::attach(context, codec);
    PlayerHeapRelease::retain();
    AVDictionary* openOptions = dictionary.release();
    result = avcodec_open2(context, codec, &openOptions);
    av_dict_free(&openOptions);
    if (result != 0) {
        freeContext(context);
        return kzError(KZErrorCode::codesContextOpen, result);
    }
    return context;
}

const DOVIRecord& FFDecoder::profile5() {
    static const DOVIRecord r{1, 0, 5, 6, 1, 0, 1, 0};
    return r;
}
const DOVIRecord& FFDecoder::profile4() {
    static const DOVIRecord r{1, 0, 4, 6, 1, 1, 1, 0};
    return r;
}
const DOVIRecord& FFDecoder::profile7() {
    static const DOVIRecord r{1, 0, 7, 6, 1, 1, 1, 6};
    return r;
}
const DOVIRecord& FFDecoder::profile81() {
    static const DOVIRecord r{1, 0, 8, 10, 1, 0, 1, 1};
    return r;
}

std::optional<DOVIRecord> FFDecoder::doviRecord(uint8_t rpuProfile, bool blFullRange,
                                                bool elSpatialResampling, bool disableResidual,
                                                uint8_t vdrBitDepth) {
    if (rpuProfile == 0) return blFullRange ? std::optional<DOVIRecord>(profile5()) : std::nullopt;
    if (rpuProfile == 1) {
        if (elSpatialResampling && !disableResidual) return vdrBitDepth == 12 ? profile7() : profile4();
        return profile81();
    }
    return std::nullopt;
}

std::vector<uint8_t> FFDecoder::contentLightLevelBytes(unsigned maxCLL, unsigned maxFALL) {
    unsigned cll = std::min(maxCLL, 65535u);
    unsigned fall = std::min(maxFALL, 65535u);
    return {static_cast<uint8_t>(cll >> 8), static_cast<uint8_t>(cll & 0xFF), static_cast<uint8_t>(fall >> 8),
            static_cast<uint8_t>(fall & 0xFF)};
}

FFDecoder::FFDecoder(const std::shared_ptr<KZMediaStream>& stream, std::shared_ptr<KZOptions> options)
    : options_(std::move(options)), coreFrame_(av_frame_alloc()), seekByBytes_(stream->seekByBytes()),
      mediaType_(stream->mediaType()) {
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 11, 100)
    frameRate_ = stream->codecpar()->framerate;
#else
    frameRate_ = stream->realFrameRate();
#endif
    // Video with frame threads starts on few of them, unless the user's options set a count.
    int threads = 0;
    if (mediaType_ == AVMEDIA_TYPE_VIDEO && autoFrameThreads() > kStartFrameThreads) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar()->codec_id);
        AVDictionary* raw = nullptr;
        addToAVDictionary(&raw, options_->decoderOptions.get());
        std::unique_ptr<AVDictionary, DictionaryDeleter> given(raw);
        if (codec && (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) && !av_dict_get(raw, "threads", nullptr, 0) &&
            (codecpar_ = avcodec_parameters_alloc()) && avcodec_parameters_copy(codecpar_, stream->codecpar()) >= 0)
            threads = kStartFrameThreads;
    }
    auto context = createContext(stream->codecpar(), *options_, frameRate_, threads);
    if (context && threads != 0) start_.emplace();
    if (!context) {
        KZLogger::error("failed to create codec context: " + context.error().localizedDescription());
        setupError_ = context.error();
    } else {
        codecCtx_ = *context;
        codecCtx_->time_base = stream->timebase();
        plainSkipFrame_ = codecCtx_->skip_frame;
    }
    const AVCodecParameters* p = stream->codecpar();
    if (mediaType_ == AVMEDIA_TYPE_VIDEO) {
        frameChange_ = std::make_unique<VideoFrameProcessor>(
            stream->nominalFrameRate(), stream->dovi(), p->color_range == AVCOL_RANGE_JPEG,
            orientationFor(stream->rotation()), p->sample_aspect_ratio);
    } else {
        auto audio = std::make_unique<AudioFrameChange>(nullptr, stream->channelLayout(), true);
        if (stream->channelLayout()) audio->setup(*stream->channelLayout());
        frameChange_ = std::move(audio);
    }
    filter_ = std::make_unique<KZFilter>(stream->timebase(), mediaType_, stream->realFrameRate(), options_);
}

FFDecoder::~FFDecoder() {
    av_frame_free(&coreFrame_);
    freeContext(follower_);
    freeContext(codecCtx_);
    avcodec_parameters_free(&codecpar_);
}

void FFDecoder::restart() {
    bestEffortTimestamp_ = 0;
    audioRun_.reset();
    replayedPictures_ = 0;
    // Before the full context has taken over, the start's goes on from the new position and
    // the move begins again from there.
    if (follower_) {
        freeContext(follower_);
        lead_ = 0;
        start_.emplace();
    }
    if (start_) *start_ = StartRun{};
    if (codecCtx_) avcodec_flush_buffers(codecCtx_);
}

void FFDecoder::flushCodec() {
    restart();
}

void FFDecoder::shutdown() {
    KZLogger::debug("Decoder shutdown...");
    start_.reset();
    av_frame_free(&coreFrame_);
    freeContext(follower_);
    freeContext(codecCtx_);
    frameChange_->shutdown();
}

void FFDecoder::decodeFrame(const std::shared_ptr<KZPacket>& packet,
                            const CompletionHandler& completionHandler) {
    if (!codecCtx_) {
        // Reported once: the track fails and stops handing over packets.
        if (setupError_ && !setupErrorReported_) {
            setupErrorReported_ = true;
            completionHandler(*setupError_);
        }
        return;
    }
    if (!packet->corePacket()) return;
    // Before a seek's target, a picture that no other picture refers to would only be dropped:
    // it is not decoded at all. A frame thread reads the level when it takes its packet.
    const AVDiscard level =
        packetUnwanted(*packet) ? std::max(plainSkipFrame_, AVDISCARD_NONREF) : plainSkipFrame_;
    if (start_) start_->packets.emplace_back(packet, level);
    send(codecCtx_, packet, level, completionHandler);
    if (!codecCtx_) return;
    if (follower_) {
        AVCodecContext* follower = follower_;
        send(follower, packet, level, completionHandler);
        // Once the full context hands out a picture for each packet it takes, or at the latest
        // after two of its threads' worth of packets, the start's goes.
        if (follower_ && (followerOut_ || ++overlapPackets_ >= 2 * follower_->thread_count)) promote();
    } else if (start_ && (start_->pictures >= kStartPictures || start_->packets.size() >= kMostReplayed)) {
        beginHandOver(completionHandler);
    }
}

void FFDecoder::beginHandOver(const CompletionHandler& completionHandler) {
    StartRun run = std::move(*start_);
    start_.reset();
    auto full = createContext(codecpar_, *options_, frameRate_);
    if (!full) {
        // The start's context decodes on alone: slower, but it decodes.
        KZLogger::warning("no decoder with a thread per core: " + full.error().localizedDescription());
        return;
    }
    (*full)->time_base = codecCtx_->time_base;
    follower_ = *full;
    lead_ = run.pictures;
    followerOut_ = false;
    overlapPackets_ = 0;
    // The same packets in the same order under the same levels give the same pictures: the
    // full context is given those since the start, then every new one beside the start's.
    AVCodecContext* follower = follower_;
    for (const auto& [packet, level] : run.packets) {
        send(follower, packet, level, completionHandler);
        if (!codecCtx_) return;
    }
}

void FFDecoder::promote() {
    freeContext(codecCtx_);
    codecCtx_ = follower_;
    follower_ = nullptr;
    // What the start's context handed out and the full one has not yet: dropped as it comes.
    replayedPictures_ = lead_;
    lead_ = 0;
}

bool FFDecoder::takePicture(AVCodecContext* context) {
    if (context == follower_) {
        followerOut_ = true;
        if (lead_ > 0) {
            --lead_;
            return false;
        }
        // The full context is past what the start's handed out: it takes over here.
        promote();
        return true;
    }
    if (replayedPictures_ > 0) {
        --replayedPictures_;
        return false;
    }
    if (follower_) ++lead_;
    if (start_) ++start_->pictures;
    return true;
}

void FFDecoder::send(AVCodecContext* context, const std::shared_ptr<KZPacket>& packet, AVDiscard level,
                     const CompletionHandler& completionHandler) {
    context->skip_frame = level;
    int result = avcodec_send_packet(context, packet->corePacket());
    if (result == AVError::tryAgain().code) {
        // The codec's output is full: take its frames first, then it accepts the packet. A
        // packet still waiting in the codec is taken under its own level.
        context->skip_frame = plainSkipFrame_;
        receiveFrames(context, packet, completionHandler);
        if (!codecCtx_) return;
        context->skip_frame = level;
        result = avcodec_send_packet(context, packet->corePacket());
    }
    if (result < 0) {
        // A damaged packet is dropped; the codec recovers at the next good one, so its
        // buffered frames are kept.
        if (result == AVError::unknown().code) KZLogger::warning("failed to decode frame, AVERROR_UNKNOWN");
        return;
    }
    receiveFrames(context, packet, completionHandler);
}

bool FFDecoder::packetUnwanted(const KZPacket& packet) const {
    const AVPacket* core = packet.corePacket();
    if (!frameWanted_ || mediaType_ != AVMEDIA_TYPE_VIDEO || !core || (core->flags & AV_PKT_FLAG_KEY))
        return false;
    if (core->pts == AV_NOPTS_VALUE || core->pts < 1 || core->duration < 1) return false;
    // The question the frame is asked before its conversion: its timestamp is the packet's.
    return !frameWanted_(core->pts + core->duration, packet.timebase());
}

void FFDecoder::drain(const std::shared_ptr<KZPacket>& lastPacket,
                      const CompletionHandler& completionHandler) {
    if (!codecCtx_ || !lastPacket || !coreFrame_) return;
    // The start's context, when it still decodes, has every picture: it hands out the rest.
    if (follower_) {
        freeContext(follower_);
        lead_ = 0;
        start_.emplace();
    }
    // The codec is draining once the end is sent, even when the send hands back the error of
    // a damaged frame it decoded meanwhile: the frames after that one still come out.
    int result = avcodec_send_packet(codecCtx_, nullptr);
    if (result < 0 && result != AVError::eof().code) {
        if (lastingDecodeError(result)) return;
        dropDamagedFrame(result);
    }
    receiveFrames(codecCtx_, lastPacket, completionHandler);
    if (filter_) filter_->drain([&](AVFrame* out) { convert(out, lastPacket, completionHandler); });
}

bool FFDecoder::lastingDecodeError(int result) {
    return result == AVERROR(EINVAL) || result == AVERROR(ENOMEM);
}

void FFDecoder::dropDamagedFrame(int result) {
    KZLogger::warning(std::string("Dropped a damaged ") +
                      (mediaType_ == AVMEDIA_TYPE_VIDEO ? "video" : "audio") +
                      " frame: " + AVError(result).message);
}

void FFDecoder::receiveFrames(AVCodecContext* context, const std::shared_ptr<KZPacket>& packet,
                              const CompletionHandler& completionHandler) {
    // Errors without a frame between them; more than any decoder has frames in flight means
    // the codec no longer decodes at all.
    constexpr int kMostDamagedInARow = 64;
    int damaged = 0;
    while (codecCtx_ && coreFrame_) {
        int result = avcodec_receive_frame(context, coreFrame_);
        if (result == 0) {
            damaged = 0;
            if (!takePicture(context)) {
                av_frame_unref(coreFrame_);
                continue;
            }
            ++framesDecoded_;
            handle(coreFrame_, packet, completionHandler);
            av_frame_unref(coreFrame_);
            continue;
        }
        if (!codecCtx_) return;
        if (result == AVError::eof().code) {
            avcodec_flush_buffers(context);
            return;
        }
        if (result == AVError::tryAgain().code) return;
        if (lastingDecodeError(result) || ++damaged > kMostDamagedInARow) {
            bool video = packet->stream() && packet->stream()->mediaType() == AVMEDIA_TYPE_VIDEO;
            completionHandler(kzError(
                video ? KZErrorCode::codecVideoReceiveFrame : KZErrorCode::codecAudioReceiveFrame, result));
            return;
        }
        // One damaged frame, as a damaged packet is at the send: the codec goes on with the
        // next. With frame threads the error comes out of whichever receive collects that
        // thread's result (during the drain at the end, a receive), and the frames of the
        // other threads follow it.
        dropDamagedFrame(result);
    }
}

void FFDecoder::handle(AVFrame* decoded, const std::shared_ptr<KZPacket>& packet,
                       const CompletionHandler& completionHandler) {
    rpu_.clear();
    ambient_.clear();
    lightLevel_.clear();
    mastering_.clear();
    for (int i = 0; i < decoded->nb_side_data; ++i) {
        const AVFrameSideData* side = decoded->side_data[i];
        auto bytes = [side] { return std::vector<uint8_t>(side->data, side->data + side->size); };
        switch (side->type) {
        case AV_FRAME_DATA_CONTENT_LIGHT_LEVEL:
            if (side->size >= sizeof(AVContentLightMetadata)) {
                auto* light = reinterpret_cast<const AVContentLightMetadata*>(side->data);
                lightLevel_ = contentLightLevelBytes(light->MaxCLL, light->MaxFALL);
            }
            break;
        case AV_FRAME_DATA_MASTERING_DISPLAY_METADATA:
            mastering_ = bytes();
            break;
        case AV_FRAME_DATA_DOVI_RPU_BUFFER:
            rpu_ = bytes();
            break;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 29, 100)
        case AV_FRAME_DATA_AMBIENT_VIEWING_ENVIRONMENT:
            ambient_ = bytes();
            break;
#endif
        case AV_FRAME_DATA_DOVI_METADATA: {
            auto* processor = dynamic_cast<VideoFrameProcessor*>(frameChange_.get());
            if (!processor || processor->dolbyInfo) break;
            auto* metadata = reinterpret_cast<const AVDOVIMetadata*>(side->data);
            const AVDOVIRpuDataHeader* header = av_dovi_get_header(metadata);
            processor->dolbyInfo = doviRecord(header->vdr_rpu_profile, header->bl_video_full_range_flag,
                                              header->el_spatial_resampling_filter_flag,
                                              header->disable_residual_flag, header->vdr_bit_depth);
            break;
        }
        default:
            break;
        }
    }
    filter_->filter(decoded, [&](AVFrame* out) { convert(out, packet, completionHandler); });
}

// The demuxer times the frames of one PES packet (MPEG-TS) or of raw AAC from the stream's first
// sample rate: after a change of the rate their stamps run at the old pace, a few milliseconds off
// each frame and back at the next real stamp. Placed at those stamps the sound broke up and the
// clock slowed. So while each stamp goes on near where the last frame's sound ended (not more than
// a tenth of a second back, less than half a frame on), a frame starts where the samples before
// it end. A stamp further off is a jump or a gap, and the run starts over from it.
int64_t FFDecoder::followSamples(int64_t stamp, const AVFrame& frame, AVRational timebase) {
    if (frame.sample_rate <= 0 || frame.nb_samples <= 0 || timebase.num <= 0 || timebase.den <= 0) {
        audioRun_.reset();
        return stamp;
    }
    auto ticks = [&](int64_t samples, int rate) {
        return av_rescale_q(samples, AVRational{1, rate}, timebase);
    };
    const int64_t length = ticks(frame.nb_samples, frame.sample_rate);
    const int64_t back = av_rescale_q(1, AVRational{1, 10}, timebase);
    int64_t at = stamp;
    if (audioRun_) {
        const int64_t step = stamp - audioRun_->stampedEnd;
        if (step > -back && 2 * step < length) {
            if (audioRun_->sampleRate != frame.sample_rate) {
                // Counted on at the new rate from where the old one's samples end.
                audioRun_->anchor += ticks(audioRun_->samples, audioRun_->sampleRate);
                audioRun_->samples = 0;
                audioRun_->sampleRate = frame.sample_rate;
            }
            at = audioRun_->anchor + ticks(audioRun_->samples, audioRun_->sampleRate);
        } else {
            audioRun_.reset();
        }
    }
    if (!audioRun_) audioRun_ = AudioRun{stamp, 0, frame.sample_rate, 0};
    audioRun_->samples += frame.nb_samples;
    audioRun_->stampedEnd = stamp + length;
    return at;
}

void FFDecoder::convert(AVFrame* avframe, const std::shared_ptr<KZPacket>& packet,
                        const CompletionHandler& completionHandler) {
    AVRational timebase = packet->timebase();
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
    int64_t frameDuration = avframe->duration;
#else
    int64_t frameDuration = avframe->pkt_duration;
#endif
    bool timed = frameDuration >= 1;
    if (!timed && avframe->sample_rate != 0 && timebase.num != 0) {
        frameDuration = static_cast<int64_t>(avframe->nb_samples) * timebase.den /
                        (static_cast<int64_t>(avframe->sample_rate) * timebase.num);
        timed = true;
    }
    if (!timed) frameDuration = 0;
    int64_t t = avframe->best_effort_timestamp;
    if (t < 1) t = avframe->pts;
    if (t < 1) t = avframe->pkt_dts;
    if (t < 1) t = bestEffortTimestamp_;
    if (mediaType_ == AVMEDIA_TYPE_AUDIO) t = followSamples(t, *avframe, timebase);
    bestEffortTimestamp_ = t + frameDuration;
    // Converting is the costly part of a frame the decoder's threads have already decoded: a
    // frame nobody will show (before a seek's target) is dropped first.
    if (frameWanted_ && timed && !frameWanted_(t + frameDuration, timebase)) return;

    auto converted = frameChange_->change(avframe);
    if (!converted) {
        completionHandler(converted.error());
        return;
    }
    std::shared_ptr<DecodedFrame> frame = *converted;
    if (!rpu_.empty()) frame = frameChange_->applyDoviRPU(rpu_, frame);
    if (!ambient_.empty()) frame = frameChange_->applyAmbientViewingEnvironment(ambient_, frame);
    if (!lightLevel_.empty()) frame = frameChange_->applyContentLightLevel(lightLevel_, frame);
    if (!mastering_.empty()) frame = frameChange_->applyMasteringDisplay(mastering_, frame);
    frame->setTimebase(timebase);
    frame->setSize(packet->size());
    frame->setPosition(packet->position());
    if (timed) frame->setDuration(frameDuration);
    frame->setTimestamp(t);
    bestEffortTimestamp_ = t + frame->duration();
    completionHandler(frame);
}
