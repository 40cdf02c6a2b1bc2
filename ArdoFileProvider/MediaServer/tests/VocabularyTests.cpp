// The media-server vocabulary: exact raw words, the item kinds' predicates, the sort tables and
// the JSON forms.
#include "ArdoFileProvider/MediaServer/MediaServerDefaultSort.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemCollectionType.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemType.h"
#include "ArdoFileProvider/MediaServer/MediaServerPeopleType.h"
#include "ArdoFileProvider/MediaServer/MediaServerSortOrder.h"
#include "ArdoFileProvider/MediaServer/MediaServerStreamType.h"
#include "ArdoFileProvider/MediaServer/MediaServerSubViewType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using T = MediaServerItemType;
using S = MediaServerSortItem;
using V = MediaServerSubViewType;

// Each lookup returns an optional, so a comparison with an enum case checks a hit and EXPECT_FALSE
// checks a miss. The words are wire values, so the tests pin their exact spelling.
TEST(MediaServerVocabulary, RawWordsMatchWholeAndCaseSensitively) {
    EXPECT_EQ(MediaServerItemTypeFromRawValue("Movie"), T::Movie);
    EXPECT_EQ(MediaServerItemTypeFromRawValue("PlexMovieCollection"), T::PlexMovieCollection);
    // These near misses differ from "Movie" only by case, a surrounding space, a plural or being
    // empty. A lookup that trimmed, folded case or matched a prefix would accept at least one of
    // them.
    for (const char* raw : {"movie", "MOVIE", " Movie", "Movie ", "", "Movies"})
        EXPECT_FALSE(MediaServerItemTypeFromRawValue(raw)) << raw;
    EXPECT_FALSE(MediaServerSortOrderFromRawValue("ascending"));
    EXPECT_EQ(MediaServerSortOrderFromRawValue("Ascending"), MediaServerSortOrder::Ascending);
    // Here the raw word is all lower case although the case is TVShows, so the spelling of a C++
    // case can't stand in for its raw word.
    EXPECT_EQ(MediaServerItemCollectionTypeFromRawValue("tvshows"), MediaServerItemCollectionType::TVShows);
    EXPECT_FALSE(MediaServerItemCollectionTypeFromRawValue("TVShows"));
    EXPECT_EQ(MediaServerSubViewTypeFromRawValue("plexPlaylists"), V::PlexPlaylists);
    EXPECT_FALSE(MediaServerSubViewTypeFromRawValue("PlexPlaylists"));
    EXPECT_EQ(MediaServerPeopleTypeFromRawValue("GuestStar"), MediaServerPeopleType::GuestStar);
    EXPECT_EQ(MediaServerStreamTypeFromRawValue("Subtitle"), MediaServerStreamType::Subtitle);
    EXPECT_FALSE(MediaServerStreamTypeFromRawValue("subtitle"));
}

// A sort item's raw value is the whole key, which may be a comma-separated list of fields.
// "Filename" alone therefore finds nothing, although it is one part of "IsFolder,Filename".
TEST(MediaServerVocabulary, SortItemsAreKnownByTheirServerKeyNotTheirName) {
    EXPECT_EQ(MediaServerSortItemFromRawValue("IsFolder,Filename"), S::Filename);
    EXPECT_FALSE(MediaServerSortItemFromRawValue("Filename"));
    EXPECT_EQ(MediaServerSortItemFromRawValue("titleSort"), S::PlexSortName);
    EXPECT_FALSE(MediaServerSortItemFromRawValue("PlexSortName"));
    // The order of the fields inside a key is part of the value: series first, then season and
    // episode index, then name. Reordering them breaks this comparison and the reverse lookup of
    // already stored keys.
    EXPECT_EQ(rawValue(S::SeriesSortName), "SeriesSortName,ParentIndexNumber,IndexNumber,SortName");
    EXPECT_EQ(rawValue(S::PlexEpisodeSeriesSortName),
              "show.titleSort,season.index:nullsLast,episode.index:nullsLast,"
              "episode.originallyAvailableAt:nullsLast,episode.titleSort,episode.id");
}

TEST(MediaServerVocabulary, EveryCaseRoundTripsThroughItsRawWordAndItsJSON) {
    auto all = allMediaServerItemTypes();
    // The size is asserted before all[20] is read, so a shorter list ends the test instead of
    // being indexed past its end. Adding an item type means updating this count and possibly the
    // pinned positions.
    ASSERT_EQ(all.size(), 29u);
    EXPECT_EQ(all.front(), T::Folder);
    EXPECT_EQ(all[20], T::PlexSection);
    EXPECT_EQ(all.back(), T::Director);
    std::set<std::string> words;
    for (auto t : all) {
        words.insert(rawValue(t));
        EXPECT_EQ(MediaServerItemTypeFromRawValue(rawValue(t)), t);
        // The JSON form is the bare raw word in quotes, for instance "Movie", with no wrapping
        // object. Decoding that value must give the same case back.
        auto json = JSONCoding::encode(t);
        ASSERT_TRUE(json);
        EXPECT_EQ(json->dump(), "\"" + rawValue(t) + "\"");
        EXPECT_EQ(JSONCoding::decode<T>(*json).value(), t);
    }
    // A set drops duplicates, so equal sizes prove that no two types share a raw word.
    EXPECT_EQ(words.size(), all.size());
    auto collections = allMediaServerItemCollectionTypes();
    ASSERT_EQ(collections.size(), 6u);
    EXPECT_EQ(rawValue(collections.back()), "musicvideos");
    // There is no list of all sort items here, so the loop casts the integers from 0 up to
    // PlexEpisodeSeriesSortName. This relies on contiguous values with that case last; one
    // declared after it would go untested. Two items sharing a key would also fail, since a lookup
    // can return only one of them.
    for (int i = 0; i <= static_cast<int>(S::PlexEpisodeSeriesSortName); ++i) {
        auto item = static_cast<S>(i);
        EXPECT_EQ(MediaServerSortItemFromRawValue(rawValue(item)), item) << i;
    }
}

TEST(MediaServerVocabulary, ReadingAnUnknownWordIsCorruptDataAndAnotherTypeAMismatch) {
    // The text is well-formed JSON and has the right type, a string, but the word is in the wrong
    // case. That counts as corrupt data, while the number below fails earlier, on its type.
    auto unknown = JSONCoding::decode<T>(std::string_view("\"movie\""));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().domain, JSONCoding::ErrorDomain);
    EXPECT_EQ(unknown.error().code, JSONCoding::dataCorrupted);
    auto number = JSONCoding::decode<MediaServerSortOrder>(std::string_view("1"));
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error().code, JSONCoding::typeMismatch);
    EXPECT_EQ(JSONCoding::decode<MediaServerSubViewType>(std::string_view("\"genre\"")).value(), V::Genre);
}

TEST(MediaServerVocabulary, ItemKindPredicates) {
    // The six flags are adjacent bools filled by position, so swapping two columns in a row still
    // compiles. Their order matches the order of the checks in the loop below.
    struct Case {
        T type;
        bool video, container, browsable, watchable, searchable, supported;
        const char* titleKey;
    };
    // The rows show that no predicate can be derived from another: Series is a container but not
    // browsable, PlexSection is browsable but no container, and PlexMovieCollection is watchable
    // without being a video. An empty titleKey means the type has no title of its own.
    const Case cases[] = {
        {T::Folder, false, true, true, false, false, true, ""},
        {T::Series, false, true, false, true, true, true, "MediaServer.UI.Series"},
        {T::Season, false, true, false, true, true, true, ""},
        {T::Episode, true, false, false, true, true, true, "MediaServer.UI.Episode"},
        {T::Trailer, false, false, false, false, false, false, ""},
        {T::AdultVideo, true, false, false, true, true, true, ""},
        {T::MusicVideo, true, false, false, true, true, true, ""},
        {T::BoxSet, false, true, true, false, false, true, "MediaServer.UI.BoxSet"},
        {T::Playlist, false, true, true, false, false, true, "MediaServer.UI.Playlist"},
        {T::PlexSection, false, false, true, false, false, true, ""},
        {T::PlexPlaylists, false, false, true, false, false, true, ""},
        {T::PlexMovieCollection, false, false, false, true, false, true, ""},
        {T::Person, false, false, false, false, true, true, ""},
        {T::Actor, false, false, false, false, true, true, ""},
        {T::Director, false, false, false, false, true, true, ""},
        {T::Studio, false, false, false, false, false, false, ""},
    };
    for (const auto& c : cases) {
        // Adds the type's raw word to a failure message inside this iteration, because the checks
        // themselves don't say which row they belong to.
        SCOPED_TRACE(rawValue(c.type));
        EXPECT_EQ(isVideo(c.type), c.video);
        EXPECT_EQ(isContainer(c.type), c.container);
        EXPECT_EQ(isBrowsable(c.type), c.browsable);
        EXPECT_EQ(isWatchable(c.type), c.watchable);
        EXPECT_EQ(isSearchable(c.type), c.searchable);
        EXPECT_EQ(isSupported(c.type), c.supported);
        EXPECT_EQ(titleKey(c.type), c.titleKey);
    }
    // The table above samples the types, whereas this set settles isSupported for the full list: 8
    // unsupported, the other 21 supported. A newly added type is expected to be supported unless
    // it is entered here.
    const std::set<T> unsupported = {T::Trailer, T::Audio,      T::MusicAlbum, T::MusicArtist,
                                     T::Game,    T::GameSystem, T::Book,       T::Studio};
    for (auto t : allMediaServerItemTypes()) EXPECT_EQ(isSupported(t), !unsupported.count(t)) << rawValue(t);
}

// A Plex item can share its title key with its counterpart and still start in the other direction:
// Runtime begins ascending and PlexRuntime descending, both under "MediaServerSort.Runtime". The
// direction must therefore be looked up per item, not per title.
TEST(MediaServerVocabulary, SortItemDirectionsAndTitles) {
    struct Case {
        S item;
        bool descending;
        const char* titleKey;
    };
    const Case cases[] = {
        {S::SortName, false, "MediaServerSort.SortName"},
        {S::DateCreated, true, "MediaServerSort.DateCreated"},
        {S::Filename, false, "MediaServerSort.Filename"},
        {S::Runtime, false, "MediaServerSort.Runtime"},
        {S::PlexRuntime, true, "MediaServerSort.Runtime"},
        {S::Random, false, "MediaServerSort.Random"},
        {S::PlexRandom, true, "MediaServerSort.Random"},
        {S::PlexResolution, false, "MediaServerSort.Resolution"},
        {S::PlexContentRating, true, "MediaServerSort.OfficialRating"},
        {S::PlexUnwatchedEpisodes, true, "MediaServerSort.UnWatchedEpisodes"},
        {S::PlexSeasonNumber, false, "MediaServerSort.SeasonNumber"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDescendingByDefault(c.item), c.descending) << rawValue(c.item);
        EXPECT_EQ(titleKey(c.item), c.titleKey) << rawValue(c.item);
    }
}

TEST(MediaServerVocabulary, SubViewSortTables) {
    // count is the number of offered sort items and first the one at the head of the list, empty
    // when nothing is offered. defaultItem is separate: Folders lists SortName first but defaults
    // to Filename, and Collections offers two items with no default.
    struct Case {
        V view;
        const char* titleKey;
        size_t count;
        std::optional<S> first;
        std::optional<S> defaultItem;
    };
    const Case cases[] = {
        {V::Videos, "MediaServer.UI.Video", 8, S::SortName, S::SortName},
        {V::Folders, "MediaServer.UI.Folders", 12, S::SortName, S::Filename},
        {V::Playlists, "MediaServer.UI.Playlist", 3, S::SortName, S::SortName},
        {V::Collections, "MediaServer.UI.BoxSet", 2, S::SortName, std::nullopt},
        {V::Favorite, "MediaServer.UI.Favorite", 0, std::nullopt, std::nullopt},
        {V::Movies, "MediaServer.UI.Movie", 13, S::SortName, S::SortName},
        {V::Genres, "MediaServer.UI.Genres", 0, std::nullopt, std::nullopt},
        {V::Series, "MediaServer.UI.Series", 10, S::SortName, S::SortName},
        {V::Episodes, "MediaServer.UI.Episode", 14, S::SeriesSortName, S::SeriesSortName},
        {V::Genre, "MediaServer.UI.Genres", 13, S::SortName, S::SortName},
        {V::Playlist, "MediaServer.UI.Playlist", 0, std::nullopt, std::nullopt},
        {V::BoxSet, "MediaServer.UI.BoxSet", 0, std::nullopt, std::nullopt},
        {V::PlexPlaylists, "MediaServer.UI.Playlist", 6, S::PlexSortName, S::PlexSortName},
        {V::PlexMovies, "MediaServer.UI.Movie", 14, S::PlexSortName, S::PlexSortName},
        {V::PlexFolders, "MediaServer.UI.Folders", 0, std::nullopt, std::nullopt},
        {V::PlexSeries, "MediaServer.UI.Series", 11, S::PlexSortName, S::PlexSortName},
        {V::PlexSeasons, "MediaServer.UI.Seasons", 4, S::PlexSeasonSeriesSortName, S::PlexSeasonSeriesSortName},
        {V::PlexEpisodes, "MediaServer.UI.Episode", 14, S::PlexEpisodeSeriesSortName, S::PlexEpisodeSeriesSortName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.view));
        auto items = sortItems(c.view);
        EXPECT_EQ(titleKey(c.view), c.titleKey);
        // A wrong size stops the test here, so items.front() below is reached only with the
        // expected count, which is above zero in each row that sets first.
        ASSERT_EQ(items.size(), c.count);
        if (c.first) {
            EXPECT_EQ(items.front(), *c.first);
        }
        EXPECT_EQ(defaultSortItem(c.view), c.defaultItem);
        // Before any choice the menu marks the default, so it must be one of the offered items.
        if (c.defaultItem) {
            EXPECT_NE(std::find(items.begin(), items.end(), *c.defaultItem), items.end());
        }
        // An item listed twice would shrink the set. Since the menu marks its current entry by
        // key, a duplicate would show two marks.
        EXPECT_EQ(std::set<S>(items.begin(), items.end()).size(), items.size());
    }
    // Vector equality covers order as well as content, so Genre has to offer the Movies list item
    // by item.
    EXPECT_EQ(sortItems(V::Genre), sortItems(V::Movies));
    EXPECT_EQ(sortItems(V::Movies).back(), S::Random);
    EXPECT_EQ(sortItems(V::Series)[6], S::SeriesDatePlayed);
}

TEST(MediaServerVocabulary, PeopleJobTitles) {
    using P = MediaServerPeopleType;
    EXPECT_EQ(jobTitleKey(P::Actor), "MediaItemDetail.Cast.Job.Cast");
    EXPECT_EQ(jobTitleKey(P::Writer), "MediaItemDetail.Cast.Job.Writer");
    // A job without a title yields an empty key rather than an error.
    EXPECT_EQ(jobTitleKey(P::Composer), "");
    EXPECT_EQ(rawValue(P::Lyricist), "Lyricist");
}

// The dictionary is keyed by the sub-view's raw word. Without an entry, the result combines the
// default item's key with that item's own direction, so Folders gives "IsFolder,Filename" and
// "Ascending".
TEST(MediaServerDefaultSorts, EffectiveSortPrefersTheStoredOneThenTheDefault) {
    MediaServerDefaultSortDict stored;
    EXPECT_EQ(effectiveSort(V::Movies, stored), (MediaServerDefaultSort{"SortName", "Ascending"}));
    EXPECT_EQ(effectiveSort(V::Folders, stored), (MediaServerDefaultSort{"IsFolder,Filename", "Ascending"}));
    EXPECT_EQ(effectiveSort(V::PlexSeasons, stored), (MediaServerDefaultSort{"show.titleSort,index", "Ascending"}));
    // Collections offers sort items but has no default, and Favorite offers none at all; both end
    // up without a sort while nothing is stored.
    EXPECT_FALSE(effectiveSort(V::Collections, stored));
    EXPECT_FALSE(effectiveSort(V::Favorite, stored));
    // A stored sort is returned as it stands, even for Favorite, which has no sort items to check
    // it against.
    stored["favorite"] = {"DateCreated,SortName", "Descending"};
    stored["movies"] = {"Runtime,SortName", "Descending"};
    EXPECT_EQ(effectiveSort(V::Favorite, stored), stored["favorite"]);
    EXPECT_EQ(effectiveSort(V::Movies, stored), stored["movies"]);
    // Genre shares its item list with Movies but not its stored entry, so the choice saved under
    // "movies" leaves it at the default.
    EXPECT_EQ(effectiveSort(V::Genre, stored), (MediaServerDefaultSort{"SortName", "Ascending"}));
}

// chooseSort compares the chosen item's key with the stored one. Equal keys flip the order; a
// different key, or no current sort, starts in the item's default direction. Choosing DateCreated
// while "SortName" is current gives "DateCreated,SortName", "Descending".
TEST(MediaServerDefaultSorts, ChoosingFlipsTheCurrentItemAndStartsOthersInTheirDirection) {
    struct Case {
        S chosen;
        std::optional<MediaServerDefaultSort> current;
        MediaServerDefaultSort expected;
    };
    const Case cases[] = {
        {S::SortName, MediaServerDefaultSort{"SortName", "Ascending"}, {"SortName", "Descending"}},
        {S::SortName, MediaServerDefaultSort{"SortName", "Descending"}, {"SortName", "Ascending"}},
        // Anything that is not "Descending" flips to descending.
        {S::SortName, MediaServerDefaultSort{"SortName", "sideways"}, {"SortName", "Descending"}},
        {S::DateCreated, MediaServerDefaultSort{"SortName", "Ascending"}, {"DateCreated,SortName", "Descending"}},
        {S::Runtime, std::nullopt, {"Runtime,SortName", "Ascending"}},
        {S::PlexRuntime, std::nullopt, {"duration", "Descending"}},
        // Same title, different key: not the current item.
        {S::PlexSortName, MediaServerDefaultSort{"SortName", "Ascending"}, {"titleSort", "Ascending"}},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseSort(c.chosen, c.current), c.expected) << rawValue(c.chosen);
}

TEST(MediaServerDefaultSorts, MenuMarksTheCurrentEntryByItsKey) {
    auto menu = sortMenu(V::Episodes, MediaServerDefaultSort{"DatePlayed,SortName", "Descending"});
    ASSERT_EQ(menu.size(), 14u);
    int chosen = 0;
    for (const auto& e : menu) {
        // Entries that aren't current must carry no arrow, so the suffix is checked on them too.
        if (!e.chosen) {
            EXPECT_EQ(e.suffix, "");
            continue;
        }
        ++chosen;
        EXPECT_EQ(e.item, S::DatePlayed);
        EXPECT_EQ(e.suffix, " ↓");
    }
    // The loop alone would also pass if nothing were marked; the counter requires exactly one
    // marked entry.
    EXPECT_EQ(chosen, 1);
    auto ascending = sortMenu(V::Episodes, MediaServerDefaultSort{"SortName", "Ascending"});
    // Episodes starts with SeriesSortName, which puts SortName at index 1. The arrow follows the
    // stored order: up for ascending, down for descending, each with a leading space so it can be
    // appended to the title.
    EXPECT_EQ(ascending[1].suffix, " ↑");
    // A stored item the tab does not offer marks nothing.
    for (const auto& e : sortMenu(V::Playlists, MediaServerDefaultSort{"Size,SortName", "Descending"}))
        EXPECT_FALSE(e.chosen);
    // A view without sort items produces an empty menu.
    EXPECT_TRUE(sortMenu(V::PlexFolders, std::nullopt).empty());
}

TEST(MediaServerDefaultSorts, JSONFormNeedsBothKeys) {
    auto json = JSONCoding::encode(MediaServerDefaultSort{"SortName", "Descending"});
    ASSERT_TRUE(json);
    // The text comparison also pins the key names and their order, item before order.
    EXPECT_EQ(json->dump(), R"({"item":"SortName","order":"Descending"})");
    EXPECT_EQ(JSONCoding::decode<MediaServerDefaultSort>(*json).value(),
              (MediaServerDefaultSort{"SortName", "Descending"}));
    struct Case {
        const char* text;
        long code;
    };
    // Each way of failing keeps its own code: an absent key, a key holding null, a value or top
    // level of the wrong type, and text that breaks off before the JSON is complete.
    const Case failures[] = {
        {R"({"item":"SortName"})", JSONCoding::keyNotFound},
        {R"({"item":"SortName","order":null})", JSONCoding::valueNotFound},
        {R"({"item":3,"order":"Ascending"})", JSONCoding::typeMismatch},
        {R"(["SortName"])", JSONCoding::typeMismatch},
        {R"({"item":)", JSONCoding::dataCorrupted},
    };
    for (const auto& f : failures) {
        auto decoded = JSONCoding::decode<MediaServerDefaultSort>(std::string_view(f.text));
        // error() is read only once the decode is known to have failed.
        ASSERT_FALSE(decoded) << f.text;
        EXPECT_EQ(decoded.error().code, f.code) << f.text;
    }
}
