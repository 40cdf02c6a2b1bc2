/*
 * Exercises the app delegate on UIKit scenes and windows that the tests build themselves. The
 * shared UIApplication is the state they have in common: tests install a delegate and connect
 * scenes there, and AppDelegate::shared() and the kit's window lookup read from it. The main
 * window is derived from the delegate's connectedWindowScene, so that has to be assigned, and the
 * scene kept alive, before anything can be presented. The later tests put damaged database files
 * under $LUMORA_HOME and read the outcome from the shared alert and a captured log.
 */
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

namespace {

class AppDelegateTests : public ::testing::Test {
protected:
    void SetUp() override { UIApplication::shared().resetForTesting(); }
    // Resetting after the test as well keeps its scenes and delegate from reaching tests of other
    // fixtures in the same process.
    void TearDown() override { UIApplication::shared().resetForTesting(); }
};

TEST_F(AppDelegateTests, StartsWithItsFieldsAtTheirInitialValues) {
    AppDelegate delegate;
    EXPECT_EQ(delegate.mainWindow(), nullptr); // no scene yet
    EXPECT_TRUE(delegate.associatedPlayerManager.expired());
    EXPECT_EQ(delegate.migrateBlockVC, nullptr);
    EXPECT_FALSE(delegate.inPlayerVC);
    EXPECT_FALSE(delegate.hasPendingOperationsAfterUnlock());
    ASSERT_TRUE(delegate.downloadFloatingWindow);
    EXPECT_TRUE(delegate.downloadFloatingWindow->isHidden());
    EXPECT_TRUE(delegate.downloadFloatingVC);
}

TEST_F(AppDelegateTests, MainWindowIsTheNormalLevelWindowWhereverItStands) {
    auto delegate = std::make_shared<AppDelegate>();
    // This local owns the scene. The delegate refers to it weakly, which is why the reset at the
    // end of the test is enough to take the main window away.
    auto scene = UIWindowScene::make({390, 844});
    delegate->connectedWindowScene = scene;

    auto floating = UIWindow::make(scene);
    floating->windowLevel = UIWindowLevel::alert + 1;
    auto lock = UIWindow::make(scene);
    lock->windowLevel = UIWindowLevel::statusBar;
    // Two windows stand in the scene, but both are above the normal level, so the answer is null
    // and not the nearest candidate.
    EXPECT_EQ(delegate->mainWindow(), nullptr);

    // Made last and left at its default level: it is found by level, not by its place among the
    // windows.
    auto main = UIWindow::make(scene);
    EXPECT_EQ(delegate->mainWindow(), main);

    scene.reset(); // the scene is gone: no main window, though the windows still exist
    EXPECT_EQ(delegate->mainWindow(), nullptr);
}

TEST_F(AppDelegateTests, SharedIsTheApplicationsDelegate) {
    EXPECT_EQ(AppDelegate::shared(), nullptr);
    auto delegate = std::make_shared<AppDelegate>();
    UIApplication::shared().delegate = delegate;
    EXPECT_EQ(AppDelegate::shared(), delegate);
    // A delegate of the base type is installed but is no AppDelegate, so shared() has to yield
    // null and not a wrongly typed pointer.
    UIApplication::shared().delegate = std::make_shared<UIApplicationDelegate>();
    EXPECT_EQ(AppDelegate::shared(), nullptr);
}

TEST_F(AppDelegateTests, EveryPendingOperationRunsOnceInOrderAfterUnlock) {
    AppDelegate delegate;
    std::vector<int> ran;
    delegate.addPendingOperationAfterUnlock([&] { ran.push_back(1); });
    // This operation adds to the list while the list is being run, so the run must not walk a
    // container that the addition can change under it.
    delegate.addPendingOperationAfterUnlock([&] {
        ran.push_back(2);
        // Deferred during the run: waits for the next unlock.
        delegate.addPendingOperationAfterUnlock([&] { ran.push_back(3); });
    });
    delegate.runPendingOperationsAfterUnlock();
    // The first run yields {1, 2} and leaves 3 queued. The second runs 3, and the third finds
    // nothing, so the result stays {1, 2, 3}.
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_TRUE(delegate.hasPendingOperationsAfterUnlock());
    delegate.runPendingOperationsAfterUnlock();
    delegate.runPendingOperationsAfterUnlock();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

} // namespace

#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"

namespace {

// The kit's alerts and overlays present from the app's main window: the connected main scene's,
// not whichever scene the desktop connected first (an external screen, say).
TEST_F(AppDelegateTests, TheKitPresentsFromTheAppsMainWindow) {
    // Connected before the phone-sized scene, so a lookup that took the first connected scene
    // would pick this one and fail the checks below.
    auto other = UIWindowScene::make({1920, 1080});
    UIApplication::shared().connect(other);
    auto otherWindow = UIWindow::make(other);
    auto scene = UIWindowScene::make({390, 844});
    UIApplication::shared().connect(scene);
    auto main = UIWindow::make(scene);

    auto delegate = std::make_shared<AppDelegate>();
    UIApplication::shared().delegate = delegate;
    EXPECT_EQ(KitFoundation::mainWindow(), nullptr); // before the scene delegate connects the scene
    delegate->connectedWindowScene = scene;
    EXPECT_EQ(KitFoundation::mainWindow(), main);
    CXAlert::show(std::string("Title"), std::string("Message"), CXAlertType::info);
    // An alert shows up as a subview of the window that presents it, so the two subview lists tell
    // which window was chosen.
    EXPECT_FALSE(main->subviews().empty());
    EXPECT_TRUE(otherWindow->subviews().empty());
}

} // namespace

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/DamagedLibraryNotice.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/Dispatch/MainLoop.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A connected scene with its main window, served by the app's delegate.
struct Connected {
    // Held strongly here because the delegate's connectedWindowScene does not keep it alive. The
    // window is made in the constructor body, once the scene is connected.
    std::shared_ptr<UIWindowScene> scene = UIWindowScene::make({390, 844});
    std::shared_ptr<UIWindow> main;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
    Connected() {
        UIApplication::shared().connect(scene);
        main = UIWindow::make(scene);
        UIApplication::shared().delegate = delegate;
        delegate->connectedWindowScene = scene;
    }
};

// A library that starts empty because its database was damaged says so, naming where the old
// file is; an intact one says nothing.
TEST_F(AppDelegateTests, ADamagedLibraryIsToldWithWhereTheOldFileIs) {
    Connected app;
    auto& main = app.main;

    auto folder = std::filesystem::path(std::getenv("LUMORA_HOME")) / "damaged-library";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CoreDataStack intact("Corvane", (folder / "intact.sqlite").string());
    // The context is asked for only for its effect: the store has to be opened before the notice
    // can tell whether it was damaged.
    intact.backgroundContext();
    EXPECT_FALSE(DamagedLibraryNotice::show(intact));
    EXPECT_TRUE(main->subviews().empty());

    // 4096 letters lack the header every SQLite database starts with. The temporary stream closes
    // at the end of this statement, so the bytes are on disk before the stack opens the file.
    std::ofstream((folder / "damaged.sqlite").string()) << std::string(4096, 'z');
    CoreDataStack damaged("Corvane", (folder / "damaged.sqlite").string());
    damaged.backgroundContext();
    ASSERT_TRUE(damaged.damagedStore());
    EXPECT_TRUE(DamagedLibraryNotice::show(damaged));
    EXPECT_FALSE(main->subviews().empty());
    std::string text = CXAlert::shared()->messageLabel->text();
    EXPECT_NE(text.find(damaged.damagedStore()->keptAt), std::string::npos) << text;
    EXPECT_NE(text.find("new, empty library"), std::string::npos) << text;
}

// The sync store set aside (announced from a layer queue) is told in the window and in the
// log, as is the library's notice.
TEST_F(AppDelegateTests, ASetAsideSyncStoreAndADamagedLibraryAreToldAndLogged) {
    auto systemLog = std::make_shared<CapturedSystemLog>();
    auto folder = std::filesystem::path(std::getenv("LUMORA_HOME")) / "damaged-notice-logs";
    std::filesystem::remove_all(folder);
    CXLogger::configure({systemLog, folder.string()});
    Connected app;

    std::filesystem::create_directories(folder / "store");
    std::ofstream((folder / "store" / "damaged.sqlite").string()) << std::string(4096, 'z');
    CoreDataStack damaged("Corvane", (folder / "store" / "damaged.sqlite").string());
    damaged.backgroundContext();
    ASSERT_TRUE(DamagedLibraryNotice::show(damaged));
    // Flushed before the captured text is read, so the check does not depend on when the logger
    // writes.
    CXLogger::flush();
    EXPECT_NE(systemLog->text().find(DamagedLibraryNotice::message(*damaged.damagedStore())),
              std::string::npos)
        << systemLog->text();
    // Takes the library's alert away, so that what the shared alert shows later comes from the
    // sync store's notice.
    CXAlert::shared()->dismiss();

    // Has to come before the post: a notification reaches only the observers registered at that
    // moment.
    DamagedLibraryNotice::showIfNeeded();
    const std::string keptAt = "/cloud/CloudStore.sqlite.damaged-20260101-000000";
    std::thread([&] {
        NotificationCenter::defaultCenter()->post(
            CKStoreSetAsideNotification, nullptr,
            {{"keptAt", keptAt}, {"reason", std::string("file is not a database")}});
    }).join();
    // The posting thread has already ended, but the alert is brought up through the main loop,
    // which runs only while the test turns it. Ten seconds is the limit, not the usual wait.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return CXAlert::shared()->messageLabel->text().find(keptAt) != std::string::npos; }, 10));
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Sync.Alert.DamagedStore.Title"));
    CXLogger::flush();
    EXPECT_NE(systemLog->text().find(keptAt), std::string::npos) << systemLog->text();
    // Ends the capture, so later tests do not log into this test's folder.
    CXLogger::reset();
}

} // namespace
