#pragma once
// One video, audio or subtitle stream of the opened media. The item creates one per stream
// while it opens the media (on its queue); afterwards the fields are read from any thread.
// `isEnabled` writes the FFmpeg stream's discard setting, which the read loop honours from the
// next packet on. A subtitle stream is also a subtitle choice and serves its decoded cues.
//
// The FFmpeg stream belongs to the item's format context: a stream must not reach FFmpeg after
// the item closed it.

#include "KZPlayerCore/Decode/FFChannelLayout.h"
#include "KZPlayerCore/Player/StreamType.h"
#include "KZPlayerCore/Subtitles/AttachedFonts.h"
#include "KZPlayerCore/Subtitles/SubtitleInfo.h"
#include "Platform/CoreMedia/CMTime.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavcodec/defs.h>
}

struct AVStream;
class KZOptions;
class SubtitleFrame;
template <class Frame> class SynchronizedPlayerTrack;

class KZMediaStream : public StreamType,
                      public SubtitleInfo,
                      public std::enable_shared_from_this<KZMediaStream> {
public:
    // None for streams other than video, audio and subtitle. The options are not consulted.
    static std::shared_ptr<KZMediaStream> make(AVStream* stream, const std::shared_ptr<KZOptions>& options);
    ~KZMediaStream() override;
    KZMediaStream(const KZMediaStream&) = delete;
    KZMediaStream& operator=(const KZMediaStream&) = delete;

    // StreamType and SubtitleInfo.
    std::string name() const override { return name_; }
    std::optional<std::string> languageCode() const override { return languageCode_; }
    AVMediaType mediaType() const override { return mediaType_; }
    int32_t streamIndex() const override { return streamIndex_; }
    int64_t bitRate() const override { return bitRate_; }
    int32_t bitDepth() const override { return bitDepth_; }
    bool isImageSubtitle() const override { return isImageSubtitle_; }
    bool isHearingImpairedSubtitle() const override { return isHearingImpairedSubtitle_; }
    int16_t rotation() const override { return rotation_; }
    std::optional<DOVIRecord> dovi() const override { return dovi_; }
    CMFormatDescriptionRef cmFormatDesc() const override { return cmFormatDesc_; }
    float nominalFrameRate() const override { return nominalFrameRate_; }
    std::string description() const override;
    std::string subtitleID() const override { return std::to_string(streamIndex_); }
    double delay() const override { return delay_.load(); }
    void setDelay(double seconds) override { delay_.store(seconds); }
    // Video, audio and image subtitles: the FFmpeg stream is demuxed (discard default). Text
    // subtitles are always demuxed, so for them the selection is kept on its own.
    bool isEnabled() const override;
    void setIsEnabled(bool enabled) override;
    // The cues to show at `time`: from the renderer when one is set, else taken out of the
    // subtitle track's frames, each ending no later than the next cue starts (a cue already
    // closed by a later one is handed out with it). Completes on the calling thread; never fails.
    void search(double time, CGSize size, SearchCompletion completion) override;

    std::shared_ptr<KZSubtitleProtocol> subtitleRenderer() const;
    void setSubtitleRenderer(std::shared_ptr<KZSubtitleProtocol> renderer);
    const std::shared_ptr<SynchronizedPlayerTrack<SubtitleFrame>>& subtitle() const { return subtitle_; }
    // The fonts the container attaches, for a text subtitle's renderer; set by the item before
    // the stream is decoded, null when none were read.
    const std::shared_ptr<const AttachedFonts>& attachedFonts() const { return attachedFonts_; }
    void setAttachedFonts(std::shared_ptr<const AttachedFonts> fonts) { attachedFonts_ = std::move(fonts); }
    void setSubtitle(std::shared_ptr<SynchronizedPlayerTrack<SubtitleFrame>> track) {
        subtitle_ = std::move(track);
    }

    bool isForcedDispositionSubtitle() const { return isForcedDispositionSubtitle_; }
    bool isDVBTeletext() const;
    bool isDVBSubtitle() const;
    bool possibleInterleaved() const { return false; }
    int32_t bitsPerRawSample() const { return bitsPerRawSample_; }
    const std::optional<std::string>& formatName() const { return formatName_; }
    int32_t sampleRate() const { return sampleRate_; }
    int32_t frameSize() const { return frameSize_; }
    AVRational realFrameRate() const { return realFrameRate_; }
    AVRational averateFrameRate() const { return averateFrameRate_; }
    const std::shared_ptr<const FFChannelLayout>& channelLayout() const { return channelLayout_; }
    const std::string& codecDescription() const { return codecDescription_; }
    // The copy taken at creation (extradata and side data are the stream's own).
    const AVCodecParameters* codecpar() const { return codecpar_; }
    AVRational timebase() const { return timebase_; }
    CMTime startTime() const { return startTime_; }
    void setStartTime(CMTime time) { startTime_ = time; }
    // Only on the item's queue, while the item has the media open; null once it was released.
    AVStream* coreStream() const {
        std::lock_guard lock(coreMutex_);
        return coreStream_;
    }
    // FFmpeg hands out this stream's packets (its discard setting is the default); from any thread.
    bool isDemuxed() const { return discard_.load() == AVDISCARD_DEFAULT; }
    // The item is about to free the format context that owns the FFmpeg stream: from now on the
    // stream keeps its last choice and no longer reaches into FFmpeg.
    void releaseCoreStream() {
        std::lock_guard lock(coreMutex_);
        coreStream_ = nullptr;
    }
    bool seekByBytes() const { return seekByBytes_; }
    void setSeekByBytes(bool value) { seekByBytes_ = value; }
    bool isImageStream() const { return isImageStream_; }
    const std::optional<std::string>& originalSourceMedium() const { return originalSourceMedium_; }
    std::shared_ptr<KZMediaStream> embededCloseCaptionStream() const { return embededCloseCaptionStream_; }

    struct PrivateKey {
        explicit PrivateKey() = default;
    };
    explicit KZMediaStream(PrivateKey);

private:
    std::string name_;
    std::optional<std::string> languageCode_;
    AVMediaType mediaType_ = AVMEDIA_TYPE_UNKNOWN;
    int32_t streamIndex_ = 0;
    int64_t bitRate_ = -1;
    int32_t bitDepth_ = -1;
    bool isImageSubtitle_ = false;
    mutable std::mutex rendererMutex_;
    std::shared_ptr<KZSubtitleProtocol> subtitleRenderer_;
    std::shared_ptr<SynchronizedPlayerTrack<SubtitleFrame>> subtitle_;
    std::shared_ptr<const AttachedFonts> attachedFonts_;
    std::atomic<double> delay_{0};
    bool isHearingImpairedSubtitle_ = false;
    bool isForcedDispositionSubtitle_ = false;
    int16_t rotation_ = 0;
    int32_t bitsPerRawSample_ = -1;
    std::optional<DOVIRecord> dovi_;
    std::optional<std::string> formatName_;
    int32_t sampleRate_ = 0;
    int32_t frameSize_ = 0;
    float nominalFrameRate_ = 0;
    AVRational realFrameRate_{0, 1};
    AVRational averateFrameRate_{0, 1};
    std::shared_ptr<const FFChannelLayout> channelLayout_;
    CMFormatDescriptionRef cmFormatDesc_;
    std::string codecDescription_;
    AVCodecParameters* codecpar_ = nullptr;
    AVRational timebase_{0, 1};
    CMTime startTime_ = CMTime::zero();
    // The FFmpeg stream and the discard setting last given to it; written under coreMutex_.
    mutable std::mutex coreMutex_;
    AVStream* coreStream_ = nullptr;
    std::atomic<int> discard_{AVDISCARD_DEFAULT};
    bool seekByBytes_ = false;
    std::shared_ptr<KZMediaStream> embededCloseCaptionStream_;
    bool isImageStream_ = false;
    std::optional<std::string> originalSourceMedium_;
    std::atomic<bool> textSubtitleSelected_{false};
};

// "variant_bitrate", else "BPS", as a decimal integer with an optional sign; -1 when the value
// is missing, empty or unreadable (a present but unreadable "variant_bitrate" decides).
int64_t bitRateFromMetadata(const std::map<std::string, std::string>& metadata);
// "Blu-ray" / "DVD-Video" from "SOURCE_ID" (6 characters, "00" / "01") or a "SOURCE_ID-" key.
std::optional<std::string>
originalSourceMediumFromMetadata(const std::map<std::string, std::string>& metadata);
