/*
 * One table holds what is known about a sort choice: its raw sort parameter, the key of its title
 * and the direction it starts in. The raw-value functions work on a compile-time copy of the first
 * two columns, while titleKey and isDescendingByDefault find their row through of(). Lookups are
 * linear scans over the rows.
 */
#include "ArdoFileProvider/MediaServer/MediaServerSortItem.h"

namespace {

using S = MediaServerSortItem;
// Names for the last column, so that a row shows a direction and not a bare bool.
constexpr bool Desc = true, Asc = false;

// The raw text is matched whole, commas included. Changing it makes values stored under the old
// text unreadable: from_json fails with dataCorrupted when no row has the word.
struct SortRow {
    S item;
    std::string_view raw;
    std::string_view titleKey;
    bool descending;
};

// Raw texts must stay distinct, since find() returns the first match; case counts, so "Random" and
// "random" are two choices. Title keys may repeat, as for SortName and PlexSortName. The direction
// belongs to the row and not the title: Runtime starts ascending, PlexRuntime descending.
constexpr SortRow rows[] = {
    {S::SortName, "SortName", "MediaServerSort.SortName", Asc},
    {S::SeriesSortName, "SeriesSortName,ParentIndexNumber,IndexNumber,SortName", "MediaServerSort.SeriesSortName", Asc},
    {S::DateCreated, "DateCreated,SortName", "MediaServerSort.DateCreated", Desc},
    {S::DateReleased, "ProductionYear,PremiereDate,SortName", "MediaServerSort.DateReleased", Desc},
    {S::CommunityRating, "CommunityRating,SortName", "MediaServerSort.CommunityRating", Desc},
    {S::CriticRating, "CriticRating,SortName", "MediaServerSort.CriticRating", Desc},
    {S::OfficialRating, "OfficialRating,SortName", "MediaServerSort.OfficialRating", Desc},
    {S::PlayCount, "PlayCount,SortName", "MediaServerSort.PlayCount", Desc},
    {S::DatePlayed, "DatePlayed,SortName", "MediaServerSort.DatePlayed", Desc},
    {S::SeriesDatePlayed, "SeriesDatePlayed,SortName", "MediaServerSort.SeriesDatePlayed", Desc},
    {S::DateLastContentAdded, "DateLastContentAdded,SortName", "MediaServerSort.DateLastContentAdded", Desc},
    {S::Filename, "IsFolder,Filename", "MediaServerSort.Filename", Asc},
    {S::Runtime, "Runtime,SortName", "MediaServerSort.Runtime", Asc},
    {S::Size, "Size,SortName", "MediaServerSort.Size", Desc},
    {S::Container, "Container,SortName", "MediaServerSort.Container", Desc},
    {S::Random, "Random", "MediaServerSort.Random", Asc},
    {S::PlexSortName, "titleSort", "MediaServerSort.SortName", Asc},
    {S::PlexYearReleased, "year", "MediaServerSort.YearReleased", Desc},
    {S::PlexDateReleased, "originallyAvailableAt", "MediaServerSort.DateReleased", Desc},
    {S::PlexMediaCount, "mediaCount", "MediaServerSort.MediaCount", Desc},
    {S::PlexPlayCount, "viewCount", "MediaServerSort.PlayCount", Desc},
    {S::PlexDatePlayed, "lastViewedAt", "MediaServerSort.DatePlayed", Desc},
    {S::PlexRuntime, "duration", "MediaServerSort.Runtime", Desc},
    {S::PlexDateCreated, "addedAt", "MediaServerSort.DateCreated", Desc},
    {S::PlexCriticRating, "rating", "MediaServerSort.CriticRating", Desc},
    {S::PlexCommunityRating, "audienceRating", "MediaServerSort.CommunityRating", Desc},
    {S::PlexContentRating, "contentRating", "MediaServerSort.OfficialRating", Desc},
    {S::PlexProgress, "viewOffset", "MediaServerSort.Progress", Desc},
    {S::PlexResolution, "mediaHeight", "MediaServerSort.Resolution", Asc},
    {S::PlexBitrate, "mediaBitrate", "MediaServerSort.Bitrate", Desc},
    {S::PlexRandom, "random", "MediaServerSort.Random", Desc},
    {S::PlexUnwatchedEpisodes, "unviewedLeafCount", "MediaServerSort.UnWatchedEpisodes", Desc},
    {S::PlexLastAddedEpisodes, "episode.addedAt", "MediaServerSort.DateLastContentAdded", Desc},
    {S::PlexSeasonNumber, "season.index,season.titleSort", "MediaServerSort.SeasonNumber", Asc},
    {S::PlexSeasonSeriesSortName, "show.titleSort,index", "MediaServerSort.SeriesSortName", Asc},
    {S::PlexEpisodeSeriesSortName,
     "show.titleSort,season.index:nullsLast,episode.index:nullsLast,episode.originallyAvailableAt:nullsLast,"
     "episode.titleSort,episode.id",
     "MediaServerSort.SeriesSortName", Asc},
};

// The length comes from rows, so the copy cannot fall out of step with them.
constexpr auto table = [] {
    RawValueTable<S, std::size(rows)> t{};
    for (std::size_t i = 0; i < std::size(rows); ++i) t.entries[i] = {rows[i].item, rows[i].raw};
    return t;
}();

// The reference points into the static rows and stays valid for the whole run. A value without a
// row falls back to the first one, SortName, though rawValue() gives empty text for it.
const SortRow& of(S item) {
    for (const auto& r : rows)
        if (r.item == item) return r;
    return rows[0];
}

} // namespace

MEDIA_SERVER_RAW_ENUM_DEFINE(MediaServerSortItem, table)

std::string titleKey(S item) { return std::string(of(item).titleKey); }
bool isDescendingByDefault(S item) { return of(item).descending; }
