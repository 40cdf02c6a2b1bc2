/*
 * Defines the choices as integer-backed enums, with templates that convert them. A stored integer
 * goes through settingsEnumFromRawValue, which checks it against the count in SettingsEnumTraits,
 * and rawValue gives the integer back for storing. An enum, its count and, where it has a title
 * overload, its key table must agree, so a change to one means a change to the others.
 */
#pragma once
// The list, sort and display choices the settings keep as integers (their case position).
// Making one from another integer gives nothing; each reader of a stored value applies its
// own fallback (see CXSettings).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The position is what gets stored: a case inserted before rating would turn a saved 3 into
// another choice, so new cases belong at the end.
enum class MediaSortType : int64_t { dateAdded = 0, releaseDate, resourceName, rating };
enum class MediaSortOrderType : int64_t { ascending = 0, descending };
enum class EpisodeSortType : int64_t { resourceName = 0, releaseDate, rating };
enum class EpisodeSortOrderType : int64_t { ascending = 0, descending };
enum class PlaylistSortType : int64_t { createDate = 0, updateDate, name, count };
enum class PlaylistSortOrderType : int64_t { ascending = 0, descending };
enum class FileSourceSortType : int64_t { dateAdded = 0, dataModified, name, providerType, state };
enum class FileSourceSortOrderType : int64_t { ascending = 0, descending };
// Cases of the same name differ in position between kinds: dateAdded is 1 here and 0 in
// FileSourceSortType, so raw values are not interchangeable.
enum class FileSortType : int64_t { dateModified = 0, dateAdded, size, kind, name };
enum class FileSortOrderType : int64_t { ascending = 0, descending };
enum class FileFilterType : int64_t { all = 0, video, subtitle, others };
enum class ListDisplayType : int64_t { grid = 0, list };
enum class MediaFilterType : int64_t { all = 0, movie, tv, others }; // never stored
enum class AppearanceType : int64_t { automatic = 0, light, dark };  // "auto" is a keyword here
enum class ResumePlaySetType : int64_t { ask = 0, resume, replay };
enum class TraktSyncPeriodType : int64_t { days_7 = 0, month_1, months_3, months_6, year_1, all };

// Count of cases of each kind, for making one from a raw value.
template <class E> struct SettingsEnumTraits;
// The count is written by hand: too low would refuse the last case, too high would let through a
// number that has no case.
#define LUMORA_SETTINGS_ENUM(E, N)                                                                           \
    template <> struct SettingsEnumTraits<E> { static constexpr int64_t count = N; };
LUMORA_SETTINGS_ENUM(MediaSortType, 4)
LUMORA_SETTINGS_ENUM(MediaSortOrderType, 2)
LUMORA_SETTINGS_ENUM(EpisodeSortType, 3)
LUMORA_SETTINGS_ENUM(EpisodeSortOrderType, 2)
LUMORA_SETTINGS_ENUM(PlaylistSortType, 4)
LUMORA_SETTINGS_ENUM(PlaylistSortOrderType, 2)
LUMORA_SETTINGS_ENUM(FileSourceSortType, 5)
LUMORA_SETTINGS_ENUM(FileSourceSortOrderType, 2)
LUMORA_SETTINGS_ENUM(FileSortType, 5)
LUMORA_SETTINGS_ENUM(FileSortOrderType, 2)
LUMORA_SETTINGS_ENUM(FileFilterType, 4)
LUMORA_SETTINGS_ENUM(ListDisplayType, 2)
LUMORA_SETTINGS_ENUM(MediaFilterType, 4)
LUMORA_SETTINGS_ENUM(AppearanceType, 3)
LUMORA_SETTINGS_ENUM(ResumePlaySetType, 3)
LUMORA_SETTINGS_ENUM(TraktSyncPeriodType, 6)
#undef LUMORA_SETTINGS_ENUM

template <class E> std::optional<E> settingsEnumFromRawValue(int64_t raw) {
    // For MediaSortType with its 4 cases, 3 gives rating, while 4 and -1 give nothing.
    if (raw < 0 || raw >= SettingsEnumTraits<E>::count) return std::nullopt;
    return static_cast<E>(raw);
}

// The constraint limits this to enums that have a count in SettingsEnumTraits; other types do not
// match.
template <class E> int64_t rawValue(E value) requires(SettingsEnumTraits<E>::count > 0) {
    return static_cast<int64_t>(value);
}

// All cases in raw order.
template <class E> std::array<E, SettingsEnumTraits<E>::count> settingsEnumAllCases() {
    // Casting each index works only because the cases run from 0 without gaps.
    std::array<E, SettingsEnumTraits<E>::count> all{};
    for (int64_t i = 0; i < SettingsEnumTraits<E>::count; ++i)
        all[i] = static_cast<E>(i);
    return all;
}

// Localised titles.
std::string title(MediaSortType type);
std::string title(EpisodeSortType type);
std::string title(PlaylistSortType type);
std::string title(FileSourceSortType type);
std::string title(FileSortType type);
std::string title(FileFilterType type);
std::string title(AppearanceType type);
std::string title(ResumePlaySetType type);
std::string title(TraktSyncPeriodType type);
