/*
 * Builds the subtitle and audio page and keeps its menus in step with the stored choices. make()
 * creates the controls and rows; viewWillAppear then fills every control from storage, so a change
 * made elsewhere shows on the next appearance. Picking a menu entry stores the value first and
 * then runs the same update function again, which rereads it and rebuilds title and menu. The
 * three language buttons share one code path, told apart by an index into a table of settings.
 */
#include "Corvane_iOS/Settings/SubtitleSettingsVC.h"

#include "ArdoMPV/ArdoDefaults.h"
#include "ArdoMPV/ArdoMPVSettings.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/VideoPlayer/OnlineSubtitleCell.h"

namespace {

// Indexed by the stored mode, so the order is fixed: 0 disables, 1 loads the same name, 2 loads
// all.
constexpr const char* kModeKeys[] = {"Preferences.Subtitle.AutoloadExternalSubtitle.Disable",
                                     "Preferences.Subtitle.AutoloadExternalSubtitle.LoadSameName",
                                     "Preferences.Subtitle.AutoloadExternalSubtitle.LoadAll"};

// The fallback of 2 selects the "LoadAll" entry.
int64_t autoloadMode() { return ArdoDefaults::getDefaultsInt("subtitleAutoloadTypeMPV", 2); }

} // namespace

// Ties a language button to the functions that read and store its choice. The button is a pointer
// to a member, so one static table serves every instance of the screen.
struct SubtitleSettingsVC::LanguageSetting {
    std::weak_ptr<UIButton> SubtitleSettingsVC::*button;
    ArdoSubtitleLanguage (*read)();
    void (*write)(const ArdoSubtitleLanguage&);
};

// The index must be 0, 1 or 2, in the order internal subtitles, online subtitles, default audio;
// it is not checked here. The wrappers at the end of the file pass these same numbers, so
// reordering the table means changing them too.
const SubtitleSettingsVC::LanguageSetting& SubtitleSettingsVC::setting(int which) {
    static const LanguageSetting settings[] = {
        {&SubtitleSettingsVC::internalSubLangBtn, &CXSettings::autoloadInternalLanguage,
         &CXSettings::setAutoloadInternalLanguage},
        {&SubtitleSettingsVC::onlineSubLangBtn, &CXSettings::searchLanguageFirstly, &CXSettings::setSearchLanguageFirstly},
        {&SubtitleSettingsVC::defaultAudioLangBtn, &CXSettings::defaultAudioTrackLanguage,
         &CXSettings::setDefaultAudioTrackLanguage},
    };
    return settings[which];
}

std::shared_ptr<SubtitleSettingsVC> SubtitleSettingsVC::make() {
    auto screen = std::make_shared<SubtitleSettingsVC>();
    screen->title = localized("Preferences.Subtitle.Title");
    // The screen owns the switch through its rows and the switch owns this closure, so a strong
    // pointer here would be a cycle that keeps the screen alive.
    std::weak_ptr<SubtitleSettingsVC> weak = screen;
    auto external = menuButton("subtitle.external");
    auto internal = menuButton("subtitle.internalLanguage");
    auto online = menuButton("subtitle.onlineLanguage");
    auto audio = menuButton("subtitle.audioLanguage");
    auto autoLoad = UISwitch::make();
    autoLoad->accessibilityIdentifier = "subtitle.autoloadInternal";
    autoLoad->addTarget(
        [weak](UIControl& sender) {
            if (weak.lock()) CXDefaults::set(static_cast<UISwitch&>(sender).isOn(), "enableAutoloadFirstInternalSubtitle");
        },
        UIControlEvents::valueChanged);
    // These members are weak; the rows stored in staticSections below keep the controls alive.
    screen->externalSubBtn = external;
    screen->autoLoadSwitch = autoLoad;
    screen->internalSubLangBtn = internal;
    screen->onlineSubLangBtn = online;
    screen->defaultAudioLangBtn = audio;
    StaticSection subtitles;
    subtitles.rows = {row("Preferences.Subtitle.AutoloadExternalSubtitle", {external}),
                      row("Preferences.Subtitle.AutoloadInternal", {autoLoad}),
                      row("Preferences.Subtitle.InternalLanguage", {internal}),
                      row("Preferences.Subtitle.OnlineLanguage", {online})};
    StaticSection audioSection;
    audioSection.rows = {row("Preferences.Subtitle.AudioLanguage", {audio})};
    screen->staticSections = {subtitles, audioSection};
    return screen;
}

void SubtitleSettingsVC::viewWillAppear(bool animated) {
    SettingsTableVC::viewWillAppear(animated);
    if (auto control = autoLoadSwitch.lock())
        control->setOn(CXDefaults::boolForKey("enableAutoloadFirstInternalSubtitle", true));
    updateExternalSubBtn();
    updateInternalSubLangBtn();
    updateOnlineSubLangBtn();
    updateDefaultAudioLangBtn();
}

void SubtitleSettingsVC::updateExternalSubBtn() {
    auto button = externalSubBtn.lock();
    if (!button) return;
    const int64_t mode = autoloadMode();
    // A stored mode outside 0 to 2, say 5, must not index the key table: the title then stays as
    // it was and no menu entry is marked as current.
    if (mode >= 0 && mode <= 2) button->setTitle(localized(kModeKeys[mode]));
    showMenu(*button, externalSubMenu());
}

std::shared_ptr<UIMenu> SubtitleSettingsVC::externalSubMenu() {
    const int64_t current = autoloadMode();
    std::vector<std::shared_ptr<UIAction>> actions;
    for (int64_t mode = 0; mode <= 2; ++mode)
        actions.push_back(action<SubtitleSettingsVC>(localized(kModeKeys[mode]), mode == current, [mode](SubtitleSettingsVC& s) {
            ArdoMPVSettings::setSubtitleAutoloadType(mode);
            // The update runs after the store because it reads the mode back; it also replaces the
            // menu, which moves the mark to the new entry.
            s.updateExternalSubBtn();
        }));
    return menu(std::move(actions));
}

// Serves all three languages: the table entry names the button on this screen, and its read
// function supplies the title.
void SubtitleSettingsVC::updateLanguageBtn(int which) {
    const auto& s = setting(which);
    auto button = (this->*s.button).lock();
    if (!button) return;
    button->setTitle(languageDisplayName(s.read()));
    showMenu(*button, languageMenu(which));
}

std::shared_ptr<UIMenu> SubtitleSettingsVC::languageMenu(int which) {
    const auto current = setting(which).read();
    std::vector<std::shared_ptr<UIAction>> actions;
    for (const auto& language : finder->allLanguages())
        actions.push_back(action<SubtitleSettingsVC>(languageDisplayName(language), language == current,
                                                     [which, language](SubtitleSettingsVC& s) {
                                                         // Both values are captured by copy, since the action
                                                         // runs long after the loop has ended.
                                                         setting(which).write(language);
                                                         s.updateLanguageBtn(which);
                                                     }));
    return menu(std::move(actions));
}

void SubtitleSettingsVC::updateInternalSubLangBtn() { updateLanguageBtn(0); }
void SubtitleSettingsVC::updateOnlineSubLangBtn() { updateLanguageBtn(1); }
void SubtitleSettingsVC::updateDefaultAudioLangBtn() { updateLanguageBtn(2); }
std::shared_ptr<UIMenu> SubtitleSettingsVC::internalSubLangMenu() { return languageMenu(0); }
std::shared_ptr<UIMenu> SubtitleSettingsVC::onlineSubLangMenu() { return languageMenu(1); }
std::shared_ptr<UIMenu> SubtitleSettingsVC::defaultAudioLangMenu() { return languageMenu(2); }
