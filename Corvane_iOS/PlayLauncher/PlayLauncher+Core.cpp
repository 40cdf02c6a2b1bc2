// The core engine's road: resolving a URL, a file or a library item into one playable item,
// presenting the core screen before the item is known, and the presenting check that lets an
// item reach only a screen that is still up.

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/PlayLauncher/KZNavigationController.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/PlayLauncher/PlayerListItems.h"
#include "Corvane_iOS/Playback/PlayerScreenFlags.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "KZPlayerUI/KZDefaults.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <cstdio>

namespace {

// Keeps order and length, so a position found in the file list is also valid in the resulting
// list.
KZPlayerViewModel::ListItems listItems(const std::vector<std::shared_ptr<FileObject>>& files) {
    KZPlayerViewModel::ListItems items;
    for (auto& file : files)
        items.push_back(std::make_shared<FileObjectListItem>(file));
    return items;
}

// Each entry is copied into an object of its own, so later changes to the vector do not reach the
// player's list.
KZPlayerViewModel::ListItems listItems(const std::vector<PlaylistPlayableMediaItem>& entries) {
    KZPlayerViewModel::ListItems items;
    for (auto& entry : entries)
        items.push_back(std::make_shared<PlaylistPlayableMediaItem>(entry));
    return items;
}

// The text subtitles beside a file on this machine, as the Files list offers them with it: a
// file handed to the app comes without a listing. Which one is switched on is the same-name
// choice of the options, whichever way the file was opened.
std::vector<std::string> subtitlesBeside(const URL& file) {
    std::vector<std::string> paths;
    // With a setting below 1 the folder is not even read.
    if (SharedUtils::subtitleAutoloadType() < 1) return paths;
    const std::string folder = file.deletingLastPathComponent().path();
    auto names = FileManager::defaultManager().contentsOfDirectory(folder);
    // A folder that cannot be listed gives the same empty result as one without subtitles.
    if (!names) return paths;
    for (const auto& name : *names) {
        auto dot = name.rfind('.');
        // A name without a dot, or with only a leading one, has no extension: ".srt" is passed
        // over, while "Movie.en.SRT" yields "srt".
        if (dot == std::string::npos || dot == 0) continue;
        std::string extension = name.substr(dot + 1);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (FileObjectVocabulary::isTextSubtitleExtension(extension)) paths.push_back(folder + "/" + name);
    }
    // A directory listing comes in no promised order; sorting keeps the subtitle list the same
    // from one launch to the next.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Compares the files themselves, not the pointers, so an equal copy is found too. Null entries are
// skipped, the first of several equal files wins, and -1 means the file is null or not in the
// list.
int indexOf(const std::vector<std::shared_ptr<FileObject>>& files, const std::shared_ptr<FileObject>& file) {
    if (!file) return -1;
    auto found = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f && *f == *file; });
    return found == files.end() ? -1 : static_cast<int>(found - files.begin());
}

} // namespace

// ---- URL launch ------------------------------------------------------------------------------

void PlayLauncher::launchURLOnCore(std::weak_ptr<UIViewController> weakFrom, bool forNavigate,
                                   URLPlayRequest request) {
    if (!weakFrom.lock()) return;
    // Has to be worked out before the request is moved into the block below.
    int index = indexOf(request.fileObjectList, request.fileObject);
    // The launcher's fields and the options are main-thread state: the steps that write them
    // run there, then the slow work goes back to the global queue.
    DispatchQueue::main()->async([this, weakFrom, forNavigate, index,
                                  request = std::move(request)]() mutable {
        // Only a weak reference crosses the queues, so each step has to check again that the
        // screen still exists.
        auto from = weakFrom.lock();
        if (!from) return;
        fromVC = from;
        // When navigating, the screen and options already in use are kept. Otherwise new ones are
        // made, and the player goes up before any of the slow lookups start.
        if (!forNavigate) {
            auto options = std::make_shared<CXOptions>();
            // The field does not own the options. The local pointer holds them only to the end of
            // this block; after that they live as long as something set up by presentCoreScreen()
            // keeps them.
            currentCXOptions = options;
            presentCoreScreen(weakFrom, "", options);
        }
        // After a navigation these are the options of the open player, which are switched to the
        // new file's provider and source here.
        if (auto options = currentCXOptions.lock()) {
            options->fileProvider = request.fileProvider;
            options->fileSource = request.fileSource;
        }
        CoreLaunch launch(PlayableMediaItem(request.url));
        launch.index = index;
        launch.list = listItems(request.fileObjectList);
        launch.sameFolderSubtitleList = request.sameFolderSubtitleList;
        launch.cloudDriveSubtitleList = request.cloudDriveSubtitleList;

        // A file of a file source goes through the library.
        if (request.fileProvider && request.fileSource && request.fileObject) {
            // The account lookup and the save run on the global queue to keep the database work
            // off the main thread. Request and launch are copied along, as this block outlives the
            // current one.
            DispatchQueue::global()->async([this, weakFrom, request, launch]() mutable {
                // Stays empty when the lookup finds no account; the launch goes on without one.
                std::optional<FileSourceProvider> account;
                if (auto found =
                        LocalDBManager::shared().fetchFileSourceProvider(request.fileSource->providerId))
                    account = *found;
                LocalDBManager::shared().saveMediaItem(
                    request.url, request.fileObject, *request.fileSource,
                    [this, weakFrom, request, launch, account](std::optional<MediaItem> mediaItem) mutable {
                        DispatchQueue::main()->async(
                            [this, weakFrom, request, launch, account, mediaItem]() mutable {
                                // Looked up afresh, since the player may have been closed while
                                // the library was working.
                                if (auto options = currentCXOptions.lock())
                                    options->fileSourceProvider = account;
                                if (!mediaItem) {
                                    CXLogger::error(
                                        "[PlayLauncher] the library gave no item for a file of a source");
                                    showPlaybackFailedAlert();
                                    return;
                                }
                                launch.fileSourceProvider = account;
                                launchCloudDriveFile(weakFrom, request, *mediaItem, std::move(launch));
                            });
                    });
            });
            // The work above is only queued at this point. Without the return, the branches below
            // would launch the same request a second time.
            return;
        }
        // Such a request plays straight from its URL and is not saved in the library. The title is
        // blanked after fromURL() so that no name taken from the address remains.
        if (request.openWithParams) {
            launch.item = PlayableMediaItem::fromURL(request.url);
            launch.item.openWithInfo = request.openWithParams;
            launch.item.title = "";
            launchWith2_0(from, std::move(launch));
            return;
        }
        if (request.url.isFileURL()) {
            // The item is created or found under the URL as requested; the relocated address is
            // used only for reading and playing the file.
            LocalDBManager::shared().saveMediaItem(
                request.url, 0,
                [this, weakFrom, url = request.url, launch](std::optional<MediaItem> mediaItem) mutable {
                    // Replaces the subtitle list that came with the request. The folder is read
                    // here in the store's callback, before the hop to the main queue, and it is
                    // the relocated file's folder.
                    launch.sameFolderSubtitleList = subtitlesBeside(CXUtils::relocatedDownloadURL(url));
                    DispatchQueue::main()->async([this, weakFrom, url, launch, mediaItem]() mutable {
                        if (!mediaItem) {
                            // Shown rather than leaving the open screen empty with no word.
                            CXLogger::error("[PlayLauncher] the library gave no item for a local file");
                            showPlaybackFailedAlert();
                            return;
                        }
                        URL relocated = CXUtils::relocatedDownloadURL(url);
                        // Tests the relocated path because that is the address the item will play
                        // from. A missing file gets its own message instead of the general
                        // failure.
                        if (!FileManager::defaultManager().fileExists(relocated.path())) {
                            showFileMissingAlert();
                            return;
                        }
                        launch.item = PlayableMediaItem::fromMediaItem(*mediaItem, relocated);
                        // The screen may be gone by now. A null pointer is fine here, because
                        // launchWith2_0() checks it again and then does nothing.
                        launchWith2_0(weakFrom.lock(), std::move(launch));
                    });
                });
            return;
        }
        // What is left is a URL that is neither a local file nor a source's file with all three
        // parts present. It plays without a library entry.
        launch.item = PlayableMediaItem::fromURL(request.url);
        launchWith2_0(from, std::move(launch));
    });
}

// ---- Library items ---------------------------------------------------------------------------

void PlayLauncher::resolveLibraryItem(std::shared_ptr<MediaItem> box,
                                      std::weak_ptr<UIViewController> weakFrom, MediaItem,
                                      std::vector<PlaylistPlayableMediaItem> playlist,
                                      std::optional<CloudDriveMediaSource> selected, IndexBox index) {
    // Works from the boxed item; the unnamed MediaItem argument is not used. The callback holds
    // the box, which keeps the item alive until access is resolved, and it moves the playlist
    // onward, so it can deliver that list only once.
    SharedUtils::getAccessURLFor(
        box->fileSourceID, box->fileSourceProviderID, box->path, box->cloudDriveFileID,
        [this, box, weakFrom, playlist = std::move(playlist), selected,
         index](SharedUtils::LibraryItemAccess access) mutable {
            // The answer is packed whole, error included. Nothing is judged here:
            // launchLibraryItem() receives a failed access just like a good one.
            LibraryItemLaunch launch;
            launch.from = weakFrom;
            launch.mediaItem = box;
            launch.url = access.url;
            launch.playlist = std::move(playlist);
            launch.basicAccessToken = access.webDavToken;
            launch.bearerAccessToken = access.googleToken;
            launch.sources = access.playSources;
            launch.selected = selected;
            launch.aliyunVipInfo = access.aliyunVipInfo;
            launch.index = index;
            launch.sameFolderSubtitleList = access.subtitlePaths;
            launch.cloudDriveSubtitleList = access.cloudSubtitles;
            launch.error = access.error;
            DispatchQueue::main()->async(
                [this, launch = std::move(launch)]() mutable { launchLibraryItem(std::move(launch)); });
        });
}

// ---- Hand-over entry -------------------------------------------------------------------------

void PlayLauncher::launchWith2_0(const std::shared_ptr<UIViewController>& from, CoreLaunch launch) {
    // May be called from any queue, since all the work is posted to the main one. The launch is
    // dropped without an alert if the screen, the player, the options or the model is gone by
    // then.
    std::printf(">>> launchWith2_0\n");
    std::weak_ptr<UIViewController> weakFrom = from;
    DispatchQueue::main()->async([this, weakFrom, launch = std::move(launch)]() mutable {
        auto from = weakFrom.lock();
        if (!from) return;
        // UIKit also reports a controller presented by an ancestor, so the player presented from
        // the navigation controller counts. If the user closed it while the item was being
        // resolved, nothing is presented and playback must not start.
        if (!from->presentedViewController()) {
            std::printf(
                "[PlayLauncher] the presentingViewController has disappear, not allow launch 2.0 play\n");
            return;
        }
        // Both fields are weak. The strong pointers taken here are captured below and keep options
        // and model alive until handOver() has run, however long the resume decision takes.
        auto options = currentCXOptions.lock();
        auto model = playViewModel.lock();
        if (!options || !model) return;
        if (auto nav =
                std::dynamic_pointer_cast<UINavigationController>(model->wrappedNavigationController.lock()))
            if (auto top = nav->topViewController()) {
                // The model learns its layout from the actual frame before the item arrives: 844
                // by 390 is landscape, 390 by 844 is not, and a square counts as portrait.
                auto frame = top->view()->frame();
                model->isLandscapeUIMode.set(frame.size.height < frame.size.width);
            }
        // Copied out first, because the launch is moved into the callback within the same call and
        // arguments have no fixed order of evaluation.
        auto item = launch.item;
        refinePlayableItemWithResumePlayType(from, std::move(item),
                                             [this, launch = std::move(launch), options,
                                              model](std::optional<PlayableMediaItem> decided) mutable {
                                                 handOver(std::move(decided), std::move(launch), options,
                                                          model);
                                             });
    });
}

// ---- Presentation ----------------------------------------------------------------------------

void PlayLauncher::presentCoreScreen(const std::weak_ptr<UIViewController>& weakFrom,
                                     const std::string& title, const std::shared_ptr<CXOptions>& options) {
    auto from = weakFrom.lock();
    if (!from) return;
    // The model starts with a title at most: no item, subtitles, list or versions.
    auto model =
        std::make_shared<KZPlayerViewModel>(std::nullopt, title, std::vector<SubtitleParam>{},
                                            KZPlayerViewModel::ListItems{}, KZPlayerViewModel::Versions{});
    auto root = KZPlayerView::make(model, options);
    // The field must be set before bindPlayViewModel(), which is given no argument. It is a weak
    // reference, so the local pointer keeps the model alive meanwhile.
    playViewModel = model;
    bindPlayViewModel();
    // Records the brightness as it is before the player appears.
    KZDefaults::setUserInterfaceBrightness(UIScreen::main()->brightness());
    auto hosting = std::make_shared<KZHostingController>(root);
    hosting->setOverrideUserInterfaceStyle(UIUserInterfaceStyle::dark);
    auto nav = std::make_shared<KZNavigationController>(hosting);
    nav->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    // launchWith2_0() and closePlayerAfterFailure() both find the screen through this link. It is
    // weak, so the model does not keep a dismissed screen alive.
    model->wrappedNavigationController = nav;
    // If `from` sits in no navigation controller, nothing is presented and nothing here holds on
    // to the new screen after the return.
    if (auto presenter = from->navigationController()) presenter->present(nav, true);
}

// ---- Failures --------------------------------------------------------------------------------

void PlayLauncher::closePlayerAfterFailure() {
    // The flags are cleared before the early return, so the launcher's state is reset even when
    // the screen has already gone.
    isVideoPlaying = false;
    isPlayerPresented = false;
    auto model = playViewModel.lock();
    auto nav = model ? model->wrappedNavigationController.lock() : nullptr;
    if (!nav) return;
    // From the presenter, so that whatever the screen itself presents goes too.
    if (auto presenter = nav->presentingViewController())
        presenter->dismiss(true);
    else
        nav->dismiss(true);
}

// Only shows the message; the player is closed by the alert's callback. The callback captures the
// launcher itself, which must therefore outlive the alert.
void PlayLauncher::showPlaybackFailedAlert() {
    CXAlert::show(std::nullopt, localized("Player.Playback.Failed"), CXAlertType::error, std::nullopt,
                  std::nullopt, std::nullopt, false, [this] { closePlayerAfterFailure(); });
}

void PlayLauncher::showFileMissingAlert() {
    CXAlert::show(std::nullopt, localized("DownloadManager.UI.alert.FileNotExist"), CXAlertType::error,
                  std::nullopt, std::nullopt, std::nullopt, false, [this] { closePlayerAfterFailure(); });
}
