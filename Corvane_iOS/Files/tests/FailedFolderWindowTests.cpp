// A source's folder that cannot be listed, in the desktop window with the mouse: the failure
// page keeps its words clear of its button, and signing in again to the account (its form
// filled from the stored account) lists the folder once the server answers again.
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/Files/FilesNC.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Sources/FileSourcesVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/Peers.h"

using namespace desktop;

namespace {

// The library and the defaults are shared by the process, so accounts are removed before and after
// the test. The screens are worked through mouse clicks at window positions, which is why the
// helpers wait for a screen to settle and convert frames to the window.
class FailedFolderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        // Counted as already shown, so that the tutorial alert does not lie over the sources list
        // and take the clicks.
        CXDefaults::set(true, "hasShowTutorialAlert");
        CXDefaults::set(std::nullopt, "fileListDisplayType");
        forget();
    }
    void TearDown() override {
        // The alert is a shared object and would stay up after the test. The screens are released
        // before the queue is drained, and the accounts are deleted last, once pending main-queue
        // work has run.
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        files.reset();
        UIApplication::shared().resetForTesting();
        MainLoop::drain();
        forget();
        CXDefaults::set(std::nullopt, "hasShowTutorialAlert");
    }
    static void forget() {
        if (auto all = LocalDBManager::shared().fetchFileSourceProviders(false))
            for (const auto& provider : *all)
                LocalDBManager::shared().deleteFileSourceProvider(provider.id);
    }
    // A screen becomes the top one before its push has ended. Waiting until it is visible and no
    // transition is left keeps a click from being aimed at a view that is still moving. The result
    // is null while the top screen is of another type.
    template <class Screen> std::shared_ptr<Screen> waitForTop() {
        std::shared_ptr<Screen> screen;
        desk.pump([&] {
            screen = std::dynamic_pointer_cast<Screen>(files->topViewController());
            return screen && screen->isVisible() && !files->transitionCoordinator();
        });
        return screen;
    }
    void clickView(UIView& view) { pointAndClick(desk.centre(view)); }
    static CGRect inWindow(const UIView& view) { return view.convert(view.bounds(), nullptr); }

    Window desk{30};
    std::shared_ptr<FilesNC> files;
};

TEST_F(FailedFolderWindow,
       TheFailurePageKeepsItsWordsClearAndSigningInAgainListsTheFolderOnceTheServerIsBack) {
    if (!Peers::available()) GTEST_SKIP() << "nginx is not running (scripts/peers)";
    const PublishedFolder dav("failed");
    // The folder is not there yet: the server answers every listing of it with an error.
    const auto base = *URL::string(Peers::nginxURL());
    WebDAVServerConfig config;
    config.name = "My DAV";
    config.server = base.host().value_or("127.0.0.1");
    config.httpPort = base.port().value_or(80);
    auto account = LocalDBManager::shared().addFileSourceProvider(FileSourceProviderType::WebDAV, "My DAV",
                                                                  std::nullopt, CloudFileConfig(config));
    ASSERT_TRUE(account.ok());
    // Storing the source does not ask the server, so a path that is not there yet is accepted. The
    // folder first exists when the clip is published further down.
    ASSERT_TRUE(
        LocalDBManager::shared().addFileSource("Later", dav.path + "/Later", *account, std::nullopt).ok());

    files = FilesNC::make();
    ASSERT_EQ(desk.open({1280, 800}, files), std::nullopt);
    auto sources = std::dynamic_pointer_cast<FileSourcesVC>(files->viewControllers().front());
    ASSERT_TRUE(sources);
    // cellForRow gives null until the fetched source has been laid out as a row, so the row is
    // asked for again on each turn.
    std::shared_ptr<UITableViewCell> row;
    ASSERT_TRUE(desk.pump(
        [&] { return (row = sources->resourcesTableView->cellForRow(IndexPath(0, 0))) != nullptr; }));
    clickView(*row);
    auto browser = waitForTop<FilesBrowserVC>();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(desk.pump([&] { return browser->loadFailed; })) << "the missing folder fails to list";

    auto empty = browser->listTableView->emptyStateView();
    ASSERT_TRUE(empty);
    desk.ui->layoutIfNeeded();
    EXPECT_EQ(empty->titleLabel()->text(), localized("FileSourceProvider.LoadFailed"));
    auto button = empty->button();
    ASSERT_FALSE(button->isHidden());
    EXPECT_EQ(button->currentTitle(), localized("FileSourceProvider.Readd"));
    // The button as drawn: its background reaches beyond its frame, above and below it too.
    ASSERT_TRUE(empty->buttonBackground());
    // The insets are negative where the drawing goes past the frame. With a frame from y 100, 40
    // high, and insets of -6 at top and bottom, the drawn area starts at 94 and is 52 high.
    // Comparing the bare frames would miss words lying under that edge.
    const auto& out = empty->buttonBackground()->alignmentInsets;
    const CGRect frame = inWindow(*button);
    const CGRect drawn{frame.minX() + out.left, frame.minY() + out.top, frame.width() - out.left - out.right,
                       frame.height() - out.top - out.bottom};
    for (const auto& words : {empty->titleLabel(), empty->detailLabel()})
        EXPECT_FALSE(drawn.intersects(inWindow(*words))) << words->text() << " lies under the button";
    EXPECT_FALSE(desk.ui->renderImage(1)->writePNG(screenshotPath("files-folder-failed")).has_value());

    // The server answers again; the page offers to sign in again, which tries once more.
    dav.file("Later/clip.mkv", "not really a video");
    clickView(*button);
    auto form = waitForTop<AddFileProviderVC>();
    ASSERT_TRUE(form) << "Sign In Again opens the account's form";
    EXPECT_EQ(form->title, localized("FileSourceProvider.Readd")) << "an existing account is not added";
    EXPECT_EQ(form->nameField->text(), std::optional<std::string>("My DAV"));
    std::shared_ptr<UIView> save;
    ASSERT_TRUE(desk.pump([&] {
        return (save = barItemView(*files->navigationBar(), localized("Playlist.New.Save"))) != nullptr;
    }));
    clickView(*save);
    // The same object must come back: saving returns to the waiting page and does not push a
    // second browser on top.
    ASSERT_EQ(waitForTop<FilesBrowserVC>(), browser) << "the form goes back to the page";
    // The cleared flag alone could be a page that is still loading, so the listed item is waited
    // for as well.
    ASSERT_TRUE(desk.pump([&] { return !browser->loadFailed && browser->fileObjects.size() == 1; }))
        << "the page is still failed";
    EXPECT_EQ(browser->fileObjects.front()->name(), "clip.mkv");
    EXPECT_TRUE(empty->button()->isHidden() || !empty->superview());
}

} // namespace
