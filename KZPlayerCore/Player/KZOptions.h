#pragma once
// The settings of one playback. The app creates one (usually its own subclass) per URL and
// hands it to the player layer; the layer, the engine, the item, the tracks, the decoders and
// the outputs all hold the same object and read it from their own queues. Each setting is read
// and written as a whole (OptionProperty), so any thread may use any setting.
//
// Class-wide settings (classSettings()) seed every object when it is constructed; changing them
// later leaves existing objects alone.

#include "KZPlayerCore/Core/OptionValue.h"
#include "KZPlayerCore/Player/KZSeekFlag.h"
#include "KZPlayerCore/Player/OptionProperty.h"
#include "KZPlayerCore/Subtitles/TextAlignment.h"
#include "Platform/Combine/PassthroughSubject.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIColor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AbstractAVIO;
class KZMediaStream;
class KZPlayerItem;
class SubtitleInfo;
class KZParserProtocol;
class URL;
struct AVIOInterruptCB;
class SubtitleDataSource;
class UIFont;

class KZOptions {
public:
    enum class HDRSubtitle { on, off, autoMode };

    enum class DoubleTapBehavior { togglePlayOrPause, shortSeek };
    // "TogglePlayOrPause" / "ShortSeek".
    static std::string description(DoubleTapBehavior behavior);

    // Start-up time stamps in seconds of the host clock (Clock::currentTime()); 0 = not reached.
    struct TimeMetrics {
        double prepareTime = 0;
        double dnsStartTime = 0;
        double tcpStartTime = 0;
        double tcpConnectedTime = 0;
        double openningInputTime = 0;
        double openedInputTime = 0;
        double foundStreamInfoTime = 0;
        double sourceReadyTime = 0;
        double firtVideoReadTime = 0;
        double firtAudioReadTime = 0;
        double firstDecodeAudioTime = 0;
        double firstDecodeVideoTime = 0;
        bool operator==(const TimeMetrics&) const = default;
    };

    // Process-wide settings. Created on first use (thread-safe); each setting is read and
    // written as a whole. The app sets them at start-up or from the main thread.
    struct ClassSettings {
        ClassSettings();
        OptionProperty<std::vector<std::shared_ptr<KZParserProtocol>>> subHandlers;
        OptionProperty<TextAlignment> defaultAlignment;
        OptionProperty<bool> loopPlay{false};
        OptionProperty<UIColor> textColor{UIColor::white()};
        OptionProperty<UIColor> textBackgroundColor{UIColor::clear()};
        OptionProperty<bool> boldText{false};
        OptionProperty<bool> italicText{false};
        // Where the subtitle renderer looks for fonts: a private folder under the app's caches.
        OptionProperty<std::string> fontsDir;
        OptionProperty<std::optional<std::string>> defaultFont;
        OptionProperty<double> bufferringTimeLimit{30.0};
        OptionProperty<bool> hardwareDecoding{true};
        OptionProperty<bool> backgroundPlay{false};
        OptionProperty<bool> canStartPictureInPictureFromInline{true};
        OptionProperty<double> autoHidePlaybackControlSeconds{3.0};
        OptionProperty<bool> autoSelectEmbededSubtitle{true};
        OptionProperty<bool> enablePictureInPicture{true};
        OptionProperty<bool> demuxerUsesSystemProxy{true};
        OptionProperty<bool> autoRotate{true};
        OptionProperty<DoubleTapBehavior> doubleTapBehavior{DoubleTapBehavior::togglePlayOrPause};
        OptionProperty<bool> enableMagnifyGesture{true};
    };
    static ClassSettings& classSettings();
    // Read-only class-wide values taken from the UI when asked (main thread).
    // The subtitle font: the bold or regular system font (as the class-wide boldText says) of
    // the standard subtitle size.
    static UIFont textFont();
    // The display scale of the first connected scene; 1 without one.
    static CGFloat scale();
    // The bounds size of the first connected scene's first window; zero without one.
    static CGSize sceneSize();

    // The format options every new object starts with: "reconnect" 1, "scan_all_pmts" 1,
    // "rw_timeout" 10000000, "cache_size" 64, and "tls_verify" 1 with the system CA file, so
    // HTTPS media is verified unless the source's own setting turns that off.
    static const OptionDictionary& defaultFormatOptions();
    // Turns certificate verification of HTTPS media off or on again in `options`. Only a
    // source whose own setting allows unverified servers calls this with false.
    static void setTLSVerification(OptionDictionary& options, bool verify);

    KZOptions();
    virtual ~KZOptions();
    KZOptions(const KZOptions&) = delete;
    KZOptions& operator=(const KZOptions&) = delete;

    // Fires before any observable setting is stored (once per assignment).
    const PassthroughSubject<void>& objectWillChange() const { return objectWillChange_; }

private:
    PassthroughSubject<void> objectWillChange_;

public:
    OptionProperty<std::optional<std::string>> overrideNowPlayingItemTitle;
    OptionProperty<std::function<void()>> nowPlayingItemArtworkUpdateClosure;
    OptionProperty<std::function<void()>> overrideRemoteCommandPreviousTrackAction;
    OptionProperty<std::function<void()>> overrideRemoteCommandNextTrackAction;
    OptionProperty<double> customSkipForwardInterval{10.0};
    OptionProperty<double> customSkipBackwardInterval{10.0};
    OptionProperty<bool> isAutoPlay{true};
    OptionProperty<float> defaultPlayRate{1.0f};
    // UIView content mode raw value; 1 is scale aspect fit.
    OptionProperty<int> defaultContentMode{1};
    OptionProperty<bool> enabelMemoryCache{true};
    OptionProperty<bool> canPlayInBackground;
    ObservableOptionProperty<double> preferredForwardBufferDuration{objectWillChange_, 3.0};
    OptionProperty<double> maxBufferDuration;
    OptionProperty<bool> canOpenInstantly{false};
    OptionProperty<bool> syncDecodeVideo{false};
    OptionProperty<bool> syncDecodeAudio{false};
    ObservableOptionProperty<HDRSubtitle> hdrPGSSubtitleDecoding{objectWillChange_, HDRSubtitle::on};
    ObservableOptionProperty<float> hdrGain{objectWillChange_, 1.15f};
    OptionProperty<OptionDictionary> decoderOptions;
    OptionProperty<OptionDictionary> avFmtCtxOptions;
    OptionProperty<bool> disableDemuxerBuffer{false};
    // FFmpeg microseconds.
    OptionProperty<int64_t> maxAnalyzeDuration{11000000};
    OptionProperty<KZSeekFlag> seekFlag{KZSeekFlag::backward()};
    OptionProperty<bool> seekFromPacketCache{false};
    OptionProperty<bool> isLoopPlay;
    OptionProperty<bool> flushImageSubtitle{true};
    OptionProperty<std::vector<std::string>> videoFilters;
    OptionProperty<std::vector<std::string>> audioFilters;
    OptionProperty<bool> autoRotate;
    OptionProperty<DoubleTapBehavior> doubleTapBehavior;
    OptionProperty<bool> enableMagnifyGesture;
    OptionProperty<double> startAtTime{0.0};
    OptionProperty<TimeMetrics> timeMetrics;
    OptionProperty<bool> hardwareDecoding;
    OptionProperty<bool> enablePictureInPicture;
    OptionProperty<bool> enableDiskCache{true};
    OptionProperty<int64_t> cacheLimitMegaBytes{2048};
    // Cap of the cache file of the unbounded preload context (cacheLimitMegaBytes < 0), in MiB.
    OptionProperty<int64_t> cacheFileLimitMegaBytes{2048};
    // Seconds a network input may deliver nothing before opening or reading fails with a
    // network error. FFmpeg's reconnects back off up to two minutes each and would leave a
    // stalled server buffering for many minutes; a short drop still reconnects within it.
    // 0 or less: no limit.
    OptionProperty<double> stallTimeLimit{30.0};

    // The IO object that reads `url`, or null to let FFmpeg open it itself. Runs on the item's
    // queue; `interrupt` lets the item abort blocking network calls. (KZPlayerCore/IO)
    virtual std::shared_ptr<AbstractAVIO> process(const URL& url, const AVIOInterruptCB& interrupt);

    // Decisions the pipeline leaves to the options (KZOptions+Hooks.cpp). Subclasses replace
    // them; a hook reads the options and its arguments and changes nothing. Stream positions
    // count from 0 in the list given.

    // Whether the decoder may skip non-reference frames of fast video. Only above 60 fps, and
    // only on a GPU too weak for it, which this platform cannot tell: no GPU is reported, so
    // the answer is false.
    virtual bool performanceOverrides(double videoFrameRate);
    // The widest video stream (the last of equally wide ones); none for an empty list.
    virtual std::optional<int> preferredVideoStreamId(const std::vector<std::shared_ptr<KZMediaStream>>& streams,
                                                      const std::optional<std::string>& language);
    // With autoSelectEmbededSubtitle: the first embedded stream of `language` that is neither
    // teletext nor forced, else the first embedded image subtitle; otherwise the first entry.
    virtual std::shared_ptr<SubtitleInfo> preferredSubtitleInfo(const std::vector<std::shared_ptr<SubtitleInfo>>& infos,
                                                               const std::optional<std::string>& language);
    // The stream with strictly the most channels (the first of equals); -1 for none.
    virtual int preferredAudioStreamId(const std::vector<std::shared_ptr<KZMediaStream>>& streams,
                                       const std::optional<std::string>& language);
    virtual void playerDidFinished(double at);
    // The play got to `at` seconds: every few seconds of play, at a pause and where a seek
    // landed, so that a crash loses only that much (main thread). Nothing by default.
    virtual void playerDidReachPosition(double at);
    virtual void playerDidOpenedItem(const std::shared_ptr<KZPlayerItem>& item);
    // The size oversized video (a side above 3840) is scaled to, keeping its ratio.
    virtual std::optional<CGSize> vfScaleParamsForHighResVideo(CGSize size);
    // Depth of the audio render queue: trunc(fps) x channels / 4, at most 64. Frame rates that
    // are not finite, negative ones and negative counts give the smallest useful depth, 1.
    virtual uint8_t audioFrameRenderQueueSize(float fps, int channelCount);
    // A replacement sample aspect ratio for a displayed frame; none keeps the frame's own.
    virtual std::optional<CGSize> customizeDar(CGSize sar, CGSize par);
    virtual void filter(const std::string& log);

    OptionProperty<bool> scaleHighResVideo{false};
    OptionProperty<bool> autoSelectEmbededSubtitle;
    // Sources the subtitle manager registers for every URL (online search sources, among others).
    OptionProperty<std::vector<std::shared_ptr<SubtitleDataSource>>> externalSubtitleDataSource;
    OptionProperty<bool> canStartPictureInPictureFromInline;
    ObservableOptionProperty<bool> boldText;
    ObservableOptionProperty<bool> italicText;
    ObservableOptionProperty<UIColor> textBackgroundColor;
    ObservableOptionProperty<UIColor> textColor;
    ObservableOptionProperty<CGFloat> subtitleScale{objectWillChange_, 1.0};
    ObservableOptionProperty<CGFloat> subtitleVerticalOffset{objectWillChange_, 0.0};
};
