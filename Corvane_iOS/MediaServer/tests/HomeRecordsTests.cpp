// The home's row record in its cached JSON form, the rows as the disk keeps them, and the sort
// remembered per sub-view type.
#include "Corvane_iOS/Accounts/MediaServerHomeCache.h"
#include "Corvane_iOS/MediaServer/MediaServerItemSection.h"
#include "Corvane_iOS/MediaServer/MediaServerSortStore.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONCoding.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using nlohmann::json;

MediaServerItem item(const std::string& id, const std::string& name) {
    MediaServerItem it(id, name);
    it.type = MediaServerItemType::Movie;
    return it;
}

TEST(HomeSection, EqualityIsKindTitleAndSequenceOnly) {
    MediaServerItemSection a{MediaServerDisplayType::LatestMedia, "Films", {item("1", "A")}, std::nullopt, std::nullopt, 4};
    MediaServerItemSection b{MediaServerDisplayType::LatestMedia, "Films", {item("2", "B"), item("3", "C")},
                             item("lib", "Films"), MediaServerItemType::Movie, 4};
    EXPECT_EQ(a, b) << "fresh items keep the row the same";
    b.sequence = 5;
    EXPECT_NE(a, b);
    b.sequence = 4;
    b.type = MediaServerDisplayType::ResumePlayback;
    EXPECT_NE(a, b);
}

TEST(HomeSection, DisplayKindsFromRawValues) {
    struct Case { int64_t raw; std::optional<MediaServerDisplayType> kind; };
    const Case cases[] = {{0, MediaServerDisplayType::MyMedia}, {2, MediaServerDisplayType::NextUpPlayback},
                          {5, MediaServerDisplayType::Playlists}, {-1, std::nullopt}, {6, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(MediaServerDisplayTypeFromRawValue(c.raw), c.kind) << c.raw;
    auto all = allMediaServerDisplayTypes();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all.front(), MediaServerDisplayType::MyMedia);
    EXPECT_EQ(all.back(), MediaServerDisplayType::Playlists);
    EXPECT_TRUE(showsBackdropCells(MediaServerDisplayType::NextUpPlayback));
    EXPECT_FALSE(showsBackdropCells(MediaServerDisplayType::LatestMedia));
}

TEST(HomeSection, WritesItsKeysAndReadsBackEveryField) {
    MediaServerItemSection section{MediaServerDisplayType::FavItem, "Favourite films", {item("1", "A"), item("2", "B")},
                                   item("lib", "Films"), MediaServerItemType::Movie, 7};
    auto written = JSONCoding::encode(section);
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["type"], 4);
    EXPECT_EQ((*written)["favItemType"], "Movie");
    EXPECT_EQ((*written)["sequence"], 7);
    EXPECT_EQ((*written)["viewItem"]["id"], "lib");
    auto read = JSONCoding::decode<MediaServerItemSection>(*written);
    ASSERT_TRUE(read) << read.error().localizedDescription();
    EXPECT_EQ(read->type, MediaServerDisplayType::FavItem);
    EXPECT_EQ(read->title, "Favourite films");
    ASSERT_EQ(read->items.size(), 2u);
    EXPECT_EQ(read->items[1].name, "B");
    ASSERT_TRUE(read->viewItem);
    EXPECT_EQ(read->viewItem->name, "Films");
    EXPECT_EQ(read->favItemType, MediaServerItemType::Movie);

    MediaServerItemSection plain{MediaServerDisplayType::ResumePlayback, "Resume", {}, std::nullopt, std::nullopt, 2};
    auto plainJSON = JSONCoding::encode(plain);
    ASSERT_TRUE(plainJSON);
    EXPECT_FALSE(plainJSON->contains("viewItem")) << "absent optionals are not written";
    EXPECT_FALSE(plainJSON->contains("favItemType"));
    EXPECT_TRUE((*plainJSON)["items"].is_array());
}

TEST(HomeSection, ReadingFailsOnAMissingOrMistypedRequiredKey) {
    const json good = {{"type", 3}, {"title", "Films"}, {"items", json::array()}, {"sequence", 4}};
    auto ok = JSONCoding::decode<MediaServerItemSection>(good);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->viewItem);
    EXPECT_FALSE(ok->favItemType);
    json nulls = good;
    nulls["viewItem"] = nullptr;
    nulls["favItemType"] = nullptr;
    EXPECT_TRUE(JSONCoding::decode<MediaServerItemSection>(nulls)) << "null optionals read as absent";

    struct Case { const char* what; json value; };
    std::vector<Case> bad;
    for (const char* key : {"type", "title", "items", "sequence"}) {
        json j = good;
        j.erase(key);
        bad.push_back({key, j});
    }
    json j = good; j["type"] = 6; bad.push_back({"type 6", j});
    j = good; j["type"] = "3"; bad.push_back({"type as text", j});
    j = good; j["type"] = 3.5; bad.push_back({"type not whole", j});
    j = good; j["sequence"] = "4"; bad.push_back({"sequence as text", j});
    j = good; j["favItemType"] = "Spaceship"; bad.push_back({"unknown item kind", j});
    j = good; j["items"] = json::array({json::object()}); bad.push_back({"item without id", j});
    for (const auto& c : bad) EXPECT_FALSE(JSONCoding::decode<MediaServerItemSection>(c.value)) << c.what;
}

// Rows written as the home writes them: owner-only files, no token in the text, and the token
// back in the links once a client restores it.
TEST(HomeSection, CachedRowsHoldNoTokenAndAreTheUsersAlone) {
    const std::string token = "plex-secret-token";
    MediaServerItem episode = item("e1", "Pilot");
    episode.type = MediaServerItemType::Episode;
    MediaServerMediaSource source;
    source.id = "1";
    source.downloadURL = URL::string("http://127.0.0.1:32400/library/parts/1/file.mkv?X-Plex-Token=" + token);
    episode.mediaSources = {source};
    MediaServerItem library = item("lib", "Shows");
    library.primaryImage = "http://127.0.0.1:32400/photo/:/transcode?url=/t&X-Plex-Token=" + token;
    std::vector<MediaServerItemSection> rows{
        {MediaServerDisplayType::ResumePlayback, "Resume", {episode}, std::nullopt, std::nullopt, 2},
        {MediaServerDisplayType::LatestMedia, "Shows", {episode}, library, std::nullopt, 3}};

    const auto& cache = mediaServerHomeCache();
    ASSERT_TRUE(cache);
    const std::string key = UUID().uuidString();
    ASSERT_FALSE(cache->setObject(sectionsStorageForm(rows), key));
    auto text = cache->data(key);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toString().find(token), std::string::npos) << text->toString();

    struct stat info {};
    bool found = false;
    auto names = FileManager::defaultManager().contentsOfDirectory(cache->folder());
    ASSERT_TRUE(names.ok());
    for (const auto& name : *names) {
        auto contents = FileManager::defaultManager().contents(cache->folder() + "/" + name);
        if (!contents || contents->toString() != text->toString()) continue;
        ASSERT_EQ(::stat((cache->folder() + "/" + name).c_str(), &info), 0);
        found = true;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto read = cache->object<MediaServerItemSection>(key);
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription();
    auto restored = sectionsRestoringToken(*read, token, MediaServerTokenStyle::Plex);
    ASSERT_EQ(restored.size(), 2u);
    ASSERT_EQ(restored[0].items.size(), 1u);
    EXPECT_NE(restored[0].items[0].mediaSources[0].downloadURL->absoluteString().find("X-Plex-Token=" + token),
              std::string::npos);
    ASSERT_TRUE(restored[1].viewItem);
    EXPECT_NE(restored[1].viewItem->primaryImage->find("X-Plex-Token=" + token), std::string::npos);
    ASSERT_FALSE(cache->removeObject(key));
}

class SortStore : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::standard()->removeObject("embyDefaultSortDict"); }
    void TearDown() override { UserDefaults::standard()->removeObject("embyDefaultSortDict"); }
};

TEST_F(SortStore, WithNothingStoredTheDefaultsOrNone) {
    auto movies = currentSort(MediaServerSubViewType::Movies);
    ASSERT_TRUE(movies);
    EXPECT_EQ(*movies, (MediaServerDefaultSort{"SortName", "Ascending"}));
    auto episodes = currentSort(MediaServerSubViewType::PlexEpisodes);
    ASSERT_TRUE(episodes);
    EXPECT_EQ(episodes->item, rawValue(MediaServerSortItem::PlexEpisodeSeriesSortName));
    EXPECT_EQ(episodes->order, "Ascending");
    for (auto none : {MediaServerSubViewType::Collections, MediaServerSubViewType::Favorite, MediaServerSubViewType::Genres,
                      MediaServerSubViewType::Playlist, MediaServerSubViewType::BoxSet, MediaServerSubViewType::PlexFolders})
        EXPECT_FALSE(currentSort(none)) << rawValue(none);
}

TEST_F(SortStore, ASavedSortIsPerSubViewTypeAndTheLastSaveWins) {
    saveSort(MediaServerSubViewType::Movies, rawValue(MediaServerSortItem::DateCreated), "Descending");
    saveSort(MediaServerSubViewType::PlexMovies, rawValue(MediaServerSortItem::PlexYearReleased), "Ascending");
    saveSort(MediaServerSubViewType::Movies, rawValue(MediaServerSortItem::Runtime), "Descending");
    EXPECT_EQ(currentSort(MediaServerSubViewType::Movies),
              (MediaServerDefaultSort{"Runtime,SortName", "Descending"}));
    EXPECT_EQ(currentSort(MediaServerSubViewType::PlexMovies), (MediaServerDefaultSort{"year", "Ascending"}));
    EXPECT_EQ(currentSort(MediaServerSubViewType::Series)->item, "SortName") << "other types keep their defaults";
    // The settings hold it, so a later read (another screen, another launch) sees the same.
    auto stored = CXSettings::embyDefaultSortDict();
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at("movies").item, "Runtime,SortName");
}

TEST_F(SortStore, UnreadableStoredSortsFallBackToDefaults) {
    UserDefaults::standard()->set(Data(std::string_view("not a property list")), "embyDefaultSortDict");
    EXPECT_EQ(currentSort(MediaServerSubViewType::Movies), (MediaServerDefaultSort{"SortName", "Ascending"}));
}

TEST_F(SortStore, PairsBecomeClientValuesOrNone) {
    auto choice = sortChoice(MediaServerDefaultSort{"addedAt", "Descending"});
    EXPECT_EQ(choice.item, MediaServerSortItem::PlexDateCreated);
    EXPECT_EQ(choice.order, MediaServerSortOrder::Descending);
    auto odd = sortChoice(MediaServerDefaultSort{"nonsense", "Sideways"});
    EXPECT_FALSE(odd.item);
    EXPECT_FALSE(odd.order);
    EXPECT_FALSE(sortChoice(std::nullopt).item);
}

} // namespace
