// Tiles, detail records, library groups, home sections and the small display records.
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemDetail.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Model/SmallDisplayRecords.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <unordered_set>

using nlohmann::json;

namespace {

// The literal keys checked below repeat this text, so a change here must be made there too.
const UUID kShow = *UUID::fromString("11111111-2222-4333-8444-555555555555");

// Sets the key and leaves the other fields at their defaults. Passing nullopt gives a tile without
// a key, which follows its own equality rule.
DisplayMediaItem tile(std::optional<std::string> key) {
    DisplayMediaItem t;
    t.compareString = std::move(key);
    return t;
}

// Gathers the top-level keys only. The set makes the comparison independent of the order in which
// the encoder writes them.
std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (auto& [k, v] : j.items())
        keys.insert(k);
    return keys;
}

// A missing date becomes a readable marker, so a failed check prints it instead of dereferencing
// an empty optional. Hours and minutes are included to show that a bound falls exactly on
// midnight.
std::string day(const std::optional<Date>& date) {
    DateFormatter f;
    f.setDateFormat("yyyy-MM-dd HH:mm");
    return date ? f.string(*date) : "<none>";
}

// The text must be a valid day, since the result is dereferenced unchecked. Neither this helper
// nor day() sets a time zone, so dates are read and printed under the same default.
Date localDay(const char* text) {
    DateFormatter f;
    f.setDateFormat("yyyy-MM-dd");
    return *f.date(text);
}

} // namespace

TEST(DisplayMediaItemIdentity, CompareStringAlone) {
    auto a = tile("Movie" + kShow.uuidString());
    auto b = tile("Movie" + kShow.uuidString());
    b.title = "Other";
    b.progress = 0.7;
    EXPECT_TRUE(a == b);
    // Equal tiles must hash alike, or the unordered set below could keep both and its size would
    // be 2.
    EXPECT_EQ(std::hash<DisplayMediaItem>()(a), std::hash<DisplayMediaItem>()(b));
    std::unordered_set<DisplayMediaItem> set{a, b};
    EXPECT_EQ(set.size(), 1u);
    std::vector<DisplayMediaItem> list{a};
    EXPECT_NE(std::find(list.begin(), list.end(), b), list.end());

    EXPECT_FALSE(tile("movieabc") == tile("MOVIEABC"));
    // The keyless tile is tried on each side, because equality has to give the same answer both
    // ways round.
    EXPECT_FALSE(tile(std::nullopt) == tile("Video"));
    EXPECT_FALSE(tile("Video") == tile(std::nullopt));
    // Two unrelated tiles without a key are not one tile; a tile still equals its copy.
    auto keyless = tile(std::nullopt);
    EXPECT_FALSE(keyless == tile(std::nullopt));
    auto copy = keyless;
    // A changed title does not break the match, so equality of keyless tiles is not a
    // field-by-field comparison. The copy must also keep the same hash.
    copy.title = "changed";
    EXPECT_TRUE(keyless == copy);
    EXPECT_EQ(std::hash<DisplayMediaItem>()(keyless), std::hash<DisplayMediaItem>()(copy));
}

TEST(DisplayMediaItemIdentity, EpisodeKeysKeepSeasonAndEpisodeApart) {
    auto s1e12 = DisplayMediaItem::compareKey(MediaType::TVEpisode, kShow, 1, 12);
    auto s11e2 = DisplayMediaItem::compareKey(MediaType::TVEpisode, kShow, 11, 2);
    EXPECT_NE(s1e12, s11e2);
    // Season 11 and season 1 episode 1 share the digits "11". The type prefix and the S and E
    // marks keep their keys different: one ends in S11, the other in S1E1.
    EXPECT_NE(DisplayMediaItem::compareKey(MediaType::TVSeason, kShow, 11),
              DisplayMediaItem::compareKey(MediaType::TVEpisode, kShow, 1, 1));
    EXPECT_EQ(DisplayMediaItem::compareKey(MediaType::TV, kShow), "TV11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(s1e12, "TVEpisode11111111-2222-4333-8444-555555555555S1E12");
    // Season 0 is a real season in the key and is written as S0, not dropped as if no season had
    // been given.
    EXPECT_EQ(DisplayMediaItem::compareKey(MediaType::TVSeason, kShow, 0),
              "TVSeason11111111-2222-4333-8444-555555555555S0");
}

TEST(DisplayMediaItemCoding, RequiredKeysAbsenceAndMisspelledKey) {
    // A default tile shows the split between required and optional fields: the keys listed are
    // written even at their defaults, while unset optionals are left out entirely.
    DisplayMediaItem t;
    auto j = json::parse(*ModelJSON::encode(t));
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"mediaItemID", "type", "seasonsCount", "episodeCount",
                                                "moviesCount", "seasonNumber", "episodeNumber",
                                                "relatedTmdbTVID", "progress", "isRecentlyPlayItem"}));
    for (const char* key : {"progress", "isRecentlyPlayItem"}) {
        // Each round erases from a fresh copy, so a failure is caused by that one key alone.
        auto missing = j;
        missing.erase(key);
        EXPECT_FALSE(ModelJSON::decodeValue<DisplayMediaItem>(missing).ok()) << key;
    }
    auto withKeys = j;
    // The extra key does not make decoding fail; it is simply not read. The missing compareString
    // is not rebuilt from the other fields either.
    withKeys["fileSourceId"] = "11111111-2222-4333-8444-555555555555";
    withKeys["scrapperInfoType"] = "local";
    auto read = ModelJSON::decodeValue<DisplayMediaItem>(withKeys);
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription();
    EXPECT_FALSE(read->fileSouceId) << "only the key spelled \"fileSouceId\" fills it";
    EXPECT_FALSE(read->compareString);
    EXPECT_EQ(read->scrapperInfoType, ScrapperInfoType::local);
    // The type must match a known name in full, so "Episode" is refused although "TVEpisode"
    // exists. An unknown type fails the whole tile instead of falling back to a default.
    withKeys["type"] = "Episode";
    EXPECT_FALSE(ModelJSON::decodeValue<DisplayMediaItem>(withKeys).ok());

    t.fileSouceId = kShow;
    t.seasonsCount = 0;
    // Zero is a value and must survive the round trip as 0.0, whereas the unset duration must come
    // back empty. Writing zero as absent would merge the two.
    t.rating = 0;
    t.compareString = "Video" + t.mediaItemID.uuidString();
    auto text = *ModelJSON::encode(t);
    EXPECT_TRUE(json::parse(text).contains("fileSouceId"));
    auto back = *ModelJSON::decode<DisplayMediaItem>(text);
    EXPECT_EQ(back.rating, 0.0);
    EXPECT_FALSE(back.duration);
    EXPECT_EQ(back.fileSouceId, kShow);
    // Encoding the decoded tile gives the same text, so nothing is lost or reordered on the way
    // through.
    EXPECT_EQ(*ModelJSON::encode(back), text);
}

TEST(DisplayMediaItemDetailCoding, SevenRequiredKeys) {
    DisplayMediaItemDetail detail;
    auto j = json::parse(*ModelJSON::encode(detail));
    // Whole objects are compared, so an extra key, such as a null for an unset optional, would
    // fail as well as a missing one.
    EXPECT_EQ(j, json::parse(R"({"type":"Video","currentSeasonNumber":-1,"currentEpisodeNumber":-1,
        "seasonNumberList":[],"currentSeasonTotalEpisodesCount":-1,"hasLocalScrapperInfo":false,
        "useLocalScrapperInfo":false})"));
    auto read = ModelJSON::decodeValue<DisplayMediaItemDetail>(j);
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read->localMediaItem || read->movieMediaItem || read->movieCollectionInfo || read->tvInfo);
    // An empty season list is written and accepted, but leaving the key out is an error.
    j.erase("seasonNumberList");
    EXPECT_FALSE(ModelJSON::decodeValue<DisplayMediaItemDetail>(j).ok());

    detail.localMediaItem = MediaItem{};
    auto withItem = json::parse(*ModelJSON::encode(detail));
    EXPECT_TRUE(withItem.contains("localMediaItem"));
    EXPECT_FALSE(withItem.contains("movieMediaItem") || withItem.contains("tvInfo"));
    // An absent localMediaItem is fine, but one that is present must be complete. An error inside
    // it fails the whole record and is not turned into an empty optional.
    withItem["localMediaItem"].erase("path");
    EXPECT_FALSE(ModelJSON::decodeValue<DisplayMediaItemDetail>(withItem).ok()) << "nested failure";

    // Duplicates are dropped, the numbers are sorted upwards, and season 0 goes last: {2, 0, 1, 2,
    // 1} becomes {1, 2, 0}.
    EXPECT_EQ(DisplayMediaItemDetail::orderedSeasonNumbers({2, 0, 1, 2, 1}), (std::vector<int64_t>{1, 2, 0}));
    EXPECT_EQ(DisplayMediaItemDetail::orderedSeasonNumbers({}), std::vector<int64_t>{});
}

TEST(LibraryGroups, IdentityAndKeyedForm) {
    // The fields are filled by position: the five empty braces are unset filter values, and the
    // last number is the count. Adding or moving a field in the record means changing these lists.
    DisplayMediaItemGroup genre{MediaGroupType::Genres, "Drama", "Drama", {}, {}, {}, {}, {}, 12};
    DisplayMediaItemGroup certification{
        MediaGroupType::Certification, "Drama", "Drama", {}, {}, {}, {}, {}, 1};
    // The two differ in type and count yet are equal, so a set mixing group types would keep only
    // one of them.
    EXPECT_TRUE(genre == certification);
    EXPECT_EQ(std::hash<DisplayMediaItemGroup>()(genre), std::hash<DisplayMediaItemGroup>()(certification));

    auto j = json::parse(*ModelJSON::encode(genre));
    EXPECT_EQ(keysOf(j), (std::set<std::string>{"type", "name", "filterStringValue", "count"}));
    EXPECT_EQ(j["type"], "Genres");
    j.erase("filterStringValue");
    auto read = ModelJSON::decodeValue<DisplayMediaItemGroup>(j);
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read->filterStringValue);
    auto noCount = j;
    noCount.erase("count");
    EXPECT_FALSE(ModelJSON::decodeValue<DisplayMediaItemGroup>(noCount).ok());
    // The count is still present in j, as it was erased from a copy, so this failure comes from
    // the type name alone: "Genre" is not "Genres".
    j["type"] = "Genre";
    EXPECT_FALSE(ModelJSON::decodeValue<DisplayMediaItemGroup>(j).ok());
}

TEST(LibraryGroups, RatingBands) {
    const std::string score = Bundle::main().localizedString("DisplayItem.Type.Score");
    struct Case {
        double vote;
        std::optional<std::string> label;
        double min, max;
    } cases[] = {
        {10.0, "9", 9, 10.1},   {9.0, "9", 9, 10.1},    {8.99, "8", 8, 9},
        {7.0, "7", 7, 8},       {6.5, "6", 6, 7},       {5.0, "5", 5, 6},
        {4.99, "0-5", 0.01, 5}, {0.01, "0-5", 0.01, 5}, {0.0, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        auto group = DisplayMediaItemGroup::ratingBand(c.vote);
        // This has to stop the test on a mismatch, because the lines below dereference the label
        // whenever a group exists.
        ASSERT_EQ(group.has_value(), c.label.has_value()) << c.vote;
        if (!group) continue;
        EXPECT_EQ(group->name, *c.label + score) << c.vote;
        EXPECT_EQ(group->filterMinDoubleValue, c.min);
        EXPECT_EQ(group->filterMaxDoubleValue, c.max);
        EXPECT_EQ(group->type, MediaGroupType::Rating);
    }
}

// The current year is passed in, so the results do not change with the clock. A date in that year
// gets a group of its own; the earlier years tried here are grouped by decade.
TEST(LibraryGroups, ReleaseEras) {
    const std::string era = Bundle::main().localizedString("DisplayItem.Type.YearEra");
    // 2021 is rounded down to 2020, and the bounds run from the start of 2020 to the start of
    // 2030, ten years later.
    auto decade = DisplayMediaItemGroup::releaseEra(localDay("2021-06-01"), 2025);
    ASSERT_TRUE(decade);
    EXPECT_EQ(decade->name, "2020" + era);
    EXPECT_EQ(day(decade->filterMinDateValue), "2020-01-01 00:00");
    EXPECT_EQ(day(decade->filterMaxDateValue), "2030-01-01 00:00");
    // The year equals the second argument, so the group covers one year, from the start of 2025 to
    // the start of 2026, and its name has no era suffix.
    auto current = DisplayMediaItemGroup::releaseEra(localDay("2025-03-01"), 2025);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name, "2025");
    EXPECT_EQ(day(current->filterMinDateValue), "2025-01-01 00:00");
    EXPECT_EQ(day(current->filterMaxDateValue), "2026-01-01 00:00");
    // The last day of a decade still belongs to it: 1999 rounds down to 1990.
    EXPECT_EQ(DisplayMediaItemGroup::releaseEra(localDay("1999-12-31"), 2025)->name, "1990" + era);
}

TEST(HomeSections, RowsAndSections) {
    // The stored type number is checked before it becomes an enum value: 13 and -1 lie just
    // outside the range 0 to 12 and give no row, while 12 is still accepted.
    EXPECT_FALSE(HomeResourceDisplayType::fromEntity({13, true, 0, {}, {}}));
    EXPECT_FALSE(HomeResourceDisplayType::fromEntity({-1, true, 0, {}, {}}));
    auto last = HomeResourceDisplayType::fromEntity({12, false, 7, {}, {}});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->mediaDisplayType, MediaDisplayType::byCertification);
    EXPECT_EQ(last->sequence, 7);

    HomeResourceDisplayType a(MediaDisplayType::watched, true, 3);
    HomeResourceDisplayType b(MediaDisplayType::watched, false, std::nullopt);
    // Rows for the same display type are equal even when the enabled flag and sequence differ.
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.createDate && a.updateDate);

    HomeResource x{
        ListSectionType::corvane, true, {a, HomeResourceDisplayType(MediaDisplayType::favorite, true, 4)}};
    HomeResource y = x;
    // Switching a row off leaves the sections equal, but swapping two rows does not. Code that
    // compares sections to detect edits would therefore notice a reorder and miss a toggle.
    y.displayTypeList[1].isEnable = false;
    EXPECT_TRUE(x == y);
    std::swap(y.displayTypeList[0], y.displayTypeList[1]);
    EXPECT_FALSE(x == y);

    auto row = json::parse(*ModelJSON::encode(b));
    EXPECT_FALSE(row.contains("sequence"));
    // The display type is stored as a number, so renumbering the enum would change the meaning of
    // saved rows.
    EXPECT_EQ(row["mediaDisplayType"], 6);
    // Rows without dates still decode, but the enabled flag is required.
    row.erase("createDate");
    row.erase("updateDate");
    EXPECT_TRUE(ModelJSON::decodeValue<HomeResourceDisplayType>(row).ok());
    row.erase("isEnable");
    EXPECT_FALSE(ModelJSON::decodeValue<HomeResourceDisplayType>(row).ok());

    EXPECT_FALSE(ModelJSON::decode<HomeResource>(R"({"resourceSectionType":0,"isEnable":true})").ok());
    // All three keys are present here, so the failure comes from the section type 3.
    EXPECT_FALSE(
        ModelJSON::decode<HomeResource>(R"({"resourceSectionType":3,"isEnable":true,"displayTypeList":[]})")
            .ok());
}

TEST(HomeSections, LegacyFileAndDefaults) {
    // "HomeReources.json" as an old build wrote it: the library section's rows without sequence.
    const char* legacy = R"([
      {"resourceSectionType":0,"isEnable":true,"displayTypeList":[
         {"mediaDisplayType":1,"isEnable":true,"createDate":700000000},
         {"mediaDisplayType":0,"isEnable":false,"sequence":5}]},
      {"resourceSectionType":1,"isEnable":false,"displayTypeList":[]}])";
    auto sections = ModelJSON::decode<std::vector<HomeResource>>(legacy);
    ASSERT_TRUE(sections.ok()) << sections.error().localizedDescription();
    // Numbering is a separate step after decoding and works in place. Rows take their position as
    // sequence, so the stored 5 of the second row is replaced by 1, and the order in the file is
    // kept although the type numbers run 1, 0.
    HomeResource::numberLegacyRows(*sections);
    const auto& rows = sections->at(0).displayTypeList;
    EXPECT_EQ(rows[0].sequence, 0);
    EXPECT_EQ(rows[1].sequence, 1);
    // The stored number is read as seconds since the reference date, not since 1970.
    EXPECT_DOUBLE_EQ(rows[0].createDate->timeIntervalSinceReferenceDate(), 700000000);
    EXPECT_FALSE(sections->at(1).isEnable);

    auto defaults = HomeResource::defaultResources();
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults[0].resourceSectionType, ListSectionType::corvane);
    // The size is asserted first because the loop below indexes 13 rows directly.
    ASSERT_EQ(defaults[0].displayTypeList.size(), 13u);
    for (int i = 0; i < 13; ++i) {
        // In the defaults, list position, type number and sequence agree, so the rows appear in
        // enum order, all enabled.
        EXPECT_EQ(rawValue(defaults[0].displayTypeList[i].mediaDisplayType), i);
        EXPECT_EQ(defaults[0].displayTypeList[i].sequence, i);
        EXPECT_TRUE(defaults[0].displayTypeList[i].isEnable);
    }
    EXPECT_TRUE(defaults[1].displayTypeList.empty() && defaults[2].displayTypeList.empty());
    EXPECT_EQ(defaults[2].resourceSectionType, ListSectionType::mediaServer);
}

TEST(SmallDisplayRecords, SingleFieldIdentities) {
    // The inner parentheses are needed: without them the preprocessor would split the macro
    // argument at the commas inside the braces.
    EXPECT_TRUE((TMDBGenres{18, "Drama"} == TMDBGenres{18, "Dramma"}));
    EXPECT_TRUE((FileProgressInfo{"/a.mkv", 0.2} == FileProgressInfo{"/a.mkv", 0.9}));
    TMDBCredit a, b;
    a.creditId = b.creditId = "52fe";
    a.personId = 1;
    b.personId = 2;
    b.job = CreditJob::Director;
    // Person and job differ, but the shared credit id alone decides.
    EXPECT_TRUE(a == b);
    a.creditId.reset();
    EXPECT_FALSE(a == b);
    // With both ids absent the credits are equal again, even though they name different people.
    // Tiles without a key behave the opposite way.
    b.creditId.reset();
    EXPECT_TRUE(a == b);

    MediaDetailTypeSection casts{MediaDetailType::casts, {std::string("one")}};
    // The items differ in number and even in element type, yet the section type alone decides
    // equality and hash, so the set below keeps 2 of the 3.
    MediaDetailTypeSection otherCasts{MediaDetailType::casts, {1, 2}};
    MediaDetailTypeSection related{MediaDetailType::relatedItems, {}};
    EXPECT_TRUE(casts == otherCasts);
    EXPECT_FALSE(casts == related);
    std::unordered_set<MediaDetailTypeSection> set{casts, otherCasts, related};
    EXPECT_EQ(set.size(), 2u);

    // The person id is the only value needed to build a credit: gender falls back to 0, the texts
    // stay empty, and without an id there is no credit.
    auto only = TMDBCredit::fromJSON(json{{"id", 17}}, CreditJob::Producer);
    ASSERT_TRUE(only);
    EXPECT_EQ(only->personId, 17);
    EXPECT_EQ(only->gender, 0);
    EXPECT_FALSE(only->creditId || only->name || only->profilePath || only->characterName);
    EXPECT_FALSE(TMDBCredit::fromJSON(json::object(), CreditJob::Cast));
    // A name of the wrong type is treated as absent and does not reject the credit, so the result
    // can still be dereferenced.
    EXPECT_FALSE(TMDBCredit::fromJSON(json{{"id", 17}, {"name", 5}}, CreditJob::Cast)->name);
}
