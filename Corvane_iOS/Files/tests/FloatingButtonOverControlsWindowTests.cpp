// While a download runs, the floating download button over the screens a newcomer goes through
// next, in a real X window placed by a window manager and with the real pointer: a film of a
// WebDAV source downloaded from its right-click menu, then Files, +, the SMB account and a
// folder of its share. The button lies over none of the folder rows' tick circles, and a click on
// the third row's circle chooses that folder instead of opening the downloads screen.
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadTaskInfo.h"
#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceAlert.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceCell.h"
#include "Corvane_iOS/Files/Setup/AddFileSourceVC.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/ManagedDisplay.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Upper limit for the window's waits and for the teardown wait. A wait ends as soon as its
// condition holds, so a generous limit costs time in a failing run.
constexpr double kWait = 60;

// Searches depth first and returns the first visible match. The root itself is not tested, and a
// hidden view is passed over while its subviews are still searched. Null means no match.
std::shared_ptr<UIView> findView(UIView& root, const std::string& identifier) {
    for (const auto& view : root.subviews()) {
        if (view->accessibilityIdentifier == identifier && !view->isHidden()) return view;
        if (auto inner = findView(*view, identifier)) return inner;
    }
    return nullptr;
}

// Holds the private download manager, the delegate that owns the floating button's window, and the
// managed window showing the Files screens. SetUp installs the manager; the test itself builds the
// rest, so TearDown has to cope with members still null after an early failure.
class FloatingButtonOverControls : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        CXDefaults::set(true, "hasShowTutorialAlert");
        CXDefaults::set(std::nullopt, "fileListDisplayType");
        CXDefaults::set(std::nullopt, "showDownloadFloatingWindow");
        forget();
        fs::remove_all(DirectoryConstants::downloadsDirectoryPath());
        // The downloads an earlier test left paused would come back first and hold the queue.
        saveDownloadTaskInfos({});
        // The random part gives each test a session identifier of its own, so no two managers
        // share one.
        manager = CXDataTaskManager::make({"org.lumora.tests.floating-controls-" + UUID().uuidString(), {}});
        CXDataTaskManager::replaceShared(manager);
    }
    // Takes things down from the outside in: open menus and alerts, the timer that drives the
    // button, the downloads, then the screens and the window. The shared manager is replaced just
    // before the fixture drops its own reference.
    void TearDown() override {
        if (auto menu = UIMenuView::current()) menu->dismiss();
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        if (timer) timer->invalidate();
        for (auto& task : manager->downloadTasks())
            task->cancel();
        manager->downloadTaskQueue()->cancelAllOperations();
        // Queues a marker on the session's delegate queue after the cancellations and waits for it
        // before the screens go. The flag is shared with the block, so it stays valid even if the
        // wait runs out first.
        auto passed = std::make_shared<std::atomic<bool>>(false);
        manager->backgroundSession()->delegateQueue()->async([passed] { *passed = true; });
        MainLoop::runUntil([&] { return passed->load(); }, kWait);
        files.reset();
        UIApplication::shared().delegate = nullptr;
        delegate.reset();
        desk.reset();
        UIApplication::shared().resetForTesting();
        MainLoop::drain();
        CXDataTaskManager::replaceShared(nullptr);
        manager.reset();
        forget();
        CXDefaults::set(std::nullopt, "hasShowTutorialAlert");
    }
    // Deletes the stored accounts. It runs before and after the test, so the account list and the
    // source list start empty; if the fetch gives nothing, nothing is deleted.
    static void forget() {
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all)
                LocalDBManager::shared().deleteFileSourceProvider(provider.id);
    }
    bool pump(const std::function<bool()>& done) { return desk->window.pump(done); }
    // A navigation controller has a transition coordinator while a push or pop is animating.
    // Clicking before it is gone could hit a screen that is still moving.
    bool settled() { return !files->transitionCoordinator(); }
    // Waits until the top screen is of the wanted type, visible and no longer in transition. When
    // the wait runs out it returns what the last look found, which is null if another type of
    // screen was on top.
    template <class Screen> std::shared_ptr<Screen> shown() {
        std::shared_ptr<Screen> screen;
        pump([&] {
            screen = std::dynamic_pointer_cast<Screen>(files->topViewController());
            return screen && screen->isVisible() && settled();
        });
        return screen;
    }
    ::testing::AssertionResult clickRow(UITableView& table, const IndexPath& index) {
        // The row's centre is converted to window coordinates, since the real pointer is placed in
        // the window and not in the table. A row the table does not have gives a failure instead
        // of a click elsewhere.
        auto frame = table.rectForRow(index);
        if (!frame) return ::testing::AssertionFailure() << "no row " << index.row();
        return desk->clickAt(table.convert(CGPoint{frame->midX(), frame->midY()}, nullptr));
    }
    // Null until the delegate has made the window, so the first wait for the button tests the
    // pointer before asking whether it is hidden.
    std::shared_ptr<UIWindow> floating() const { return delegate->downloadFloatingWindow; }

    std::shared_ptr<CXDataTaskManager> manager;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<Timer> timer;
    std::unique_ptr<desktop::ManagedWindow> desk;
    std::shared_ptr<FilesNC> files;
};

// Sets up both accounts, starts the download through the film's menu, then walks to the folder
// list with the button on screen. The steps build on each other, so most are fatal assertions; the
// final overlap and click checks are not, and each can report by itself.
TEST_F(FloatingButtonOverControls, WhileAFilmDownloadsTheButtonLiesOverNoFolderRowsTick) {
    Peers::requireNginx();
    SmbPeer::require();
    SmbPeer::isolateHome();
    const PublishedFolder dav("floating");
    {
        // 200 MB, sparse: the slow share sends it for minutes, so the download runs throughout.
        std::ofstream big(dav.local + "/Big Film.mkv", std::ios::binary);
        // Seeking to offset 199,999,999 and writing one byte gives a length of exactly 200,000,000
        // without writing the rest.
        big.seekp(200'000'000 - 1);
        big.put('\0');
    }
    const auto base = *URL::string(Peers::nginxURL());
    WebDAVServerConfig config;
    config.name = "My DAV";
    config.server = base.host().value_or("127.0.0.1");
    config.httpPort = base.port().value_or(80);
    // The prefix selects the server's slow location; the published folder's own path follows it.
    config.path = "/slowdav" + dav.path;
    auto& store = LocalDBManager::shared();
    auto davAccount = store.addFileSourceProvider(FileSourceProviderType::WebDAV, "My DAV", std::nullopt,
                                                  CloudFileConfig(config));
    ASSERT_TRUE(davAccount.ok());
    // The WebDAV account also gets a source, which becomes the one row in Files. The SMB account
    // below gets none, so it has to be reached through +.
    ASSERT_TRUE(store.addFileSource("My DAV", "/", *davAccount, std::nullopt).ok());
    // The share's folder of five folders to choose from.
    const auto share = SmbPeer::makeFolder();
    for (const char* name : {"Anime", "Concerts", "Documentaries", "Films", "Shows"})
        fs::create_directories(share.local + "/" + name);
    auto nas = store.addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::nullopt,
                                           CloudFileConfig(smbPeerConfig("NAS")));
    ASSERT_TRUE(nas.ok());

    files = FilesNC::make();
    desk = std::make_unique<desktop::ManagedWindow>(kWait);
    if (auto failed = desk->open({1280, 800}, files)) FAIL() << *failed;
    delegate = std::make_shared<AppDelegate>();
    // The delegate gets its scene and is installed before the timer is scheduled, so the timer's
    // ticks find both in place.
    delegate->connectedWindowScene = desk->window.host.scene();
    UIApplication::shared().delegate = delegate;
    timer = AppDelegate::scheduleDownloadFloatingWindowTimer();

    // The film's right-click menu downloads it.
    auto sources = shown<FileSourcesVC>();
    ASSERT_TRUE(sources);
    ASSERT_TRUE(pump([&] { return sources->fileSourceList.size() == 1; }));
    ASSERT_TRUE(clickRow(*sources->resourcesTableView, IndexPath(0, 0)));
    std::shared_ptr<FilesBrowserVC> browser;
    // The top screen changes before its listing arrives. Waiting for the end of the push, the end
    // of loading and the single film keeps the next step from reading an empty table.
    ASSERT_TRUE(pump([&] {
        browser = std::dynamic_pointer_cast<FilesBrowserVC>(files->topViewController());
        return browser && settled() && !browser->isLoading && browser->fileObjects.size() == 1;
    })) << "the source's listing";
    std::shared_ptr<UITableViewCell> film;
    // A table returns no cell for a row it has not laid out yet, so the cell is asked for again
    // until it exists.
    ASSERT_TRUE(
        pump([&] { return (film = browser->listTableView->cellForRow(IndexPath(0, 0))) != nullptr; }));
    ASSERT_TRUE(desk->pointTo(desk->window.centre(*film)));
    // Button 3 is the right button in X. The pointer was moved over the film first, because the
    // press lands wherever the pointer is.
    ASSERT_TRUE(desk->press("click", "3"));
    std::shared_ptr<UIButton> command;
    ASSERT_TRUE(pump([&] {
        auto menu = UIMenuView::current();
        return menu && (command = menu->row(localized("Menu.Download"))) != nullptr;
    })) << "no Download in the film's menu";
    ASSERT_TRUE(desk->clickView(*command));
    std::shared_ptr<CXDownloadTask> task;
    // The task is kept for the later check that it is still running. Being listed is not enough:
    // the button belongs to a download that has reached the downloading state.
    ASSERT_TRUE(pump([&] {
        auto tasks = manager->downloadTasks();
        if (!tasks.empty()) task = tasks.front();
        return task && task->status() == DownloadTaskStatus::downloading;
    })) << "the download did not start: " << manager->downloadTasks().size() << " tasks, the first "
        << (task ? int(task->status()) : -1);
    ASSERT_TRUE(pump([&] { return floating() && !floating()->isHidden(); })) << "the button shows";

    // Back to Files, then +, the SMB account, its share and the test's folder.
    std::shared_ptr<UIView> back;
    ASSERT_TRUE(
        pump([&] { return (back = findView(*files->navigationBar(), "navigationbar.back")) != nullptr; }));
    ASSERT_TRUE(desk->clickView(*back));
    // Compares with the very screen seen at the start, so the pop must have returned to it and not
    // to a new one.
    ASSERT_TRUE(pump([&] { return files->topViewController() == sources && settled(); }));
    ASSERT_TRUE(desk->clickView(*sources->addSourceButton));
    auto providers = shown<FileProvidersVC>();
    ASSERT_TRUE(providers) << "the account list";
    // Sections are looked up by type, as their position is not fixed here; -1 stands for not
    // found. Row 0 is the NAS account, the sole SMB account stored.
    int smbSection = -1;
    for (size_t i = 0; i < providers->sections.size(); ++i)
        if (providers->sections[i].type == FileSourceProviderType::SMB) smbSection = int(i);
    ASSERT_GE(smbSection, 0) << "the SMB account is listed";
    ASSERT_TRUE(clickRow(*providers->listTableView, IndexPath(0, smbSection)));
    // Names to click, from the share down. A folder path of /a/b gives media, a, b; relative_path
    // drops the leading slash, which would otherwise become a name of its own.
    std::vector<std::string> path{"media"};
    for (const auto& part : fs::path(share.path).relative_path())
        path.push_back(part.string());
    std::shared_ptr<AddFileSourceVC> level;
    // One more listing than there are names: with three names it waits at depths 0 to 3 and clicks
    // at 0, 1 and 2. The last listing is the folder whose rows are checked.
    for (size_t depth = 0; depth <= path.size(); ++depth) {
        ASSERT_TRUE(pump([&] {
            auto now = std::dynamic_pointer_cast<AddFileSourceVC>(files->topViewController());
            // After a click the previous level can still be on top, fully loaded. Comparing with
            // it keeps the loop from taking the old listing for the new one.
            if (!now || now == level || now->isLoading || !now->isVisible() || !settled()) return false;
            level = now;
            return true;
        })) << "the listing at depth "
            << depth;
        if (depth == path.size()) break;
        const auto at = std::find_if(level->rows.begin(), level->rows.end(),
                                     [&](const auto& row) { return row.name == path[depth]; });
        ASSERT_NE(at, level->rows.end()) << path[depth];
        ASSERT_TRUE(clickRow(*level->listTableView, IndexPath(int(at - level->rows.begin()), 0)));
    }
    ASSERT_EQ(level->rows.size(), 5u) << "the five folders";

    // The button, still shown over the folder list, lies over none of its rows' circles.
    auto& table = *level->listTableView;
    // Collects the circles of the rows that have a cell. Rows without one are skipped, so an index
    // here equals the row number just when the count matches the rows.
    auto circles = [&] {
        std::vector<std::shared_ptr<UIButton>> out;
        for (int row = 0; row < int(level->rows.size()); ++row)
            if (auto cell = std::dynamic_pointer_cast<AddFileSourceCell>(table.cellForRow(IndexPath(row, 0))))
                out.push_back(cell->selectedBtn);
        return out;
    };
    // Gives the first circle the button's frame intersects, or -1 for none. The circles are
    // converted to window coordinates for the comparison.
    auto coveredCircle = [&]() -> int {
        const CGRect button = floating()->frame();
        const auto all = circles();
        for (size_t i = 0; i < all.size(); ++i)
            if (button.intersects(all[i]->convert(all[i]->bounds(), nullptr))) return int(i);
        return -1;
    };
    // Without this check a table with no cells would yield no circles, and the overlap test would
    // pass with nothing examined.
    ASSERT_EQ(circles().size(), 5u);
    EXPECT_TRUE(pump([&] { return !floating()->isHidden() && coveredCircle() < 0; }))
        << "the button covers the circle of row " << coveredCircle() << " (its frame "
        << floating()->frame().minX() << "," << floating()->frame().minY() << ")";
    // Had the film finished by now, the result above would say nothing about a button shown during
    // a download.
    EXPECT_EQ(task->status(), DownloadTaskStatus::downloading) << "the download still runs";

    // The third row's circle, clicked, chooses its folder.
    ASSERT_TRUE(desk->clickView(*circles()[2]));
    std::shared_ptr<AddFileSourceAlert> dialog;
    // The dialog is looked for among the window's own subviews, not on the navigation stack.
    // Waiting for an alpha above 0.99 lets its fade-in finish.
    EXPECT_TRUE(pump([&] {
        for (auto& view : desk->window.ui->subviews())
            if (auto d = std::dynamic_pointer_cast<AddFileSourceAlert>(view); d && d->alpha() > 0.99)
                dialog = d;
        return dialog != nullptr;
    })) << "the folder's name dialog";
    EXPECT_FALSE(std::dynamic_pointer_cast<DownloadCenterVC>(files->topViewController()))
        << "the click opened the downloads screen";
    // The wait above is a non-fatal check, so the dialog may still be null here.
    if (dialog) {
        auto field = dialog->nameTextfield.lock();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), std::optional<std::string>(level->rows[2].name));
    }
}

} // namespace
