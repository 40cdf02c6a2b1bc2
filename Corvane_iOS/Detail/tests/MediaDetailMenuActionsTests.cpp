// The bar menu's downloads and watched marks, over the page's own download and watched
// operations: the sheets each page offers, the versions alert of a batch, and the ids sent.
#include "Corvane_iOS/Detail/tests/DetailActionsTestSupport.h"

#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIMenu.h"

namespace {

class DetailMenuActions : public DetailActionsTest {
protected:
    void TearDown() override {
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        DetailActionsTest::TearDown();
    }
    void run(const std::string& key) {
        const auto menu = page->moreMenu();
        for (const auto& a : menu->children)
            if (a->title == localized(key)) return a->perform();
        FAIL() << "no entry " << key;
    }
    std::shared_ptr<UIAlertController> sheet() {
        host->advance(0.6);
        return std::dynamic_pointer_cast<UIAlertController>(page->presentedViewController());
    }
    static std::vector<std::string> titles(const UIAlertController& sheet) {
        std::vector<std::string> out;
        for (const auto& a : sheet.actions()) out.push_back(a->title);
        return out;
    }
    void choose(const std::shared_ptr<UIAlertController>& s, const std::string& key) {
        ASSERT_TRUE(s);
        for (const auto& a : s->actions())
            if (a->title == localized(key)) {
                ASSERT_TRUE(host->tap(*s->buttonForAction(*a)));
                host->advance(0.6);
                return;
            }
        FAIL() << "no choice " << key;
    }
    std::vector<UUID> queued() const { return ScreenDownloads::mediaItemIDs(); }
};

} // namespace

TEST_F(DetailMenuActions, AMovieWithVersionsAsksWhichAndAVideoIsQueuedAtOnce) {
    open(library.tiles.at("movie"));
    run("Menu.Download");
    auto versions = sheet();
    ASSERT_TRUE(versions);
    EXPECT_EQ(versions->actions().size(), 4u); // three versions and cancel
    EXPECT_TRUE(queued().empty());
    page->dismiss(false);
    host->drain();

    open(library.tiles.at("video"));
    run("Menu.Download");
    ASSERT_TRUE(MainLoop::runUntil([&] { host->drain(); return queued().size() == 1; }, kDetailWait));
    EXPECT_EQ(queued().front(), library.itemIDs.at("holiday.mp4"));
    EXPECT_FALSE(page->presentedViewController());
}

TEST_F(DetailMenuActions, ASeasonBatchWithVersionsAsksFirstAndAnEmptyOneQueuesNothing) {
    open(library.tiles.at("S1E1"));
    run("Menu.Download");
    auto choices = sheet();
    ASSERT_TRUE(choices);
    // The page highlights its episode, so the selected episode is offered first.
    EXPECT_EQ(titles(*choices), (std::vector<std::string>{localized("MediaItemDetail.Download.SelectedEpisode"),
                                                          localized("MediaItemDetail.Download.UnwatchedEpisodes"),
                                                          localized("MediaItemDetail.Download.AllEpisodes"),
                                                          localized("MediaItemDetail.Download.Cancel")}));
    // S1E2 has two versions: the alert comes first, and cancelling it queues nothing.
    choose(choices, "MediaItemDetail.Download.AllEpisodes");
    ASSERT_TRUE(CXAlert::shared()->superview());
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("MediaItemDetail.DownloadVersionsAlert.Title"));
    CXAlert::shared()->cancelAction();
    host->advance(0.6);
    EXPECT_TRUE(queued().empty());
    // Confirmed, both files of the season are queued and the result is shown.
    run("Menu.Download");
    choose(sheet(), "MediaItemDetail.Download.AllEpisodes");
    CXAlert::shared()->confirmAction();
    ASSERT_TRUE(MainLoop::runUntil([&] { host->drain(); return queued().size() == 2; }, kDetailWait));
    ASSERT_TRUE(MainLoop::runUntil([] { return ProgressHUD::currentForm() == ProgressHUD::Form::success; }, kDetailWait));
    EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Added.Title"));
    ProgressHUD::dismiss();
    host->drain();

    // Every episode watched: nothing to queue, and no success shown for nothing.
    auto& episodes = *page->displayMediaItemDetail->tvInfo->seasonInfoList;
    for (auto& season : episodes)
        if (season.episodeInfoList)
            for (auto& e : *season.episodeInfoList)
                if (e.mediaItem) e.mediaItem->watched = true;
    run("Menu.Download");
    choose(sheet(), "MediaItemDetail.Download.UnwatchedEpisodes");
    ASSERT_TRUE(MainLoop::runUntil([] { return ProgressHUD::currentForm() == ProgressHUD::Form::failed; }, kDetailWait));
    EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Add.Failed"));
    EXPECT_EQ(queued().size(), 2u);
}

TEST_F(DetailMenuActions, WatchedMarksSendTheTitlesIds) {
    open(library.tiles.at("movie"));
    run("Menu.MarkAsWatched");
    host->drain();
    // A movie is marked at once, without a sheet.
    EXPECT_FALSE(page->presentedViewController());
    ASSERT_TRUE(MainLoop::runUntil([&] { host->drain(); return !trakt.empty(); }, kDetailWait));
    EXPECT_TRUE(trakt.back().watched);
    EXPECT_EQ(trakt.back().ids, std::vector<int64_t>{949});

    // The current season sends every episode's id, also of the episode without a file; one of
    // its files watched, the show has a mark to take away.
    ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress(
        {library.itemIDs.at("Harbor.Lights.S01E02.mkv")}, 1.0));
    open(library.tiles.at("S1E1"));
    const size_t before = trakt.size();
    std::vector<int64_t> expected;
    for (auto& season : *page->displayMediaItemDetail->tvInfo->seasonInfoList)
        if (season.seasonNumber == page->displayMediaItemDetail->currentSeasonNumber) {
            // An episode the library has no file of.
            auto bare = MediaItemTVEpisodeInfo::fromEpisodeNumber(9);
            bare.tmdbID = 710010199;
            season.episodeInfoList->push_back(bare);
            for (const auto& e : *season.episodeInfoList) expected.push_back(e.tmdbID);
        }
    ASSERT_GE(expected.size(), 3u);
    run("Menu.MarkAsUnwatched");
    auto choices = sheet();
    ASSERT_TRUE(choices);
    EXPECT_EQ(titles(*choices).back(), localized("Menu.Cancel"));
    choose(choices, "MediaItemDetail.MarkAsUnwatched.CurrentSeason");
    ASSERT_TRUE(MainLoop::runUntil([&] { host->drain(); return trakt.size() > before; }, kDetailWait));
    EXPECT_FALSE(trakt.back().watched);
    EXPECT_EQ(trakt.back().ids, expected);
}
