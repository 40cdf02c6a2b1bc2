// The Files tab's menus in the desktop window, used with the mouse through the window host: the
// pointer moves onto the "..." button and clicks, then moves onto a command and clicks, and the
// command runs; a right click on a source opens its menu, whose commands take their click too.
// Escape is the Cancel of each one-line text alert those menus open, Return its default button.
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserGridCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/Files/Browser/RenameFileObjectAlert.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/Sources/RenameFileSourceAlert.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/OpenVideoLinkAlert.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"
#include "tests/support/DesktopWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// The button furthest right in a view (a bar's "..." button).
std::shared_ptr<UIButton> rightmostButton(UIView& view) {
    // The walk keeps one best button and compares right edges with both bounds converted to a null
    // target, so buttons nested at different depths are measured in one space. The strict > keeps
    // the button found first on a tie. A view with no button outside hidden branches gives null,
    // which the tests assert against before clicking.
    std::shared_ptr<UIButton> best;
    // Held in a std::function so that the lambda can call itself. It captures by reference, itself
    // included, and so must not outlive this call.
    std::function<void(UIView&)> walk = [&](UIView& v) {
        for (auto& sub : v.subviews()) {
            // Skipping a hidden view also skips its subtree, as the recursion below is not reached
            // for it.
            if (sub->isHidden()) continue;
            auto button = std::dynamic_pointer_cast<UIButton>(sub);
            if (button && (!best || button->convert(button->bounds(), nullptr).maxX() >
                                        best->convert(best->bounds(), nullptr).maxX()))
                best = button;
            walk(*sub);
        }
    };
    // The walk looks at subviews only, so the view passed in is never itself a candidate.
    walk(view);
    return best;
}

// Each test starts from one local account and one source, "Movies", on a folder of its own. The
// database and the defaults are shared by the tests of the process, so both SetUp and TearDown
// clear what this fixture touches. A test puts its extra files and defaults in place before
// open(), which builds the screens.
class FilesMenusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        // Display and sort choices kept from an earlier run would decide which of the table and
        // the grid is showing, and most tests here click rows of the table.
        for (auto key : {"fileListDisplayType", "fileSourceSortType", "fileSourceSortOrderType"})
            CXDefaults::set(std::nullopt, key);
        CXDefaults::set(true, "hasShowTutorialAlert");
        // open() waits for a list of exactly one source, so a source left over from before would
        // make it time out.
        if (auto all = LocalDBManager::shared().fetchAllFileSources())
            for (const auto& source : *all) LocalDBManager::shared().deleteFileSource(source.id);
        const std::string documents = CXUtils::documentsDirectory().path();
        // The fresh UUID keeps a file such as clip.mkv of one test out of the sight of the next.
        root = fs::path(documents) / ("Menus-" + UUID().uuidString());
        fs::create_directories(root / "Movies");
        // The account comes first because the source is stored with it. The assertion between the
        // two keeps a failed result from being dereferenced; a fatal failure here makes gtest skip
        // the test body but still run TearDown.
        auto account = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::Local, "Documents",
                                                                      documents, std::nullopt);
        ASSERT_TRUE(account.ok());
        ASSERT_TRUE(LocalDBManager::shared().addFileSource("Movies", (root / "Movies").string(), *account,
                                                           std::nullopt).ok());
    }
    // The test's desktop::Window is a local of the test body and is gone by now. The screens are
    // released and the main loop drained before the rows and the folder are removed, so that work
    // still queued runs while they exist.
    void TearDown() override {
        if (auto menu = UIMenuView::current()) menu->dismiss();
        nav.reset();
        UIApplication::shared().resetForTesting();
        MainLoop::drain();
        if (auto all = LocalDBManager::shared().fetchAllFileSources())
            for (const auto& source : *all) LocalDBManager::shared().deleteFileSource(source.id);
        for (auto key : {"fileListDisplayType", "hasShowTutorialAlert"}) CXDefaults::set(std::nullopt, key);
        // With an error code, remove_all reports a failure here instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The Files tab in the window, its source listed.
    std::shared_ptr<FileSourcesVC> open(desktop::Window& window) {
        // Kept in the fixture so that the tests can look at the navigation stack and TearDown can
        // release it. A second open() in the same test replaces it.
        nav = FilesNC::make();
        EXPECT_EQ(window.open({1280, 800}, nav), std::nullopt);
        auto screen = std::dynamic_pointer_cast<FileSourcesVC>(nav->viewControllers().front());
        EXPECT_TRUE(screen);
        // EXPECT is used since gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns one. The callers assert on the returned screen instead, and the
        // null test here keeps the wait from touching a failed cast.
        EXPECT_TRUE(window.pump([&] { return screen && screen->fileSourceList.size() == 1; }));
        return screen;
    }
    // Clicks the command `title` of the menu the click at `at` opened.
    static ::testing::AssertionResult choose(desktop::Window& window, const std::function<void()>& openMenu,
                                             const std::string& title) {
        // The opening click is passed in, so the same steps serve a left click on a bar button and
        // a right click on a row.
        openMenu();
        std::shared_ptr<UIButton> row;
        // The menu and its row are looked up afresh on each turn, as the menu need not be there
        // right after the click. The row found last is kept for the click below.
        if (!window.pump([&] {
                auto menu = UIMenuView::current();
                return menu && (row = menu->row(title)) != nullptr;
            }))
            return ::testing::AssertionFailure() << "no menu with " << title;
        desktop::click(window.centre(*row));
        // Success means only that the menu has gone. Whether the command ran is for the caller to
        // check by its effect.
        if (!window.pump([] { return UIMenuView::current() == nullptr; }))
            return ::testing::AssertionFailure() << "the menu stayed open after a click on " << title;
        return ::testing::AssertionSuccess();
    }
    // Looks at the window's direct subviews only, which is where these alerts are found, and gives
    // null when none is a `T`. That makes it serve both for waiting until an alert is up and for
    // waiting until it has left.
    template <typename T> static std::shared_ptr<T> shownAlert(desktop::Window& window) {
        for (auto& view : window.ui->subviews())
            if (auto alert = std::dynamic_pointer_cast<T>(view)) return alert;
        return nullptr;
    }

    // With the alert `T` shown, its field holding the keys: Ctrl+A and `typed` over the text, then
    // Escape, after which the alert must leave the window.
    template <typename T>
    static ::testing::AssertionResult typeThenEscape(desktop::Window& window, const std::string& typed) {
        // Assigned inside the wait, so it holds the very alert that met the condition.
        std::shared_ptr<T> alert;
        if (!window.pump([&] { return (alert = shownAlert<T>(window)) && alert->alpha() > 0.5; }))
            return ::testing::AssertionFailure() << "no alert shown";
        // The field is taken from the first responder and not from a member of `T`, so one helper
        // serves alerts with differently named fields. It also proves that the alert took the
        // keys: a field elsewhere in the window fails the descendant test.
        auto field = std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
        if (!field || !field->isDescendant(alert.get()))
            return ::testing::AssertionFailure() << "the alert's field has not the keys";
        // Selecting everything first makes the typed text replace the old. Without it, "Renamed"
        // typed at the end of "Movies" would read "MoviesRenamed" and the wait below would fail.
        desktop::key(SDLK_a, KMOD_CTRL);
        desktop::typeText(typed.c_str());
        // Escape must meet a field that already holds the new text, or an alert that wrongly saved
        // on Escape would have nothing new to save and would pass.
        if (!window.pump([&] { return field->text() == typed; }))
            return ::testing::AssertionFailure() << "the field reads " << field->text().value_or("");
        desktop::key(SDLK_ESCAPE);
        if (!window.pump([&] { return shownAlert<T>(window) == nullptr; }))
            return ::testing::AssertionFailure() << "the alert stayed after Escape";
        return ::testing::AssertionSuccess();
    }
    // A few turns of the host, for what must not happen meanwhile.
    static void turns(desktop::Window& window) {
        // A pump needs a condition to wait for, and something that must not happen offers none. So
        // the host gets a fixed 40 turns, after which the caller checks that nothing changed.
        for (int i = 0; i < 40; ++i) window.host.runOnce(0.01);
    }

    // With the alert `T` shown, its field holding the keys: Return on an emptied field must leave
    // the alert up with the keys in its field; then `typed` and Return, after which the alert
    // must leave the window.
    template <typename T>
    static ::testing::AssertionResult emptyReturnThenTypeReturn(desktop::Window& window, const std::string& typed) {
        std::shared_ptr<T> alert;
        // Waits for an almost opaque alert, because the same 0.99 is tested again after Return. An
        // alert still fading in would otherwise look like one that had begun to close.
        if (!window.pump([&] { return (alert = shownAlert<T>(window)) && alert->alpha() > 0.99; }))
            return ::testing::AssertionFailure() << "no alert shown";
        auto field = std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
        if (!field || !field->isDescendant(alert.get()))
            return ::testing::AssertionFailure() << "the alert's field has not the keys";
        desktop::key(SDLK_a, KMOD_CTRL);
        desktop::key(SDLK_BACKSPACE);
        // An absent text and an empty one both count as emptied.
        if (!window.pump([&] { return field->text().value_or("").empty(); }))
            return ::testing::AssertionFailure() << "the field was not emptied";
        desktop::key(SDLK_RETURN);
        turns(window);
        // The pointers are compared, so an alert that closed and came back as a new one fails too.
        // A drop in alpha catches one that is still in the window but already fading out.
        if (shownAlert<T>(window) != alert || alert->alpha() < 0.99)
            return ::testing::AssertionFailure() << "Return closed the alert with nothing typed";
        if (!field->isFirstResponder()) return ::testing::AssertionFailure() << "Return on an empty field lost the keys";
        // No Ctrl+A is needed this time: the field is known to be empty and to hold the keys.
        desktop::typeText(typed.c_str());
        if (!window.pump([&] { return field->text() == typed; }))
            return ::testing::AssertionFailure() << "the field reads " << field->text().value_or("");
        desktop::key(SDLK_RETURN);
        if (!window.pump([&] { return shownAlert<T>(window) == nullptr; }))
            return ::testing::AssertionFailure() << "the alert stayed after Return";
        return ::testing::AssertionSuccess();
    }

    // The test's own folder under Documents, removed with its contents in TearDown. The source
    // points at its "Movies" subfolder, so files written there are what the browser lists.
    fs::path root;
    std::shared_ptr<UINavigationController> nav;
};

// Each case pairs a command's title key with a test of the effect it must have. The window and the
// screens are new for each case, but SetUp runs once for the whole loop, so the database and the
// defaults carry over from one case to the next.
TEST_F(FilesMenusWindow, EveryCommandOfTheBarMenuTakesTheClickAfterThePointerMoves) {
    struct Case {
        const char* titleKey;
        std::function<bool(desktop::Window&, FileSourcesVC&, UINavigationController&)> ran;
    };
    const Case cases[] = {
        {"ListDisplayType.Grid.Title",
         [](desktop::Window&, FileSourcesVC& s, UINavigationController&) {
             return !s.resourcesCollectionView->isHidden() && s.resourcesTableView->isHidden();
         }},
        {"ListDisplayType.List.Title",
         [](desktop::Window&, FileSourcesVC& s, UINavigationController&) { return !s.resourcesTableView->isHidden(); }},
        {"Menu.Edit", [](desktop::Window&, FileSourcesVC& s, UINavigationController&) { return s.isInEditing; }},
        {"File.Title.OpenVideoLink",
         [](desktop::Window& w, FileSourcesVC&, UINavigationController&) {
             return shownAlert<OpenVideoLinkAlert>(w) != nullptr;
         }},
        {"File.Title.AddEditSource",
         [](desktop::Window&, FileSourcesVC& s, UINavigationController& n) {
             // A new top screen alone is not enough. The push must also have ended, or the pass
             // would tear down the window and the stack in mid-transition.
             return n.topViewController().get() != &s && !n.transitionCoordinator();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titleKey);
        desktop::Window window(30);
        auto screen = open(window);
        ASSERT_TRUE(screen);
        auto more = rightmostButton(*nav->navigationBar());
        ASSERT_TRUE(more);
        ASSERT_TRUE(choose(window, [&] { desktop::click(window.centre(*more)); }, localized(c.titleKey)));
        // The menu may be gone before the effect shows, so the effect is waited for and not tested
        // once.
        EXPECT_TRUE(window.pump([&] { return c.ran(window, *screen, *nav); })) << "the command did not run";
        // What a command left open is taken down while this pass's window still exists.
        // UIMenuView::current() is static, so a menu left behind could be taken for that of the
        // next case.
        if (auto alert = shownAlert<OpenVideoLinkAlert>(window)) alert->removeFromSuperview();
        if (auto menu = UIMenuView::current()) menu->dismiss();
    }
}

TEST_F(FilesMenusWindow, ASourcesRightClickMenuRenamesIt) {
    desktop::Window window(30);
    auto screen = open(window);
    ASSERT_TRUE(screen);
    // The row's rect is in the table's own coordinates. Its middle is converted with a null target
    // to give the window point that the mouse helper clicks.
    auto frame = screen->resourcesTableView->rectForRow(IndexPath(0, 0));
    ASSERT_TRUE(frame);
    const CGPoint row = screen->resourcesTableView->convert(CGPoint{frame->midX(), frame->midY()}, nullptr);
    ASSERT_TRUE(choose(window, [&] { desktop::rightClick(row); }, localized("Menu.FileSource.Rename")));
    EXPECT_TRUE(window.pump([&] { return shownAlert<RenameFileSourceAlert>(window) != nullptr; }));
    if (auto alert = shownAlert<RenameFileSourceAlert>(window)) alert->removeFromSuperview();
}

// The three alerts are tried in turn in one window. Each time the alert must go, the text typed
// must have no effect, and the page behind must stay. The file's alert comes last because reaching
// it leaves the sources list.
TEST_F(FilesMenusWindow, EscapeCancelsEachOneLineTextAlertAndDoesNothingElse) {
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // window opens. Only its name matters to the test.
    std::ofstream(root / "Movies" / "clip.mkv") << "not really a video";
    desktop::Window window(30);
    auto screen = open(window);
    ASSERT_TRUE(screen);

    // Open Video Link, a link typed: no player opens.
    auto more = rightmostButton(*nav->navigationBar());
    ASSERT_TRUE(more);
    ASSERT_TRUE(choose(window, [&] { desktop::click(window.centre(*more)); }, localized("File.Title.OpenVideoLink")));
    ASSERT_TRUE(typeThenEscape<OpenVideoLinkAlert>(window, "http://127.0.0.1:9/clip.mkv"));
    // The helper returns as soon as the alert has left the window. These turns give a player that
    // was wrongly started the time to appear before the checks.
    turns(window);
    EXPECT_FALSE(nav->presentedViewController()) << "the link was opened";
    EXPECT_EQ(nav->topViewController(), screen) << "Escape did more than close the alert";

    // A source's Rename, a new name typed: the source keeps its name.
    auto frame = screen->resourcesTableView->rectForRow(IndexPath(0, 0));
    ASSERT_TRUE(frame);
    const CGPoint row = screen->resourcesTableView->convert(CGPoint{frame->midX(), frame->midY()}, nullptr);
    ASSERT_TRUE(choose(window, [&] { desktop::rightClick(row); }, localized("Menu.FileSource.Rename")));
    ASSERT_TRUE(typeThenEscape<RenameFileSourceAlert>(window, "Renamed"));
    turns(window);
    // Read back from the database, so a rename that was saved but not yet shown in the list would
    // be caught too.
    auto all = LocalDBManager::shared().fetchAllFileSources();
    ASSERT_TRUE(all && all->size() == 1u);
    EXPECT_EQ(all->front().name, "Movies");

    // A file's Rename in the source's folder: the file keeps its name, and the folder stays open.
    desktop::click(row);
    std::shared_ptr<FilesBrowserVC> browser;
    // Until the push lands, the top screen is the sources list and the cast gives null. The folder
    // must then have loaded its one file, and the transition must be over, since a row measured in
    // mid-slide would give a point that is wrong by the time of the click.
    ASSERT_TRUE(window.pump([&] {
        browser = std::dynamic_pointer_cast<FilesBrowserVC>(nav->topViewController());
        return browser && !browser->isLoading && browser->fileObjects.size() == 1 && !nav->transitionCoordinator();
    }));
    auto fileFrame = browser->listTableView->rectForRow(IndexPath(0, 0));
    ASSERT_TRUE(fileFrame);
    const CGPoint file = browser->listTableView->convert(CGPoint{fileFrame->midX(), fileFrame->midY()}, nullptr);
    ASSERT_TRUE(choose(window, [&] { desktop::rightClick(file); }, localized("Menu.FileSource.Rename")));
    ASSERT_TRUE(typeThenEscape<RenameFileObjectAlert>(window, "changed.mkv"));
    turns(window);
    // Both names are checked, so a copy under the new name would fail as well as a rename.
    EXPECT_TRUE(fs::exists(root / "Movies" / "clip.mkv"));
    EXPECT_FALSE(fs::exists(root / "Movies" / "changed.mkv"));
    EXPECT_EQ(nav->topViewController(), browser) << "Escape went back a page behind the alert";
}

// Return is tried first on an empty field, where it must do nothing, and then on a typed name,
// where it must act. The link alert has only the first half here and is closed with Escape, so
// that no player is opened.
TEST_F(FilesMenusWindow, ReturnRunsEachOneLineTextAlertsDefaultButtonWhenItsTextAllows) {
    std::ofstream(root / "Movies" / "clip.mkv") << "not really a video";
    desktop::Window window(30);
    auto screen = open(window);
    ASSERT_TRUE(screen);

    // Open Video Link, a link typed and deleted: Open is off, so Return leaves the alert as it is.
    auto more = rightmostButton(*nav->navigationBar());
    ASSERT_TRUE(more);
    ASSERT_TRUE(choose(window, [&] { desktop::click(window.centre(*more)); }, localized("File.Title.OpenVideoLink")));
    std::shared_ptr<OpenVideoLinkAlert> link;
    ASSERT_TRUE(window.pump([&] { return (link = shownAlert<OpenVideoLinkAlert>(window)) && link->alpha() > 0.99; }));
    ASSERT_TRUE(link->linkTextfield->isFirstResponder());
    // Typing one character and deleting it leaves a field that is empty after an edit, not one
    // that was never touched.
    desktop::typeText("x");
    desktop::key(SDLK_BACKSPACE);
    // Return is sent only once Open is seen to be off. Sent earlier, it could meet the button in
    // its former state.
    ASSERT_TRUE(window.pump([&] { return !link->openBtn->isEnabled(); }));
    desktop::key(SDLK_RETURN);
    turns(window);
    EXPECT_EQ(shownAlert<OpenVideoLinkAlert>(window), link) << "Return closed an alert whose Open is off";
    EXPECT_TRUE(link->linkTextfield->isFirstResponder());
    // The alert has to be gone before the row beneath it is clicked.
    desktop::key(SDLK_ESCAPE);
    ASSERT_TRUE(window.pump([&] { return shownAlert<OpenVideoLinkAlert>(window) == nullptr; }));

    // A source's Rename: the name typed and Return renames it.
    auto frame = screen->resourcesTableView->rectForRow(IndexPath(0, 0));
    ASSERT_TRUE(frame);
    const CGPoint row = screen->resourcesTableView->convert(CGPoint{frame->midX(), frame->midY()}, nullptr);
    ASSERT_TRUE(choose(window, [&] { desktop::rightClick(row); }, localized("Menu.FileSource.Rename")));
    ASSERT_TRUE(emptyReturnThenTypeReturn<RenameFileSourceAlert>(window, "Renamed"));
    // The alert leaving the window does not show that the name is stored, so the database is
    // polled. The count of one also rules out a rename that added a second source.
    ASSERT_TRUE(window.pump([&] {
        auto all = LocalDBManager::shared().fetchAllFileSources();
        return all && all->size() == 1u && all->front().name == "Renamed";
    })) << "Return did not save the source's new name";

    // A file's Rename in the source's folder: Return renames the file.
    desktop::click(row);
    std::shared_ptr<FilesBrowserVC> browser;
    ASSERT_TRUE(window.pump([&] {
        browser = std::dynamic_pointer_cast<FilesBrowserVC>(nav->topViewController());
        return browser && !browser->isLoading && browser->fileObjects.size() == 1 && !nav->transitionCoordinator();
    }));
    auto fileFrame = browser->listTableView->rectForRow(IndexPath(0, 0));
    ASSERT_TRUE(fileFrame);
    const CGPoint file = browser->listTableView->convert(CGPoint{fileFrame->midX(), fileFrame->midY()}, nullptr);
    ASSERT_TRUE(choose(window, [&] { desktop::rightClick(file); }, localized("Menu.FileSource.Rename")));
    ASSERT_TRUE(emptyReturnThenTypeReturn<RenameFileObjectAlert>(window, "changed.mkv"));
    // The new name is waited for, as the rename may end after the alert has gone. Once it is
    // there, the old name must no longer exist.
    EXPECT_TRUE(window.pump([&] { return fs::exists(root / "Movies" / "changed.mkv"); }))
        << "Return did not rename the file";
    EXPECT_FALSE(fs::exists(root / "Movies" / "clip.mkv"));
}

// The window is rendered to an image and the two name labels are compared pixel by pixel. The
// names differ in one character near the end, E02 against E03, so labels that cut off the tail
// would draw both alike even though their texts differ.
TEST_F(FilesMenusWindow, GridNamesOfOneSeriesCanBeToldApart) {
    for (auto name : {"Show.Name.S01E02.mkv", "Show.Name.S01E03.mkv"}) std::ofstream(root / "Movies" / name) << "x";
    // Stored after SetUp has cleared the key and before open() builds the screens, which must come
    // up as grids for the collection views used below.
    CXDefaults::set(0, "fileListDisplayType");
    desktop::Window window(30);
    auto screen = open(window);
    ASSERT_TRUE(screen);
    auto source = screen->resourcesCollectionView->frameForItem(IndexPath(0, 0));
    ASSERT_TRUE(source) << "the sources grid";
    desktop::click(screen->resourcesCollectionView->convert(CGPoint{source->midX(), source->midY()}, nullptr));
    std::shared_ptr<FilesBrowserVC> browser;
    std::vector<std::shared_ptr<FilesBrowserGridCell>> cells;
    // The cells are collected afresh on each turn, or a turn that found only one would leave it
    // behind and the count of two could be met by the same cell twice. The last condition waits
    // until the sources screen has left the window, so that it cannot show in the image.
    ASSERT_TRUE(window.pump([&] {
        browser = std::dynamic_pointer_cast<FilesBrowserVC>(nav->topViewController());
        if (!browser || browser->isLoading || browser->fileObjects.size() != 2 || nav->transitionCoordinator()) return false;
        cells.clear();
        for (int i = 0; i < 2; ++i)
            if (auto c = std::dynamic_pointer_cast<FilesBrowserGridCell>(browser->listCollectionView->cellForItem(IndexPath(i, 0))))
                cells.push_back(c);
        return cells.size() == 2 && cells[1]->nameLabel->window() && !screen->view()->window();
    }));
    turns(window);
    // At scale 1 a point is a pixel, so the label rects in window coordinates index the image
    // directly.
    auto image = window.ui->renderImage(1);
    // The two names as drawn, pixel for pixel over the same rect of each label.
    auto rectOf = [&](const UILabel& label) { return label.convert(label.bounds(), nullptr); };
    const CGRect a = rectOf(*cells[0]->nameLabel), b = rectOf(*cells[1]->nameLabel);
    // The loop runs over the size of the first label and uses the same offsets in the second,
    // which only makes sense when the two are equal.
    ASSERT_EQ(a.size, b.size);
    const std::string ab = cells[0]->nameLabel->text(), bb = cells[1]->nameLabel->text();
    // Equal texts would rightly be drawn alike, so the comparison needs names that differ.
    ASSERT_NE(ab, bb);
    // Two counts tell two failures apart: no dark pixel in the first label means that no name was
    // drawn, and no differing pixel means that the names look the same.
    int differing = 0, inked = 0;
    for (int y = 0; y < int(a.height()); ++y)
        for (int x = 0; x < int(a.width()); ++x) {
            // The same offset is read in both labels. With left edges at 20 and 180, x = 5
            // compares columns 25 and 185.
            auto p = image->pixel(int(a.minX()) + x, int(a.minY()) + y), q = image->pixel(int(b.minX()) + x, int(b.minY()) + y);
            if (!p || !q) continue;
            inked += p->red < 0.5;
            // The differences of the three channels are added up, so a slight change in shade does
            // not count: 0.05 in each gives 0.15, below 0.3. Black against white gives 3 and
            // counts as one pixel.
            differing += std::abs(p->red - q->red) + std::abs(p->green - q->green) + std::abs(p->blue - q->blue) > 0.3;
        }
    EXPECT_GT(inked, 0) << "no name drawn";
    EXPECT_GT(differing, 0) << "both names read alike: " << ab << ", " << bb;
}

} // namespace

namespace {

// Disable takes a source's videos out of the library: its right-click command asks first, as
// Delete does; Escape keeps the source, the alert's Disable (here by Return) disables it.
TEST_F(FilesMenusWindow, DisablingASourceFromItsRightClickMenuAsksFirst) {
    desktop::Window window(30);
    auto screen = open(window);
    ASSERT_TRUE(screen);
    // Reads the database on each call, so it shows what is stored and not what the list displays.
    // It is true only when exactly one source is stored and that one is enabled.
    auto enabled = [] {
        auto all = LocalDBManager::shared().fetchAllFileSources();
        return all && all->size() == 1u && all->front().isEnable;
    };
    auto rowPoint = [&] {
        auto frame = screen->resourcesTableView->rectForRow(IndexPath(0, 0));
        return screen->resourcesTableView->convert(CGPoint{frame->midX(), frame->midY()}, nullptr);
    };
    // CXAlert is one shared object, so having it says nothing. It counts as shown when it has a
    // superview and is almost opaque, and its message tells this question from another use of the
    // same alert.
    auto shownQuestion = [&] {
        auto alert = CXAlert::shared();
        return alert->superview() && alert->alpha() > 0.99 &&
               alert->messageLabel->text() == localized("FileSourceProvider.Disable.Msg");
    };
    // The order matters: Escape leaves the source enabled, so the second round can ask the same
    // question again. Return ends with the source disabled and so has to come last.
    for (SDL_Keycode answer : {SDLK_ESCAPE, SDLK_RETURN}) {
        ASSERT_TRUE(choose(
            window, [&] { desktop::rightClick(rowPoint()); }, localized("Menu.FileSource.Disable")));
        ASSERT_TRUE(window.pump(shownQuestion)) << "Disable asks first";
        // Gives a command that acted without waiting for the answer the time to show itself.
        turns(window);
        EXPECT_TRUE(enabled()) << "disabled before the answer";
        desktop::key(answer);
        if (answer == SDLK_ESCAPE) {
            ASSERT_TRUE(window.pump([] { return !CXAlert::shared()->superview(); }));
            turns(window);
            EXPECT_TRUE(enabled()) << "Escape disabled the source";
        } else {
            // The change is waited for, as it may be stored some turns after the key.
            EXPECT_TRUE(window.pump([&] { return !enabled(); })) << "the alert's Disable did nothing";
        }
    }
}

} // namespace
