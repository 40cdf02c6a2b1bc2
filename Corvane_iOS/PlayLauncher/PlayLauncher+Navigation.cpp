// The open core screen's choices coming back: another play-list entry or version restarts that
// item in the open screen through its entry; track choices, a manual pause and rotation requests
// go to the options and the window scene. Main thread.

#include "ArdoFileProvider/Core/FileProvider.h"
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/PlayLauncher/PlayerListItems.h"
#include "Platform/Combine/ReceiveOn.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"

#include <cstdio>

namespace {

// Listens to the open screen's view model and turns changes made there into new starts. An index
// change passes through its handler and navigate method to playKZPlayListItem, which picks the
// start method by the entry's kind. A version change records or passes on the chosen source, then
// restarts the current item the same way or straight from the library. publish writes to the same
// index subjects, so it notes each number in a launcherSet field beforehand, and the handlers use
// that to tell its writes from the user's. Slow work leaves the main queue, and launcher state is
// read again once back on it.
std::string kindName(KZPlayerListItemType type) {
    switch (type) {
    case KZPlayerListItemType::playableMediaItem:
        return "playableMediaItem";
    case KZPlayerListItemType::fileObject:
        return "fileObject";
    case KZPlayerListItemType::mediaServerItem:
        return "mediaServerItem";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new kind is added but not named here.
    return "unknown";
}

std::string kindName(KZPlayerItemVersionType type) {
    return type == KZPlayerItemVersionType::cloudDrive ? "cloudDrive" : "mediaServer";
}

// Entries of other kinds are dropped, so a position in the result may differ from the position in
// the list. With a file at 0 and library items at 1 and 2, the result holds them at 0 and 1.
std::vector<PlaylistPlayableMediaItem> libraryEntries(const KZPlayerViewModel::ListItems& list) {
    std::vector<PlaylistPlayableMediaItem> entries;
    for (auto& item : list)
        if (auto entry = std::dynamic_pointer_cast<PlaylistPlayableMediaItem>(item))
            entries.push_back(*entry);
    return entries;
}

// Drops other kinds as libraryEntries does, but keeps a null file pointer, so callers must check
// before they read a file.
std::vector<std::shared_ptr<FileObject>> fileEntries(const KZPlayerViewModel::ListItems& list) {
    std::vector<std::shared_ptr<FileObject>> files;
    for (auto& item : list)
        if (auto entry = std::dynamic_pointer_cast<FileObjectListItem>(item)) files.push_back(entry->file);
    return files;
}

std::vector<MediaServerItem> serverEntries(const KZPlayerViewModel::ListItems& list) {
    std::vector<MediaServerItem> items;
    for (auto& item : list)
        if (auto entry = std::dynamic_pointer_cast<MediaServerListItem>(item)) items.push_back(entry->item);
    return items;
}

// Wraps files again one for one, so an index found among the files is also valid in the returned
// list.
KZPlayerViewModel::ListItems asListItems(const std::vector<std::shared_ptr<FileObject>>& files) {
    KZPlayerViewModel::ListItems items;
    for (auto& file : files)
        items.push_back(std::make_shared<FileObjectListItem>(file));
    return items;
}

KZPlayerViewModel::ListItems asListItems(const std::vector<MediaServerItem>& entries) {
    KZPlayerViewModel::ListItems items;
    for (auto& entry : entries)
        items.push_back(std::make_shared<MediaServerListItem>(entry));
    return items;
}

// Queues the delivery even when already on the main thread, so a rotation is handled after the
// code that set the value has returned.
void onMainRunLoop(std::function<void()> delivery) {
    DispatchQueue::main()->async(std::move(delivery));
}

} // namespace

// Old subscriptions are dropped before new ones are made, so binding again does not handle one
// change twice. The sinks hold the launcher by a bare pointer, which is why the subscriptions are
// kept in its own cancellables. If the model is gone, nothing is bound.
void PlayLauncher::bindPlayViewModel() {
    std::printf("PlayLauncher clear\n");
    cancellables.clear();
    auto model = [this] { return playViewModel.lock(); };

    if (auto m = model())
        cancellables.push_back(
            m->currentPlayListItemIndex.sink([this](const int& value) { handlePlayListIndex(value); }));
    if (auto m = model())
        cancellables.push_back(
            m->currentPlayListItemVersionIndex.sink([this](const int& value) { handleVersionIndex(value); }));
    if (auto m = model())
        cancellables.push_back(
            m->currentSelectedAudioTrack.sink([this](const std::optional<SelectedAudioTrack>& track) {
                // The options are looked up at each delivery, not at binding, so the choice lands
                // in the options current at that moment.
                if (auto options = currentCXOptions.lock()) options->rememberAudioTrack(track);
            }));
    if (auto m = model())
        cancellables.push_back(
            m->currentSelectedSubtitleTrack.sink([this](const std::optional<SelectedSubtitleTrack>& track) {
                if (auto options = currentCXOptions.lock()) options->rememberSubtitleSelection(track);
            }));
    if (auto m = model())
        cancellables.push_back(m->manualPauseTime.sink([this](const double& time) {
            // -1 stands for no pause and must not be recorded as a position.
            if (time == -1) return;
            if (auto options = currentCXOptions.lock()) options->recordPlayProgress(time);
        }));
    if (auto m = model())
        cancellables.push_back(receive(m->manuallyChangeToPortrait, onMainRunLoop,
                                       std::function<void(const bool&)>([this](const bool& value) {
                                           handleRotation(value, UIDeviceOrientation::portrait,
                                                          UIInterfaceOrientationMask::portrait);
                                       })));
    if (auto m = model())
        cancellables.push_back(receive(m->manuallyChangeToLandscape, onMainRunLoop,
                                       std::function<void(const bool&)>([this](const bool& value) {
                                           // Interface orientation 3, landscape right.
                                           handleRotation(value, static_cast<UIDeviceOrientation>(3),
                                                          UIInterfaceOrientationMask::landscape);
                                       })));
}

// publish sets the field to 3 and then the subject to 3: the values match, the field goes back to
// -1 and nothing restarts. When the user then picks 5, it differs from -1 and navigation starts.
void PlayLauncher::handlePlayListIndex(int value) {
    // The launcher's own write coming back.
    if (value == launcherSetPlayIndex) {
        // The mark counts for one delivery. If it stayed, a later choice of the same entry by the
        // user would be taken for the launcher's write and ignored.
        launcherSetPlayIndex = -1;
        return;
    }
    navigatePlayListItemTo(value);
    std::printf(">>> currentPlayListItemIndex change to %d\n", value);
}

// Works as handlePlayListIndex does, with its own mark. For an item without versions, publish
// leaves the mark at -1 and writes -1, which matches and ends here.
void PlayLauncher::handleVersionIndex(int value) {
    if (value == launcherSetPlayVersionIndex) {
        launcherSetPlayVersionIndex = -1;
        return;
    }
    navigatePlayListItemVersionTo(value);
}

// Does nothing for false or on systems before iOS 16.
void PlayLauncher::handleRotation(bool value, UIDeviceOrientation orientation, unsigned mask) {
    if (!value || !UIDevice::current().isSystemVersionAtLeast(16)) return;
    auto model = playViewModel.lock();
    if (auto nav = model ? model->wrappedNavigationController.lock() : nullptr) {
        // The container and its top screen are both told to read their supported orientations
        // again before the rotation is requested, because iOS checks such a request against what
        // the controllers allow.
        nav->setNeedsUpdateOfSupportedInterfaceOrientations();
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(nav))
            if (auto top = navigation->topViewController())
                top->setNeedsUpdateOfSupportedInterfaceOrientations();
    }
    // Requested even when no model or navigation controller was found.
    CXUtils::requestOrientation(orientation, mask);
}

// In a list of three, 0 to 2 play. -1 means no entry and is logged as information, as is an empty
// list, while 3 or -2 is logged as an error.
void PlayLauncher::navigatePlayListItemTo(int index) {
    CXLogger::info("[PlayLauncher] navigatePlayListItemTo " + std::to_string(index));
    auto model = playViewModel.lock();
    if (!model) {
        CXLogger::error("no found playViewModel");
        return;
    }
    // This is a copy, so the entry and list passed on stay valid even if the new start publishes
    // another list on the model.
    auto list = model->playlistItems.get();
    if (index == -1 || list.empty()) {
        CXLogger::info("[PlayLauncher] navigatePlayListItemTo not support navigate");
        return;
    }
    if (index < 0 || index >= static_cast<int>(list.size())) {
        CXLogger::error("currentPlayListItemIndex illegal");
        return;
    }
    playKZPlayListItem(list[index], list);
}

// Applies the same range rules as navigatePlayListItemTo, here to the versions published for the
// current item.
void PlayLauncher::navigatePlayListItemVersionTo(int index) {
    CXLogger::info("[PlayLauncher] navigatePlayListItemVersionTo " + std::to_string(index));
    auto model = playViewModel.lock();
    if (!model) {
        CXLogger::error("no found playViewModel at navigatePlayListItemVersionTo");
        return;
    }
    auto versions = model->playItemVersions.get();
    if (index == -1 || versions.empty()) {
        CXLogger::info("[PlayLauncher] navigatePlayListItemVersionTo not support navigate");
        return;
    }
    if (index < 0 || index >= static_cast<int>(versions.size())) {
        CXLogger::error("currentPlayListItemVersionIndex illegal");
        return;
    }
    chnagePlayVersion(versions[index]);
}

// Restarts in the open screen, so both that screen and its options must still exist. The start
// method receives only the list entries of the item's own kind.
void PlayLauncher::playKZPlayListItem(const std::shared_ptr<KZPlayerListItemConvertible>& item,
                                      const KZPlayerViewModel::ListItems& list) {
    if (!item) return;
    CXLogger::info("[PlayLauncher] playKZPlayListItem " + kindName(item->listItemType()));
    auto from = fromVC.lock();
    auto options = currentCXOptions.lock();
    if (!from || !options) {
        CXLogger::error("playKZPlayListItem no formVC or no currentCXOptions");
        return;
    }
    switch (item->listItemType()) {
    case KZPlayerListItemType::playableMediaItem: {
        auto entry = std::dynamic_pointer_cast<PlaylistPlayableMediaItem>(item);
        if (!entry) return;
        // Taken now and carried by value, because the library read ends later and the options may
        // have changed by then.
        auto selected = options->selectedCloudMediaSource;
        withLibraryItem(entry->mediaItemId,
                        [this, entries = libraryEntries(list), selected](const MediaItem& mediaItem) {
                            // A library item that is gone ends the step quietly.
                            if (auto from = fromVC.lock())
                                startPlayMediaItem(from, true, mediaItem, entries, selected);
                        });
        return;
    }
    case KZPlayerListItemType::fileObject: {
        auto entry = std::dynamic_pointer_cast<FileObjectListItem>(item);
        if (!entry) return;
        // A file can't start directly: its account may need a new token, and its play address has
        // to be asked for first.
        restartFileObject(entry->file, fileEntries(list), options);
        return;
    }
    case KZPlayerListItemType::mediaServerItem: {
        auto entry = std::dynamic_pointer_cast<MediaServerListItem>(item);
        if (!entry) return;
        // The source is read from the options, where chnagePlayVersion stores its choice just
        // before it calls this method.
        startPlayMediaServerItem(from, true, entry->item, options->selectedMediaServerMediaSource,
                                 options->mediaServerFileProvider, options->plexServerFileProvider,
                                 serverEntries(list));
        return;
    }
    }
}

// Runs in hops: token refresh, main queue for the options, global queue for the play address, then
// main queue again for the start. Options and screen are held weakly across them, so closing the
// screen ends the chain rather than being delayed by it.
void PlayLauncher::restartFileObject(const std::shared_ptr<FileObject>& file,
                                     std::vector<std::shared_ptr<FileObject>> files,
                                     const std::shared_ptr<CXOptions>& options) {
    std::weak_ptr<CXOptions> weakOptions = options;
    std::weak_ptr<UIViewController> weakFrom = fromVC;
    SharedUtils::refreshCloudDriverToken(
        options->fileSourceProvider,
        [this, weakOptions, weakFrom, file, files](std::optional<FileSourceProvider> renewed) {
            // The options are main-thread state: the continuation reads and writes them there.
            DispatchQueue::main()->async([this, weakOptions, weakFrom, file, files, renewed] {
                auto options = weakOptions.lock();
                if (!options) return;
                // Only a cloud drive takes over the renewed account. If the refresh gave nothing,
                // the present account and provider are used as they are.
                if (options->fileSourceProvider && isCloudDrive(options->fileSourceProvider->type) &&
                    renewed) {
                    options->fileSourceProvider = renewed;
                    // The provider is rebuilt together with the account, since the old one was
                    // made from the account before renewal.
                    options->fileProvider = makeFileProvider(*renewed);
                }
                // Both are copied on the main queue so that the background block never touches the
                // options.
                auto provider = options->fileProvider;
                auto account = options->fileSourceProvider;
                DispatchQueue::global()->async([this, weakOptions, weakFrom, file, files, provider, account] {
                    SharedUtils::getPlaybackInfo(
                        file, files, {}, provider, account,
                        [this, weakOptions, weakFrom, file, files](SharedUtils::PlaybackInfo info) {
                            // Without an address the restart ends here, with no alert.
                            if (!info.url) return;
                            DispatchQueue::main()->async([this, weakOptions, weakFrom, file, files, info] {
                                auto options = weakOptions.lock();
                                auto from = weakFrom.lock();
                                if (!options || !from) return;
                                // The address, tokens and version list come fresh from the answer.
                                // Subtitles, source, provider and selected version come from the
                                // options as they stand now, including a provider renewed above.
                                URLPlayRequest request(*info.url);
                                request.fileObjectList = files;
                                request.sameFolderSubtitleList = options->sameFolderSubtitleList;
                                request.cloudDriveSubtitleList = options->cloudDriveSubtitleList;
                                request.basicAccessToken = info.webDavToken;
                                request.bearerAccessToken = info.googleToken;
                                request.fileObject = file;
                                request.fileSource = options->fileSource;
                                request.fileProvider = options->fileProvider;
                                request.cloudMediaSourceList = info.playSources;
                                request.selectedCloudMediaSource = options->selectedCloudMediaSource;
                                startPlayURL(from, true, std::move(request));
                            });
                        });
                });
            });
        });
}

// Changing version means starting the same item again with another source. What is playing is
// taken from the options' playable item, which publish stored, and the matching list entry is
// looked up from that.
void PlayLauncher::chnagePlayVersion(const std::shared_ptr<KZPlayerItemVersionConvertible>& version) {
    if (!version) return;
    CXLogger::info("[PlayLauncher] chnagePlayVersion " + kindName(version->versionType()));
    auto model = playViewModel.lock();
    auto options = currentCXOptions.lock();
    if (!model || !options) return;
    auto list = model->playlistItems.get();
    auto item = options->playableMediaItem;

    if (version->versionType() == KZPlayerItemVersionType::mediaServer) {
        auto servers = serverEntries(list);
        if (!item || !item->mediaServerItemId) return;
        auto found = std::find_if(servers.begin(), servers.end(), [&](const MediaServerItem& entry) {
            return entry.id == *item->mediaServerItemId;
        });
        // An item that is not in the play list can't be restarted, so the selection in the options
        // is left untouched.
        if (found == servers.end()) return;
        auto source = std::dynamic_pointer_cast<MediaServerVersion>(version);
        if (!source) return;
        // Must come before playKZPlayListItem, which reads the selected source from the options.
        options->selectedMediaServerMediaSource = source->source;
        // The position found counts within the server entries only. If the list is a file, A and B
        // and B is playing, B is found at 1, where the full list holds A, so the entries are
        // wrapped again and indexed there.
        auto entries = asListItems(servers);
        playKZPlayListItem(entries[found - servers.begin()], entries);
        return;
    }

    auto source = std::dynamic_pointer_cast<CloudDriveVersion>(version);
    if (!source || !item || !item->mediaItemId) return;
    // The list and the chosen source are copied into the step, because it runs after this method
    // has returned.
    withLibraryItem(*item->mediaItemId, [this, list, chosen = source->source](const MediaItem& mediaItem) {
        changeCloudDriveVersion(mediaItem, list, chosen);
    });
}

// If the play list holds a file with the library item's file name, that file is restarted and the
// list stays a file list. Otherwise the library item itself is started with the chosen source.
void PlayLauncher::changeCloudDriveVersion(const MediaItem& mediaItem,
                                           const KZPlayerViewModel::ListItems& list,
                                           const CloudDriveMediaSource& chosen) {
    auto options = currentCXOptions.lock();
    if (!options) return;
    auto files = fileEntries(list);
    auto same = std::find_if(files.begin(), files.end(), [&](const std::shared_ptr<FileObject>& file) {
        // Null files are skipped, and a library item without a file name matches nothing and so
        // takes the library route. When names repeat, the first file wins.
        return file && mediaItem.fileName && file->name() == *mediaItem.fileName;
    });
    if (same != files.end()) {
        // restartFileObject takes the selected version from the options, so it is stored before
        // the restart. The library route below gets it as an argument instead.
        options->selectedCloudMediaSource = chosen;
        auto entries = asListItems(files);
        playKZPlayListItem(entries[same - files.begin()], entries);
        return;
    }
    auto from = fromVC.lock();
    if (!from) return;
    startPlayMediaItem(from, true, mediaItem, libraryEntries(list), chosen);
}

// The given step runs later on the main queue, or not at all when the read fails or the item does
// not exist. Callers get no word of that, so they must not depend on the step being run.
void PlayLauncher::withLibraryItem(const UUID& id, std::function<void(const MediaItem&)> then) {
    // The library is read off the main queue; the launcher's state is touched back on it.
    DispatchQueue::global()->async([id, then = std::move(then)] {
        auto found = LocalDBManager::shared().fetchMediaItem(id, false);
        if (!found.ok() || !*found) return;
        // The item is copied into the block, as the fetched result is gone once the background
        // block ends.
        DispatchQueue::main()->async([then, mediaItem = **found] { then(mediaItem); });
    });
}
