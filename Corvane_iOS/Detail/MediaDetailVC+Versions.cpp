// Versions, the footer's file texts, the button states, downloads, the watched write, and the
// notices from elsewhere in the app that the page follows.
#include "Corvane_iOS/Detail/MediaDetailVC.h"

#include "Corvane_iOS/Accounts/SharedUtils+Trakt.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/SharedUI/DownloadResultHUD.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NumberFormatter.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStackView.h"

#include <algorithm>
#include <set>

// ---- Versions ----------------------------------------------------------------------------------

void MediaDetailVC::updateMediaSourceMenu(const MediaItem& mediaItem) {
    const auto& versions = mediaItem.relatedMediaItemSources;
    // A choice needs at least two versions. With none or one the control is hidden and any earlier
    // pick is dropped, so the footer goes back to the file named by the record.
    if (auto v = mediaSourceView.lock()) v->setHidden(versions.size() < 2);
    if (versions.size() < 2) {
        selectedMediaItemSource.reset();
        return;
    }
    // An existing pick is kept. Otherwise the version that is the item itself becomes the pick; if
    // none has the item's id, nothing is ticked and the button title is empty.
    if (!selectedMediaItemSource) {
        auto own = std::find_if(versions.begin(), versions.end(),
                                [&](const MediaItemSource& v) { return v.mediaItemId == mediaItem.id; });
        if (own != versions.end()) selectedMediaItemSource = *own;
    }
    auto weak = weakSelf();
    std::vector<std::shared_ptr<UIAction>> actions;
    for (const auto& version : versions) {
        // The action can fire long after this call, so it holds its own copy of the version and
        // only a weak reference to the page.
        auto action = UIAction::make(version.title.value_or(""), {}, 0, [weak, version](UIAction&) {
            if (auto self = weak.lock()) self->selectMediaItemSource(version);
        });
        action->state = selectedMediaItemSource && selectedMediaItemSource->mediaItemId == version.mediaItemId
                            ? UIAction::State::on
                            : UIAction::State::off;
        actions.push_back(action);
    }
    auto button = mediaSourceBtn.lock();
    // Without the button only the menu is skipped; the default pick made above still counts for
    // the footer.
    if (!button) return;
    button->menu = UIMenu::make("", std::move(actions));
    button->showsMenuAsPrimaryAction = true;
    button->setTitle(selectedMediaItemSource ? selectedMediaItemSource->title.value_or("") : std::string(),
                     UIControlState::normal);
    // A new title can change the button's width. The check comes first because asking for view()
    // would otherwise load it.
    if (isViewLoaded()) view()->setNeedsLayout();
}

void MediaDetailVC::selectMediaItemSource(const MediaItemSource& source) {
    // Stored before the refresh, so that whatever the refresh rebuilds already reads the new pick.
    selectedMediaItemSource = source;
    refreshPage();
}

// ---- Footer texts --------------------------------------------------------------------------------

namespace {

const MediaItemTVSeasonInfo* currentSeason(const DisplayMediaItemDetail& detail) {
    // Both levels are optional, so a record that is not a show, or one without seasons, ends here
    // with null. The result points into detail and must not outlive it.
    if (!detail.tvInfo || !detail.tvInfo->seasonInfoList) return nullptr;
    for (const auto& s : *detail.tvInfo->seasonInfoList)
        if (s.seasonNumber == detail.currentSeasonNumber) return &s;
    return nullptr;
}

// Bounds-checked access for remembered positions, which may be unset or stale. For a list of
// three, 0 to 2 give an element, while 3, -1 or no index give null. The pointer leads into the
// caller's list.
template <class T> const T* at(const std::optional<std::vector<T>>& list, const std::optional<int>& index) {
    if (!list || !index || *index < 0 || *index >= static_cast<int>(list->size())) return nullptr;
    return &(*list)[static_cast<size_t>(*index)];
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // A blank text has to end here: substr with npos as its start would throw. Otherwise only the
    // ends are cut, so "  a b " becomes "a b".
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

void MediaDetailVC::updateFileInfoText(std::string& fileText, std::string& detailText) const {
    // Both texts are emptied first, so the early return for a missing item leaves them blank
    // instead of showing the file described before.
    fileText.clear();
    detailText.clear();
    std::optional<MediaItem> item;
    auto& store = LocalDBManager::shared();
    // A picked version takes precedence over the record. If its lookup fails or finds nothing, the
    // record is not used as a fallback and both texts stay empty.
    if (selectedMediaItemSource) {
        auto found = store.fetchMediaItem(selectedMediaItemSource->mediaItemId, false);
        if (found.ok() && *found) item = **found;
    } else if (displayMediaItemDetail) {
        const auto& detail = *displayMediaItemDetail;
        switch (detail.type) {
        case MediaType::Movie: item = detail.movieMediaItem; break;
        case MediaType::MovieCollection:
            if (detail.movieCollectionInfo)
                if (auto* m = at(detail.movieCollectionInfo->mediaItems, selectedCollectionMovieIndex)) item = *m;
            break;
        case MediaType::TV:
        case MediaType::TVEpisode:
        case MediaType::TVSeason:
            // Goes by position, not by episode number: with selectedEpisodeIndex 0 the file is
            // that of the season's first episode. With no index, or an episode without a file,
            // item stays empty.
            if (auto* season = currentSeason(detail))
                if (auto* e = at(season->episodeInfoList, selectedEpisodeIndex)) item = e->mediaItem;
            break;
        case MediaType::Video: item = detail.localMediaItem; break;
        }
    }
    if (!item) return;

    const auto type = item->fileSourceProviderType;
    // For sources that address files by ID the path field is never shown. The text is realPath,
    // then the file name, then "--", whichever is first to be filled.
    if (type && isFileIDBased(*type)) {
        if (!item->realPath.empty()) fileText = item->realPath;
        else if (item->fileName && !item->fileName->empty()) fileText = *item->fileName;
        else fileText = "--";
    } else if (type && *type != FileSourceProviderType::Local) {
        // Remote sources addressed by path prefer realPath but can fall back on path.
        fileText = item->realPath.empty() ? item->path : item->realPath;
    } else {
        // Also taken when the item has no source type, which is therefore labelled as local.
        fileText = localized("File.Title.Local") + " - " + item->path;
    }

    // Each piece brings its own leading separator, so pieces can be missing without special cases.
    // Resolution 1080p, HDR, provider P and source S build " 1080p HDR - P - S", and the final
    // trim removes the first blank.
    std::string text;
    if (item->localInfo) {
        const auto& info = *item->localInfo;
        // An unknown, zero or negative duration is left out, as is one the formatter gives no text
        // for.
        if (info.duration && *info.duration > 0)
            if (auto d = durationString(*info.duration, DateComponentsFormatter::UnitsStyle::full)) text += " " + *d;
        if (info.resolution) text += " " + *info.resolution;
        if (info.fileSize) {
            text += " ";
            // Sizes below 1 get no size text.
            if (*info.fileSize >= 1) {
                ByteCountFormatter formatter;
                formatter.countStyle = ByteCountFormatter::CountStyle::file;
                formatter.zeroPadsFractionDigits = true;
                text += formatter.string(*info.fileSize);
            }
        }
        // Dolby Vision wins when both flags are set, so just one of the two labels appears. A
        // missing flag counts as false.
        if (info.isDolbyVision.value_or(false)) text += " Dolby Vision";
        else if (info.isHDR.value_or(false)) text += " HDR";
    }
    if (item->fileSourceID) {
        // The source and its provider are named together or not at all: if either lookup fails,
        // the text ends with the file's own data.
        auto source = store.fetchFileSource(*item->fileSourceID);
        if (source.ok() && *source) {
            auto provider = store.fetchFileSourceProvider((*source)->providerId);
            if (provider.ok() && *provider) text += " - " + (*provider)->name + " - " + (*source)->name;
        }
    }
    detailText = trimmed(text);
}

// ---- Bar and buttons -----------------------------------------------------------------------------

void MediaDetailVC::updateNavigationItems() {
    // A page that is not editable keeps whatever bar items it already has.
    if (!mediaEditable) return;
    navigationItem.rightBarButtonItems = {moreMenuItem()};
    if (auto nav = navigationController()) nav->updateBar();
}

void MediaDetailVC::updateFlagButtonState(const std::vector<MediaItem>& mediaItems) {
    const auto watched = std::count_if(mediaItems.begin(), mediaItems.end(), [](const MediaItem& m) { return m.watched; });
    // The button stands for the whole list: 3 of 3 watched selects it, 2 of 3 does not. An empty
    // list compares 0 with 0 and so counts as watched.
    const bool all = watched == static_cast<std::ptrdiff_t>(mediaItems.size());
    if (auto b = addFlagBtn.lock()) b->setSelected(all);
    if (auto s = watchedStackView.lock()) s->setHidden(!all);
}

void MediaDetailVC::updatePlaylistButtonState(const std::vector<DisplayMediaItem>& items) {
    if (auto b = addPlaylistBtn.lock()) b->setSelected(LocalDBManager::shared().isInPlaylist(items, std::nullopt));
}

void MediaDetailVC::updateFavoriteButtonState(const std::optional<DisplayMediaItem>& item) {
    auto b = addFavoriteBtn.lock();
    if (!b) return;
    // With no item the test stops before the store is asked, and the button is shown unselected.
    b->setSelected(item && LocalDBManager::shared().isFavorite({*item}));
}

// ---- Downloads -----------------------------------------------------------------------------------

void MediaDetailVC::showDownloadOptions(const MediaItem& mediaItem) {
    auto sheet = UIAlertController::make(localized("Menu.Download"), std::nullopt, UIAlertController::Style::actionSheet);
    auto weak = weakSelf();
    for (const auto& version : mediaItem.relatedMediaItemSources) {
        // Only the id goes into the closure; downloadVersion reads the record from the store when
        // the action is tapped, so it works with the state at that moment.
        const UUID id = version.mediaItemId;
        sheet->addAction(UIAlertAction::make(version.title.value_or(""), UIAlertAction::Style::defaultStyle,
                                             [weak, id](UIAlertAction&) {
                                                 if (auto self = weak.lock()) self->downloadVersion(id);
                                             }));
    }
    sheet->addAction(UIAlertAction::make(localized("MediaItemDetail.Download.Cancel"), UIAlertAction::Style::cancel));
    sheet->view()->setTintColor(UIColor::named("AccentColor").value_or(UIColor::systemBlue()));
    // No popover anchor: this layer shows action sheets as alerts, never as popovers.
    present(sheet, true);
}

void MediaDetailVC::downloadVersion(const UUID& mediaItemId) {
    auto found = LocalDBManager::shared().fetchMediaItem(mediaItemId, false);
    // A failed read and a version no longer in the store both end here, with no task added and no
    // HUD.
    if (!found.ok() || !*found) return;
    // The callback captures nothing from the page, so the result can still be shown after the page
    // has been closed.
    CXDataTaskManager::shared()->addDownloadTask(**found, [](bool success, std::optional<std::string> message) {
        showDownloadResultHUD(success, message);
    });
}

void MediaDetailVC::addDownloads(const std::vector<MediaItem>& mediaItems) {
    // The count is captured by value because the callback gets only the items that were added and
    // needs the requested number to compare with.
    const size_t asked = mediaItems.size();
    CXDataTaskManager::shared()->addDownloadTasks(
        mediaItems, [asked](std::vector<MediaItem> added, std::optional<std::string> message) {
            ProgressHUD::dismiss();
            if (added.size() == asked) return ProgressHUD::showSuccess(localized("DownloadCenter.Added.Title"));
            // A message from the manager takes precedence over the counted text. With 5 items
            // asked for and 3 added, the counted text is formatted with 2.
            ProgressHUD::showError(message.value_or(ModelSupport::formatted(
                localized("DownloadCenter.Added.Error"), {static_cast<int64_t>(asked - added.size())})));
        });
}

// ---- Watched state -------------------------------------------------------------------------------

MediaDetailVC::TraktWatchedSync& MediaDetailVC::traktWatchedSync() {
    // Built on the first call and shared by all pages. The reference returned is not const, so
    // assigning through it replaces the sync that every later updateWatchedState call runs.
    static TraktWatchedSync sync = [](bool isWatched, MediaType type, const std::vector<int64_t>& tmdbIDs) {
        SharedUtils::syncTraktWatchedStatus(isWatched, type, tmdbIDs);
    };
    return sync;
}

bool MediaDetailVC::updateWatchedState(bool watched, const std::vector<MediaItem>& mediaItems,
                                       const std::vector<int64_t>& tmdbIDs) {
    // The record's type is needed for the Trakt call further down, so without a record nothing is
    // written at all.
    if (!displayMediaItemDetail) return false;
    std::vector<UUID> ids;
    // The set catches repeats while the vector keeps the order of first sight. An item usually has
    // itself among its versions: items A (versions A, B) and C give A, C, B, with A listed once.
    std::set<UUID> seen;
    auto add = [&](const UUID& id) {
        if (seen.insert(id).second) ids.push_back(id);
    };
    for (const auto& item : mediaItems) add(item.id);
    // The other versions of an item are written too, so that its watched state does not depend on
    // which file is picked.
    for (const auto& item : mediaItems)
        for (const auto& version : item.relatedMediaItemSources) add(version.mediaItemId);
    // Watched is stored as progress: 1.0 when set, 0.0 when cleared, which also discards any
    // partial progress.
    if (!LocalDBManager::shared().updateMediaItemsProgress(ids, watched ? 1.0 : 0.0)) {
        // Nothing was written: Trakt hears nothing, and the button shows the store's state again.
        ProgressHUD::showFailed(localized("ProgressHUD.WatchedStateFailed"));
        refreshPage();
        return false;
    }
    traktWatchedSync()(watched, displayMediaItemDetail->type, tmdbIDs);
    // Posted after the write, so a listener that reads the store finds the new state.
    NotificationCenter::defaultCenter()->post(kRecentlyPlayedUpdated);
    // This compares the related row with the store, so it too has to follow the write.
    dropRelatedItemsGoneFromTheirRow();
    // The menu's marks follow the state just written.
    if (mediaEditable) {
        navigationItem.rightBarButtonItems = {moreMenuItem()};
        if (auto nav = navigationController()) nav->updateBar();
    }
    return true;
}

void MediaDetailVC::dropRelatedItemsGoneFromTheirRow() {
    // Only a page opened from a known row, and with related items on show, has anything to
    // compare.
    if (relatedDisplayItems.empty() || !fromDisplayType) return;
    auto& store = LocalDBManager::shared();
    const auto by = MediaSortType::dateAdded;
    const auto order = MediaSortOrderType::descending;
    std::vector<DisplayMediaItem> row;
    switch (*fromDisplayType) {
    case MediaDisplayType::unwatched:
        row = store.fetchUnwatchedDisplayItems(0, true, by, order);
        break;
    case MediaDisplayType::watched:
        row = store.fetchWatchedDisplayItems(0, true, by, order);
        break;
    case MediaDisplayType::recentlyPlayed:
        row = store.fetchRecentlyPlayedDisplayItems(0, true, by, order);
        break;
    default:
        // Rows of other kinds are left untouched and cost no fetch.
        return;
    }
    const size_t before = relatedDisplayItems.size();
    // Tiles are only taken away, never added. If the page shows A, B, C from the unwatched row and
    // the store now gives A, C, D, the result is A, C. Where the item on show is itself removed,
    // reloadSections finds no match and highlights no related tile.
    std::erase_if(relatedDisplayItems, [&](const DisplayMediaItem& tile) {
        return std::find(row.begin(), row.end(), tile) == row.end();
    });
    // An unchanged count means nothing was removed, which spares the reload.
    if (relatedDisplayItems.size() != before) reloadSections();
}

// ---- Notices -------------------------------------------------------------------------------------

void MediaDetailVC::playlistChanged() {
    // The update is queued on the main queue whichever thread the notice came from. The weak
    // reference lets the page go away before its turn comes.
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->updateContent();
    });
}

void MediaDetailVC::handleMediaMetadataChanged(const Notification& notification) {
    // The changed item travels in userInfo under "object". A notice without it, or with another
    // type there, is ignored.
    auto found = notification.userInfo.find("object");
    if (found == notification.userInfo.end()) return;
    const auto* changed = std::any_cast<DisplayMediaItem>(&found->second);
    if (!changed) return;
    const DisplayMediaItem fresh = *changed;
    if (!relatedDisplayItems.empty() && displayMediaItem) {
        auto& related = relatedDisplayItems;
        auto d = std::find(related.begin(), related.end(), *displayMediaItem);
        // Related A, B, C with B on show: if the fresh item equals C, C is updated and B removed,
        // giving A, C. If it equals none, it takes B's place: A, fresh, C. If it still equals B,
        // both iterators meet and B is simply updated.
        if (d != related.end()) {
            auto k = std::find(related.begin(), related.end(), fresh);
            if (k != related.end()) {
                *k = fresh;
                // The write through k has to come before this erase, which invalidates iterators
                // from d onwards.
                if (d != k) related.erase(d);
            } else {
                *d = fresh;
            }
        }
    }
    // Replaced only after the search above, which needs the former item to find its tile.
    displayMediaItem = fresh;
    loadDisplayMediaItemDetail();
}

void MediaDetailVC::recentlyPlayedUpdated(const Notification& notification) {
    // Only a flag that is present, a bool and true stops the update; a missing flag or another
    // type lets it go on.
    if (auto flag = notification.userInfo.find("isUpdateNextTVEpisodeProgress"); flag != notification.userInfo.end())
        if (const auto* value = std::any_cast<bool>(&flag->second); value && *value) return;
    // The page's fields are main-queue state whoever posted; the store read is synchronous.
    auto weak = weakSelf();
    // Everything that touches the page sits in this closure, so it can run directly or from the
    // main queue. It holds the page weakly and does nothing if the page has gone or shows no item.
    auto rest = [weak] {
        auto self = weak.lock();
        if (!self || !self->displayMediaItem) return;
        self->displayMediaItemDetail = LocalDBManager::shared().fetchDisplayMediaItemDetail(*self->displayMediaItem);
        // If no episode was played from here, the selected position stays and the page refreshes
        // at once.
        if (!self->hasPlayedEpisode) {
            self->refreshPage();
            return;
        }
        const auto& detail = *self->displayMediaItemDetail;
        if (detail.type == MediaType::TV || detail.type == MediaType::TVSeason || detail.type == MediaType::TVEpisode) {
            if (auto* season = currentSeason(detail); season && season->episodeInfoList) {
                const auto& episodes = *season->episodeInfoList;
                // After playback the position has to follow the record's current episode. With
                // episodes 1, 2, 3 and current number 3 the index becomes 2; without a match the
                // former index stays.
                for (size_t i = 0; i < episodes.size(); ++i)
                    if (episodes[i].episodeNumber == detail.currentEpisodeNumber) {
                        self->selectedEpisodeIndex = static_cast<int>(i);
                        break;
                    }
            }
        }
        // Kept alive until it has run: the player may still be closing over the page.
        DispatchQueue::main()->asyncAfter(1.0, [self] { self->refreshPage(); });
    };
    // On the main thread the work is done before the notice returns to its poster; from other
    // threads it is queued, so the poster does not wait.
    if (DispatchQueue::isMainThread()) rest();
    else DispatchQueue::main()->async(rest);
}
