// The aspect-text pattern and the engine cache settings changed while a player runs.

#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Playback/Regex.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"

namespace {

// A text counts once only when the whole of it fits. "16:9\n" gives 0, so the end check may not
// stop before a final newline, and "39:84" gives 1 because the form is tested, not whether the
// ratio is likely.
TEST(AspectTextPattern, WholeDecimalRatiosOnly) {
    struct Case {
        std::string text;
        size_t matches;
    } cases[] = {
        {"16:9", 1},  {"2.39:1", 1},  {"1.85:1.0", 1}, {"39:84", 1},  {"16/9", 0}, {":9", 0},
        {"16:", 0},   {"16:9 ", 0},   {"16:9\n", 0},   {"-16:9", 0},  {"+4:3", 0}, {"a:b", 0},
        {"16.:9", 0}, {"16:9:1", 0},  {"-1", 0},       {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Regex::shared().numberOfMatches(c.text), c.matches) << '"' << c.text << '"';
    EXPECT_EQ(&Regex::shared(), &Regex::shared());
}

TEST(LiveCacheSettings, ARunningPlayerTakesTheChangeAndTheValueIsStored) {
    auto defaults = UserDefaults::standard();
    auto app = std::make_shared<AppDelegate>();
    // The application object outlives the test, so its delegate is kept here and put back after
    // the player's scope has closed.
    auto previous = UIApplication::shared().delegate;
    UIApplication::shared().delegate = app;

    // No player: only the stored values change.
    MPVPlayerManager::setCacheDuration(4000);
    EXPECT_EQ(defaults->integer("MpvCacheSeconds"), 4000);
    {
        Player player;
        // The value stored before this player existed is picked up when it is made. It is given in
        // milliseconds: 4000 becomes 4 seconds.
        EXPECT_EQ(player.mpv().getInt("cache-secs"), 4);
        MPVPlayerManager::setCacheDuration(1999);
        // Whole seconds are cut, not rounded: 1999 gives 1, while the stored value keeps all 1999.
        EXPECT_EQ(player.mpv().getInt("cache-secs"), 1);
        EXPECT_EQ(defaults->integer("MpvCacheSeconds"), 1999);

        MPVPlayerManager::setCacheSize(0);
        // Zero is a real size and reaches the engine as 0.
        EXPECT_EQ(player.mpv().getInt("demuxer-max-bytes"), 0);
        EXPECT_EQ(defaults->integer("MpvCacheMiB"), 0);
        MPVPlayerManager::setCacheSize(64);
        EXPECT_EQ(player.mpv().getInt("demuxer-max-bytes"), 64 * 1024 * 1024);

        MPVPlayerManager::setCacheOnDisk(true);
        EXPECT_EQ(player.mpv().getString("cache-on-disk"), "yes");
        EXPECT_TRUE(defaults->boolForKey("MpvCacheInDir"));
    }
    UIApplication::shared().delegate = previous;
    for (auto key : {"MpvCacheSeconds", "MpvCacheMiB", "MpvCacheInDir"})
        defaults->removeObject(key);
}

} // namespace
