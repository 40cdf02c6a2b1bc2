/*
 * Builds the general and download settings and binds each control to a stored default. make
 * creates the controls and their handlers; setupSettings later fills them from storage, on load
 * and on each appearance. Switches write their key directly, while menu actions go through a
 * choose method that stores the value and then refreshes its button and menu. Numbers are read
 * through small helpers that replace out-of-range values, so titles, marks and enum casts rest on
 * a valid choice.
 */
#include "Corvane_iOS/Settings/GeneralSettingsVC.h"
#include "Corvane_iOS/Settings/DeviceFeatures.h"

#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/Semaphore.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/LocalLanguage.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIWindow.h"

#include <cmath>

namespace {

// Pairs an outlet, as a pointer to member, with its key and default, so that one loop in
// setupSettings can fill every switch.
struct SwitchKey {
    std::weak_ptr<UISwitch> GeneralSettingsVC::*outlet;
    const char* key;
    bool byDefault;
};

// Used for reading; the writing side is the switchRow calls in make, which name outlet and key
// again. The two must agree, or a switch would show one key and store another.
constexpr SwitchKey kSwitches[] = {
    {&GeneralSettingsVC::hideSpoilerSwitch, "hideSpoiler", false},
    {&GeneralSettingsVC::useLocalScrapperImageBtn, "useLocalScrapperImagesFirst", true},
    {&GeneralSettingsVC::useLocalNFOFileBtn, "useLocalScrapperNfoFirst", false},
    {&GeneralSettingsVC::cellularAllowedSwitch, "allowsCellularAccess", false},
    {&GeneralSettingsVC::showFloatingWindowSwitch, "showDownloadFloatingWindow", true},
    {&GeneralSettingsVC::pauseWhilePlayingSwitch, "pauseDownloadingWhilePlaying", false},
};

// Falls back to the default instead of moving to the nearest limit: a stored file sort of 7 reads
// as 1, not 4. Storage itself is not corrected.
int64_t inRange(const char* key, int64_t byDefault, int64_t last) {
    const int64_t value = CXDefaults::integer(key, byDefault);
    return value >= 0 && value <= last ? value : byDefault;
}

int64_t mediaSortType() { return inRange("mediaSortType", 0, 3); }
// 0 means ascending; a missing key reads as 1, and any other number also counts as descending.
bool mediaSortAscending() { return CXDefaults::integer("mediaSortOrderType", 1) == 0; }
int64_t fileSortType() { return inRange("fileSortType", 1, 4); }
// Present exactly when the string read gives a value (any stored number does); absent means
// descending, as the file browser reads it.
bool fileSortOrderPresent() { return CXDefaults::string("fileSortOrderType").has_value(); }
// The presence test is needed because the integer read defaults to 0, which would turn a missing
// key into ascending.
bool fileSortAscending() { return fileSortOrderPresent() && CXDefaults::integer("fileSortOrderType", 0) == 0; }
int64_t appearance() { return inRange("appearanceType", 0, 2); }
// The bound 12 must cover every raw value the language menu offers: a case numbered 13 could be
// chosen and stored, but would read back as 0.
int64_t language() { return inRange(kLocalLanguageTypeKey, 0, 12); }

const char* arrow(bool ascending) { return ascending ? "arrow.up" : "arrow.down"; }

// 0 gives unspecified, which lets the window follow the system's appearance.
UIUserInterfaceStyle style(int64_t appearance) {
    if (appearance == 2) return UIUserInterfaceStyle::dark;
    if (appearance == 1) return UIUserInterfaceStyle::light;
    return UIUserInterfaceStyle::unspecified;
}

std::shared_ptr<UISwitch> makeSwitch(const std::string& identifier) {
    auto control = UISwitch::make();
    control->accessibilityIdentifier = identifier;
    return control;
}

} // namespace

std::shared_ptr<GeneralSettingsVC> GeneralSettingsVC::make() {
    auto screen = std::make_shared<GeneralSettingsVC>();
    screen->title = localized("Preferences.General.Title");
    // The handlers are held by controls that the screen's rows hold in turn; an owning capture
    // would close that circle and keep the screen alive for good.
    std::weak_ptr<GeneralSettingsVC> weak = screen;
    // Creates a switch, sets its outlet and stores each change under `key`. The reference capture
    // is fine because the lambda is used inside make alone, while the handler, which outlives it,
    // copies the weak pointer and the key.
    auto switchRow = [&](std::weak_ptr<UISwitch> GeneralSettingsVC::*outlet, const char* key, const char* titleKey) {
        auto control = makeSwitch(std::string("general.") + key);
        screen.get()->*outlet = control;
        control->addTarget(
            [weak, key](UIControl& sender) {
                // Nothing is written once the screen is gone, even if the switch is still around.
                if (weak.lock()) CXDefaults::set(static_cast<UISwitch&>(sender).isOn(), key);
            },
            UIControlEvents::valueChanged);
        return row(titleKey, {control});
    };
    auto mediaSort = menuButton("general.mediaSortType");
    auto mediaOrder = UIImageView::make();
    mediaOrder->accessibilityIdentifier = "general.mediaSortOrder";
    auto fileSort = menuButton("general.fileSortType");
    auto fileOrder = UIImageView::make();
    fileOrder->accessibilityIdentifier = "general.fileSortOrder";
    auto appearanceButton = menuButton("general.appearance");
    auto languageButton = menuButton("general.language");
    auto count = UILabel::make();
    count->accessibilityIdentifier = "general.concurrency";
    auto stepper = UIStepper::make();
    stepper->accessibilityIdentifier = "general.concurrencyStepper";
    // The limits are set here, before setupSettings gives a value, because a stepper holds its
    // value within the limits it has at that time.
    stepper->minimumValue = minimumDownloadWidth;
    stepper->maximumValue = maximumDownloadWidth;
    stepper->stepValue = 1;
    stepper->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->concurrencyNumChangeAction();
        },
        UIControlEvents::valueChanged);
    screen->mediaSortTypeBtn = mediaSort;
    screen->mediaSortOrderImgView = mediaOrder;
    screen->fileSortTypeBtn = fileSort;
    screen->fileSortOrderImgView = fileOrder;
    screen->appearanceBtn = appearanceButton;
    screen->onlineDataLanguageBtn = languageButton;
    screen->concurrencyNumLabel = count;
    screen->concurrencyStepper = stepper;

    StaticSection general;
    general.rows = {switchRow(&GeneralSettingsVC::hideSpoilerSwitch, "hideSpoiler", "Preferences.General.HideSpoiler"),
                    row("Preferences.General.MediaSort", {mediaSort, mediaOrder}),
                    row("Preferences.General.FileSort", {fileSort, fileOrder}),
                    row("Preferences.General.Appearance", {appearanceButton}),
                    row("Preferences.General.OnlineDataLanguage", {languageButton}),
                    switchRow(&GeneralSettingsVC::useLocalScrapperImageBtn, "useLocalScrapperImagesFirst",
                              "Preferences.General.UseLocalImages"),
                    switchRow(&GeneralSettingsVC::useLocalNFOFileBtn, "useLocalScrapperNfoFirst",
                              "Preferences.General.UseLocalNFO")};
    StaticSection downloads;
    downloads.rows = {
        switchRow(&GeneralSettingsVC::cellularAllowedSwitch, "allowsCellularAccess", "Preferences.Download.Cellular"),
        row("Preferences.Download.Concurrency", {count, stepper}),
        switchRow(&GeneralSettingsVC::showFloatingWindowSwitch, "showDownloadFloatingWindow",
                  "Preferences.Download.FloatingWindow"),
        switchRow(&GeneralSettingsVC::pauseWhilePlayingSwitch, "pauseDownloadingWhilePlaying",
                  "Preferences.Download.PauseWhilePlaying")};
    downloads.header = localized("Preferences.Download.Title");
    // From here on the rows carry the controls; the outlets set above are weak and would be empty
    // after make returns.
    screen->staticSections = {general, downloads};
    return screen;
}

void GeneralSettingsVC::viewDidLoad() {
    SettingsTableVC::viewDidLoad();
    setupSettings();
}

void GeneralSettingsVC::viewWillAppear(bool animated) {
    SettingsTableVC::viewWillAppear(animated);
    // Again on every appearance: the mobile-data confirmation elsewhere stores its key for good,
    // and a switch left showing off would hide that downloads now use mobile data.
    setupSettings();
}

// A missing, zero or negative value reads as 3, so the label does not show a width of 0.
int64_t GeneralSettingsVC::downloadWidth() {
    const int64_t stored = CXDefaults::integer("maxConcurrentDownloadCount", 0);
    return stored > 0 ? stored : 3;
}

// A raw value without a matching case gets the title of the automatic language.
std::string GeneralSettingsVC::languageTitle(int64_t raw) {
    return LocalLanguage(LocalLanguageTypeFromRawValue(raw).value_or(LocalLanguageType::autoLanguage)).listTitle();
}

// Safe to repeat: it just reads storage and sets controls, and setting a switch or stepper from
// code does not send valueChanged, so nothing is written back.
void GeneralSettingsVC::setupSettings() {
    for (const auto& s : kSwitches)
        if (auto control = (this->*s.outlet).lock()) control->setOn(CXDefaults::boolForKey(s.key, s.byDefault));
    const int64_t width = downloadWidth();
    if (auto label = concurrencyNumLabel.lock()) label->setText(std::to_string(width));
    if (auto stepper = concurrencyStepper.lock()) stepper->setValue(double(width));
    updateMediaSortTypeBtn();
    updateFileSortTypeBtn();
    updateAppearanceBtn();
    updateOnlineDataLanguageBtn();
    // Has to follow the loop above, which would otherwise set the switch back to its stored state
    // after the row was shown as unavailable.
    markRowUnavailable(cellularAllowedSwitch, DeviceFeatures::whyNoMobileData());
}

void GeneralSettingsVC::concurrencyNumChangeAction() {
    auto stepper = concurrencyStepper.lock();
    if (!stepper) return;
    // The stepper works in doubles; rounding yields the whole number to store.
    const int64_t width = std::llround(stepper->value());
    // Stored first, because the queue width and the label below are both read back from storage.
    CXDefaults::set(width, "maxConcurrentDownloadCount");
    // The running queue follows at once, with the width the stored value reads as.
    CXDataTaskManager::shared()->downloadTaskQueue()->setMaxConcurrentOperationCount(downloadQueueWidth());
    if (auto label = concurrencyNumLabel.lock()) label->setText(std::to_string(downloadWidth()));
}

void GeneralSettingsVC::updateMediaSortTypeBtn() {
    if (auto button = mediaSortTypeBtn.lock()) {
        // The leading :: reaches the free function, as the screen's own `title` member hides it.
        // The cast is valid because mediaSortType stays within 0 to 3.
        button->setTitle(::title(MediaSortType(mediaSortType())));
        showMenu(*button, mediaSortMenu());
    }
    if (auto image = mediaSortOrderImgView.lock()) image->setImage(UIImage::systemImage(arrow(mediaSortAscending())));
}

void GeneralSettingsVC::updateFileSortTypeBtn() {
    if (auto button = fileSortTypeBtn.lock()) {
        button->setTitle(::title(FileSortType(fileSortType())));
        showMenu(*button, fileSortMenu());
    }
    if (auto image = fileSortOrderImgView.lock()) image->setImage(UIImage::systemImage(arrow(fileSortAscending())));
}

void GeneralSettingsVC::updateAppearanceBtn() {
    if (auto button = appearanceBtn.lock()) {
        button->setTitle(::title(AppearanceType(appearance())));
        showMenu(*button, appearanceMenu());
    }
}

void GeneralSettingsVC::updateOnlineDataLanguageBtn() {
    if (auto button = onlineDataLanguageBtn.lock()) {
        button->setTitle(languageTitle(language()));
        showMenu(*button, onlineDataLanguageMenu());
    }
}

std::shared_ptr<UIMenu> GeneralSettingsVC::mediaSortMenu() {
    const int64_t current = mediaSortType();
    std::vector<std::shared_ptr<UIAction>> actions;
    // The loop's end repeats the bound in mediaSortType; a new sort type needs both raised. The
    // arrow goes to the current entry, the others pass an empty image name.
    for (int64_t t = 0; t <= 3; ++t)
        actions.push_back(action<GeneralSettingsVC>(
            ::title(MediaSortType(t)), t == current, [t](GeneralSettingsVC& s) { s.chooseMediaSort(t); },
            t == current ? arrow(mediaSortAscending()) : ""));
    return menu(std::move(actions));
}

std::shared_ptr<UIMenu> GeneralSettingsVC::fileSortMenu() {
    const int64_t current = fileSortType();
    std::vector<std::shared_ptr<UIAction>> actions;
    // One entry more than the media menu, matching the bound 4 in fileSortType.
    for (int64_t t = 0; t <= 4; ++t)
        actions.push_back(action<GeneralSettingsVC>(
            ::title(FileSortType(t)), t == current, [t](GeneralSettingsVC& s) { s.chooseFileSort(t); },
            t == current ? arrow(fileSortAscending()) : ""));
    return menu(std::move(actions));
}

std::shared_ptr<UIMenu> GeneralSettingsVC::appearanceMenu() {
    const int64_t current = appearance();
    std::vector<std::shared_ptr<UIAction>> actions;
    for (int64_t a = 0; a <= 2; ++a)
        actions.push_back(action<GeneralSettingsVC>(::title(AppearanceType(a)), a == current,
                                                    [a](GeneralSettingsVC& s) { s.chooseAppearance(a); }));
    return menu(std::move(actions));
}

std::shared_ptr<UIMenu> GeneralSettingsVC::onlineDataLanguageMenu() {
    const int64_t current = language();
    std::vector<std::shared_ptr<UIAction>> actions;
    // Runs over the cases rather than a number range, so the menu order is that of the list and
    // the raw value is what gets stored.
    for (auto type : LocalLanguageTypeAllCases) {
        const int64_t raw = rawValue(type);
        actions.push_back(action<GeneralSettingsVC>(languageTitle(raw), raw == current,
                                                    [raw](GeneralSettingsVC& s) { s.chooseLanguage(raw); }));
    }
    return menu(std::move(actions));
}

void GeneralSettingsVC::chooseMediaSort(int64_t type) {
    // Choosing the current type flips the order, choosing another starts descending. With type 1
    // and order 1 stored, picking 1 stores order 0, picking it again stores 1, and picking 2
    // stores 1. This must be worked out before the writes below, which change what both helpers
    // read.
    const int64_t order = type == mediaSortType() ? (mediaSortAscending() ? 1 : 0) : 1;
    CXDefaults::set(order, "mediaSortOrderType");
    CXDefaults::set(type, "mediaSortType");
    updateMediaSortTypeBtn();
}

void GeneralSettingsVC::chooseFileSort(int64_t type) {
    // With neither key stored the type reads as 1 and the order as descending, so picking type 1
    // stores order 0, ascending. From then on the order key is present.
    const int64_t order = type == fileSortType() ? (fileSortAscending() ? 1 : 0) : 1;
    CXDefaults::set(order, "fileSortOrderType");
    CXDefaults::set(type, "fileSortType");
    updateFileSortTypeBtn();
}

void GeneralSettingsVC::chooseAppearance(int64_t value) {
    CXDefaults::set(value, "appearanceType");
    // Restyles the main window at once; without a window the choice is still stored.
    if (auto window = KitFoundation::mainWindow()) window->setOverrideUserInterfaceStyle(style(value));
    updateAppearanceBtn();
}

void GeneralSettingsVC::chooseLanguage(int64_t value) {
    // Stored before the refresh, which reads the key again for the title and the mark.
    CXDefaults::set(value, kLocalLanguageTypeKey);
    updateOnlineDataLanguageBtn();
}
