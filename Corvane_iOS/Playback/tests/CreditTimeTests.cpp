// Where the intro ends and the end credits begin: the chapter rules as a table, and the order
// of fixed lengths, server markers and chapters on a real engine.

#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/MediaFixtures.h"

namespace {

// Each chapter's last field is its index: out.size() is read before the push, so the first gets 0
// and the second 1.
std::vector<MediaChapter> chapterList(const std::vector<std::pair<double, std::string>>& list) {
    std::vector<MediaChapter> out;
    for (const auto& [time, title] : list)
        out.push_back({title, MediaTime(time), static_cast<int64_t>(out.size())});
    return out;
}

// The value held before is passed as nullopt, so an expected nullopt means the function left it
// alone, while 0.0 means it decided that there is no intro.
TEST(CreditTimes, IntroFromChapters) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, std::string>> chapters;
        double duration;
        std::optional<double> expected;
    };
    // A tenth of 1500 is 150: chapters at 60 and 95 are early enough, those at 150 and 200 are
    // not. A chapter titled as an intro gives the start of the one after it, so 30 "Opening
    // Credits" followed by 120 gives 120.
    const Case cases[] = {
        {"an intro chapter at 0 does not count; the first early chapter does",
         {{0, "Intro"}, {95, "Episode"}},
         1500,
         95},
        {"a titled chapter ends at the next one", {{0, ""}, {30, "Opening Credits"}, {120, ""}}, 1500, 120},
        {"the next chapter too late keeps what there was",
         {{0, ""}, {30, "Intro"}, {400, ""}},
         1500,
         std::nullopt},
        {"a titled last chapter falls to the early-chapter rule", {{0, ""}, {60, "Intro"}}, 1500, 60},
        {"no chapters: no intro", {}, 1500, 0.0},
        {"nothing early enough: no intro", {{0, ""}, {200, ""}}, 1500, 0.0},
        {"a chapter exactly at a tenth does not count", {{0, ""}, {150, ""}}, 1500, 0.0},
        {"an unknown duration leaves the value", {{30, "Intro"}, {60, ""}}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share one expectation.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MPVPlayerManager::introTimeFromChapters(chapterList(c.chapters), c.duration, std::nullopt),
                  c.expected);
    }
}

TEST(CreditTimes, EndCreditsFromChapters) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, std::string>> chapters;
        bool autoSkip;
        std::optional<double> expected;
    };
    // Nine tenths of 3000 is 2700, and the chapter must start after that: 2750, 2800 and 2900
    // qualify, 2700 does not, and 2998 is too near the end. With nothing in the window, autoSkip
    // chooses between no value and 2700.
    const double d = 3000;
    const Case cases[] = {
        {"no chapters: nine tenths", {}, false, 2700},
        {"no chapters with automatic skipping: none", {}, true, std::nullopt},
        {"the backward walk passes a chapter too near the end",
         {{0, ""}, {2800, "End Credits"}, {2998, "Post-credits"}},
         false,
         2800},
        {"a titled chapter wins over a later untitled one",
         {{0, ""}, {2750, "Credits"}, {2900, "Scene"}},
         false,
         2750},
        {"else the last chapter in the window", {{0, ""}, {2750, "A"}, {2900, "B"}}, true, 2900},
        {"a chapter exactly at nine tenths does not count", {{0, ""}, {2700, "Credits"}}, false, 2700},
        {"nothing in the window with automatic skipping: none",
         {{0, ""}, {100, "Credits"}},
         true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            MPVPlayerManager::endCreditTimeFromChapters(chapterList(c.chapters), d, std::nullopt, c.autoSkip),
            c.expected);
    }
}

std::string chapteredFixture() {
    FixtureSpec fixture;
    fixture.name = "classic-credits";
    fixture.duration = 60;
    fixture.fps = 5;
    fixture.width = 160;
    fixture.height = 120;
    // Each entry is start, end and title. The intro ends at 6, where "Episode" starts, and
    // "Credits" at 55 lies past nine tenths of 60, which is 54. LoadedWithChapters waits for
    // exactly these four chapters.
    fixture.chapters = {{0, 2, "Recap"}, {2, 6, "Intro"}, {6, 55, "Episode"}, {55, 60, "Credits"}};
    return MediaFixtures::path(fixture);
}

struct LoadedWithChapters : Player {
    explicit LoadedWithChapters(PlayableMediaItem item) {
        manager->load(item);
        // EXPECT and not ASSERT: gtest's fatal checks return from the function, which a
        // constructor does not allow. The wait needs the chapter list as well as the load, because
        // the updates read it.
        EXPECT_TRUE(waitFor([&] {
            return manager->isVideoLoaded && mpv().getDouble("time-pos") > 0 &&
                   mpv().getInt("chapter-list/count") == 4;
        }));
        mpv().setFlag("pause", true);
        // The fixed end-credit length is counted back from this value, so it is taken from the
        // engine before any update runs.
        manager->currentDuration = mpv().getDouble("duration");
    }
};

TEST(CreditTimes, FixedLengthsThenServerMarkersThenChapters) {
    SettingsScope settings;
    // With the fixed lengths off, the server's markers and the chapters are left to decide.
    settings.set("enableCustomIntroCreditTime", false).set("enableCustomEndCreditTime", false);
    settings.set("enableAutoSkipIntroCreditTime", false);
    auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(chapteredFixture()));

    {
        LoadedWithChapters player(item);
        auto& m = *player.manager;
        m.updateIntroTime();
        m.updateEndCreditTime();
        EXPECT_EQ(m.introTime, 6.0) << "the chapter after the one titled Intro";
        EXPECT_EQ(m.endCreditTime, 55.0) << "the chapter titled Credits";
    }
    item.introTime = 0; // a server without an intro marker says 0
    // No chapter starts at 50, so this value can only have come from the item.
    item.endCreditTime = 50;
    {
        LoadedWithChapters player(item);
        auto& m = *player.manager;
        m.updateIntroTime();
        m.updateEndCreditTime();
        EXPECT_EQ(m.introTime, 6.0) << "0 from the server is no marker";
        EXPECT_EQ(m.endCreditTime, 50.0);

        settings.set("enableCustomIntroCreditTime", true).set("enableCustomEndCreditTime", true);
        // The same player goes on with fixed lengths. The end length beats the server's 50, and
        // the intro switch without a stored length gives 0 rather than falling back to the
        // chapter's 6.
        settings.set("customEndCreditTime", 4.0).remove("customIntroCreditTime");
        m.updateIntroTime();
        m.updateEndCreditTime();
        EXPECT_EQ(m.introTime, 0.0) << "the switch on without a length";
        EXPECT_EQ(m.endCreditTime, m.currentDuration.load() - 4.0);
    }
}

TEST(CreditTimes, ChangingAFixedLengthUpdatesThePlayingFile) {
    SettingsScope settings;
    settings.set("enableCustomIntroCreditTime", true).set("enableCustomEndCreditTime", true);
    settings.remove("customIntroCreditTime").remove("customEndCreditTime");
    auto app = std::make_shared<AppDelegate>();
    auto previous = UIApplication::shared().delegate;
    UIApplication::shared().delegate = app;
    // Declared before the player, so it is destroyed after it: the player goes away while the
    // test's app is still the delegate, and the earlier delegate comes back on every way out of
    // the test.
    struct Restore {
        std::shared_ptr<UIApplicationDelegate> previous;
        ~Restore() { UIApplication::shared().delegate = previous; }
    } restore{previous};
    LoadedWithChapters player(PlayableMediaItem::fromURL(URL::fileURLWithPath(chapteredFixture())));
    auto& m = *player.manager;

    // The test calls no update itself: the setter has to bring the new length to the playing
    // manager before it returns, as the next line reads it at once.
    SharedSettings::setCustomIntroCreditTime(7.5);
    EXPECT_EQ(m.introTime, 7.5);
    SharedSettings::setCustomEndCreditTime(2);
    EXPECT_EQ(m.endCreditTime, m.currentDuration.load() - 2);
}

} // namespace
