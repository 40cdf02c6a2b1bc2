/*
 * Carries out menu actions on one library item by turning its ids into stored files through
 * LocalDBManager and handing those on. The mark functions write progress first and tell Trakt
 * afterwards, the download functions pick one file for the download manager, and the rescan
 * reduces the files to distinct folders for the scanner. Launcher, scanner and Trakt sit behind
 * replaceable function objects that live as long as the process. Failures come back as an outcome
 * value, show as a HUD, or end the action quietly, depending on the function.
 */
#include "Corvane_iOS/Lists/LibraryItemActions.h"

#include "Corvane_iOS/Accounts/SharedUtils+Trakt.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Database/FileSourceMatching.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Match/EditMediaInfoVC.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Corvane_iOS/SharedUI/DownloadResultHUD.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"

#include <map>
#include <set>

namespace LibraryItemActions {

namespace {

// The path without its last component, as the store keeps folders ("/a/b.mkv" → "/a").
std::string parentFolder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    // Without this case "/b.mkv" would give an empty string, the same answer as a name with no
    // slash at all.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Keeps the order of the files and does not drop duplicates; no files give an empty list.
std::vector<UUID> idsOf(const std::vector<MediaItem>& items) {
    std::vector<UUID> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

} // namespace

// The function object is built on the first call and returned by reference, so assigning to the
// result replaces it for all later callers. Building it is thread-safe, assigning is not, so
// replace it before other threads use it.
PlaybackStarter& playbackStarter() {
    static PlaybackStarter starter = [](const std::shared_ptr<UIViewController>& from, const DisplayMediaItem& item,
                                        std::vector<PlaylistPlayableMediaItem> upNext) {
        PlayLauncher::shared().startPlayDisplayItem(from, false, item, std::move(upNext));
    };
    return starter;
}

// rescanFolders passes a source that lives for just one pass of its loop, so a replacement that
// keeps the source must copy it. The two paths arrive by value.
FolderRefresher& folderRefresher() {
    static FolderRefresher refresher = [](const FileSource& source, std::optional<std::string> path,
                                          std::optional<std::string> displayPath) {
        MediaScrapper::shared().refreshMediaItemFiles(source, std::move(path), std::move(displayPath));
    };
    return refresher;
}

// May be set to an empty function: both mark functions test it before the call. The ids are a
// reference to the caller's local list, so work that outlasts the call needs its own copy.
TraktWatchedSync& traktWatchedSync() {
    static TraktWatchedSync sync = [](bool isWatched, MediaType type, const std::vector<int64_t>& tmdbIDs) {
        SharedUtils::syncTraktWatchedStatus(isWatched, type, tmdbIDs);
    };
    return sync;
}

// Names the same three types that downloadableFile can answer for. A type added here alone would
// get a download entry that does nothing.
bool hasOwnFile(MediaType type) {
    return type == MediaType::Movie || type == MediaType::TVEpisode || type == MediaType::Video;
}

std::string removalQuestion(MediaType type) {
    switch (type) {
    case MediaType::Movie:
        return localized("Library.Remove.Movie.Msg");
    case MediaType::MovieCollection:
        return localized("Library.Remove.MovieCollection.Msg");
    case MediaType::TV:
        return localized("Library.Remove.TV.Msg");
    case MediaType::TVSeason:
        return localized("Library.Remove.TVSeason.Msg");
    case MediaType::TVEpisode:
        return localized("Library.Remove.TVEpisode.Msg");
    case MediaType::Video:
        return localized("Library.Remove.Video.Msg");
    }
    // Reached by a type value without a case above, so the function returns a question for it too.
    return localized("Library.Remove.Selection.Msg");
}

std::string removalQuestionForSelection() {
    return localized("Library.Remove.Selection.Msg");
}

void presentAddToPlaylist(UIViewController& from, const DisplayMediaItem& item) {
    auto picker = std::make_shared<AddToPlaylistVC>();
    picker->displayMediaItems = {item};
    // An item without a title leaves the picker's titleName as it was constructed.
    if (item.title) {
        picker->titleName = *item.title;
        // Title "Show" with detail text "S1 E2" becomes "Show S1 E2", so that seasons and episodes
        // of one show can be told apart. A missing detail text counts as empty.
        if (item.type == MediaType::TVEpisode || item.type == MediaType::TVSeason)
            picker->titleName = *item.title + " " + item.detailText().value_or("");
    }
    from.present(picker, true);
}

void presentEditor(UIViewController& from, const DisplayMediaItem& item) {
    auto* navigation = from.navigationController();
    if (!navigation) return;
    auto editor = std::make_shared<EditMediaInfoVC>();
    editor->displayMediaItem = item;
    navigation->present(editor, true);
}

// Works in a fixed order: find the season's files, write their progress, then collect episode ids
// for Trakt. The outcome reports the store's write alone; whether Trakt was told does not change
// it.
MarkOutcome markSeasonWatched(const DisplayMediaItem& item) {
    if (!item.tvID) return MarkOutcome::nothing;
    auto& store = LocalDBManager::shared();
    // The last argument is left open to take in every episode of the season. A failed read goes on
    // as an empty id list, and the store's answer to that write decides the outcome.
    auto files = store.fetchMediaItemsTVID(*item.tvID, item.seasonNumber, std::nullopt);
    // Progress 1.0 means watched to the end. A refused write returns here, before the sync, so
    // Trakt does not hear of a mark the store did not take.
    if (!store.updateMediaItemsProgress(files.ok() ? idsOf(*files) : std::vector<UUID>{}, 1.0))
        return MarkOutcome::refused;
    auto detail = store.fetchDisplayMediaItemDetail(item);
    if (detail.tvInfo && detail.tvInfo->seasonInfoList) {
        for (const auto& season : *detail.tvInfo->seasonInfoList) {
            if (season.seasonNumber != item.seasonNumber) continue;
            // The ids come from the season's episode list, not from the files just marked. A
            // missing list skips the sync, while an empty one still calls it with no ids.
            if (season.episodeInfoList) {
                std::vector<int64_t> tmdbIDs;
                for (const auto& episode : *season.episodeInfoList) tmdbIDs.push_back(episode.tmdbID);
                if (auto& sync = traktWatchedSync()) sync(true, item.type, tmdbIDs);
            }
            // Ends at the first season with this number, so the sync runs at most once.
            break;
        }
    }
    return MarkOutcome::written;
}

MarkOutcome markSeriesWatched(const DisplayMediaItem& item) {
    if (!item.tvID) return MarkOutcome::nothing;
    auto& store = LocalDBManager::shared();
    auto files = store.fetchMediaItemsTVID(*item.tvID, std::nullopt, std::nullopt);
    const std::vector<MediaItem> found = files.ok() ? *files : std::vector<MediaItem>{};
    if (!store.updateMediaItemsProgress(idsOf(found), 1.0)) return MarkOutcome::refused;
    if (!found.empty()) {
        // All the files were fetched by one show id, so the first one's tvInfoId is enough to load
        // the show's seasons. With no files there is nothing to load it by, and the mark ends
        // without a sync.
        auto info = store.fetchTVInfo(found.front().tvInfoId);
        // Checks in order that the read worked, that it found a record, and that the record has
        // seasons; each test makes the next dereference valid.
        if (info.ok() && *info && (*info)->seasonInfoList && !(*info)->seasonInfoList->empty()) {
            // Gathers the episodes of all seasons for a single sync: seasons of 10 and 8 episodes
            // give one call with 18 ids.
            std::vector<int64_t> tmdbIDs;
            for (const auto& season : *(*info)->seasonInfoList)
                if (season.episodeInfoList)
                    for (const auto& episode : *season.episodeInfoList) tmdbIDs.push_back(episode.tmdbID);
            if (auto& sync = traktWatchedSync()) sync(true, item.type, tmdbIDs);
        }
    }
    return MarkOutcome::written;
}

std::optional<MediaItem> downloadableFile(const DisplayMediaItem& item) {
    // Reads the item's stored detail and goes by the detail's type and current numbers from here
    // on, not by those of the passed item.
    auto detail = LocalDBManager::shared().fetchDisplayMediaItemDetail(item);
    switch (detail.type) {
    case MediaType::Video: return detail.localMediaItem;
    case MediaType::Movie: return detail.movieMediaItem;
    case MediaType::TVEpisode:
        if (!detail.tvInfo || !detail.tvInfo->seasonInfoList) return std::nullopt;
        for (const auto& season : *detail.tvInfo->seasonInfoList) {
            // For season 2, episode 5, season 1 is skipped, season 2 is entered and its episode
            // numbered 5 gives the file.
            if (season.seasonNumber != detail.currentSeasonNumber) continue;
            if (!season.episodeInfoList) return std::nullopt;
            for (const auto& episode : *season.episodeInfoList)
                if (episode.episodeNumber == detail.currentEpisodeNumber) return episode.mediaItem;
            // The season matched but lacks the episode; later entries in the season list are not
            // tried.
            return std::nullopt;
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}

// The completion handler captures nothing, so it can run after the screen that asked is gone.
void queueDownload(const MediaItem& file) {
    CXDataTaskManager::shared()->addDownloadTask(
        file, [](bool success, std::optional<std::string> message) { showDownloadResultHUD(success, message); });
}

void showDownloadOptions(UIViewController& from, const MediaItem& file) {
    auto sheet = UIAlertController::make(localized("Menu.Download"), std::nullopt, UIAlertController::Style::alert);
    for (const auto& version : file.relatedMediaItemSources) {
        // Copied because the handler runs after this function has returned, when the file behind
        // `version` may no longer exist.
        const UUID id = version.mediaItemId;
        sheet->addAction(UIAlertAction::make(version.title.value_or(""), UIAlertAction::Style::defaultStyle, [id](UIAlertAction&) {
            auto item = LocalDBManager::shared().fetchMediaItem(id, false);
            // A version whose file left the library meanwhile does nothing.
            if (item.ok() && *item) queueDownload(**item);
        }));
    }
    sheet->addAction(UIAlertAction::make(localized("MediaItemDetail.Download.Cancel"), UIAlertAction::Style::cancel));
    sheet->view()->setTintColor(UIColor::named("AccentColor"));
    // A chooser shown as a popover needs its anchor before it is presented. The cast gives null
    // when there is no popover controller, and the step is skipped.
    if (auto popover = std::dynamic_pointer_cast<UIPopoverPresentationController>(sheet->popoverPresentationController()))
        popover->sourceView = from.view();
    from.present(sheet, true);
}

void download(UIViewController& from, const DisplayMediaItem& item) {
    auto file = downloadableFile(item);
    if (!file) return;
    // With one version or none listed the file is queued directly; two or more open the chooser. A
    // plain video skips the chooser whatever its count.
    if (item.type != MediaType::Video && file->relatedMediaItemSources.size() >= 2) return showDownloadOptions(from, *file);
    queueDownload(*file);
}

void showWriteFailed() {
    ProgressHUD::showFailed(localized("Alert.Title.Error"));
}

// The closures hold just the two flags, so the calling screen may be gone by the time they run.
void confirmFavorites(bool written, bool removed) {
    DispatchQueue::main()->async([written, removed] {
        if (!written) return showWriteFailed();
        ProgressHUD::showSuccess(localized(removed ? "ProgressHUD.RemovedFromFavorites" : "ProgressHUD.AddedToFavorites"));
        // Observers of kFavItemChanged react a second after the HUD appears, not at the moment of
        // the write.
        DispatchQueue::main()->asyncAfter(1.0, [] { NotificationCenter::defaultCenter()->post(kFavItemChanged); });
    });
}

// Works in two steps: the item's type decides which stored files are collected, then each distinct
// folder of a source is handed to the refresher.
void rescanFolders(const DisplayMediaItem& item) {
    auto& store = LocalDBManager::shared();
    Result<std::vector<MediaItem>> files{std::vector<MediaItem>{}};
    switch (item.type) {
    case MediaType::Movie:
        if (!item.movieID) {
            // A film known only from its own side files has no stored movie: its file is the one.
            auto own = store.fetchMediaItem(item.mediaItemID, false);
            // A failed read stops here, whereas a file that is not in the store gives an empty
            // list and the loop below does nothing.
            if (!own.ok()) return;
            files = *own ? std::vector<MediaItem>{**own} : std::vector<MediaItem>{};
            break;
        }
        files = store.fetchMediaItemsMovieID(*item.movieID);
        break;
    case MediaType::MovieCollection:
        if (!item.movieCollectionID) return;
        files = store.fetchMediaItemsCollectionID(*item.movieCollectionID);
        break;
    case MediaType::TV:
    case MediaType::TVSeason:
    case MediaType::TVEpisode:
        if (!item.tvID) return;
        // The whole show, also for one season or episode.
        files = store.fetchMediaItemsTVID(*item.tvID, std::nullopt, std::nullopt);
        break;
    default: return;
    }
    if (!files.ok()) return;
    // One walk per folder of a source, however many of the title's files lie there.
    std::map<std::string, std::set<std::string>> asked;
    for (const auto& file : *files) {
        if (!file.fileSourceID) continue;
        const std::string folder = parentFolder(file.realPath);
        std::string target = folder;
        std::optional<std::string> displayPath;
        // These sources address a folder by an id, so the file's parent id becomes the target and
        // the readable folder goes along as the display path. Without a parent id the folder path
        // stands in.
        if (file.fileSourceProviderType && isFileIDBased(*file.fileSourceProviderType)) {
            target = file.fileParent.value_or(folder);
            displayPath = folder;
        }
        // Three files in "/tv/a" and one in "/tv/b" of one source give two refreshes; the same
        // folder on another source counts separately. The target is noted before the source is
        // read, so a failed source read is not repeated for that folder.
        if (!asked[file.fileSourceID->uuidString()].insert(target).second) continue;
        auto source = store.fetchFileSource(*file.fileSourceID);
        if (!source.ok() || !*source) continue;
        std::optional<std::string> path = target;
        // A Local source walks folders named below its own, as its browser lists them; the
        // items hold the file-system path.
        if ((*source)->providerType == FileSourceProviderType::Local) {
            // With root "/docs/media" and target "/docs/media/films" the path becomes "/films". A
            // root of "/docs/media/" cuts one character less, so the leading slash stays and the
            // result is the same.
            const std::string& root = (*source)->path;
            // The root matches with or without its trailing slash and is passed as no path. A
            // target outside the root keeps its full path, and the test for an empty root must
            // come before root.back().
            if (target == root || target + "/" == root)
                path = std::nullopt;
            else if (!root.empty() && isPathInFolder(target, root))
                path = target.substr(root.back() == '/' ? root.size() - 1 : root.size());
        }
        if (auto& refresh = folderRefresher()) refresh(**source, path, displayPath);
    }
}

void appendFileEntries(std::vector<std::shared_ptr<UIAction>>& entries, const std::shared_ptr<UIViewController>& screen,
                       const DisplayMediaItem& item) {
    // The menu entries keep these handlers, so a strong pointer would hold the screen alive for as
    // long as its menu exists.
    std::weak_ptr<UIViewController> weak = screen;
    // Takes a plain function pointer, so a body cannot capture anything: it works with the screen
    // and the item it is handed. That item is a copy from when the menu was built.
    auto onScreen = [weak, item](void (*body)(UIViewController&, const DisplayMediaItem&)) {
        return [weak, item, body](UIAction&) {
            if (auto screen = weak.lock()) body(*screen, item);
        };
    };
    if (hasOwnFile(item.type)) {
        entries.push_back(UIAction::make(localized("Menu.EditInfo"), "square.and.pencil", 0, onScreen(presentEditor)));
        entries.push_back(UIAction::make(localized("Menu.Download"), "arrow.down.to.line.compact", 0, onScreen(download)));
    }
    if (item.type != MediaType::Video)
        entries.push_back(UIAction::make(localized("Home.Action.Refresh"), "arrow.clockwise", 0,
                                         onScreen([](UIViewController&, const DisplayMediaItem& item) {
                                             // rescanFolders waits on the store, so it leaves the
                                             // tapping thread. It takes its own copy of the item
                                             // and goes on even if the screen closes.
                                             DispatchQueue::global()->async([item] { rescanFolders(item); });
                                         })));
}

} // namespace LibraryItemActions
