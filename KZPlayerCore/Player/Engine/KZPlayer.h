#pragma once
// The playback engine behind the player layer. It owns the demuxer item, the audio output and
// the video view, keeps `playbackState` and `loadState`, turns the item's buffer measurements
// into the playable time, the load state and a buffering percentage, runs both outputs exactly
// while playback is requested and the buffer is playable, sets up the audio session and
// flushes audio on route changes.
//
// Threads: every command and property is used from the main thread. The item reports
// itemDidOpen from its opening thread and the buffering check from a main-loop timer. Every
// MediaPlayerDelegate call is made from a task queued on the main queue (never inline), in the
// order the reports were scheduled.
//
// Ownership: the layer holds the engine; the engine holds the item, the outputs and the
// options; the delegate is held weakly; the item holds the engine weakly as its delegate.

#include "KZPlayerCore/Player/KZPlayerDelegate.h"
#include "KZPlayerCore/Player/MediaPlayerProtocol.h"
#include "KZPlayerCore/Subtitles/EmbedSubtitleDataSource.h"
#include "Platform/Combine/PassthroughSubject.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AudioOutput;
class KZMediaStream;
class KZOptions;
class VideoFrame;
class KZPlayerItem;
class VideoRenderView;

// Coordinated group playback. This platform has none: KZPlayer::playbackCoordinator() answers
// with an error and callers take their no-coordinator path.
class AVPlaybackCoordinator;

class KZPlayer : public MediaPlayerProtocol,
                 public KZPlayerDelegate,
                 public EmbedSubtitleDataSource,
                 public std::enable_shared_from_this<KZPlayer> {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // A ready but unopened engine: creates the item, the audio output and the video view under
    // the item's synchronizer, sets up the audio session and observes route changes. Opens
    // nothing; call prepareToPlay(). Call on the main thread.
    static std::shared_ptr<KZPlayer> make(const URL& url, std::shared_ptr<KZOptions> options);
    KZPlayer(PrivateKey, const URL& url, std::shared_ptr<KZOptions> options);
    // Sets the audio session's preferred output channels back to 2 and shuts the item down.
    ~KZPlayer() override;

    // MediaPlayback.
    double duration() const override;
    int64_t fileSize() const override;
    CGSize naturalSize() const override;
    std::vector<Chapter> chapters() const override;
    // While the item seeks, its target; else the synchronizer's time from the media start.
    double playheadTime() const override;
    void prepareToPlay() override;
    void shutdown() override;
    // The time is clamped to 0 and, when the duration is known, to the duration. The completion
    // is always called, once, on the main queue: true when the item stands at the target, false
    // when the seek failed, was superseded or the engine was released meanwhile.
    void seek(double time, std::function<void(bool)> completion) override;

    // MediaPlayerProtocol.
    std::weak_ptr<MediaPlayerDelegate> delegate() const override;
    void setDelegate(std::weak_ptr<MediaPlayerDelegate> delegate) override;
    std::shared_ptr<VideoOutput> view() const override;
    CMTimeRange timeRange() const override;
    double playableTime() const override { return playableTime_.load(); }
    bool isReadyToPlay() const override { return isReadyToPlay_.load(); }
    MediaPlaybackState playbackState() const override { return playbackState_.load(); }
    MediaLoadState loadState() const override { return loadState_.load(); }
    bool isPlaying() const override { return playbackState() == MediaPlaybackState::playing; }
    // False only when the opened input says it cannot seek.
    bool seekable() const override;
    bool isMuted() const override;
    void setIsMuted(bool muted) override;
    bool allowsExternalPlayback() const override { return allowsExternalPlayback_; }
    void setAllowsExternalPlayback(bool allows) override { allowsExternalPlayback_ = allows; }
    bool usesExternalPlaybackWhileExternalScreenIsActive() const override {
        return usesExternalPlaybackWhileExternalScreenIsActive_;
    }
    void setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses) override {
        usesExternalPlaybackWhileExternalScreenIsActive_ = uses;
    }
    // The engine itself.
    std::shared_ptr<EmbedSubtitleDataSource> subtitleDataSource() const override;
    float playbackRate() const override { return playbackRate_.load(); }
    // Stored, then written to the audio output when it differs from the output's rate.
    void setPlaybackRate(float rate) override;
    float playbackVolume() const override;
    void setPlaybackVolume(float volume) override;
    int contentMode() const override;
    void setContentMode(int mode) override;
    std::shared_ptr<DynamicInfo> dynamicInfo() const override;
    ColorRange colorRange() const override;
    float refreshRate() const override;
    // Shuts the current media down and builds a new item and audio output for `url`, keeping
    // the engine and its video view. Call prepareToPlay() next.
    void replace(const URL& url, std::shared_ptr<KZOptions> options) override;
    void play() override;
    void pause() override;
    void playerEntersBackground() override;
    // With hardware decoding and a seekable media of known duration: re-seeks to the playhead
    // and ends paused, then redisplays the frame.
    void playerEntersForeground() override;
    // Completes on the main queue.
    void thumbnailImageAtCurrentTime(std::function<void(std::shared_ptr<CGImage>)> completion) override;
    // The item's streams of that type in order; for subtitles, a stream's embedded closed
    // captions count in its place.
    std::vector<std::shared_ptr<StreamType>> stream(AVMediaType mediaType) const override;
    void select(const std::shared_ptr<StreamType>& stream) override;

    // Not available on this platform: always an error (the caller's no-coordinator path).
    Result<std::shared_ptr<AVPlaybackCoordinator>> playbackCoordinator() const;

    // EmbedSubtitleDataSource: the media's subtitle streams.
    std::vector<std::shared_ptr<SubtitleInfo>> infos() const override;

    // KZPlayerDelegate (the item's reports).
    void itemDidOpen() override;
    void itemDidFail(const NSError& error) override;
    void itemDidReachEnd() override;
    void itemDidUpdateBuffering(const BufferingState& state) override;

    // Completed passes when looping.
    int loopCount() const { return loopCount_.load(); }
    // The last buffering percentage reported.
    int bufferingProgress() const { return bufferingProgress_.load(); }
    // The current demuxer item (replaced by replace()).
    std::shared_ptr<KZPlayerItem> item() const;
    std::shared_ptr<KZOptions> options() const;
    std::shared_ptr<AudioOutput> audioOutput() const;
    // The video output as the view it is.
    std::shared_ptr<VideoRenderView> videoView() const { return vo_; }
    // The engine is observable but publishes nothing: this never fires.
    const PassthroughSubject<void>& objectWillChange() const { return objectWillChange_; }

    // Flushes the audio output; posted by the audio session (AVAudioSessionRouteChangeNotification).
    void audioRouteChange(const Notification& notification);

private:
    void setPlaybackState(MediaPlaybackState state);
    void setLoadState(MediaLoadState state);
    void updateOutputsPlayState();
    void setupAudioSession();
    void attach(const std::shared_ptr<KZPlayerItem>& item);
    // Runs `report` with the delegate on the main queue, holding the engine strongly or weakly.
    void report(std::function<void(MediaPlayerDelegate&, const std::shared_ptr<KZPlayer>&)> report,
                bool holdWeakly);
    void scheduleBuffering(int progress);
    // The media has ended: finished once both outputs have presented what they took (main
    // thread; looks again every few milliseconds). A later seek, open or shutdown calls it off.
    void finishWhenOutputsDrain(uint64_t generation);
    // Opens the ended media again and plays it from its start.
    void playAgainFromTheStart();
    // The item has closed at its end while the play, as it was before a seek, still ran.
    bool closedAtItsEnd(const KZPlayerItem& item, MediaPlaybackState before) const;
    // Opens the item again for a seek; answers the seek's new end generation.
    uint64_t reopenForSeek(KZPlayerItem& item);
    // Asks the item for the seek and completes it; a seek refused by an item that closed at its
    // end meanwhile is made again on the reopened item when `mayReopen`.
    void seekItem(const std::shared_ptr<KZPlayerItem>& item, double target, MediaPlaybackState before,
                  uint64_t generation, bool mayReopen, std::function<void(bool)> completion);
    // Takes the picture at a completed seek's target onto the view while the outputs stand.
    void showSeekPicture(const BufferingState& b);

    // item_, ao_ and options_ are swapped by replace() on the main thread while the item's
    // opening thread may read them.
    mutable std::mutex mutex_;
    std::shared_ptr<KZPlayerItem> item_;
    std::shared_ptr<AudioOutput> ao_;
    std::shared_ptr<VideoRenderView> vo_;
    std::shared_ptr<KZOptions> options_;
    std::weak_ptr<MediaPlayerDelegate> delegate_;
    std::atomic<bool> isReadyToPlay_{false};
    // An open is under way and the delegate has not heard its readyToPlay yet (main thread).
    // Buffering reports wait for it: a load state that turned playable first would make the
    // app's play() at readyToPlay skip its buffering state, depending on which main-loop task
    // happened to run first.
    std::atomic<bool> awaitingReady_{false};
    // The picture on show when the last seek completed: until the view has another, the
    // picture at the target is still to be shown (main queue).
    std::shared_ptr<VideoFrame> pictureBeforeSeek_;
    bool seekPictureDue_ = false;
    // Counts shutdowns: an open's readyToPlay still queued when the player shut down belongs
    // to media it let go, and must not start the stopped player's owner again.
    std::atomic<uint64_t> shutdownCount_{0};
    bool allowsExternalPlayback_ = false;
    bool usesExternalPlaybackWhileExternalScreenIsActive_ = false;
    std::atomic<int> loopCount_{0};
    // Counts seeks, opens and shutdowns: a pending finish of an older one is dropped.
    std::atomic<uint64_t> endGeneration_{0};
    // The item has reached its end and closed, and it has not been opened since: a seek then
    // meets closed media and the play stays ended, and a play starts the media over.
    std::atomic<bool> ended_{false};
    // The finish of this opening has been reported; a play ends once per opening.
    std::atomic<bool> finishReported_{false};
    // The item is being opened again for a seek near the end: its readyToPlay is not reported.
    std::atomic<bool> quietReopen_{false};
    std::atomic<MediaPlaybackState> playbackState_{MediaPlaybackState::idle};
    std::atomic<MediaLoadState> loadState_{MediaLoadState::idle};
    std::atomic<float> playbackRate_{1.0f};
    std::atomic<double> playableTime_{0};
    std::atomic<int> bufferingProgress_{0};

    PassthroughSubject<void> objectWillChange_;
    ObserverGuard routeChangeObserver_;
};
