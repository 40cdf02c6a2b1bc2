// A 200 MB file of a WebDAV source downloaded from its right-click menu, in the desktop window
// with the mouse, as the app shows it: the floating download button over the browser's rows,
// the speed it reads while the file comes, and the button once the download is paused from the
// downloads screen it opens.
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/Downloads/DownloadItemCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserListCell.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/Peers.h"

using namespace desktop;

namespace {

// Depth first: each child is tested and then searched before its next sibling, so the first match
// in subview order wins. The root itself is not tested. A hidden view with the right identifier is
// passed over, though its own children are still searched. Null means no match.
std::shared_ptr<UIView> findView(UIView& root, const std::string& identifier) {
    for (const auto& view : root.subviews()) {
        if (view->accessibilityIdentifier == identifier && !view->isHidden()) return view;
        if (auto inner = findView(*view, identifier)) return inner;
    }
    return nullptr;
}

// Bytes a second of a speed text ("256 KB/s"); none for any other text.
std::optional<double> bytesPerSecond(const std::string& text) {
    double value = 0;
    char unit[8] = {};
    // Both conversions must succeed, so "Paused" stops at the number and gives none. The letter
    // set ends the unit at the slash, and the width of 7 leaves room for the terminating zero in
    // the 8-byte buffer.
    if (std::sscanf(text.c_str(), "%lf %7[A-Za-z]/s", &value, unit) != 2) return std::nullopt;
    const std::string u = unit;
    // Units step by 1024, so "256 KB/s" becomes 256 * 1024 = 262144. Zero marks a unit that is not
    // listed, which the check below turns into no value.
    const double scale = u == "bytes" || u == "byte" ? 1
                         : u == "KB"                 ? 1024
                         : u == "MB"                 ? 1 << 20
                         : u == "GB"                 ? 1 << 30
                                                     : 0;
    if (scale == 0) return std::nullopt;
    return value * scale;
}

// Each test gets its own fixture object, but the defaults, the source database, the shared
// download manager and the application object outlive it. SetUp and TearDown therefore both reset
// that state, and a test does not depend on what ran before it.
class DownloadFromBrowserWindow : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        CXDefaults::set(true, "hasShowTutorialAlert");
        CXDefaults::set(std::nullopt, "fileListDisplayType");
        CXDefaults::set(std::nullopt, "showDownloadFloatingWindow");
        // Also done before the test, because an earlier run that ended abruptly may have left
        // providers behind, and the test clicks the first source row expecting its own.
        forget();
        std::filesystem::remove_all(DirectoryConstants::downloadsDirectoryPath());
        // Made as the app makes it at launch, long before anything downloads.
        manager = CXDataTaskManager::make({"org.lumora.tests.browser-download-" + UUID().uuidString(), {}});
        // The app's code and the test must work on the same manager: the test starts the download
        // through the menu and then looks for its task here.
        CXDataTaskManager::replaceShared(manager);
    }
    void TearDown() override {
        // A failed assertion leaves the test at any point, so the menu and the timer may or may
        // not exist by now.
        if (auto menu = UIMenuView::current()) menu->dismiss();
        if (timer) timer->invalidate();
        for (auto& task : manager->downloadTasks())
            task->cancel();
        manager->downloadTaskQueue()->cancelAllOperations();
        // Waits for the cancellations' callbacks: this block is queued behind what the delegate
        // queue already holds, and the flag turns true when it runs. The flag is shared, not a
        // local captured by reference, so a block that runs after the 60 second wait has ended
        // still writes to live memory.
        auto passed = std::make_shared<std::atomic<bool>>(false);
        manager->backgroundSession()->delegateQueue()->async([passed] { *passed = true; });
        MainLoop::runUntil([&] { return passed->load(); }, 60);
        files.reset();
        UIApplication::shared().delegate = nullptr;
        delegate.reset();
        UIApplication::shared().resetForTesting();
        // Lets work already queued on the main loop run while the shared manager is still in
        // place; only then is the manager taken away.
        MainLoop::drain();
        CXDataTaskManager::replaceShared(nullptr);
        manager.reset();
        forget();
        CXDefaults::set(std::nullopt, "hasShowTutorialAlert");
    }
    static void forget() {
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all)
                LocalDBManager::shared().deleteFileSourceProvider(provider.id);
    }
    // The click goes to a point in the window and not to the view itself, so the view has to be on
    // screen and laid out first.
    void clickView(UIView& view) { pointAndClick(desk.centre(view)); }
    // Converting to no view gives window coordinates, which lets rectangles from different parents
    // be compared.
    static CGRect inWindow(const UIView& view) { return view.convert(view.bounds(), nullptr); }
    // What a label draws: its text's own width from its leading edge, not the room it is given.
    static CGRect drawnText(const UILabel& label) {
        // The smaller width counts: a label 600 wide whose text needs 90 gives 90, and one 100
        // wide whose text needs 300 gives 100.
        CGRect r = inWindow(label);
        return {r.minX(), r.minY(), std::min(r.width(), label.intrinsicContentSize().width), r.height()};
    }

    std::shared_ptr<CXDataTaskManager> manager;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<Timer> timer;
    Window desk{60};
    std::shared_ptr<FilesNC> files;
};

// The steps form one chain: publish, list, start, measure, pause, return. ASSERT is used where
// later steps need the result, EXPECT where the rest can still be checked.
TEST_F(DownloadFromBrowserWindow, TheFloatingButtonCoversNoRowReadsAMeasuredSpeedAndRestsWhenPaused) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    const PublishedFolder dav("download");
    // The nested name makes a folder, so the root lists five entries: Extras, these three files
    // and the big film. The wait for the listing counts on that number.
    for (const char* name : {"Extras/x.srt", "a clip.mkv", "b clip.mkv", "c notes.txt"})
        dav.file(name, "small");
    {
        // 200 MB, sparse: the server sends it at its slow share's pace.
        std::ofstream big(dav.local + "/Big Film.mkv", std::ios::binary);
        // Writing one byte at offset 199,999,999 makes the length exactly 200,000,000. The
        // enclosing braces close the stream, so the file is complete before the server is asked
        // for it.
        big.seekp(200'000'000 - 1);
        big.put('\0');
    }
    const auto base = *URL::string(Peers::nginxURL());
    WebDAVServerConfig config;
    config.name = "My DAV";
    config.server = base.host().value_or("127.0.0.1");
    config.httpPort = base.port().value_or(80);
    config.path = "/slowdav" + dav.path;
    // The account comes first because the file source below is stored with its identifier.
    auto account = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::WebDAV, "My DAV",
                                                                  std::nullopt, CloudFileConfig(config));
    ASSERT_TRUE(account.ok());
    ASSERT_TRUE(LocalDBManager::shared().addFileSource("My DAV", "/", *account, std::nullopt).ok());

    files = FilesNC::make();
    ASSERT_EQ(desk.open({1280, 800}, files), std::nullopt);
    delegate = std::make_shared<AppDelegate>();
    // The scene and the application's delegate are set before the timer is scheduled, since that
    // static call is handed neither of them. The timer is kept so that TearDown can stop it.
    delegate->connectedWindowScene = desk.host.scene();
    UIApplication::shared().delegate = delegate;
    timer = AppDelegate::scheduleDownloadFloatingWindowTimer();

    auto sources = std::dynamic_pointer_cast<FileSourcesVC>(files->viewControllers().front());
    ASSERT_TRUE(sources);
    std::shared_ptr<UITableViewCell> sourceRow;
    ASSERT_TRUE(desk.pump(
        [&] { return (sourceRow = sources->resourcesTableView->cellForRow(IndexPath(0, 0))) != nullptr; }));
    clickView(*sourceRow);
    std::shared_ptr<FilesBrowserVC> browser;
    // The listing alone is not enough: while the push is still animating, rows are moving and a
    // click could land elsewhere.
    ASSERT_TRUE(desk.pump([&] {
        browser = std::dynamic_pointer_cast<FilesBrowserVC>(files->topViewController());
        return browser && !files->transitionCoordinator() && browser->fileObjects.size() == 5;
    })) << "the source's listing";
    ASSERT_FALSE(browser->loadFailed);
    // The row is found by name, so the test does not rest on the browser's sort order. If the name
    // is absent the index ends at the size and the assertion below fails.
    size_t bigRow = 0;
    while (bigRow < browser->fileObjects.size() && browser->fileObjects[bigRow]->name() != "Big Film.mkv")
        ++bigRow;
    ASSERT_LT(bigRow, browser->fileObjects.size());

    // Its right-click menu downloads it.
    auto cellAt = [&](size_t index) { return browser->listTableView->cellForRow(IndexPath(int(index), 0)); };
    std::shared_ptr<UITableViewCell> bigCell;
    ASSERT_TRUE(desk.pump([&] { return (bigCell = cellAt(bigRow)) != nullptr; }));
    rightClick(desk.centre(*bigCell));
    std::shared_ptr<UIButton> command;
    ASSERT_TRUE(desk.pump([&] {
        auto menu = UIMenuView::current();
        return menu && (command = menu->row(localized("Menu.Download"))) != nullptr;
    })) << "no Download in the file's menu";
    clickView(*command);
    std::shared_ptr<CXDownloadTask> task;
    ASSERT_TRUE(desk.pump([&] {
        auto tasks = manager->downloadTasks();
        if (!tasks.empty()) task = tasks.front();
        return task && task->status() == DownloadTaskStatus::downloading;
    })) << "the download did not start";

    // The button shows over the rows while the file comes; every text it reads is recorded.
    auto floating = [&] { return delegate->downloadFloatingWindow; };
    std::vector<std::string> texts;
    auto record = [&] {
        // Only changes are kept, so a text that stays the same over many passes of the loop is
        // recorded once.
        const auto text = delegate->downloadFloatingVC->downloadLabel->text();
        if (texts.empty() || texts.back() != text) texts.push_back(text);
    };
    // Waiting for more than 1 MiB gives the speed time to be read repeatedly: after the first 64
    // KiB, the other 960 KiB take at least 3.75 seconds at 256 KiB a second.
    ASSERT_TRUE(desk.pump([&] {
        if (floating() && !floating()->isHidden()) record();
        return texts.size() >= 1 && bytesPerSecond(texts.back()).has_value() &&
               task->taskInfo().totalBytesWritten > (1 << 20);
    })) << "no speed while the file came; texts: "
        << ::testing::PrintToString(texts);
    desk.ui->layoutIfNeeded();
    const CGRect button = floating()->frame();
    EXPECT_FALSE(desk.host.scene()
                     ->renderImage(1)
                     ->writePNG(screenshotPath("files-download-floating-button"))
                     .has_value());
    for (size_t i = 0; i < browser->fileObjects.size(); ++i) {
        auto cell = std::dynamic_pointer_cast<FilesBrowserListCell>(cellAt(i));
        // A row scrolled out of view has no cell, so this also requires that all five rows are on
        // screen and really compared with the button.
        ASSERT_TRUE(cell) << "row " << i;
        SCOPED_TRACE(browser->fileObjects[i]->name());
        EXPECT_FALSE(button.intersects(inWindow(*cell->typeImgView))) << "the button covers a row's icon";
        EXPECT_FALSE(button.intersects(drawnText(*cell->nameLabel))) << "the button covers a row's name";
        EXPECT_FALSE(button.intersects(drawnText(*cell->detailLabel))) << "the button covers a row's details";
    }
    // The server sends at most 256 KiB a second after its first 64 KiB: a figure far below that
    // was read over the wait before the bytes, far above it over too short a time.
    for (const auto& text : texts)
        if (auto speed = bytesPerSecond(text)) {
            // The range runs from an eighth of the server's pace to four times it, which leaves
            // room for uneven timing. Texts that are not speeds are skipped.
            EXPECT_GE(*speed, 32 * 1024.0) << text;
            EXPECT_LE(*speed, 1024 * 1024.0) << text;
        }

    // The button opens the downloads screen, where the row's button pauses it.
    clickView(*floating());
    std::shared_ptr<DownloadCenterVC> downloads;
    ASSERT_TRUE(desk.pump([&] {
        downloads = std::dynamic_pointer_cast<DownloadCenterVC>(files->topViewController());
        return downloads && !files->transitionCoordinator();
    })) << "the downloads screen";
    std::shared_ptr<DownloadItemCell> row;
    ASSERT_TRUE(desk.pump([&] {
        row = std::dynamic_pointer_cast<DownloadItemCell>(
            downloads->listTableView->cellForRow(IndexPath(0, 0)));
        return row && !row->statusBtn->isHidden();
    }));
    // Waited for before the click, so the floating button cannot take a click meant for the row.
    ASSERT_TRUE(desk.pump([&] { return floating()->isHidden(); }))
        << "the button lies over the downloads screen";
    clickView(*row->statusBtn);
    ASSERT_TRUE(desk.pump([&] { return task->status() == DownloadTaskStatus::suspended; })) << "not paused";
    std::shared_ptr<UIView> back;
    ASSERT_TRUE(desk.pump(
        [&] { return (back = findView(*files->navigationBar(), "navigationbar.back")) != nullptr; }));
    clickView(*back);
    // Compares with the browser found earlier, so going back must show that same controller and
    // not a new one.
    ASSERT_TRUE(
        desk.pump([&] { return files->topViewController() == browser && !files->transitionCoordinator(); }));
    auto& label = *delegate->downloadFloatingVC->downloadLabel;
    auto& ring = *delegate->downloadFloatingVC->animationView;
    // Both are awaited together, since the button has to come back and its text has to change from
    // a speed to the paused wording.
    ASSERT_TRUE(desk.pump([&] {
        return !floating()->isHidden() && label.text() == localized("DownloadManager.UI.status.Paused");
    })) << "a paused download keeps the button";
    EXPECT_FALSE(ring.isAnimationPlaying());
    EXPECT_TRUE(ring.isHidden()) << "a busy ring beside \"Paused\"";
    // Holds when the ring is hidden or lies clear of the text, so it fails only for a visible ring
    // that overlaps the wording.
    EXPECT_FALSE(drawnText(label).intersects(inWindow(ring)) && !ring.isHidden());
    EXPECT_FALSE(desk.host.scene()
                     ->renderImage(1)
                     ->writePNG(screenshotPath("files-download-floating-paused"))
                     .has_value());
}

} // namespace
