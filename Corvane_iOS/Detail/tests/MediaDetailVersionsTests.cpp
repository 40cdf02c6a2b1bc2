// The version pull-down, the footer's file texts, downloads, and the notices the page follows
// (from whatever thread they are posted).
#include "Corvane_iOS/Detail/tests/DetailActionsTestSupport.h"

#include "Corvane_iOS/Home/MediaDetailBottomInfoView.h"
#include "Platform/UIKit/UIAlertController.h"

namespace {

using DetailVersions = DetailActionsTest;

TEST_F(DetailVersions, ThePullDownListsTheFilesWithTheChosenOneCheckedAndSwitchesTheHeader) {
    open(library.tiles.at("movie"));
    const auto heat = movieItem();
    ASSERT_EQ(heat.relatedMediaItemSources.size(), 3u);
    EXPECT_TRUE(visible(page->mediaSourceView));
    auto entries = versionEntries();
    ASSERT_EQ(entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->title, heat.relatedMediaItemSources[i].title.value_or(""));
        EXPECT_EQ(entries[i]->state == UIAction::State::on, heat.relatedMediaItemSources[i].mediaItemId == heat.id) << i;
    }
    auto button = page->mediaSourceBtn.lock();
    EXPECT_TRUE(button->showsMenuAsPrimaryAction);
    EXPECT_EQ(button->title(UIControlState::normal), heat.relatedMediaItemSources[0].title);
    EXPECT_EQ(shown(page->resolutionLabel), "1080P HDR");

    // The 720p drive file has been half watched: its progress and facts take over the header.
    ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({id("Heat.1995.720p.mkv")}, 0.4));
    chooseVersion(heat.relatedMediaItemSources[2].title.value_or(""));
    ASSERT_TRUE(page->selectedMediaItemSource);
    EXPECT_EQ(page->selectedMediaItemSource->mediaItemId, id("Heat.1995.720p.mkv"));
    EXPECT_EQ(shown(page->resolutionLabel), "720P");
    EXPECT_TRUE(visible(page->progressView));
    EXPECT_TRUE(page->mediaResumeable());
    entries = versionEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->state, UIAction::State::off);
    EXPECT_EQ(entries[2]->state, UIAction::State::on);
    EXPECT_EQ(page->mediaSourceBtn.lock()->title(UIControlState::normal), heat.relatedMediaItemSources[2].title);
    std::string file, detail;
    page->updateFileInfoText(file, detail);
    EXPECT_EQ(file, "Heat.1995.720p.mkv");
}

TEST_F(DetailVersions, EveryTapThatChangesTheShownItemForgetsTheChosenVersion) {
    open(library.tiles.at("S1E2"));
    ASSERT_EQ(versionEntries().size(), 2u);
    chooseVersion(versionEntries()[1]->title);
    ASSERT_TRUE(page->selectedMediaItemSource);
    // Another episode, which has one file: no pull-down and no version.
    tapTile(MediaDetailType::tvEpisodes, 0);
    EXPECT_FALSE(page->selectedMediaItemSource);
    EXPECT_FALSE(visible(page->mediaSourceView));
    // Back on the two-file episode: its own file is the chosen one again.
    tapTile(MediaDetailType::tvEpisodes, 1);
    ASSERT_TRUE(page->selectedMediaItemSource);
    EXPECT_EQ(page->selectedMediaItemSource->mediaItemId, id("Harbor.Lights.S01E02.mkv"));
    chooseVersion(versionEntries()[1]->title);
    page->selectSeason(2);
    settle();
    EXPECT_FALSE(page->selectedMediaItemSource);

    // A file of its own: hidden and nothing chosen.
    open(library.tiles.at("video"));
    EXPECT_FALSE(visible(page->mediaSourceView));
    EXPECT_FALSE(page->selectedMediaItemSource);
}

TEST_F(DetailVersions, TheFooterNamesTheFileItsFactsAndItsSource) {
    struct Case {
        std::string file; // the version shown
        std::string fileText;
        std::string detailText;
    };
    const std::string local = localized("File.Title.Local");
    const std::vector<Case> cases = {
        // A share: the real path; duration in hours and minutes, resolution, HDR, provider and
        // source. The scan stored a size of 0: its place stays a bare space.
        {"Heat.1995.1080p.mkv", "/media/Heat.1995.1080p.mkv", "1 hour, 30 minutes 1080P  HDR - NAS - Media"},
        // Dolby Vision wins over HDR.
        {"Heat.1995.2160p.mkv", "/media/Heat.1995.2160p.mkv", "1 hour, 30 minutes 2160P  Dolby Vision - NAS - Media"},
        // A drive by id without a real path: the file name; the size with its padded fraction.
        {"Heat.1995.720p.mkv", "Heat.1995.720p.mkv", "45 minutes 720P 1.50 GB - My Drive - Films"},
        // On the device: "Local" and the path, even with a real path; seconds below a minute.
        {"clip.mov", local + " - /clip.mov", "45 seconds 2 KB - This Device - Documents"},
        // Nothing known: no name, no facts, no source.
        {"bare", "--", ""},
    };
    open(library.tiles.at("movie"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MediaItemSource version;
        version.mediaItemId = id(c.file);
        page->selectedMediaItemSource = version;
        std::string file, detail;
        page->updateFileInfoText(file, detail);
        EXPECT_EQ(file, c.fileText);
        EXPECT_EQ(detail, c.detailText);
    }
    // The footer shows the same texts.
    page->selectedMediaItemSource.reset();
    page->refreshPage();
    settle();
    auto collection = page->contentCollectionView.lock();
    const int last = collection->numberOfSections() - 1;
    ASSERT_GE(last, 0);
    auto footer = std::dynamic_pointer_cast<MediaDetailBottomInfoView>(
        page->viewForSupplementaryElementOfKind(*collection, UICollectionElementKindSectionFooter, IndexPath{0, last}));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->fileNameLabel.lock()->text(), "/media/Heat.1995.1080p.mkv");

    // A collection page without a highlighted movie has no file to name.
    open(library.tiles.at("collection"));
    std::string file = "x", detail = "x";
    page->updateFileInfoText(file, detail);
    EXPECT_EQ(file, "");
    EXPECT_EQ(detail, "");
}

TEST_F(DetailVersions, TheDownloadSheetOffersEveryVersionAndShowsTheManagersAnswer) {
    open(library.tiles.at("movie"));
    const auto heat = movieItem();
    page->showDownloadOptions(heat);
    host->drain();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(page->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle, UIAlertController::Style::actionSheet);
    EXPECT_EQ(sheet->alertTitle, localized("Menu.Download"));
    const auto& actions = sheet->actions();
    ASSERT_EQ(actions.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(actions[i]->title, heat.relatedMediaItemSources[i].title.value_or(""));
    EXPECT_EQ(actions[3]->style, UIAlertAction::Style::cancel);
    sheet->loadViewIfNeeded();
    auto second = sheet->buttonForAction(*actions[1]);
    ASSERT_TRUE(second);
    second->sendActions(UIControlEvents::touchUpInside);
    ASSERT_TRUE(MainLoop::runUntil([&] { host->advance(0.1); return !page->presentedViewController(); }, kDetailWait));
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::currentForm() == ProgressHUD::Form::success; }, kDetailWait));
    EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Added.Title"));
    EXPECT_EQ(ScreenDownloads::mediaItemIDs(), std::vector<UUID>{heat.relatedMediaItemSources[1].mediaItemId});
    ProgressHUD::dismiss();
    host->drain();

    // A version no longer in the library: nothing is asked.
    ScreenDownloads::clear();
    page->downloadVersion(UUID());
    host->drain();
    EXPECT_TRUE(ScreenDownloads::mediaItemIDs().empty());
}

TEST_F(DetailVersions, ABatchDownloadSaysHowManyFilesWereNotQueued) {
    open(library.tiles.at("collection"));
    const auto movies = *page->displayMediaItemDetail->movieCollectionInfo->mediaItems;
    ASSERT_EQ(movies.size(), 3u);
    // The manager skips items whose account is gone; a batch whose first item is of the app's
    // own storage is refused whole, with its message.
    struct Case {
        std::string name;
        std::vector<MediaItem> items;
        ProgressHUD::Form form;
        std::string text;
        size_t queued;
    };
    auto orphaned = movies;
    orphaned[1].fileSourceProviderID = UUID();
    orphaned[2].fileSourceProviderID = UUID();
    auto local = movies;
    local[0].fileSourceProviderType = FileSourceProviderType::Local;
    const std::vector<Case> cases = {
        {"all", movies, ProgressHUD::Form::success, localized("DownloadCenter.Added.Title"), 3},
        {"some", orphaned, ProgressHUD::Form::error, fill("DownloadCenter.Added.Error", {2}), 1},
        {"none, with the manager's message", local, ProgressHUD::Form::error,
         localized("DownloadManager.UI.alert.FileExist"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenDownloads::clear();
        ProgressHUD::show();
        host->drain();
        ASSERT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::spinner);
        page->addDownloads(c.items);
        ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::currentForm() == c.form; }, kDetailWait));
        EXPECT_EQ(ProgressHUD::currentText(), c.text);
        EXPECT_EQ(ScreenDownloads::mediaItemIDs().size(), c.queued);
        ProgressHUD::dismiss();
        host->drain();
    }
}

TEST_F(DetailVersions, APlaylistChangeFromAnyThreadRefillsTheHeader) {
    open(library.tiles.at("movie"));
    EXPECT_FALSE(page->addPlaylistBtn.lock()->isSelected());
    auto playlist = LocalDBManager::shared().addPlaylist("Weekend");
    ASSERT_TRUE(playlist.ok() && *playlist);
    std::thread poster([&] {
        ASSERT_TRUE(LocalDBManager::shared().addToPlaylist({library.tiles.at("movie")}, **playlist));
        NotificationCenter::defaultCenter()->post(kPlaylistItemChanged);
    });
    poster.join();
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->addPlaylistBtn.lock()->isSelected(); }, kDetailWait));
}

TEST_F(DetailVersions, AMetadataChangeSwitchesToTheNewTileAndKeepsTheRelatedRowFreeOfDuplicates) {
    const auto alien = library.tiles.at("Alien");
    const auto video = library.tiles.at("video");
    const auto heat = library.tiles.at("movie");
    open(heat, {alien, heat, video});
    // The match editor made Heat's file the same title as the video: the row holds it once, in its place.
    auto matched = video;
    matched.title = "holiday (matched)";
    const int before = page->completedRefreshCount();
    std::thread([&] { NotificationCenter::defaultCenter()->post(kMediaMetadataChanged, nullptr, {{"object", std::any(matched)}}); })
        .join();
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->pendingLoadCount() > 0; }, kDetailWait));
    ASSERT_EQ(page->relatedDisplayItems.size(), 2u);
    EXPECT_EQ(page->relatedDisplayItems[0].title, alien.title);
    EXPECT_EQ(page->relatedDisplayItems[1].title, "holiday (matched)");
    EXPECT_EQ(page->displayMediaItem->title, "holiday (matched)");
    load();
    EXPECT_GT(page->completedRefreshCount(), before);
    EXPECT_EQ(page->displayMediaItemDetail->type, MediaType::Video);
    EXPECT_EQ(shown(page->mediaNameLabel), "holiday.mp4");

    // A new match that is no other entry replaces the page's own.
    auto renamed = alien;
    renamed.compareString = "something new";
    renamed.title = "Renamed";
    page->relatedDisplayItems = {alien, heat};
    page->displayMediaItem = alien;
    NotificationCenter::defaultCenter()->post(kMediaMetadataChanged, nullptr, {{"object", std::any(renamed)}});
    host->drain();
    ASSERT_EQ(page->relatedDisplayItems.size(), 2u);
    EXPECT_EQ(page->relatedDisplayItems[0].title, "Renamed");
    EXPECT_EQ(page->relatedDisplayItems[1].title, heat.title);
    load();

    // Without a tile under "object" nothing happens.
    NotificationCenter::defaultCenter()->post(kMediaMetadataChanged, nullptr, {{"object", std::any(std::string("x"))}});
    host->drain();
    EXPECT_EQ(page->pendingLoadCount(), 0);
    EXPECT_EQ(page->displayMediaItem->title, "Renamed");
}

TEST_F(DetailVersions, ThePlayStateFromAnyThreadIsReadOnTheMainQueueAndTheStoresNextEpisodePostIsIgnored) {
    open(library.tiles.at("S1E2"));
    // The store's own post after moving a show's next episode changes nothing.
    ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({id("Harbor.Lights.S01E02.mkv")}, 0.5));
    int before = page->completedRefreshCount();
    NotificationCenter::defaultCenter()->post(kRecentlyPlayedUpdated, nullptr,
                                              {{"isUpdateNextTVEpisodeProgress", std::any(true)}});
    host->drain();
    EXPECT_EQ(page->completedRefreshCount(), before);
    EXPECT_FALSE(visible(page->progressView)) << "the page must not have re-read the store";

    // Posted from another thread: the page re-reads and refreshes on the main queue.
    std::thread([] { NotificationCenter::defaultCenter()->post(kRecentlyPlayedUpdated); }).join();
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->completedRefreshCount() > before; }, kDetailWait));
    settle();
    EXPECT_TRUE(visible(page->progressView));

    // After playback from the page the highlight moves to the store's current episode, a second later.
    page->selectedEpisodeIndex = 0;
    tap(page->playBtn);
    ASSERT_TRUE(page->hasPlayedEpisode);
    before = page->completedRefreshCount();
    std::thread([] { NotificationCenter::defaultCenter()->post(kRecentlyPlayedUpdated); }).join();
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->selectedEpisodeIndex == 1; }, kDetailWait));
    host->drain();
    EXPECT_EQ(page->completedRefreshCount(), before) << "the refresh waits a second";
    host->advance(1.0);
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->completedRefreshCount() > before; }, kDetailWait));
    settle();
    EXPECT_EQ(selectedItems(MediaDetailType::tvEpisodes), std::vector<int>{1});
}

TEST_F(DetailVersions, ScreenshotsOfThePullDownAndAWatchedVersionInLightAndDark) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress(
            {id("Heat.1995.1080p.mkv"), id("Heat.1995.2160p.mkv"), id("Heat.1995.720p.mkv")}, 0));
        page.reset();
        nav.reset();
        host.reset();
        host = std::make_unique<HeadlessHost>();
        host->setDarkAppearance(dark);
        open(library.tiles.at("movie"));
        const auto heat = movieItem();
        chooseVersion(heat.relatedMediaItemSources[2].title.value_or(""));
        tap(page->addFlagBtn);
        ASSERT_TRUE(MainLoop::runUntil([&] { host->drain(); return visible(page->watchedStackView); }, kDetailWait));
        settle();
        // The whole header row fits: the watched button ends inside the page.
        auto flag = page->addFlagBtn.lock();
        EXPECT_LE(flag->convert(CGPoint{flag->bounds().maxX(), 0}, nullptr).x, page->view()->bounds().width());
        ASSERT_TRUE(host->tap(*page->mediaSourceBtn.lock()));
        host->drain();
        ASSERT_TRUE(UIMenuView::current());
        EXPECT_TRUE(UIMenuView::current()->row(heat.relatedMediaItemSources[2].title.value_or("")));
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(std::string("detail-phone-versions-") + (dark ? "dark" : "light")))
                         .has_value());
        host->press(UIKey{UIKey::Code::escape});
        host->drain();
        EXPECT_FALSE(UIMenuView::current());
    }
}

} // namespace
