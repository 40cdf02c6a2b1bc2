/*
 * Turns one FFmpeg stream into an object the player can question from then on. make copies the
 * codec parameters first, then derives names, rates and the format description from that copy, the
 * AVStream and its metadata; the helpers ahead of it convert single values. Later, setIsEnabled
 * writes the choice back to FFmpeg for as long as the item keeps the stream open, and isEnabled
 * reads the state kept here. search answers with the cues due at a time, from the renderer if
 * there is one, else from the queue of decoded frames.
 */
#include "KZPlayerCore/Player/KZMediaStream.h"

#include "KZPlayerCore/Core/AVDictionaryConversion.h"
#include "KZPlayerCore/Core/NumberFormatting.h"
#include "KZPlayerCore/Decode/CMVideoFormatContext.h"
#include "KZPlayerCore/Decode/CodecParameters.h"
#include "KZPlayerCore/Decode/SynchronizedPlayerTrack.h"
#include "KZPlayerCore/Subtitles/SubtitleFrame.h"
#include "Platform/Foundation/Locale.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace {

// A sane rate where the container gives none, so buffered-time figures stay finite.
constexpr float kFallbackVideoFrameRate = 24.0f;
constexpr float kFallbackAudioFrameRate = 48.0f;

// Rejects NaN, infinity, zero and negative rates, so make can try one source after another and
// stop at the first real figure.
bool usable(double rate) {
    return std::isfinite(rate) && rate > 0;
}

// Built once, on the first call. A codec that is not listed is no error: audioFormatDescription
// then uses its own default ID.
const std::unordered_map<int, FourCharCode>& audioSubtypes() {
    static const std::unordered_map<int, FourCharCode> table = {
        {AV_CODEC_ID_MP3, CMAudioSubtype::mpegLayer3},
        {AV_CODEC_ID_QDM2, CMAudioSubtype::qDesign2},
        {AV_CODEC_ID_ILBC, CMAudioSubtype::iLBC},
        {AV_CODEC_ID_GSM_MS, CMAudioSubtype::microsoftGSM},
        {AV_CODEC_ID_ALAC, CMAudioSubtype::appleLossless},
        {AV_CODEC_ID_MP2, CMAudioSubtype::mpegLayer2},
        {AV_CODEC_ID_PCM_ALAW, CMAudioSubtype::aLaw},
        {AV_CODEC_ID_AAC, CMAudioSubtype::mpeg4AAC},
        {AV_CODEC_ID_QDMC, CMAudioSubtype::qDesign},
        {AV_CODEC_ID_ADPCM_IMA_QT, CMAudioSubtype::appleIMA4},
        {AV_CODEC_ID_MP1, CMAudioSubtype::mpegLayer1},
        {AV_CODEC_ID_PCM_MULAW, CMAudioSubtype::uLaw},
        {AV_CODEC_ID_AMR_NB, CMAudioSubtype::amr},
        {AV_CODEC_ID_AC3, CMAudioSubtype::ac3},
        {AV_CODEC_ID_EAC3, CMAudioSubtype::enhancedAC3},
    };
    return table;
}

// U8 gets neither the float nor the signed flag, because its samples are unsigned integers.
uint32_t audioFormatFlags(AVSampleFormat format) {
    switch (format) {
    case AV_SAMPLE_FMT_U8:
        return kAudioFormatFlagIsPacked;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
        return kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    default:
        return kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    }
}

// Describes the samples as uncompressed frames, one frame per packet, even when the format ID
// names a compressed codec. Stereo 32-bit float gives 4 bytes per sample, 32 bits per channel and
// 8 bytes per frame and packet. An unknown sample format has 0 bytes per sample, so all these
// sizes become 0.
CMFormatDescriptionRef audioFormatDescription(const AVCodecParameters* p) {
    auto format = static_cast<AVSampleFormat>(p->format);
    int bytes = std::max(0, av_get_bytes_per_sample(format));
    // The clamp comes before the cast: a negative count would turn into a huge unsigned one.
    uint32_t channels = static_cast<uint32_t>(std::max(0, p->ch_layout.nb_channels));
    AudioStreamBasicDescription d;
    d.mSampleRate = p->sample_rate;
    d.mChannelsPerFrame = channels;
    d.mBitsPerChannel = static_cast<uint32_t>(8 * bytes);
    d.mBytesPerPacket = channels * static_cast<uint32_t>(bytes);
    d.mBytesPerFrame = d.mBytesPerPacket;
    d.mFramesPerPacket = 1;
    auto it = audioSubtypes().find(p->codec_id);
    d.mFormatID = it == audioSubtypes().end() ? 0x3F3F3F3F : it->second;
    d.mFormatFlags = audioFormatFlags(format);
    return CMAudioFormatDescriptionCreate(d);
}

// The whole text must be a number: "12 " and "+" both give nothing, as does a value beyond 64
// bits. Digits are subtracted for a negative number, so "-12" runs through -1 to -12 and the
// smallest int64_t can still be read.
std::optional<int64_t> parseDecimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        // isdigit is undefined for negative char values, hence the cast; bytes of non-ASCII text
        // are such values where char is signed.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        int digit = text[i] - '0';
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, negative ? -digit : digit, &value))
            return std::nullopt;
    }
    return value;
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// BPS is consulted only when the first key is absent. With variant_bitrate "abc" and BPS "128000"
// the answer is -1, and description() then leaves the rate out.
int64_t bitRateFromMetadata(const std::map<std::string, std::string>& metadata) {
    auto it = metadata.find("variant_bitrate");
    if (it == metadata.end()) it = metadata.find("BPS");
    if (it == metadata.end()) return -1;
    return parseDecimal(it->second).value_or(-1);
}

// A SOURCE_ID key settles the answer even when its value is not recognised: "0010" has only 4
// characters, so the result is none and the "SOURCE_ID-" keys are not looked at. rfind with
// position 0 is a prefix test.
std::optional<std::string>
originalSourceMediumFromMetadata(const std::map<std::string, std::string>& metadata) {
    auto it = metadata.find("SOURCE_ID");
    if (it != metadata.end()) {
        const std::string& v = it->second;
        if (v.size() == 6 && v.rfind("00", 0) == 0) return "Blu-ray";
        if (v.size() == 6 && v.rfind("01", 0) == 0) return "DVD-Video";
        return std::nullopt;
    }
    for (const auto& [key, value] : metadata)
        if (key.rfind("SOURCE_ID-", 0) == 0) return "Blu-ray";
    return std::nullopt;
}

KZMediaStream::KZMediaStream(PrivateKey) {}

KZMediaStream::~KZMediaStream() {
    subtitleRenderer_.reset();
    subtitle_.reset();
    // A chain of caption streams is let go one link at a time, never by deep recursion.
    auto next = std::move(embededCloseCaptionStream_);
    // Each link's successor is moved out before the link itself is destroyed, so its destructor
    // finds nothing to follow. The walk stops at a link that someone else also holds, since that
    // owner keeps the rest of the chain alive.
    while (next && next.use_count() == 1)
        next = std::move(next->embededCloseCaptionStream_);
    // Also runs for an object that make gave up on; a null pointer is accepted.
    avcodec_parameters_free(&codecpar_);
}

// Null also comes back when the parameters cannot be copied. The AVStream is borrowed, not owned.
std::shared_ptr<KZMediaStream> KZMediaStream::make(AVStream* stream, const std::shared_ptr<KZOptions>&) {
    if (!stream || !stream->codecpar) return nullptr;
    AVMediaType type = stream->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE)
        return nullptr;

    auto s = std::make_shared<KZMediaStream>(PrivateKey());
    // Stored in the object at once, so the early return below frees it through the destructor. The
    // copy is deep, extradata included, so codecpar() stays valid after the format context is
    // gone.
    s->codecpar_ = avcodec_parameters_alloc();
    if (!s->codecpar_ || avcodec_parameters_copy(s->codecpar_, stream->codecpar) < 0) return nullptr;
    const AVCodecParameters* p = s->codecpar_;
    // The leading :: picks the free function; the member of the same name would hide it. The
    // result is needed further down as the last choice for the name.
    s->codecDescription_ = ::codecDescription(p);

    switch (type) {
    case AVMEDIA_TYPE_VIDEO: {
        s->mediaType_ = AVMEDIA_TYPE_VIDEO;
        s->dovi_ = doviRecord(stream);
        s->rotation_ = static_cast<int16_t>(::rotation(stream));
        // An unknown pixel format has no descriptor and counts as 8 bits; a 10-bit format reports
        // 10 from its first component.
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(p->format));
        s->bitDepth_ = descriptor ? descriptor->comp[0].depth : 8;
        s->cmFormatDesc_ = CMVideoFormatContext(p).vfd;
        if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format)))
            s->formatName_ = name;
        break;
    }
    case AVMEDIA_TYPE_SUBTITLE: {
        s->mediaType_ = AVMEDIA_TYPE_SUBTITLE;
        s->cmFormatDesc_ = CMFormatDescriptionCreate(kCMMediaType_Subtitle, 0);
        if (const char* name = avcodec_get_name(p->codec_id)) s->formatName_ = name;
        // This flag decides how selection works: image subtitles are switched through the discard
        // setting, all others through textSubtitleSelected_.
        s->isImageSubtitle_ = p->codec_id == AV_CODEC_ID_DVD_SUBTITLE ||
                              p->codec_id == AV_CODEC_ID_DVB_SUBTITLE ||
                              p->codec_id == AV_CODEC_ID_HDMV_PGS_SUBTITLE;
        break;
    }
    // Only audio can arrive here, since other types were turned away above.
    default: {
        s->mediaType_ = AVMEDIA_TYPE_AUDIO;
        s->channelLayout_ = std::make_shared<const FFChannelLayout>(
            p->sample_rate, static_cast<AVSampleFormat>(p->format), p->ch_layout);
        s->cmFormatDesc_ = audioFormatDescription(p);
        if (const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(p->format)))
            s->formatName_ = name;
        s->bitsPerRawSample_ = p->bits_per_raw_sample;
        break;
    }
    }

    s->coreStream_ = stream;
    // A copy of the setting, so isDemuxed() can answer without touching the FFmpeg stream.
    s->discard_ = stream->discard;
    auto metadata = avDictionaryToDictionary(stream->metadata);
    // "und" is the standard code for an undetermined language and is treated like a missing tag.
    if (auto it = metadata.find("language");
        it != metadata.end() && !it->second.empty() && it->second != "und")
        s->languageCode_ = it->second;
    s->originalSourceMedium_ = originalSourceMediumFromMetadata(metadata);
    std::optional<std::string> languageName;
    if (s->languageCode_)
        languageName =
            Locale::current().localizedString(*s->languageCode_).value_or(upper(*s->languageCode_));
    // Title "Commentary" in English becomes "[English] Commentary". Without a title the language
    // stands alone, and without either the codec description is used.
    if (auto title = metadata.find("title"); title != metadata.end())
        s->name_ = languageName ? "[" + *languageName + "] " + title->second : title->second;
    else
        s->name_ = languageName ? *languageName : s->codecDescription_;
    // A frame count of 0 means unknown and does not qualify; PNG and MJPEG count as images however
    // many frames they have.
    s->isImageStream_ =
        stream->nb_frames == 1 || p->codec_id == AV_CODEC_ID_PNG || p->codec_id == AV_CODEC_ID_MJPEG;
    s->bitRate_ = bitRateFromMetadata(metadata);
    s->streamIndex_ = stream->index;
    s->timebase_ = stream->time_base;
    // Kept as an integer fraction to avoid rounding: start 180000 in a 1/90000 time base becomes
    // 180000/90000, which is 2 s.
    int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    int64_t value = 0;
    // A start the media time cannot hold counts as the beginning.
    if (__builtin_mul_overflow(static_cast<int64_t>(stream->time_base.num), start, &value)) value = 0;
    s->startTime_ = CMTime::make(value, stream->time_base.den);
    s->averateFrameRate_ = stream->avg_frame_rate;
    s->realFrameRate_ = stream->r_frame_rate;

    if (s->mediaType_ == AVMEDIA_TYPE_AUDIO) {
        s->frameSize_ = p->frame_size;
        s->sampleRate_ = p->sample_rate;
        // 48000 Hz with 1024 samples per frame gives 46.875 frames per second. A frame size below
        // 1 means unknown or variable; a sample rate of 0 ends in the fallback.
        double rate = s->frameSize_ < 1 ? 48.0 : static_cast<double>(s->sampleRate_) / s->frameSize_;
        s->nominalFrameRate_ = usable(rate) ? static_cast<float>(rate) : kFallbackAudioFrameRate;
    } else if (s->mediaType_ == AVMEDIA_TYPE_VIDEO) {
        double rate = 0;
        AVRational tb = stream->time_base;
        // Sources are tried in order: frames over duration, average rate, codec rate, fallback.
        // 240 frames over 900000 ticks of 1/90000 s give 240 * 90000 / 900000 = 24. The products
        // are taken in double so that long streams cannot overflow them.
        if (stream->duration >= 1 && stream->nb_frames >= 1 && tb.num != 0)
            rate = static_cast<double>(stream->nb_frames) * tb.den /
                   (static_cast<double>(stream->duration) * tb.num);
        if (!usable(rate) && stream->avg_frame_rate.num >= 1 && stream->avg_frame_rate.den >= 1)
            rate = av_q2d(stream->avg_frame_rate);
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 11, 100)
        AVRational codecRate = p->framerate;
#else
        AVRational codecRate = stream->r_frame_rate; // FFmpeg 5.1's codec parameters carry none
#endif
        if (!usable(rate) && codecRate.den != 0) rate = static_cast<double>(codecRate.num) / codecRate.den;
        s->nominalFrameRate_ = usable(rate) ? static_cast<float>(rate) : kFallbackVideoFrameRate;
    } else {
        s->isHearingImpairedSubtitle_ = (stream->disposition & AV_DISPOSITION_HEARING_IMPAIRED) != 0;
        s->isForcedDispositionSubtitle_ = (stream->disposition & AV_DISPOSITION_FORCED) != 0;
    }
    s->textSubtitleSelected_ = stream->discard == AVDISCARD_DEFAULT;
    return s;
}

bool KZMediaStream::isDVBTeletext() const {
    return codecpar_ && codecpar_->codec_id == AV_CODEC_ID_DVB_TELETEXT;
}
bool KZMediaStream::isDVBSubtitle() const {
    return codecpar_ && codecpar_->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
}

// The long form serves streams with an empty name, such as one with an empty title tag and no
// language. Values that are not known (-1 or 0) are left out.
std::string KZMediaStream::description() const {
    if (!name_.empty()) return name_ + ": " + codecDescription_;
    std::string text;
    if (languageCode_)
        if (auto language = Locale::current().localizedString(*languageCode_)) text += *language + " / ";
    text += codecDescription_;
    if (bitsPerRawSample_ >= 1) text += "(" + kmFormatted(bitsPerRawSample_) + " bit)";
    if (channelLayout_) text += ", " + channelLayout_->description();
    if (cmFormatDesc_ && mediaType_ == AVMEDIA_TYPE_VIDEO) {
        CGSize size = naturalSize();
        // Large enough for any finite float: at most 39 digits before the point, plus the fixed
        // text.
        char fps[64];
        std::snprintf(fps, sizeof(fps), ", %.2f fps", static_cast<double>(nominalFrameRate_));
        text += ", " + std::to_string(static_cast<int64_t>(size.width)) + "x" +
                std::to_string(static_cast<int64_t>(size.height)) + fps;
    }
    if (bitRate_ >= 1) text += ", " + kmFormatted(bitRate_) + "bps";
    return text;
}

bool KZMediaStream::isEnabled() const {
    if (mediaType_ == AVMEDIA_TYPE_SUBTITLE && !isImageSubtitle_) return textSubtitleSelected_.load();
    return isDemuxed();
}

void KZMediaStream::setIsEnabled(bool enabled) {
    AVDiscard target = enabled ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (mediaType_ == AVMEDIA_TYPE_SUBTITLE) {
        if (isImageSubtitle_) {
            // Has to be read before discard_ changes below. Otherwise enabling would see the
            // stream as already demuxed and keep cues left from an earlier selection.
            bool disabledNow = !isDemuxed();
            if (disabledNow && subtitle_) subtitle_->renderQueue().flush();
        } else {
            // Text cues are few and cheap: they stay demuxed whatever is chosen, so a later
            // choice has them at once. The choice itself is kept apart.
            textSubtitleSelected_ = enabled;
            target = AVDISCARD_DEFAULT;
        }
    }
    // Shared with releaseCoreStream(), so the pointer cannot be cleared between the check and the
    // write. After release only discard_ records the choice.
    std::lock_guard lock(coreMutex_);
    discard_ = target;
    if (coreStream_) coreStream_->discard = target;
}

// Returns a counted reference, so the caller can go on using the renderer after the lock is
// dropped, even if it is replaced meanwhile.
std::shared_ptr<KZSubtitleProtocol> KZMediaStream::subtitleRenderer() const {
    std::lock_guard lock(rendererMutex_);
    return subtitleRenderer_;
}

// The old renderer may be destroyed while the lock is held, so its destructor must not call back
// into these two methods.
void KZMediaStream::setSubtitleRenderer(std::shared_ptr<KZSubtitleProtocol> renderer) {
    std::lock_guard lock(rendererMutex_);
    subtitleRenderer_ = std::move(renderer);
}

void KZMediaStream::search(double time, CGSize size, SearchCompletion completion) {
    if (auto renderer = subtitleRenderer()) {
        renderer->search(time, size, std::move(completion));
        return;
    }
    if (!subtitle_) {
        completion({});
        return;
    }
    // The first start after `time` among the cues still queued: the end of the last one shown.
    double nextStart = std::numeric_limits<double>::infinity();
    // Both ends of a cue are inclusive. A cue that starts later is refused, but its start is
    // remembered to limit the ones chosen.
    auto frames = subtitle_->renderQueue().search([time, &nextStart](const SubtitleFrame& frame) {
        if (!frame.entry) return false;
        if (frame.entry->fromTime > time) {
            nextStart = std::min(nextStart, frame.entry->fromTime);
            return false;
        }
        return time <= frame.entry->toTime;
    });
    SubtitleEntries entries = subtitleEntries(frames);
    // A picture cue lasts until the next one starts, whatever end it claims: DVD cues often have
    // no stop command, or the largest delay there is (745 s). Cues starting together (the parts
    // of one PGS display set) stay together; an empty cue, the clearing, closes the one before.
    for (size_t i = 0; i < entries.size(); ++i) {
        SubtitleEntry& cue = *entries[i];
        double next = nextStart;
        for (size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[j]->fromTime > cue.fromTime || entries[j]->isEmpty()) {
                // The max keeps an empty cue with an earlier start from ending this one before it
                // begins.
                next = std::min(next, std::max(entries[j]->fromTime, cue.fromTime));
                break;
            }
        }
        // Ends are only ever brought forward; a cue that stops before the next one keeps its own
        // end.
        if (cue.toTime > next) cue.toTime = next;
    }
    completion(std::move(entries));
}
