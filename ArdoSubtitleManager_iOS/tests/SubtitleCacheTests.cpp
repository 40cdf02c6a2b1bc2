// The subtitle cache keeps each local path once per media key, never a web address; its stored
// form under "ZARSubtitleCache" is what a restart reads back, and a stored value of the wrong
// shape starts it empty. The language records keep their stored form.
#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Paths = std::vector<std::string>;

// The cacher is one shared object behind user defaults, so every test here starts and ends by
// emptying both the stored value and the memory copy. Tests then use the same instance without
// seeing each other's keys.
class SubtitleCache : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        // The stored value has to go first: reload reads whatever user defaults hold, so the
        // reverse order would bring the old paths back into memory.
        UserDefaults::standard()->removeObject(ArdoSubtitleCacher::storeKey);
        ArdoSubtitleCacher::shared().reload();
    }
    // Reads user defaults directly, past the cacher, so a test can tell what was written from what
    // is only held in memory.
    static std::optional<PropertyListValue::Dictionary> stored() {
        return UserDefaults::standard()->dictionary(ArdoSubtitleCacher::storeKey);
    }
};

TEST_F(SubtitleCache, PathsAreKeptOnceInOrderAndWebAddressesNever) {
    auto& cache = ArdoSubtitleCacher::shared();
    // An unknown key gives no list at all, which is a different answer from the empty list
    // expected for "web" and "none" below.
    EXPECT_FALSE(cache.cachedSubtitles("movie"));
    cache.addSubtitles({"https://subs.invalid/b.srt", "/Online_Subs/a.srt", "/Online_Subs/a.srt"}, "movie");
    EXPECT_EQ(cache.cachedSubtitles("movie"), Paths{"/Online_Subs/a.srt"});
    // Of these three only c.srt and A.srt are new, so they are appended in the order given, while
    // a.srt keeps its first place.
    cache.addSubtitles({"/Online_Subs/c.srt", "/Online_Subs/A.srt", "/Online_Subs/a.srt"}, "movie");
    EXPECT_EQ(cache.cachedSubtitles("movie"), (Paths{"/Online_Subs/a.srt", "/Online_Subs/c.srt", "/Online_Subs/A.srt"}))
        << "letter case makes a different path";

    // A decomposed "é" is the same path as the composed one.
    cache.addSubtitles({"/Online_Subs/caf\u00e9.srt"}, "cafe");
    // The composed letter is the bytes C3 A9, the decomposed one 65 CC 81, so a plain byte
    // comparison would keep two entries. The spelling added first is the one that stays.
    cache.addSubtitles({"/Online_Subs/cafe\u0301.srt"}, "cafe");
    EXPECT_EQ(cache.cachedSubtitles("cafe"), Paths{"/Online_Subs/caf\u00e9.srt"});

    // Only web paths, or none, still store the key with an empty list.
    cache.addSubtitles({"http://only.invalid/web.srt"}, "web");
    cache.addSubtitles({}, "none");
    EXPECT_EQ(cache.cachedSubtitles("web"), Paths{});
    EXPECT_EQ(cache.cachedSubtitles("none"), Paths{});

    cache.removeSubtitle("/Online_Subs/c.srt", "movie");
    EXPECT_EQ(cache.cachedSubtitles("movie"), (Paths{"/Online_Subs/a.srt", "/Online_Subs/A.srt"}));
    cache.removeSubtitle("/Online_Subs/caf\u00e9.srt", "cafe");
    EXPECT_EQ(cache.cachedSubtitles("cafe"), Paths{}) << "the key stays with an empty list";

    // The stored form: media key to a list of path texts, the whole map after every change.
    auto form = stored();
    ASSERT_TRUE(form);
    // The four keys are movie, cafe, web and none; the last three count although their lists are
    // empty.
    EXPECT_EQ(form->size(), 4u);
    EXPECT_EQ(form->at("movie"), PropertyListValue(Paths{"/Online_Subs/a.srt", "/Online_Subs/A.srt"}));
    EXPECT_EQ(form->at("web"), PropertyListValue(Paths{}));

    // A removal under an unknown key changes nothing but still writes the map.
    UserDefaults::standard()->removeObject(ArdoSubtitleCacher::storeKey);
    cache.removeSubtitle("/x.srt", "unknown");
    ASSERT_TRUE(stored());
    // The stored value was just deleted, so four keys here can only come from the removal writing
    // the whole memory map again. The unknown key is not added by it.
    EXPECT_EQ(stored()->size(), 4u);
    EXPECT_FALSE(cache.cachedSubtitles("unknown"));

    // A restart reads the same back.
    cache.reload();
    EXPECT_EQ(cache.cachedSubtitles("movie"), (Paths{"/Online_Subs/a.srt", "/Online_Subs/A.srt"}));
    EXPECT_EQ(cache.cachedSubtitles("web"), Paths{});
}

TEST_F(SubtitleCache, ClearAllForgetsEveryKeyAndStoresTheEmptyMap) {
    auto& cache = ArdoSubtitleCacher::shared();
    cache.addSubtitles({"/a.srt"}, "one");
    cache.addSubtitles({"/b.srt"}, "two");
    cache.clearAll();
    EXPECT_FALSE(cache.cachedSubtitles("one"));
    ASSERT_TRUE(stored());
    EXPECT_TRUE(stored()->empty());
    // Adding after the clear shows that no old key lingers in memory: a leftover "one" or "two"
    // would be written out with "three" and make the count below more than 1.
    cache.addSubtitles({"/c.srt"}, "three");
    cache.reload();
    EXPECT_FALSE(cache.cachedSubtitles("two"));
    EXPECT_EQ(stored()->size(), 1u);
    EXPECT_EQ(cache.cachedSubtitles("three"), Paths{"/c.srt"});
}

TEST_F(SubtitleCache, AStoredValueOfTheWrongShapeStartsEmpty) {
    struct Case {
        const char* name;
        PropertyListValue odd;
    };
    // The middle case mixes a valid path with a number, so one wrong element is enough to make a
    // list unusable.
    std::vector<Case> cases{
        {"a number instead of a list", PropertyListValue(int64_t(3))},
        {"a list with a number", PropertyListValue(PropertyListValue::Array{PropertyListValue("/a.srt"),
                                                                            PropertyListValue(int64_t(3))})},
        {"a text instead of a list", PropertyListValue("/a.srt")},
    };
    for (auto& c : cases) {
        // A well-formed "good" entry stands beside the odd one to show that a single wrong value
        // discards the whole map, not just its own key.
        UserDefaults::standard()->set(
            PropertyListValue::Dictionary{{"good", PropertyListValue(Paths{"/g.srt"})}, {"odd", c.odd}},
            ArdoSubtitleCacher::storeKey);
        auto& cache = ArdoSubtitleCacher::shared();
        cache.reload();
        EXPECT_FALSE(cache.cachedSubtitles("good")) << c.name;
        // The first write replaces the stored value.
        cache.addSubtitles({"/n.srt"}, "new");
        // Only "new" is left; neither "good" nor "odd" is carried into the rewritten map.
        EXPECT_EQ(stored()->size(), 1u) << c.name;
    }
    // Here the top level itself is wrong. The loop left "new" in memory, so the reload must also
    // drop what was held before.
    UserDefaults::standard()->set(PropertyListValue("not a dictionary"), ArdoSubtitleCacher::storeKey);
    ArdoSubtitleCacher::shared().reload();
    EXPECT_FALSE(ArdoSubtitleCacher::shared().cachedSubtitles("new"));
}

TEST_F(SubtitleCache, MovingAKeyKeepsItsPathsAfterTheNewKeysOwn) {
    auto& cache = ArdoSubtitleCacher::shared();
    cache.addSubtitles({"/old.srt", "/both.srt"}, "legacy");
    cache.addSubtitles({"/both.srt"}, "current");
    // The target's own list [both] comes first, then the moved [old, both] is added without its
    // duplicate, giving [both, old].
    cache.moveSubtitles("legacy", "current");
    EXPECT_FALSE(cache.cachedSubtitles("legacy"));
    EXPECT_EQ(cache.cachedSubtitles("current"), (Paths{"/both.srt", "/old.srt"}));
    // Reading back from user defaults proves that the move was stored and not only made in memory.
    cache.reload();
    EXPECT_EQ(cache.cachedSubtitles("current"), (Paths{"/both.srt", "/old.srt"}));
}

TEST(SubtitleLanguages, PredefinedRecordsEqualityAndStoredForms) {
    EXPECT_EQ(subtitleLanguageIdEng(), ArdoSubtitleLanguage{});
    EXPECT_EQ(ArdoSubtitleLanguage{}.localizedName, "English");
    EXPECT_EQ(subtitleLanguageIdChi().iso639Language, "zh-hans");
    EXPECT_EQ(subtitleLanguageIdZht().localizedName, "Chinese (traditional)");
    EXPECT_EQ(subtitleLanguageIdZht().iso639Language, "zh-hant");

    ArdoSubtitleLanguage german{"ger", "German", "de"};
    EXPECT_EQ(german, (ArdoSubtitleLanguage{"ger", "Deutsch", "de"})) << "the name takes no part";
    EXPECT_NE(german, (ArdoSubtitleLanguage{"ger", "German", "de-at"}));

    auto back = ArdoSubtitleLanguage::decode(german.encoded());
    ASSERT_TRUE(back);
    // The name is checked by itself because equality ignores it, so comparing whole records would
    // not notice a lost name.
    EXPECT_EQ(back->localizedName, "German");
    // Dumping to text and parsing again sends the record through real JSON text, not just through
    // the in-memory object.
    auto fromJson = ArdoSubtitleLanguage::decode(nlohmann::json::parse(german.json().dump()));
    ASSERT_TRUE(fromJson);
    EXPECT_EQ(fromJson->localizedName, "German");
    EXPECT_EQ(german.json().size(), 3u);

    // The name takes no part in equality, yet a record without it is refused, as is one whose name
    // is a number.
    EXPECT_FALSE(ArdoSubtitleLanguage::decode(PropertyListValue::Dictionary{{"id", "ger"}, {"iso639Language", "de"}}));
    EXPECT_FALSE(ArdoSubtitleLanguage::decode(PropertyListValue("ger")));
    EXPECT_FALSE(ArdoSubtitleLanguage::decode(nlohmann::json{{"id", "ger"}, {"localizedName", 3}, {"iso639Language", "de"}}));
}

} // namespace
