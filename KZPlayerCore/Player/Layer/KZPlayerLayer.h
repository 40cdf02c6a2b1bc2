#pragma once
// The one object of the player core that the app drives. A player screen makes one layer for a
// media URL and options, names itself the delegate, shows the engine's view and calls play,
// pause, seek, stop and set(url:). The layer runs the facade's state machine (KZPlayerState)
// from the engine's reports, drives a progress tick 24 times a second while playing, keeps
// the idle timer off while playing, answers the remote media commands, publishes the
// now-playing information, reacts to the app going to the background and coming back and to
// audio interruptions, and steps through a list of URLs.
//
// Main thread only: the app, the engine's reports, the progress timer, the notifications and
// the remote commands all arrive there. set(url:) and set(urls:) may come from another thread;
// the URL change itself is then made on the main thread.
//
// Ownership: the app's screen holds the layer; the layer holds the engine, the subtitle manager
// and its view controller, and the options; the delegate is held weakly. Timers, observers,
// command handlers and queued tasks hold the layer weakly. The layer's notification
// observations and command handlers live from construction (and from every prepare after a
// stop) until stop() or the layer's end; they are only ever the layer's own.

#include "KZPlayerCore/Player/KZPlayerLayerDelegate.h"
#include "KZPlayerCore/Player/KZPlayerState.h"
#include "KZPlayerCore/Player/MediaPlayerDelegate.h"
#include "KZPlayerCore/Player/MediaPlayerProtocol.h"
#include "Platform/AVFoundation/AVPictureInPictureController.h"
#include "Platform/Combine/AnyCancellable.h"
#include "Platform/Combine/Published.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/MediaPlayer/MPRemoteCommand.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class KZOptions;
class KZPictureInPictureProtocol;
class SubtitleManager;
class Timer;
class UIView;
class UIViewController;

// The user information of the failure a play gets when its input ran out well before the
// length its header gives (a cut file): the seconds reached and the length, as decimal text.
inline constexpr const char* KZEarlyEndReachedKey = "KZEarlyEndReached";
inline constexpr const char* KZEarlyEndLengthKey = "KZEarlyEndLength";

class KZPlayerLayer : public MediaPlayerDelegate,
                      public AVPictureInPictureControllerDelegate,
                      public AVPictureInPictureSampleBufferPlaybackDelegate,
                      public std::enable_shared_from_this<KZPlayerLayer> {
public:
    using EngineFactory =
        std::function<std::shared_ptr<MediaPlayerProtocol>(const URL&, std::shared_ptr<KZOptions>)>;

    // Checks the FFmpeg build, creates the engine (a KZPlayer) and the subtitle manager, and
    // prepares at once when options->isAutoPlay.
    static std::shared_ptr<KZPlayerLayer> make(const URL& url, std::shared_ptr<KZOptions> options,
                                               std::weak_ptr<KZPlayerLayerDelegate> delegate = {});
    // The same with the engine `makeEngine` creates.
    static std::shared_ptr<KZPlayerLayer> make(const URL& url, std::shared_ptr<KZOptions> options,
                                               std::weak_ptr<KZPlayerLayerDelegate> delegate,
                                               EngineFactory makeEngine);
    // The engine a layer uses unless told otherwise: KZPlayer::make.
    static std::shared_ptr<MediaPlayerProtocol> makeDefaultEngine(const URL& url,
                                                                  std::shared_ptr<KZOptions> options);
    // Removes the layer's own notification observations and command handlers and stops its
    // timer; the engine goes with the last reference.
    ~KZPlayerLayer() override;
    KZPlayerLayer(const KZPlayerLayer&) = delete;
    KZPlayerLayer& operator=(const KZPlayerLayer&) = delete;

    // Observable properties: subscribers hear every assignment, equal ones included, before
    // the value can be read back.
    const Published<int>& bufferingProgress() const { return bufferingProgress_; }
    void setBufferingProgress(int progress) { bufferingProgress_.set(progress); }
    const Published<int>& loopCount() const { return loopCount_; }
    void setLoopCount(int count) { loopCount_.set(count); }
    const Published<bool>& isPipActive() const { return isPipActive_; }
    // True asks the picture-in-picture controller to start, false to stop (every assignment).
    void setIsPipActive(bool active);
    const Published<bool>& isPipPossible() const { return isPipPossible_; }
    const Published<KZPlayerState>& state() const { return state_; }

    std::shared_ptr<KZOptions> options() const;
    const std::shared_ptr<MediaPlayerProtocol>& player() const { return player_; }
    // Replaces only the reference.
    void setPlayer(std::shared_ptr<MediaPlayerProtocol> player) { player_ = std::move(player); }
    const std::shared_ptr<SubtitleManager>& subManager() const { return subManager_; }
    const std::shared_ptr<UIViewController>& subtitleViewController() const {
        return subtitleViewController_;
    }
    std::weak_ptr<KZPlayerLayerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<KZPlayerLayerDelegate> delegate) { delegate_ = std::move(delegate); }
    URL url() const;
    std::vector<URL> urls() const;
    // The repeating 1/24 s timer of the progress tick, made on first use.
    std::shared_ptr<Timer> progressTimer();
    std::shared_ptr<KZPictureInPictureProtocol> pipController() const { return pipController_; }
    double shouldSeekTo() const { return shouldSeekTo_; }
    int bufferedCount() const { return bufferedCount_; }

    // Adds the layer's handlers to the shared remote command centre (replacing any it added
    // before) and sets up the commands' intervals and rates.
    virtual void registerRemoteControllEvent();

    // Replaces the options and changes the URL; the play list keeps its entries.
    void set(const URL& url, std::shared_ptr<KZOptions> options);
    // Replaces the options and the play list and changes the URL to its first entry; an empty
    // list changes no URL.
    void set(const std::vector<URL>& urls, std::shared_ptr<KZOptions> options);

    // One progress tick at `currentTime` seconds.
    void play(double currentTime);
    // The side effects of entering `state`, without storing it.
    void change(KZPlayerState state);

    void play();
    void pause();
    // Ends the playback and releases the media. The layer can be used again: the next prepare
    // (play() from inited, a URL change with autoplay) gives the engine the media afresh and
    // registers the layer's observations and handlers again.
    void stop();

    // Seeks to `time` seconds; a target within a second of the playhead makes no seek (autoPlay
    // still plays). Before the media is open, or on media that cannot seek, the seek is
    // remembered for the next readyToPlay, which always makes it, and the completion hears
    // false at once.
    // After the end of the media, a seek with autoPlay that the closed media refuses reopens
    // it and is carried out once it is ready. A completion that arrives after the layer has
    // gone is dropped.
    void seek(double time, bool autoPlay, std::function<void(bool)> completion);
    // seek(time, true) ignoring the result.
    void seek(double time);
    // The awaitable forms: `resume` runs exactly once on the main thread, with false when the
    // seek's completion was dropped.
    void seekAsync(double time, bool autoPlay, std::function<void(bool)> resume);
    void seekAsync(double time, std::function<void()> resume);

    void prepareToPlay();

    // Puts the subtitle view over `view`, filling it.
    void attachSubtitleView(const std::shared_ptr<UIView>& view);
    // Fills the now-playing information from the engine and the options.
    virtual void updateNowPlayingInfo();

    void entersBackground();
    void entersForeground();
    void enteredForeground();
    void audioInterrupted(const Notification& notification);

    void playNextURL();
    void playPreviousURL();

    // MediaPlayerDelegate (the engine, on the main thread).
    void readyToPlay(const std::shared_ptr<MediaPlayerProtocol>& player) override;
    void changedLoadState(const std::shared_ptr<MediaPlayerProtocol>& player) override;
    void changeBuffering(const std::shared_ptr<MediaPlayerProtocol>& player, int progress) override;
    void changePlaybackState(const std::shared_ptr<MediaPlayerProtocol>& player) override;
    void playBack(const std::shared_ptr<MediaPlayerProtocol>& player, int loopCount) override;
    void finish(const std::shared_ptr<MediaPlayerProtocol>& player,
                const std::optional<NSError>& error) override;

    // AVPictureInPictureControllerDelegate.
    void pictureInPictureControllerWillStartPictureInPicture(AVPictureInPictureController&) override;
    void pictureInPictureControllerDidStartPictureInPicture(AVPictureInPictureController&) override;
    void failedToStartPictureInPicture(AVPictureInPictureController&, const NSError& error) override;
    void pictureInPictureControllerWillStopPictureInPicture(AVPictureInPictureController&) override;
    void pictureInPictureControllerDidStopPictureInPicture(AVPictureInPictureController&) override;
    void restoreUserInterfaceForPictureInPictureStop(AVPictureInPictureController&,
                                                     std::function<void(bool)> completion) override;

    // AVPictureInPictureSampleBufferPlaybackDelegate.
    void setPlaying(AVPictureInPictureController&, bool playing) override;
    CMTimeRange timeRangeForPlayback(AVPictureInPictureController&) override;
    bool isPlaybackPaused(AVPictureInPictureController&) override;
    void didTransitionToRenderSize(AVPictureInPictureController&, CMVideoDimensions size) override;
    void skipByInterval(AVPictureInPictureController&, CMTime interval,
                        std::function<void()> completion) override;
    bool shouldProhibitBackgroundAudioPlayback(AVPictureInPictureController&) override { return false; }

protected:
    KZPlayerLayer(const URL& url, std::shared_ptr<KZOptions> options,
                  std::weak_ptr<KZPlayerLayerDelegate> delegate, const EngineFactory& makeEngine);
    // The construction steps that need the layer's shared owner: the engine's delegate, the
    // first prepare, the observations and the command handlers. make() calls it.
    static void finishConstruction(const std::shared_ptr<KZPlayerLayer>& layer);
    // The picture-in-picture controller for the ready media, or none where the system has no
    // picture in picture (always so on this platform).
    virtual std::shared_ptr<KZPictureInPictureProtocol> makePictureInPictureController();

private:
    // `exact` makes the seek even when the target lies within a second of the playhead.
    void seek(double time, bool autoPlay, std::function<void(bool)> completion, bool exact);
    void setState(KZPlayerState state);
    // Tells the now-playing centre whether this layer plays.
    void publishPlaybackState(KZPlayerState state);
    // Looks up the cues to draw at `currentTime`, for the subtitle view's size.
    void updateSubtitleEntries(double currentTime);
    void setURL(const URL& url);
    void assignURLOnMain(const URL& url);
    void registerObservations();
    void removeObservations();
    void removeRemoteCommandHandlers();
    // A seek asked by a remote command: it keeps a paused player paused.
    void remoteSeek(double time);
    void setupPictureInPicture();
    void setupPipObservation();
    // Opens the current URL afresh after the end of the media: the closed media refuses seeks.
    void reopenAfterEnd(double seekTo);
    void resumeTimer();
    void suspendTimer();
    bool pipActive() const;
    std::shared_ptr<UIView> engineView() const;
    void updateElapsedTime();

    Published<int> bufferingProgress_{0};
    Published<int> loopCount_{0};
    mutable std::mutex fieldsMutex_; // options_, url_ and urls_, which set() may write off the main thread
    std::shared_ptr<KZOptions> options_;
    std::shared_ptr<MediaPlayerProtocol> player_;
    std::shared_ptr<SubtitleManager> subManager_;
    std::shared_ptr<UIViewController> subtitleViewController_;
    double startTime_ = 0;
    // The media's duration as last seen: the item forgets it when it closes at the end, and the
    // final report must still carry it.
    double mediaDuration_ = 0;
    int bufferedCount_ = 0;
    double shouldSeekTo_ = 0;
    AnyCancellable pipPossibleObservation_;
    std::shared_ptr<KZPictureInPictureProtocol> pipController_;
    std::optional<int> prePipContentMode_;
    Published<bool> isPipActive_{false};
    Published<bool> isPipPossible_{false};
    std::weak_ptr<KZPlayerLayerDelegate> delegate_;
    URL url_;
    Published<KZPlayerState> state_{KZPlayerState::inited};
    std::shared_ptr<Timer> progressTimer_;
    std::vector<URL> urls_;

    // Counts media changes (URL change, stop, reopen): a seek answer meant for an earlier
    // media does not act on the current one.
    uint64_t mediaGeneration_ = 0;
    // Set by stop(): the engine must be given the media again before it can prepare.
    bool engineShutDown_ = false;
    // The media played to its end and nothing has positioned it since: play() replays it.
    bool atEnd_ = false;
    // The length of the media that played to its end: what the stop records then, also when
    // the header gave more than the content holds.
    double endLength_ = 0;
    // Where the options were last told the play got to.
    double reportedPosition_ = 0;
    // Tells the options the position reached (not before the media is ready, nor after it failed).
    void reportPosition();
    // A failure when the input ran out well before the media's length: a cut file, or a stream
    // that ended early without a read error.
    std::optional<NSError> earlyEndFailure(double reached, double length) const;
    std::vector<NotificationToken> observations_;
    std::vector<std::pair<std::shared_ptr<MPRemoteCommand>, MPRemoteCommand::Target>> commandTargets_;
};
