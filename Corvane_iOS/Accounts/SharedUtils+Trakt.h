#pragma once
// The library's watched marks and the user's Trakt history, both ways, through the Trakt
// client. Marks go out on the concurrent queue "com.lumora.traktMarkWatchedStatusQueue"; the
// history comes in on a global queue and stamps the matching library items.

#include "Corvane_iOS/Model/MediaType.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace SharedUtils {

const std::shared_ptr<DispatchQueue>& traktMarkWatchedStatusQueue();

// Adds the items (movies or episodes by TMDB id) to the Trakt history, or removes them. Returns
// at once and reports nothing: signed out or no ids, nothing happens; the setting
// "enableTraktSyncRecord" (absent counts as on) can turn it off. Outcomes are logged. Any thread.
void syncTraktWatchedStatus(bool isWatched, MediaType mediaType, const std::vector<int64_t>& tmdbIDs);

// The start of the history window of `period` before `now`, by calendar arithmetic.
std::optional<Date> traktHistoryWindowStart(TraktSyncPeriodType period, const Date& now);

// Reads the history of the period and stamps the library items it names with the current time,
// then posts "kRecentlyPlayedUpdated" when it named anything. The completion hears once whether
// the history was read, on the client's delivery queue.
void syncTraktHistory(TraktSyncPeriodType period, std::function<void(bool)> completion = {});

} // namespace SharedUtils
