// The screen's settings in the real standard defaults of the test run's LUMORA_HOME.

#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/UserDefaults.h"

#include <fstream>

namespace {

using K = SettingKeysLumora;

// Stores values under the settings keys and checks what the typed getters make of them: absent,
// stored, of another type or unreadable. The base fixture clears the keys around each test, so a
// getter shows its fallback until the test writes. Values go in through KZDefaults::set or a named
// setter and come back through the getters, except in the disk test, which parses the defaults
// file itself. The last test compares language values without touching the store.
class Settings : public ScreenSettingsTest {
protected:
    // The current locale is shared by the whole process, so one pinned by a test would otherwise
    // carry over into the tests after it.
    void TearDown() override {
        Locale::setCurrent(std::nullopt);
        ScreenSettingsTest::TearDown();
    }
    // The record as the app's settings store it: property-list data of its three keys.
    static void storeLanguage(const PropertyListValue::Dictionary& record) {
        // Two steps: the dictionary becomes property-list bytes, and those bytes are stored as one
        // data value. A plain string under this key reads as no language at all.
        KZDefaults::set(
            std::optional<PropertyListValue>(PropertyListSerialization::data(PropertyListValue(record))),
            K::searchLanguageFirstly);
    }
};

TEST_F(Settings, NamedSettingsReadTheirDefaultsAndStoredValues) {
    EXPECT_EQ(KZDefaults::defaultJumpInterval(), 10);
    EXPECT_EQ(KZDefaults::longPressSpeed(), 2);
    EXPECT_TRUE(KZDefaults::enablePlayContinuously());
    EXPECT_TRUE(KZDefaults::enableRememberPlaybackSpeed());
    EXPECT_FALSE(KZDefaults::enableAutoSkipIntroCreditTime());
    EXPECT_EQ(KZDefaults::subtitleScale(), 1.0);
    EXPECT_EQ(KZDefaults::subtitlePosition(), 0.0);

    // Bool and integer getters are widened to double so that one table serves them all, false as 0
    // and true as 1. The string "15" falls back to the default 10 while the integer 30 reads as
    // 30, and the string "no" leaves doubleTapJump at 1.
    struct Case {
        const char* key;
        std::optional<PropertyListValue> stored;
        std::function<double()> read;
        double want;
    } cases[] = {
        {K::playbackSpeed, 0.0, KZDefaults::playbackSpeed, 1.0}, // a stored 0 means never set
        {K::playbackSpeed, 1.5, KZDefaults::playbackSpeed, 1.5},
        {K::playerBrightness, 0.0, KZDefaults::playerBrightness, 1.0},
        {K::userInterfaceBrightness, 0.4, KZDefaults::userInterfaceBrightness, 0.4},
        {K::defaultJumpInterval, PropertyListValue("15"),
         [] { return double(KZDefaults::defaultJumpInterval()); }, 10},
        {K::defaultJumpInterval, PropertyListValue(int64_t(30)),
         [] { return double(KZDefaults::defaultJumpInterval()); }, 30},
        {K::longPressSpeed, PropertyListValue(2.5), [] { return double(KZDefaults::longPressSpeed()); }, 2},
        {K::customIntroCreditTime, PropertyListValue(int64_t(90)), KZDefaults::customIntroCreditTime, 90},
        {K::enablePlayContinuously, PropertyListValue(false),
         [] { return double(KZDefaults::enablePlayContinuously()); }, 0},
        {K::doubleTapJump, PropertyListValue("no"), [] { return double(KZDefaults::doubleTapJump()); }, 1},
    };
    for (auto& c : cases) {
        // Rows with the same key run in order and each overwrites the value of the one before.
        KZDefaults::set(c.stored, c.key);
        EXPECT_EQ(c.read(), c.want) << c.key;
    }
}

TEST_F(Settings, WritesAreOnDiskWhenTheCallReturns) {
    KZDefaults::setPlaybackSpeed(1.25);
    KZDefaults::setEnableCustomEndCreditTime(true);
    auto file = KZDefaults::defaults()->filePath();
    // The main loop is not run between the setters and this read, so a write put off until later
    // would be missed here.
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto plist = PropertyListSerialization::propertyList(Data(std::string_view(bytes)));
    ASSERT_TRUE(plist);
    auto speed = plist->find(K::playbackSpeed);
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->doubleValue(), 1.25);
    auto flag = plist->find(K::enableCustomEndCreditTime);
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->boolValue(), true);
}

TEST_F(Settings, StoredSearchLanguageMapsToTheSourcesCode) {
    // The expected name is looked up in the current locale, so the locale is pinned first;
    // TearDown undoes it.
    Locale::setCurrent(Locale("en_US"));
    storeLanguage({{"id", "2"}, {"localizedName", "Chinese, Traditional"}, {"iso639Language", "zh-hant"}});
    auto language = KZDefaults::searchLanguageFirstly();
    ASSERT_TRUE(language);
    EXPECT_EQ(language->languageCode, "zh-tw");
    // For the mapped code the stored "Chinese, Traditional" gives way to the locale's own name,
    // while French below keeps its stored one.
    EXPECT_EQ(language->localizedName, *Locale::current().localizedStringForIdentifier("zh-tw"));

    storeLanguage({{"id", "1"}, {"localizedName", "French"}, {"iso639Language", "fr"}});
    language = KZDefaults::searchLanguageFirstly();
    ASSERT_TRUE(language);
    EXPECT_EQ(language->languageCode, "fr");
    EXPECT_EQ(language->localizedName, "French");
}

TEST_F(Settings, UnreadableSearchLanguageIsNone) {
    EXPECT_FALSE(KZDefaults::searchLanguageFirstly()) << "nothing stored";
    storeLanguage({{"id", "1"}, {"iso639Language", "fr"}});
    EXPECT_FALSE(KZDefaults::searchLanguageFirstly()) << "a record without its name";
    KZDefaults::set(std::optional<PropertyListValue>(Data(std::string_view("not a property list"))),
                    K::searchLanguageFirstly);
    EXPECT_FALSE(KZDefaults::searchLanguageFirstly());
    KZDefaults::set(std::optional<std::string>("fr"), K::searchLanguageFirstly);
    EXPECT_FALSE(KZDefaults::searchLanguageFirstly()) << "not data";
}

TEST_F(Settings, SearchLanguagesCompareWithoutTheirStoredNames) {
    SearchSubtitleLanguage a{"7", "Deutsch", "de"};
    SearchSubtitleLanguage b{"7", "German", "de"};
    SearchSubtitleLanguage c{"7", "German", "de-at"};
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    // The decoded value is judged by the same equality, so the name takes no part in it.
    EXPECT_EQ(SearchSubtitleLanguage::decode(a.encoded()), a);
}

} // namespace
