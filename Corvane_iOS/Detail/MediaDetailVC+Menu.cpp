// The page's bar menu: edit the match, download, mark watched or unwatched, switch between local
// and online metadata, share, rescan the title's folders and remove it from the library.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/Match/EditMediaInfoVC.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/DownloadResultHUD.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"

#include <algorithm>
#include <cctype>

namespace {

// Finds the season the page shows by matching currentSeasonNumber against each entry's own number,
// not by position, so gaps in the numbering do no harm. The pointer leads into the detail passed
// in and lasts only as long as that object and its list stay unchanged. Null means there is no
// show information, no season list or no season of that number, and callers must test for it.
const MediaItemTVSeasonInfo* currentSeason(const DisplayMediaItemDetail& detail) {
    if (!detail.tvInfo || !detail.tvInfo->seasonInfoList) return nullptr;
    for (const auto& season : *detail.tvInfo->seasonInfoList)
        if (season.seasonNumber == detail.currentSeasonNumber) return &season;
    return nullptr;
}

// A show can reach the page as the whole series, a season or a single episode; the three are
// handled alike wherever the files hang on tvInfo instead of on a movie or local item.
bool isShow(MediaType type) {
    return type == MediaType::TV || type == MediaType::TVEpisode || type == MediaType::TVSeason;
}

// Guards indexes that were chosen earlier against the list as it is now. With three entries 0 to 2
// pass, while an empty index, -1 and 3 fail; an empty list refuses every index. The test for a
// negative number comes before callers cast to size_t, where -1 would turn into a huge position.
template <class List>
bool within(std::optional<int> index, const List& list) {
    return index && *index >= 0 && *index < int(list.size());
}

// The shared confirmation: the warning type's title, OK and Cancel, and what the removal takes.
void confirm(MediaType removed, std::function<void()> onConfirm) {
    // Only onConfirm carries work. The two handlers after it are empty, so leaving the question
    // without confirming changes nothing.
    CXAlert::show(
        std::nullopt, LibraryItemActions::removalQuestion(removed), CXAlertType::warning, std::nullopt,
        std::nullopt, std::nullopt, true, std::move(onConfirm), [] {}, [] {});
}

} // namespace

// The menu is built on the spot from the page's present state. A button made earlier keeps its old
// entries, so a change of marks or metadata source shows only once a new item is made.
std::shared_ptr<UIBarButtonItem> MediaDetailVC::moreMenuItem() {
    return UIBarButtonItem::make(std::nullopt, UIImage::named("ic_menu_item"), moreMenu());
}

namespace {

// One source leaves nothing to choose between, so the question about versions starts at two.
bool hasVersions(const MediaItem& item) { return item.relatedMediaItemSources.size() >= 2; }

} // namespace

// An action sheet of the page: choices in order, the cancel action last, anchored at the top
// right corner where a popover is possible.
static void presentSheet(MediaDetailVC& page, const std::string& titleKey,
                         std::vector<std::pair<std::string, std::function<void()>>> choices, const std::string& cancelKey) {
    auto sheet = UIAlertController::make(localized(titleKey), std::nullopt, UIAlertController::Style::actionSheet);
    // The choices were passed by value, so each callback can be moved out of its pair into the
    // action, which then owns it after this function has returned.
    for (auto& [key, run] : choices)
        sheet->addAction(UIAlertAction::make(localized(key), UIAlertAction::Style::defaultStyle,
                                             [run = std::move(run)](UIAlertAction&) { run(); }));
    // The cancel action has no handler: choosing it closes the sheet and runs none of the choices.
    sheet->addAction(UIAlertAction::make(localized(cancelKey), UIAlertAction::Style::cancel));
    if (auto tint = UIColor::named("AccentColor")) sheet->view()->setTintColor(*tint);
    page.present(sheet, true);
}

// Sorts the title by type: a movie or video is queued at once, while a collection or show first
// asks on a sheet how much to take. Everything then goes through one of two helpers, single for
// one file and batch for several. The sheet's callbacks run long after this method has returned,
// so they hold the page weakly and own copies of what they need.
void MediaDetailVC::downloadAction() {
    if (!displayMediaItemDetail) return;
    const auto detail = *displayMediaItemDetail;
    std::weak_ptr<MediaDetailVC> weak = weakSelf();
    // A file with several versions is not queued here; the page first offers the versions.
    // Otherwise the task is added directly and the HUD reports the manager's answer.
    auto single = [weak](const MediaItem& item) {
        auto page = weak.lock();
        if (!page) return;
        if (hasVersions(item)) return page->showDownloadOptions(item);
        CXDataTaskManager::shared()->addDownloadTask(
            item, [](bool success, std::optional<std::string> message) { showDownloadResultHUD(success, message); });
    };
    // Takes a whole list, refuses an empty one, and asks once for the entire batch if at least one
    // item has several versions. The work itself sits in start, so that it can run directly or as
    // the answer to that question.
    auto batch = [weak](std::vector<MediaItem> items) {
        auto page = weak.lock();
        if (!page) return;
        // Nothing to queue is no success: the batch would report everything asked as added.
        if (items.empty()) return ProgressHUD::showFailed(localized("DownloadCenter.Add.Failed"));
        auto start = [weak, items] {
            auto p = weak.lock();
            if (!p) return;
            ProgressHUD::show();
            // The HUD is shown first and the queuing put off to a later turn of the main queue,
            // which gives the HUD a chance to appear before addDownloads occupies that queue.
            DispatchQueue::main()->async([weak, items] {
                // If the page has gone in between, addDownloads is not called, so the HUD raised
                // above has to be taken down here or it would stay on screen.
                if (auto again = weak.lock()) again->addDownloads(items);
                else ProgressHUD::dismiss();
            });
        };
        // One item with versions is enough to ask: of ten films with a single such title, the
        // question appears once and covers all ten.
        if (std::any_of(items.begin(), items.end(), hasVersions))
            return (void)CXAlert::show(std::nullopt, localized("MediaItemDetail.DownloadVersionsAlert.Title"),
                                       CXAlertType::warning, std::nullopt, std::nullopt, std::nullopt, true, start,
                                       [] {}, [] {});
        start();
    };
    switch (detail.type) {
    case MediaType::Movie:
        if (detail.movieMediaItem) single(*detail.movieMediaItem);
        return;
    case MediaType::Video:
        // A video goes straight to the manager, without the version check that single makes.
        if (detail.localMediaItem)
            CXDataTaskManager::shared()->addDownloadTask(
                *detail.localMediaItem,
                [](bool success, std::optional<std::string> message) { showDownloadResultHUD(success, message); });
        return;
    case MediaType::MovieCollection: {
        std::vector<std::pair<std::string, std::function<void()>>> choices;
        // The index is fixed when the sheet opens, but the films are read again when the choice is
        // tapped. If index 2 was captured and a reload has left two films, the range check fails
        // and nothing is queued.
        if (selectedCollectionMovieIndex)
            choices.emplace_back("MediaItemDetail.Download.SelectedMovie", [weak, single, at = *selectedCollectionMovieIndex] {
                auto page = weak.lock();
                if (!page || !page->displayMediaItemDetail || !page->displayMediaItemDetail->movieCollectionInfo) return;
                const auto& movies = page->displayMediaItemDetail->movieCollectionInfo->mediaItems;
                if (movies && within(std::optional<int>(at), *movies)) single((*movies)[size_t(at)]);
            });
        choices.emplace_back("MediaItemDetail.Download.AllMovieSeries", [weak, batch] {
            auto page = weak.lock();
            if (!page || !page->displayMediaItemDetail || !page->displayMediaItemDetail->movieCollectionInfo) return;
            // A collection without a film list becomes an empty batch, which ends in the failure
            // message instead of silence.
            batch(page->displayMediaItemDetail->movieCollectionInfo->mediaItems.value_or(std::vector<MediaItem>{}));
        });
        return presentSheet(*this, "Menu.Download", std::move(choices), "MediaItemDetail.Download.Cancel");
    }
    // Show types leave the switch here and are handled below, by the episodes of the current
    // season.
    default: break;
    }
    if (!detail.tvInfo || !detail.tvInfo->seasonInfoList || detail.tvInfo->seasonInfoList->empty()) return;
    const auto* season = currentSeason(detail);
    if (!season || !season->episodeInfoList) return;
    // The season pointer leads into the local detail, which is gone by the time a choice runs, so
    // the callbacks get their own copy of the episodes. They therefore keep to the season that was
    // on the page when the sheet opened.
    const auto episodes = *season->episodeInfoList;
    // Collects the files of the copied season. Episodes without a file are skipped in either mode:
    // with ten listed, eight having files and three of those watched, true gives five items and
    // false gives eight.
    auto files = [episodes](bool unwatchedOnly) {
        std::vector<MediaItem> out;
        for (const auto& e : episodes)
            if (e.mediaItem && !(unwatchedOnly && e.mediaItem->watched)) out.push_back(*e.mediaItem);
        return out;
    };
    std::vector<std::pair<std::string, std::function<void()>>> choices;
    if (selectedEpisodeIndex)
        choices.emplace_back("MediaItemDetail.Download.SelectedEpisode", [weak, single, episodes] {
            auto page = weak.lock();
            // The selection is the page's present one, while the episodes are the copy made
            // earlier, so the index is checked against the copy that is about to be read.
            if (!page || !within(page->selectedEpisodeIndex, episodes)) return;
            const auto& episode = episodes[size_t(*page->selectedEpisodeIndex)];
            if (episode.mediaItem) single(*episode.mediaItem);
        });
    // If each file of the season is already watched, this list is empty and batch shows its
    // failure message.
    choices.emplace_back("MediaItemDetail.Download.UnwatchedEpisodes", [batch, files] { batch(files(true)); });
    choices.emplace_back("MediaItemDetail.Download.AllEpisodes", [batch, files] { batch(files(false)); });
    presentSheet(*this, "Menu.Download", std::move(choices), "MediaItemDetail.Download.Cancel");
}

// Gathers two lists, the library files to mark and the TMDB ids that go with them, and hands both
// to updateWatchedState. A movie or video is marked at once; a collection or show opens a sheet
// first. The two lists are filled independently and need not match in length or position.
void MediaDetailVC::markAction(bool watched) {
    if (!displayMediaItemDetail) return;
    const auto& detail = *displayMediaItemDetail;
    std::weak_ptr<MediaDetailVC> weak = weakSelf();
    const char* prefix = watched ? "MediaItemDetail.MarkAsWatched." : "MediaItemDetail.MarkAsUnwatched.";
    // Completes the key for the chosen direction: with watched true, "AllMovies" becomes
    // "MediaItemDetail.MarkAsWatched.AllMovies".
    auto key = [prefix](const char* rest) { return std::string(prefix) + rest; };
    if (detail.type == MediaType::Movie || detail.type == MediaType::Video) {
        std::vector<MediaItem> items;
        std::vector<int64_t> ids;
        // The movie item takes precedence over the local one. A movie without movieInfo still
        // contributes its file but no id, and a local file never has an id here.
        if (detail.movieMediaItem) {
            items.push_back(*detail.movieMediaItem);
            if (detail.movieMediaItem->movieInfo) ids.push_back(detail.movieMediaItem->movieInfo->tmdbID);
        } else if (detail.localMediaItem) {
            items.push_back(*detail.localMediaItem);
        }
        updateWatchedState(watched, items, ids);
        return;
    }
    std::vector<std::pair<std::string, std::function<void()>>> choices;
    if (detail.type == MediaType::MovieCollection) {
        // Reads the films from the page passed in, at the moment of the tap, so a reload while the
        // sheet was open is taken into account. A missing detail, collection or list gives an
        // empty vector.
        auto movies = [](MediaDetailVC& page) {
            const auto& d = page.displayMediaItemDetail;
            if (!d || !d->movieCollectionInfo || !d->movieCollectionInfo->mediaItems) return std::vector<MediaItem>{};
            return *d->movieCollectionInfo->mediaItems;
        };
        // Films without movieInfo drop out, so three films of which one has none give three items
        // but two ids. An id's position says nothing about the film's position.
        auto tmdbIDs = [](const std::vector<MediaItem>& items) {
            std::vector<int64_t> ids;
            for (const auto& m : items)
                if (m.movieInfo) ids.push_back(m.movieInfo->tmdbID);
            return ids;
        };
        if (selectedCollectionMovieIndex)
            choices.emplace_back(key("SelectedMovie"), [weak, watched, movies, tmdbIDs] {
                auto page = weak.lock();
                if (!page) return;
                const auto all = movies(*page);
                std::vector<MediaItem> items;
                // A selection that no longer fits leaves the list empty; the update below is still
                // called, then with two empty lists.
                if (within(page->selectedCollectionMovieIndex, all)) items.push_back(all[size_t(*page->selectedCollectionMovieIndex)]);
                page->updateWatchedState(watched, items, tmdbIDs(items));
            });
        choices.emplace_back(key("AllMovies"), [weak, watched, movies, tmdbIDs] {
            auto page = weak.lock();
            if (!page) return;
            const auto all = movies(*page);
            page->updateWatchedState(watched, all, tmdbIDs(all));
        });
    } else {
        if (selectedEpisodeIndex)
            choices.emplace_back(key("SelectedEpisode"), [weak, watched] {
                auto page = weak.lock();
                if (!page || !page->displayMediaItemDetail) return;
                std::vector<MediaItem> items;
                std::vector<int64_t> ids;
                // Season and selection are both looked up at the tap, so the mark follows what the
                // page shows then, not what it showed when the sheet was built.
                if (const auto* season = currentSeason(*page->displayMediaItemDetail); season && season->episodeInfoList)
                    if (within(page->selectedEpisodeIndex, *season->episodeInfoList)) {
                        const auto& e = (*season->episodeInfoList)[size_t(*page->selectedEpisodeIndex)];
                        // For a single episode the id is added only together with a file, unlike
                        // the whole-season choice below, which sends ids without files as well.
                        if (e.mediaItem) {
                            items.push_back(*e.mediaItem);
                            ids.push_back(e.tmdbID);
                        }
                    }
                page->updateWatchedState(watched, items, ids);
            });
        choices.emplace_back(key("CurrentSeason"), [weak, watched] {
            auto page = weak.lock();
            if (!page || !page->displayMediaItemDetail || !page->displayMediaItemDetail->tvInfo) return;
            std::vector<MediaItem> items;
            std::vector<int64_t> ids;
            // Every episode's id goes to Trakt, also of episodes the library has no file of.
            if (const auto* season = currentSeason(*page->displayMediaItemDetail); season && season->episodeInfoList)
                for (const auto& e : *season->episodeInfoList) {
                    // Seven files in a season of ten episodes therefore give seven items and ten
                    // ids.
                    if (e.mediaItem) items.push_back(*e.mediaItem);
                    ids.push_back(e.tmdbID);
                }
            page->updateWatchedState(watched, items, ids);
        });
    }
    presentSheet(*this, watched ? "Menu.MarkAsWatched" : "Menu.MarkAsUnwatched", std::move(choices), "Menu.Cancel");
}

// Builds the entries from the state at the time of the call: the marks come from the store, and
// the metadata entry appears only for titles that have local information. The order of the pushes
// is the order in the menu. What an entry does is decided at the tap, in the method it calls.
std::shared_ptr<UIMenu> MediaDetailVC::moreMenu() {
    std::weak_ptr<MediaDetailVC> weak = weakSelf();
    auto self = std::static_pointer_cast<MediaDetailVC>(shared_from_this());
    // Turns a page method without parameters into a menu handler. The page is held weakly and
    // locked for the length of the call, so a tap after it has gone does nothing.
    auto onPage = [weak](void (MediaDetailVC::*action)()) {
        return [weak, action](UIAction&) {
            if (auto page = weak.lock()) ((*page).*action)();
        };
    };
    std::vector<std::shared_ptr<UIAction>> entries;
    entries.push_back(UIAction::make(localized("Menu.EditInfo"), "square.and.pencil", 0,
                                     onPage(&MediaDetailVC::editInfoAction)));
    entries.push_back(UIAction::make(localized("Menu.Download"), "arrow.down.to.line.compact", 0,
                                     onPage(&MediaDetailVC::downloadAction)));
    // As on the tiles: only the marks that change something, read from the store when the menu
    // is made (the page makes it again after each mark). A show's page marks its episodes and
    // seasons, whichever episode it opened on: the show's files decide.
    auto marks = LocalDBManager::WatchMarks{true, true};
    // Without a display item the store is not asked and both marks stay on offer.
    if (displayMediaItem) {
        // The widening to the whole show is done on a copy, with -1 in place of a particular
        // season and episode. Changing displayMediaItem itself would lose the place the page was
        // opened on.
        auto marked = *displayMediaItem;
        if (isShow(marked.type)) {
            marked.type = MediaType::TV;
            marked.seasonNumber = -1;
            marked.episodeNumber = -1;
        }
        marks = LocalDBManager::shared().watchMarksOf(marked);
    }
    // Each direction is tested by itself, watched first, so the menu can hold both marks, one or
    // neither.
    for (bool watched : {true, false})
        if (watched ? marks.canMarkWatched : marks.canMarkUnwatched)
            entries.push_back(
                UIAction::make(localized(watched ? "Menu.MarkAsWatched" : "Menu.MarkAsUnwatched"),
                               watched ? "flag.fill" : "flag", 0, [weak, watched](UIAction&) {
                                   if (auto page = weak.lock()) page->markAction(watched);
                               }));
    // The label names the source to switch to, not the one in use: while local information is
    // shown, the entry offers the online metadata.
    if (displayMediaItemDetail && displayMediaItemDetail->hasLocalScrapperInfo)
        entries.push_back(UIAction::make(localized(displayMediaItemDetail->useLocalScrapperInfo ? "Menu.UseOnlineMetadata"
                                                                                                 : "Menu.UseLocalMetadata"),
                                         "movieclapper", 0, [self](UIAction&) { self->switchMetadataAction(); }));
    entries.push_back(UIAction::make(localized("Menu.Share"), "square.and.arrow.up", 0,
                                     onPage(&MediaDetailVC::shareAction)));
    entries.push_back(UIAction::make(localized("Home.Action.Refresh"), "arrow.clockwise", 0,
                                     [self](UIAction&) { self->refreshAction(); }));
    entries.push_back(UIAction::make(localized("Menu.RemoveFromCorvane"), "trash", UIMenuElementAttributes::destructive,
                                     onPage(&MediaDetailVC::removeAction)));
    return UIMenu::make("", entries);
}

// Finds the item to edit in two steps: first the tile of the version selected on the page, then,
// if that gives nothing, the file the page's detail points to. The editor opens even when both
// come up empty, with an empty displayMediaItem.
void MediaDetailVC::editInfoAction() {
    std::optional<DisplayMediaItem> item;
    auto& store = LocalDBManager::shared();
    if (selectedMediaItemSource) {
        const UUID id = selectedMediaItemSource->mediaItemId;
        // The block writes to a local by reference and the test further down reads it, so the call
        // has to wait for the block to finish.
        store.managedContext()->performAndWait([&] {
            auto tile = store.fetchDisplayMediaItem(id, false, MediaType::TVEpisode);
            // Two checks are needed, since a fetch can succeed and still find no tile; either
            // outcome leads to the fallback below.
            if (tile.ok() && *tile) item = **tile;
        });
    }
    if (!item && displayMediaItemDetail) {
        const auto& detail = *displayMediaItemDetail;
        std::optional<MediaItem> file;
        switch (detail.type) {
        case MediaType::Movie: file = detail.movieMediaItem; break;
        case MediaType::MovieCollection:
            if (detail.movieCollectionInfo && detail.movieCollectionInfo->mediaItems) {
                const auto& movies = *detail.movieCollectionInfo->mediaItems;
                // With no film chosen the first one stands in. An empty collection or an index
                // past its end fails the range check and leaves file empty.
                const std::optional<int> at = selectedCollectionMovieIndex.value_or(0);
                if (within(at, movies)) file = movies[size_t(*at)];
            }
            break;
        case MediaType::Video: file = detail.localMediaItem; break;
        default:
            // Shows follow the same rule within the current season: the selected episode, or the
            // first if none is selected. The episode may lack a file, in which case file stays
            // empty as well.
            if (const auto* season = currentSeason(detail); season && season->episodeInfoList) {
                const std::optional<int> at = selectedEpisodeIndex.value_or(0);
                if (within(at, *season->episodeInfoList)) file = (*season->episodeInfoList)[size_t(*at)].mediaItem;
            }
        }
        // Episodes need the show's information beside the file to form a tile; movies and videos
        // are built from the file alone.
        if (file)
            item = isShow(detail.type) ? DisplayMediaItem::fromMediaItem(*file, detail.tvInfo, false, MediaType::TVEpisode)
                                       : DisplayMediaItem::fromMediaItem(*file, std::nullopt, false, MediaType::TV);
    }
    auto* navigation = navigationController();
    if (!navigation) return;
    auto editor = std::make_shared<EditMediaInfoVC>();
    editor->displayMediaItem = item;
    navigation->present(editor, true);
}

// Collects the ids of the affected files on a background queue, then writes the opposite setting
// on the main queue and reloads the page. No ids means no write and no reload.
void MediaDetailVC::switchMetadataAction() {
    std::weak_ptr<MediaDetailVC> weak = weakSelf();
    DispatchQueue::global()->async([weak] {
        auto page = weak.lock();
        if (!page || !page->displayMediaItemDetail) return;
        const auto detail = *page->displayMediaItemDetail;
        std::vector<UUID> ids;
        if (!isShow(detail.type)) {
            if (detail.movieMediaItem) ids.push_back(detail.movieMediaItem->id);
            else if (detail.localMediaItem) ids.push_back(detail.localMediaItem->id);
        } else if (detail.tvInfo) {
            // The store is asked by the show's id, so the switch reaches files beyond the season
            // on screen.
            auto files = LocalDBManager::shared().fetchMediaItemsTVID(detail.tvInfo->id, std::nullopt, std::nullopt);
            if (files.ok())
                for (const auto& f : *files) ids.push_back(f.id);
            // Reached when the store fails or knows no files for the show; then only the files of
            // the displayed season are switched.
            if (ids.empty())
                if (const auto* season = currentSeason(detail); season && season->episodeInfoList)
                    for (const auto& e : *season->episodeInfoList)
                        if (e.mediaItem) ids.push_back(e.mediaItem->id);
        }
        if (ids.empty()) return;
        // The new value is worked out once from the page's detail and given to all ids, so files
        // that differed before end up alike instead of each being flipped. The block holds the
        // page strongly, so the write goes through even if the user leaves in the meantime.
        DispatchQueue::main()->async([page, ids, useLocal = !detail.useLocalScrapperInfo] {
            auto& store = LocalDBManager::shared();
            // Waiting matters here: the reload on the next line must find the new setting already
            // stored.
            store.managedContext()->performAndWait([&] { store.updateMediaItemsScrapperInfoType(ids, useLocal); });
            page->loadDisplayMediaItemDetail();
        });
    });
}

// Joins base, region and path without adding separators. The default base ends in a slash and the
// default path starts with one, so a region of DE stands between them as the segment "de";
// replacement settings have to bring their own slashes.
std::string MediaDetailVC::shareLink() {
    // The app's own page; both halves are settings so that another page can be named.
    const std::string base = CXDefaults::string("shareStoreBaseURL").value_or("https://lumora.app/");
    const std::string path = CXDefaults::string("shareAppPagePath").value_or("/download?ref=share");
    std::string region = Locale::current().regionCode().value_or("us");
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(region.begin(), region.end(), region.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return base + region + path;
}

// Prepares text and link at once, fetches the poster in the background, and presents the share
// sheet from the main queue. The progress HUD covers the wait for the poster.
void MediaDetailVC::shareAction() {
    std::string text = localized("ShareApp.Title");
    // A missing title becomes an empty string, so the placeholder still disappears from the text.
    const std::string title = displayMediaItem && displayMediaItem->title ? *displayMediaItem->title : std::string();
    // The title is put in as plain text, never read as a format.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, title);
    const auto link = URL::string(shareLink());
    const std::optional<URL> poster = displayMediaItem ? displayMediaItem->posterImage : std::nullopt;
    std::weak_ptr<MediaDetailVC> weak = weakSelf();
    ProgressHUD::show();
    // The semaphore below blocks its thread until the poster has arrived or failed, which must not
    // happen on the main queue.
    DispatchQueue::global()->async([weak, text, link, poster] {
        // The app icon is the picture unless a poster is both fetched and decoded; a failed
        // download or unreadable data leaves it in place.
        auto image = UIImage::named("app_icon_clear");
        if (poster) {
            DispatchSemaphore fetched;
            // The callback captures image and fetched by reference. That holds only because wait()
            // keeps this scope alive until the callback has signalled.
            ImageDownloader::shared().retrieveImage(tmdbW400ImageResource(*poster), [&](Result<Data> bytes) {
                if (!bytes) CXLogger::error("Error: " + bytes.error().localizedDescription());
                else if (auto picture = UIImage::fromData(*bytes)) image = picture;
                // Signalled after success and failure alike. A path that skipped it would leave
                // the waiting thread blocked and the HUD on screen.
                fetched.signal();
            });
            fetched.wait();
        }
        DispatchQueue::main()->async([weak, text, link, image] {
            // The HUD goes before the page is checked, since it has to disappear even if the page
            // has been closed meanwhile.
            ProgressHUD::dismiss();
            auto page = weak.lock();
            if (!page) return;
            // The text is always shared; picture and link join only if they exist, as an invalid
            // address leaves link empty.
            std::vector<UIActivityViewController::ActivityItem> items{text};
            if (image) items.emplace_back(image);
            if (link) items.emplace_back(*link);
            auto sheet = std::make_shared<UIActivityViewController>(std::move(items));
            sheet->excludedActivityTypes = {"postToFacebook", "postToTwitter", "postToWeibo", "message",
                                            "mail", "postToTencentWeibo", "airDrop", "postToVimeo"};
            sheet->completionWithItemsHandler = [](std::optional<std::string>, bool) {};
            page->present(sheet, true);
        });
    });
}

// Rescans the title's folders in the background, working on a copy of the item taken now. The flag
// is set before the scan is queued, so a library update that arrives early in the scan already
// finds it set.
void MediaDetailVC::refreshAction() {
    if (!displayMediaItem) return;
    reloadOnLibraryUpdates_ = true;
    auto self = std::static_pointer_cast<MediaDetailVC>(shared_from_this());
    DispatchQueue::global()->async([self, item = *displayMediaItem] { LibraryItemActions::rescanFolders(item); });
}

// Asks what to remove, according to the type, and then deletes through the shared remove helper.
// Movies, videos and collections need one confirmation; shows first choose between season and
// series. Smaller removals are expressed as an altered copy of the page's tile, whose type and
// numbers tell the store how much to take.
void MediaDetailVC::removeAction() {
    if (!displayMediaItem) return;
    std::weak_ptr<MediaDetailVC> weak = weakSelf();
    // The store's answer decides: a refused removal tells no screen that items went.
    auto remove = [weak](DisplayMediaItem tile, std::function<void(MediaDetailVC&)> afterRemoval) {
        // The deletion runs off the main queue. The update notice is posted there too, ahead of
        // the page's own follow-up, which is queued to the main queue afterwards.
        DispatchQueue::global()->async([weak, tile, afterRemoval] {
            const bool removed = LocalDBManager::shared().deleteDisplayMediaItems({tile});
            if (removed) NotificationCenter::defaultCenter()->post(kMediaItemUpdated);
            DispatchQueue::main()->async([weak, removed, afterRemoval] {
                // The failure message comes before the page is locked, so it also appears when the
                // page has already been popped.
                if (!removed) ProgressHUD::showFailed(localized("Menu.Remove.Failed"));
                auto page = weak.lock();
                // Callers without a follow-up pass nullptr, which makes an empty std::function;
                // calling that would throw.
                if (page && afterRemoval) afterRemoval(*page);
            });
        });
    };
    // Leaves the page without waiting for the store. It suits removals that take the whole title,
    // where nothing would remain to show.
    auto popNow = [weak] {
        if (auto page = weak.lock())
            if (auto* navigation = page->navigationController()) navigation->popViewController(true);
    };
    const DisplayMediaItem item = *displayMediaItem;
    switch (item.type) {
    case MediaType::Movie:
    case MediaType::Video:
        return confirm(item.type, [remove, popNow, item] {
            remove(item, nullptr);
            popNow();
        });
    case MediaType::MovieCollection: {
        // One film of the collection chosen on the page goes alone; the question says which.
        bool oneFilm = false;
        if (displayMediaItemDetail && displayMediaItemDetail->movieCollectionInfo &&
            displayMediaItemDetail->movieCollectionInfo->mediaItems) {
            const auto& movies = *displayMediaItemDetail->movieCollectionInfo->mediaItems;
            // At least two films are required: choosing the only film of a collection counts as
            // removing the collection, and the question is worded that way.
            oneFilm = movies.size() >= 2 && within(selectedCollectionMovieIndex, movies);
        }
        return confirm(oneFilm ? MediaType::Movie : MediaType::MovieCollection, [weak, remove, popNow, item] {
            // The choice is worked out again after the confirmation, from the page's state at that
            // time, by the same test that picked the wording.
            auto page = weak.lock();
            if (!page) return;
            std::optional<MediaItem> single;
            if (page->displayMediaItemDetail && page->displayMediaItemDetail->movieCollectionInfo &&
                page->displayMediaItemDetail->movieCollectionInfo->mediaItems) {
                const auto& movies = *page->displayMediaItemDetail->movieCollectionInfo->mediaItems;
                if (movies.size() >= 2 && within(page->selectedCollectionMovieIndex, movies))
                    single = movies[size_t(*page->selectedCollectionMovieIndex)];
            }
            if (!single) {
                remove(item, nullptr);
                return popNow();
            }
            // The collection's tile is recast as a movie tile that carries the chosen film's id,
            // so the deletion is aimed at that film. Other films remain, so the page stays open
            // and reloads.
            auto copy = item;
            copy.type = MediaType::Movie;
            copy.movieID = single->movieInfo ? std::optional<UUID>(single->movieInfo->id) : std::nullopt;
            remove(copy, [](MediaDetailVC& p) { p.loadDisplayMediaItemDetail(); });
        });
    }
    // Only show types get this far; they choose between season and series on the sheet below.
    default: break;
    }
    auto sheet = UIAlertController::make(localized("Menu.RemoveFromCorvane"), std::nullopt,
                                         UIAlertController::Style::actionSheet);
    sheet->addAction(UIAlertAction::make(localized("Menu.Mark.Season"), UIAlertAction::Style::defaultStyle,
                                         [weak, remove, popNow, item](UIAlertAction&) {
                                             auto page = weak.lock();
                                             if (!page || !page->displayMediaItemDetail) return;
                                             const auto* season = currentSeason(*page->displayMediaItemDetail);
                                             if (!season) return;
                                             // Only the number and the count go on into the
                                             // confirmation. The season pointer leads into the
                                             // page's detail, which may be replaced while the
                                             // question is open.
                                             const int64_t number = season->seasonNumber;
                                             // Counted before the deletion, so the season about to
                                             // go is included.
                                             const size_t seasons = page->displayMediaItemDetail->seasonNumberList.size();
                                             confirm(MediaType::TVSeason, [remove, popNow, item, number,
                                                                           seasons] {
                                                 auto copy = item;
                                                 // The copy now stands for one season: the type and
                                                 // number name it, and -1 drops a particular episode
                                                 // the page may have been opened on.
                                                 copy.type = MediaType::TVSeason;
                                                 copy.seasonNumber = number;
                                                 copy.episodeNumber = -1;
                                                 remove(copy, [seasons](MediaDetailVC& p) {
                                                     // A count of 1 means the removed season was the
                                                     // last, so the page closes. With 3, two are left and
                                                     // the page reloads.
                                                     if (seasons < 2) {
                                                         if (auto* navigation = p.navigationController())
                                                             navigation->popViewController(true);
                                                         return;
                                                     }
                                                     if (p.displayMediaItem) {
                                                         // The page's item may still name the removed season
                                                         // or one of its episodes. Clearing both numbers
                                                         // before the reload keeps it from asking for
                                                         // something that has just gone.
                                                         p.displayMediaItem->seasonNumber = -1;
                                                         p.displayMediaItem->episodeNumber = -1;
                                                     }
                                                     p.loadDisplayMediaItemDetail();
                                                 });
                                             });
                                         }));
    sheet->addAction(UIAlertAction::make(localized("Menu.Mark.Series"), UIAlertAction::Style::defaultStyle,
                                         [remove, popNow, item](UIAlertAction&) {
                                             // Both numbers are cleared so that the tile covers
                                             // the series even if the page was opened on an
                                             // episode. The page is popped at once, as the whole
                                             // title is to go.
                                             confirm(MediaType::TV, [remove, popNow, item] {
                                                 auto copy = item;
                                                 copy.type = MediaType::TV;
                                                 copy.seasonNumber = -1;
                                                 copy.episodeNumber = -1;
                                                 remove(copy, nullptr);
                                                 popNow();
                                             });
                                         }));
    sheet->addAction(UIAlertAction::make(localized("Menu.Cancel"), UIAlertAction::Style::cancel));
    if (auto tint = UIColor::named("AccentColor")) sheet->view()->setTintColor(*tint);
    present(sheet, true);
}
