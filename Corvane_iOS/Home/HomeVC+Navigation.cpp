// What the home screen opens: detail pages and lists, a recently played item, and the rescan.
#include "Corvane_iOS/Home/HomeVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Lists/MediaTypeListVC.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Platform/UIKit/UIStoryboard.h"

namespace {

// Turns input on the home screen into pushed screens, a playback start or a rescan.
// didSelectItemAt and showAll choose the target by the numeric order of the display types, with
// media rows up to favorite and playlists and groups after it, and hand the built screen to
// pushScreen. A rescan passes from refreshCorvane to rescanAllFiles and on to
// didFinishScrapeFailedVideoFiles. Its callbacks hold the home screen weakly, so the chain ends if
// the screen is gone.
std::vector<DisplayMediaItem> displayItems(const std::vector<std::any>& items) {
    std::vector<DisplayMediaItem> out;
    for (const auto& item : items)
        if (auto* display = std::any_cast<DisplayMediaItem>(&item)) out.push_back(*display);
    return out;
}

} // namespace

// Returns a reference to one shared function, so assigning through it changes what playRecentItem
// runs from then on. The default goes through PlayLauncher.
HomeVC::PlaybackStarter& HomeVC::playbackStarter() {
    static PlaybackStarter starter = [](const std::shared_ptr<UIViewController>& from, const DisplayMediaItem& item) {
        PlayLauncher::shared().startPlayDisplayItem(from, false, item, {});
    };
    return starter;
}

void HomeVC::pushScreen(const std::shared_ptr<UIViewController>& vc) {
    auto* navigation = navigationController();
    if (!navigation || !vc) return;
    // Has to be set before the push, because UIKit reads the flag while pushing.
    vc->hidesBottomBarWhenPushed = true;
    navigation->pushViewController(vc, true);
}

void HomeVC::didSelectItemAt(UICollectionView&, const IndexPath& indexPath) {
    const auto sections = displaySectionList();
    // The section number counts the shown rows, not the full saved list. A path that no longer
    // fits the current rows is ignored, as is a row number out of range below.
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(sections.size())) return;
    const auto& section = sections[static_cast<size_t>(indexPath.section)];
    if (indexPath.row() < 0 || indexPath.row() >= static_cast<int>(section.items.size())) return;
    const auto& item = section.items[static_cast<size_t>(indexPath.row())];
    const auto raw = rawValue(section.displayType);
    if (raw <= rawValue(MediaDisplayType::favorite)) {
        auto* display = std::any_cast<DisplayMediaItem>(&item);
        if (!display) return;
        registerMediaDetailInterfaceFiles();
        auto storyboard = UIStoryboard::named("Home");
        auto detail = storyboard ? std::dynamic_pointer_cast<MediaDetailVC>(
                                       storyboard->instantiateViewController("MediaDetailVC"))
                                 : nullptr;
        if (!detail) return;
        detail->displayMediaItem = *display;
        // If the lookup fails or finds no episode, the page keeps the tapped item set above.
        if (display->type == MediaType::TV && display->tvID) {
            // A show opens on the episode to watch next.
            auto next = LocalDBManager::shared().fetchResumeEpisode(*display->tvID);
            if (next.ok() && *next) detail->displayMediaItem = **next;
        }
        detail->relatedDisplayItemsTitle = ::title(section.displayType);
        // The whole row goes along, the tapped item included. Elements that are not a
        // DisplayMediaItem are dropped.
        detail->relatedDisplayItems = displayItems(section.items);
        detail->fromDisplayType = section.displayType;
        pushScreen(detail);
        return;
    }
    // Tested before the group cast below, since a playlists row holds Playlist values and that
    // cast would turn the tap into nothing.
    if (section.displayType == MediaDisplayType::playlists) {
        auto* playlist = std::any_cast<Playlist>(&item);
        if (!playlist) return;
        pushScreen(std::make_shared<MediaListVC>(MediaDisplayType::playlists, std::nullopt, std::nullopt, *playlist,
                                                 std::vector<DisplayMediaItem>{}, std::nullopt));
        return;
    }
    auto* group = std::any_cast<DisplayMediaItemGroup>(&item);
    if (!group) return;
    pushScreen(std::make_shared<MediaListVC>(section.displayType, std::nullopt, *group, std::nullopt,
                                             std::vector<DisplayMediaItem>{}, std::nullopt));
}

void HomeVC::showAll(MediaDisplayType displayType) {
    // Playlists and the group rows after it open a list of entries; the media rows before it go
    // straight to a MediaListVC.
    if (rawValue(displayType) >= rawValue(MediaDisplayType::playlists)) {
        registerMediaTypeListInterfaceFiles();
        auto storyboard = UIStoryboard::named("MediaTypeListVC");
        auto list = storyboard ? std::dynamic_pointer_cast<MediaTypeListVC>(storyboard->instantiateInitialViewController())
                               : nullptr;
        if (!list) return;
        list->displayType = displayType;
        pushScreen(list);
        return;
    }
    pushScreen(std::make_shared<MediaListVC>(displayType, std::nullopt, std::nullopt, std::nullopt,
                                             std::vector<DisplayMediaItem>{}, std::nullopt));
}

void HomeVC::playRecentItem(std::optional<DisplayMediaItem> item) {
    if (isPlayerPresented) return;
    if (!item) return;
    // Raised before the starter runs, so a second call made meanwhile returns at the top. This
    // method does not lower it again.
    isPlayerPresented = true;
    playbackStarter()(shared(), *item);
}

void HomeVC::refreshCorvane() {
    CXLogger::info("[HomeVC] refreshCorvane");
    auto weak = weakSelf();
    HomeMediaFooterView::explainRescanOnce(
        [weak] {
            if (auto self = weak.lock()) self->rescanAllFiles();
        },
        [weak] {
            if (auto self = weak.lock()) self->refreshControl()->endRefreshing();
        });
}

void HomeVC::rescanAllFiles() {
    CXLogger::info("[HomeVC] rescanAllFiles");
    auto weak = weakSelf();
    // Queued before the busy check below, so the spinner goes away after 0.6 seconds even when no
    // scan starts.
    DispatchQueue::main()->asyncAfter(0.6, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->refreshControl()->endRefreshing();
        self->refreshControl()->removeFromSuperview();
    });
    auto& scrapper = MediaScrapper::shared();
    // A scrape in progress, a pending file source refresh or an item still syncing is each enough
    // to skip the scan.
    if (scrapper.isScrapping || !scrapper.refreshingFileSourceTargetList->isEmpty() ||
        SyncEngine::shared().syncingItemCount() > 0)
        return;
    scrapper.scrapeFailedVideoFiles([weak] {
        if (auto self = weak.lock()) self->didFinishScrapeFailedVideoFiles();
    });
}

void HomeVC::didFinishScrapeFailedVideoFiles() {
    CXLogger::info("[HomeVC] Scrape Failed Video File Finished");
    auto& store = LocalDBManager::shared();
    store.clearAllDirtyMediaItems(true);
    auto sources = store.fetchAvailableFileSources();
    // The dirty items are already cleared by now, so a failed read of the sources ends the rescan
    // with that step done and nothing refreshed.
    if (!sources.ok()) return;
    for (const auto& source : *sources) MediaScrapper::shared().refreshMediaItemFiles(source, std::nullopt, std::nullopt);
}
