#pragma once
// The classic player's controller: plays library items, browser files (a .strm link too) and
// media-server items through one MPVManager, with the request headers each source needs, and
// saves how far the user got. The player screen owns exactly one, for its whole life; the
// application delegate and the engine hold it weakly.
//
// Threads: the load road, resetPlaybackState, the screen's actions and every reaction to the
// engine's events run on the main thread (the engine's callbacks hop there, in order). The
// fields below are the main thread's unless they are atomics.

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "ArdoMPV/FFmpegController.h"
#include "ArdoMPV/MPVFilter.h"
#include "ArdoMPV/MPVManagerDelegate.h"
#include "ArdoMPV/MPVProperty.h"
#include "Corvane_iOS/Model/AudioTrack.h"
#include "Corvane_iOS/Model/CachedPlayedItems.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/LastLoadSubtitle.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Corvane_iOS/Model/PlaylistPlayableMediaItem.h"
#include "Corvane_iOS/Model/VideoAspectRatio.h"
#include "Corvane_iOS/Model/VideoTrack.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/Playback/MPVPlayerVideoDelegate.h"
#include "Corvane_iOS/Playback/MediaChapter.h"
#include "Corvane_iOS/Playback/SubtitleCopies.h"
#include "Corvane_iOS/Playback/SubtitleTrack.h"
#include "Platform/CoreMedia/MediaEnd.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FileObject;
class FileProvider;
class MediaServerFileProvider;
class MediaRelay;
class MetalRenderView;
class MPVManager;
class MPRemoteCommand;
class PlayerCapture;
class PlexServerFileProvider;
class Timer;

class MPVPlayerManager : public MPVManagerDelegate,
                         public FFmpegControllerDelegate,
                         public std::enable_shared_from_this<MPVPlayerManager> {
public:
    // Makes the engine over the screen's render view, applies the cache settings and becomes the
    // application delegate's associated player.
    static std::shared_ptr<MPVPlayerManager> make(const std::shared_ptr<MetalRenderView>& videoRenderView);
    ~MPVPlayerManager() override;
    MPVPlayerManager(const MPVPlayerManager&) = delete;
    MPVPlayerManager& operator=(const MPVPlayerManager&) = delete;

    std::shared_ptr<MPVManager> mpvManager;
    // Screenshots and GIFs of this player; made with it.
    std::shared_ptr<PlayerCapture> capture;
    std::weak_ptr<MPVPlayerVideoDelegate> videoDelegate;
    std::weak_ptr<PlaybackSettingDelegate> playbackSettingDelegate;
    std::weak_ptr<MetalRenderView> videoRenderView;

    std::optional<PlayableMediaItem> lastPlayableMediaItem;
    std::optional<PlayableMediaItem> currentPlayableMediaItem;
    std::vector<PlaylistPlayableMediaItem> playableMediaItemList;
    std::vector<std::shared_ptr<FileObject>> playableFileObjectList;
    std::shared_ptr<FileProvider> fileProvider;
    std::optional<FileSource> fileSource;
    std::optional<FileSourceProvider> fileSourceProvider;
    bool isLoadingNextMediaItem = false;
    std::vector<MediaServerItem> mediaServerItemList;
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
    std::atomic<bool> isVideoStopped{false};
    std::atomic<bool> isVideoLoaded{false};
    std::atomic<bool> isVideoLoadFailed{false};
    std::atomic<bool> isSkipToEnd{false};
    std::optional<double> introTime;
    std::optional<double> endCreditTime;
    std::vector<std::string> sameFolderSubtitleList;
    std::vector<CloudDriveSubtitle> cloudDriveSubtitleList;
    std::vector<MediaServerExternalUrl> mediaServerExternalSubtitleList;
    std::optional<MediaServerMediaSource> selectedMediaServerMediaSource;
    std::vector<MediaServerMediaSource> mediaServerMediaSourceList;
    std::optional<CloudDriveMediaSource> selectedCloudMediaSource;
    std::vector<CloudDriveMediaSource> cloudMediaSourceList;
    double lastSeekTime = 0;
    double speedBeforeChange = 1.0;
    bool stopManually = false;
    bool isPlayingBeforeActive = false;
    bool pendingResetAspectRatio = false;
    std::shared_ptr<Timer> syncPlayTimeTimer;
    std::shared_ptr<Timer> syncMediaServerPlayTimeTimer;
    VideoAspectRatio aspectRatio = VideoAspectRatio::ratio_default;
    std::atomic<double> currentDuration{0};
    std::optional<int64_t> currentDisplayWidth;
    std::optional<int64_t> currentDisplayHeight;
    std::optional<int64_t> currentVideoParamsRotation;
    std::optional<std::string> strmPlayUrl;
    // Why the last file failed, as the failure alert adds it to its message; none when the
    // engine could not tell. Set when a file fails, cleared when the next one starts.
    std::optional<std::string> playbackFailureReason;
    // The last position the time ticks read: the position to keep when the source breaks off
    // and the engine can no longer say where it was. Cleared when a file ends or starts.
    std::optional<double> lastPlayedPosition;
    // The lightened-decoding mode last applied to this engine, and the path it was applied for;
    // only the display helper's decoder check reads and writes them.
    bool inLavcOptimizeMode = false;
    std::optional<std::string> currentConfigedOptimiedMediaPath;

    // Caches/mpv, created on first use (a failure to create it is ignored).
    const std::string& cacheDir();

    // Main thread. Saves the progress of the item still current, reads a .strm item's link
    // (the main thread stays free meanwhile), sets the request headers and sends "loadfile".
    // Of overlapping loads only the newest goes on after its wait. `completion`, when given,
    // runs on the main queue once this load has ended, whichever way.
    void load(const PlayableMediaItem& playableMediaItem, std::function<void()> completion = {});
    // The link the item's .strm file holds, or none; the answer arrives on the main queue.
    void parseStrmPlayItem(const PlayableMediaItem& playableMediaItem,
                           std::function<void(std::optional<std::string>)> completion);
    void resetPlaybackState();
    void reloadCurrentFile();
    void updateSubtitleMargins();
    // Any thread; reaches the screen on the main queue.
    void requestVideoLayoutUpdate();

    // ---- Progress ----
    // Writes how far the current item got: to the library (and Trakt once watched) or to its
    // media server. `isSkipToEnd` marks the item ended by skipping its end credits; it is kept
    // even when nothing is saved. Main thread or the engine's queue.
    void savePlayProgress(bool isEnd, bool isSkipToEnd);
    // The media-server half; runs on a background queue.
    void saveMediaServerProgress(const PlayableMediaItem& item, double progress, double position,
                                 double duration);
    // The fraction to save, or none when nothing is to be saved. An unavailable position or
    // remainder is none; a remainder that is unknown never means the end, and a file of unknown
    // length (a live stream) is never saved. `isEnd` is an end of input judged to be the file's
    // own end (earlyEndOfInput found none), never the engine's end event alone.
    static std::optional<double> progressToSave(std::optional<double> position,
                                                std::optional<double> remaining, double duration, bool isEnd,
                                                bool isSkipToEnd);

    // Main thread. Writes the position reached while the item plays, so that a crash or a killed
    // process loses only the last few seconds: the library item's progress alone (a media
    // server has its own reports, Trakt hears of the end). Nothing before the resume point has
    // been reached, nor for an item that failed or stopped.
    void savePlayPosition();
    // Seconds of play between two position saves.
    static constexpr double positionSaveInterval = 5.0;

    // Main thread. The end of the engine's input set against the file's length, none when the
    // file played to its end. `enginePosition` is what the engine said at the end, if anything.
    std::optional<EarlyEnd> earlyEndOfInput(std::optional<double> enginePosition) const;
    // Main thread. An early end fails the play: the position reached is kept, nothing is marked
    // watched, no next item starts, and the screen says where the file ended, or names the
    // server that went away.
    void failEarlyEnd(const EarlyEnd& end);

    // Remembered subtitle choices: on the current item, and in the media-server list or the
    // library record (the library write runs later, on a background queue).
    void rememberSubtitleChoice(const std::optional<LastLoadSubtitle>& choice);
    void rememberSecondSubtitleChoice(const std::optional<LastLoadSubtitle>& choice);
    // The first track of the list that matches, for restoring a remembered choice.
    static std::optional<SubtitleTrack> findSubtitleTrack(const std::string& externalPath,
                                                          const std::vector<SubtitleTrack>& tracks);
    static std::optional<SubtitleTrack>
    findSubtitleTrackMatchingFileName(const std::string& name, const std::vector<SubtitleTrack>& tracks);
    static std::optional<SubtitleTrack>
    findSubtitleTrackByDisplayName(const std::string& displayName, const std::vector<SubtitleTrack>& tracks);

    // ---- Tracks, read from the engine on every call ----
    std::optional<VideoTrack> videoTrackInfo() const;
    std::vector<AudioTrack> audioTracks() const;
    std::vector<SubtitleTrack> subtitleTracks() const;
    // The track whose id the integer property ("sid", "secondary-sid") holds.
    std::optional<SubtitleTrack> subtitleTrack(const std::string& idProperty) const;
    std::optional<SubtitleTrack> mainSubtitleId() const { return subtitleTrack("sid"); }
    std::optional<SubtitleTrack> secondSubtitleId() const { return subtitleTrack("secondary-sid"); }
    // Selects, remembers the choice, and (main only) re-applies the position on a tablet and
    // rebuilds the screen's subtitle menu.
    void setMainSubtitleId(int64_t id);
    void setSecondSubtitleId(int64_t id);
    void setSubtitleDelay(double seconds);
    // 0: no loop point, 1: only A, 2: B set.
    int abLoopState() const;
    std::vector<MediaChapter> chapters() const;
    // "sub-pos" (100 = bottom); on a tablet styled subtitles keep the bottom unless their
    // position setting is on. The requested value is what is stored.
    void setSubtitlePosition(int64_t position);
    // Raises the subtitles by `points` of the screen's height (percent) above their position,
    // while the screen's bottom controls cover them; 0 puts them back.
    void setSubtitleLift(int64_t points);
    // The position as set, without the lift.
    int64_t subtitlePosition() const { return subtitlePositionSent_; }

    // ---- Audio and subtitle adjustments (main thread) ----
    void setAudioDelay(double seconds);
    // The engine gets the size; the sign is kept in the stored value.
    void setSubtitleScale(double scale);
    // Sets the engine's code page from the file's guessed character set; `apply` reloads the
    // external subtitles so that they are read again with it.
    void detectSubtitleEncoding(const std::optional<std::string>& path, bool apply);
    // The code page sent for a guessed character set.
    static std::string subtitleCodepage(const std::string& detectedName, double confidence);
    // A local file; an .ass/.ssa file the engine rejects for a missing script header is
    // added once more from a copy with the header (isRetry marks that second add); the file
    // itself is never written.
    void addExternalSubtitle(const std::string& path, bool select, bool isRetry = false);
    void addSubtitle(const std::optional<std::string>& url);
    void addCloudDriveSubtitle(const CloudDriveSubtitle& subtitle, bool select);
    void reloadExternalSubtitles();

    // ---- Transport (main thread) ----
    void stop(bool saveProgress);
    // `byUser` false: the app paused (background); the playing state before it is kept.
    void pause(bool byUser);
    // Rewinds a finished file first; `report` tells the media server.
    void resume(bool report);
    void seekTo(double seconds, bool report);
    // Relative; seeks closer than 0.2 s after the previous one skip the exact decoding. Queued
    // to libmpv without waiting for its core.
    void seekBy(double seconds);
    void setPlaybackSpeed(double speed, bool remember);
    bool hasAdjacentItem(bool next) const;
    void playNextItem() { playAdjacentItem(true); }
    void playPreviousItem() { playAdjacentItem(false); }
    void playAdjacentItem(bool next);
    std::optional<MediaItem> adjacentMediaItem(bool next) const;
    std::shared_ptr<FileObject> adjacentFileObject(bool next) const;
    std::optional<MediaServerItem> adjacentMediaServerItem(bool next) const;
    void switchMediaServerMediaSource(const MediaServerMediaSource& source);
    void switchCloudDriveMediaSource(const CloudDriveMediaSource& source);
    void markCurrentItemRecentlyPlayed();
    // How far the current file got, for a replay from another source: none when unknown (a
    // remainder that cannot be read is not the end).
    std::optional<double> reachedFraction() const;

    // ---- Timers and reports ----
    // The 0.5 s time display and the 10 s media-server report, on the main run loop.
    void startProgressTimers();
    void updatePlayTime(double position);
    // Emby and Jellyfin items only; the request starts from a global queue.
    void reportMediaServerProgress(std::optional<double> position, bool paused);
    // The engine cache settings: a running player takes the change at once, and the value is
    // stored for the next one ("MpvCacheInDir", "MpvCacheMiB", "MpvCacheSeconds" in ms).
    static void setCacheOnDisk(bool onDisk);
    static void setCacheSize(int64_t mebibytes);
    static void setCacheDuration(int64_t milliseconds);

    // ---- Picture and sound (main thread) ----
    static constexpr size_t audioEQBandCount = 10;
    std::optional<MPVFilter> flipFilter;
    std::optional<std::vector<MPVFilter>> audioEQFilters;
    // False (and nothing sent) for a file without a video track; otherwise the reply arrives as
    // a finished screenshot, in the order asked.
    bool takeScreenshot(const std::string& directory, int64_t jpegQuality, double jxlDistance);
    // Vertical wins when both are asked; both false removes the flip.
    void setFlip(bool vertical, bool horizontal);
    // Switches hardware decoding off first; true when the engine took the filter.
    bool addVideoFilter(const MPVFilter& filter);
    // Gives hardware decoding back as the settings say, even when other filters stay.
    void removeVideoFilter(const MPVFilter& filter);
    void setVideoEqualizer(VideoEqualizerType type, int64_t value, bool temporary);
    // One gain in dB per band (32 Hz to 16 kHz); any other count is refused.
    void applyAudioEqualizer(const std::vector<double>& gains);
    void removeAudioEqualizer(bool clearStored);

    // ---- Intro and end credits ----
    // From the fixed lengths, the server's markers, the chapters or the duration. Run by the
    // file-loaded sequence and when the user changes a fixed length.
    void updateIntroTime();
    void updateEndCreditTime();
    // The chapter rules for a known duration; `current` is what stays when no rule gives a time.
    static std::optional<double> introTimeFromChapters(const std::vector<MediaChapter>& chapters,
                                                       double duration, std::optional<double> current);
    static std::optional<double> endCreditTimeFromChapters(const std::vector<MediaChapter>& chapters,
                                                           double duration, std::optional<double> current,
                                                           bool autoSkip);

    // ---- A new file's starting choices (run by the file-loaded sequence) ----
    // The remembered track, else the preferred language, then the season's remembered title;
    // then the kept equaliser and audio delay.
    void loadAudioTrack();
    // Adds the item's known subtitle files and selects the remembered or preferred track.
    void loadSubtitles();
    // A media server's subtitles for the new item, fetched with the app's session (the item's
    // headers go to its own server only) and handed to the engine as copies, in list order, so
    // that the engine never holds the token of the links; `select` per link.
    struct ServerSubtitle {
        std::string url;
        std::optional<std::string> name;
        bool select = false;
    };
    void addMediaServerSubtitles(const std::vector<ServerSubtitle>& subtitles);
    // The completion of a media-server subtitle added for a new item; `url` without its token.
    void mediaServerSubtitleDidAdd(int code, bool select, const std::string& url);

    // ---- Engine events (engine queue; the reactions run on the main queue, in order) ----
    void mpvPlaybackDidBecomeIdle() override;
    void mpvFileDidLoad() override;
    void mpvFileDidFail(FileFailure failure) override;
    // The text a failure adds to the alert, for the current item; none when nothing is known.
    std::optional<std::string> failureReason(FileFailure failure) const;
    // Refuses, and tells the screen, a seek to `target` the stream cannot make.
    bool refusesSeek(double target);
    void mpvPauseDidChange(bool paused) override;
    void mpvSpeedDidChange(double speed) override;
    void mpvChapterDidChange(int64_t chapter) override;
    void mpvDidStartSeeking() override;
    void mpvPlaybackDidRestart() override;
    void mpvFileDidStart(const std::optional<std::string>& path) override;
    void mpvFileDidEnd(FileEndReason reason) override;
    void mpvVideoDidReconfigure() override;
    void mpvPlaybackSettingsDidChange() override;
    void mpvVideoPrimariesDidChange() override;
    void mpvDolbyVisionDetected(const std::string& profile, const std::string& level) override;
    void mpvScreenshotDidFinish(int status) override;

    // Main thread. The file-loaded sequence: tracks, subtitles, speed, resume point, credit
    // times, timers and the server's start report.
    void handleFileLoaded();
    // Main thread. Continuous play, or the end of playback.
    void handleIdle();
    void handlePauseChange(bool paused);
    void handleSeekStart();
    void updateVideoDisplaySize();
    void handleVideoPrimariesChange();
    bool isHDRVideo() const;
    bool isDolbyVisionVideo() const;
    // Seek-bar peeks from the frame extractor (any thread); kept on the main queue.
    void didUpdateThumbnails(const std::vector<FFmpegThumbnail>& thumbnails, const std::string& file,
                             int progress) override;
    void didGenerateThumbnails(const std::vector<FFmpegThumbnail>& thumbnails, const std::string& file,
                               bool succeeded) override;
    // Whole seconds to peek pictures (main thread).
    std::map<int64_t, FFmpegThumbnail> previewThumbnails;
    std::optional<std::string> currentDoviProfile;

    // The text libmpv gets for a number argument: shortest, with a fractional part ("10.0").
    static std::string commandNumber(double value);

    // ---- Track choices ----
    // The media-server record for the item (no choices yet): none for other items, without a
    // media source id, or without a server id.
    std::optional<CachedPlayedMediaServerItem>
    makeCachedPlayedMediaServerItem(const PlayableMediaItem& item) const;
    void selectAudioTrack(int64_t id);
    void selectMainSubtitle(int64_t id);
    void persistAudioIndex(const UUID& mediaItemId, int64_t index);

    // The request header text for the item, as libmpv's list option reads it (entries joined by
    // ","): empty when the item needs none. The commas of a value are escaped, except in the
    // media-server authorization, which its producer escapes; a value holding CR or LF, or
    // ending in a backslash, is left out. `sendCredentials` false leaves the Basic and Bearer
    // tokens out.
    static std::string requestHeaderFields(const PlayableMediaItem& item, bool sendCredentials = true);
    // The link of a .strm file's text when it is one web address (http or https, with a host).
    static std::optional<URL> strmLinkAddress(const std::optional<std::string>& text);

    // The desktop's media keys and controls, through the shared remote-command centre: play,
    // pause, toggle, stop (closes the screen, as its close button does), next and previous
    // (within the item lists), skips, a position and a rate. Added once a file has loaded,
    // removed when the player stops or goes; only this player's own handlers. stop() also
    // clears the now-playing information, so no closed player stays the current entry.
    void registerRemoteCommands();
    void removeRemoteCommands();
    bool answersRemoteCommands() const { return !remoteCommandTargets_.empty(); }

private:
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    explicit MPVPlayerManager(PrivateKey);

private:
    // What the engine was given at its start (the stored setting), until set here.
    int64_t subtitlePositionSent_ = 100;
    int64_t subtitleLift_ = 0;
    // Runs `work` on the main queue while the controller lives.
    void onMain(std::function<void(MPVPlayerManager&)> work);
    void continueLoad(const PlayableMediaItem& item);
    // Sets the request headers and sends "loadfile" for `address`, unless the player is stopped.
    struct HeaderField {
        std::string name, value;
        bool preEscaped = false; // already in libmpv's list syntax
    };
    void startLoad(const std::string& address, const std::vector<HeaderField>& fields);
    static std::vector<HeaderField> requestHeaderList(const PlayableMediaItem& item, bool sendCredentials);
    // The same headers as the app's own requests send them (not in libmpv's list syntax).
    static std::vector<std::pair<std::string, std::string>> sessionHeaders(const PlayableMediaItem& item);
    static std::string joinedHeaderFields(const std::vector<HeaderField>& fields);
    void failStrmLoad();

    std::optional<std::string> cacheDir_;
    std::vector<std::pair<std::shared_ptr<MPRemoteCommand>, std::shared_ptr<const void>>> remoteCommandTargets_;
    // Bumped by every load; a load that waited goes on only while it is still the newest.
    uint64_t loadGeneration_ = 0;
    // The position of the last save while playing, and the resume point that has to be reached
    // before the first (a save before the resume seek lands would store the start).
    double lastPositionSave_ = 0;
    std::optional<double> pendingResumeAt_;
    // What the engine reads a credentialed item through, for as long as the item plays.
    std::shared_ptr<MediaRelay> relay_;
    // The subtitle files the engine reads in place of the user's or a server's, for the play.
    SubtitleCopies subtitleCopies_;
    // The engine sees the relay, always reachable: its origin's failures are the relay's to
    // tell. Hands them to the engine's failure watch (for relay_, or none), and names the origin
    // that failed.
    void watchRelayFailures();
    std::optional<std::string> relayFailedServer() const;
};
