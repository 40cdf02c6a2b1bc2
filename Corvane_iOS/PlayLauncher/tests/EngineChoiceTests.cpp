// Which player an entry opens: the engine setting read on every call, the classic screen's
// launch, and the player-showing rule.

#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Platform/Foundation/FileManager.h"

#include <cstdlib>
#include <fstream>

namespace {

using EngineChoice = LauncherTest;

// These tests write or clear the "use2_0Core" setting and then either ask usesCoreEngine()
// directly or launch an entry and look at what `from` presents. This first one covers the choice
// itself, with the receipt path passed through an environment variable; the two after it force the
// classic engine and follow its screen from launch to dismissal, or to no screen when the
// presenter is gone.
TEST_F(EngineChoice, DefaultFollowsTheTestChannelAndAStoredValueWins) {
    std::string dir = FileManager::defaultManager().temporaryDirectory() + "/receipts-" + UUID().uuidString();
    FileManager::defaultManager().createDirectory(dir, true);
    // Both files hold the same text, so only the name can make the difference between the cases.
    for (const char* name : {"sandboxReceipt", "receipt"})
        std::ofstream(dir + "/" + name) << "r";
    struct Case {
        const char* receipt; // none: no receipt at all
        std::optional<bool> stored;
        bool core;
    };
    // With nothing stored, only "sandboxReceipt" gives the core engine. A stored value decides by
    // itself: false beats the sandbox receipt, and true holds even with no receipt.
    const Case cases[] = {
        {"sandboxReceipt", std::nullopt, true},
        {"receipt", std::nullopt, false},
        {nullptr, std::nullopt, false},
        {"sandboxReceipt", false, false},
        {"receipt", true, true},
        {nullptr, true, true},
    };
    for (auto& c : cases) {
        if (c.receipt)
            setenv("LUMORA_STORE_RECEIPT", (dir + "/" + c.receipt).c_str(), 1);
        else
            unsetenv("LUMORA_STORE_RECEIPT");
        // Both inputs are set or cleared in each round, so no case inherits a value from the one
        // before.
        if (c.stored)
            CXDefaults::set(*c.stored, "use2_0Core");
        else
            CXDefaults::set(std::nullopt, "use2_0Core");
        EXPECT_EQ(PlayLauncher::usesCoreEngine(), c.core)
            << (c.receipt ? c.receipt : "none") << " " << (c.stored ? int(*c.stored) : -1);
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // follow.
    unsetenv("LUMORA_STORE_RECEIPT");
}

// The classic screen on top of `from`, once it is there.
std::shared_ptr<VideoPlayerVC> presentedClassic(const std::shared_ptr<UIViewController>& from) {
    // Null both when nothing is presented and when the presented controller is of another type, so
    // callers can poll it.
    return std::dynamic_pointer_cast<VideoPlayerVC>(from->presentedViewController());
}

TEST_F(EngineChoice, ClassicEngineShowsOneFreshScreenPerEntryAndStartsTheItemInIt) {
    CXDefaults::set(false, "use2_0Core");
    MediaItem mediaItem;
    DisplayMediaItem tile;
    tile.mediaItemID = UUID();
    MediaServerItem serverItem;
    serverItem.id = "srv-1";
    const std::string remote = "https://host.invalid/a.mkv";
    struct Entry {
        std::string name;
        std::function<void()> start;
        // What the screen shows of the started item.
        std::function<bool(VideoPlayerVC&)> started;
    };
    // The lambdas capture the locals above by reference, which works because the entries are used
    // only within this test.
    const std::vector<Entry> entries = {
        {"URL", [&] { launcher().startPlayURL(from, false, URLPlayRequest(*URL::string(remote))); },
         [&](VideoPlayerVC& s) {
             auto& item = s.playerManager()->currentPlayableMediaItem;
             return item && item->url.absoluteString() == remote;
         }},
        {"library item", [&] { launcher().startPlayMediaItem(from, true, mediaItem, {}, std::nullopt); },
         [&](VideoPlayerVC& s) { return s.playlistPopoverVC()->selectedMediaItemId == mediaItem.id; }},
        {"tile", [&] { launcher().startPlayDisplayItem(from, false, tile, {}); },
         [&](VideoPlayerVC&) { return alertShowing(localized("Player.Playback.Failed.ItemNotFound")); }},
        {"media-server item",
         [&] {
             launcher().startPlayMediaServerItem(from, false, serverItem, std::nullopt, nullptr, nullptr,
                                                 {serverItem});
         },
         [&](VideoPlayerVC& s) { return s.playlistPopoverVC()->selectedMediaServerItemId == "srv-1"; }},
    };
    std::shared_ptr<VideoPlayerVC> previous;
    for (auto& entry : entries) {
        entry.start();
        std::shared_ptr<VideoPlayerVC> screen;
        // `screen` is filled inside the condition, so once the ASSERT has passed it is not null
        // and already shows the item.
        ASSERT_TRUE(waitFor([&] {
            screen = presentedClassic(from);
            return screen && entry.started(*screen);
        })) << entry.name;
        // `previous` still owns the last screen, so its address can't be reused and unequal
        // pointers really mean a new object.
        EXPECT_NE(screen, previous) << "a fresh screen for every launch";
        EXPECT_TRUE(screen->isVisible() && !screen->isBeingPresented()) << "started once on display";
        EXPECT_TRUE(launcher().isPlayerShowing());
        EXPECT_FALSE(launcher().currentCXOptions.lock()) << "the classic engine makes no core options";
        screen->playerManager()->stop(false);
        screen->dismiss(false);
        // The next entry presents from the same controller, which must be free again by then.
        ASSERT_TRUE(waitFor([&] { return !from->presentedViewController(); }));
        // The tile entry ends in the "not found" alert, which would otherwise stay up for the next
        // entry.
        CXAlert::shared()->dismiss();
        EXPECT_FALSE(launcher().isPlayerShowing());
        previous = screen;
    }
}

TEST_F(EngineChoice, ClassicURLLaunchWithoutAPresenterShowsNothing) {
    CXDefaults::set(false, "use2_0Core");
    auto gone = UIViewController::make();
    std::weak_ptr<UIViewController> weak = gone;
    launcher().startPlayURL(gone, false, URLPlayRequest(*URL::string("https://host.invalid/a.mkv")));
    // This drops the test's own reference right after the launch. The empty weak pointer then
    // shows that the pending launch doesn't keep its presenter alive.
    gone.reset();
    EXPECT_FALSE(weak.lock());
    // Gives a delayed launch time to run, so that the checks below don't pass just because nothing
    // has happened yet.
    MainLoop::runFor(0.3);
    EXPECT_FALSE(from->presentedViewController());
    EXPECT_FALSE(launcher().isPlayerShowing());
}

} // namespace
