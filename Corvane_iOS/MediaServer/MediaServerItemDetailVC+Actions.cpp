// The page's actions: playback on either engine, the watched and favourite changes and the
// reload after them, the bar-button menu with its mark sheets, the download sheets and the
// version collection, the playlist button and the overview toggle.
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDownload.h"
#include "Corvane_iOS/MediaServer/MediaServerItemMenu.h"
#include "Corvane_iOS/MediaServer/MediaServerPlaylistAddVC.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UIStoryboard.h"

namespace {

using T = MediaServerItemType;

// Turns taps on the detail page into playback, server requests, sheets and downloads. Many actions
// first settle their target by looking up the current episode, season or movie id in the loaded
// lists, and fall back to the page's own item. A successful watched or favourite change goes
// through changeFinished to detailStateDidChange, which reloads in the background, one run at a
// time, and then tells the opener. Callbacks hold the page weakly, and fetches that block run away
// from the main thread. The lookup here returns a pointer into the searched list, valid only until
// that list changes.
const MediaServerItem* findById(const std::vector<MediaServerItem>& list, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& item : list)
        if (item.id == *id) return &item;
    return nullptr;
}

// True for the series itself as well as for a season or an episode, since any of them can open the
// page with seasons and episodes. A missing item counts as neither series nor collection.
bool isSeriesKind(const std::optional<MediaServerItem>& item) {
    return item && (item->type == T::Series || item->type == T::Season || item->type == T::Episode);
}
bool isCollection(const std::optional<MediaServerItem>& item) { return item && item->type == T::PlexMovieCollection; }

} // namespace

// Where a sheet shows as a popover: from the page's top right corner, without an arrow.
void MediaServerItemDetailVC::anchorAtTopRight(UIViewController& sheet) {
    // Has to run before the sheet is presented: on an iPad, UIKit raises an exception for an
    // action sheet that has no anchor. Where the sheet has no popover controller there is nothing
    // to anchor and the call does nothing.
    auto popover = std::dynamic_pointer_cast<UIPopoverPresentationController>(sheet.popoverPresentationController());
    if (!popover) return;
    const CGRect bounds = view()->bounds();
    popover->sourceView = view();
    // An empty rectangle at the corner, so in a view 1024 wide with its origin at zero the anchor
    // is the point (1024, 0).
    popover->sourceRect = CGRect{{bounds.maxX(), bounds.minY()}, {0, 0}};
    popover->permittedArrowDirections = 0;
}

// The Emby side wins: when its provider is set, the Plex one is passed as null, so code that gets
// this struct has at most one client to talk to.
MediaServerClients MediaServerItemDetailVC::clients() const {
    return {mediaServerFileProvider, mediaServerFileProvider ? nullptr : plexServerFileProvider, mediaServerType};
}

// ---- Playback ---------------------------------------------------------------------------------

std::optional<std::pair<MediaServerItem, std::vector<MediaServerItem>>> MediaServerItemDetailVC::playTarget() const {
    // Without loaded details there is no target, and play() then does nothing.
    if (!mediaServerItemDetail) return std::nullopt;
    auto pick = [](const std::vector<MediaServerItem>& list, const std::optional<std::string>& id)
        -> std::optional<std::pair<MediaServerItem, std::vector<MediaServerItem>>> {
        // Returns the item to start with and the whole list to play on through. For the list a, b,
        // c with current id b the result is b with all three; with a missing or unknown id it is a
        // with all three. An empty list gives no target.
        if (list.empty()) return std::nullopt;
        const auto* chosen = findById(list, id);
        return std::make_pair(chosen ? *chosen : list.front(), list);
    };
    if (mediaServerItemDetail->type == T::Series) return pick(episodesList, currentEpisodeId);
    if (mediaServerItemDetail->type == T::PlexMovieCollection) return pick(moviesList, currentMovieId);
    // Any other type, a single season or episode record included, plays as a list of one.
    return std::make_pair(*mediaServerItemDetail, std::vector<MediaServerItem>{*mediaServerItemDetail});
}

// The version picked on the page goes first, then the target's first source. An empty result is
// possible and is passed on to the player as it is.
std::optional<MediaServerMediaSource> MediaServerItemDetailVC::playSource(const MediaServerItem& target) const {
    if (selectedMediaSource) return selectedMediaSource;
    if (!target.mediaSources.empty()) return target.mediaSources.front();
    return std::nullopt;
}

void MediaServerItemDetailVC::play() {
    std::shared_ptr<VideoPlayerVC> player;
    // The engine is asked once and remembered, so both branches below act on the same answer.
    const bool core = PlayLauncher::usesCoreEngine();
    if (!core) {
        auto board = UIStoryboard::named("Player");
        if (board) player = std::dynamic_pointer_cast<VideoPlayerVC>(board->instantiateViewController(VideoPlayerVC::identifier));
        // Checked before the target is worked out: if the player screen cannot be created, nothing
        // is presented.
        if (!player) return;
    }
    auto chosen = playTarget();
    if (!chosen) return;
    // Copies, because the presentation ends later and a reload may have replaced the page's lists
    // by then.
    const MediaServerItem target = chosen->first;
    const std::vector<MediaServerItem> list = chosen->second;
    if (core) {
        PlayLauncher::shared().startPlayMediaServerItem(shared(), false, target, playSource(target),
                                                        mediaServerFileProvider, plexServerFileProvider, list);
        return;
    }
    auto weak = weakSelf();
    std::weak_ptr<VideoPlayerVC> weakPlayer = player;
    // Playback starts in the completion, once the player is on screen. The player is held weakly
    // here, so this closure does not keep it alive if it is closed early.
    present(player, true, [weak, weakPlayer, target, list] {
        auto self = weak.lock();
        auto shownPlayer = weakPlayer.lock();
        if (self && shownPlayer) self->playInPresentedPlayer(*shownPlayer, target, list);
    });
}

void MediaServerItemDetailVC::playInPresentedPlayer(VideoPlayerVC& player, const MediaServerItem& item,
                                                    const std::vector<MediaServerItem>& list) {
    if (selectedMediaSource)
        for (size_t i = 0; i < mediaServerMediaSourceList.size(); ++i)
            if (mediaServerMediaSourceList[i].id == selectedMediaSource->id) {
                // The player is told the position of the chosen version in the page's list,
                // matched by id, before it starts the item. With versions x, y, z and y chosen it
                // gets 1; without a match its index is left alone.
                player.lastMediaServerMediaSourceIndex = int(i);
                break;
            }
    player.playMediaServerItem(item, playSource(item), mediaServerFileProvider, plexServerFileProvider, list);
}

// ---- Watched and favourite changes ------------------------------------------------------------

void MediaServerItemDetailVC::setPlayed(bool played, const std::optional<MediaServerItem>& item) {
    // Skips items already in the wanted state, which saves a request and the reload that would
    // follow it.
    if (!item || item->isPlayed == played) return;
    sendPlayed(item->id, played);
}

// Sends the change without comparing it to the current state; callers that need that check go
// through setPlayed.
void MediaServerItemDetailVC::sendPlayed(const std::string& itemId, bool played) {
    const auto c = clients();
    if (!c.emby && !c.plex) return;
    auto weak = weakSelf();
    // Shown before the request: a client without a base URL or user id answers at once.
    ProgressHUD::show();
    MediaServerItemActions::sendPlayed(c, itemId, played, [weak](std::optional<NSError> error) {
        // If the page has gone by the time the answer arrives, nobody else would take the progress
        // display down, so it is dismissed here.
        if (auto self = weak.lock()) self->playedChangeFinished(error);
        else ProgressHUD::dismiss();
    });
}

void MediaServerItemDetailVC::playedChangeFinished(std::optional<NSError> error) {
    changeFinished(error, MediaServerDetailStateChangedType::watched);
}

void MediaServerItemDetailVC::favoriteChangeFinished(std::optional<NSError> error) {
    changeFinished(error, MediaServerDetailStateChangedType::favorite);
}

// Common end of both kinds of change. On success the progress display stays up, because the reload
// still has to run; startChangeReload takes it down.
void MediaServerItemDetailVC::changeFinished(const std::optional<NSError>& error, MediaServerDetailStateChangedType change) {
    // The clients report a refusing status as an error, so a refused change never reloads.
    if (error) {
        ProgressHUD::dismiss();
        CXLogger::error(error->localizedDescription(), false);
        return;
    }
    auto weak = weakSelf();
    // Goes through the main queue because detailStateDidChange insists on it, whichever queue the
    // client answered on.
    DispatchQueue::main()->async([weak, change] {
        if (auto self = weak.lock()) self->detailStateDidChange(change);
        else ProgressHUD::dismiss();
    });
}

void MediaServerItemDetailVC::detailStateDidChange(MediaServerDetailStateChangedType change) {
    dispatchPrecondition(DispatchPredicate::onQueue(DispatchQueue::main()));
    // Changes that arrive while a reload runs share one more reload after it: parallel reloads
    // would all write the page's lists. Each change is still told to the opener once.
    pendingChanges_.push_back(change);
    // The change is already stored at this point, so a running reload picks it up when it ends.
    if (!changeReloadRunning_) startChangeReload();
}

// Example: change A starts a reload, and B and C arrive while it runs. When A's reload is over, A
// is told to the opener and a second reload starts for B and C together. Main queue only, as the
// flag, the counter and the pending list have no lock.
void MediaServerItemDetailVC::startChangeReload() {
    changeReloadRunning_ = true;
    ++runningLoads_;
    auto told = std::move(pendingChanges_);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before new
    // changes are collected in it.
    pendingChanges_.clear();
    auto weak = weakSelf();
    DispatchQueue::global()->async([weak, told] {
        if (auto self = weak.lock()) {
            // The strong pointer taken above keeps the page alive for as long as this load runs on
            // the background queue.
            self->loadDetail(false);
            self->reloadUI(true);
        }
        // After the redraw queued by reloadUI, on the queue where the opener's lists live.
        DispatchQueue::main()->async([weak, told] {
            auto self = weak.lock();
            if (!self) return;
            // Balances the increment made when the reload was started. A chained reload counts
            // itself again.
            --self->runningLoads_;
            for (auto change : told)
                if (self->stateChanged) self->stateChanged(change);
            ProgressHUD::dismiss();
            // Looks at the pending list after the opener has been told, so a change raised from
            // inside stateChanged is not lost. The running flag stays true across a chained reload
            // and is cleared only when nothing is waiting.
            if (!self->pendingChanges_.empty()) self->startChangeReload();
            else self->changeReloadRunning_ = false;
        });
    });
}

std::optional<MediaServerItem> MediaServerItemDetailVC::seasonWithEpisodes() const {
    const auto* season = findById(seasonsList, currentSeasonId);
    // A season whose child count is missing or 0 is treated as if none were selected, so the
    // callers fall back to another target.
    if (season && season->childCount.value_or(0) >= 1) return *season;
    return std::nullopt;
}

void MediaServerItemDetailVC::addFavStatusAction(UIControl*) {
    auto target = mediaServerItemDetail;
    // On a series page the heart belongs to the selected episode. The season is not considered,
    // and without a selected episode the page's own item is used.
    if (isSeriesKind(mediaServerItemDetail))
        if (const auto* episode = findById(episodesList, currentEpisodeId)) target = *episode;
    const auto c = clients();
    if (!target || !c.emby) return; // Plex has no favourites
    auto weak = weakSelf();
    ProgressHUD::show();
    // Works as a toggle: a value of true is sent as false, and anything else is sent as true.
    MediaServerItemActions::sendFavorite(c, target->id, target->isFavorite != true, [weak](std::optional<NSError> error) {
        if (auto self = weak.lock()) self->favoriteChangeFinished(error);
        else ProgressHUD::dismiss();
    });
}

void MediaServerItemDetailVC::markPlayedStatusAction(UIControl*) {
    auto target = mediaServerItemDetail;
    if (isSeriesKind(mediaServerItemDetail)) {
        // The assignments run from general to specific, so a selected episode overrides the
        // season, which overrides the page's item. Swapping the two lines would mark a whole
        // season when one episode was meant.
        if (auto season = seasonWithEpisodes()) target = season;
        if (const auto* episode = findById(episodesList, currentEpisodeId)) target = *episode;
    } else if (isCollection(mediaServerItemDetail)) {
        if (const auto* movie = findById(moviesList, currentMovieId)) target = *movie;
    }
    if (!target) return;
    // Sends the opposite of the current state, so the comparison in setPlayed would add nothing
    // here.
    sendPlayed(target->id, target->isPlayed != true);
}

// ---- Menu and mark sheets ---------------------------------------------------------------------

std::shared_ptr<UIMenu> MediaServerItemDetailVC::moreMenu() {
    using E = MediaServerItemMenuEntry;
    auto weak = weakSelf();
    // The weak pointer is stored in each action, so a menu kept by the bar button does not keep
    // the page alive. The run functions get the page as an argument and capture nothing
    // themselves.
    auto entry = [&](const char* titleKey, const char* symbol, std::function<void(MediaServerItemDetailVC&)> run) {
        return UIAction::make(localized(titleKey), symbol, 0u, [weak, run](UIAction&) {
            if (auto self = weak.lock()) run(*self);
        });
    };
    return UIMenu::make(
        "", {entry(look(E::download).titleKey, look(E::download).symbol, [](auto& self) { self.downloadAction(); }),
             entry(look(E::markAsWatched).titleKey, look(E::markAsWatched).symbol,
                   [](auto& self) { self.showMarkWatchedSheet(); }),
             entry(look(E::markAsUnwatched).titleKey, look(E::markAsUnwatched).symbol,
                   [](auto& self) { self.showMarkUnwatchedSheet(); }),
             entry("Menu.Share", "square.and.arrow.up", [](auto& self) { self.shareAction(); })});
}

void MediaServerItemDetailVC::showMarkWatchedSheet() { showMarkSheet(true); }
void MediaServerItemDetailVC::showMarkUnwatchedSheet() { showMarkSheet(false); }

void MediaServerItemDetailVC::showMarkSheet(bool played) {
    const bool series = isSeriesKind(mediaServerItem);
    // A single item offers no choice of scope, so it is marked at once without a sheet.
    if (!series && !isCollection(mediaServerItem)) {
        setPlayed(played, mediaServerItemDetail);
        return;
    }
    // Forms the first half of the text keys. Marking as watched with the entry CurrentSeason looks
    // up "MediaItemDetail.MarkAsWatched.CurrentSeason".
    const std::string form = played ? "MediaItemDetail.MarkAsWatched." : "MediaItemDetail.MarkAsUnwatched.";
    auto sheet = UIAlertController::make(localized(played ? "Menu.MarkAsWatched" : "Menu.MarkAsUnwatched"), std::nullopt,
                                         UIAlertController::Style::actionSheet);
    auto weak = weakSelf();
    auto entry = [&](const std::string& key, void (MediaServerItemDetailVC::*run)(bool)) {
        sheet->addAction(UIAlertAction::make(localized(form + key), UIAlertAction::Style::defaultStyle,
                                             [weak, run, played](UIAlertAction&) {
                                                 if (auto self = weak.lock()) ((*self).*run)(played);
                                             }));
    };
    if (series) {
        // The entry for one episode appears only while one is selected; the season entry is always
        // there for a series.
        if (currentEpisodeId) entry("SelectedEpisode", &MediaServerItemDetailVC::markSelectedEpisode);
        entry("CurrentSeason", &MediaServerItemDetailVC::markCurrentSeason);
    } else {
        if (currentMovieId) entry("SelectedMovie", &MediaServerItemDetailVC::markSelectedMovie);
        entry("AllMovies", &MediaServerItemDetailVC::markAllMovies);
    }
    sheet->addAction(UIAlertAction::make(localized("Menu.Cancel"), UIAlertAction::Style::cancel));
    sheet->view()->setTintColor(UIColor::named("AccentColor"));
    anchorAtTopRight(*sheet);
    present(sheet, true);
}

void MediaServerItemDetailVC::markSelectedEpisode(bool played) {
    // Falls back from the episode to its season and then to the page's item, for instance when the
    // list no longer holds the episode selected as the sheet opened.
    if (const auto* episode = findById(episodesList, currentEpisodeId)) return setPlayed(played, *episode);
    if (auto season = seasonWithEpisodes()) return setPlayed(played, season);
    setPlayed(played, mediaServerItemDetail);
}

void MediaServerItemDetailVC::markCurrentSeason(bool played) {
    // When no season with episodes is selected, the mark goes to the page's own item, which may be
    // the whole series.
    if (auto season = seasonWithEpisodes()) return setPlayed(played, season);
    setPlayed(played, mediaServerItemDetail);
}

void MediaServerItemDetailVC::markSelectedMovie(bool played) {
    if (const auto* movie = findById(moviesList, currentMovieId)) return setPlayed(played, *movie);
    setPlayed(played, mediaServerItemDetail);
}

void MediaServerItemDetailVC::markAllMovies(bool played) {
    // Loops over a copy, so the loop does not depend on the page's list staying unchanged. Each
    // movie not yet in the wanted state gets its own request, and the reloads that follow are
    // merged in detailStateDidChange.
    const auto movies = moviesList;
    for (const auto& movie : movies) setPlayed(played, movie);
}

// ---- Downloads --------------------------------------------------------------------------------

void MediaServerItemDetailVC::downloadAction() {
    // First step of a chain: the disclaimer, then the permission, then the choice of what to
    // download. Each step starts the next from its callback, so a user who does not get past the
    // disclaimer triggers no request.
    auto weak = weakSelf();
    MediaServerItemDownload::afterDisclaimer([weak] {
        if (auto self = weak.lock()) self->checkDownloadPermission();
    });
}

void MediaServerItemDetailVC::checkDownloadPermission() {
    auto emby = mediaServerFileProvider;
    // The permission question exists only for the Emby client; without one the options are shown
    // directly.
    if (!emby) return showDownloadOptions();
    auto weak = weakSelf();
    emby->getUserInfo([weak](std::optional<EmbyMediaServerUserInfo> user, std::optional<NSError>) {
        // Only an explicit "no" forbids; a failed or silent answer lets the download go on.
        if (user && user->policy && user->policy->enableContentDownloading == false) {
            // The answer may arrive on another queue, while an alert has to be shown from the main
            // one. The alert does not need the page, so it appears even if the page has been
            // closed.
            DispatchQueue::main()->async([] {
                CXAlert::show(std::nullopt, localized("DownloadManager.UI.alert.NoPermission"), CXAlertType::info,
                              std::nullopt, std::nullopt, std::nullopt, false);
            });
            return;
        }
        if (auto self = weak.lock()) self->showDownloadOptions();
    });
}

// Each entry pairs a text key with the member function it runs. The cancel entry is added here, so
// callers do not list it.
void MediaServerItemDetailVC::presentDownloadSheet(
    const std::vector<std::pair<std::string, void (MediaServerItemDetailVC::*)()>>& entries) {
    auto sheet = UIAlertController::make(localized("Menu.Download"), std::nullopt, UIAlertController::Style::actionSheet);
    auto weak = weakSelf();
    // The initialiser run = run is needed because C++17 does not let a lambda capture a structured
    // binding by its name.
    for (const auto& [key, run] : entries)
        sheet->addAction(UIAlertAction::make(localized(key), UIAlertAction::Style::defaultStyle,
                                             [weak, run = run](UIAlertAction&) {
                                                 if (auto self = weak.lock()) ((*self).*run)();
                                             }));
    sheet->addAction(UIAlertAction::make(localized("MediaItemDetail.Download.Cancel"), UIAlertAction::Style::cancel));
    sheet->view()->setTintColor(UIColor::named("AccentColor"));
    anchorAtTopRight(*sheet);
    present(sheet, true);
}

void MediaServerItemDetailVC::showEpisodeDownloadMenu() {
    std::vector<std::pair<std::string, void (MediaServerItemDetailVC::*)()>> entries;
    // The selected-episode entry works on the versions loaded for the page, while the other two
    // fetch the sources of each episode first.
    if (currentEpisodeId)
        entries.emplace_back("MediaItemDetail.Download.SelectedEpisode", &MediaServerItemDetailVC::downloadCurrentVersion);
    entries.emplace_back("MediaItemDetail.Download.UnwatchedEpisodes", &MediaServerItemDetailVC::downloadUnwatchedEpisodes);
    entries.emplace_back("MediaItemDetail.Download.AllEpisodes", &MediaServerItemDetailVC::downloadAllEpisodes);
    presentDownloadSheet(entries);
}

void MediaServerItemDetailVC::showCollectionDownloadMenu() {
    std::vector<std::pair<std::string, void (MediaServerItemDetailVC::*)()>> entries;
    if (currentMovieId)
        entries.emplace_back("MediaItemDetail.Download.SelectedMovie", &MediaServerItemDetailVC::downloadCurrentVersion);
    entries.emplace_back("MediaItemDetail.Download.AllMovieSeries", &MediaServerItemDetailVC::downloadAllMovies);
    presentDownloadSheet(entries);
}

// Two or more versions open a choice, a single one is handed over directly, and with none the call
// ends without doing anything.
void MediaServerItemDetailVC::downloadCurrentVersion() {
    if (mediaServerMediaSourceList.size() >= 2) selectVersionToDownload();
    else if (mediaServerMediaSourceList.size() == 1) downloadMediaSource(mediaServerMediaSourceList.front());
}

void MediaServerItemDetailVC::selectVersionToDownload() {
    // versionSheet takes an item, so the loaded versions travel in an otherwise default one; its
    // other fields mean nothing here.
    MediaServerItem versions;
    versions.mediaSources = mediaServerMediaSourceList;
    MediaServerItemDownload::versionSheet(versions, *this, UIAlertController::Style::alert);
}

void MediaServerItemDetailVC::downloadMediaSource(const MediaServerMediaSource& source) {
    MediaServerItemDownload::handOver(source);
}

void MediaServerItemDetailVC::downloadUnwatchedEpisodes() {
    std::vector<MediaServerItem> unwatched;
    for (const auto& episode : episodesList)
        if (episode.isPlayed == false) unwatched.push_back(episode);
    // Goes by the list as loaded on the page, so it covers those episodes and not necessarily the
    // ones of other seasons.
    loadMediaSources(unwatched);
}

void MediaServerItemDetailVC::downloadAllEpisodes() { loadMediaSources(episodesList); }
void MediaServerItemDetailVC::downloadAllMovies() { loadMediaSources(moviesList); }

void MediaServerItemDetailVC::loadMediaSources(const std::vector<MediaServerItem>& items) {
    ProgressHUD::show();
    auto c = clients();
    auto weak = weakSelf();
    // Items, clients and the page pointer are captured by value, because the worker runs on after
    // this function has returned. It waits on each answer, so it must not run on the main queue or
    // on one that delivers the answers.
    getMediaSourcesQueue->async([items, c, weak] {
        // Written by one fetch completion at a time: the worker waits for each.
        std::vector<MediaServerMediaSource> collected;
        bool several = false;
        auto take = [&](const std::optional<MediaServerItem>& record) {
            if (!record || record->mediaSources.empty()) return;
            // Takes the first version of each item and merely notes whether any item had more.
            // Three episodes with 1, 2 and 1 versions give three sources and several = true. A
            // failed fetch or a record without sources is left out.
            collected.push_back(record->mediaSources.front());
            several = several || record->mediaSources.size() > 1;
        };
        for (const auto& item : items) {
            if (!c.emby && !c.plex) continue;
            auto group = DispatchGroup::make();
            group->enter();
            // The completions refer to locals of this worker, which is sound only because of the
            // wait below. The group is captured by value, so it still exists while leave() runs.
            if (c.emby)
                c.emby->getItem(item.id, [&, group](std::optional<MediaServerItem> record, std::optional<NSError>) {
                    take(record);
                    group->leave();
                });
            else
                c.plex->getItemMetadata(item.id, [&, group](std::optional<MediaServerItem> record) {
                    take(record);
                    group->leave();
                });
            // Keeps the fetches strictly one after another, so the sources stay in list order and
            // the two results need no lock. Each completion has to reach leave(), or the worker
            // would stay here for good.
            group->wait();
        }
        DispatchQueue::main()->async([weak, collected, several] {
            if (auto self = weak.lock()) self->offerCollectedSources(collected, several);
            else ProgressHUD::dismiss();
        });
    });
}

void MediaServerItemDetailVC::offerCollectedSources(const std::vector<MediaServerMediaSource>& sources,
                                                    bool hasSeveralVersions) {
    // Asks first when an item had several versions, since only its first one was collected. The
    // progress display stays up behind the question: declining takes it down, and accepting goes
    // on to addDownloads.
    if (!hasSeveralVersions) return addDownloads(sources);
    auto weak = weakSelf();
    CXAlert::show(std::nullopt, localized("MediaItemDetail.DownloadVersionsAlert.Title"), CXAlertType::warning,
                  std::nullopt, std::nullopt, std::nullopt, true,
                  [weak, sources] {
                      if (auto self = weak.lock()) self->addDownloads(sources);
                  },
                  [] { ProgressHUD::dismiss(); });
}

void MediaServerItemDetailVC::addDownloads(const std::vector<MediaServerMediaSource>& sources) {
    ProgressHUD::show();
    // Signed, so that the difference below is plain signed arithmetic, and captured by value
    // because the manager may answer later.
    const int64_t handed = int64_t(sources.size());
    CXDataTaskManager::shared()->append(sources, [handed](std::vector<MediaServerMediaSource> queued) {
        ProgressHUD::dismiss();
        // Compares what was accepted with what was handed over. With 5 handed and 3 queued, the
        // error text reports 2.
        if (int64_t(queued.size()) == handed) return ProgressHUD::showSuccess(localized("DownloadCenter.Added.Title"));
        ProgressHUD::showError(
            ModelSupport::formatted(localized("DownloadCenter.Added.Error"), {handed - int64_t(queued.size())}));
    });
}

// ---- Playlist and overview --------------------------------------------------------------------

void MediaServerItemDetailVC::addToPlaylist() {
    auto target = mediaServerItemDetail;
    if (isSeriesKind(mediaServerItem)) {
        // Season first, then episode, so the more specific choice wins. Unlike the watched marks,
        // a season counts here even without a known number of episodes.
        if (const auto* season = findById(seasonsList, currentSeasonId)) target = *season;
        if (const auto* episode = findById(episodesList, currentEpisodeId)) target = *episode;
    } else if (isCollection(mediaServerItem)) {
        if (const auto* movie = findById(moviesList, currentMovieId)) target = *movie;
    }
    if (!target) return;
    auto picker = std::make_shared<MediaServerPlaylistAddVC>();
    // The picker gets its item and client before it is presented, so both are in place when its
    // view appears.
    picker->selectedMediaItem = target;
    picker->plexServerFileProvider = plexServerFileProvider;
    present(picker, true);
}

void MediaServerItemDetailVC::playAction(UIControl*) { play(); }
void MediaServerItemDetailVC::addToPlaylistAction(UIControl*) { addToPlaylist(); }

void MediaServerItemDetailVC::overviewExpandBtnAction(UIControl* sender) {
    if (!sender) return;
    // The button's selected state is the one record of whether the text is expanded; it is flipped
    // first, and the line count then follows it.
    sender->setSelected(!sender->isSelected());
    auto label = overviewLabel.lock();
    if (!label) return;
    label->setNumberOfLines(sender->isSelected() ? requiredLineCount(*label) : kMaxOverviewLines);
}

// ---- Share ------------------------------------------------------------------------------------

void MediaServerItemDetailVC::shareAction() {
    std::string text = localized("ShareApp.Title");
    // Falls back to an empty name, so sharing also works before the details are loaded.
    const std::string name = mediaServerItemDetail ? mediaServerItemDetail->name : std::string();
    // The name goes in as plain text, never read as a format.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
    const auto link = URL::string(MediaDetailVC::shareLink());
    std::optional<URL> poster;
    // The suffix starts with an ampersand, so the image address is expected to contain a query
    // already. If the result does not form a URL, there is simply no poster.
    if (mediaServerItemDetail && mediaServerItemDetail->primaryImage)
        poster = URL::string(*mediaServerItemDetail->primaryImage + "&maxWidth=400");
    auto weak = weakSelf();
    ProgressHUD::show();
    DispatchQueue::global()->async([weak, text, link, poster] {
        // The app icon is the fallback: it is replaced only when the poster is both fetched and
        // decoded.
        auto image = UIImage::named("app_icon_clear");
        if (poster) {
            auto fetched = DispatchGroup::make();
            fetched->enter();
            ImageDownloader::shared().retrieveImage({poster->absoluteString(), *poster}, [&, fetched](Result<Data> bytes) {
                if (!bytes) CXLogger::error("Error: " + bytes.error().localizedDescription());
                else if (auto picture = UIImage::fromData(*bytes)) image = picture;
                fetched->leave();
            });
            // The completion writes to the local image by reference, so the worker waits here
            // until it has finished. The blocking is the reason this part runs on a background
            // queue.
            fetched->wait();
        }
        DispatchQueue::main()->async([weak, text, link, image] {
            // Dismissed before the page is checked, so the progress display also disappears when
            // the page was closed during the fetch.
            ProgressHUD::dismiss();
            auto self = weak.lock();
            if (!self) return;
            std::vector<UIActivityViewController::ActivityItem> items{text};
            // Icon, poster and link can each be absent; the text is the one item that is always
            // shared.
            if (image) items.emplace_back(image);
            if (link) items.emplace_back(*link);
            auto sheet = std::make_shared<UIActivityViewController>(std::move(items));
            sheet->excludedActivityTypes = {"postToFacebook", "postToTwitter", "postToWeibo", "message",
                                            "mail", "postToTencentWeibo", "airDrop", "postToVimeo"};
            sheet->completionWithItemsHandler = [](std::optional<std::string>, bool) {};
            self->anchorAtTopRight(*sheet);
            self->present(sheet, true);
        });
    });
}
