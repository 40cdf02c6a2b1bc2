/*
 * Builds the settings table for the player's controls and keeps it in step with the stored
 * defaults. make() lays out three menu buttons and the switches, whose closures write straight to
 * CXDefaults. Each time the screen is about to appear, setupSettings() fills the switches and
 * attaches new menus, and the reload makes the table ask again which rows fit the engine and the
 * device. Picking a menu item stores its number and replaces the menu, which moves the mark and
 * the text on the button.
 */
#include "Corvane_iOS/Settings/PlayerUISettingsVC.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UIApplication.h"

// The enum's number is the count of seconds itself, and it is also what autoHideMenu() stores.
std::string title(PlaybackAutoHideInterval interval) {
    return std::to_string(static_cast<int>(interval)) + localized("Preference.Setting.Second");
}

// The enum's number is the factor, so the case with the number 2 reads "2x".
std::string title(LongPressSpeed speed) {
    return std::to_string(static_cast<int>(speed)) + "x";
}

namespace {

struct SwitchKey {
    std::weak_ptr<UISwitch> PlayerUISettingsVC::*outlet;
    const char* key;
    bool byDefault;
};

// Used for reading only. make() passes the same keys again for writing, so a key must be changed
// in both places; the last column is what a switch shows until the user first sets it.
constexpr SwitchKey kSwitches[] = {
    {&PlayerUISettingsVC::showCapturesSwitch, "showCaptureButtons", true},
    {&PlayerUISettingsVC::backgroundSwitch, "playbackControlBG", true},
    {&PlayerUISettingsVC::doubleTapJumpSwitch, "doubleTapJump", true},
    {&PlayerUISettingsVC::defaultLandscapeDisplaySwitch, "enableDefaultLandscapeDisplay", true},
    {&PlayerUISettingsVC::progressThumbnailSwitch, "showProgressImage", false},
    {&PlayerUISettingsVC::independentBrightnessSwitch, "enablePlayerBrightness", false},
};

// The stored number when the key holds an integer, else the default case's; none for a real.
std::optional<int64_t> storedChoice(const char* key, int64_t byDefault) {
    auto object = CXDefaults::object(key);
    if (!object || !object->isInteger()) return byDefault;
    return CXDefaults::optionalInteger(key);
}

bool onTablet() { return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad; }

} // namespace

std::shared_ptr<PlayerUISettingsVC> PlayerUISettingsVC::make() {
    auto screen = std::make_shared<PlayerUISettingsVC>();
    screen->title = localized("Preferences.PlayerUI.Title");
    std::weak_ptr<PlayerUISettingsVC> weak = screen;
    // One key does two jobs here: it is the defaults key and, after "playerui.", the accessibility
    // identifier, as in "playerui.doubleTapJump". Renaming it changes both, and the saved setting
    // would no longer be found.
    auto switchRow = [&](std::weak_ptr<UISwitch> PlayerUISettingsVC::*outlet, const char* key, const char* titleKey) {
        auto control = UISwitch::make();
        control->accessibilityIdentifier = std::string("playerui.") + key;
        screen.get()->*outlet = control;
        control->addTarget(
            [weak, key](UIControl& sender) {
                // The weak pointer avoids a cycle between the screen and its controls; once the
                // screen is gone, a late event stores nothing.
                if (weak.lock()) CXDefaults::set(static_cast<UISwitch&>(sender).isOn(), key);
            },
            UIControlEvents::valueChanged);
        return row(titleKey, {control});
    };
    // The buttons show the menu's marked choice, as a menu button configured to do so would.
    auto autoHide = menuButton("playerui.autoHide");
    auto progressTime = menuButton("playerui.progressTime");
    auto longPress = menuButton("playerui.longPressSpeed");
    screen->autoHideBtn = autoHide;
    screen->progressTimeBtn = progressTime;
    screen->longPressSpeedBtn = longPress;

    // rowHeight() hides rows of this section by number, so a row added anywhere but at the end
    // shifts the numbers it tests.
    StaticSection controls;
    controls.rows = {
        row("Preferences.PlayerUI.AutoHide", {autoHide}),
        row("Preferences.PlayerUI.ProgressTime", {progressTime}),
        row("Preferences.PlayerUI.LongPressSpeed", {longPress}),
        switchRow(&PlayerUISettingsVC::showCapturesSwitch, "showCaptureButtons", "Preferences.PlayerUI.ShowCaptures"),
        // 4: the classic player's control background.
        switchRow(&PlayerUISettingsVC::backgroundSwitch, "playbackControlBG", "Preferences.PlayerUI.ControlBackground"),
        // 5: a tablet opens the player as it is held.
        switchRow(&PlayerUISettingsVC::defaultLandscapeDisplaySwitch, "enableDefaultLandscapeDisplay",
                  "Preferences.PlayerUI.Landscape"),
        // 6: the classic player's double tap.
        switchRow(&PlayerUISettingsVC::doubleTapJumpSwitch, "doubleTapJump", "Preferences.PlayerUI.DoubleTapJump"),
        // 7: the player core's own brightness.
        switchRow(&PlayerUISettingsVC::independentBrightnessSwitch, "enablePlayerBrightness",
                  "Preferences.PlayerUI.Brightness"),
    };
    // A section of its own, so that the thumbnail switch and its footer can disappear together
    // with the player core.
    StaticSection thumbnails;
    thumbnails.rows = {switchRow(&PlayerUISettingsVC::progressThumbnailSwitch, "showProgressImage",
                                 "Preferences.PlayerUI.ProgressThumbnail")};
    screen->staticSections = {controls, thumbnails};
    return screen;
}

void PlayerUISettingsVC::viewWillAppear(bool animated) {
    SettingsTableVC::viewWillAppear(animated);
    setupSettings();
    tableView()->reloadData();
}

void PlayerUISettingsVC::setupSettings() {
    for (const auto& s : kSwitches)
        if (auto control = (this->*s.outlet).lock()) control->setOn(CXDefaults::boolForKey(s.key, s.byDefault));
    // No title is set here: the text comes from the item marked in the menu, so the menu must be
    // built from the stored value before it is attached.
    if (auto button = autoHideBtn.lock()) showMenuWithChoice(*button, autoHideMenu());
    if (auto button = longPressSpeedBtn.lock()) showMenuWithChoice(*button, longPressSpeedMenu());
    if (auto button = progressTimeBtn.lock()) showMenuWithChoice(*button, progressTimeMenu());
}

// Items compare their seconds with the stored number, or with 5 while none is stored. A stored
// number that is not among the cases marks no item.
std::shared_ptr<UIMenu> PlayerUISettingsVC::autoHideMenu() {
    const auto current = storedChoice("defaultAutoHideInterval", 5);
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto interval : PlaybackAutoHideIntervalAllCases) {
        const int64_t value = static_cast<int>(interval);
        actions.push_back(action<PlayerUISettingsVC>(::title(interval), current == value, [value](PlayerUISettingsVC& s) {
            CXDefaults::set(value, "defaultAutoHideInterval");
            // The menu is built again after the value is stored; in the other order the mark would
            // stay on the old choice.
            if (auto button = s.autoHideBtn.lock()) showMenuWithChoice(*button, s.autoHideMenu());
        }));
    }
    return menu(std::move(actions));
}

std::shared_ptr<UIMenu> PlayerUISettingsVC::longPressSpeedMenu() {
    // While no integer is stored, the "2x" item is the marked one.
    const auto current = storedChoice("LongPressSpeed", 2);
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto speed : LongPressSpeedAllCases) {
        const int64_t value = static_cast<int>(speed);
        actions.push_back(action<PlayerUISettingsVC>(::title(speed), current == value, [value](PlayerUISettingsVC& s) {
            CXDefaults::set(value, "LongPressSpeed");
            if (auto button = s.longPressSpeedBtn.lock()) showMenuWithChoice(*button, s.longPressSpeedMenu());
        }));
    }
    return menu(std::move(actions));
}

std::shared_ptr<UIMenu> PlayerUISettingsVC::progressTimeMenu() {
    const int64_t current = CXDefaults::integer("progressBarTimeType", 0);
    std::vector<std::shared_ptr<UIAction>> actions;
    // The position is the stored value: 0 shows the duration, 1 the remaining time. The names must
    // keep this order for saved settings to keep their meaning.
    const char* keys[] = {"Preferences.Playback.UI.Duration", "Preferences.Playback.UI.RemainingTime"};
    for (int64_t value = 0; value <= 1; ++value)
        actions.push_back(action<PlayerUISettingsVC>(localized(keys[value]), current == value, [value](PlayerUISettingsVC& s) {
            CXDefaults::set(value, "progressBarTimeType");
            if (auto button = s.progressTimeBtn.lock()) showMenuWithChoice(*button, s.progressTimeMenu());
        }));
    return menu(std::move(actions));
}

// Must test the same condition as titleForFooterInSection(), or a footer would appear under an
// empty section.
int PlayerUISettingsVC::numberOfRowsInSection(UITableView& tableView, int section) {
    if (coreEngineInUse() && section == 1) return 0;
    return SettingsTableVC::numberOfRowsInSection(tableView, section);
}

std::optional<double> PlayerUISettingsVC::rowHeight(const IndexPath& indexPath) {
    const bool core = coreEngineInUse();
    if (indexPath.section == 0) {
        // Rows that do not fit the engine get zero height but keep their numbers. On a phone the
        // player core shows rows 0 to 3, 5 and 7, and the classic player rows 0 to 6.
        if (core && (indexPath.row() == 4 || indexPath.row() == 6)) return 0.0;
        if (!core && indexPath.row() == 7) return 0.0;
    }
    // This applies with either engine. The section is not tested, which works while section 1 has
    // a single row; a sixth row there would be collapsed on a tablet as well.
    if (indexPath.row() == 5 && onTablet()) return collapsedHeight;
    return std::nullopt;
}

std::optional<std::string> PlayerUISettingsVC::titleForFooterInSection(UITableView&, int section) {
    if (!coreEngineInUse() && section == 1) return localized("Settings.ProgressView.Show.Detail");
    return std::nullopt;
}
