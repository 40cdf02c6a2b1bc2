#include "Corvane_iOS/Model/LibrarySorting.h"

#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/StringCompare.h"

#include <algorithm>
#include <cctype>

namespace {

template <class T>
std::vector<T> reversed(std::vector<T> items) {
    std::reverse(items.begin(), items.end());
    return items;
}

// Absent dates sort last in both directions: as now ascending, as the floor date descending.
std::vector<DisplayMediaItem> byReleaseDate(std::vector<DisplayMediaItem> items, bool ascending) {
    Date missing = ascending ? Date::now() : sortingFloorDate();
    auto key = [&](const DisplayMediaItem& item) { return item.releaseDate.value_or(missing); };
    if (ascending) return stableSortedByKey(std::move(items), key, std::less<Date>());
    return stableSortedByKey(std::move(items), key, std::greater<Date>());
}

// Absent ratings sort last in both directions: as 10 ascending, as 0 descending.
std::vector<DisplayMediaItem> byRating(std::vector<DisplayMediaItem> items, bool ascending) {
    double missing = ascending ? 10.0 : 0.0;
    auto key = [&](const DisplayMediaItem& item) { return item.rating.value_or(missing); };
    if (ascending) return stableSortedByKey(std::move(items), key, std::less<double>());
    return stableSortedByKey(std::move(items), key, std::greater<double>());
}

// Collation keys made once per item order as localizedStandardCompare does, without collating
// every pair again.
template <class KeyOf>
std::vector<DisplayMediaItem> byName(std::vector<DisplayMediaItem> items, bool ascending, KeyOf key) {
    auto collationKey = [&](const DisplayMediaItem& item) { return localizedStandardSortKey(key(item)); };
    if (ascending) return stableSortedByKey(std::move(items), collationKey, std::less<std::string>());
    return stableSortedByKey(std::move(items), collationKey, std::greater<std::string>());
}

} // namespace

std::string sortTitle(std::string_view title) {
    const auto& blanks = CharacterSet::whitespacesAndNewlines();
    std::string trimmed = trimmingCharacters(title, blanks);
    auto lower = [&](size_t i) { return static_cast<char>(std::tolower(static_cast<unsigned char>(trimmed[i]))); };
    if (trimmed.size() >= 4 && lower(0) == 't' && lower(1) == 'h' && lower(2) == 'e' && trimmed[3] == ' ')
        return trimmingCharacters(std::string_view(trimmed).substr(4), blanks);
    return trimmed;
}

Date sortingFloorDate() {
    DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd");
    // The pattern cannot fail on this text; the fallback is the same day in UTC.
    return formatter.date("1800-01-01").value_or(Date(-5364662400.0));
}

std::vector<DisplayMediaItem> sortDisplayMediaItems(std::vector<DisplayMediaItem> items, MediaSortType sortType,
                                                    MediaSortOrderType orderType) {
    bool ascending = orderType == MediaSortOrderType::ascending;
    switch (sortType) {
    case MediaSortType::dateAdded:
        // Not a conditional expression: its lvalue branch would copy the whole list.
        if (ascending) return reversed(std::move(items));
        return items;
    case MediaSortType::releaseDate:
        return byReleaseDate(std::move(items), ascending);
    case MediaSortType::resourceName:
        return byName(std::move(items), ascending,
                      [](const DisplayMediaItem& item) { return item.title ? sortTitle(*item.title) : std::string(); });
    case MediaSortType::rating:
        return byRating(std::move(items), ascending);
    }
    return items;
}

std::vector<DisplayMediaItem> sortEpisodeDisplayItems(std::vector<DisplayMediaItem> items,
                                                      EpisodeSortType sortType, EpisodeSortOrderType orderType) {
    bool ascending = orderType == EpisodeSortOrderType::ascending;
    switch (sortType) {
    case EpisodeSortType::resourceName:
        return byName(std::move(items), ascending,
                      [](const DisplayMediaItem& item) { return item.detailText().value_or(""); });
    case EpisodeSortType::releaseDate:
        return byReleaseDate(std::move(items), ascending);
    case EpisodeSortType::rating:
        return byRating(std::move(items), ascending);
    }
    return items;
}

std::vector<DisplayMediaItem> sortedNewestFileFirst(std::vector<DisplayMediaItem> items) {
    Date now = Date::now();
    return stableSortedByKey(
        std::move(items), [&](const DisplayMediaItem& item) { return item.fileCreateDate.value_or(now); },
        std::greater<Date>());
}

std::vector<MediaItemTVSeasonInfo> sortedBySeasonNumber(std::vector<MediaItemTVSeasonInfo> seasons) {
    return stableSortedByKey(
        std::move(seasons), [](const MediaItemTVSeasonInfo& season) { return season.seasonNumber; },
        std::less<int64_t>());
}

std::vector<DisplayMediaItemGroup> sortedByGroupName(std::vector<DisplayMediaItemGroup> groups, bool ascending) {
    auto key = [](const DisplayMediaItemGroup& group) { return precomposedStringWithCanonicalMapping(group.name); };
    if (ascending) return stableSortedByKey(std::move(groups), key, std::less<std::string>());
    return stableSortedByKey(std::move(groups), key, std::greater<std::string>());
}
