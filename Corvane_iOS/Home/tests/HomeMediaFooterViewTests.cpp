// The home footer: counts written by its owner, the last-update line, the refresh button and
// indicator following the scraper's and sync's state, and the throttled progress line.
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Home/HomeMediaHeaderView.h"
#include "Corvane_iOS/Home/MediaDetailHeaderView.h"
#include "Corvane_iOS/Home/tests/HomeViewsTestSupport.h"
#include "Platform/UIKit/UIMenu.h"

#include <regex>

namespace {

// Loads a footer and drives it by writing the shared scraper's and sync engine's state directly.
// No real scan runs, so every text and button state follows from the values a test sets.
class HomeMediaFooter : public HomeViewsTest {
protected:
    void SetUp() override {
        HomeViewsTest::SetUp();
        footer = load<HomeMediaFooterView>({0, 300, 390, 104});
        ASSERT_TRUE(footer);
        // The outlets are weak pointers. Locking them once here lets the tests use them directly
        // and stops early if one is not connected.
        status = footer->processingStatusLabel.lock();
        button = footer->refreshBtn.lock();
        indicator = footer->refreshIndicator.lock();
        date = footer->updateDateLabel.lock();
        ASSERT_TRUE(status && button && indicator && date);
    }
    void TearDown() override {
        // The list belongs to the shared scraper and outlives the fixture, so an entry left here
        // would make the next test's library look busy.
        MediaScrapper::shared().refreshingFileSourceTargetList->removeAll();
        HomeViewsTest::TearDown();
    }
    static void scanning(bool on) { MediaScrapper::shared().isScrapping = on; }
    // Takes found first, then finished; the progress line prints them the other way round.
    static void counts(int64_t found, int64_t finished) {
        MediaScrapper::shared().foundFileCount = found;
        MediaScrapper::shared().finishedFileCount = finished;
    }

    std::shared_ptr<HomeMediaFooterView> footer;
    std::shared_ptr<UILabel> status, date;
    std::shared_ptr<RoundCornerButton> button;
    std::shared_ptr<UIActivityIndicatorView> indicator;
};

TEST_F(HomeMediaFooter, LoadsWithAHiddenMonospacedStatusLineAndNoDate) {
    EXPECT_TRUE(status->isHidden());
    EXPECT_TRUE(status->font().monospacedDigits);
    EXPECT_EQ(status->font().pointSize, 12) << "the size the interface file gave";
    EXPECT_EQ(status->font().weight, UIFont::Weight::regular);
    EXPECT_FALSE(footer->isUpdatingProcessing);
    EXPECT_EQ(footer->updateProcessingDelay, 0.1);
    EXPECT_EQ(date->text(), "Last updated: --");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(indicator->isAnimating());

    // A footer made from a frame has no outlets, so each update has to cope with missing labels
    // and buttons.
    HomeMediaFooterView plain(CGRect{0, 0, 320, 100});
    EXPECT_FALSE(plain.movieCountLabel.lock());
    EXPECT_FALSE(plain.refreshBtn.lock());
    EXPECT_FALSE(plain.isUpdatingProcessing);
    plain.updateBottomState(); // no outlets: every step skipped
    scanning(true);
    // This view lives on the stack. Asking it for a shared pointer to itself would throw
    // std::bad_weak_ptr, so starting the throttle must not depend on one.
    EXPECT_NO_THROW(plain.updateProcessingStatus(3, std::nullopt)) << "a view no shared pointer owns";
    // The throttle starts because there was a text to show, even though there is no label to write
    // it to.
    EXPECT_TRUE(plain.isUpdatingProcessing);
}

TEST_F(HomeMediaFooter, TheLastUpdateShowsTheStoredDateAndTime) {
    SharedSettings::setLastCorvaneUpdateDate(Date(1.7e9));
    footer->updateBottomState();
    const std::string text = date->text();
    EXPECT_EQ(text.rfind("Last updated: ", 0), 0u) << text;
    EXPECT_EQ(text.find("--"), std::string::npos) << text;
    // Only the shape of the ending is checked, two digits, a colon and two digits, so the result
    // does not depend on the machine's time zone.
    EXPECT_TRUE(std::regex_search(text, std::regex(" [0-9]{2}:[0-9]{2}$"))) << text;
    SharedSettings::setLastCorvaneUpdateDate(std::nullopt);
    footer->updateBottomState();
    EXPECT_EQ(date->text(), "Last updated: --");
}

TEST_F(HomeMediaFooter, CountsComeFromTheStoreCountsWithZeroForAMissingKind) {
    // The 40 episodes appear in none of the three labels: they are added neither to the TV count
    // nor to the others.
    footer->showMediaTypeCount({{MediaType::Movie, 12}, {MediaType::TV, 3}, {MediaType::TVEpisode, 40}});
    EXPECT_EQ(footer->movieCountLabel.lock()->text(), "12");
    EXPECT_EQ(footer->tvCountlabel.lock()->text(), "3");
    EXPECT_EQ(footer->othersCountLabel.lock()->text(), "0");
    // Each call replaces all three counts, so a kind missing from the new map falls back to 0
    // instead of keeping its old number. Large numbers are printed without separators.
    footer->showMediaTypeCount({{MediaType::Video, 1234567}});
    EXPECT_EQ(footer->movieCountLabel.lock()->text(), "0");
    EXPECT_EQ(footer->othersCountLabel.lock()->text(), "1234567");
}

TEST_F(HomeMediaFooter, TheButtonAndIndicatorFollowScanningAndSync) {
    // One row for each mix of scraping, walking and syncing. Any of the three disables the button
    // and starts the indicator.
    struct Case {
        const char* name;
        bool scrapping;
        bool walking;
        int syncing;
        bool enabled;
    };
    const Case cases[] = {
        {"idle", false, false, 0, true},
        {"scraping", true, false, 0, false},
        {"walking a source", false, true, 0, false},
        {"syncing", false, false, 2, false},
        {"scraping and syncing", true, false, 1, false},
        {"idle again", false, false, 0, true},
    };
    auto& targets = *MediaScrapper::shared().refreshingFileSourceTargetList;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scanning(c.scrapping);
        // Cleared for every row, so that an entry from the walking case does not carry over.
        targets.removeAll();
        if (c.walking) targets.append("source-id/");
        SyncEngine::shared().syncingItemCount_ = c.syncing;
        footer->updateBottomState();
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(indicator->isAnimating(), !c.enabled);
        EXPECT_EQ(HomeMediaFooterView::isLibraryIdle(), c.enabled);
        // Syncing makes the library not idle, yet it does not count as scanning: in the "syncing"
        // row both answers are false.
        EXPECT_EQ(HomeMediaFooterView::isLibraryScanning(), c.scrapping || c.walking);
    }
}

// The counts come first, then the file name, then the remaining number. With 1 file found, the
// name and the 9 remaining are ignored; with none found, the name wins over the 9.
TEST_F(HomeMediaFooter, ProgressTextsFollowTheFirstRuleThatApplies) {
    struct Case {
        int64_t found, finished;
        std::optional<int64_t> remaining;
        std::optional<std::string> fileName;
        std::string text;
    };
    // The total is the larger of found and finished. In the first row 120 - 45 leaves 75; in the
    // second, 3 found and 5 finished give a total of 5 and 0 left.
    const std::vector<Case> cases = {
        {120, 45, std::nullopt, std::nullopt, "Scraping: 45 of 120 done, 75 left"},
        // Finished ahead of found: never a negative remainder.
        {3, 5, std::nullopt, std::nullopt, "Scraping: 5 of 5 done, 0 left"},
        {1, 0, 9, std::string("Heat.mkv"), "Scraping: 0 of 1 done, 1 left"},
        {0, 0, 9, std::string("Heat.mkv"), "Scanning Heat.mkv"},
        {0, 0, 7, std::nullopt, "Checking files: 7 left"},
    };
    scanning(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        counts(c.found, c.finished);
        footer->updateProcessingStatus(c.remaining, c.fileName);
        EXPECT_FALSE(status->isHidden());
        EXPECT_EQ(status->text(), c.text);
        // Lets the throttle run out. Otherwise the next row's text would be dropped and the old
        // one compared.
        host.advance(0.1);
        EXPECT_FALSE(footer->isUpdatingProcessing);
    }
    // Nothing to say: the line keeps its text, and no throttle starts.
    for (std::optional<int64_t> remaining : {std::optional<int64_t>(), std::optional<int64_t>(0)}) {
        // The counts are still 0 from the last row and no name is given, so neither an empty nor a
        // zero remainder yields a text.
        footer->updateProcessingStatus(remaining, std::nullopt);
        EXPECT_EQ(status->text(), "Checking files: 7 left");
        EXPECT_FALSE(footer->isUpdatingProcessing);
    }
}

TEST_F(HomeMediaFooter, AnUpdateWithinATenthOfASecondIsDropped) {
    scanning(true);
    footer->updateProcessingStatus(std::nullopt, std::string("first.mkv"));
    EXPECT_EQ(status->text(), "Scanning first.mkv");
    EXPECT_TRUE(footer->isUpdatingProcessing);
    host.advance(0.05);
    footer->updateProcessingStatus(std::nullopt, std::string("second.mkv"));
    EXPECT_EQ(status->text(), "Scanning first.mkv") << "dropped, not queued";
    // 0.05 + 0.06 = 0.11 seconds since the first text, just past the 0.1 second window.
    host.advance(0.06);
    EXPECT_FALSE(footer->isUpdatingProcessing);
    EXPECT_EQ(status->text(), "Scanning first.mkv") << "a dropped update never comes back";
    footer->updateProcessingStatus(std::nullopt, std::string("third.mkv"));
    EXPECT_EQ(status->text(), "Scanning third.mkv");
}

TEST_F(HomeMediaFooter, GoingIdleHidesTheLineAtOnceAndEndsTheThrottle) {
    scanning(true);
    footer->updateProcessingStatus(std::nullopt, std::string("first.mkv"));
    host.advance(0.02);
    scanning(false);
    // With nothing running, the call clears and hides the line in spite of the open window and the
    // name passed in. It also ends the throttle early.
    footer->updateProcessingStatus(std::nullopt, std::string("ignored.mkv"));
    EXPECT_TRUE(status->isHidden());
    EXPECT_EQ(status->text(), "");
    EXPECT_FALSE(footer->isUpdatingProcessing);

    // Busy again within the old window: shown at once, and held for its own tenth of a
    // second, not the rest of the first one's.
    scanning(true);
    // This is 0.05 seconds after the first text, so the first window would still be open if going
    // idle had not ended it.
    host.advance(0.03);
    footer->updateProcessingStatus(std::nullopt, std::string("again.mkv"));
    EXPECT_FALSE(status->isHidden());
    EXPECT_EQ(status->text(), "Scanning again.mkv");
    host.advance(0.06); // 0.11 s after the first text, 0.06 s after this one
    // The first text's window would have run out at 0.10 seconds. If its timer still counted, it
    // would lift the new throttle and let this text through.
    footer->updateProcessingStatus(std::nullopt, std::string("too-soon.mkv"));
    EXPECT_EQ(status->text(), "Scanning again.mkv");
    // 0.06 + 0.05 = 0.11 seconds after "again.mkv", so its own window is over.
    host.advance(0.05);
    footer->updateProcessingStatus(std::nullopt, std::string("later.mkv"));
    EXPECT_EQ(status->text(), "Scanning later.mkv");
}

TEST_F(HomeMediaFooter, SyncAloneKeepsTheLineAsItWas) {
    scanning(true);
    footer->updateProcessingStatus(std::nullopt, std::string("last.mkv"));
    host.advance(0.1);
    scanning(false);
    // With the scraper idle, a sync is now the only work. The library is still busy, so the line
    // is not hidden, and there is no new text to replace the old one.
    SyncEngine::shared().syncingItemCount_ = 1;
    footer->updateBottomState();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(indicator->isAnimating());
    footer->updateProcessingStatus(std::nullopt, std::nullopt);
    EXPECT_FALSE(status->isHidden());
    EXPECT_EQ(status->text(), "Scanning last.mkv");
}

TEST_F(HomeMediaFooter, Screenshot) {
    auto header = load<HomeMediaHeaderView>({0, 60, 390, 44});
    ASSERT_TRUE(header);
    header->nameLabel.lock()->setText("Recently Added");
    auto detail = load<MediaDetailHeaderView>({0, 120, 390, 44});
    ASSERT_TRUE(detail);
    detail->configure(MediaDetailType::tvEpisodes, "Season 2", std::vector<int64_t>{0, 1, 2},
                      std::optional<int64_t>(2));
    auto castHeader = load<MediaDetailHeaderView>({0, 170, 390, 44});
    ASSERT_TRUE(castHeader);
    castHeader->configure(MediaDetailType::casts, "", std::vector<int64_t>{}, std::nullopt);
    castHeader->viewAllBtn.lock()->setHidden(true);

    footer->showMediaTypeCount({{MediaType::Movie, 128}, {MediaType::TV, 24}, {MediaType::Video, 7}});
    SharedSettings::setLastCorvaneUpdateDate(Date(1.7e9));
    scanning(true);
    counts(120, 45);
    footer->updateBottomState();
    // Fills the first footer with "Scraping: 45 of 120 done, 75 left". It is not updated again
    // after scanning ends, so one picture shows a busy and an idle footer together.
    footer->updateProcessingStatus(std::nullopt, std::nullopt);
    auto idle = load<HomeMediaFooterView>({0, 420, 390, 104});
    ASSERT_TRUE(idle);
    idle->showMediaTypeCount({{MediaType::Movie, 128}, {MediaType::TV, 24}, {MediaType::Video, 7}});
    scanning(false);
    idle->updateBottomState();
    host.advance(0.2);
    // saveSnapshot returns an optional, and an empty one means that the picture was written.
    ASSERT_EQ(host.saveSnapshot(screenshotPath("home-section-views-light")), std::nullopt);
    host.setDarkAppearance(true);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("home-section-views-dark")), std::nullopt);

    // The season pull-down open.
    ASSERT_TRUE(host.tap(*detail->episodeBtn.lock()));
    host.advance(0.3);
    ASSERT_TRUE(UIMenuView::current());
    ASSERT_EQ(host.saveSnapshot(screenshotPath("home-season-menu-dark")), std::nullopt);
    // The open menu is reachable through a static accessor rather than owned by this test, so it
    // is closed before the test ends.
    UIMenuView::current()->dismiss();
}

} // namespace
