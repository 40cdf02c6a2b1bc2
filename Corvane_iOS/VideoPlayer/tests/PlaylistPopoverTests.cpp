// The classic screen's play-list popover in the headless host: which list it shows, the check
// mark and the scroll to the playing entry, its size by orientation, and a pick handed over once.

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/Controls/PlaylistPopoverCell.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIPopoverPresentationController.h"

namespace {

std::vector<std::shared_ptr<FileObject>> files(int count) {
    std::vector<std::shared_ptr<FileObject>> list;
    for (int i = 0; i < count; ++i)
        list.push_back(std::make_shared<FileObject>(std::nullopt, "Episode " + std::to_string(i) + ".mkv",
                                                    "/Episode " + std::to_string(i) + ".mkv"));
    return list;
}

MediaServerItem serverItem(std::string id, std::string name) {
    MediaServerItem item;
    item.id = std::move(id);
    item.name = std::move(name);
    return item;
}

PlaylistPlayableMediaItem libraryEntry(const std::string& title) {
    PlaylistPlayableMediaItem entry;
    entry.mediaItemId = UUID();
    entry.title = title;
    return entry;
}

} // namespace

class PlaylistPopoverTest : public PanelTest {
protected:
    void TearDown() override {
        if (popover_ && popover_->presentingViewController()) popover_->dismiss(false);
        if (screenVC_ && screenVC_->presentingViewController()) screenVC_->dismiss(false);
        host_.advance(0.5);
        if (screenVC_) screenVC_->playerManager()->stop(false);
        host_.drain();
        popover_.reset();
        screenVC_.reset();
        PanelTest::TearDown();
    }
    // Presented from the host's root, as the screen presents it.
    void show(const std::shared_ptr<PlaylistPopoverVC>& popover) {
        popover_ = popover;
        popover->modalPresentationStyle = UIModalPresentationStyle::popover;
        if (auto controller = popover->popoverPresentationController()) {
            controller->permittedArrowDirections = 0;
            controller->sourceView = presenter_->view();
        }
        presenter_->present(popover, false);
        host_.advance(0.5);
    }
    struct Row {
        std::string text;
        bool marked;
    };
    std::vector<Row> rows(PlaylistPopoverVC& popover) {
        std::vector<Row> all;
        auto table = popover.tableView();
        for (int i = 0; i < table->numberOfRows(); ++i) {
            auto cell = std::dynamic_pointer_cast<PlaylistPopoverCell>(
                popover.cellForRowAt(*table, IndexPath::forRow(i, 0)));
            if (!cell) continue;
            all.push_back({cell->contentLabel.lock()->text(), !cell->checkMarkImgView.lock()->isHidden()});
        }
        return all;
    }

    std::shared_ptr<PlaylistPopoverVC> popover_;
    std::shared_ptr<VideoPlayerVC> screenVC_;
};

TEST_F(PlaylistPopoverTest, TheFirstListOfTwoOrMoreIsShownWithThePlayingEntryMarked) {
    auto popover = std::make_shared<PlaylistPopoverVC>();
    popover->playableMediaItemList = {libraryEntry("Only one")}; // a list of one is never shown
    popover->playableFileObjectList = files(3);
    popover->mediaServerItemList = {serverItem("a", "A"), serverItem("b", "B")};
    popover->selectedFileName = "Episode 1.mkv";
    popover->selectedMediaServerItemId = "b"; // not the active list: no mark from it
    show(popover);
    ASSERT_EQ(popover->currentSelectedIndex, 1);
    auto shown = rows(*popover);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Episode 0.mkv");
    EXPECT_FALSE(shown[0].marked);
    EXPECT_TRUE(shown[1].marked);
    EXPECT_FALSE(shown[2].marked);

    // With the library list long enough it takes over.
    popover->dismiss(false);
    host_.advance(0.5);
    auto second = libraryEntry("Second");
    popover->playableMediaItemList = {libraryEntry("First"), second};
    popover->selectedMediaItemId = second.mediaItemId;
    show(popover);
    EXPECT_EQ(popover->currentSelectedIndex, 1);
    shown = rows(*popover);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, "Second");
    EXPECT_TRUE(shown[1].marked);
}

TEST_F(PlaylistPopoverTest, NoRowsForShortListsAndNoMarkWithoutASelection) {
    auto popover = std::make_shared<PlaylistPopoverVC>();
    popover->playableFileObjectList = files(1);
    popover->selectedFileName = "Episode 0.mkv";
    show(popover);
    EXPECT_EQ(popover->tableView()->numberOfRows(), 0);
    EXPECT_FALSE(popover->currentSelectedIndex);

    popover->dismiss(false);
    host_.advance(0.5);
    popover->playableFileObjectList = files(30);
    popover->selectedFileName.reset();
    show(popover);
    EXPECT_FALSE(popover->currentSelectedIndex);
    for (const auto& row : rows(*popover)) EXPECT_FALSE(row.marked) << row.text;
    EXPECT_EQ(popover->tableView()->contentOffset().y, 0) << "nothing to scroll to";
}

TEST_F(PlaylistPopoverTest, MediaServerRowsNameEpisodesBySeriesSeasonAndNumber) {
    struct Case {
        std::optional<MediaServerItemType> type;
        std::optional<std::string> series;
        std::optional<int64_t> season, episode;
        std::string expected;
    } cases[] = {
        {MediaServerItemType::Episode, "Show", 1, 3, "Show " + PlayableMediaItem::seasonEpisodeText(1, 3) + " - Pilot"},
        {MediaServerItemType::Episode, "Show", 0, 2, "Show " + PlayableMediaItem::seasonEpisodeText(0, 2) + " - Pilot"},
        {MediaServerItemType::Episode, std::nullopt, 2, 5, " " + PlayableMediaItem::seasonEpisodeText(2, 5) + " - Pilot"},
        {MediaServerItemType::Episode, "Show", std::nullopt, 3, "Pilot"},
        {MediaServerItemType::Episode, "Show", -1, 3, "Pilot"},
        {MediaServerItemType::Movie, "Show", 1, 3, "Pilot"},
    };
    EXPECT_NE(PlayableMediaItem::seasonEpisodeText(0, 2), PlayableMediaItem::seasonEpisodeText(1, 2))
        << "specials read differently";
    for (const auto& c : cases) {
        auto item = serverItem("x", "Pilot");
        item.type = c.type;
        item.seriesName = c.series;
        item.parentIndexNumber = c.season;
        item.indexNumber = c.episode;
        EXPECT_EQ(PlaylistPopoverVC::mediaServerItemTitle(item), c.expected);
    }
}

TEST_F(PlaylistPopoverTest, SizedByOrientationAndScrolledToThePlayingRow) {
    auto popover = std::make_shared<PlaylistPopoverVC>();
    popover->playableFileObjectList = files(20);
    popover->selectedFileName = "Episode 15.mkv";
    show(popover); // the host's 1280 x 800 window is landscape
    host_.drain();
    EXPECT_EQ(popover->preferredContentSize.width, 250);
    EXPECT_EQ(popover->preferredContentSize.height, 260);
    auto table = popover->tableView();
    auto rect = table->rectForRow(IndexPath::forRow(15, 0));
    ASSERT_TRUE(rect);
    EXPECT_GT(table->contentOffset().y, 0);
    EXPECT_NEAR(rect->midY() - table->contentOffset().y, table->bounds().height() / 2, 1)
        << "the playing row sits in the middle";
    std::string path = screenshotPath("classic-playlist-popover");
    EXPECT_FALSE(host_.saveSnapshot(path).has_value()) << path;

    popover->dismiss(false);
    host_.advance(0.5);
    host_.resize({800, 1280});
    show(popover);
    host_.drain();
    EXPECT_EQ(popover->preferredContentSize.height, 400);

    // A short list is as tall as its rows; its rows replace the old ones even with no entry
    // matching the selection.
    popover->dismiss(false);
    host_.advance(0.5);
    popover->playableFileObjectList = files(2);
    show(popover);
    host_.drain();
    EXPECT_EQ(popover->tableView()->numberOfRows(), 2);
    EXPECT_FALSE(popover->currentSelectedIndex);
    EXPECT_LT(popover->preferredContentSize.height, 200);
    EXPECT_GT(popover->preferredContentSize.height, 60);
}

TEST_F(PlaylistPopoverTest, APickReachesTheScreenOnceAndIsMarkedNextTime) {
    screenVC_ = std::make_shared<VideoPlayerVC>();
    screenVC_->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    presenter_->present(screenVC_, false);
    host_.advance(0.3);
    auto manager = screenVC_->playerManager();
    manager->mediaServerItemList = {serverItem("e1", "One"), serverItem("e2", "Two"), serverItem("e3", "Three")};
    screenVC_->resetPlaylistPopover();
    auto popover = screenVC_->playlistPopoverVC();
    popover->mediaServerItemList = manager->mediaServerItemList;
    popover->selectedMediaServerItemId = "e1";

    auto tapRow = [&](int row) {
        auto cell = popover->tableView()->cellForRow(IndexPath::forRow(row, 0));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(host_.tap(*cell));
        host_.advance(0.6);
    };
    screenVC_->showPlaylistAction(*screenVC_->playlistBtn);
    host_.advance(0.5);
    ASSERT_EQ(screenVC_->presentedViewController(), popover);
    tapRow(0); // the playing one: only closes
    EXPECT_FALSE(popover->presentingViewController());
    EXPECT_EQ(manager->mediaServerItemList.size(), 3u) << "nothing started: a start resets the controller";
    EXPECT_EQ(popover->selectedMediaServerItemId, "e1");

    screenVC_->showPlaylistAction(*screenVC_->playlistBtn);
    host_.advance(0.5);
    tapRow(2);
    EXPECT_FALSE(popover->presentingViewController());
    EXPECT_TRUE(manager->mediaServerItemList.empty()) << "e3 started";
    EXPECT_TRUE(screenVC_->loadingIndicator->isAnimating());
    EXPECT_EQ(popover->selectedMediaServerItemId, "e3");
    EXPECT_EQ(popover->mediaServerItemList.size(), 3u);

    screenVC_->showPlaylistAction(*screenVC_->playlistBtn);
    host_.advance(0.5);
    EXPECT_EQ(popover->currentSelectedIndex, 2);
    auto shown = rows(*popover);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[2].marked);
    EXPECT_FALSE(shown[0].marked);

    screenVC_->resetPlaylistPopover();
    EXPECT_TRUE(popover->mediaServerItemList.empty());
    EXPECT_FALSE(popover->selectedMediaServerItemId);
    // The list's items have no server here: the start ends in its alert.
    EXPECT_TRUE(MainLoop::runUntil(
        [] { return CXAlert::shared()->superview() && CXAlert::shared()->messageLabel->text() ==
                                                          localized("Player.Playback.Failed.NotExist"); },
        30));
    CXAlert::shared()->dismiss();
}
