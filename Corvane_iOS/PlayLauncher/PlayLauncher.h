#pragma once
// The one entry into playback for every screen. An entry reads the engine setting
// ("use2_0Core") on every call and either presents a fresh classic player screen and hands it
// the request, or presents the core player screen at once, resolves the item on the global
// queue and hands it to the open screen (launchWith2_0). The launcher keeps the state that ties
// one core playback together; it holds the presenting screen, the options and the view model
// only weakly, so a step that finds one of them gone does nothing.
//
// Entries, prompts, alerts and view-model writes run on the main thread; resolutions run on
// the global queue and come back to the main queue.

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/AliyunVipInfo.h"
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/OpenWithParams.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Corvane_iOS/Model/PlaylistPlayableMediaItem.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/VideoPlayer/KZHostingController.h"
#include "Platform/Combine/AnyCancellable.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CXAlert;
class CXOptions;
class FileProviderBasic;
class UIViewController;
class VideoPlayerVC;

// What a screen hands over to play a URL: the file with its folder and source context. Screens
// that only have a URL leave everything else empty.
struct URLPlayRequest {
    explicit URLPlayRequest(URL url) : url(std::move(url)) {}
    URL url;
    std::vector<std::shared_ptr<FileObject>> fileObjectList; // the folder the file was picked from
    std::vector<std::string> sameFolderSubtitleList;
    std::vector<CloudDriveSubtitle> cloudDriveSubtitleList;
    std::optional<std::string> basicAccessToken;
    std::optional<std::string> bearerAccessToken;
    std::shared_ptr<FileObject> fileObject; // the picked file
    std::optional<FileSource> fileSource;
    std::shared_ptr<FileProviderBasic> fileProvider;
    std::vector<CloudDriveMediaSource> cloudMediaSourceList;
    std::optional<CloudDriveMediaSource> selectedCloudMediaSource;
    std::optional<OpenWithParams> openWithParams;
};

// A resolved item and everything handed over with it to the open core screen.
struct CoreLaunch {
    explicit CoreLaunch(PlayableMediaItem item) : item(std::move(item)) {}
    PlayableMediaItem item;
    int index = -1; // position in `list`, -1 when unknown
    KZPlayerViewModel::ListItems list;
    std::vector<std::string> sameFolderSubtitleList;
    std::vector<CloudDriveSubtitle> cloudDriveSubtitleList;
    std::vector<MediaServerExternalUrl> mediaServerExternalSubtitleList;
    std::optional<FileSourceProvider> fileSourceProvider;
    std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
    std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
};

// A play-list index shared by reference between an entry and its continuations.
using IndexBox = std::shared_ptr<int>;

// What the access resolution of a library item found, carried to its main-queue step.
struct LibraryItemLaunch {
    std::weak_ptr<UIViewController> from;
    std::shared_ptr<MediaItem> mediaItem; // the entry's box (it may carry versions)
    std::optional<URL> url;               // none when the resolution failed
    std::vector<PlaylistPlayableMediaItem> playlist;
    std::optional<std::string> basicAccessToken;
    std::optional<std::string> bearerAccessToken;
    std::vector<CloudDriveMediaSource> sources;
    std::optional<CloudDriveMediaSource> selected;
    std::optional<AliyunVipInfo> aliyunVipInfo;
    IndexBox index;
    std::vector<std::string> sameFolderSubtitleList;
    std::vector<CloudDriveSubtitle> cloudDriveSubtitleList;
    std::optional<NSError> error;
};

class PlayLauncher {
public:
    // Created on first use, on the main thread (the subtitle fonts are installed then).
    static PlayLauncher& shared();

    int lastMediaServerMediaSourceIndex = 0;
    std::weak_ptr<UIViewController> fromVC;
    std::weak_ptr<CXOptions> currentCXOptions;
    std::weak_ptr<KZPlayerViewModel> playViewModel;
    std::vector<AnyCancellable> cancellables;
    int launcherSetPlayIndex = -1;
    int launcherSetPlayVersionIndex = -1;
    std::shared_ptr<CXAlert> cellularAlert;

    // Where the cellular check reads the network kind; the shared detector unless a test
    // drives its own.
    std::function<NetworkStatusType()> networkStatus;

    // True when the core engine plays: "use2_0Core", by default on only in the test channel.
    static bool usesCoreEngine();

    void startPlayURL(const std::shared_ptr<UIViewController>& from, bool forNavigate,
                      URLPlayRequest request);
    // Empty in the app. Screen tests set it to record each URL start instead of playing it.
    static inline std::function<void(const std::shared_ptr<UIViewController>& from, const URLPlayRequest&)> urlStartHook;
    // What a media-server start hands over, as the launcher received it.
    struct MediaServerStart {
        std::weak_ptr<UIViewController> from;
        bool forNavigate = false;
        MediaServerItem item;
        std::optional<MediaServerMediaSource> mediaSource;
        std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider;
        std::shared_ptr<PlexServerFileProvider> plexServerFileProvider;
        std::vector<MediaServerItem> itemList;
    };
    // Empty in the app. Screen tests set it to record each media-server start instead of
    // playing it (the way KZPlayerView::engineFactory swaps engines); any thread.
    static inline std::function<void(MediaServerStart)> mediaServerStartHook;
    void startPlayMediaServerItem(const std::shared_ptr<UIViewController>& from, bool forNavigate,
                                  const MediaServerItem& item,
                                  const std::optional<MediaServerMediaSource>& mediaSource,
                                  std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider,
                                  std::shared_ptr<PlexServerFileProvider> plexServerFileProvider,
                                  std::vector<MediaServerItem> itemList);
    void startPlayDisplayItem(const std::shared_ptr<UIViewController>& from, bool forNavigate,
                              const DisplayMediaItem& displayMediaItem,
                              std::vector<PlaylistPlayableMediaItem> playlistMediaItems);
    void startPlayMediaItem(const std::shared_ptr<UIViewController>& from, bool forNavigate,
                            const MediaItem& mediaItem, std::vector<PlaylistPlayableMediaItem> playlist,
                            std::optional<CloudDriveMediaSource> selectedCloudMediaSource);

    // Whether a player screen is on top: the classic screen, or the open core screen.
    bool isPlayerShowing() const;
    // One player at a time: a player screen shown in the key window (with whatever it presents)
    // saves its progress and closes, as its own close does; then `then` runs with the screen the
    // user sees under it (with the top-most screen when no player is shown, once no alert waits
    // for its answer there and no screen is on its way in or out).
    void closePlayerThen(std::function<void(const std::shared_ptr<UIViewController>&)> then);

    // Every core-engine resolution ends here: on the main thread, and only while `from` still
    // presents the core screen, the resume decision is asked and the item handed over.
    void launchWith2_0(const std::shared_ptr<UIViewController>& from, CoreLaunch launch);

    // The common confirm of the core-engine failure alerts: clears the player flags and closes
    // the core screen.
    void closePlayerAfterFailure();
    // The "Player.Playback.Failed" error alert, whose OK runs closePlayerAfterFailure.
    void showPlaybackFailedAlert();
    // The downloaded-file-missing alert, whose OK runs closePlayerAfterFailure.
    void showFileMissingAlert();

    // The library item's main-queue step: the failure alerts (expired 139-cloud token,
    // resolver error, missing file or download), the drive's source choice and notices, then
    // launchWith2_0.
    void launchLibraryItem(LibraryItemLaunch launch);
    // The main-queue step of a drive file's URL launch: Baidu's one-time warning, the play
    // source the setting and a version switch choose, the Aliyun membership notice, then
    // launchWith2_0. `launch` carries the list and subtitles; its item is rebuilt here.
    void launchCloudDriveFile(const std::weak_ptr<UIViewController>& from, const URLPlayRequest& request,
                              const MediaItem& mediaItem, CoreLaunch launch);
    // The drive's source choice for an item of a drive source (AliyunDrive, BaiduDrive,
    // Drive123, Drive115) with play sources: sets the item's url and stream flags and publishes
    // the choice and the list (original first) to the current options. None when no choice
    // applies (another kind, no sources).
    std::optional<CloudDriveMediaSource>
    chooseCloudMediaSource(PlayableMediaItem& item, const std::optional<FileSourceProviderType>& providerType,
                           const std::vector<CloudDriveMediaSource>& sources,
                           const std::optional<CloudDriveMediaSource>& selected);
    // The notice that playing originals here needs the Aliyun drive's outside-app membership.
    // Its purchase button opens the membership page; with closesPlayer it also closes the core
    // screen.
    void showAliyunMembershipNotice(bool closesPlayer);

    // What a library tile plays: the item (none when nothing playable was found) and the
    // up-next list, the screen's own or one built from the library. Reads the library
    // (blocking on its context): never on the main queue.
    struct DisplayItemResolution {
        std::optional<MediaItem> item;
        std::vector<PlaylistPlayableMediaItem> playlist;
    };
    static DisplayItemResolution resolveDisplayMediaItem(const DisplayMediaItem& tile,
                                                         std::vector<PlaylistPlayableMediaItem> playlist);
    // The up-next thumbnail of a stored TMDB image: its w400 copy on the metadata proxy's
    // image host; none without an image.
    static std::optional<URL> w400Thumbnail(const std::optional<URL>& image);
    // Appends the up-next entry of an episode: the show record's episode name and still (else
    // the show's backdrop) and the season and episode numbers.
    static void appendEpisodeEntry(const MediaItem& mediaItem, const MediaItemTVInfo& show,
                                   std::vector<PlaylistPlayableMediaItem>& playlist);

    // Presents the core player screen for `options` (main thread).
    void presentCoreScreen(const std::weak_ptr<UIViewController>& from, const std::string& title,
                           const std::shared_ptr<CXOptions>& options);

    // The resume decision: the item unchanged, with progress 0 (replay), or none (cancelled).
    void
    refinePlayableItemWithResumePlayType(const std::shared_ptr<UIViewController>& fromVC,
                                         PlayableMediaItem playableMediaItem,
                                         std::function<void(std::optional<PlayableMediaItem>)> completion);
    // The cellular check, run for every "kNotificationNetworkChanged".
    void handleNetworkChanged();

    // The text a strm item's file holds, or none; the completion runs on the main queue.
    void parseStrmPlayItem(const PlayableMediaItem& playableMediaItem,
                           std::function<void(std::optional<std::string>)> completion);

    // The fonts folder under Documents ("/mpv/fonts") and the seven fonts it receives.
    static std::string subtitleFontsFolder();
    static const std::vector<std::string>& subtitleFontNames();
    // Installs the subtitle fonts (recent systems only) and points the player core at them.
    static void setupSubtitleFonts();

    // Ties the open core screen's choices to the launcher (PlayLauncher+Navigation.cpp): another
    // entry or version restarts that item in the open screen, track choices and a manual pause
    // go to the options, rotation requests to the window scene. The previous screen's
    // subscriptions end first. Main thread.
    void bindPlayViewModel();
    // An index of -1 or an empty list does nothing but log; an index beyond the list is refused
    // with its log line.
    void navigatePlayListItemTo(int index);
    void navigatePlayListItemVersionTo(int index);
    // Restarts `item` of `list` through its entry, reusing the open screen.
    void playKZPlayListItem(const std::shared_ptr<KZPlayerListItemConvertible>& item,
                            const KZPlayerViewModel::ListItems& list);
    void chnagePlayVersion(const std::shared_ptr<KZPlayerItemVersionConvertible>& version);

private:
    PlayLauncher();
    void launchURLOnCore(std::weak_ptr<UIViewController> weakFrom, bool forNavigate, URLPlayRequest request);
    void resolveLibraryItem(std::shared_ptr<MediaItem> box, std::weak_ptr<UIViewController> weakFrom,
                            MediaItem mediaItem, std::vector<PlaylistPlayableMediaItem> playlist,
                            std::optional<CloudDriveMediaSource> selected, IndexBox index);
    void resolveDisplayItem(std::weak_ptr<UIViewController> weakFrom, bool forNavigate,
                            DisplayMediaItem displayMediaItem,
                            std::shared_ptr<std::vector<PlaylistPlayableMediaItem>> playlist);
    void resolveMediaServerItem(std::weak_ptr<UIViewController> weakFrom, MediaServerItem item,
                                std::optional<MediaServerMediaSource> mediaSource,
                                std::shared_ptr<MediaServerFileProvider> mediaServerFileProvider,
                                std::shared_ptr<PlexServerFileProvider> plexServerFileProvider, IndexBox index,
                                int lastMediaSourceIndex, std::vector<MediaServerItem> itemList);
    void handOver(std::optional<PlayableMediaItem> item, CoreLaunch launch,
                  std::shared_ptr<CXOptions> options, std::shared_ptr<KZPlayerViewModel> viewModel);
    void publish(PlayableMediaItem item, CoreLaunch launch, const std::shared_ptr<CXOptions>& options,
                 const std::shared_ptr<KZPlayerViewModel>& viewModel);
    void handlePlayListIndex(int value);
    // The library's item `id`, read off the main queue, then `then` on the main queue; nothing
    // when the item is gone.
    void withLibraryItem(const UUID& id, std::function<void(const MediaItem&)> then);
    void changeCloudDriveVersion(const MediaItem& mediaItem, const KZPlayerViewModel::ListItems& list,
                                 const CloudDriveMediaSource& chosen);
    void handleVersionIndex(int value);
    void handleRotation(bool value, UIDeviceOrientation orientation, unsigned mask);
    // A file entry: the drive token renewed when due, then the file resolved and restarted.
    void restartFileObject(const std::shared_ptr<FileObject>& file, std::vector<std::shared_ptr<FileObject>> files,
                           const std::shared_ptr<CXOptions>& options);
    void presentClassic(const std::weak_ptr<UIViewController>& from,
                        std::function<void(VideoPlayerVC&)> play);
    void showResumePrompt(const std::shared_ptr<UIViewController>& fromVC, PlayableMediaItem item,
                          std::function<void(std::optional<PlayableMediaItem>)> completion);
};
