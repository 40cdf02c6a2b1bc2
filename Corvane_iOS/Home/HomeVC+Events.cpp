// The library's notices while the home screen is on screen: each re-reads only the rows it can
// change, on the update queue, and hands them to the in-place row update; the busy-state ones
// refresh the menu, the animation, the empty view and the footer on the main queue. Also the
// version choice for downloads and the search and add-source buttons.
#include "Corvane_iOS/Home/HomeVC.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Search/HomeSearchVC.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"

namespace {

// A user-info value of type T; of another type it counts as absent.
template <class T>
std::optional<T> infoValue(const Notification& notification, const char* key) {
    auto it = notification.userInfo.find(key);
    if (it == notification.userInfo.end()) return std::nullopt;
    // any_cast matches the exact type, so an int stored under the key is not found as int64_t.
    // updateCollectionProcessingBottomData asks for both for that reason.
    if (auto* value = std::any_cast<T>(&it->second)) return *value;
    return std::nullopt;
}

} // namespace

std::vector<MediaDisplayType> HomeVC::currentRowTypes() {
    dispatchPrecondition(DispatchPredicate::onQueue(updateHomeCollectionQueue));
    // The semaphore guards the section list and is held just long enough to copy the types, so
    // callers can loop over the result without holding it. The wait belongs on the update queue:
    // reloadCollection releases the semaphore through the main queue, so a main thread blocked
    // here could never let it go.
    collectionSemaphore->wait();
    std::vector<MediaDisplayType> types;
    for (const auto& section : mediaHomeDisplayTypeSectionList) types.push_back(section.displayType);
    collectionSemaphore->signal();
    return types;
}

// Re-reads the counts, then each shown row except the playlists, and finishes with a full reload
// if the notice names a file source. All queries run on the update queue, so the caller returns at
// once.
void HomeVC::updateCollection(const Notification& notification) {
    CXLogger::debug("[HomeVC] Start update home view");
    // The queued work keeps the screen until it has run.
    auto self = std::static_pointer_cast<HomeVC>(shared_from_this());
    updateHomeCollectionQueue->async([self, notification] {
        self->updateMediaTypeCount();
        // Both items are optional. A notice without them still refreshes the rows, with nullopt
        // passed along to updateSection.
        auto updated = infoValue<DisplayMediaItem>(notification, "newDisplayMediaItem");
        auto thumbnail = infoValue<DisplayMediaItem>(notification, "updatedThumbnailDisplayItem");
        for (auto type : self->currentRowTypes()) {
            // Playlist tiles show the lists, which change only through their own notice. The
            // favourites are items like any row's: a title or poster that came later shows there too.
            if (type == MediaDisplayType::playlists) continue;
            self->updateSection(type, queryItems(type), updated, thumbnail);
        }
        if (auto source = infoValue<UUID>(notification, "fileSourceID")) {
            // Taken here and released by reloadCollection, so other work that needs the section
            // list waits until the reload is over. Waiting on this queue and not inside the main
            // block keeps the interface from freezing. Each wait needs exactly one
            // reloadCollection call to match it.
            self->collectionSemaphore->wait();
            DispatchQueue::main()->async([self, id = *source] { self->reloadCollection(id); });
        }
        CXLogger::debug("[HomeVC] Finish update home view");
    });
}

// The caller must already hold collectionSemaphore, because this method gives it back at the end.
// Called without that wait, it would add a signal and let two users at the section list together.
void HomeVC::reloadCollection(const UUID& fileSourceID) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    CXLogger::debug("[HomeVC] Enter Main Thread: reload collection");
    if (mediaCollectionView) {
        mediaCollectionView->reloadData();
        invalidateCollectionLayout();
    }
    // Sent even when there is no collection view, since other listeners may depend on it.
    NotificationCenter::defaultCenter()->post(kFileSourceChanged, nullptr, {{"fileSourceID", fileSourceID}});
    auto semaphore = collectionSemaphore;
    // The signal is queued, not given here, so it comes after this turn of the main queue and
    // after blocks already waiting there. It must be sent on every path, or the next wait would
    // block the update queue for good. Only the semaphore is captured, so the release does not
    // depend on the screen.
    DispatchQueue::main()->async([semaphore] { semaphore->signal(); });
}

void HomeVC::updateMediaTypeCount() {
    dispatchPrecondition(DispatchPredicate::onQueue(updateHomeCollectionQueue));
    auto counts = LocalDBManager::shared().getDisplayMediaItemCount();
    auto self = std::static_pointer_cast<HomeVC>(shared_from_this());
    DispatchQueue::main()->async([self, counts = std::move(counts)] {
        // Stored before the footer check, so a footer dequeued later starts with these counts. The
        // assignment runs on the main queue, where the data source reads the map.
        self->mediaTypeCount = counts;
        auto footer = self->bottomFooterView;
        if (!footer) return;
        auto count = [&](MediaType type) {
            auto it = counts.find(type);
            return std::to_string(it == counts.end() ? 0 : it->second);
        };
        if (auto label = footer->movieCountLabel.lock()) label->setText(count(MediaType::Movie));
        if (auto label = footer->tvCountlabel.lock()) label->setText(count(MediaType::TV));
        if (auto label = footer->othersCountLabel.lock()) label->setText(count(MediaType::Video));
    });
}

// May be called from any queue, as it only queues work. A mark can move an item from one row to
// another, so the watched and unwatched rows are re-read together with the recently played one.
void HomeVC::updatePlayStatus() {
    auto self = std::static_pointer_cast<HomeVC>(shared_from_this());
    updateHomeCollectionQueue->async([self] {
        for (auto type : {MediaDisplayType::recentlyPlayed, MediaDisplayType::unwatched, MediaDisplayType::watched})
            self->updateSection(type, queryItems(type));
    });
}

void HomeVC::updateRowIfShown(MediaDisplayType type) {
    auto self = std::static_pointer_cast<HomeVC>(shared_from_this());
    updateHomeCollectionQueue->async([self, type] {
        // The check sits inside the queued block because currentRowTypes requires that queue, and
        // because the rows may change before the block runs. A row that is not shown costs no
        // query.
        auto types = self->currentRowTypes();
        if (std::find(types.begin(), types.end(), type) == types.end()) return;
        self->updateSection(type, queryItems(type));
    });
}

void HomeVC::updateFav(const Notification&) { updateRowIfShown(MediaDisplayType::favorite); }

void HomeVC::updatePlaylist(const Notification&) { updateRowIfShown(MediaDisplayType::playlists); }

// Holds the screen weakly, unlike the row updates: if it is gone by the time the block runs, there
// is nothing left to refresh.
void HomeVC::updateCollectionBottomState() {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->actionMenuBtn) {
            // A tap opens the menu without a long press. The button keeps the menu it was given,
            // so a fresh one must be assigned whenever the state behind its entries changes.
            self->actionMenuBtn->showsMenuAsPrimaryAction = true;
            self->actionMenuBtn->menu = self->actionMenu();
        }
        if (self->bottomFooterView) self->bottomFooterView->updateBottomState();
        self->updateRefreshState();
        self->updateEmptyView();
    });
}

void HomeVC::updateCollectionProcessingBottomData(std::optional<Notification> notification) {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak, notification] {
        auto self = weak.lock();
        // Without a footer the values are dropped, not stored. One that appears later stays
        // without progress until the next notice.
        if (!self || !self->bottomFooterView) return;
        std::optional<int64_t> remain;
        std::optional<std::string> fileName;
        // Without a notification both values stay empty, which clears the progress shown in the
        // footer.
        if (notification) {
            // Accepts the count as int64_t or as int, so an int 3 becomes 3. Any other type counts
            // as no number given.
            remain = infoValue<int64_t>(*notification, "fileExistRemainCount");
            if (!remain)
                if (auto small = infoValue<int>(*notification, "fileExistRemainCount")) remain = *small;
            fileName = infoValue<std::string>(*notification, "fileName");
        }
        self->bottomFooterView->updateProcessingStatus(remain, fileName);
    });
}

// The message is used only on failure, with a general text when none came; on success it is
// ignored.
void HomeVC::showDownloadAnswer(bool success, const std::optional<std::string>& message) {
    if (success) ProgressHUD::showSuccess(localized("DownloadCenter.Added.Title"));
    else ProgressHUD::showError(message.value_or(localized("DownloadCenter.Add.Failed")));
}

// Offers one button per related source and a cancel button. Buttons capture only the source's id,
// so the sheet does not hold the media items.
void HomeVC::selectVersionToDownload(const MediaItem& mediaItem) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    auto alert = UIAlertController::make(localized("DownloadManager.UI.alert.VersionSelect"), std::nullopt,
                                         UIAlertController::Style::alert);
    for (const auto& source : mediaItem.relatedMediaItemSources) {
        alert->addAction(UIAlertAction::make(
            source.title.value_or(""), UIAlertAction::Style::defaultStyle, [id = source.mediaItemId](UIAlertAction&) {
                // Fetched at the tap, not when the alert is built, so the download starts from the
                // record as it is then.
                auto item = LocalDBManager::shared().fetchMediaItem(id, false);
                // A version gone from the library is ignored.
                if (!item.ok() || !*item) return;
                // The first star opens the fetch result and the second the item inside it; the
                // check above has covered both.
                CXDataTaskManager::shared()->addDownloadTask(
                    **item, [](bool success, std::optional<std::string> message) { showDownloadAnswer(success, message); });
            }));
    }
    alert->addAction(UIAlertAction::make(localized("MediaItemDetail.Download.Cancel"), UIAlertAction::Style::cancel));
    alert->view()->setTintColor(UIColor::named("AccentColor"));
    present(alert, true);
}

void HomeVC::searchAction() {
    auto search = std::make_shared<HomeSearchVC>();
    // Must be set before the push, since the navigation controller reads it while pushing.
    search->hidesBottomBarWhenPushed = true;
    if (auto* navigation = navigationController()) navigation->pushViewController(search, true);
}

void HomeVC::addFileSourceAction() { showFileProviders(); }

void HomeVC::showFileProviders() {
    auto* navigation = navigationController();
    // Checked first, so no provider screen is built when there is nowhere to push it.
    if (!navigation) return;
    navigation->pushViewController(FileProvidersVC::make(), true);
}
