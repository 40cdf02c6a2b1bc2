// The per-season and per-version track choices: the season record's rule, its identity, and the
// two lists in the real user-defaults file.
#include "Corvane_iOS/Model/AudioTrackName.h"
#include "Corvane_iOS/Model/CachedPlayedItems.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// fromString() gives an optional that is dereferenced at once, so these literals must stay valid
// UUIDs.
const UUID kSource = *UUID::fromString("BBBBBBBB-0000-4000-8000-000000000002");
const UUID kServer = *UUID::fromString("CCCCCCCC-0000-4000-8000-000000000003");
const UUID kOtherServer = *UUID::fromString("CCCCCCCC-0000-4000-8000-000000000004");

// Both lists live in the shared defaults store, whose file outlives the process. They are cleared
// before each test against leftovers of an earlier run, and after it for the tests that follow.
class RememberedTracks : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        UserDefaults::standard()->removeObject(SharedSettings::playedTVItemsKey);
        UserDefaults::standard()->removeObject(SharedSettings::playedMediaServerItemsKey);
        // Brings the removal to the file as well, which fileText() reads directly.
        UserDefaults::standard()->synchronize();
    }
    static PlayableMediaItem episode(std::optional<std::string> show, int64_t season,
                                     std::optional<UUID> source) {
        // The season record depends on the show, the season and the source set below; the URL is
        // only needed to make an item.
        auto item = PlayableMediaItem::fromURL(*URL::string("https://h/e.mkv"));
        item.tvInfoId = std::move(show);
        item.seasonNumber = season;
        item.fileSourceId = source;
        return item;
    }
    // What the preferences file holds on disk, read past the shared in-memory store.
    static std::string fileText() {
        std::ifstream in(UserDefaults::standard()->filePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(RememberedTracks, TheSeasonRecordOfAPlayableItem) {
    // There is no record without a show, with season -1, or when neither a file source nor a
    // server is known. Season 0 is valid, as the last case of this test shows.
    EXPECT_FALSE(CachedPlayedTVItem::fromPlayableMediaItem(episode(std::nullopt, 1, kSource), kServer));
    EXPECT_FALSE(CachedPlayedTVItem::fromPlayableMediaItem(episode("show", -1, kSource), kServer));
    EXPECT_FALSE(CachedPlayedTVItem::fromPlayableMediaItem(episode("show", 1, std::nullopt), std::nullopt));

    // Both ids are on offer: the item's own source wins and the server passed in is dropped, so
    // the record has one owner.
    auto ofSource = CachedPlayedTVItem::fromPlayableMediaItem(episode("show", 2, kSource), kServer);
    ASSERT_TRUE(ofSource);
    EXPECT_EQ(ofSource->fileSourceId, kSource);
    EXPECT_FALSE(ofSource->mediaServerId); // a file source's item never carries a server id
    EXPECT_EQ(ofSource->tvId, "show");
    EXPECT_EQ(ofSource->seasonNumber, 2);
    EXPECT_FALSE(ofSource->lastLoadAudioTitle || ofSource->lastLoadInternalSubtitleTitle);

    auto ofServer = CachedPlayedTVItem::fromPlayableMediaItem(episode("season-9", 0, std::nullopt), kServer);
    ASSERT_TRUE(ofServer);
    EXPECT_EQ(ofServer->mediaServerId, kServer);
    EXPECT_FALSE(ofServer->fileSourceId);
}

TEST(RememberedAudioName, FromTitleLanguageOrId) {
    // Title and language are joined as "eng - Commentary" when both have text. With one of them,
    // that one stands alone, and with neither the track id is written out, 7 as "7". An empty
    // string counts as missing, so no name starts or ends with a bare separator.
    struct Case {
        int64_t id;
        std::optional<std::string> title, language;
        const char* name;
    } cases[] = {
        {2, "Commentary", "eng", "eng - Commentary"},
        {2, "Commentary", std::nullopt, "Commentary"},
        {2, "Commentary", "", "Commentary"},
        {2, "", "jpn", "jpn"},
        {2, std::nullopt, "jpn", "jpn"},
        {7, "", "", "7"},
        {7, std::nullopt, std::nullopt, "7"},
    };
    for (auto& c : cases)
        EXPECT_EQ(audioTrackDisplayName(c.id, c.title, c.language), c.name) << c.name;
}

TEST_F(RememberedTracks, SeasonIdentity) {
    // The last two values are the subtitle title and then the audio title, in the order the save
    // test below reads them back. Equality ignores both and covers the source, the server, the
    // show and the season.
    CachedPlayedTVItem a{kSource, std::nullopt, "show", 1, "English", "eng"};
    auto b = a;
    b.lastLoadAudioTitle = "jpn";
    b.lastLoadInternalSubtitleTitle = "0";
    EXPECT_EQ(a, b);
    // Each change touches one identity field of a fresh copy, so a field left out of the
    // comparison shows up by its name.
    struct Change {
        const char* what;
        std::function<void(CachedPlayedTVItem&)> apply;
    } changes[] = {
        {"source absent", [](auto& r) { r.fileSourceId.reset(); }},
        {"other server", [](auto& r) { r.mediaServerId = kServer; }},
        {"other show", [](auto& r) { r.tvId = "other"; }},
        {"other season", [](auto& r) { r.seasonNumber = 2; }},
    };
    for (auto& c : changes) {
        auto changed = a;
        c.apply(changed);
        EXPECT_FALSE(a == changed) << c.what;
    }
    // Two absent ids compare equal, so records without an owner still match by show and season.
    CachedPlayedTVItem noIds{std::nullopt, std::nullopt, "show", 1, {}, {}};
    EXPECT_EQ(noIds, (CachedPlayedTVItem{std::nullopt, std::nullopt, "show", 1, "x", {}}));
}

TEST_F(RememberedTracks, ASavedSeasonReplacesItsEqualInPlaceAndSurvivesOnDisk) {
    SharedSettings::savePlayedTVItem({kSource, std::nullopt, "a", 1, std::nullopt, "eng"});
    SharedSettings::savePlayedTVItem({std::nullopt, kServer, "b", 1, "0", std::nullopt});
    // Equal to the first record by source, show and season, so it overwrites slot 0. Saving a, b
    // and a again leaves a, b with the new tracks, neither three entries nor b, a.
    SharedSettings::savePlayedTVItem({kSource, std::nullopt, "a", 1, "Signs", "jpn"});
    auto list = SharedSettings::playedTVItems();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].tvId, "a");
    EXPECT_EQ(list[0].lastLoadAudioTitle, "jpn");
    EXPECT_EQ(list[0].lastLoadInternalSubtitleTitle, "Signs");
    EXPECT_EQ(list[1].tvId, "b");
    // Written through: the file on disk holds the new choice.
    EXPECT_NE(fileText().find("PlayedTVItems"), std::string::npos);
}

TEST_F(RememberedTracks, AServerVersionIsFoundByItsKeyAlone) {
    // Both saves use one key but different servers. Unlike a season, a version is matched on the
    // key alone, so the second save replaces the whole record, server id and audio index included.
    SharedSettings::savePlayedMediaServerItem({"https://emby/v/1/stream - v1", kServer, 1, {}, {}});
    SharedSettings::savePlayedMediaServerItem({"https://emby/v/1/stream - v1", kOtherServer, 3, {}, {}});
    auto list = SharedSettings::playedMediaServerItems();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].mediaServerId, kOtherServer);
    EXPECT_EQ(list[0].lastLoadAudioIndex, 3);
}

TEST_F(RememberedTracks, AnElementThatDoesNotDecodeIsSkippedAndGoesAtTheNextWrite) {
    SharedSettings::setPlayedTVItems({{kSource, std::nullopt, "a", 1, {}, {}}});
    // A local copy of the stored array: the edits below reach the store only with set().
    auto stored = *UserDefaults::standard()->array(SharedSettings::playedTVItemsKey);
    // Valid JSON that lacks the season a record needs, placed ahead of the good element. The next
    // one is not JSON at all and goes behind it. A reader that stopped at the first failure would
    // never reach "a".
    stored.insert(stored.begin(), PropertyListValue(Data(std::string_view(R"({"tvId":"no season"})"))));
    stored.push_back(PropertyListValue(Data(std::string_view("not json"))));
    UserDefaults::standard()->set(PropertyListValue(stored), SharedSettings::playedTVItemsKey);

    auto list = SharedSettings::playedTVItems();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].tvId, "a");
    // Saving writes back the list as it was decoded, plus the new record: three stored elements
    // become a and b, so 2 in all and not 4.
    SharedSettings::savePlayedTVItem({kSource, std::nullopt, "b", 1, {}, {}});
    EXPECT_EQ(UserDefaults::standard()->array(SharedSettings::playedTVItemsKey)->size(), 2u);
}

TEST_F(RememberedTracks, ADeletedServersOrFileSourcesRecordsLeaveTheLists) {
    // kServer owns the first and the last of three records, so the removal has to handle both ends
    // and more than one match.
    SharedSettings::setPlayedMediaServerItems(
        {{"k1", kServer, 1, {}, {}}, {"k2", kOtherServer, 2, {}, {}}, {"k3", kServer, 3, {}, {}}});
    SharedSettings::setPlayedTVItems({{std::nullopt, kServer, "a", 1, {}, {}},
                                      {kSource, std::nullopt, "b", 1, {}, {}},
                                      {std::nullopt, kOtherServer, "c", 1, {}, {}}});
    // One set of ids is applied to both lists. Of the three seasons "a" goes, while b and c keep
    // their order.
    SharedSettings::removePlayedItems({kServer});
    auto servers = SharedSettings::playedMediaServerItems();
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].mediaServerItemKey, "k2");
    auto seasons = SharedSettings::playedTVItems();
    ASSERT_EQ(seasons.size(), 2u);
    EXPECT_EQ(seasons[0].tvId, "b");
    EXPECT_EQ(seasons[1].tvId, "c");

    // Here the id is a file source's: it takes b out of the season list.
    SharedSettings::removePlayedTVItems({kSource});
    seasons = SharedSettings::playedTVItems();
    ASSERT_EQ(seasons.size(), 1u);
    EXPECT_EQ(seasons[0].tvId, "c");
    EXPECT_EQ(SharedSettings::playedMediaServerItems().size(), 1u); // server records carry no file source
}

} // namespace
