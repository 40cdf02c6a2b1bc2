// The preferred languages of audio tracks, embedded subtitles and the subtitle search: stored as
// property-list data, derived from the locale when nothing is stored.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>

namespace {

// The stored settings and the current locale are shared by the process. The three keys are cleared
// before and after each test, so neither older values nor another test's choice can leak in.
class LanguageSettings : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        clear();
        Locale::setCurrent(std::nullopt);
    }
    static void clear() {
        for (const char* key :
             {"defaultAudioTrackLanguage", "autoloadInternalLanguage", "searchLanguageFirstly"})
            CXDefaults::set(std::nullopt, key);
    }
};

TEST_F(LanguageSettings, NothingStoredFollowsTheLocale) {
    // The region can outweigh the language: en_CN gives chi and en_HK gives zht. fr_CA follows its
    // language, de works without a region, and sw_KE, which matches nothing, ends at eng.
    struct Case {
        const char* locale;
        const char* id;
    } cases[] = {
        {"zh_CN", "chi"}, {"en_CN", "chi"}, {"zh_TW", "zht"}, {"en_HK", "zht"}, {"ja_JP", "jpn"},
        {"fr_CA", "fre"}, {"zh_SG", "chi"}, {"sw_KE", "eng"}, {"de", "ger"},
    };
    for (auto& c : cases) {
        Locale::setCurrent(Locale(c.locale));
        EXPECT_EQ(CXSettings::defaultAudioTrackLanguage().id, c.id) << c.locale;
        EXPECT_EQ(CXSettings::autoloadInternalLanguage().id, c.id) << c.locale;
        EXPECT_EQ(CXSettings::searchLanguageFirstly().id, c.id) << c.locale;
    }
}

TEST_F(LanguageSettings, EachSettingKeepsItsOwnChoiceAndUnreadableDataIsSimplifiedChinese) {
    Locale::setCurrent(Locale("en_US"));
    CXSettings::setDefaultAudioTrackLanguage({"jpn", "Japanese", "ja"});
    CXSettings::setAutoloadInternalLanguage({"zht", "Chinese (traditional)", "zh-hant"});
    EXPECT_EQ(CXSettings::defaultAudioTrackLanguage().iso639Language, "ja");
    EXPECT_EQ(CXSettings::autoloadInternalLanguage().id, "zht");
    // Nothing was stored for this one, so it still follows en_US while the other two keep their
    // choices.
    EXPECT_EQ(CXSettings::searchLanguageFirstly().id, "eng");

    // The stored form is property-list data of the three fields.
    auto stored = CXDefaults::object("defaultAudioTrackLanguage");
    ASSERT_TRUE(stored && stored->dataValue());
    auto plist = PropertyListSerialization::propertyList(*stored->dataValue());
    ASSERT_TRUE(plist);
    ASSERT_TRUE(plist->find("localizedName"));
    EXPECT_EQ(*plist->find("localizedName")->stringValue(), "Japanese");

    // Damaged data is not treated like absent data: the locale is en_US, which would give eng, yet
    // the result is chi.
    CXDefaults::set(std::optional<PropertyListValue>(Data(std::string_view("not a property list"))),
                    "defaultAudioTrackLanguage");
    EXPECT_EQ(CXSettings::defaultAudioTrackLanguage().id, "chi");
    // The text "eng" is a valid id, but the setting must hold data, so it takes the same path to
    // chi.
    CXDefaults::set(std::optional<std::string>("eng"), "searchLanguageFirstly");
    EXPECT_EQ(CXSettings::searchLanguageFirstly().id, "chi") << "a text is no stored language";
}

} // namespace
