#pragma once
// The orders in which library lists are shown. Pure functions over values: any thread.
// Every sort is stable and works on a copy; equal keys keep their input order in both
// directions (descending never reverses ties). dateAdded compares nothing: the list as
// given counts as newest first.

#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/SettingsTypes.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

struct DisplayMediaItemGroup;
struct MediaItemTVSeasonInfo;

std::vector<DisplayMediaItem> sortDisplayMediaItems(std::vector<DisplayMediaItem> items, MediaSortType sortType,
                                                    MediaSortOrderType orderType);
std::vector<DisplayMediaItem> sortEpisodeDisplayItems(std::vector<DisplayMediaItem> items,
                                                      EpisodeSortType sortType, EpisodeSortOrderType orderType);

// Later fileCreateDate first; a tile without one counts as now.
std::vector<DisplayMediaItem> sortedNewestFileFirst(std::vector<DisplayMediaItem> items);
// seasonNumber ascending (specials, 0, before season 1).
std::vector<MediaItemTVSeasonInfo> sortedBySeasonNumber(std::vector<MediaItemTVSeasonInfo> seasons);
// By name under the plain (case-sensitive, locale-independent) comparison.
std::vector<DisplayMediaItemGroup> sortedByGroupName(std::vector<DisplayMediaItemGroup> groups, bool ascending);

// The name a title sorts under: trimmed, one leading English "the " dropped, case kept.
std::string sortTitle(std::string_view title);
// Local midnight of 1800-01-01: where undated items sort in descending release-date order.
Date sortingFloorDate();

// A stable sort of `items` on a key computed once per element. `before(a, b)` is the
// ordering on keys.
template <class T, class KeyOf, class Before>
std::vector<T> stableSortedByKey(std::vector<T> items, KeyOf keyOf, Before before) {
    using Key = decltype(keyOf(items.front()));
    std::vector<std::pair<Key, size_t>> keyed;
    keyed.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) keyed.emplace_back(keyOf(items[i]), i);
    auto byKey = [&](const auto& a, const auto& b) { return before(a.first, b.first); };
    // Lists mostly come in the order asked for already (a read sorted by the same key): moving
    // every element of a long list of tiles would cost more than the check.
    if (std::is_sorted(keyed.begin(), keyed.end(), byKey)) return items;
    std::stable_sort(keyed.begin(), keyed.end(), byKey);
    std::vector<T> out;
    out.reserve(items.size());
    for (auto& [key, index] : keyed) out.push_back(std::move(items[index]));
    return out;
}
