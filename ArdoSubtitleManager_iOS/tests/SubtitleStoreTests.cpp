// The downloaded-subtitle store keeps each path once per media key, never a web address, and
// its stored form under "ZARSubtitleCache" is what a restart reads back.
#include "ArdoSubtitleManager_iOS/SubtitleStoreStandIns.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

using Paths = std::vector<std::string>;

class SubtitleStore : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Works on the process-wide store, so it must run on both sides of a test. Deleting the stored
    // value before the reload is what leaves the memory copy empty.
    static void clear() {
        UserDefaults::standard()->removeObject(ArdoSubtitleCacher::storeKey);
        ArdoSubtitleCacher::shared().reload();
    }
};

TEST_F(SubtitleStore, PathsAreKeptOnceInOrderAndWebAddressesNever) {
    auto& store = ArdoSubtitleCacher::shared();
    EXPECT_FALSE(store.subtitlePaths("movie"));
    store.addSubtitles({"/Online_Subs/a.srt", "https://subs.invalid/b.srt", "/Online_Subs/c.srt"}, "movie");
    // c.srt and a.srt are already kept, so only d.srt is appended and the order becomes a, c, d,
    // whatever order this call gives.
    store.addSubtitles({"/Online_Subs/c.srt", "/Online_Subs/d.srt", "/Online_Subs/a.srt"}, "movie");
    store.addSubtitles({"/Other/x.srt"}, "other");
    EXPECT_EQ(store.subtitlePaths("movie"),
              (Paths{"/Online_Subs/a.srt", "/Online_Subs/c.srt", "/Online_Subs/d.srt"}));
    store.addSubtitles({"http://only.invalid/web.srt"}, "web");
    // A call that brings nothing but web addresses leaves the key without a list, not with an
    // empty one.
    EXPECT_FALSE(store.subtitlePaths("web"));

    store.removeSubtitle("/Online_Subs/c.srt", "movie");
    // Neither the path nor the key exists; the call has to pass quietly and leave "movie" as it
    // is.
    store.removeSubtitle("/Online_Subs/none.srt", "nothing");
    EXPECT_EQ(store.subtitlePaths("movie"), (Paths{"/Online_Subs/a.srt", "/Online_Subs/d.srt"}));

    // The stored form: media key to a list of path texts.
    auto stored = UserDefaults::standard()->dictionary(ArdoSubtitleCacher::storeKey);
    ASSERT_TRUE(stored);
    // Stops the test before the lookups below, which need the key to be present.
    ASSERT_TRUE(stored->count("movie"));
    EXPECT_EQ(stored->at("movie"), PropertyListValue(Paths{"/Online_Subs/a.srt", "/Online_Subs/d.srt"}));
    EXPECT_EQ(stored->at("other"), PropertyListValue(Paths{"/Other/x.srt"}));

    // A restart reads the same back; a stored list with a non-text element keeps its texts.
    auto changed = *stored;
    // The list pairs a text with the number 3. After the reload only "/a.srt" is expected from it,
    // and the other keys must be unaffected.
    changed["odd"] = PropertyListValue(
        PropertyListValue::Array{PropertyListValue("/a.srt"), PropertyListValue(int64_t(3))});
    // This write goes past the store, whose memory copy learns of it only through the reload that
    // follows.
    UserDefaults::standard()->set(changed, ArdoSubtitleCacher::storeKey);
    store.reload();
    EXPECT_EQ(store.subtitlePaths("movie"), (Paths{"/Online_Subs/a.srt", "/Online_Subs/d.srt"}));
    EXPECT_EQ(store.subtitlePaths("odd"), Paths{"/a.srt"});
}

TEST(SubtitleLanguages, TheChineseRecordsAndTheStoredForm) {
    EXPECT_EQ(subtitleLanguageIdChi().id, "chi");
    EXPECT_EQ(subtitleLanguageIdChi().iso639Language, "zh-hans");
    EXPECT_EQ(subtitleLanguageIdZht().id, "zht");
    EXPECT_EQ(subtitleLanguageIdZht().localizedName, "Chinese (traditional)");
    EXPECT_EQ(subtitleLanguageIdZht().iso639Language, "zh-hant");

    ArdoSubtitleLanguage german{"ger", "German", "de"};
    auto back = ArdoSubtitleLanguage::decode(german.encoded());
    ASSERT_TRUE(back);
    // sameChoice leaves the name out, so the decoded name needs its own check on the next line.
    EXPECT_TRUE(back->sameChoice(german));
    EXPECT_EQ(back->localizedName, "German");
    EXPECT_TRUE(german.sameChoice({"ger", "Deutsch", "de"})) << "the name takes no part";
    // Id and name agree here; the differing language code alone makes it another choice.
    EXPECT_FALSE(german.sameChoice({"ger", "German", "de-at"}));
    // A missing name makes the record undecodable, even though the name does not count when
    // choices are compared.
    EXPECT_FALSE(
        ArdoSubtitleLanguage::decode(PropertyListValue::Dictionary{{"id", "ger"}, {"iso639Language", "de"}}));
    EXPECT_FALSE(ArdoSubtitleLanguage::decode(PropertyListValue("ger")));
}

} // namespace
