/*
 * Carries the player screen's requests to the app and to the playing layer. A change of entry only
 * raises the loading flag and writes a new index, while pausing, playing, skipping and closing
 * reach the layer through the weakly held coordinator. Each of these layer calls locks the
 * coordinator first and leaves the layer alone when it or its layer is gone. The end-credit time
 * is computed afresh on each call from the stored settings and the item.
 */
#include "KZPlayerUI/KZPlayerViewModel.h"

#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZDefaults.h"
#include "Platform/UIKit/UIViewController.h"

#include <cstdio>

KZPlayerViewModel::LoadingFlag& KZPlayerViewModel::LoadingFlag::operator=(bool value) {
    value_ = value;
    std::printf(">>> isLoadingPlayItem %s\n", value ? "true" : "false");
    // Flushed at once, so the line is not held back in a buffer when stdout is a pipe or a file.
    std::fflush(stdout);
    return *this;
}

KZPlayerViewModel::KZPlayerViewModel(std::optional<URL> url, std::string title,
                                     std::vector<SubtitleParam> subtitles, ListItems playlistItems,
                                     Versions playItemVersions)
    : url(std::move(url)), title(std::move(title)), subtitles(std::move(subtitles)),
      playlistItems(std::move(playlistItems)), playItemVersions(std::move(playItemVersions)) {
    // `this->` is needed where a parameter has the member's name: the bare name would mean the
    // parameter, already moved from.
    publishes(this->url, this->title, searchText, overview, posterImage, this->subtitles,
              currentPlayListItemIndex, this->playlistItems, currentPlayListItemVersionIndex,
              this->playItemVersions, currentSelectedAudioTrack, currentSelectedSubtitleTrack,
              isLandscapeUIMode, manuallyChangeToPortrait, manuallyChangeToLandscape, manualPauseTime);
}

std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> KZPlayerViewModel::liveCoordinator() const {
    return coordinator.lock();
}

bool KZPlayerViewModel::isLastPlayListItem() const {
    auto count = static_cast<int>(playlistItems.get().size());
    // The index starts at -1, so with an empty list `count - 1` would equal it; the lower bound on
    // the count rules that out.
    return count >= 2 && currentPlayListItemIndex.get() == count - 1;
}

bool KZPlayerViewModel::hasSeasonEpisodeInfo() const {
    auto items = playlistItems.get();
    if (items.size() < 2) return false;
    for (auto& item : items)
        if (item && item->listItemSeasonEpisode()) return true;
    return false;
}

bool KZPlayerViewModel::playNextItem() {
    auto count = static_cast<int>(playlistItems.get().size());
    if (count < 2) return false;
    // Raised before the index changes, so whoever reacts to the new index already finds loading
    // under way.
    isLoadingPlayItem = true;
    int next = currentPlayListItemIndex.get() + 1;
    // With three entries, index 2 gives 3 and wraps to 0; the initial -1 gives 0, the first entry.
    currentPlayListItemIndex.set(next >= count ? 0 : next);
    return true;
}

bool KZPlayerViewModel::playPreviousItem() {
    auto count = static_cast<int>(playlistItems.get().size());
    if (count < 2) return false;
    isLoadingPlayItem = true;
    int previous = currentPlayListItemIndex.get() - 1;
    // Both index 0 and the initial -1 fall below zero here and land on the last entry.
    currentPlayListItemIndex.set(previous < 0 ? count - 1 : previous);
    return true;
}

void KZPlayerViewModel::pause() {
    if (auto c = liveCoordinator(); c && c->playerLayer()) c->playerLayer()->pause();
}

void KZPlayerViewModel::play() {
    if (auto c = liveCoordinator(); c && c->playerLayer()) c->playerLayer()->play();
}

void KZPlayerViewModel::dismissPlayer() {
    if (auto c = liveCoordinator(); c && c->playerLayer()) c->playerLayer()->stop();
    if (auto nav = wrappedNavigationController.lock()) {
        // From the presenter, so that whatever the screen itself presents goes too.
        if (auto presenter = nav->presentingViewController())
            presenter->dismiss(true);
        else
            nav->dismiss(true);
    }
}

void KZPlayerViewModel::skip(int seconds) {
    auto c = liveCoordinator();
    if (!c || !c->playerLayer()) return;
    auto model = c->playerViewModel.lock();
    // The flag is read from the coordinator's own model; a coordinator without one does not block
    // the seek.
    if (model && model->isLoadingPlayItem) return;
    c->seek(c->playerLayer()->player()->playheadTime() + seconds);
}

std::optional<double> KZPlayerViewModel::endCreditTime(const TimeInfo& timeInfo) const {
    double total = static_cast<double>(timeInfo.total.get());
    std::optional<double> time;
    // The custom length wins over the item's own time, but needs a known total: 90 in a 3600
    // second item gives 3510, while a total of 0 falls through to the item's time.
    if (KZDefaults::boolForKey(SettingKeysLumora::enableCustomEndCreditTime, false) &&
        KZDefaults::doubleForKey(SettingKeysLumora::customEndCreditTime, 0) > 0 && total > 0)
        time = total - KZDefaults::doubleForKey(SettingKeysLumora::customEndCreditTime, 0);
    else if (mediaItemEndCreditTime && *mediaItemEndCreditTime > 0)
        time = mediaItemEndCreditTime;
    // A custom length longer than the item would put the credits before its start, where the
    // automatic skip would fire at once; that is no end-credit time.
    if (time && *time <= 0) return std::nullopt;
    return time;
}
