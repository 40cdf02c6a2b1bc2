// The browser's more menu: view settings kept in user defaults (shared by every browser), the
// type filter kept by this browser alone, the switch into edit mode and the folder's rescan.
// Every action holds the browser weakly.
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/AliyunUpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Cloud189UpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Drive115UpgradeBottomView.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Platform/UIKit/UIMenu.h"

#include <functional>


namespace {

// Indexed by the raw value of FileSortType, so the order here must follow that enum, and the count
// must match the loop in sortMenu and the range check in currentSortType.
constexpr const char* kSortTitles[] = {"FileSource.DateModified", "FileSource.DateAdded", "FileSource.Size",
                                       "FileSource.Kind", "FileSource.Name"};
// Indexed by the raw value of FileFilterType; filterMenu walks exactly these four.
constexpr const char* kFilterTitles[] = {"FileSource.FilterType.All", "FileSource.FilterType.Video",
                                         "FileSource.FilterType.Subtitle", "FileSource.FilterType.Others"};

// What "fileSortOrderType" holds: nothing, an integer, or something else.
struct StoredOrder {
    bool present = false;
    std::optional<int64_t> integer;
};

// Asks twice because a missing integer alone cannot tell an absent value from one of another type,
// and the arrow and the flip treat those two differently.
StoredOrder storedOrder() {
    StoredOrder order;
    order.present = CXDefaults::object("fileSortOrderType").has_value();
    if (order.present) order.integer = CXDefaults::optionalInteger("fileSortOrderType");
    return order;
}

// The arrow of the current entry: absent or any integer but 0 is descending; a value that is
// no integer shows as ascending.
bool showsDescending(const StoredOrder& order) {
    // Nothing stored gives true, a stored 1 gives true, a stored 0 gives false, and a stored text
    // gives false.
    if (!order.present) return true;
    return order.integer && *order.integer != 0;
}

using Action = std::function<void(FilesBrowserVC&)>;

// Wraps an action so that it runs on the browser if that still exists and does nothing otherwise.
// The browser's own bar button holds the menu, so a strong pointer here would make the browser
// keep itself alive.
UIAction::Handler onBrowser(std::weak_ptr<FilesBrowserVC> weak, Action action) {
    return [weak, action = std::move(action)](UIAction&) {
        if (auto self = weak.lock()) action(*self);
    };
}

} // namespace

// The range is checked before the cast, so the result is a valid index into the titles. A missing
// value, -1 and 5 all give dateAdded.
FileSortType FilesBrowserVC::currentSortType() {
    auto stored = CXDefaults::optionalInteger("fileSortType");
    if (!stored || *stored < 0 || *stored > 4) return FileSortType::dateAdded;
    return FileSortType(*stored);
}

// The check marks, arrows and titles are read from the settings while the menu is built and do not
// follow later changes. That is why the actions that change a setting call updateNavigationItems,
// which puts a freshly built menu in the bar.
std::shared_ptr<UIMenu> FilesBrowserVC::moreMenu() {
    std::weak_ptr<FilesBrowserVC> weak = std::static_pointer_cast<FilesBrowserVC>(shared_from_this());
    auto edit = UIAction::make(localized("Menu.Edit"), "pencil", 0,
                               onBrowser(weak, [](FilesBrowserVC& self) { self.enterEditingMode(); }));
    auto directoryFirst =
        UIAction::make(localized("Menu.DirectoryFirst"), "arrow.up.to.line", 0,
                       onBrowser(weak, [](FilesBrowserVC& self) { self.toggleDirectoryFirst(); }));
    // The default of false must be the same one toggleDirectoryFirst uses, or the first tap would
    // not change what the menu shows.
    if (CXDefaults::boolForKey("sortDirectoryFirst", false)) directoryFirst->state = UIAction::State::on;
    auto rescan = UIAction::make(localized("Menu.RefreshCurrentFolderMedia"), "arrow.clockwise", 0,
                                 onBrowser(weak, [](FilesBrowserVC& self) { self.refreshCurrentFolderMedia(); }));
    // The menu's groups keep the entries in their order: a group per plain entry, so that the
    // sub-menus sit between them.
    auto menu = UIMenu::make("", {});
    menu->menus = {UIMenu::make("", {edit}, UIMenuOptions::displayInline),
                   sortMenu(),
                   UIMenu::make("", {directoryFirst}, UIMenuOptions::displayInline),
                   filterMenu(),
                   displayTypeMenu(),
                   visibilityMenu(),
                   UIMenu::make("", {rescan}, UIMenuOptions::displayInline)};
    return menu;
}

// Lists the five sort types. The current one carries the check mark and an arrow for its
// direction; choosing it again turns the direction round.
std::shared_ptr<UIMenu> FilesBrowserVC::sortMenu() {
    std::weak_ptr<FilesBrowserVC> weak = std::static_pointer_cast<FilesBrowserVC>(shared_from_this());
    const auto current = currentSortType();
    const bool descending = showsDescending(storedOrder());
    std::vector<std::shared_ptr<UIAction>> actions;
    for (int raw = 0; raw < 5; ++raw) {
        const auto type = FileSortType(raw);
        auto action =
            UIAction::make(localized(kSortTitles[raw]), type == current ? (descending ? "arrow.down" : "arrow.up") : "",
                           0, onBrowser(weak, [type](FilesBrowserVC& self) { self.chooseSortType(type); }));
        if (type == current) action->state = UIAction::State::on;
        actions.push_back(action);
    }
    return UIMenu::make(localized("Menu.Sort"), actions, UIMenuOptions::displayInline);
}

// Another type starts out descending, the current type flips. From type 2 with order 1, choosing 2
// stores order 0 and choosing 2 again stores 1; choosing 4 then stores type 4 with order 1.
void FilesBrowserVC::chooseSortType(FileSortType type) {
    int64_t order = 1;
    // Compared before the writes below, since currentSortType reads the key they change. With
    // nothing stored, dateAdded counts as current and shows as descending, so choosing it stores 0
    // and turns it to ascending.
    if (type == currentSortType()) {
        const auto stored = storedOrder();
        // Stored 0 flips to 1; absent and other integers to 0; a value that is no integer to 1.
        if (!stored.present)
            order = 0;
        else if (stored.integer)
            order = *stored.integer == 0 ? 1 : 0;
        else
            order = 1;
    }
    // Always written as an integer, so one choice is enough to replace an absent or unusable
    // value.
    CXDefaults::set(order, "fileSortOrderType");
    CXDefaults::set(int64_t(type), "fileSortType");
    // The menu is rebuilt from the values just stored, and the folder is then loaded again under
    // the new order.
    updateNavigationItems();
    loadFileObjects();
}

void FilesBrowserVC::toggleDirectoryFirst() {
    CXDefaults::set(!CXDefaults::boolForKey("sortDirectoryFirst", false), "sortDirectoryFirst");
    updateNavigationItems();
    loadFileObjects();
}

// Made without the inline option, so this group opens as a sub-menu under its own title, unlike
// the groups around it.
std::shared_ptr<UIMenu> FilesBrowserVC::filterMenu() {
    std::weak_ptr<FilesBrowserVC> weak = std::static_pointer_cast<FilesBrowserVC>(shared_from_this());
    std::vector<std::shared_ptr<UIAction>> actions;
    for (int raw = 0; raw < 4; ++raw) {
        const auto type = FileFilterType(raw);
        auto action = UIAction::make(localized(kFilterTitles[raw]), "", 0,
                                     onBrowser(weak, [type](FilesBrowserVC& self) { self.chooseFilterType(type); }));
        // Compared with the browser's own member, not with a stored setting, so two open browsers
        // can mark different entries.
        if (type == fileFilterType) action->state = UIAction::State::on;
        actions.push_back(action);
    }
    return UIMenu::make(localized("FileSource.FilterType.Title"), actions);
}

// Nothing is written to user defaults here, so the choice goes when this browser does.
void FilesBrowserVC::chooseFilterType(FileFilterType type) {
    fileFilterType = type;
    updateNavigationItems();
    loadFileObjects();
}

// Exactly one of the two entries is marked, the one for the presentation now in use.
std::shared_ptr<UIMenu> FilesBrowserVC::displayTypeMenu() {
    std::weak_ptr<FilesBrowserVC> weak = std::static_pointer_cast<FilesBrowserVC>(shared_from_this());
    auto grid = UIAction::make(
        localized("ListDisplayType.Grid.Title"), "square.grid.2x2", 0,
        onBrowser(weak, [](FilesBrowserVC& self) { self.chooseDisplayType(ListDisplayType::grid); }));
    auto list = UIAction::make(
        localized("ListDisplayType.List.Title"), "list.bullet", 0,
        onBrowser(weak, [](FilesBrowserVC& self) { self.chooseDisplayType(ListDisplayType::list); }));
    (showsGrid() ? grid : list)->state = UIAction::State::on;
    return UIMenu::make("", {grid, list}, UIMenuOptions::displayInline);
}

void FilesBrowserVC::chooseDisplayType(ListDisplayType type) {
    // Stored first, because applyDisplayType takes no argument and so cannot be told the choice
    // directly.
    CXDefaults::set(int64_t(type), "fileListDisplayType");
    // Both presentations show the same items: nothing is listed again.
    applyDisplayType();
    updateNavigationItems();
}

std::shared_ptr<UIMenu> FilesBrowserVC::visibilityMenu() {
    std::weak_ptr<FilesBrowserVC> weak = std::static_pointer_cast<FilesBrowserVC>(shared_from_this());
    // The title and symbol name what a tap will do, not the present state: while something is
    // shown, the entry offers to hide it, with the slashed eye.
    auto entry = [&](bool on, const char* hideKey, const char* showKey, Action action) {
        return UIAction::make(localized(on ? hideKey : showKey), on ? "eye.slash" : "eye", 0,
                              onBrowser(weak, std::move(action)));
    };
    // The defaults differ by setting, and each must match the one in its toggle. With
    // showPrivacyFolders absent the entry reads as shown and offers to hide, and the toggle then
    // stores false.
    std::vector<std::shared_ptr<UIAction>> actions{
        entry(CXDefaults::boolForKey("showHiddenFiles", false), "FileSource.HideHiddenFiles",
              "FileSource.ShowHiddenFiles", [](FilesBrowserVC& self) { self.toggleHiddenFiles(); }),
        entry(CXDefaults::boolForKey("showPrivacyFolders", true), "PrivacyFolder.Hide", "PrivacyFolder.Show",
              [](FilesBrowserVC& self) { self.togglePrivacyFoldersVisibility(); })};
    // Only the Aliyun and 189 roots show quota bars.
    if (isSelectFileSource && (std::dynamic_pointer_cast<AliyunDriveFileProvider>(fileProvider) ||
                               std::dynamic_pointer_cast<Drive189FileProvider>(fileProvider)))
        actions.push_back(entry(CXDefaults::boolForKey("showBottomInfoBar", true), "FileSource.HideBottomInfoBar",
                                "FileSource.ShowBottomInfoBar",
                                [](FilesBrowserVC& self) { self.toggleBottomInfoBar(); }));
    return UIMenu::make("", actions, UIMenuOptions::displayInline);
}

void FilesBrowserVC::toggleHiddenFiles() {
    // Worked out once, so that the stored setting and the present provider get the same value.
    const bool show = !CXDefaults::boolForKey("showHiddenFiles", false);
    CXDefaults::set(show, "showHiddenFiles");
    // Without a provider the next one made reads the setting.
    if (fileProvider) fileProvider->setShowHiddenFiles(show);
    updateNavigationItems();
    loadFileObjects();
}

// Flips the setting at once unless the folders are about to be shown, a passcode exists and the
// setting asks for it. In that case the flip waits for the passcode screen to accept.
void FilesBrowserVC::togglePrivacyFoldersVisibility() {
    const bool shown = CXDefaults::boolForKey("showPrivacyFolders", true);
    // Captures nothing, so it can be copied into the passcode callback and outlive this call. It
    // reads the setting again when it runs, so it flips the value as it stands then, not as it was
    // when the menu was tapped.
    auto apply = [](FilesBrowserVC& self) {
        CXDefaults::set(!CXDefaults::boolForKey("showPrivacyFolders", true), "showPrivacyFolders");
        self.updateNavigationItems();
        self.loadFileObjects();
    };
    // Only the step from hidden to shown is guarded.
    const bool needsPasscode = CXPasscodeStore::hasPasscode() &&
                               CXDefaults::boolForKey("requirePasswordWhenShowPrivacyFolders", false) && !shown;
    // Hiding the folders always goes this way, as does showing them without a passcode or without
    // the requirement.
    if (!needsPasscode) return apply(*this);
    auto passcode = PasswordProtectionVC::fromInterfaceFile();
    // With both flags off and this verify type, the screen is there to check the existing
    // passcode, not to set or change one.
    passcode->isSetup = false;
    passcode->isModify = false;
    passcode->verifyType = PasswordVerifyType::ShowPrivacyFolders;
    // Cancelling needs no undoing, since the setting is written only by apply after an accepted
    // entry.
    passcode->cancelled = [] {};
    std::weak_ptr<FilesBrowserVC> weak = std::static_pointer_cast<FilesBrowserVC>(shared_from_this());
    // The screen holds verifyResult, so a strong pointer to the screen inside it would keep the
    // screen alive for good.
    std::weak_ptr<PasswordProtectionVC> weakPasscode = passcode;
    passcode->verifyResult = [weak, weakPasscode, apply](bool accepted) {
        // A wrong entry keeps the passcode screen up; it says so itself.
        if (!accepted) return;
        // The screen is closed through its own weak pointer, apart from the browser, so it goes
        // away even if the browser no longer exists.
        if (auto screen = weakPasscode.lock()) screen->dismiss(true);
        if (auto self = weak.lock()) apply(*self);
    };
    passcode->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    present(passcode, true);
    // Started last, when the callbacks are set and the screen has been presented.
    passcode->evaluateBiometrics();
}

void FilesBrowserVC::toggleBottomInfoBar() {
    // The default of true is the same as in visibilityMenu, so the first tap hides the bars, as
    // the entry says.
    const bool show = !CXDefaults::boolForKey("showBottomInfoBar", true);
    CXDefaults::set(show, "showBottomInfoBar");
    updateNavigationItems();
    // Nothing is listed again: only the bars that exist follow the setting.
    if (aliyunUpgradeView) aliyunUpgradeView->setHidden(!show);
    if (cloud189UpgradeView) cloud189UpgradeView->setHidden(!show);
    if (drive115UpgradeView) drive115UpgradeView->setHidden(!show);
}
