// The Files tab's menus in the desktop window, used with the mouse through the window host: the
// pointer moves onto the "..." button and clicks, then moves onto a command and clicks, and the
// command runs; a right click on a source opens its menu, whose commands take their click too.
// Escape is the Cancel of each one-line text alert those menus open.
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/Files/Browser/RenameFileObjectAlert.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/Sources/RenameFileSourceAlert.h"
#include "Corvane_iOS/SharedUI/OpenVideoLinkAlert.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIMenu.h"
#include "tests/support/DesktopWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// The button furthest right in a view (a bar's "..." button).
std::shared_ptr<UIButton> rightmostButton(UIView& view) {
    std::shared_ptr<UIButton> best;
    std::function<void(UIView&)> walk = [&](UIView& v) {
        for (auto& sub : v.subviews()) {
            if (sub->isHidden()) continue;
            auto button = std::dynamic_pointer_cast<UIButton>(sub);
            if (button && (!best || button->convert(button->bounds(), nullptr).maxX() >
                                        best->convert(best->bounds(), nullptr).maxX()))
                best = button;
            walk(*sub);
        }
    };
    walk(view);
    return best;
}

class FilesMenusWindow : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        for (auto key : {"fileListDisplayType", "fileSourceSortType", "fileSourceSortOrderType"})
            CXDefaults::set(std::nullopt, key);
        CXDefaults::set(true, "hasShowTutorialAlert");
        if (auto all = LocalDBManager::shared().fetchAllFileSources())
            for (const auto& source : *all) LocalDBManager::shared().deleteFileSource(source.id);
        const std::string documents = CXUtils::documentsDirectory().path();
        root = fs::path(documents) / ("Menus-" + UUID().uuidString());
        fs::create_directories(root / "Movies");
        auto account = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::Local, "Documents",
                                                                      documents, std::nullopt);
        ASSERT_TRUE(account.ok());
        ASSERT_TRUE(LocalDBManager::shared().addFileSource("Movies", (root / "Movies").string(), *account,
                                                           std::nullopt).ok());
    }
    void TearDown() override {
        if (auto menu = UIMenuView::current()) menu->dismiss();
        nav.reset();
        UIApplication::shared().resetForTesting();
        MainLoop::drain();
        if (auto all = LocalDBManager::shared().fetchAllFileSources())
            for (const auto& source : *all) LocalDBManager::shared().deleteFileSource(source.id);
        for (auto key : {"fileListDisplayType", "hasShowTutorialAlert"}) CXDefaults::set(std::nullopt, key);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The Files tab in the window, its source listed.
    std::shared_ptr<FileSourcesVC> open(desktop::Window& window) {
        nav = FilesNC::make();
        EXPECT_EQ(window.open({1280, 800}, nav), std::nullopt);
        auto screen = std::dynamic_pointer_cast<FileSourcesVC>(nav->viewControllers().front());
        EXPECT_TRUE(screen);
        EXPECT_TRUE(window.pump([&] { return screen && screen->fileSourceList.size() == 1; }));
        return screen;
    }
    // Clicks the command `title` of the menu the click at `at` opened.
    static ::testing::AssertionResult choose(desktop::Window& window, const std::function<void()>& openMenu,
                                             const std::string& title) {
        openMenu();
        std::shared_ptr<UIButton> row;
        if (!window.pump([&] {
                auto menu = UIMenuView::current();
                return menu && (row = menu->row(title)) != nullptr;
            }))
            return ::testing::AssertionFailure() << "no menu with " << title;
        desktop::click(window.centre(*row));
        if (!window.pump([] { return UIMenuView::current() == nullptr; }))
            return ::testing::AssertionFailure() << "the menu stayed open after a click on " << title;
        return ::testing::AssertionSuccess();
    }
    template <typename T> static std::shared_ptr<T> shownAlert(desktop::Window& window) {
        for (auto& view : window.ui->subviews())
            if (auto alert = std::dynamic_pointer_cast<T>(view)) return alert;
        return nullptr;
    }

    // With the alert `T` shown, its field holding the keys: Ctrl+A and `typed` over the text, then
    // Escape, after which the alert must leave the window.
    template <typename T>
    static ::testing::AssertionResult typeThenEscape(desktop::Window& window, const std::string& typed) {
        std::shared_ptr<T> alert;
        if (!window.pump([&] { return (alert = shownAlert<T>(window)) && alert->alpha() > 0.5; }))
            return ::testing::AssertionFailure() << "no alert shown";
        auto field = std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
        if (!field || !field->isDescendant(alert.get()))
            return ::testing::AssertionFailure() << "the alert's field has not the keys";
        desktop::key(SDLK_a, KMOD_CTRL);
        desktop::typeText(typed.c_str());
        if (!window.pump([&] { return field->text() == typed; }))
            return ::testing::AssertionFailure() << "the field reads " << field->text().value_or("");
        desktop::key(SDLK_ESCAPE);
        if (!window.pump([&] { return shownAlert<T>(window) == nullptr; }))
            return ::testing::AssertionFailure() << "the alert stayed after Escape";
        return ::testing::AssertionSuccess();
    }
    // A few turns of the host, for what must not happen meanwhile.
    static void turns(desktop::Window& window) {
        for (int i = 0; i < 40; ++i) window.host.runOnce(0.01);
    }

    fs::path root;
    std::shared_ptr<UINavigationController> nav;
};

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
        EXPECT_TRUE(window.pump([&] { return c.ran(window, *screen, *nav); })) << "the command did not run";
        if (auto alert = shownAlert<OpenVideoLinkAlert>(window)) alert->removeFromSuperview();
        if (auto menu = UIMenuView::current()) menu->dismiss();
    }
}

TEST_F(FilesMenusWindow, ASourcesRightClickMenuRenamesIt) {
    desktop::Window window(30);
    auto screen = open(window);
    ASSERT_TRUE(screen);
    auto frame = screen->resourcesTableView->rectForRow(IndexPath(0, 0));
    ASSERT_TRUE(frame);
    const CGPoint row = screen->resourcesTableView->convert(CGPoint{frame->midX(), frame->midY()}, nullptr);
    ASSERT_TRUE(choose(window, [&] { desktop::rightClick(row); }, localized("Menu.FileSource.Rename")));
    EXPECT_TRUE(window.pump([&] { return shownAlert<RenameFileSourceAlert>(window) != nullptr; }));
    if (auto alert = shownAlert<RenameFileSourceAlert>(window)) alert->removeFromSuperview();
}

TEST_F(FilesMenusWindow, EscapeCancelsEachOneLineTextAlertAndDoesNothingElse) {
    std::ofstream(root / "Movies" / "clip.mkv") << "not really a video";
    desktop::Window window(30);
    auto screen = open(window);
    ASSERT_TRUE(screen);

    // Open Video Link, a link typed: no player opens.
    auto more = rightmostButton(*nav->navigationBar());
    ASSERT_TRUE(more);
    ASSERT_TRUE(choose(window, [&] { desktop::click(window.centre(*more)); }, localized("File.Title.OpenVideoLink")));
    ASSERT_TRUE(typeThenEscape<OpenVideoLinkAlert>(window, "http://127.0.0.1:9/clip.mkv"));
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
    auto all = LocalDBManager::shared().fetchAllFileSources();
    ASSERT_TRUE(all && all->size() == 1u);
    EXPECT_EQ(all->front().name, "Movies");

    // A file's Rename in the source's folder: the file keeps its name, and the folder stays open.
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
    ASSERT_TRUE(typeThenEscape<RenameFileObjectAlert>(window, "changed.mkv"));
    turns(window);
    EXPECT_TRUE(fs::exists(root / "Movies" / "clip.mkv"));
    EXPECT_FALSE(fs::exists(root / "Movies" / "changed.mkv"));
    EXPECT_EQ(nav->topViewController(), browser) << "Escape went back a page behind the alert";
}

} // namespace
