#include "Corvane_iOS/Accounts/SharedUtils+Trakt.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ThreadSafeArray.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Trakt/TraktClient.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <cstdint>
#include <limits>
#include <set>

namespace SharedUtils {

namespace {

const char* traktKind(MediaType type) {
    switch (type) {
    case MediaType::TV:
    case MediaType::TVEpisode:
    case MediaType::TVSeason:
        return "episode";
    case MediaType::Movie:
    case MediaType::MovieCollection:
    case MediaType::Video:
        return "movie";
    }
    return "movie";
}

std::string printed(const std::vector<TraktHistoryItem>& items) {
    std::string text = "[";
    for (const auto& item : items) {
        if (text.size() > 1) text += ", ";
        text += "{trakt: " + std::to_string(item.trakt);
        if (item.watchedAt) text += ", watched_at: " + *item.watchedAt;
        text += "}";
    }
    return text + "]";
}

// The ids collected by one run's lookups, sent in one history call.
void sendHistory(bool isWatched, const std::string& kind, const std::vector<int64_t>& traktIDs) {
    std::vector<TraktHistoryItem> items;
    for (auto id : traktIDs) {
        TraktHistoryItem item{id, std::nullopt};
        if (isWatched) item.watchedAt = TraktRecords::iso8601(Date::now().timeIntervalSince1970());
        items.push_back(item);
    }
    std::vector<TraktHistoryItem> none;
    const auto& movies = kind == "movie" ? items : none;
    const auto& episodes = kind == "movie" ? none : items;
    auto done = [isWatched, kind, items](std::optional<NSError> error) {
        if (error) return CXLogger::error(error->localizedDescription());
        CXLogger::info("Trakt mark " + kind + (isWatched ? " watched" : " unwatched") +
                       " succeed traktIDs: " + printed(items));
    };
    auto& client = TraktClient::shared();
    if (isWatched)
        client.addToHistory(movies, episodes, done);
    else
        client.removeFromHistory(movies, episodes, done);
}

} // namespace

const std::shared_ptr<DispatchQueue>& traktMarkWatchedStatusQueue() {
    static const auto queue =
        DispatchQueue::make("com.lumora.traktMarkWatchedStatusQueue", DispatchQueue::Attributes::concurrent,
                            DispatchQoS::unspecified);
    return queue;
}

void syncTraktWatchedStatus(bool isWatched, MediaType mediaType, const std::vector<int64_t>& tmdbIDs) {
    if (!TraktClient::shared().isSignedIn() || tmdbIDs.empty()) return;
    std::set<int64_t> unique(tmdbIDs.begin(), tmdbIDs.end());
    std::vector<int64_t> ids(unique.begin(), unique.end());
    traktMarkWatchedStatusQueue()->async([isWatched, mediaType, ids] {
        if (!CXDefaults::boolForKey("enableTraktSyncRecord", true)) return;
        const std::string kind = traktKind(mediaType);
        auto group = DispatchGroup::make();
        auto found = ThreadSafeArray<int64_t>::make();
        for (auto tmdbID : ids) {
            group->enter();
            TraktClient::shared().searchTMDB(
                tmdbID, kind, "min",
                [group, found, kind, tmdbID](Result<std::vector<TraktSearchResult>> results) {
                    if (!results) {
                        CXLogger::error(results.error().localizedDescription());
                        return group->leave();
                    }
                    for (const auto& result : *results) {
                        const TraktIDs* match = nullptr;
                        if (kind == "movie" && result.movie) match = &result.movie->ids;
                        if (kind == "episode" && result.episode) match = &result.episode->ids;
                        if (match && match->tmdb == tmdbID) {
                            found->append(match->trakt);
                            break;
                        }
                    }
                    group->leave();
                });
        }
        group->notify(traktMarkWatchedStatusQueue(),
                      [isWatched, kind, found] { sendHistory(isWatched, kind, found->allElements()); });
    });
}

std::optional<Date> traktHistoryWindowStart(TraktSyncPeriodType period, const Date& now) {
    auto calendar = Calendar::current();
    switch (period) {
    case TraktSyncPeriodType::days_7:
        return calendar.date(CalendarComponent::day, -7, now);
    case TraktSyncPeriodType::month_1:
        return calendar.date(CalendarComponent::month, -1, now);
    case TraktSyncPeriodType::months_3:
        return calendar.date(CalendarComponent::month, -3, now);
    case TraktSyncPeriodType::months_6:
        return calendar.date(CalendarComponent::month, -6, now);
    case TraktSyncPeriodType::year_1:
        return calendar.date(CalendarComponent::year, -1, now);
    case TraktSyncPeriodType::all:
        return calendar.date(CalendarComponent::year, -20, now);
    }
    return std::nullopt;
}

void syncTraktHistory(TraktSyncPeriodType period, std::function<void(bool)> completion) {
    auto start = traktHistoryWindowStart(period, Date::now());
    DispatchQueue::global()->async([start, completion] {
        TraktClient::shared().history(
            start, Date::now(), "min", 1, std::numeric_limits<int64_t>::max(),
            [completion](Result<std::vector<TraktHistoryEntry>> entries) {
                if (!entries) {
                    CXLogger::error(entries.error().localizedDescription());
                    if (completion) completion(false);
                    return;
                }
                auto& store = LocalDBManager::shared();
                for (const auto& entry : *entries) {
                    if (entry.type == "movie" && entry.movie && entry.movie->ids.tmdb)
                        store.touchMediaItems(MediaType::Movie, *entry.movie->ids.tmdb, std::nullopt,
                                              std::nullopt);
                    else if (entry.type == "episode" && entry.show && entry.show->ids.tmdb && entry.episode)
                        store.touchMediaItems(MediaType::TVEpisode, *entry.show->ids.tmdb,
                                              entry.episode->season, entry.episode->number);
                }
                if (!entries->empty()) NotificationCenter::defaultCenter()->post("kRecentlyPlayedUpdated");
                if (completion) completion(true);
            });
    });
}

} // namespace SharedUtils
