/*
 * Builds the playback settings table, fills its controls from stored defaults and writes changes
 * back. make() creates the rows and ties each control to a closure that stores the new value or
 * calls a change method. Before the screen appears, viewWillAppear() runs setupSettings() to copy
 * the stored values into the controls, then reloads the table so that row counts, heights and
 * footers are asked for again. The menu buttons work in a loop: picking an item stores it, then
 * calls the button's update method, which builds a new menu with the mark moved. The outlets are
 * weak pointers, so code locks them before use and skips a control that is gone.
 */
#include "Corvane_iOS/Settings/PlaybackSettingsVC.h"

#include "ArdoMPV/ArdoDefaults.h"
#include "ArdoMPV/ArdoMPVSettings.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Corvane_iOS/Settings/DeviceFeatures.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"

#include <cmath>
#include <cstdio>

// The enum's number is the index into this list, so both must keep the same order: interval_15s is
// 4 and values[4] is 15. A new case needs an entry here at the same position, or the lookup reads
// the wrong number or runs past the end.
int seconds(PlaybackJumpInterval interval) {
    constexpr int values[] = {1, 3, 5, 10, 15, 20, 30, 60};
    return values[static_cast<int>(interval)];
}

std::string title(PlaybackJumpInterval interval) {
    return std::to_string(seconds(interval)) + localized("Preference.Setting.Second");
}

namespace {

// Ties an outlet to its key and the value shown while the key is unset, so that setupSettings()
// can fill the plain switches in one loop. This table serves reading only; the writing closures in
// make() name the key again, and both spellings must stay equal or a switch would store one
// setting and show another.
struct SwitchKey {
    std::weak_ptr<UISwitch> PlaybackSettingsVC::*outlet;
    const char* key;
    bool byDefault;
};

// The switches kept in the app's own keys.
constexpr SwitchKey kSwitches[] = {
    {&PlaybackSettingsVC::playContinuouslySwitch, "enablePlayContinuously", true},
    {&PlaybackSettingsVC::autoSkipTimeSwitch, "enableAutoSkipIntroCreditTime", false},
    {&PlaybackSettingsVC::playInBGSwitch, "playInBackground", false},
    {&PlaybackSettingsVC::rememberSpeedSwitch, "enableRememberPlaybackSpeed", true},
    {&PlaybackSettingsVC::enableVibrationFeedbackSwitch, "enableVibrationFeedback", true},
    {&PlaybackSettingsVC::cellularAlertSwitch, "enableCellularSwitchoverAlert", true},
};

// The stored seconds when the key holds an integer; 10 otherwise.
std::optional<int64_t> storedInterval(const char* key) {
    auto object = CXDefaults::object(key);
    if (!object || !object->isInteger()) return 10;
    return CXDefaults::optionalInteger(key);
}

// The number is narrowed to int to match %d; 150 gives "150M".
std::string sizeText(int64_t mebibytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%dM", int(mebibytes));
    return text;
}

// The localized text is itself the format string, so every translation must hold exactly one int
// conversion. A result longer than 127 bytes is cut off.
std::string durationText(int64_t minutes) {
    char text[128];
    std::snprintf(text, sizeof text, localized("Preferences.Playback.CacheDuration.Format").c_str(), int(minutes));
    return text;
}

std::shared_ptr<UISwitch> makeSwitch(const std::string& identifier) {
    auto control = UISwitch::make();
    control->accessibilityIdentifier = identifier;
    return control;
}

// Range and step are in the unit of the caller: MiB for the cache size, seconds for the duration.
// The value is left to setupSettings().
std::shared_ptr<UIStepper> makeStepper(const std::string& identifier, double minimum, double maximum, double step) {
    auto stepper = UIStepper::make();
    stepper->accessibilityIdentifier = identifier;
    stepper->minimumValue = minimum;
    stepper->maximumValue = maximum;
    stepper->stepValue = step;
    return stepper;
}

} // namespace

// 0 stands for "not set", so a stored 0 cannot mean "no cache": it reads as 150, and a stored 200
// reads as 200.
int64_t PlaybackSettingsVC::cacheMiB() {
    const int64_t stored = CXDefaults::integer("MpvCacheMiB", 0);
    return stored == 0 ? 150 : stored;
}

// Callers divide the result themselves: by 1000 for the stepper, by 60000 for the label.
int64_t PlaybackSettingsVC::cacheMilliseconds() {
    const int64_t stored = CXDefaults::integer("MpvCacheSeconds", 0);
    return stored == 0 ? 3600000 : stored;
}

std::shared_ptr<PlaybackSettingsVC> PlaybackSettingsVC::make() {
    auto screen = std::make_shared<PlaybackSettingsVC>();
    screen->title = localized("Preferences.Playback.Title");
    // The control closures capture this weak pointer. A strong one would let the screen own
    // controls whose closures own the screen, and it would never be freed.
    std::weak_ptr<PlaybackSettingsVC> weak = screen;
    using Store = std::function<void(bool)>;
    // This lambda captures by reference and is called only while make() runs. The inner closure
    // outlives make(), so it takes its own copies of the weak pointer and the store function.
    auto switchRow = [&](std::weak_ptr<UISwitch> PlaybackSettingsVC::*outlet, const std::string& id,
                         const char* titleKey, Store store) {
        // The id names the control for accessibility and is separate from the defaults key:
        // "playback.autoSkip" stores under "enableAutoSkipIntroCreditTime".
        auto control = makeSwitch("playback." + id);
        screen.get()->*outlet = control;
        control->addTarget(
            [weak, store](UIControl& sender) {
                // The lock only tests that the screen still exists; nothing is stored after it is
                // gone. The cast holds because this closure is added to a UISwitch and to no other
                // control.
                if (weak.lock()) store(static_cast<UISwitch&>(sender).isOn());
            },
            UIControlEvents::valueChanged);
        return row(titleKey, {control});
    };
    // The closure keeps the bare pointer, not a copy of the text, so the key must be a string
    // literal or something else that lives as long as the switch.
    auto stored = [](const char* key) { return Store([key](bool on) { CXDefaults::set(on, key); }); };

    auto forward = menuButton("playback.forward");
    auto rewind = menuButton("playback.rewind");
    auto cloud = menuButton("playback.cloudVideo");
    auto resume = menuButton("playback.resume");
    // The storyboard's titles, kept while the stored value is no interval.
    for (auto& b : {forward, rewind}) b->setTitle(::title(PlaybackJumpInterval::interval_10s));
    screen->fastForwardIntervalBtn = forward;
    screen->rewindIntervalBtn = rewind;
    screen->cloudVideoBtn = cloud;
    screen->resumePlayBtn = resume;

    // Made ahead of the row list because its title label is needed below: setupSettings() changes
    // that text with the engine in use.
    auto playInBG = switchRow(&PlaybackSettingsVC::playInBGSwitch, "playInBackground",
                              "Preferences.Playback.PlaybackControl.PlayInBackground", stored("playInBackground"));
    screen->playInBackgroundLabel = playInBG->titleLabel;

    auto sizeLabel = UILabel::make();
    sizeLabel->accessibilityIdentifier = "playback.cacheSize";
    auto durationLabel = UILabel::make();
    durationLabel->accessibilityIdentifier = "playback.cacheDuration";
    // The two steppers differ in unit from what is stored: this one counts MiB like its key, while
    // the duration stepper counts seconds and its key holds milliseconds.
    auto size = makeStepper("playback.cacheSizeStepper", kCacheMiBMin, kCacheMiBMax, kCacheMiBStep);
    auto duration = makeStepper("playback.cacheDurationStepper", kCacheSecondsMin, kCacheSecondsMax, kCacheSecondsStep);
    size->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->changeCacheSizeAction();
        },
        UIControlEvents::valueChanged);
    duration->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->changeCacheDurationAction();
        },
        UIControlEvents::valueChanged);
    screen->cacheSizeLabel = sizeLabel;
    screen->cacheDurationLabel = durationLabel;
    screen->cacheSizeStepper = size;
    screen->cacheDurationStepper = duration;

    StaticSection playback;
    // The order matters: rowHeight() finds rows by position. Counting from 0, hardware
    // acceleration is row 6 (kHardwareRow) and the cellular alert row 9 (kCellularAlertRow).
    // Inserting or moving a row before either means changing those constants too.
    playback.rows = {
        row("Preferences.Playback.ForwardInterval", {forward}),
        row("Preferences.Playback.RewindInterval", {rewind}),
        row("Preferences.Playback.CloudVideo", {cloud}),
        row("Preferences.Playback.ResumePlay", {resume}),
        switchRow(&PlaybackSettingsVC::playContinuouslySwitch, "playContinuously",
                  "Preferences.Playback.PlayContinuously", stored("enablePlayContinuously")),
        switchRow(&PlaybackSettingsVC::autoSkipTimeSwitch, "autoSkip", "Preferences.Playback.AutoSkip",
                  stored("enableAutoSkipIntroCreditTime")),
        switchRow(&PlaybackSettingsVC::hardwareAccelerateSwitch, "hardwareAcceleration",
                  "Preferences.Playback.HardwareAcceleration",
                  [](bool on) { ArdoMPVSettings::setEnableHardwareAcceleration(on); }),
        playInBG,
        switchRow(&PlaybackSettingsVC::rememberSpeedSwitch, "rememberSpeed", "Preferences.Playback.RememberSpeed",
                  stored("enableRememberPlaybackSpeed")),
        switchRow(&PlaybackSettingsVC::cellularAlertSwitch, "cellularAlert", "Preferences.Playback.CellularAlert",
                  stored("enableCellularSwitchoverAlert")),
        switchRow(&PlaybackSettingsVC::enableVibrationFeedbackSwitch, "vibration",
                  "Preferences.Playback.VibrationFeedback", stored("enableVibrationFeedback")),
    };
    StaticSection deinterlace;
    deinterlace.rows = {switchRow(&PlaybackSettingsVC::autoDeinterlanceSwitch, "autoDeinterlace",
                                  "Preferences.Playback.AutoDeinterlace",
                                  [](bool on) { ArdoMPVSettings::setEnableAutoDeinterlance(on); })};
    StaticSection cache;
    cache.rows = {switchRow(&PlaybackSettingsVC::cacheToDiskSwitch, "cacheToDisk", "Preferences.Playback.CacheToDisk",
                            [](bool on) { MPVPlayerManager::setCacheOnDisk(on); }),
                  row("Preferences.Playback.CacheSize", {sizeLabel, size}),
                  row("Preferences.Playback.CacheDuration", {durationLabel, duration})};
    // The positions are used elsewhere: numberOfRowsInSection() empties sections 1 and 2 for the
    // player core, and titleForFooterInSection() picks its text by the same numbers.
    screen->staticSections = {playback, deinterlace, cache};
    return screen;
}

void PlaybackSettingsVC::viewWillAppear(bool animated) {
    SettingsTableVC::viewWillAppear(animated);
    setupSettings();
    // The engine may have changed since the table last asked.
    tableView()->reloadData();
}

void PlaybackSettingsVC::setupSettings() {
    for (const auto& s : kSwitches)
        if (auto control = (this->*s.outlet).lock()) control->setOn(CXDefaults::boolForKey(s.key, s.byDefault));
    // This switch and the next are read through ArdoDefaults, the counterpart of the
    // ArdoMPVSettings setters their closures call, so they are not in kSwitches.
    if (auto control = hardwareAccelerateSwitch.lock())
        control->setOn(ArdoDefaults::getDefaultsBool("enableHardwareAccelerationMPV", true));
    if (auto control = autoDeinterlanceSwitch.lock())
        control->setOn(ArdoDefaults::getDefaultsBool("enableAutoDeinterlanceMPV", false));
    if (auto control = cacheToDiskSwitch.lock()) control->setOn(CXDefaults::boolForKey("MpvCacheInDir", false));
    if (auto stepper = cacheSizeStepper.lock()) stepper->setValue(double(cacheMiB()));
    if (auto label = cacheSizeLabel.lock()) label->setText(sizeText(cacheMiB()));
    // Both divisions drop the remainder. The default 3,600,000 ms puts the stepper at 3600 and the
    // label at 60 minutes; 90,000 ms would give 90 and 1.
    if (auto stepper = cacheDurationStepper.lock()) stepper->setValue(double(cacheMilliseconds() / 1000));
    if (auto label = cacheDurationLabel.lock()) label->setText(durationText(cacheMilliseconds() / 60000));
    updateFastForwardIntervalBtn();
    updateRewindIntervalBtn();
    updateCloudVideoBtn();
    updateResumePlayBtn();
    if (auto label = playInBackgroundLabel.lock())
        label->setText(localized(coreEngineInUse() ? "Preferences.Playback.PlaybackControl.AutoPip"
                                                   : "Preferences.Playback.PlaybackControl.PlayInBackground"));
    // Phone features this machine lacks show off and disabled, with the reason.
    markRowUnavailable(hardwareAccelerateSwitch, DeviceFeatures::whyNoHardwareDecoding());
    // These calls must stay after the setOn() calls above, which would otherwise put the stored
    // value back on a switch that was just shown as off.
    markRowUnavailable(cellularAlertSwitch, DeviceFeatures::whyNoMobileData());
    markRowUnavailable(enableVibrationFeedbackSwitch, DeviceFeatures::whyNoHaptics());
    // A reason is looked up only with the player core, where the row's label speaks of automatic
    // picture in picture. With the classic player no reason is passed.
    markRowUnavailable(playInBGSwitch, coreEngineInUse() ? DeviceFeatures::whyNoPictureInPicture() : std::nullopt);
}

// The stepper's double is rounded to a whole number of MiB. The label is then filled from
// cacheMiB(), not from the stepper, so it shows the stored setting.
void PlaybackSettingsVC::changeCacheSizeAction() {
    auto stepper = cacheSizeStepper.lock();
    if (!stepper) return;
    MPVPlayerManager::setCacheSize(std::llround(stepper->value()));
    if (auto label = cacheSizeLabel.lock()) label->setText(sizeText(cacheMiB()));
}

void PlaybackSettingsVC::changeCacheDurationAction() {
    auto stepper = cacheDurationStepper.lock();
    if (!stepper) return;
    // Seconds become milliseconds here: one step up from 3600 gives 3660, passed on as 3,660,000,
    // which the label below shows as 61 minutes.
    MPVPlayerManager::setCacheDuration(std::llround(stepper->value() * 1000));
    if (auto label = cacheDurationLabel.lock()) label->setText(durationText(cacheMilliseconds() / 60000));
}

// Shared by the forward and rewind buttons. A stored 15 matches interval_15s and sets its title; a
// number outside the list, such as 7, matches nothing and leaves the title as it was. The menu is
// attached in either case, so the user can still choose.
void PlaybackSettingsVC::updateIntervalBtn(UIButton& button, const char* key, std::shared_ptr<UIMenu> menu) {
    const auto current = storedInterval(key);
    for (auto interval : PlaybackJumpIntervalAllCases)
        if (current && seconds(interval) == *current) {
            button.setTitle(::title(interval));
            break;
        }
    showMenu(button, std::move(menu));
}

void PlaybackSettingsVC::updateFastForwardIntervalBtn() {
    if (auto button = fastForwardIntervalBtn.lock())
        updateIntervalBtn(*button, "DefaultJumpInterval", fastForwardIntervalMenu());
}

void PlaybackSettingsVC::updateRewindIntervalBtn() {
    if (auto button = rewindIntervalBtn.lock())
        updateIntervalBtn(*button, "DefaultRewindJumpInterval", rewindIntervalMenu());
}

// Builds one item per interval and marks the one equal to the stored seconds. The mark is fixed
// when the menu is built, which is why an item's closure calls the given update method after
// storing: that method asks for a fresh menu. The closures keep the key as a bare pointer, so it
// must be a literal.
std::shared_ptr<UIMenu> PlaybackSettingsVC::intervalMenu(const char* key, void (PlaybackSettingsVC::*update)()) {
    const auto current = storedInterval(key);
    std::vector<std::shared_ptr<UIAction>> actions;
    for (auto interval : PlaybackJumpIntervalAllCases) {
        const int value = seconds(interval);
        actions.push_back(action<PlaybackSettingsVC>(::title(interval), current && *current == value,
                                                     [key, value, update](PlaybackSettingsVC& s) {
                                                         // Stored as an integer of seconds, not as the enum's
                                                         // number, because storedInterval() falls back to 10
                                                         // for anything that is not an integer.
                                                         CXDefaults::set(int64_t(value), key);
                                                         (s.*update)();
                                                     }));
    }
    return menu(std::move(actions));
}

std::shared_ptr<UIMenu> PlaybackSettingsVC::fastForwardIntervalMenu() {
    return intervalMenu("DefaultJumpInterval", &PlaybackSettingsVC::updateFastForwardIntervalBtn);
}

std::shared_ptr<UIMenu> PlaybackSettingsVC::rewindIntervalMenu() {
    return intervalMenu("DefaultRewindJumpInterval", &PlaybackSettingsVC::updateRewindIntervalBtn);
}

// An unset key counts as 1, the original. For a number other than 0 or 1 the button keeps its
// former title and the menu marks no item.
void PlaybackSettingsVC::updateCloudVideoBtn() {
    auto button = cloudVideoBtn.lock();
    if (!button) return;
    const int64_t type = CXDefaults::integer("defaultCloudDrivePlaybackType", 1);
    if (type == 0) button->setTitle(localized("CloudDrive.DefaultResolution.HighResolution"));
    else if (type == 1) button->setTitle(localized("CloudDrive.DefaultResolution.Original"));
    showMenu(*button, cloudVideoMenu());
}

std::shared_ptr<UIMenu> PlaybackSettingsVC::cloudVideoMenu() {
    const int64_t type = CXDefaults::integer("defaultCloudDrivePlaybackType", 1);
    std::vector<std::shared_ptr<UIAction>> actions;
    // The position in this list is the stored value, so reordering the names would change what
    // existing settings mean.
    const char* keys[] = {"CloudDrive.DefaultResolution.HighResolution", "CloudDrive.DefaultResolution.Original"};
    for (int64_t value = 0; value <= 1; ++value)
        actions.push_back(action<PlaybackSettingsVC>(localized(keys[value]), type == value, [value](PlaybackSettingsVC& s) {
            CXDefaults::set(value, "defaultCloudDrivePlaybackType");
            s.updateCloudVideoBtn();
        }));
    return menu(std::move(actions));
}

namespace {
// Any number other than 0 or 2 gives resume, so an unexpected value such as 7 still yields a title
// and one marked item. resumePlayMenu() stores the enum's own numbers, which must therefore stay
// in step with the numbers tested here.
ResumePlaySetType resumeMode() {
    const int64_t stored = CXDefaults::integer("resumePlaySetType", 1);
    if (stored == 0) return ResumePlaySetType::ask;
    if (stored == 2) return ResumePlaySetType::replay;
    return ResumePlaySetType::resume;
}
} // namespace

void PlaybackSettingsVC::updateResumePlayBtn() {
    if (auto button = resumePlayBtn.lock()) {
        button->setTitle(::title(resumeMode()));
        showMenu(*button, resumePlayMenu());
    }
}

std::shared_ptr<UIMenu> PlaybackSettingsVC::resumePlayMenu() {
    const auto current = resumeMode();
    std::vector<std::shared_ptr<UIAction>> actions;
    // This list sets the order on screen; the stored number comes from the enum, so the items can
    // be rearranged freely.
    for (auto mode : {ResumePlaySetType::ask, ResumePlaySetType::resume, ResumePlaySetType::replay})
        actions.push_back(action<PlaybackSettingsVC>(::title(mode), mode == current, [mode](PlaybackSettingsVC& s) {
            CXDefaults::set(static_cast<int64_t>(mode), "resumePlaySetType");
            s.updateResumePlayBtn();
        }));
    return menu(std::move(actions));
}

int PlaybackSettingsVC::numberOfRowsInSection(UITableView& tableView, int section) {
    if (coreEngineInUse() && section > 0) return 0;
    return SettingsTableVC::numberOfRowsInSection(tableView, section);
}

// The two rows are given no height instead of being left out, so the rows after them keep their
// positions. An empty result leaves the height to the table.
std::optional<double> PlaybackSettingsVC::rowHeight(const IndexPath& indexPath) {
    if (coreEngineInUse() && indexPath.section == 0 && (indexPath.row() == kHardwareRow || indexPath.row() == kCellularAlertRow))
        return 0.0;
    return std::nullopt;
}

std::optional<std::string> PlaybackSettingsVC::titleForFooterInSection(UITableView&, int section) {
    // With the player core sections 1 and 2 have no rows, and their footers must go too or the
    // text would stand alone.
    if (coreEngineInUse()) return std::nullopt;
    if (section == 1) return localized("Preferences.Playback.AutoDeinterlance.Tips");
    if (section == 2) return localized("Preferences.Playback.Cache.Tips");
    return std::nullopt;
}
