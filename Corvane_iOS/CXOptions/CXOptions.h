#pragma once
// The options of one opening of the core player screen: the item being played with everything
// resolved for it, turned into the player core's settings by setupOptions(). The launcher
// creates one per screen and reuses it for every item played in that screen; it keeps it only
// weakly, the screen owns it. Fields are written and setupOptions() runs on the main thread,
// before the item reaches the player core.

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/Model/CachedPlayedItems.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerUI/SelectedTracks.h"
#include "KZPlayerUI/SubtitleParam.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DispatchQueue;
class FileProviderBasic;
class KZMediaStream;
class SubtitleInfo;
class UIImage;
class KZPlayerViewModel;
class URLSubtitleInfo;

class CXOptions : public KZOptions, public std::enable_shared_from_this<CXOptions> {
public:
    CXOptions();

    // The view model of the player screen that is up, if any: the options ask it to move through
    // the play list and clear its loading and error flags. The play launcher, which creates the
    // options and the screen, sets this when it is made; empty, the options act on no screen.
    static inline std::function<std::shared_ptr<KZPlayerViewModel>()> currentPlayViewModel;

    std::optional<PlayableMediaItem> playableMediaItem;
    std::shared_ptr<FileProviderBasic> fileProvider;
    std::optional<FileSource> fileSource;
    std::optional<CloudDriveMediaSource> selectedCloudMediaSource;
    std::vector<CloudDriveMediaSource> cloudMediaSourceList;
    std::optional<MediaServerMediaSource> selectedMediaServerMediaSource;
    std::vector<MediaServerMediaSource> mediaServerMediaSourceList;
    std::optional<FileSourceProvider> fileSourceProvider;
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
    std::vector<std::string> sameFolderSubtitleList;
    std::vector<CloudDriveSubtitle> cloudDriveSubtitleList;
    std::vector<MediaServerExternalUrl> mediaServerExternalSubtitleList;

    // Rebuilds the player core's settings from playableMediaItem and the user's settings. The
    // launcher always sets the item first; without one this is a programming error.
    virtual void setupOptions();

    // The request header lines the item's source needs, each without its line end. A line
    // whose value holds a CR or LF is left out (it would add header lines of its own).
    static std::vector<std::string> requestHeaderLines(const PlayableMediaItem& item);

    // The player core opened `item` (on its open thread): the screen's loading and error flags
    // are cleared on the main queue, and a task writes the real duration and picture size
    // into the library and reports the start to a media server.
    void playerDidOpenedItem(const std::shared_ptr<KZPlayerItem>& item) override;
    // The layer stopped at `at` seconds: records progress unless the playback ended in error.
    void playerDidFinished(double at) override;
    // The play got to `at` seconds: a library item's progress is written at once, so that a
    // crash or a killed process keeps it. Not the watched mark (the stop sets it, and tells
    // Trakt), nor a media server's (it has its own reports), nor after a failure.
    void playerDidReachPosition(double at) override;
    // Stores the watched fraction at `time`: in the library (and on Trakt once finished) for a
    // library item, on the server for a media-server item. Nothing for an item whose length
    // is unknown or 0.
    virtual void recordPlayProgress(double time);
    // ---- Subtitle choice (CXOptions+Subtitles.cpp) ----

    // The external subtitles handed to the player screen, in order: the open-with subtitle (web
    // addresses only), the remembered downloads still on disk (dead entries leave the store),
    // files beside the video, a drive's transcoded tracks, a media server's subtitles.
    virtual std::vector<SubtitleParam> externalSubtitleParams();
    // The subtitle to select: the open-with one, the remembered one, an automatic external one,
    // an automatic embedded one.
    std::shared_ptr<SubtitleInfo>
    preferredSubtitleInfo(const std::vector<std::shared_ptr<SubtitleInfo>>& infos,
                          const std::optional<std::string>& language) override;
    virtual std::optional<LastLoadSubtitle> rememberedMainSubtitle();
    // A path or address among the local files, a drive's tracks and a server's subtitles, by
    // "subtitleAutoloadTypeMPV" and the item's remembered online choice.
    virtual std::optional<std::string>
    autoloadExternalSubtitle(const std::vector<std::string>& localSubtitlePaths);
    // By "enableAutoloadFirstInternalSubtitle" and the autoload language, with the Chinese
    // variants' rules; else the first stream.
    virtual std::shared_ptr<KZMediaStream>
    autoloadInternalSubtitle(const std::vector<std::shared_ptr<KZMediaStream>>& embeddedStreams);
    // Remembers the user's subtitle choice in the player: an embedded stream by its position,
    // a local file by its path; an online result marked for download is saved into Online_Subs
    // first.
    virtual void rememberSubtitleSelection(const std::optional<SelectedSubtitleTrack>& track);

    // ---- Audio-track choice and remembered tracks (CXOptions+Tracks.cpp) ----

    // The remembered stream (counted from 1 in the stores), else the stream named as last chosen
    // in this season, else the preferred language's; the first stream otherwise.
    int preferredAudioStreamId(const std::vector<std::shared_ptr<KZMediaStream>>& streams,
                               const std::optional<std::string>& language) override;

    // The remembering operations. Each runs its store steps on rememberQueue() as one step, so
    // choices made at once lose nothing; the item copy is changed in the same step. Called on
    // the main thread.
    virtual void rememberExternalSubtitle(const std::string& path);
    virtual void rememberMainSubtitle(const LastLoadSubtitle& subtitle);
    virtual std::optional<int64_t> rememberedAudioIndex();
    virtual void rememberAudioTrack(const std::optional<SelectedAudioTrack>& track);
    virtual std::optional<int>
    languagePreferredAudioIndex(const std::vector<std::shared_ptr<KZMediaStream>>& streams);
    virtual std::optional<CachedPlayedMediaServerItem>
    makeCachedPlayedMediaServerItem(const PlayableMediaItem& item);
    // The system's now-playing title, and the poster as its artwork once fetched.
    virtual void setupNowPlayingInfo();

    // Downloads an online subtitle and keeps it at `to`, or under a free name beside it when
    // that name is taken, then remembers the file written. Runs off the main thread; holds the
    // options weakly. Nothing is remembered when the download or the move fails.
    void downloadSubtitle(const URL& from, const URL& to);
    // The same into `folder`, under `name`, or under the server's suggested name without one.
    void downloadSubtitle(const URL& from, const URL& folder, const std::optional<std::string>& name);
    // Puts the image into the system's now-playing information, when there is some.
    void updateNowPlayingArtwork(const std::shared_ptr<UIImage>& image);

    // The serial queue every remembering step runs on.
    static const std::shared_ptr<DispatchQueue>& rememberQueue();

    // The stream tests and look-ups the track choices share. Positions count from 0.
    static bool isSimplifiedChineseStream(const KZMediaStream& stream);
    static bool isTraditionalChineseStream(const KZMediaStream& stream);
    static std::shared_ptr<KZMediaStream>
    firstSimplifiedChineseStream(const std::vector<std::shared_ptr<KZMediaStream>>& streams);
    static std::shared_ptr<KZMediaStream>
    firstTraditionalChineseStream(const std::vector<std::shared_ptr<KZMediaStream>>& streams);
    static std::optional<int>
    firstSimplifiedChineseStreamIndex(const std::vector<std::shared_ptr<KZMediaStream>>& streams);
    static std::optional<int>
    firstTraditionalChineseStreamIndex(const std::vector<std::shared_ptr<KZMediaStream>>& streams);
    static std::optional<int> streamIndex(const std::string& named,
                                          const std::vector<std::shared_ptr<KZMediaStream>>& streams);
    static std::shared_ptr<URLSubtitleInfo>
    subtitleInfo(const std::string& downloadPath, const std::vector<std::shared_ptr<URLSubtitleInfo>>& infos);
    static std::shared_ptr<URLSubtitleInfo>
    subtitleInfo(const std::string& matching, const std::function<std::string(const URL&)>& key,
                 const std::vector<std::shared_ptr<URLSubtitleInfo>>& infos);

    ~CXOptions() override;

private:
    // The media-server id of the current playback: Plex's when a Plex client is set, else the
    // media server's.
    std::optional<UUID> currentMediaServerId() const;
    // `step` on rememberQueue(), inline when already there.
    void remembering(const std::function<void()>& step);
    void rememberMainSubtitleStep(const LastLoadSubtitle& subtitle);
};
