// The browser's rows and grid items, folder taps, edit mode and the grid item size.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserGridCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserListCell.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Platform/UIKit/UIScreen.h"

namespace {

// Opens the file browser on a small real folder and checks what rows and grid items show, where
// taps lead, how edit mode counts and which item a menu belongs to. The fixture writes a folder, a
// video, an empty subtitle and a text file, sorted so that Movies, a.mkv, b.srt and c.txt have
// indexes 0 to 3, and the tests address items by those indexes. Screens are driven by direct calls
// or simulated touches; the host is drained before cells and bars are read. The item size test
// needs no browser and works on a bare collection view.
class BrowserCells : public BrowserTest {
protected:
    void SetUp() override {
        // The base goes first, because the files below are written under its root.
        BrowserTest::SetUp();
        // Type 4 sorts by name, and with directories first Movies gets index 0. The indexes used
        // in the tests depend on these three settings, so a change here moves the items they
        // address.
        CXDefaults::set(4, "fileSortType");
        CXDefaults::set(0, "fileSortOrderType");
        CXDefaults::set(true, "sortDirectoryFirst");
        folder("Movies", 2);
        // Nested one level deeper, so that Movies lists the folder 2024 and two taps are needed to
        // reach the film.
        file("Movies/2024/Film.mkv", 10, 1);
        // The second argument is the size in bytes: 2048 here gives the 2 KB row, and 0 for b.srt
        // gives a row without a size.
        file("a.mkv", 2048, 1);
        file("b.srt", 0, 1);
        file("c.txt", 5, 1);
    }
    // Drains first, so that pending reloads and layout are done before the table is asked for its
    // cell. The result is null when the table has no cell at that index or the cell is of another
    // class.
    std::shared_ptr<FilesBrowserListCell> row(FilesBrowserVC& screen, int index) {
        host.drain();
        return std::dynamic_pointer_cast<FilesBrowserListCell>(
            screen.listTableView->cellForRow(IndexPath(index, 0)));
    }
};

// Reads the rows first without progress, then asks for the progress text directly, and at last
// checks how a marked row puts that text in front of size and date.
TEST_F(BrowserCells, RowsShowKindIconsSizesDatesAndWatchedMarks) {
    auto screen = open(storeLocalSource());
    ASSERT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Movies", "a.mkv", "b.srt", "c.txt"}));
    auto video = row(*screen, 1);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->typeImgView->image(), UIImage::named("ios_file_list_video"));
    EXPECT_EQ(row(*screen, 0)->typeImgView->image(), UIImage::named("ic_filesource_list"));
    EXPECT_EQ(row(*screen, 2)->typeImgView->image(), UIImage::named("ios_file_list_subtitle"));
    EXPECT_EQ(row(*screen, 3)->typeImgView->image(), UIImage::named("ios_file_list_other"));
    // Size and date separated by one space; an empty file shows its date alone.
    const auto detail = video->detailLabel->text();
    // A find from position 0 that returns 0 means "starts with". The date after the size depends
    // on the run, so it is left out of the comparison. 2048 bytes come out as 2 KB, without a
    // fraction digit.
    EXPECT_EQ(detail.rfind("2 KB ", 0), 0u) << detail;
    EXPECT_EQ(row(*screen, 2)->detailLabel->text().find("KB"), std::string::npos);
    // The coloured range belongs to the progress mark, and no progress has been set for this row
    // yet.
    EXPECT_FALSE(video->detailLabel->coloredRange());

    // The library keeps local files under their absolute path; a relative one does not match.
    const auto absolute = (root / "a.mkv").string();
    struct Case {
        std::string path;
        double progress;
        std::optional<std::string> text;
    };
    // The fraction is shown as a percentage: 0.0005 × 100 is 0.05%, with its small digits kept,
    // while 0.996 is 99.6 and rounds to 100%. A progress of 1 gives the watched text instead of a
    // number, so 0.996 and 1 differ on screen. The last path lacks the root in front and finds no
    // entry.
    const std::vector<Case> cases = {{absolute, 0.0005, "0.05%"},
                                     {absolute, 0.005, "0.5%"},
                                     {absolute, 0.5, "50%"},
                                     {absolute, 0.996, "100%"},
                                     {absolute, 1, localized("Home.Title.MediaType.Watched")},
                                     {"/a.mkv", 0.5, std::nullopt}};
    for (const auto& c : cases) {
        // The list is replaced as a whole for each case, so an entry of an earlier case cannot
        // supply the text. Index 1 is a.mkv.
        screen->mediaItemProgressList = {{c.path, c.progress}};
        EXPECT_EQ(screen->watchedProgressText(*screen->fileObjects[1]), c.text)
            << c.path << " " << c.progress;
    }
    screen->mediaItemProgressList = {{absolute, 0.5}};
    // The row read before was filled without progress; the reload has it filled again from the new
    // list.
    screen->listTableView->reloadData();
    auto marked = row(*screen, 1);
    EXPECT_EQ(marked->detailLabel->text().rfind("50% 2 KB ", 0), 0u);
    ASSERT_TRUE(marked->detailLabel->coloredRange());
    EXPECT_EQ(marked->detailLabel->coloredRange()->location, 0u);
    // Three characters from position 0 are exactly "50%"; the space, the size and the date keep
    // their normal colour.
    EXPECT_EQ(marked->detailLabel->coloredRange()->length, 3u);
    EXPECT_FALSE(screen->watchedProgressText(*screen->fileObjects[2])); // not a video
    // The snapshot call returns an empty optional on success, hence the comparison with nullopt.
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-browser-list-light")), std::nullopt);
    host.setDarkAppearance(true);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-browser-list-dark")), std::nullopt);
}

// Kilobytes show no fraction digit but megabytes show one. The size is counted in thousands:
// 1000000 bytes are exactly 1.0 MB, where units of 1024 would give about 977 KB.
TEST_F(BrowserCells, SizesKeepTheirUnitsFractionDigits) {
    // Sparse, so the megabyte costs no disk.
    fs::resize_file(root / "c.txt", 1000000);
    // Opened after the resize, so that the listing reads the new size of c.txt and not the 5 bytes
    // written by the fixture.
    auto screen = open(storeLocalSource());
    ASSERT_EQ(names(screen->fileObjects), (std::vector<std::string>{"Movies", "a.mkv", "b.srt", "c.txt"}));
    const auto detail = row(*screen, 3)->detailLabel->text();
    EXPECT_EQ(detail.rfind("1.0 MB ", 0), 0u) << detail;
}

TEST_F(BrowserCells, TheGridShowsItsIconsAtTheSharedItemSize) {
    // Display type 0 is the grid. It is set before the screen opens, so that the browser starts
    // with it.
    CXDefaults::set(0, "fileListDisplayType");
    auto screen = open(storeLocalSource());
    EXPECT_TRUE(screen->listTableView->isHidden());
    EXPECT_FALSE(screen->listCollectionView->isHidden());
    host.drain();
    auto cell = std::dynamic_pointer_cast<FilesBrowserGridCell>(
        screen->listCollectionView->cellForItem(IndexPath(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->typeImgView->image(), UIImage::named("ios_file_grid_video"));
    // The selection mark belongs to edit mode, which has not been entered here.
    EXPECT_TRUE(cell->selectedImgView->isHidden());
    // A phone grid 390 points wide: three items of 115 × 128.
    auto frame = screen->listCollectionView->frameForItem(IndexPath(1, 0));
    ASSERT_TRUE(frame);
    // Three items of 115 take 345 of the 390 points, which leaves 45 for the insets and gaps.
    EXPECT_EQ(frame->size, (CGSize{115, 128}));
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-browser-grid-light")), std::nullopt);
    host.setDarkAppearance(true);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("files-browser-grid-dark")), std::nullopt);

    // Any value but 0 is the list.
    CXDefaults::set(2, "fileListDisplayType");
    // The stored setting alone is not enough for an open screen; this call has it read again and
    // swaps which of the two views is hidden.
    screen->applyDisplayType();
    EXPECT_FALSE(screen->listTableView->isHidden());
    EXPECT_TRUE(screen->listCollectionView->isHidden());
}

// Computes the item size for a phone, for a tablet in both orientations and for a tablet window
// that covers half the screen. Width follows the device and the window, while the height stays
// 128.
TEST(GridItemSize, FollowsTheDeviceTheOrientationAndTheWindowShare) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    struct Case {
        UIUserInterfaceIdiom idiom;
        CGSize screen;
        CGSize window;
        double expected;
    };
    // Eight items of 92 take 736 of 820 points, and ten of 108 take 1080 of 1180. In the last case
    // the window has 410 of the screen's 820 points, a share of 0.5; four items of 88 take 352
    // points there, and a fifth would not fit.
    const std::vector<Case> cases = {
        {UIUserInterfaceIdiom::phone, {390, 844}, {390, 844}, 115},
        {UIUserInterfaceIdiom::pad, {820, 1180}, {820, 1180}, 92},  // portrait: 8 a row
        {UIUserInterfaceIdiom::pad, {1180, 820}, {1180, 820}, 108}, // landscape: 10 a row
        {UIUserInterfaceIdiom::pad, {820, 1180}, {410, 1180}, 88},  // half the screen: s = 0.5
    };
    // The main screen is shared by the whole process, so its size is kept here and put back after
    // the loop. The checks in the loop are EXPECTs, which do not return, so the restoring line is
    // also reached after a mismatch.
    const CGSize before = UIScreen::main()->bounds().size;
    for (const auto& c : cases) {
        UIScreen::main()->setBounds(c.screen);
        // Created after the screen has its size and living for one turn of the loop, so a case
        // runs with its own device kind and window.
        HeadlessHost host(c.idiom, c.window);
        UICollectionView grid(CGRect{0, 0, c.window.width, 600}, layout);
        EXPECT_EQ(FileSourcesVC::gridItemSize(grid).width, c.expected) << c.window.width;
        EXPECT_EQ(FileSourcesVC::gridItemSize(grid).height, 128);
    }
    UIScreen::main()->setBounds(before);
}

// Goes two folders down and checks that the pushed browser knows the whole way to it, not just its
// own folder.
TEST_F(BrowserCells, AFolderTapPushesItsBrowserWithTheParentChain) {
    auto screen = open(storeLocalSource());
    screen->didSelectRowAt(*screen->listTableView, IndexPath(0, 0));
    // Moves the host's clock on, so that the animated push is over before the navigation stack is
    // read.
    host.advance(0.5);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto movies = std::dynamic_pointer_cast<FilesBrowserVC>(navigation->topViewController());
    ASSERT_TRUE(movies);
    EXPECT_FALSE(movies->isSelectFileSource);
    EXPECT_FALSE(movies->hidesBottomBarWhenPushed);
    // The pushed browser lists its folder asynchronously; its file objects mean nothing until
    // loading has ended.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !movies->isLoading; }, kWait));
    EXPECT_EQ(names(movies->fileObjects), std::vector<std::string>{"2024"});
    EXPECT_EQ(movies->navigationItem.title, "Movies");

    movies->didSelectRowAt(*movies->listTableView, IndexPath(0, 0));
    host.advance(0.5);
    auto year = std::dynamic_pointer_cast<FilesBrowserVC>(navigation->topViewController());
    // The comparison with movies proves that a second browser was pushed; without a push the top
    // controller would still be movies.
    ASSERT_TRUE(year && year != movies);
    // The chain ends with the opened folder itself: Movies, then 2024.
    EXPECT_EQ(names(year->parentFileFolderObjects), (std::vector<std::string>{"Movies", "2024"}));
    ASSERT_TRUE(MainLoop::runUntil([&] { return !year->isLoading; }, kWait));
    EXPECT_EQ(names(year->fileObjects), std::vector<std::string>{"Film.mkv"});
    // A subtitle or a text file does nothing.
    screen->didSelectRowAt(*screen->listTableView, IndexPath(3, 0));
    // Three controllers are the root browser, Movies and 2024. The tap on c.txt at index 3 must
    // not add a fourth.
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
}

// Runs the same steps on the list and on the grid: enter edit mode, select one, select everything,
// clear, and then cover the screen with another one.
TEST_F(BrowserCells, EditModeSelectsCountsAndEndsWhenTheBrowserIsCovered) {
    for (int displayType : {1, 0}) {
        SCOPED_TRACE(displayType ? "list" : "grid");
        CXDefaults::set(displayType, "fileListDisplayType");
        auto screen = open(storeLocalSource());
        screen->enterEditingMode();
        host.drain();
        EXPECT_FALSE(navigation->isToolbarHidden());
        // Swiping back from the edge would leave the screen in the middle of a selection, so the
        // gesture is off while editing.
        EXPECT_FALSE(navigation->interactivePopGestureEnabled);
        ASSERT_EQ(screen->navigationItem.rightBarButtonItems.size(), 1u);
        EXPECT_EQ(screen->navigationItem.rightBarButtonItems[0], screen->doneBtnItem());
        EXPECT_FALSE(screen->bottomActionItem()->isEnabled);

        // Taps select in edit mode and open nothing.
        if (displayType) {
            // Selecting a row from code does not call the table's delegate, so the delegate method
            // is called by hand on the next line. The grid's call stands for a user's tap and
            // needs no second step.
            screen->listTableView->selectRow(IndexPath(1, 0), false, UITableView::ScrollPosition::none);
            screen->didSelectRowAt(*screen->listTableView, IndexPath(1, 0));
        } else {
            screen->listCollectionView->selectItemByUser(IndexPath(1, 0));
        }
        EXPECT_EQ(screen->selectCountLabel()->text(), "1 Selected");
        EXPECT_TRUE(screen->bottomActionItem()->isEnabled);
        EXPECT_EQ(screen->selectedFileObjects().size(), 1u);
        EXPECT_EQ(screen->selectedFileObjects()[0]->name(), "a.mkv");
        // One action serves both ways: with one of four selected it selects the rest, and with
        // everything selected it clears the selection. The button's title names what the next tap
        // will do.
        screen->handleSelectAllAction();
        EXPECT_EQ(screen->selectCountLabel()->text(), "4 Selected");
        EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.DeselectAll"));
        screen->handleSelectAllAction();
        EXPECT_EQ(screen->selectedFileObjects().size(), 0u);
        EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.SelectAll"));
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        if (displayType == 1) {
            ASSERT_EQ(host.saveSnapshot(screenshotPath("files-browser-editing-light")), std::nullopt);
        }

        // Covering the browser leaves edit mode.
        navigation->pushViewController(UIViewController::make(), false);
        host.drain();
        EXPECT_FALSE(screen->isInEditing);
        EXPECT_TRUE(navigation->isToolbarHidden());
        EXPECT_TRUE(navigation->interactivePopGestureEnabled);
        EXPECT_FALSE(screen->listTableView->isEditing());
        EXPECT_FALSE(screen->isEditing());
        ASSERT_EQ(screen->navigationItem.rightBarButtonItems.size(), 1u);
        // The done button has given way to the single button with the menu, as it was before
        // editing.
        EXPECT_TRUE(screen->navigationItem.rightBarButtonItems[0]->menu);
    }
}

TEST_F(BrowserCells, ADragInEditModeSelectsTheItemsItPasses) {
    for (int displayType : {1, 0}) {
        SCOPED_TRACE(displayType ? "list" : "grid");
        CXDefaults::set(displayType, "fileListDisplayType");
        auto screen = open(storeLocalSource());
        host.drain();
        // Gives the middle of an item in window coordinates, the space in which the host drags. It
        // is worked out at each call, so it follows the list when it has moved.
        auto centre = [&](int index) {
            UIView* list = displayType ? static_cast<UIView*>(screen->listTableView.get())
                                       : static_cast<UIView*>(screen->listCollectionView.get());
            auto frame = displayType ? *screen->listTableView->rectForRow(IndexPath(index, 0))
                                     : *screen->listCollectionView->frameForItem(IndexPath(index, 0));
            return list->convert(CGPoint{frame.midX(), frame.midY()}, host.window().get());
        };
        auto selected = [&] { return names(screen->selectedFileObjects()); };
        // Outside edit mode a drag selects nothing. Down from the top it pulls the folder to list
        // again: the list comes back to rest once that listing is in, which on a busy machine is
        // after the next drag would have begun.
        host.drag(centre(1), centre(3));
        EXPECT_TRUE(selected().empty());
        auto refresh = displayType ? screen->tableRefreshControl() : screen->collectionRefreshControl();
        ASSERT_TRUE(MainLoop::runUntil([&] { return !refresh->isRefreshing(); }, kWait));
        // The refresh control has stopped, but the list still needs time on the host's clock to
        // settle; the item centres are read after that.
        host.advance(1);
        host.drain();

        screen->enterEditingMode();
        host.drain();
        host.drag(centre(1), centre(3));
        // The item where the drag starts and the one where it ends both count: from 1 to 3 gives
        // three names.
        EXPECT_EQ(selected(), (std::vector<std::string>{"a.mkv", "b.srt", "c.txt"}));
        EXPECT_EQ(screen->selectCountLabel()->text(), "3 Selected");
        EXPECT_TRUE(screen->bottomActionItem()->isEnabled);
        // Backwards from the last: the rows passed join the selection.
        host.drag(centre(3), centre(0));
        // The three items selected before stay selected and the drag adds index 0, which makes
        // four; passing over an item again does not toggle it.
        EXPECT_EQ(screen->selectCountLabel()->text(), "4 Selected");
        EXPECT_EQ(screen->selectAllItem()->title, localized("MenuEdit.DeselectAll"));
        EXPECT_EQ(navigation->viewControllers().size(), 1u); // the folder passed was not opened
        screen->doneEditingAction();
        host.drain();
    }
}

TEST_F(BrowserCells, OnlyTheTopBrowserReloadsPlayedProgressAndEachAppearanceRereadsTheAccount) {
    auto screen = open(storeLocalSource());
    // No file has this path, so the entry works as a marker: it stays as long as nothing reloads
    // the progress, and is gone after a reload.
    const std::vector<FileProgressInfo> marker{{"/marker", 0.5}};
    screen->mediaItemProgressList = marker;
    navigation->pushViewController(UIViewController::make(), false);
    host.drain();
    NotificationCenter::defaultCenter()->post(kRecentlyPlayedUpdated);
    // Gives a reload the chance to run, so that the unchanged marker below shows that the covered
    // screen ignored the notice.
    MainLoop::drain();
    EXPECT_EQ(screen->mediaItemProgressList, marker); // covered: nothing changes

    navigation->popViewController(false);
    host.drain();
    NotificationCenter::defaultCenter()->post(kRecentlyPlayedUpdated);
    // On top: the source's played files are fetched again (none are stored here).
    ASSERT_TRUE(MainLoop::runUntil([&] { return screen->mediaItemProgressList.empty(); }, kWait));

    // An account renamed elsewhere is what the browser holds after it appears again.
    auto renamed = account;
    renamed.name = "Renamed";
    // The change goes straight to the store, past the screen, which can learn of it by reading the
    // account again when it appears.
    ASSERT_TRUE(LocalDBManager::shared().updateFileSourceProvider(renamed));
    navigation->pushViewController(UIViewController::make(), false);
    host.drain();
    navigation->popViewController(false);
    host.drain();
    ASSERT_TRUE(screen->fileSourceProvider);
    EXPECT_EQ(screen->fileSourceProvider->name, "Renamed");
}

TEST_F(BrowserCells, ALongPressOffersTheMenuOfTheItemUnderTheTouch) {
    auto screen = open(storeLocalSource());
    host.drain();
    // Reused cells keep one menu interaction: one press, one menu.
    screen->listTableView->reloadData();
    host.drain();
    screen->listTableView->reloadData();
    host.drain();
    auto list = screen->listTableView;
    auto centre = [&](int row) {
        auto frame = *list->rectForRow(IndexPath(row, 0));
        return list->convert(
            CGPoint{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2},
            host.window().get());
    };
    // Held for 0.8 seconds, longer than UIKit's usual half second for a long press. Had the
    // reloads left a second interaction on the cell, the press would record more than the one item
    // expected.
    host.longPress(centre(2), 0.8);
    ASSERT_EQ(screen->menuItems.size(), 1u);
    EXPECT_EQ(screen->menuItems[0]->name(), "b.srt");
    ASSERT_TRUE(UIMenuView::current());
    // Dismissed before the next press, so that the menu found afterwards is the new one.
    UIMenuView::current()->dismiss();
    // The desktop's right click opens the same menu.
    host.rightClick(centre(3));
    ASSERT_EQ(screen->menuItems.size(), 2u);
    EXPECT_EQ(screen->menuItems[1]->name(), "c.txt");
    ASSERT_TRUE(UIMenuView::current());
    UIMenuView::current()->dismiss();
    screen->enterEditingMode();
    host.longPress(centre(1), 0.8);
    host.rightClick(centre(1));
    EXPECT_EQ(screen->menuItems.size(), 2u); // no menu in edit mode
}

} // namespace
