// Which player an entry opens: the engine setting read on every call, the classic screen's
// launch, and the player-showing rule.

#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Platform/Foundation/FileManager.h"

#include <cstdlib>
#include <fstream>

namespace {

using EngineChoice = LauncherTest;

TEST_F(EngineChoice, DefaultFollowsTheTestChannelAndAStoredValueWins) {
    std::string dir = FileManager::defaultManager().temporaryDirectory() + "/receipts-" + UUID().uuidString();
    FileManager::defaultManager().createDirectory(dir, true);
    for (const char* name : {"sandboxReceipt", "receipt"})
        std::ofstream(dir + "/" + name) << "r";
    struct Case {
        const char* receipt; // none: no receipt at all
        std::optional<bool> stored;
        bool core;
    };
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
        if (c.stored)
            CXDefaults::set(*c.stored, "use2_0Core");
        else
            CXDefaults::set(std::nullopt, "use2_0Core");
        EXPECT_EQ(PlayLauncher::usesCoreEngine(), c.core)
            << (c.receipt ? c.receipt : "none") << " " << (c.stored ? int(*c.stored) : -1);
    }
    unsetenv("LUMORA_STORE_RECEIPT");
}

// The classic screen on top of `from`, once it is there.
std::shared_ptr<VideoPlayerVC> presentedClassic(const std::shared_ptr<UIViewController>& from) {
    return std::dynamic_pointer_cast<VideoPlayerVC>(from->presentedViewController());
}

TEST_F(EngineChoice, ClassicEngineShowsOneFreshScreenPerEntryAndPlaysAfterItIsOnDisplay) {
    CXDefaults::set(false, "use2_0Core");
    MediaItem mediaItem;
    DisplayMediaItem tile;
    tile.mediaItemID = UUID();
    MediaServerItem serverItem;
    serverItem.id = "srv-1";
    const std::vector<std::pair<std::string, std::function<void()>>> entries = {
        {"playFileObject https://host.invalid/a.mkv",
         [&] {
             launcher().startPlayURL(from, false, URLPlayRequest(*URL::string("https://host.invalid/a.mkv")));
         }},
        {"playMediaItem " + mediaItem.id.uuidString(),
         [&] { launcher().startPlayMediaItem(from, true, mediaItem, {}, std::nullopt); }},
        {"playDisplayMediaItem " + tile.mediaItemID.uuidString(),
         [&] { launcher().startPlayDisplayItem(from, false, tile, {}); }},
        {"playMediaServerItem srv-1",
         [&] {
             launcher().startPlayMediaServerItem(from, false, serverItem, std::nullopt, nullptr, nullptr,
                                                 {serverItem});
         }},
    };
    std::shared_ptr<VideoPlayerVC> previous;
    for (auto& [call, start] : entries) {
        start();
        std::shared_ptr<VideoPlayerVC> screen;
        ASSERT_TRUE(waitFor([&] {
            screen = presentedClassic(from);
            return screen && !screen->playCalls.empty();
        })) << call;
        EXPECT_NE(screen, previous) << "a fresh screen for every launch";
        ASSERT_EQ(screen->playCalls.size(), 1u);
        EXPECT_EQ(screen->playCalls[0].call, call);
        EXPECT_TRUE(screen->playCalls[0].wasOnDisplay) << "played only after the presentation ended";
        EXPECT_TRUE(launcher().isPlayerShowing());
        EXPECT_FALSE(launcher().currentCXOptions.lock()) << "the classic engine makes no core options";
        screen->dismiss(false);
        ASSERT_TRUE(waitFor([&] { return !from->presentedViewController(); }));
        EXPECT_FALSE(launcher().isPlayerShowing());
        previous = screen;
    }
}

TEST_F(EngineChoice, ClassicURLLaunchWithoutAPresenterShowsNothing) {
    CXDefaults::set(false, "use2_0Core");
    auto gone = UIViewController::make();
    std::weak_ptr<UIViewController> weak = gone;
    launcher().startPlayURL(gone, false, URLPlayRequest(*URL::string("https://host.invalid/a.mkv")));
    gone.reset();
    EXPECT_FALSE(weak.lock());
    MainLoop::runFor(0.3);
    EXPECT_FALSE(from->presentedViewController());
    EXPECT_FALSE(launcher().isPlayerShowing());
}

} // namespace
