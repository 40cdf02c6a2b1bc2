// The Trakt account card against the loopback Trakt fake: stored then fresh watched counts,
// the record switch and the sync period, the history sync with the right mark for success
// and failure, and the log-out.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Model/SettingsTypes.h"
#include "Corvane_iOS/Settings/TraktUserInfoView.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/Trakt/tests/TraktTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"
#include "Platform/UIKit/UIApplication.h"

#include <atomic>

namespace {

using nlohmann::json;

// The fixture signs the shared Trakt client in against the loopback fake before each test and
// signs it out afterwards. The client and the stored defaults outlive a test, so the card's keys
// are cleared on both sides. A test sets the fake's answers, loads a card, waits on answers(),
// then compares labels with stored values.
class TraktAccount : public SettingsScreenTest {
protected:
    static constexpr const char* kCardKeys[] = {"traktWatchedEpisodeCount", "traktWatchedTVShowsCount",
                                                "traktWatchedMoviesCount", "traktSyncPeriodType",
                                                "enableTraktSyncRecord", "traktUserName", "traktUserAvatar"};
    void SetUp() override {
        SettingsScreenTest::SetUp();
        for (const char* key : kCardKeys) CXDefaults::set(std::nullopt, key);
        // A fatal failure here makes GoogleTest skip the test body, though TearDown still runs.
        ASSERT_TRUE(signInTrakt(TraktClient::shared(), fake));
    }
    void TearDown() override {
        TraktClient::shared().signOut();
        for (const char* key : kCardKeys) CXDefaults::set(std::nullopt, key);
        SettingsScreenTest::TearDown();
    }
    // Builds one watched-show entry with one season per element: {10, 12} gives season 1 with
    // episodes 1 to 10 and season 2 with episodes 1 to 12. All entries share Trakt id 1, so the
    // expected show counts rest on entries, not distinct ids.
    static json show(std::vector<int> episodesPerSeason) {
        json seasons = json::array();
        for (size_t i = 0; i < episodesPerSeason.size(); ++i) {
            json episodes = json::array();
            for (int e = 0; e < episodesPerSeason[i]; ++e) episodes.push_back({{"number", e + 1}, {"plays", 1}});
            seasons.push_back({{"number", int(i) + 1}, {"episodes", episodes}});
        }
        json entry = {{"plays", 1}, {"show", {{"title", "Show"}, {"ids", {{"trakt", 1}}}}}};
        // An empty list leaves the "seasons" key out altogether instead of sending an empty array,
        // which is the case the card has to survive.
        if (!episodesPerSeason.empty()) entry["seasons"] = seasons;
        return entry;
    }
    // Labels are held weakly, so the caller must keep the card alive while reading them.
    static std::string text(const std::weak_ptr<UILabel>& label) { return label.lock()->text(); }
    // A card shown over the window of a screen in the headless host.
    std::shared_ptr<TraktUserInfoView> showCard() {
        // A second call within one test reuses the host but gives it a new navigation controller
        // as root.
        if (!host) host = std::make_unique<HeadlessHost>();
        nav = std::make_shared<UINavigationController>(UIViewController::make());
        host->setRoot(nav);
        settle();
        auto card = loadFromNib<TraktUserInfoView>();
        EXPECT_TRUE(card);
        // EXPECT does not stop the function, so this check guards the call and a failed load
        // reaches the caller as null.
        if (card) card->show(TraktUserProfile{"lumora-user", "Ada", std::nullopt}, nav);
        settle();
        return card;
    }

    TraktFake fake;
};

TEST_F(TraktAccount, TheCardShowsTheStoredCountsThenTraktsAndStoresThem) {
    struct Case {
        const char* name;
        json shows, movies;
        std::string episodes, showCount, movieCount;
    };
    // In the first case 10 + 12 gives 22 episodes; the show without seasons adds none but still
    // counts as a show, making 2. Movies count by entry, so three entries give 3 although their
    // plays add up to 4.
    const Case cases[] = {
        {"seasons of 10 and 12 episodes beside a show without seasons", json::array({show({10, 12}), show({})}),
         json::array({json{{"plays", 1}}, json{{"plays", 2}}, json{{"plays", 1}}}), "22", "2", "3"},
        {"nothing watched", json::array(), json::array(), "0", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case because the previous one overwrote them. The three values differ
        // from each other and from every expected answer, so a label bound to the wrong key shows
        // up.
        CXDefaults::set(int64_t(5), "traktWatchedEpisodeCount");
        CXDefaults::set(int64_t(6), "traktWatchedTVShowsCount");
        CXDefaults::set(int64_t(7), "traktWatchedMoviesCount");
        // The answers must be in place before the nib is loaded, because loading alone starts the
        // requests. showCard() is not used here since it settles the main loop, and the fresh
        // counts could then replace the stored ones before they are read.
        fake.setWatched(c.shows, c.movies);
        // Read before the main queue runs again: Trakt's answers land there.
        auto card = loadFromNib<TraktUserInfoView>();
        ASSERT_TRUE(card);
        EXPECT_EQ(text(card->episodesCountLabel), "5") << "the stored counts first";
        EXPECT_EQ(text(card->tvShowsCountLabel), "6");
        EXPECT_EQ(text(card->moviesCountLabel), "7");
        // Two answers are due, one for shows and one for movies; the episode count is derived from
        // the shows answer.
        ASSERT_TRUE(MainLoop::runUntil([&] { return card->answers() == 2; }, 30));
        EXPECT_EQ(text(card->episodesCountLabel), c.episodes);
        EXPECT_EQ(text(card->tvShowsCountLabel), c.showCount);
        EXPECT_EQ(text(card->moviesCountLabel), c.movieCount);
        // The fallback of -1 tells a missing key from the stored 0 expected when nothing is
        // watched.
        EXPECT_EQ(std::to_string(CXDefaults::integer("traktWatchedEpisodeCount", -1)), c.episodes);
        EXPECT_EQ(std::to_string(CXDefaults::integer("traktWatchedTVShowsCount", -1)), c.showCount);
        EXPECT_EQ(std::to_string(CXDefaults::integer("traktWatchedMoviesCount", -1)), c.movieCount);
        card->removeFromSuperview();
    }
}

TEST_F(TraktAccount, AFailedCountRequestKeepsTheStoredCounts) {
    CXDefaults::set(int64_t(4), "traktWatchedMoviesCount");
    fake.setWatched(json::array({show({3})}), json::array());
    // Only the movies request fails, so the shows answer must still update its own counts.
    fake.failWith("/sync/watched/movies", 401);
    auto card = showCard();
    ASSERT_TRUE(MainLoop::runUntil([&] { return card->answers() == 1; }, 30));
    EXPECT_EQ(text(card->episodesCountLabel), "3");
    EXPECT_EQ(text(card->moviesCountLabel), "4");
    EXPECT_EQ(CXDefaults::integer("traktWatchedMoviesCount", -1), 4);
}

TEST_F(TraktAccount, TheSwitchAndThePeriodAreStoredAndAnUnknownPeriodReadsAsSevenDays) {
    fake.setWatched(json::array(), json::array());
    // 9 lies outside the list's rows 0 to 5, so it must fall back to seven days.
    CXDefaults::set(int64_t(9), "traktSyncPeriodType");
    auto card = showCard();
    ASSERT_TRUE(card);
    auto period = card->periodBtn.lock();
    EXPECT_EQ(period->currentTitle(), localized("Trakt.SyncPeriodType.days7"));
    EXPECT_EQ(TraktUserInfoView::storedPeriod(), TraktSyncPeriodType::days_7);

    period->sendActions(UIControlEvents::touchUpInside);
    settle();
    auto list = std::dynamic_pointer_cast<TraktSelectPeriodPopoverVC>(nav->presentedViewController());
    ASSERT_TRUE(list) << "the period list is presented by the screen that showed the card";
    EXPECT_EQ(list->popoverPresentationController()->permittedArrowDirections, 0u);
    auto table = list->tableView();
    EXPECT_EQ(list->numberOfRowsInSection(*table, 0), 6);
    // Row 5 is the last of the six, and its index is also the value stored.
    list->didSelectRowAt(*table, IndexPath::forRow(5, 0));
    EXPECT_EQ(CXDefaults::integer("traktSyncPeriodType", -1), 5);
    EXPECT_EQ(period->currentTitle(), localized("Trakt.SyncPeriodType.all"));

    auto record = card->enableSyncRecordSwitch.lock();
    EXPECT_TRUE(record->isOn()) << "on by default";
    record->setOn(false);
    // In UIKit setOn does not send valueChanged itself, so the test sends it as a user's tap
    // would.
    record->sendActions(UIControlEvents::valueChanged);
    // The fallback is true, so this passes only if false was really stored.
    EXPECT_FALSE(CXDefaults::boolForKey("enableTraktSyncRecord", true));
    card->removeFromSuperview();
    auto fresh = showCard();
    EXPECT_FALSE(fresh->enableSyncRecordSwitch.lock()->isOn()) << "a fresh card shows the stored state";
}

TEST_F(TraktAccount, TheHistorySyncShowsSuccessOrFailureAndGivesTheButtonBack) {
    fake.setWatched(json::array(), json::array());
    fake.setHistory(json::array());
    auto card = showCard();
    ASSERT_TRUE(card);
    auto sync = card->syncBtn.lock();
    sync->sendActions(UIControlEvents::touchUpInside);
    EXPECT_FALSE(sync->isEnabled()) << "a second tap starts nothing while the first runs";
    // Waiting for both conditions avoids relying on whether the button or the HUD changes first.
    ASSERT_TRUE(MainLoop::runUntil([&] { return sync->isEnabled() && ProgressHUD::currentForm() != ProgressHUD::Form::spinner; }, 30));
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::success);

    fake.failWith("/users/me/history", 500);
    // The HUD still shows the first run's success, so the wait below depends on the tap disabling
    // the button at once.
    sync->sendActions(UIControlEvents::touchUpInside);
    ASSERT_TRUE(MainLoop::runUntil([&] { return sync->isEnabled() && ProgressHUD::currentForm() != ProgressHUD::Form::spinner; }, 30));
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::error) << "a failed sync is not shown as done";
    ProgressHUD::dismiss();
}

TEST_F(TraktAccount, LogOutClearsTheAccountAndTellsTheScreens) {
    fake.setWatched(json::array({show({2})}), json::array({json{{"plays", 1}}}));
    CXDefaults::set(std::optional<std::string>("Ada"), "traktUserName");
    CXDefaults::set(std::optional<std::string>("https://example.invalid/a.png"), "traktUserAvatar");
    auto card = showCard();
    // Both answers must land before the log-out, or a late one could write counts over the cleared
    // ones. They also leave 2, 1 and 1 stored, so the zeros below come from the log-out.
    ASSERT_TRUE(MainLoop::runUntil([&] { return card->answers() == 2; }, 30));
    std::atomic<int> signedOut{0};
    ObserverGuard guard(NotificationCenter::defaultCenter(),
                        NotificationCenter::defaultCenter()->addObserver(
                            TraktSignedOut, nullptr, nullptr, [&](const Notification&) { ++signedOut; }));
    card->logoutBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    // Read without running the main loop, so the notification must be posted once, during the tap
    // itself.
    EXPECT_EQ(signedOut, 1);
    EXPECT_FALSE(TraktClient::shared().isSignedIn());
    // Counts are stored as 0, not removed, which the fallback of -1 proves; the name and avatar
    // are removed.
    for (const char* key : {"traktWatchedEpisodeCount", "traktWatchedTVShowsCount", "traktWatchedMoviesCount"})
        EXPECT_EQ(CXDefaults::integer(key, -1), 0) << key;
    EXPECT_EQ(CXDefaults::string("traktUserName"), std::nullopt);
    EXPECT_EQ(CXDefaults::string("traktUserAvatar"), std::nullopt);
    // The card leaves its superview only once the fade has run, so the host's time is moved on
    // first.
    host->advance(0.5);
    EXPECT_EQ(card->superview(), nullptr) << "the card fades out";
}

} // namespace
