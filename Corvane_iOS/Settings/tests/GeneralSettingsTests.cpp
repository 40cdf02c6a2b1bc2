// The general screen over the real user-defaults store: fresh defaults, the sort menus' order
// rule, stored values out of range or of the wrong kind, the appearance on the window, the
// language titles, the download width and the switches re-read on every appearance.
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Corvane_iOS/Settings/DeviceFeatures.h"
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Settings/GeneralSettingsVC.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UIImage.h"

namespace {

// The checks compare image() with this result through shared_ptr equality, which compares
// addresses. They therefore depend on systemImage handing out one shared object per name; two
// separate copies of the same arrow would count as different. In these tests up goes with a stored
// order of 0 and down with 1.
std::shared_ptr<UIImage> arrow(bool up) { return UIImage::systemImage(up ? "arrow.up" : "arrow.down"); }

} // namespace

using GeneralSettings = SettingsScreenTest;

// Nothing is written before the screen is pushed, so each value here is the fallback for an absent
// key. Not all fallbacks are off or zero: local images and the floating window start on, and the
// download width starts at 3. A changed fallback changes what every user sees who has never
// touched that setting.
TEST_F(GeneralSettings, FreshInstallShowsTheDefaults) {
    auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->hideSpoilerSwitch.lock()->isOn());
    EXPECT_EQ(screen->mediaSortTypeBtn.lock()->title(UIControlState::normal), localized("MediaSort.DateAdded"));
    EXPECT_EQ(screen->mediaSortOrderImgView.lock()->image(), arrow(false));
    EXPECT_EQ(screen->fileSortTypeBtn.lock()->title(UIControlState::normal), localized("FileSource.DateAdded"));
    EXPECT_EQ(screen->fileSortOrderImgView.lock()->image(), arrow(false));
    EXPECT_EQ(screen->appearanceBtn.lock()->title(UIControlState::normal),
              localized("Preferences.General.Appearance.Auto"));
    EXPECT_EQ(screen->onlineDataLanguageBtn.lock()->title(UIControlState::normal), localized("Preferences.Language.Auto"));
    EXPECT_TRUE(screen->useLocalScrapperImageBtn.lock()->isOn());
    EXPECT_FALSE(screen->useLocalNFOFileBtn.lock()->isOn());
    EXPECT_FALSE(screen->cellularAllowedSwitch.lock()->isOn());
    EXPECT_EQ(screen->concurrencyNumLabel.lock()->text(), "3");
    EXPECT_EQ(screen->concurrencyStepper.lock()->value(), 3);
    EXPECT_TRUE(screen->showFloatingWindowSwitch.lock()->isOn());
    EXPECT_FALSE(screen->pauseWhilePlayingSwitch.lock()->isOn());
    // One sort menu and the appearance menu are sampled. Each has to open on a plain tap, and
    // exactly one of its choices carries the mark, even though nothing is stored yet.
    for (auto* button : {screen->mediaSortTypeBtn.lock().get(), screen->appearanceBtn.lock().get()}) {
        EXPECT_TRUE(button->showsMenuAsPrimaryAction);
        EXPECT_EQ(marked(*button).size(), 1u);
    }
    auto table = screen->tableView();
    // Section 1 has a header and section 0 returns none at all, which is why the second check
    // tests for a missing value and not for a particular text.
    EXPECT_EQ(screen->titleForHeaderInSection(*table, 1), localized("Preferences.Download.Title"));
    EXPECT_FALSE(screen->titleForHeaderInSection(*table, 0));
}

TEST_F(GeneralSettings, SwitchesStoreAtOnceAndShowWhatIsStoredOnEveryAppearance) {
    auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
    ASSERT_TRUE(screen);
    // A pointer to member names the outlet, so a single loop can drive three different switches of
    // one screen. The outlets are weak pointers and have to be locked before use.
    struct Case {
        std::weak_ptr<UISwitch> GeneralSettingsVC::*outlet;
        const char* key;
    };
    for (const auto& c : {Case{&GeneralSettingsVC::hideSpoilerSwitch, "hideSpoiler"},
                          Case{&GeneralSettingsVC::useLocalScrapperImageBtn, "useLocalScrapperImagesFirst"},
                          Case{&GeneralSettingsVC::pauseWhilePlayingSwitch, "pauseDownloadingWhilePlaying"}}) {
        auto control = ((*screen).*c.outlet).lock();
        // The state is read before the tap and the store must then hold its opposite. This way the
        // loop needs no table of defaults: hideSpoiler goes from off to on, while
        // useLocalScrapperImagesFirst goes from on to off.
        const bool was = control->isOn();
        EXPECT_TRUE(host->tap(*control)) << c.key;
        // The value is read straight after the tap, with no save step and no leaving of the
        // screen. A key that was never written gives nullopt and fails here too.
        EXPECT_EQ(CXDefaults::object(c.key), std::optional<PropertyListValue>(PropertyListValue(!was))) << c.key;
    }
    // The mobile-data question elsewhere stores its answer while the screen stays loaded; a
    // machine without a mobile-data link shows it off and disabled, and keeps it stored.
    CXDefaults::set(true, "allowsCellularAccess");
    // The store was changed behind the loaded screen, so its switch can be out of date until the
    // next appearance. The same screen object is checked afterwards, which shows that it re-reads
    // the store on appearing and not only on loading.
    leaveAndReturn();
    // The expected state depends on the machine that runs the test. With a mobile-data link the
    // switch is on and enabled, and without one it is neither.
    const bool mobileData = !DeviceFeatures::whyNoMobileData();
    EXPECT_EQ(screen->cellularAllowedSwitch.lock()->isOn(), mobileData);
    EXPECT_EQ(screen->cellularAllowedSwitch.lock()->isEnabled(), mobileData);
    // Showing the switch as off must not write that state back. The stored true has to survive, or
    // the user's answer would be lost on a machine without the link.
    EXPECT_EQ(CXDefaults::object("allowsCellularAccess"), std::optional<PropertyListValue>(true));
}

TEST_F(GeneralSettings, SortChoicesFlipTheOrderOrResetItToDescending) {
    auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
    ASSERT_TRUE(screen);
    auto media = screen->mediaSortTypeBtn.lock();
    const auto dateAdded = localized("MediaSort.DateAdded"), rating = localized("MediaSort.Rating");
    // One step gives the title to choose and what must follow from it: the stored type, the stored
    // order and the direction of the arrow beside the button.
    struct Step {
        std::string choice;
        int64_t type, order;
        bool up;
    };
    // The steps form one sequence, each starting from what the step before it stored. An absent
    // order counts as 1, so the first choice gives 0, the second 1 and the third 0 again. The last
    // step starts from order 0 on purpose, since the change to rating must then write 1 and cannot
    // just keep what was there.
    for (const auto& step : std::vector<Step>{{dateAdded, 0, 0, true},   // same type on a fresh install: flips
                                              {dateAdded, 0, 1, false},  // and back
                                              {dateAdded, 0, 0, true},
                                              {rating, 3, 1, false}}) {  // another type: descending
        choose(*media, step.choice);
        EXPECT_EQ(CXDefaults::optionalInteger("mediaSortType"), step.type) << step.choice;
        EXPECT_EQ(CXDefaults::optionalInteger("mediaSortOrderType"), step.order) << step.choice;
        EXPECT_EQ(screen->mediaSortOrderImgView.lock()->image(), arrow(step.up)) << step.choice;
        EXPECT_EQ(media->title(UIControlState::normal), step.choice);
        EXPECT_EQ(marked(*media), std::vector<std::string>{step.choice}) << "the menu is rebuilt after each choice";
        // The media and file sorts have separate keys, so no media choice may change the title of
        // the file button.
        EXPECT_EQ(screen->fileSortTypeBtn.lock()->title(UIControlState::normal), localized("FileSource.DateAdded"));
    }
    // The on action carries the order's arrow; the others no image.
    for (const auto& action : media->menu->allActions())
        EXPECT_EQ(action->imageName, action->title == rating ? "arrow.down" : "") << action->title;

    // With neither file key ever written, the current type flips the absent (descending) order.
    auto files = screen->fileSortTypeBtn.lock();
    // The file types have their own numbering: dateAdded is 1 here but 0 in the media sort. The
    // type is stored as well, although the choice did not change it, so from now on both file keys
    // exist.
    choose(*files, localized("FileSource.DateAdded"));
    EXPECT_EQ(CXDefaults::optionalInteger("fileSortOrderType"), 0);
    EXPECT_EQ(CXDefaults::optionalInteger("fileSortType"), 1);
    EXPECT_EQ(screen->fileSortOrderImgView.lock()->image(), arrow(true));
    // Name is another type than the current dateAdded, so the order goes from 0 back to 1 and the
    // arrow points down again.
    choose(*files, localized("FileSource.Name"));
    EXPECT_EQ(CXDefaults::optionalInteger("fileSortOrderType"), 1);
    EXPECT_EQ(screen->fileSortOrderImgView.lock()->image(), arrow(false));
}

TEST_F(GeneralSettings, AChosenSortShowsItsWholeName) {
    auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
    ASSERT_TRUE(screen);
    auto media = screen->mediaSortTypeBtn.lock();
    // From the shortest name to the longest: the button must grow with each choice.
    for (const char* key : {"MediaSort.ResourceName", "MediaSort.Rating", "MediaSort.ReleaseDate"}) {
        choose(*media, localized(key));
        // The new title changes the size the button asks for, but its frame follows only after
        // layout. Pending work is run first and the layout is then forced, or the widths below
        // would still belong to the previous title.
        host->drain();
        host->window()->layoutIfNeeded();
        ASSERT_EQ(media->title(UIControlState::normal), localized(key));
        // The half point allows for rounding of the frame. Any larger shortfall means that the
        // title does not fit.
        EXPECT_GE(media->frame().width() + 0.5, media->intrinsicContentSize().width)
            << localized(key) << " is cut";
        // Growing must not push the button over its neighbour: its right edge may touch the left
        // edge of the arrow but not pass it.
        EXPECT_LE(media->frame().maxX(), screen->mediaSortOrderImgView.lock()->frame().minX()) << localized(key);
    }
}

TEST_F(GeneralSettings, StoredValuesOutOfRangeOrOfAnotherKindShowTheDefaults) {
    // These values have to be stored before the push, because the screen reads them as it comes
    // up. The numbers lie outside their lists, on both sides: -1 is below the first case, and 40
    // is beyond a language menu of 13 entries. The last two keys hold text where a switch and a
    // count are expected.
    CXDefaults::set(int64_t(9), "mediaSortType");
    CXDefaults::set(int64_t(-1), "fileSortType");
    CXDefaults::set(int64_t(7), "appearanceType");
    CXDefaults::set(int64_t(40), "localLanguageType");
    CXDefaults::set(std::optional<std::string>("yes"), "hideSpoiler");
    CXDefaults::set(std::optional<std::string>("many"), "maxConcurrentDownloadCount");
    auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->mediaSortTypeBtn.lock()->title(UIControlState::normal), localized("MediaSort.DateAdded"));
    // The menu has to agree with the title. The fallback choice carries the mark, so an unknown
    // number does not leave the menu with nothing marked.
    EXPECT_EQ(marked(*screen->mediaSortTypeBtn.lock()), std::vector<std::string>{localized("MediaSort.DateAdded")});
    EXPECT_EQ(screen->fileSortTypeBtn.lock()->title(UIControlState::normal), localized("FileSource.DateAdded"));
    EXPECT_EQ(screen->appearanceBtn.lock()->title(UIControlState::normal),
              localized("Preferences.General.Appearance.Auto"));
    EXPECT_EQ(marked(*screen->onlineDataLanguageBtn.lock()), std::vector<std::string>{localized("Preferences.Language.Auto")});
    EXPECT_FALSE(screen->hideSpoilerSwitch.lock()->isOn());
    EXPECT_EQ(screen->concurrencyNumLabel.lock()->text(), "3");
    // The unknown type counts as dateAdded: choosing it flips the order.
    choose(*screen->mediaSortTypeBtn.lock(), localized("MediaSort.DateAdded"));
    // No order is stored here, so it counts as 1 and the flip gives 0. Had the stored 9 been
    // compared as it is, dateAdded would have looked like a change of type and the order would
    // have been 1.
    EXPECT_EQ(CXDefaults::optionalInteger("mediaSortOrderType"), 0);
}

TEST_F(GeneralSettings, AppearanceTurnsTheWindowAtOnce) {
    auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
    ASSERT_TRUE(screen);
    auto button = screen->appearanceBtn.lock();
    struct Case {
        const char* key;
        int64_t stored;
        UIUserInterfaceStyle style;
    };
    // Auto comes last on purpose. By then the window has been forced to dark and then to light, so
    // the last case shows that the override is really taken off and not merely never set.
    for (const auto& c : {Case{"Preferences.General.Appearance.Dark", 2, UIUserInterfaceStyle::dark},
                          Case{"Preferences.General.Appearance.Light", 1, UIUserInterfaceStyle::light},
                          Case{"Preferences.General.Appearance.Auto", 0, UIUserInterfaceStyle::unspecified}}) {
        choose(*button, localized(c.key));
        EXPECT_EQ(CXDefaults::optionalInteger("appearanceType"), c.stored);
        EXPECT_EQ(host->window()->overrideUserInterfaceStyle(), c.style) << c.key;
        // The screen's own rows follow at once.
        const auto rowStyle = screen->staticCell(IndexPath::forRow(0, 0))->traitCollection().userInterfaceStyle;
        // A trait collection holds the style in effect. With no override the row falls back to the
        // light style of the test window, so unspecified is expected to read as light.
        EXPECT_EQ(rowStyle, c.style == UIUserInterfaceStyle::unspecified ? UIUserInterfaceStyle::light : c.style) << c.key;
        EXPECT_EQ(button->title(UIControlState::normal), localized(c.key));
    }
}

TEST_F(GeneralSettings, LanguageMenuListsEveryCaseWithItsOwnName) {
    auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
    ASSERT_TRUE(screen);
    auto button = screen->onlineDataLanguageBtn.lock();
    auto all = titles(*button);
    // The count covers Auto and twelve named languages. The position in the menu is also the
    // number that gets stored: French stands at index 4, and choosing it below stores 4. Moving an
    // entry would thus change the meaning of values already on disk.
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all[0], localized("Preferences.Language.Auto"));
    EXPECT_EQ(all[1], "English");
    EXPECT_EQ(all[4], "French - Français");
    choose(*button, "French - Français");
    EXPECT_EQ(CXDefaults::optionalInteger("localLanguageType"), 4);
    EXPECT_EQ(button->title(UIControlState::normal), "French - Français");
    EXPECT_EQ(marked(*button), std::vector<std::string>{"French - Français"});
}

TEST_F(GeneralSettings, StepperStoresTheDownloadWidthWithinItsRange) {
    auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
    ASSERT_TRUE(screen);
    auto stepper = screen->concurrencyStepper.lock();
    // The stepper starts at the default of 3, so two steps give 5. The store, the label and the
    // running queue must all show the new width.
    stepper->increment();
    stepper->increment();
    EXPECT_EQ(CXDefaults::optionalInteger("maxConcurrentDownloadCount"), 5);
    EXPECT_EQ(screen->concurrencyNumLabel.lock()->text(), "5");
    auto& queue = *CXDataTaskManager::shared()->downloadTaskQueue();
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 5) << "the running queue follows at once";
    // Never 0, which would stall every download.
    for (int i = 0; i < 8; ++i) stepper->decrement();
    EXPECT_EQ(CXDefaults::optionalInteger("maxConcurrentDownloadCount"), 1);
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 1);
    // Twenty steps up from 1 would reach 21, but the value stops at 10. Going well past each end
    // shows that the extra steps are dropped.
    for (int i = 0; i < 20; ++i) stepper->increment();
    EXPECT_EQ(CXDefaults::optionalInteger("maxConcurrentDownloadCount"), 10);
    EXPECT_EQ(screen->concurrencyNumLabel.lock()->text(), "10");
}

TEST_F(GeneralSettings, ChoicesAreOnDiskWithTheirKindForTheNextStart) {
    auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
    ASSERT_TRUE(screen);
    // On a fresh store this one choice writes two keys: type 3 for rating and order 1, because the
    // type changed. Both are looked up in the file below.
    choose(*screen->mediaSortTypeBtn.lock(), localized("MediaSort.Rating"));
    choose(*screen->appearanceBtn.lock(), localized("Preferences.General.Appearance.Dark"));
    EXPECT_TRUE(host->tap(*screen->hideSpoilerSwitch.lock()));
    screen->concurrencyStepper.lock()->increment();
    // What a new process reads: the store's file itself.
    const std::string path =
        FileManager::defaultManager().preferencesDirectory() + "/" + Bundle::main().bundleIdentifier() + ".plist";
    // The file is read directly and not through CXDefaults, so a value that is held only in memory
    // cannot pass.
    auto data = FileManager::defaultManager().contents(path);
    ASSERT_TRUE(data) << path;
    auto stored = PropertyListSerialization::propertyList(*data);
    ASSERT_TRUE(stored);
    // A missing key becomes nullopt, so it fails the comparison below and there is no null pointer
    // to follow.
    auto value = [&](const char* key) -> std::optional<PropertyListValue> {
        if (auto* found = stored->find(key)) return *found;
        return std::nullopt;
    };
    // The expected values are built with explicit kinds, int64_t for the numbers and bool for the
    // switch, because the next start reads them back by kind. The width is 4, one step up from the
    // default of 3.
    EXPECT_EQ(value("mediaSortType"), std::optional<PropertyListValue>(PropertyListValue(int64_t(3))));
    EXPECT_EQ(value("mediaSortOrderType"), std::optional<PropertyListValue>(PropertyListValue(int64_t(1))));
    EXPECT_EQ(value("appearanceType"), std::optional<PropertyListValue>(PropertyListValue(int64_t(2))));
    EXPECT_EQ(value("hideSpoiler"), std::optional<PropertyListValue>(PropertyListValue(true)));
    EXPECT_EQ(value("maxConcurrentDownloadCount"), std::optional<PropertyListValue>(PropertyListValue(int64_t(4))));
}

TEST_F(GeneralSettings, ScreenshotsLightAndDark) {
    for (bool dark : {false, true}) {
        auto screen = push<GeneralSettingsVC>("GeneralSettingsVC");
        ASSERT_TRUE(screen);
        host->setDarkAppearance(dark);
        settle();
        // saveSnapshot returns a value only when it fails, so an empty result is the success case.
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(std::string("settings-general") + (dark ? "-dark" : "-light")))
                         .has_value());
        // The host is dropped after each picture, so the dark round does not go on from the window
        // that the light round used.
        host.reset();
    }
}
