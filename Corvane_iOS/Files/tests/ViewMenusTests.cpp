// The browser's more menu on a Local source: each choice stores its setting and lists again in
// the new order or subset, and the menu installed afterwards shows the new state; the filter
// belongs to one browser; showing privacy folders asks the passcode only on the guarded step.
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/AliyunUpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Drive115UpgradeBottomView.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/Settings/CXPasscodeStore.h"
#include "Corvane_iOS/Settings/PasswordProtectionVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/LocalAuthentication/LAContextFake.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIMenu.h"

namespace {

// Gives each test the same small folder and helpers that read the menu as it is installed at that
// moment. Passcode and settings outlive a screen, so they are cleared before and after each test.
class ViewMenus : public BrowserTest {
protected:
    static constexpr const char* kPasscodeSettings[] = {"requirePasswordWhenShowPrivacyFolders",
                                                        "useBiometricsUnlockApp"};
    void SetUp() override {
        // The base comes first here and last in TearDown, since the file helpers and the cleanup
        // below rely on what it provides.
        BrowserTest::SetUp();
        CXPasscodeStore::removePasscode();
        for (auto key : kPasscodeSettings)
            CXDefaults::set(std::nullopt, key);
        // Ages in hours and sizes: every sort key gives its own order.
        file("b.mkv", 300, 1);
        // The arguments are name, size and age in hours. By age, newest first, the order is b.mkv,
        // Season, c.srt, a.nfo; by name it is a.nfo, b.mkv, c.srt, Season.
        file("c.srt", 100, 3);
        folder("Season", 2);
        file("a.nfo", 200, 4);
        // Stays out of the listings until hidden files are shown, which makes the count go from 4
        // to 5.
        file(".hidden.mkv", 10, 5);
    }
    void TearDown() override {
        // A passcode screen left up by a failed test is dismissed without animation before the
        // browser goes.
        if (navigation && navigation->presentedViewController()) navigation->dismiss(false);
        host.drain();
        CXPasscodeStore::removePasscode();
        for (auto key : kPasscodeSettings)
            CXDefaults::set(std::nullopt, key);
        BrowserTest::TearDown();
    }

    // The menu of the browser's bar button as it is installed now.
    static std::shared_ptr<UIMenu> installedMenu(const FilesBrowserVC& screen) {
        // A missing button is recorded as a failure, and the check below then avoids indexing an
        // empty list.
        EXPECT_EQ(screen.navigationItem.rightBarButtonItems.size(), 1u);
        if (screen.navigationItem.rightBarButtonItems.empty()) return nullptr;
        return screen.navigationItem.rightBarButtonItems[0]->menu;
    }
    // Finds an entry by its localized title across all sub-menus. Some titles change with the
    // state, such as Show and Hide, so the key must fit the current one; otherwise a failure is
    // recorded and null returned. Fetch the entry again after each choice, as an older menu keeps
    // its old state.
    static std::shared_ptr<UIAction> entry(const FilesBrowserVC& screen, const std::string& key) {
        auto menu = installedMenu(screen);
        if (!menu) return nullptr;
        for (const auto& action : menu->allActions())
            if (action->title == localized(key)) return action;
        ADD_FAILURE() << "no entry " << key;
        return nullptr;
    }
    // Chooses an entry and waits for the listing it starts.
    static void choose(FilesBrowserVC& screen, const std::string& key) {
        // The ASSERT macros return from this helper only; the calling test goes on after a
        // failure.
        auto action = entry(screen, key);
        ASSERT_TRUE(action);
        // Read before the action, so that the check below can tell a new load from the one already
        // done.
        const auto before = screen.loadGeneration();
        markListing(screen);
        action->perform();
        // Checked without waiting: the load has to start within perform() itself.
        ASSERT_GT(screen.loadGeneration(), before) << key << " lists again";
        ASSERT_TRUE(listed(screen));
    }
    // The shown items are dropped before a listing starts: once they are back, the answer of
    // the latest load arrived.
    static void markListing(FilesBrowserVC& screen) { screen.fileObjects.clear(); }
    // The loading flag alone could be read too early, so items must be back as well. This works
    // only where the listing has at least one item; an empty result would wait until the time
    // limit.
    static bool listed(FilesBrowserVC& screen) {
        return MainLoop::runUntil([&] { return !screen.isLoading && !screen.fileObjects.empty(); }, kWait);
    }
    static bool checked(const FilesBrowserVC& screen, const std::string& key) {
        auto action = entry(screen, key);
        return action && action->state == UIAction::State::on;
    }
    // Joins each checked sort with its arrow, for example "FileSource.DateAdded arrow.down".
    // Comparing the whole list then shows in one step that a single sort is checked and which way
    // it runs.
    static std::vector<std::string> checkedSorts(const FilesBrowserVC& screen) {
        std::vector<std::string> out;
        for (auto key : {"FileSource.DateModified", "FileSource.DateAdded", "FileSource.Size", "FileSource.Kind",
                         "FileSource.Name"})
            if (checked(screen, key)) out.push_back(std::string(key) + " " + entry(screen, key)->imageName);
        return out;
    }
};

TEST_F(ViewMenus, TheMoreMenuHoldsItsEntriesInOrder) {
    auto screen = open(storeLocalSource());
    auto menu = installedMenu(*screen);
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    for (const auto& action : menu->allActions())
        titles.push_back(action->title);
    std::vector<std::string> expected;
    for (auto key : {"Menu.Edit", "FileSource.DateModified", "FileSource.DateAdded", "FileSource.Size",
                     "FileSource.Kind", "FileSource.Name", "Menu.DirectoryFirst", "FileSource.FilterType.All",
                     "FileSource.FilterType.Video", "FileSource.FilterType.Subtitle", "FileSource.FilterType.Others",
                     "ListDisplayType.Grid.Title", "ListDisplayType.List.Title", "FileSource.ShowHiddenFiles",
                     "PrivacyFolder.Hide", "Menu.RefreshCurrentFolderMedia"})
        expected.push_back(localized(key));
    // Order and count both matter. The titles also show the defaults: hidden files are off, so the
    // entry offers Show, while privacy folders are visible, so theirs offers Hide. A Local source
    // has no entry for the bottom bar.
    EXPECT_EQ(titles, expected);
    // The sub-menus are titled where they have a title.
    ASSERT_EQ(menu->menus.size(), 7u);
    // Safe to index because the count was asserted just above.
    EXPECT_EQ(menu->menus[1]->title, localized("Menu.Sort"));
    EXPECT_EQ(menu->menus[3]->title, localized("FileSource.FilterType.Title"));
    EXPECT_EQ(entry(*screen, "Menu.Edit")->imageName, "pencil");
    EXPECT_EQ(entry(*screen, "Menu.DirectoryFirst")->imageName, "arrow.up.to.line");
    EXPECT_EQ(entry(*screen, "Menu.RefreshCurrentFolderMedia")->imageName, "arrow.clockwise");

    entry(*screen, "Menu.Edit")->perform();
    EXPECT_TRUE(screen->isInEditing);
    // Compares pointers: editing must install the very item that doneBtnItem() returns.
    EXPECT_EQ(screen->navigationItem.rightBarButtonItems[0], screen->doneBtnItem());
}

TEST_F(ViewMenus, SortChoicesFlipTheOrderOfTheCurrentTypeAndStartOthersDescending) {
    auto screen = open(storeLocalSource());
    // With nothing stored the sort is by date added, newest first.
    EXPECT_EQ(checkedSorts(*screen), std::vector<std::string>{"FileSource.DateAdded arrow.down"});
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"b.mkv", "Season", "c.srt", "a.nfo"}));

    choose(*screen, "FileSource.DateAdded");
    // Order 0 is ascending and 1 descending. Choosing the current type again turns the default 1
    // into 0.
    EXPECT_EQ(CXDefaults::optionalInteger("fileSortOrderType"), 0);
    EXPECT_EQ(checkedSorts(*screen), std::vector<std::string>{"FileSource.DateAdded arrow.up"});
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"a.nfo", "c.srt", "Season", "b.mkv"}));

    choose(*screen, "FileSource.Name");
    EXPECT_EQ(CXDefaults::optionalInteger("fileSortType"), 4);
    // A change of type starts at 1 again, although 0 was stored by the choice before.
    EXPECT_EQ(CXDefaults::optionalInteger("fileSortOrderType"), 1);
    EXPECT_EQ(checkedSorts(*screen), std::vector<std::string>{"FileSource.Name arrow.down"});
    // Season stands among the files by its name, because folders first is off.
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Season", "c.srt", "b.mkv", "a.nfo"}));

    choose(*screen, "FileSource.Name");
    EXPECT_EQ(checkedSorts(*screen), std::vector<std::string>{"FileSource.Name arrow.up"});
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"a.nfo", "b.mkv", "c.srt", "Season"}));
}

TEST_F(ViewMenus, StoredValuesOutsideTheirRangeOrOfAnotherTypeReadAsTheSaidDefaults) {
    struct Case {
        std::optional<PropertyListValue> type;
        std::optional<PropertyListValue> order;
        std::string shown;             // the checked entry and its arrow
        int64_t orderAfterChoosingIt;  // choosing the checked entry again
    };
    // A type of 7, -1 or a text falls back to date added. A missing order, or 5, reads as
    // descending, so choosing the entry stores 0. In the third case only the type is bad: the
    // valid order 0 is kept and flips to 1.
    const std::vector<Case> cases = {
        {PropertyListValue(int64_t(7)), std::nullopt, "FileSource.DateAdded arrow.down", 0},
        {PropertyListValue(int64_t(-1)), PropertyListValue(int64_t(5)), "FileSource.DateAdded arrow.down", 0},
        {PropertyListValue("name"), PropertyListValue(int64_t(0)), "FileSource.DateAdded arrow.up", 1},
        // An order that is no integer shows ascending and flips to descending.
        {PropertyListValue(int64_t(2)), PropertyListValue("down"), "FileSource.Size arrow.up", 1},
    };
    auto screen = open(storeLocalSource());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        CXDefaults::set(c.type, "fileSortType");
        CXDefaults::set(c.order, "fileSortOrderType");
        // The settings were written behind the browser's back, so the menu has to be rebuilt
        // before it can show them.
        screen->updateNavigationItems();
        EXPECT_EQ(checkedSorts(*screen), std::vector<std::string>{c.shown});
        // The key is the part before the first space: "FileSource.Size arrow.up" gives
        // "FileSource.Size".
        choose(*screen, c.shown.substr(0, c.shown.find(' ')));
        EXPECT_EQ(CXDefaults::optionalInteger("fileSortOrderType"), c.orderAfterChoosingIt);
    }
}

TEST_F(ViewMenus, FoldersFirstIsAToggleWithACheckMark) {
    // By name ascending Season comes last, so moving it to the front can only be the work of the
    // toggle.
    CXDefaults::set(4, "fileSortType");
    CXDefaults::set(0, "fileSortOrderType");
    auto screen = open(storeLocalSource());
    EXPECT_FALSE(checked(*screen, "Menu.DirectoryFirst"));
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"a.nfo", "b.mkv", "c.srt", "Season"}));
    choose(*screen, "Menu.DirectoryFirst");
    // The fallback is the opposite of the expected value, so a setting that was never stored fails
    // the check. The same holds for the other boolForKey checks with a fixed fallback in these
    // tests.
    EXPECT_TRUE(CXDefaults::boolForKey("sortDirectoryFirst", false));
    EXPECT_TRUE(checked(*screen, "Menu.DirectoryFirst"));
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Season", "a.nfo", "b.mkv", "c.srt"}));
    choose(*screen, "Menu.DirectoryFirst");
    EXPECT_FALSE(CXDefaults::boolForKey("sortDirectoryFirst", true));
    EXPECT_FALSE(checked(*screen, "Menu.DirectoryFirst"));
}

TEST_F(ViewMenus, TheFilterBelongsToOneBrowserWhileStoredSettingsCarryOver) {
    file("Season/E01.mkv", 10, 1);
    file("Season/E01.srt", 10, 2);
    // Set once more after the two files, because adding entries to a folder changes its date and
    // the expected order needs an age of 2 hours.
    folder("Season", 2);
    auto screen = open(storeLocalSource());
    EXPECT_TRUE(checked(*screen, "FileSource.FilterType.All"));
    // Folders stay in every filter.
    choose(*screen, "FileSource.FilterType.Video");
    EXPECT_EQ(screen->fileFilterType, FileFilterType::video);
    EXPECT_TRUE(checked(*screen, "FileSource.FilterType.Video"));
    EXPECT_FALSE(checked(*screen, "FileSource.FilterType.All"));
    // Still newest first: b.mkv is 1 hour old and Season 2.
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"b.mkv", "Season"}));
    EXPECT_FALSE(CXDefaults::object("fileFilterType")) << "the filter is not stored";
    choose(*screen, "FileSource.FilterType.Subtitle");
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Season", "c.srt"}));
    choose(*screen, "FileSource.FilterType.Others");
    // Others holds what is neither video nor subtitle, here a.nfo.
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Season", "a.nfo"}));
    choose(*screen, "FileSource.Name");
    // The sort changed and the listing was made anew, yet the filter held. Descending by name
    // happens to give the same order as before.
    EXPECT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Season", "a.nfo"}));

    // The next browser starts unfiltered, in the stored sort.
    screen->didSelectRowAt(*screen->listTableView, IndexPath(0, 0));
    // Lets the push end, so that the top controller is the new browser.
    host.advance(0.5);
    auto next = std::dynamic_pointer_cast<FilesBrowserVC>(navigation->topViewController());
    // If the row opened nothing, the top would still be the first browser and the checks below
    // would pass or fail for the wrong reason.
    ASSERT_TRUE(next && next != screen);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !next->isLoading; }, kWait));
    EXPECT_EQ(next->fileFilterType, FileFilterType::all);
    EXPECT_TRUE(checked(*next, "FileSource.FilterType.All"));
    EXPECT_EQ(checkedSorts(*next), std::vector<std::string>{"FileSource.Name arrow.down"});
    // Both files are listed although the first browser still filters for others, and the stored
    // descending name order puts .srt before .mkv.
    EXPECT_EQ(names(next->fileObjects), (std::vector<std::string>{"E01.srt", "E01.mkv"}));
    EXPECT_EQ(screen->fileFilterType, FileFilterType::others);
}

TEST_F(ViewMenus, SwitchingListAndGridShowsTheSameItemsWithoutListingAgain) {
    auto screen = open(storeLocalSource());
    const auto items = names(screen->fileObjects);
    // Compared at the end: a change of layout must reuse the loaded items and start no load.
    const auto generation = screen->loadGeneration();
    EXPECT_TRUE(checked(*screen, "ListDisplayType.List.Title"));
    EXPECT_EQ(entry(*screen, "ListDisplayType.Grid.Title")->imageName, "square.grid.2x2");
    EXPECT_EQ(entry(*screen, "ListDisplayType.List.Title")->imageName, "list.bullet");

    entry(*screen, "ListDisplayType.Grid.Title")->perform();
    // Grid is stored as 0 and list as 1.
    EXPECT_EQ(CXDefaults::optionalInteger("fileListDisplayType"), 0);
    EXPECT_TRUE(checked(*screen, "ListDisplayType.Grid.Title"));
    EXPECT_FALSE(checked(*screen, "ListDisplayType.List.Title"));
    EXPECT_TRUE(screen->listTableView->isHidden());
    EXPECT_FALSE(screen->listCollectionView->isHidden());
    // The collection view gets time to take over the items before they are counted.
    host.drain();
    EXPECT_EQ(screen->listCollectionView->numberOfItemsInSection(0), int(items.size()));

    entry(*screen, "ListDisplayType.List.Title")->perform();
    EXPECT_EQ(CXDefaults::optionalInteger("fileListDisplayType"), 1);
    EXPECT_FALSE(screen->listTableView->isHidden());
    EXPECT_TRUE(screen->listCollectionView->isHidden());
    EXPECT_EQ(screen->loadGeneration(), generation);
    EXPECT_EQ(names(screen->fileObjects), items);
}

TEST_F(ViewMenus, HiddenFilesAreShownThroughTheProviderAndTheTitleNamesTheNextStep) {
    auto screen = open(storeLocalSource());
    EXPECT_EQ(entry(*screen, "FileSource.ShowHiddenFiles")->imageName, "eye");
    choose(*screen, "FileSource.ShowHiddenFiles");
    EXPECT_TRUE(CXDefaults::boolForKey("showHiddenFiles", false));
    ASSERT_TRUE(screen->fileProvider);
    // The setting must reach the provider too, since the provider is what lists the folder.
    EXPECT_EQ(screen->fileProvider->showHiddenFiles(), true);
    // The four visible items and .hidden.mkv.
    EXPECT_EQ(screen->fileObjects.size(), 5u);
    EXPECT_EQ(entry(*screen, "FileSource.HideHiddenFiles")->imageName, "eye.slash");
    choose(*screen, "FileSource.HideHiddenFiles");
    EXPECT_EQ(screen->fileProvider->showHiddenFiles(), false);
    EXPECT_EQ(screen->fileObjects.size(), 4u);
}

TEST_F(ViewMenus, ThePasscodeIsAskedOnlyToShowHiddenPrivacyFolders) {
    struct Case {
        bool passcode;
        bool required;
        bool shownBefore;
        bool asks;
    };
    // A passcode is asked only if one is set, the setting requires it and the folders are hidden
    // now. The first row meets all three; each other row fails at least one, such as the second,
    // where the folders are already shown and are merely being hidden.
    const std::vector<Case> cases = {
        {true, true, false, true},   {true, true, true, false},  {true, false, false, false},
        {false, true, false, false}, {false, false, true, false},
    };
    auto screen = open(storeLocalSource());
    // Biometrics offered, so that the screen's prompt can be counted.
    LAContextFake biometrics(LABiometryType::touchID, false);
    CXDefaults::set(true, "useBiometricsUnlockApp");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.passcode << c.required << c.shownBefore);
        // setPasscode reports a problem through its result, so an empty one means that the
        // passcode was stored.
        if (c.passcode) ASSERT_EQ(CXPasscodeStore::setPasscode("1234"), std::nullopt);
        else CXPasscodeStore::removePasscode();
        const int promptsBefore = biometrics.prompts();
        CXDefaults::set(c.required, "requirePasswordWhenShowPrivacyFolders");
        CXDefaults::set(c.shownBefore, "showPrivacyFolders");
        // The settings were written directly, so the menu is rebuilt to carry the title that fits
        // them.
        screen->updateNavigationItems();
        const auto key = c.shownBefore ? "PrivacyFolder.Hide" : "PrivacyFolder.Show";
        EXPECT_EQ(entry(*screen, key)->imageName, c.shownBefore ? "eye.slash" : "eye");
        const auto generation = screen->loadGeneration();
        markListing(*screen);
        entry(*screen, key)->perform();
        // Gives the passcode screen a chance to appear, also in the cases where it must not.
        host.drain();
        auto passcode = std::dynamic_pointer_cast<PasswordProtectionVC>(screen->presentedViewController());
        EXPECT_EQ(passcode != nullptr, c.asks);
        if (!c.asks) {
            // The fallback is the old value, so the check fails if the choice stored nothing.
            EXPECT_EQ(CXDefaults::boolForKey("showPrivacyFolders", c.shownBefore), !c.shownBefore);
            EXPECT_GT(screen->loadGeneration(), generation);
            ASSERT_TRUE(listed(*screen));
            continue;
        }
        ASSERT_TRUE(passcode);
        // The screen must verify the existing passcode for this one purpose, not set up or change
        // one.
        EXPECT_EQ(passcode->verifyType, PasswordVerifyType::ShowPrivacyFolders);
        EXPECT_FALSE(passcode->isSetup);
        EXPECT_FALSE(passcode->isModify);
        EXPECT_EQ(passcode->modalPresentationStyle, UIModalPresentationStyle::fullScreen);
        // Showing the screen starts one biometric prompt by itself, and no second one.
        EXPECT_EQ(biometrics.prompts(), promptsBefore + 1);
        // The failed prompt's answer comes back before the entries below.
        ASSERT_TRUE(MainLoop::runUntil([&] { return biometrics.repliesDelivered() == biometrics.prompts(); }, 10));
        // Runs what the failed prompt left queued, so that it cannot mix with the answers given by
        // hand below.
        host.drain();
        // A wrong passcode keeps the screen up and the setting; cancel changes nothing.
        passcode->verifyResult(false);
        host.drain();
        EXPECT_EQ(screen->presentedViewController(), passcode);
        EXPECT_FALSE(CXDefaults::boolForKey("showPrivacyFolders", true));
        ASSERT_TRUE(passcode->cancelled);
        passcode->cancelled();
        EXPECT_FALSE(CXDefaults::boolForKey("showPrivacyFolders", true));
        // Neither the wrong answer nor the cancel may start a listing.
        EXPECT_EQ(screen->loadGeneration(), generation);
        markListing(*screen);
        passcode->verifyResult(true);
        // Long enough for the dismissal, after which nothing is presented any more.
        host.advance(1);
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_TRUE(CXDefaults::boolForKey("showPrivacyFolders", false));
        EXPECT_GT(screen->loadGeneration(), generation);
        ASSERT_TRUE(listed(*screen));
        EXPECT_TRUE(entry(*screen, "PrivacyFolder.Hide"));
    }
}

TEST_F(ViewMenus, TheQuotaBarEntryShowsOnlyAtAnAliyunOr189Root) {
    auto screen = open(storeLocalSource());
    // Builds the sub-menu anew at each call, so the provider and root flag set in the loop count
    // at once without updateNavigationItems.
    auto visibility = [&] { return screen->visibilityMenu()->children.size(); };
    // The entries for hidden files and privacy folders. The one for the bottom bar makes 3.
    EXPECT_EQ(visibility(), 2u);
    const auto local = screen->fileProvider;
    struct Case {
        std::shared_ptr<FileProvider> provider;
        bool root;
        size_t entries;
    };
    // Each drive is tried at its root and below it, which shows that both the provider's kind and
    // the place decide. The Local provider at a root still gives 2.
    const std::vector<Case> cases = {
        {AliyunDriveFileProvider::make(URLCredential("u", "token")), true, 3},
        {AliyunDriveFileProvider::make(URLCredential("u", "token")), false, 2},
        {Drive189FileProvider::make(URLCredential("u", "token"), "secret"), true, 3},
        {Drive189FileProvider::make(URLCredential("u", "token"), "secret"), false, 2},
        {local, true, 2},
    };
    for (const auto& c : cases) {
        screen->fileProvider = c.provider;
        screen->isSelectFileSource = c.root;
        EXPECT_EQ(visibility(), c.entries);
    }
    screen->isSelectFileSource = true;
    screen->fileProvider = cases[0].provider;
    // entry() reads the installed menu, so that one has to be rebuilt for the Aliyun root before
    // its new entry can be found.
    screen->updateNavigationItems();
    AliyunUpgradeBottomView::registerNib();
    // Both bars are put in by hand, since the screen was opened on a Local source. The setting
    // must reach whichever bars exist, not just the one that fits the provider.
    screen->aliyunUpgradeView = loadFromNib<AliyunUpgradeBottomView>();
    screen->drive115UpgradeView = loadFromNib<Drive115UpgradeBottomView>();
    ASSERT_TRUE(screen->aliyunUpgradeView && screen->drive115UpgradeView);
    const auto generation = screen->loadGeneration();
    entry(*screen, "FileSource.HideBottomInfoBar")->perform();
    EXPECT_FALSE(CXDefaults::boolForKey("showBottomInfoBar", true));
    // The menu was replaced by the choice: the title now offers Show.
    EXPECT_EQ(entry(*screen, "FileSource.ShowBottomInfoBar")->imageName, "eye");
    EXPECT_TRUE(screen->aliyunUpgradeView->isHidden());
    EXPECT_TRUE(screen->drive115UpgradeView->isHidden());
    entry(*screen, "FileSource.ShowBottomInfoBar")->perform();
    EXPECT_TRUE(CXDefaults::boolForKey("showBottomInfoBar", false));
    EXPECT_FALSE(screen->aliyunUpgradeView->isHidden());
    EXPECT_FALSE(screen->drive115UpgradeView->isHidden());
    EXPECT_EQ(screen->loadGeneration(), generation) << "nothing is listed again";
    // The browser gets back the provider it was opened with before it is torn down.
    screen->fileProvider = local;
}

TEST_F(ViewMenus, TheRescanCoversTheSourceAtItsRootAndTheFolderBelowIt) {
    auto source = storeLocalSource();
    auto screen = open(source);
    {
        // Created before the action so that no start is missed, and kept in a block of its own so
        // that it is gone before the next watch counts.
        RefreshWatch watch;
        entry(*screen, "Menu.RefreshCurrentFolderMedia")->perform();
        auto starts = watch.waitFor(1);
        ASSERT_EQ(starts.size(), 1u);
        // A target of the source's id alone covers the whole source.
        EXPECT_EQ(starts[0], std::vector<std::string>{source.id.uuidString()}) << "the whole source";
    }

    // A folder two levels down a drive addressed by id, below one of its disks: the refresh
    // covers that folder by its provider path.
    auto disk = std::make_shared<FileObject>(std::nullopt, "Resource", "disk-id");
    disk->setDriveDisk(AliyunDriveDisk(AliyunDriveType::Resource, "d1"));
    auto shows = std::make_shared<FileObject>(std::nullopt, "Shows", "shows-id");
    auto season = std::make_shared<FileObject>(std::nullopt, "Season 1", "season-id");
    // Both kinds must give the same target: the disk and the parent folder on the way down add
    // nothing to it.
    for (auto kind : {FileSourceProviderType::AliyunDrive, FileSourceProviderType::WebDAV}) {
        SCOPED_TRACE(rawValue(kind));
        FileSourceProvider drive = account;
        drive.type = kind;
        auto folder = FilesBrowserVC::make(source, drive, season, false);
        // The chain runs from the disk down to the folder on screen, which comes last.
        folder->parentFileFolderObjects = {disk, shows, season};
        // This browser is never put on screen, so its menu has to be installed by hand.
        folder->updateNavigationItems();
        RefreshWatch watch;
        entry(*folder, "Menu.RefreshCurrentFolderMedia")->perform();
        auto starts = watch.waitFor(1);
        ASSERT_EQ(starts.size(), 1u);
        // The source's id followed directly by the folder's path, here "season-id", not its name
        // "Season 1".
        EXPECT_EQ(starts[0], std::vector<std::string>{source.id.uuidString() + "season-id"});
    }
}

TEST_F(ViewMenus, AMenuOutlivingItsBrowserDoesNothing) {
    auto screen = open(storeLocalSource());
    auto menu = installedMenu(*screen);
    ASSERT_TRUE(menu);
    // A weak pointer shows whether the browser is really gone without keeping it alive.
    std::weak_ptr<FilesBrowserVC> watch = screen;
    // The navigation, the host's root and the test's own pointer are all let go; one left over
    // would keep the browser alive.
    navigation.reset();
    host.setRoot(std::make_shared<UIViewController>());
    screen.reset();
    // Both drains run queued work that may still hold the browser.
    host.drain();
    MainLoop::drain();
    // The heart of the test: the menu is still held here, so its actions must not own the browser.
    // Were it alive, the rest would prove nothing.
    ASSERT_TRUE(watch.expired());
    RefreshWatch refreshes;
    // The listing's own scrape is queued from the scan queue: let it land before counting.
    MediaScrapper::shared().searchAllMediaItemFilesQueue->sync([] {});
    // Taken after the queue has been emptied, so the opening's own scrape is not counted against
    // the menu.
    const auto scrapes = ScrapperWatch::queued();
    for (const auto& action : menu->allActions())
        action->perform();
    MainLoop::drain();
    // Waits behind work the actions may have put on the scan queue, so that the counts below are
    // final.
    MediaScrapper::shared().searchAllMediaItemFilesQueue->sync([] {});
    EXPECT_EQ(refreshes.started(), 0u);
    EXPECT_TRUE(MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty()) << "no refresh";
    EXPECT_EQ(ScrapperWatch::queued(), scrapes) << "no listing, no scrape";
    // The actions must not store their settings either. Opening the browser leaves these keys
    // unset, so a value found here would come from the menu.
    for (auto key : {"fileSortType", "fileSortOrderType", "sortDirectoryFirst", "fileListDisplayType",
                     "showHiddenFiles", "showPrivacyFolders"})
        EXPECT_FALSE(CXDefaults::object(key)) << key;
}

} // namespace
