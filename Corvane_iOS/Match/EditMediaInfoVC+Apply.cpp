// What a choice in the match editor writes, the carry-over of a show to the title's other
// files, and the notifications that tell the rest of the app.
#include "Corvane_iOS/Match/EditMediaInfoVC.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/ProgressHUD.h"

#include <algorithm>
#include <memory>
#include <mutex>

// Sends the same item twice because the two notifications carry it under different keys: "object"
// for the first, "newDisplayMediaItem" for the second. An observer has to read the key that
// belongs to its notification.
void EditMediaInfoVC::postMediaChanged(const DisplayMediaItem& item) {
    auto center = NotificationCenter::defaultCenter();
    center->post(kMediaMetadataChanged, nullptr, {{"object", item}});
    center->post(kMediaItemUpdated, std::make_shared<std::string>(), {{"newDisplayMediaItem", item}});
}

// Common end of the reset, movie and show paths, reached on the main queue with what the store
// answered. An empty item leaves the screen open under the alert and posts nothing.
void EditMediaInfoVC::finishEditing(const std::optional<DisplayMediaItem>& item, bool dismissHUD) {
    if (!item) {
        // The item went meanwhile: nothing was written, so the user is told and may cancel.
        ProgressHUD::dismiss();
        CXAlert::show(localized("EditInfo.ErrorData.Title"), localized("EditInfo.ErrorData.Msg"), CXAlertType::error);
        return;
    }
    // False comes from resetToRawData, which puts up no progress display of its own.
    if (dismissHUD) ProgressHUD::dismiss();
    postMediaChanged(*item);
    dismiss(true);
}

void EditMediaInfoVC::resetToRawData() {
    if (!displayMediaItem) return;
    auto weak = weakSelf();
    LocalDBManager::shared().clearMatch(displayMediaItem->mediaItemID, [weak](std::optional<DisplayMediaItem> item) {
        DispatchQueue::main()->async([weak, item] {
            if (auto s = weak.lock()) s->finishEditing(item, false);
        });
    });
}

// Two steps in a row: fetch the movie's details, then write them. The item's ID is a parameter, so
// the write goes to the item that was tapped whatever the screen holds by then. Closing the screen
// does not stop the write; what falls away is finishEditing, and with it the notifications.
void EditMediaInfoVC::applyMovieMatch(const TMDBSearchResult& result, const UUID& mediaItemID) {
    ProgressHUD::show();
    auto weak = weakSelf();
    ScrapperServerApiV2::shared()->getMovieInfo(result.id, [weak, mediaItemID](std::optional<TMDBMovieInfo> movie) {
        if (!movie) {
            DispatchQueue::main()->async([] {
                ProgressHUD::dismiss();
                CXAlert::show(std::nullopt, localized("EditInfo.ErrorData.Title"), CXAlertType::error);
            });
            return;
        }
        LocalDBManager::shared().applyMovieMatch(mediaItemID, *movie, true, [weak](std::optional<DisplayMediaItem> item) {
            DispatchQueue::main()->async([weak, item] {
                if (auto s = weak.lock()) s->finishEditing(item, true);
                else ProgressHUD::dismiss();
            });
        });
    });
}

// Confirms the season and episode held in `infos` for this show, so a show that was not opened
// first is ignored. The pick is copied because both the store's write and the background
// carry-over outlive this call.
void EditMediaInfoVC::applyTVMatch(const TMDBSearchResult& result) {
    auto found = infos.find(result.id);
    if (found == infos.end() || !displayMediaItem) return;
    const TVInfoPickModel pick = found->second;
    const UUID id = displayMediaItem->mediaItemID;
    ProgressHUD::show();
    auto weak = weakSelf();
    LocalDBManager::shared().applyTVMatch(id, pick.info, pick.seasonNumber, pick.episodeNumber, true, false,
                                          [weak](std::optional<DisplayMediaItem> item) {
                                              DispatchQueue::main()->async([weak, item] {
                                                  if (auto s = weak.lock()) s->finishEditing(item, true);
                                                  else ProgressHUD::dismiss();
                                              });
                                          });
    // Started without waiting for the write above, and on a global queue because the function
    // blocks on semaphores.
    DispatchQueue::global()->async([id, pick] { applyTVMatchToSameTitleItems(id, pick); });
}

// Matches the title's other files to the same show, one after another, each keeping its own season
// and episode number. It must not run on the main queue, as it waits for each answer. With season
// 1 loaded and files from seasons 1, 1 and 2, it writes two files, posts once, fetches season 2,
// writes the third and posts again.
void EditMediaInfoVC::applyTVMatchToSameTitleItems(UUID mediaItemID, TVInfoPickModel pick) {
    auto& store = LocalDBManager::shared();
    auto listed = store.fetchSameTitleMediaItems(mediaItemID);
    if (!listed || listed->empty()) return;
    std::vector<int64_t> fetchedSeasons;
    if (pick.info.allSeasons)
        for (const auto& season : *pick.info.allSeasons)
            if (std::find(fetchedSeasons.begin(), fetchedSeasons.end(), season.seasonNumber) == fetchedSeasons.end())
                fetchedSeasons.push_back(season.seasonNumber);
    TMDBTVInfo show = pick.info;
    int64_t groupSeason = listed->front().seasonNumber;
    // Written by the store's completions and read here only after each wait.
    auto lastRefreshed = std::make_shared<std::optional<DisplayMediaItem>>();
    // Posts one refreshed item for a whole season group instead of one per file. The item is
    // copied before the hop to the main queue, since the loop goes on changing the shared value.
    auto postLast = [lastRefreshed] {
        if (!*lastRefreshed) return;
        auto item = **lastRefreshed;
        DispatchQueue::main()->async([item] { postMediaChanged(item); });
    };
    for (const auto& file : *listed) {
        // A file already on this show keeps the season and episode it has.
        if (file.tvInfoTmdbId && *file.tvInfoTmdbId == show.id) continue;
        // A change of season closes a group, so files of one season share a post when the list has
        // them side by side.
        if (file.seasonNumber != groupSeason) {
            postLast();
            groupSeason = file.seasonNumber;
        }
        if (std::find(fetchedSeasons.begin(), fetchedSeasons.end(), file.seasonNumber) == fetchedSeasons.end()) {
            // Noted before the answer is known, so a season that fails to load is asked for once,
            // not again for each of its files. Those files are still written, without that
            // season's details.
            fetchedSeasons.push_back(file.seasonNumber);
            DispatchSemaphore answered;
            std::optional<TMDBTVSeasonsInfo> season;
            ScrapperServerApiV2::shared()->getTVInfoWithSeasonNumber(show.id, file.seasonNumber, false,
                                                                    [&](std::optional<TMDBTVInfo> info) {
                                                                        if (info) season = info->currentSeason;
                                                                        answered.signal();
                                                                    });
            answered.wait();
            if (season) {
                if (!show.allSeasons) show.allSeasons.emplace();
                show.allSeasons->push_back(*season);
            }
        }
        auto written = std::make_shared<DispatchSemaphore>();
        store.applyTVMatch(file.id, show, file.seasonNumber, file.episodeNumber, true, true,
                           [lastRefreshed, written](std::optional<DisplayMediaItem> item) {
                               if (item) *lastRefreshed = item;
                               written->signal();
                           });
        // Holds the next write back until this one is answered, which also makes `lastRefreshed`
        // readable here.
        written->wait();
    }
    postLast();
}
