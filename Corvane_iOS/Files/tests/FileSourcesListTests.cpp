// The Files tab's root: the sources list in its saved order, its menus, opening, the context
// menu's changes through the real store, edit mode and the first-run tutorial.
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserGridCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserListCell.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/Files/Sources/RenameFileSourceAlert.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/SharedUI/OpenVideoLinkAlert.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"

#include <set>

namespace {

// Sources are real folders below the test's root, stored in the process's library, and the screen
// is the one the Files tab shows. Changes go through the store and come back to the list later, so
// the tests wait for the list before they look at rows or menus.
class SourcesList : public BrowserTest {
protected:
    static constexpr const char* kListSettings[] = {"fileSourceSortType", "fileSourceSortOrderType",
                                                    "hasShowTutorialAlert"};
    void SetUp() override {
        BrowserTest::SetUp();
        // All three settings are cleared first and the tutorial is then marked as shown, in that
        // order. Without the mark its alert would cover the list in every test, not just in the
        // one that is about it.
        for (auto key : kListSettings)
            CXDefaults::set(std::nullopt, key);
        CXDefaults::set(true, "hasShowTutorialAlert");
        // Sources other tests stored in this process's library.
        if (auto all = LocalDBManager::shared().fetchAllFileSources())
            for (const auto& source : *all)
                LocalDBManager::shared().deleteFileSource(source.id);
        MainLoop::drain();
        // Addresses are recorded and not opened. The handler holds the fixture's address, so
        // TearDown has to remove it before the fixture goes away.
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
    }
    void TearDown() override {
        UIApplication::shared().openURLHandler = nullptr;
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        // The player and picker tests end with a screen still presented. It is dismissed and the
        // queue drained while the window and the store are still there.
        if (navigation && navigation->presentedViewController()) navigation->dismiss(false);
        host.drain();
        for (auto key : kListSettings)
            CXDefaults::set(std::nullopt, key);
        BrowserTest::TearDown();
    }

    // A source on a fresh folder of the tree, under the Documents account.
    FileSource source(const std::string& name) {
        fs::create_directories(root / name);
        // The account is made with the first source and then shared by the others in the test. A
        // test that adds no source therefore leaves the library without one.
        if (!hasAccount) {
            auto stored = LocalDBManager::shared().addFileSourceProvider(
                FileSourceProviderType::Local, "Documents", documents, std::nullopt);
            EXPECT_TRUE(stored.ok());
            account = *stored;
            hasAccount = true;
        }
        host.advance(1); // distinct dates added, should the stamps follow the host's clock
        auto stored =
            LocalDBManager::shared().addFileSource(name, (root / name).string(), account, std::nullopt);
        EXPECT_TRUE(stored.ok());
        return *stored;
    }

    // The Files tab on screen, its list fetched.
    std::shared_ptr<FileSourcesVC> show() {
        auto files = FilesNC::make();
        navigation = files;
        host.setRoot(files);
        host.drain();
        auto screen = std::dynamic_pointer_cast<FileSourcesVC>(files->viewControllers().front());
        EXPECT_TRUE(screen);
        if (screen) waitForList(*screen);
        return screen;
    }
    // Fetches again and waits for the answer.
    void waitForList(FileSourcesVC& screen) {
        // The expected number is read from the store itself, so the wait fits any test. The list
        // is emptied and given one blank entry before the load; with three sources stored its size
        // goes from 1 to 3 only when the fetch has answered. The same holds with none stored,
        // where it has to fall from 1 to 0.
        const auto expected = LocalDBManager::shared().fetchAllFileSources();
        const size_t count = expected ? expected->size() : 0;
        screen.fileSourceList.clear();
        screen.fileSourceList.push_back(FileSource()); // a marker the fetch replaces
        screen.loadFileSources();
        ASSERT_TRUE(MainLoop::runUntil(
            [&] { return screen.fileSourceList.size() == count && !isMarker(screen); }, kWait));
        host.drain();
    }
    static bool isMarker(FileSourcesVC& screen) {
        return screen.fileSourceList.size() == 1 && screen.fileSourceList[0].id == UUID();
    }
    static std::vector<std::string> listed(const FileSourcesVC& screen) {
        std::vector<std::string> out;
        for (const auto& source : screen.fileSourceList)
            out.push_back(source.name);
        return out;
    }
    static std::vector<std::string> titles(const std::vector<std::shared_ptr<UIAction>>& actions) {
        std::vector<std::string> out;
        for (const auto& action : actions)
            out.push_back(action->title);
        return out;
    }
    // Reads the menu the button holds at this moment. Tests call it again after a change, because
    // the states and arrows of a menu fetched earlier are those from before it.
    std::shared_ptr<UIMenu> rightMenu(FileSourcesVC& screen) {
        EXPECT_EQ(screen.navigationItem.rightBarButtonItems.size(), 1u);
        return screen.navigationItem.rightBarButtonItems.empty()
                   ? nullptr
                   : screen.navigationItem.rightBarButtonItems[0]->menu;
    }
    // Searches the submenus too, which is where the sort and display entries are. It returns null
    // when no title matches, for example for a sort entry while there are no sources.
    static std::shared_ptr<UIAction> action(const UIMenu& menu, const std::string& key) {
        for (const auto& a : menu.allActions())
            if (a->title == localized(key)) return a;
        return nullptr;
    }
    // The row's frame is in the table's coordinates, while presses are given in the window's, so
    // the centre is converted.
    CGPoint rowCentre(FileSourcesVC& screen, int row) {
        auto frame = *screen.resourcesTableView->rectForRow(IndexPath(row, 0));
        return screen.resourcesTableView->convert(CGPoint{frame.midX(), frame.midY()}, host.window().get());
    }
    // Goes the way a user does: hold the row, wait for the menu, tap the entry. An ASSERT in here
    // ends only this helper; the calling test carries on with the failure recorded.
    void choose(FileSourcesVC& screen, int row, const std::string& key) {
        host.longPress(rowCentre(screen, row), 0.8);
        ASSERT_TRUE(UIMenuView::current());
        auto button = UIMenuView::current()->row(localized(key));
        ASSERT_TRUE(button) << key;
        host.tap(*button);
        host.drain();
    }

    std::vector<std::string> opened;
    bool hasAccount = false;
};

TEST_F(SourcesList, WithNoSourceTheEmptyStateAndTheShortMenuShow) {
    auto screen = show();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->fileSourceList.empty());
    EXPECT_FALSE(screen->emptyStackView->isHidden());
    auto menu = rightMenu(*screen);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu->children), (std::vector<std::string>{localized("File.Title.AddEditSource"),
                                                                localized("File.Title.OpenVideoLink"),
                                                                localized("File.Title.OpenLocalVideo")}));
    ASSERT_EQ(menu->menus.size(), 1u); // the display types only: no sort without sources
    EXPECT_EQ(titles(menu->menus[0]->children),
              (std::vector<std::string>{localized("ListDisplayType.Grid.Title"),
                                        localized("ListDisplayType.List.Title")}));
    // The list is the display type marked as current here, and it is the second entry after the
    // grid.
    EXPECT_EQ(menu->menus[0]->children[1]->state, UIAction::State::on);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-sources-empty-light")), std::nullopt);
}

TEST_F(SourcesList, TheSortMenuStoresItsChoiceAndTheListFollows) {
    // Added in an order that is neither alphabetical nor reversed, and with one lower-case name,
    // so each sort below gives a list that the others do not.
    source("Bravo");
    source("alpha");
    source("Charlie");
    auto screen = show();
    ASSERT_TRUE(screen);
    // Date added, ascending, by default.
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{"Bravo", "alpha", "Charlie"}));
    auto menu = rightMenu(*screen);
    ASSERT_EQ(menu->menus.size(), 2u);
    auto added = action(*menu, "FileSource.SortType.DateAdded");
    EXPECT_EQ(added->state, UIAction::State::on);
    EXPECT_EQ(added->imageName, "arrow.up");

    // A new type starts descending; the same type again toggles. Names compare as stored text.
    action(*menu, "FileSource.SortType.Name")->perform();
    waitForList(*screen);
    // 2 is the name sort, and order 1 is descending. Capitals come before small letters in stored
    // text, B then C then a, so ascending reads Bravo, Charlie, alpha and descending is the
    // reverse of that.
    EXPECT_EQ(CXDefaults::integer("fileSourceSortType", -1), 2);
    EXPECT_EQ(CXDefaults::integer("fileSourceSortOrderType", -1), 1);
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{"alpha", "Charlie", "Bravo"}));
    menu = rightMenu(*screen);
    auto byName = action(*menu, "FileSource.SortType.Name");
    EXPECT_EQ(byName->state, UIAction::State::on);
    EXPECT_EQ(byName->imageName, "arrow.down");
    EXPECT_EQ(action(*menu, "FileSource.SortType.DateAdded")->state, UIAction::State::off);
    // Choosing the current type again turns its order round, here from descending to ascending,
    // and the arrow changes from down to up.
    byName->perform();
    waitForList(*screen);
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{"Bravo", "Charlie", "alpha"}));
    EXPECT_EQ(action(*rightMenu(*screen), "FileSource.SortType.Name")->imageName, "arrow.up");

    // An unknown stored type reads as date added.
    CXDefaults::set(7, "fileSourceSortType");
    CXDefaults::set(0, "fileSourceSortOrderType");
    waitForList(*screen);
    EXPECT_EQ(listed(*screen), (std::vector<std::string>{"Bravo", "alpha", "Charlie"}));
    // The settings were written directly and not through a menu entry, so the menu has to be
    // rebuilt by hand before its marks are read.
    screen->updateNavigationItems();
    EXPECT_EQ(action(*rightMenu(*screen), "FileSource.SortType.DateAdded")->state, UIAction::State::on);
}

TEST_F(SourcesList, RowsAndItemsShowIconsAndAccountNamesAndATapOpensTheSource) {
    source("Movies");
    auto off = source("Old");
    // Disabling keeps the source in the list, so it still takes row 1 and only its icon changes.
    LocalDBManager::shared().disableFileSource(off.id);
    auto screen = show();
    ASSERT_TRUE(screen);
    ASSERT_EQ(listed(*screen), (std::vector<std::string>{"Movies", "Old"}));
    auto row = [&](int i) {
        // Looks the cell up on every call and does not keep it, as the table may put another cell
        // in that row after a reload.
        return std::dynamic_pointer_cast<FilesBrowserListCell>(
            screen->resourcesTableView->cellForRow(IndexPath(i, 0)));
    };
    ASSERT_TRUE(row(0));
    EXPECT_EQ(row(0)->typeImgView->image(), UIImage::named(enabledIconName(FileSourceProviderType::Local)));
    EXPECT_EQ(row(1)->typeImgView->image(), UIImage::named("ic_filesource_list_disable"));
    EXPECT_EQ(row(0)->nameLabel->text(), "Movies");
    EXPECT_EQ(row(0)->detailLabel->text(), account.name);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-sources-list-light")), std::nullopt);
    host.setDarkAppearance(true);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-sources-list-dark")), std::nullopt);
    host.setDarkAppearance(false);

    // The display menu switches to the grid and stores it for the browsers too.
    action(*rightMenu(*screen), "ListDisplayType.Grid.Title")->perform();
    host.drain();
    // 0 stands for the grid. The stored value is what carries the choice over to the folder
    // browsers.
    EXPECT_EQ(CXDefaults::integer("fileListDisplayType", -1), 0);
    EXPECT_TRUE(screen->resourcesTableView->isHidden());
    EXPECT_FALSE(screen->resourcesCollectionView->isHidden());
    // Item 1 is the disabled source, which shows that the grid has a disabled icon of its own and
    // keeps the order of the list.
    auto item = std::dynamic_pointer_cast<FilesBrowserGridCell>(
        screen->resourcesCollectionView->cellForItem(IndexPath(1, 0)));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->typeImgView->image(), UIImage::named("ic_filesource_grid_disable"));
    EXPECT_EQ(item->detailLabel->text(), account.name);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-sources-grid-light")), std::nullopt);
    host.setDarkAppearance(true);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-sources-grid-dark")), std::nullopt);

    // Selecting as the user does runs the screen's own handling, which pushes the browser. The
    // checks that follow make sure the browser knows it opened a source and under which account.
    screen->resourcesCollectionView->selectItemByUser(IndexPath(0, 0));
    host.drain();
    auto browser = std::dynamic_pointer_cast<FilesBrowserVC>(navigation->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->isSelectFileSource);
    EXPECT_EQ(browser->selectedFileSource->name, "Movies");
    ASSERT_TRUE(browser->fileSourceProvider);
    EXPECT_EQ(browser->fileSourceProvider->id, account.id);
    EXPECT_FALSE(browser->hidesBottomBarWhenPushed);
}

// Every kind of source shows its own icon in the list and the grid while enabled: network
// shares and drives as much as local folders.
TEST_F(SourcesList, EveryKindHasAnIconWhileEnabled) {
    std::set<std::string> names;
    // Relies on otherDrives being the last kind and on the values running from 0 without gaps. A
    // new kind placed before it is covered at once, and fails here until it has an icon.
    for (int raw = 0; raw <= static_cast<int>(FileSourceProviderType::otherDrives); ++raw) {
        const auto kind = static_cast<FileSourceProviderType>(raw);
        if (kind == FileSourceProviderType::otherDrives) continue; // no source of its own
        SCOPED_TRACE(rawValue(kind));
        EXPECT_TRUE(UIImage::named(enabledIconName(kind))) << enabledIconName(kind);
        names.insert(enabledIconName(kind));
    }
    // The set drops repeated names, so its size equals the number of kinds only when no two of
    // them share an icon. With otherDrives at value n, the loop has added the names for 0 to n-1.
    EXPECT_EQ(names.size(), size_t(FileSourceProviderType::otherDrives)) << "one icon a kind";

    auto stored = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::WebDAV, "Dav", std::nullopt,
                                                                 CloudFileConfig(nginxPeerConfig()));
    ASSERT_TRUE(stored.ok());
    ASSERT_TRUE(LocalDBManager::shared().addFileSource("Films", "/films", *stored, std::nullopt).ok());
    auto screen = show();
    ASSERT_TRUE(screen);
    std::shared_ptr<FilesBrowserListCell> row;
    // Draining lets the fetched list arrive, and the layout then makes the cells. Both are
    // repeated on each turn because cellForRow gives null until they have happened.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            host.drain();
            screen->resourcesTableView->layoutIfNeeded();
            row = std::dynamic_pointer_cast<FilesBrowserListCell>(
                screen->resourcesTableView->cellForRow(IndexPath(0, 0)));
            return row != nullptr;
        },
        kWait));
    EXPECT_TRUE(row->typeImgView->image()) << "the WebDAV source's row has its icon";
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-sources-network-icon")), std::nullopt);
    // SetUp removes sources left in the library but not accounts, so the WebDAV account made here
    // is deleted by the test itself.
    LocalDBManager::shared().deleteFileSourceProvider(stored->id);
}

TEST_F(SourcesList, TheContextMenuRefreshesRenamesTogglesAndDeletesThroughTheStore) {
    auto movies = source("Movies");
    source("Shows");
    auto screen = show();
    ASSERT_TRUE(screen);

    {
        // The watch exists before the menu entry is chosen, and its block ends before the later
        // steps, so only this refresh is counted.
        RefreshWatch watch;
        choose(*screen, 0, "Preferences.Resource.Refresh");
        auto starts = watch.waitFor(1);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0], std::vector<std::string>{movies.id.uuidString()}) << "the whole source is refreshed";
    }

    // Disabling asks first, then changes the store, then the icon; enabling brings it back.
    choose(*screen, 0, "Menu.FileSource.Disable");
    host.advance(0.3);
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("FileSourceProvider.Disable.Msg"));
    EXPECT_TRUE((*LocalDBManager::shared().fetchFileSource(movies.id))->isEnable) << "nothing changes before the answer";
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.3);
    // The list is filled again after the store has changed and may be empty for a moment, so its
    // size is checked before the first entry is read.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return !screen->fileSourceList.empty() && !screen->fileSourceList[0].isEnable; }, kWait));
    EXPECT_FALSE((*LocalDBManager::shared().fetchFileSource(movies.id))->isEnable);
    host.drain();
    auto first = std::dynamic_pointer_cast<FilesBrowserListCell>(
        screen->resourcesTableView->cellForRow(IndexPath(0, 0)));
    EXPECT_EQ(first->typeImgView->image(), UIImage::named("ic_filesource_list_disable"));
    choose(*screen, 0, "Menu.FileSource.Enable");
    ASSERT_TRUE(MainLoop::runUntil([&] { return screen->fileSourceList[0].isEnable; }, kWait));

    // Rename: the trimmed name is stored and the list reloads through the announcement.
    choose(*screen, 1, "Menu.FileSource.Rename");
    auto alert = std::dynamic_pointer_cast<RenameFileSourceAlert>(host.window()->subviews().back());
    ASSERT_TRUE(alert);
    auto field = alert->nameTextfield.lock();
    EXPECT_EQ(field->text().value_or(""), "Shows");
    // The test sets the text and then reports the change itself through the field's action, which
    // decides whether save is enabled. Three spaces trim to nothing and disable it; "  Series "
    // leaves a name and is stored as "Series".
    field->setText("   ");
    alert->nameTextChangedAction(*field);
    EXPECT_FALSE(alert->saveBtn.lock()->isEnabled());
    field->setText("  Series ");
    alert->nameTextChangedAction(*field);
    host.tap(*alert->saveBtn.lock());
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            return listed(*screen) == std::vector<std::string>{"Movies", "Series"};
        },
        kWait));

    // Delete asks first; cancel keeps the source.
    choose(*screen, 0, "Menu.FileSource.Delete");
    host.advance(0.3);
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("FileSourceProvider.Delete.Msg"));
    // It says what goes with the videos, not only that they leave the library.
    for (const char* lost : {"play positions", "watched marks", "favourites", "playlist entries"})
        EXPECT_NE(CXAlert::shared()->messageLabel->text().find(lost), std::string::npos) << lost;
    host.tap(*CXAlert::shared()->cancelBtn);
    host.advance(0.3);
    // The fetch can fail, and it can also succeed without finding a source, so both layers are
    // checked. The reverse check after the delete accepts either outcome as gone.
    EXPECT_TRUE(LocalDBManager::shared().fetchFileSource(movies.id).ok() &&
                *LocalDBManager::shared().fetchFileSource(movies.id));
    choose(*screen, 0, "Menu.FileSource.Delete");
    host.advance(0.3);
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.3);
    ASSERT_TRUE(
        MainLoop::runUntil([&] { return listed(*screen) == std::vector<std::string>{"Series"}; }, kWait));
    auto gone = LocalDBManager::shared().fetchFileSource(movies.id);
    EXPECT_TRUE(!gone.ok() || !*gone);

    // No menu in edit mode.
    screen->beginEditingMode();
    host.longPress(rowCentre(*screen, 0), 0.8);
    EXPECT_FALSE(UIMenuView::current());
}

TEST_F(SourcesList, EditModeInTheGridCountsSelectsAllAndDeletesTheSelection) {
    // Stored before the screen is made, so that it comes up as a grid and the selections below act
    // on items.
    CXDefaults::set(0, "fileListDisplayType");
    source("One");
    source("Two");
    source("Three");
    auto screen = show();
    ASSERT_TRUE(screen);
    action(*rightMenu(*screen), "Menu.Edit")->perform();
    host.drain();
    EXPECT_FALSE(navigation->isToolbarHidden());
    EXPECT_EQ(screen->navigationItem.rightBarButtonItems[0], screen->doneBtnItem());
    EXPECT_FALSE(screen->deleteActionItem()->isEnabled);

    screen->resourcesCollectionView->selectItemByUser(IndexPath(1, 0));
    EXPECT_EQ(screen->selectCountLabel()->text(), "1 Selected");
    EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.SelectAll"));
    EXPECT_TRUE(screen->deleteActionItem()->isEnabled);
    EXPECT_EQ(navigation->viewControllers().size(), 1u); // a tap in edit mode opens nothing
    // The same action selects all and clears all. One of three selected becomes three, the title
    // then offers to deselect, and the second call goes down to none and disables the delete.
    screen->handleSelectAllAction();
    EXPECT_EQ(screen->selectCountLabel()->text(), "3 Selected");
    EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.DeselectAll"));
    screen->handleSelectAllAction();
    EXPECT_EQ(screen->selectCountLabel()->text(), "0 Selected");
    EXPECT_FALSE(screen->deleteActionItem()->isEnabled);

    // The list is in the order of adding, so items 0 and 2 are One and Three. Leaving the middle
    // one shows that the selected positions are matched to the right sources when several go at
    // once.
    screen->resourcesCollectionView->selectItemByUser(IndexPath(0, 0));
    screen->resourcesCollectionView->selectItemByUser(IndexPath(2, 0));
    screen->handleDeleteFileSourceAction();
    host.advance(0.3);
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.3);
    ASSERT_TRUE(
        MainLoop::runUntil([&] { return listed(*screen) == std::vector<std::string>{"Two"}; }, kWait));
    EXPECT_FALSE(screen->isInEditing);
    EXPECT_TRUE(navigation->isToolbarHidden());
    // The store is asked as well, since a list that had merely dropped the rows would pass the
    // checks above.
    EXPECT_EQ(LocalDBManager::shared().fetchAllFileSources()->size(), 1u);
}

TEST_F(SourcesList, TheTutorialShowsOnceAndItsLinksOpen) {
    // Takes back the mark that SetUp made, so this is the one test that starts as a first run.
    CXDefaults::set(std::nullopt, "hasShowTutorialAlert");
    auto screen = show();
    ASSERT_TRUE(screen);
    host.advance(0.3);
    ASSERT_TRUE(CXAlert::shared()->superview());
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("LumoraTurorial.NewUser.Title"));
    EXPECT_TRUE(CXDefaults::boolForKey("hasShowTutorialAlert", false)); // stored when shown
    host.tap(*CXAlert::shared()->confirmBtn);
    host.advance(0.3);
    EXPECT_EQ(opened, std::vector<std::string>{localized("LumoraTurorial.Beginners.URL")});

    // A second screen does not ask again; the tips item opens its page.
    navigation.reset();
    // Lets work left from the first screen finish before a second one is made, which then has only
    // the stored mark to go by.
    host.drain();
    auto again = show();
    host.advance(0.3);
    EXPECT_FALSE(CXAlert::shared()->superview());
    ASSERT_EQ(again->navigationItem.leftBarButtonItems.size(), 1u);
    again->navigationItem.leftBarButtonItems[0]->action();
    EXPECT_EQ(opened.back(), localized("LumoraTurorial.FileSource.URL"));
}

TEST_F(SourcesList, AVideoLinkReachesTheLauncher) {
    registerAppInterfaceFiles();
    VideoPlayerVC::registerInterfaceFile();
    CXDefaults::set(false, "use2_0Core"); // the classic screen, whose controller shows what was handed over
    auto screen = show();
    ASSERT_TRUE(screen);
    action(*rightMenu(*screen), "File.Title.OpenVideoLink")->perform();
    host.drain();
    auto alert = std::dynamic_pointer_cast<OpenVideoLinkAlert>(host.window()->subviews().back());
    ASSERT_TRUE(alert);
    file("movie.mkv", 10, 1);
    const std::string link = URL::fileURLWithPath((root / "movie.mkv").string()).absoluteString();
    // The spaces around the link are deliberate: the player must end up with the bare link, so the
    // alert has to trim what was entered.
    alert->linkTextfield->setText("  " + link + " ");
    alert->open();
    std::shared_ptr<VideoPlayerVC> player;
    // Being presented is not enough, as the screen may appear before it has been given its item.
    // `player` is assigned on every call and keeps the last result for the checks after the loop.
    auto arrived = [&] {
        player = std::dynamic_pointer_cast<VideoPlayerVC>(screen->presentedViewController());
        return player && player->playerManager()->currentPlayableMediaItem;
    };
    // The hand-over needs both kinds of progress: runUntil serves the main queue, and advance
    // moves the host's clock for animations. 600 steps of 0.05 allow 30 seconds of host time.
    for (int step = 0; step < 600 && !arrived(); ++step) {
        MainLoop::runUntil(arrived, 0.05);
        host.advance(0.05);
    }
    ASSERT_TRUE(arrived());
    EXPECT_EQ(player->playerManager()->currentPlayableMediaItem->url.absoluteString(), link);
    // A link belongs to no stored source, so the player gets neither a source nor subtitles from a
    // neighbouring folder.
    EXPECT_FALSE(player->playerManager()->fileSource);
    EXPECT_TRUE(player->playerManager()->sameFolderSubtitleList.empty());
    CXDefaults::set(std::nullopt, "use2_0Core");
}

TEST_F(SourcesList, APickedVideoFileKeepsItsBookmarkAndReachesTheLauncher) {
    registerAppInterfaceFiles();
    VideoPlayerVC::registerInterfaceFile();
    CXDefaults::set(false, "use2_0Core");
    auto screen = show();
    ASSERT_TRUE(screen);
    // A folder outside Documents, as the system picker hands over.
    const auto outside = fs::temp_directory_path() / ("picked-" + UUID().uuidString());
    fs::create_directories(outside);
    // Removes the folder from the destructor, so it also goes when an ASSERT leaves the test
    // early. The unique name keeps one run from meeting the files of another.
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{outside};
    std::ofstream(outside / "clip.mp4") << "x";
    std::ofstream(outside / "notes.txt") << "x";
    // The chooser opens where the desktop keeps videos.
    fs::create_directories(outside / "Videos");
    // The value is copied at once, because the pointer from getenv may no longer be valid after
    // setenv. HOME is changed only while the chooser opens, and put back before anything else
    // runs.
    const char* home = std::getenv("HOME");
    const std::string keptHome = home ? home : "";
    setenv("HOME", outside.c_str(), 1);
    action(*rightMenu(*screen), "File.Title.OpenLocalVideo")->perform();
    host.advance(0.5);
    setenv("HOME", keptHome.c_str(), 1);
    auto picker = std::dynamic_pointer_cast<UIDocumentPickerViewController>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->directoryURL);
    // The chooser takes the Videos folder below HOME, which is why that folder had to exist before
    // the entry was performed.
    EXPECT_EQ(picker->directoryURL->path(), (outside / "Videos").string());
    // The file is used where it lies and not copied. The path therefore stays the picked one,
    // which is what the bookmark is stored under and what the player is checked against.
    EXPECT_FALSE(picker->asCopy());
    EXPECT_FALSE(picker->allowsMultipleSelection);
    EXPECT_TRUE(picker->shouldShowFileExtensions);
    EXPECT_TRUE(picker->offers("clip.mp4"));
    EXPECT_TRUE(picker->offers("film.MKV") || picker->offers("film.mkv"));
    EXPECT_FALSE(picker->offers("notes.txt"));

    const auto clip = URL::fileURLWithPath((outside / "clip.mp4").string());
    picker->pick({clip});
    // Checked straight after the pick, before the loop lets any playback begin.
    EXPECT_TRUE(CXBookMark::shared().currentBookMarks.count(clip.path())) << "saved before the play";
    std::shared_ptr<VideoPlayerVC> player;
    auto arrived = [&] {
        player = std::dynamic_pointer_cast<VideoPlayerVC>(screen->presentedViewController());
        return player && player->playerManager()->currentPlayableMediaItem;
    };
    for (int step = 0; step < 600 && !arrived(); ++step) {
        MainLoop::runUntil(arrived, 0.05);
        host.advance(0.05);
    }
    ASSERT_TRUE(arrived());
    EXPECT_EQ(player->playerManager()->currentPlayableMediaItem->url.path(), clip.path());
    // The bookmark has to outlast the start of playback. It is then removed by hand, because the
    // shared store would carry it into later tests.
    EXPECT_TRUE(CXBookMark::shared().currentBookMarks.count(clip.path()));
    CXBookMark::shared().removeBookMark(clip.path());
    CXDefaults::set(std::nullopt, "use2_0Core");
}

} // namespace
