// The subtitle settings: the auto-load mode as start-up leaves it and with the key removed, the
// switch's default, the three languages derived from the locale (region and language, with and
// without a region), a choice changing only its own key, and an empty language list.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Settings/SubtitleSettingsVC.h"
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleCell.h"
#include "Platform/Foundation/Locale.h"

namespace {

// Holds the current locale for one block. The end of the block clears the override instead of
// restoring an earlier one, so scopes must follow one another and not be nested.
class LocaleScope {
public:
    explicit LocaleScope(const std::string& identifier) { Locale::setCurrent(Locale(identifier)); }
    ~LocaleScope() { Locale::setCurrent(std::nullopt); }
};

// Looks a language up by its ISO 639 code in the finder's full list. The callers dereference the
// result without a check, so they may pass only codes the list contains.
std::optional<ArdoSubtitleLanguage> entry(const std::string& iso) {
    for (const auto& language : ArdoSubtitleFinder::loadLanguages())
        if (language.iso639Language == iso) return language;
    return std::nullopt;
}

} // namespace

class SubtitleSettings : public SettingsScreenTest {
protected:
    std::vector<std::shared_ptr<UIButton>> languageButtons(SubtitleSettingsVC& screen) {
        return {screen.internalSubLangBtn.lock(), screen.onlineSubLangBtn.lock(), screen.defaultAudioLangBtn.lock()};
    }
};

TEST_F(SubtitleSettings, AutoloadModeAndSwitchDefaults) {
    // Start-up stores "same name" when the key holds no integer.
    CXDefaults::set(int64_t(1), "subtitleAutoloadTypeMPV");
    auto screen = push<SubtitleSettingsVC>("SubtitleSettingsVC");
    ASSERT_TRUE(screen);
    auto external = screen->externalSubBtn.lock();
    EXPECT_EQ(external->title(UIControlState::normal),
              localized("Preferences.Subtitle.AutoloadExternalSubtitle.LoadSameName"));
    EXPECT_TRUE(screen->autoLoadSwitch.lock()->isOn());

    CXDefaults::set(std::nullopt, "subtitleAutoloadTypeMPV");
    // The same screen object is shown again, so the title expected next proves that it reads the
    // defaults on each return and not just when it is first loaded.
    leaveAndReturn();
    EXPECT_EQ(external->title(UIControlState::normal), localized("Preferences.Subtitle.AutoloadExternalSubtitle.LoadAll"));
    choose(*external, localized("Preferences.Subtitle.AutoloadExternalSubtitle.Disable"));
    EXPECT_EQ(CXDefaults::optionalInteger("subtitleAutoloadTypeMPV"), 0);
    EXPECT_EQ(marked(*external), std::vector<std::string>{localized("Preferences.Subtitle.AutoloadExternalSubtitle.Disable")});

    // A mode that is none of the three keeps the title and marks nothing.
    CXDefaults::set(int64_t(5), "subtitleAutoloadTypeMPV");
    leaveAndReturn();
    EXPECT_EQ(external->title(UIControlState::normal), localized("Preferences.Subtitle.AutoloadExternalSubtitle.Disable"));
    EXPECT_TRUE(marked(*external).empty());
    // The empty list above would also result from a missing menu, so the menu's presence is
    // checked separately.
    ASSERT_TRUE(external->menu);

    // The switch was on with no key stored, so one tap must store an explicit false; a key that is
    // still absent would fail the comparison.
    EXPECT_TRUE(host->tap(*screen->autoLoadSwitch.lock()));
    EXPECT_EQ(CXDefaults::object("enableAutoloadFirstInternalSubtitle"), std::optional<PropertyListValue>(false));
}

TEST_F(SubtitleSettings, LanguagesFollowTheLocaleWhenNothingIsStored) {
    struct Case {
        const char* locale;
        ArdoSubtitleLanguage expected;
    };
    // The expected language depends on both halves of the locale. TW and SG share the language zh
    // but lead to traditional and simplified Chinese, and xx_US, whose language part matches
    // nothing, ends at English.
    const Case cases[] = {
        {"zh_TW", {"zht", "Chinese (traditional)", "zh-hant"}},
        {"fr_FR", *entry("fr")},
        {"en_US", *entry("en")},
        {"fr", *entry("fr")},   // no region: "us", then the language
        {"zh_SG", {"chi", "Chinese (simplified)", "zh-hans"}},
        {"xx_US", {"eng", "English", "en"}},
    };
    for (const auto& c : cases) {
        // The locale must be in place before the push, because the screen derives its languages as
        // it appears. It must also last through the checks, since languageDisplayName names a
        // language in the current locale's own language.
        LocaleScope locale(c.locale);
        auto screen = push<SubtitleSettingsVC>("SubtitleSettingsVC");
        ASSERT_TRUE(screen);
        for (auto& button : languageButtons(*screen)) {
            EXPECT_EQ(button->title(UIControlState::normal), languageDisplayName(c.expected))
                << c.locale << " " << button->accessibilityIdentifier;
            EXPECT_EQ(marked(*button), std::vector<std::string>{languageDisplayName(c.expected)}) << c.locale;
        }
        // Without this the next case would show its screen in the window of the one before.
        host.reset();
    }
    LocaleScope french("fr_FR");
    EXPECT_EQ(languageDisplayName(*entry("fr")), "français") << "named in the locale's language";
}

TEST_F(SubtitleSettings, AChoiceChangesOnlyItsOwnLanguage) {
    LocaleScope locale("en_US");
    auto screen = push<SubtitleSettingsVC>("SubtitleSettingsVC");
    ASSERT_TRUE(screen);
    auto french = *entry("fr");
    auto online = screen->onlineSubLangBtn.lock();
    // One action per language in the finder's list, with nothing added and nothing dropped.
    EXPECT_EQ(titles(*online).size(), ArdoSubtitleFinder::loadLanguages().size());
    choose(*online, languageDisplayName(french));
    EXPECT_EQ(CXSettings::searchLanguageFirstly(), french);
    EXPECT_EQ(online->title(UIControlState::normal), languageDisplayName(french));
    EXPECT_EQ(marked(*online), std::vector<std::string>{languageDisplayName(french)});
    // The other two keys must stay absent, not merely hold the old language: a stored value would
    // stop those settings from following the locale.
    EXPECT_FALSE(CXDefaults::object("autoloadInternalLanguage"));
    EXPECT_FALSE(CXDefaults::object("defaultAudioTrackLanguage"));
    EXPECT_EQ(screen->internalSubLangBtn.lock()->title(UIControlState::normal), languageDisplayName(*entry("en")));
    // Read back as stored after the screen is gone.
    host.reset();
    nav.reset();
    screen = push<SubtitleSettingsVC>("SubtitleSettingsVC");
    EXPECT_EQ(screen->onlineSubLangBtn.lock()->title(UIControlState::normal), languageDisplayName(french));
}

TEST_F(SubtitleSettings, AnEmptyLanguageListGivesEmptyMenus) {
    auto screen = push<SubtitleSettingsVC>("SubtitleSettingsVC");
    ASSERT_TRUE(screen);
    // The list is emptied on this screen's own finder after the first menus were built, so the
    // screen has to return before the menus are built again from it.
    screen->finder->setAllLanguages({});
    leaveAndReturn();
    for (auto& button : languageButtons(*screen)) {
        ASSERT_TRUE(button->menu);
        EXPECT_TRUE(button->menu->allActions().empty());
        EXPECT_FALSE(button->title(UIControlState::normal)->empty()) << "the stored language still shows";
    }
}

TEST_F(SubtitleSettings, ScreenshotsLightAndDark) {
    LocaleScope locale("en_US");
    for (bool dark : {false, true}) {
        auto screen = push<SubtitleSettingsVC>("SubtitleSettingsVC");
        ASSERT_TRUE(screen);
        // The appearance changes while the screen is already on display, so it has to settle again
        // before the picture is taken.
        host->setDarkAppearance(dark);
        settle();
        // The result holds a value when saving failed, so an empty one is the success expected
        // here.
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(std::string("settings-subtitle") + (dark ? "-dark" : "-light")))
                         .has_value());
        host.reset();
    }
}
