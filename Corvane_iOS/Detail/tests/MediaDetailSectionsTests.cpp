// The rows under the header: which rows each record gives, credits in their order, the row
// sizes, the footer, highlights, taps, the season pull-down and the lists they open.
#include "Corvane_iOS/Detail/tests/DetailPageTestSupport.h"

#include "Corvane_iOS/Home/MediaDetailHeaderView.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Platform/UIKit/UIScreen.h"

using DetailSections = DetailPageTest;

namespace {

// Row items are held as std::any, so this works only on a row of episodes: another type throws
// std::bad_any_cast, and an index past the end throws std::out_of_range.
MediaItemTVEpisodeInfo episodeAt(const MediaDetailTypeSection& row, size_t i) {
    return std::any_cast<MediaItemTVEpisodeInfo>(row.items.at(i));
}

} // namespace

// The lists are compared whole, so an extra row, a lacking row or a changed order fails. A related
// list adds its row at the end, and a video opened without one has no rows at all.
TEST_F(DetailSections, EachKindOfPageHasItsRowsInOrder) {
    auto collection = library.tiles.at("collection");
    const std::vector<DisplayMediaItem> related = {library.tiles.at("movie"), library.tiles.at("video")};
    struct Case {
        const char* name;
        DisplayMediaItem tile;
        std::vector<DisplayMediaItem> related;
        std::vector<MediaDetailType> rows;
    };
    const std::vector<Case> cases = {
        {"movie", library.tiles.at("movie"), {}, {MediaDetailType::casts}},
        {"movie from a row", library.tiles.at("movie"), related, {MediaDetailType::casts, MediaDetailType::relatedItems}},
        {"collection, nothing chosen", collection, {}, {MediaDetailType::collectionItems}},
        {"episode", library.tiles.at("S1E1"), related,
         {MediaDetailType::tvEpisodes, MediaDetailType::casts, MediaDetailType::relatedItems}},
        {"video", library.tiles.at("video"), {}, {}},
        {"video from a row", library.tiles.at("video"), related, {MediaDetailType::relatedItems}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.tile, c.related);
        EXPECT_EQ(rows(), c.rows);
    }
}

// The order is compared by name across the whole row. For the movie both directors lead, and the
// other credits are not grouped by job: Art Linson stands between two actors.
TEST_F(DetailSections, CreditsComeDirectorsFirstThenInTheirStoredOrder) {
    open(library.tiles.at("movie"));
    auto casts = row(MediaDetailType::casts);
    ASSERT_TRUE(casts);
    EXPECT_EQ(detailseed::names(casts->items),
              (std::vector<std::string>{"Michael Mann", "Second Director", "Al Pacino", "Art Linson", "Robert De Niro",
                                        "Writer One", "Novel Author", "Guest One"}));

    // An episode: its director, then the season's cast (not its producer), then the episode's others.
    open(library.tiles.at("S1E1"));
    // The row is fetched again because the page now shows another record.
    casts = row(MediaDetailType::casts);
    ASSERT_TRUE(casts);
    EXPECT_EQ(detailseed::names(casts->items),
              (std::vector<std::string>{"Episode Director 1.1", "Season Lead 1", "Guest 1.1"}));
}

TEST_F(DetailSections, ASeasonWithoutTheCurrentEpisodeShowsAllTheSeasonsCredits) {
    open(library.tiles.at("S1E1"));
    // No episode has number 99, and the index is cleared too, so nothing is highlighted after the
    // refresh. The season's producer, left out when an episode is highlighted, now appears, and
    // the episode's own director and guest do not.
    page->displayMediaItemDetail->currentEpisodeNumber = 99;
    page->selectedEpisodeIndex.reset();
    page->refreshPage();
    settle();
    auto casts = row(MediaDetailType::casts);
    ASSERT_TRUE(casts);
    EXPECT_EQ(detailseed::names(casts->items), (std::vector<std::string>{"Season Lead 1", "Season Producer 1"}));
    // No episode highlighted: the show page has no footer.
    auto collection = page->contentCollectionView.lock();
    // Section 1 is the credits row, the last one here, where the footer would sit if an episode
    // were highlighted.
    EXPECT_FALSE(collection->frameForSupplementaryElement(UICollectionElementKindSectionFooter, 1));
}

TEST_F(DetailSections, TheFooterSitsUnderTheLastRowOfMovieAndVideoPagesAndOfAHighlightedEpisode) {
    struct Case {
        const char* tile;
        std::vector<DisplayMediaItem> related;
    };
    const std::vector<DisplayMediaItem> related = {library.tiles.at("video")};
    // The video needs a related list, since without one it has no row to carry a footer. S1E1
    // comes twice because its last row moves: credits in section 1 without related items, the
    // related row in section 2 with them.
    for (const auto& c : {Case{"movie", {}}, Case{"video", related}, Case{"S1E1", {}}, Case{"S1E1", related}}) {
        SCOPED_TRACE(c.tile);
        open(library.tiles.at(c.tile), c.related);
        auto collection = page->contentCollectionView.lock();
        const int last = static_cast<int>(rows().size()) - 1;
        // A page without rows would give -1, so the test stops here before using it as a section.
        ASSERT_GE(last, 0);
        // Every section is asked, which shows both that the last row has the footer and that no
        // earlier row has one.
        for (int s = 0; s <= last; ++s)
            EXPECT_EQ(collection->frameForSupplementaryElement(UICollectionElementKindSectionFooter, s).has_value(),
                      s == last)
                << s;
        // The file texts are still empty: the footer is its fixed 60 points plus two empty lines.
        EXPECT_GE(collection->frameForSupplementaryElement(UICollectionElementKindSectionFooter, last)->height(), 60);
    }
}

TEST_F(DetailSections, TilesTakeTheirShareOfTheRowOnPhoneAndTablet) {
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        CGSize window, screen;
        // These count how many tiles fit the row width, so a larger number means a narrower tile.
        // In a collection view 390 points wide the row is 358: an episode tile is 358 / 2.4 =
        // 149.2 wide and 149.2 * 24 / 35 = 102.3 high, and a credit tile is 358 / 6 = 59.7 wide
        // and 113 high.
        double episodes, casts, related; // tiles per row width
    };
    const std::vector<Case> cases = {
        {"phone", UIUserInterfaceIdiom::phone, {390, 844}, {390, 844}, 2.4, 6, 4},
        {"tablet portrait", UIUserInterfaceIdiom::pad, {1024, 1366}, {1024, 1366}, 4.8, 12, 8},
        {"tablet landscape", UIUserInterfaceIdiom::pad, {1366, 1024}, {1366, 1024}, 6.4, 16, 10},
        // Half the width of a landscape screen is an upright window: the portrait counts, halved.
        {"tablet split half", UIUserInterfaceIdiom::pad, {683, 1024}, {1366, 1024}, 2.4, 6, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The idiom and window size are given when the host is created, so each case needs a new
        // host, with the old page released first.
        page.reset();
        nav.reset();
        host.reset();
        host = c.idiom == UIUserInterfaceIdiom::phone ? std::make_unique<HeadlessHost>(c.window)
                                                      : std::make_unique<HeadlessHost>(c.idiom, c.window);
        // Window and screen are set apart because they differ in the split case: a window 683
        // points wide on a screen of 1366.
        UIScreen::main()->setBounds(c.screen);
        open(library.tiles.at("S1E1"), {library.tiles.at("movie"), library.tiles.at("video")});
        auto collection = page->contentCollectionView.lock();
        // The 32 points are the 16 on each side of the row; the left one is checked through minX
        // below.
        const double rowWidth = collection->bounds().width() - 32;
        struct Row {
            MediaDetailType type;
            double perWidth, ratio;
        };
        for (auto r : {Row{MediaDetailType::tvEpisodes, c.episodes, 24.0 / 35}, Row{MediaDetailType::casts, c.casts, 125.0 / 66},
                       Row{MediaDetailType::relatedItems, c.related, 87.0 / 44}}) {
            // Only the first tile of each row is measured, as it alone starts at the left inset.
            auto frame = collection->frameForItem(IndexPath(0, sectionOf(r.type)));
            ASSERT_TRUE(frame);
            EXPECT_NEAR(frame->width(), rowWidth / r.perWidth, 0.5);
            EXPECT_NEAR(frame->height(), rowWidth / r.perWidth * r.ratio, 0.5);
            EXPECT_NEAR(frame->minX(), 16, 0.5);
        }
        // The collection view is as tall as its rows: the page scrolls, not the rows.
        EXPECT_NEAR(collection->frame().height(), page->collectionHeightConstraint->constant(), 0.5);
        // Without this check a collection view and a constraint that are both zero would pass as
        // equal.
        EXPECT_GT(collection->frame().height(), 0);
    }
    // The screen outlives this test, so the phone size is put back for the tests that follow.
    UIScreen::main()->setBounds({390, 844});
}

TEST_F(DetailSections, AnEpisodeTapMovesTheHighlightAndTheHeaderFollows) {
    open(library.tiles.at("S1E1"));
    auto episodes = row(MediaDetailType::tvEpisodes);
    ASSERT_TRUE(episodes);
    ASSERT_GE(episodes->items.size(), 2u);
    EXPECT_EQ(page->selectedEpisodeIndex, 0);
    // With braces this is a vector holding the single index 0, not an empty one; the comparison
    // therefore also fails if a second tile is selected.
    EXPECT_EQ(selectedItems(MediaDetailType::tvEpisodes), std::vector{0});
    auto collection = page->contentCollectionView.lock();
    collection->selectItemByUser(IndexPath(1, sectionOf(MediaDetailType::tvEpisodes)));
    settle();
    EXPECT_EQ(page->selectedEpisodeIndex, 1);
    // The page's own tile must change with the highlight, as the header and the credits are
    // checked against the new episode below.
    EXPECT_EQ(page->displayMediaItem->episodeNumber, episodeAt(*episodes, 1).episodeNumber);
    EXPECT_EQ(selectedItems(MediaDetailType::tvEpisodes), std::vector{1}) << "the highlight survives the reload";
    EXPECT_NE(shown(page->mediaNameLabel).find("Undertow"), std::string::npos);
    // The credits follow the highlighted episode.
    EXPECT_EQ(detailseed::names(row(MediaDetailType::casts)->items),
              (std::vector<std::string>{"Episode Director 1.2", "Season Lead 1", "Guest 1.2"}));
}

TEST_F(DetailSections, ARelatedTapSwitchesThePageInPlace) {
    const std::vector<DisplayMediaItem> related = {library.tiles.at("video"), library.tiles.at("movie"),
                                                   library.tiles.at("S1E1")};
    open(library.tiles.at("movie"), related);
    // The index is found from the list: the movie stands second among the related tiles, so it is
    // 1.
    EXPECT_EQ(page->selectedRelatedItemIndex, 1);
    EXPECT_EQ(selectedItems(MediaDetailType::relatedItems), std::vector{1});
    // Keeping the page pointer lets the test tell a page that changed its content from a new one
    // pushed on top.
    auto before = page;
    // The section is looked up and not fixed, because it depends on the record: the related row
    // follows the credits for the movie and stands alone for the video.
    page->contentCollectionView.lock()->selectItemByUser(IndexPath(0, sectionOf(MediaDetailType::relatedItems)));
    settle();
    EXPECT_EQ(nav->topViewController(), before) << "no new page";
    EXPECT_EQ(page->displayMediaItem->mediaItemID, library.tiles.at("video").mediaItemID);
    EXPECT_EQ(shown(page->mediaNameLabel), "holiday.mp4");
    EXPECT_EQ(rows(), std::vector{MediaDetailType::relatedItems});
    EXPECT_EQ(selectedItems(MediaDetailType::relatedItems), std::vector{0});

    // A related list without the shown item highlights nothing.
    open(library.tiles.at("movie"), {library.tiles.at("video")});
    // The movie is not in a list that holds only the video, so the index stays unset instead of
    // falling back to 0.
    EXPECT_FALSE(page->selectedRelatedItemIndex);
    EXPECT_TRUE(selectedItems(MediaDetailType::relatedItems).empty());
}

TEST_F(DetailSections, TheSeasonPullDownReloadsThePageWithThatSeason) {
    open(library.tiles.at("S1E1"));
    auto collection = page->contentCollectionView.lock();
    auto header = std::dynamic_pointer_cast<MediaDetailHeaderView>(
        collection->supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, sectionOf(MediaDetailType::tvEpisodes))));
    ASSERT_TRUE(header);
    ASSERT_TRUE(header->mediaDetailSelectSeasonAction);
    EXPECT_EQ(header->currentSeasonNumber, 1);
    // The header's action is called directly with the season number, as a choice in the pull-down
    // would do, without opening the menu.
    header->mediaDetailSelectSeasonAction(2);
    settle();
    EXPECT_EQ(page->displayMediaItem->seasonNumber, 2);
    // The tile and the loaded record each keep a season number, and both have to move to 2 or the
    // header and the rows would disagree.
    EXPECT_EQ(page->displayMediaItemDetail->currentSeasonNumber, 2);
    auto episodes = row(MediaDetailType::tvEpisodes);
    ASSERT_TRUE(episodes);
    std::vector<int64_t> numbers;
    for (size_t i = 0; i < episodes->items.size(); ++i) numbers.push_back(episodeAt(*episodes, i).episodeNumber);
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_NE(shown(page->mediaNameLabel).find(fill("Corvane.DisplayMediaItem.TVSeason.Detail", {2})), std::string::npos)
        << shown(page->mediaNameLabel);
    // The header is asked for again after the reload, so that the check reads the view now in the
    // collection and not the one held from before.
    auto again = std::dynamic_pointer_cast<MediaDetailHeaderView>(
        collection->supplementaryView(UICollectionElementKindSectionHeader, IndexPath(0, sectionOf(MediaDetailType::tvEpisodes))));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->currentSeasonNumber, 2);
}

TEST_F(DetailSections, ViewAllListsTheSeasonsEpisodesWithFilesUnderTheSeasonsTitle) {
    struct Case {
        const char* tile;
        std::string title;
        size_t withFiles;
    };
    // The last number is how many episodes of the season have files: two in season 1 and one among
    // the specials. Season 0 has a title text of its own, without a number.
    for (const auto& c : {Case{"S1E1", "Harbor Lights " + fill("Corvane.DisplayMediaItem.TVSeason.Detail", {1}), 2},
                          Case{"S0E1", "Harbor Lights " + localized("Corvane.DisplayMediaItem.TVSeason.Detail.Special"), 1}}) {
        SCOPED_TRACE(c.tile);
        open(library.tiles.at(c.tile));
        auto collection = page->contentCollectionView.lock();
        auto header = std::dynamic_pointer_cast<MediaDetailHeaderView>(collection->supplementaryView(
            UICollectionElementKindSectionHeader, IndexPath(0, sectionOf(MediaDetailType::tvEpisodes))));
        ASSERT_TRUE(header);
        ASSERT_TRUE(header->viewAllAction);
        header->viewAllAction();
        host->drain();
        auto list = std::dynamic_pointer_cast<MediaListVC>(nav->topViewController());
        ASSERT_TRUE(list);
        // The list must receive just a title and its items; the other inputs stay unset.
        EXPECT_FALSE(list->displayType);
        EXPECT_FALSE(list->person);
        EXPECT_FALSE(list->displayMediaItemGroup);
        EXPECT_FALSE(list->playlist);
        EXPECT_EQ(list->titleName, c.title);
        EXPECT_EQ(list->displayMediaItems.size(), c.withFiles);
        for (const auto& item : list->displayMediaItems) EXPECT_EQ(item.type, MediaType::TVEpisode);
        // The list is popped so that the next case starts with the page on top again.
        nav->popViewController(false);
        host->drain();
    }
}

TEST_F(DetailSections, ACastTapOpensThePersonsListAndACreditWithoutOneDoesNothing) {
    open(library.tiles.at("movie"));
    auto casts = row(MediaDetailType::casts);
    ASSERT_TRUE(casts);
    const int section = sectionOf(MediaDetailType::casts);
    // -1 marks a kind not found yet. The loop keeps the last index of each kind, and the two
    // checks after it stop the test if the movie lacks a credit with a person or one without.
    int withPerson = -1, without = -1;
    for (size_t i = 0; i < casts->items.size(); ++i) {
        const auto& credit = std::any_cast<const MediaItemCreditInfo&>(casts->items[i]);
        (credit.personInfo ? withPerson : without) = static_cast<int>(i);
    }
    ASSERT_GE(withPerson, 0);
    ASSERT_GE(without, 0);
    auto collection = page->contentCollectionView.lock();
    // The credit without a person is tapped first, while the page is on top; after the other tap
    // the list would cover it and this check would mean nothing.
    collection->selectItemByUser(IndexPath(without, section));
    host->drain();
    EXPECT_EQ(nav->topViewController(), page);
    collection->selectItemByUser(IndexPath(withPerson, section));
    host->drain();
    auto list = std::dynamic_pointer_cast<MediaListVC>(nav->topViewController());
    ASSERT_TRUE(list);
    // The person must be there before the name is read below, so a list opened without one ends
    // the test here.
    ASSERT_TRUE(list->person);
    EXPECT_EQ(list->person->name,
              std::any_cast<const MediaItemCreditInfo&>(casts->items[static_cast<size_t>(withPerson)]).name);
    EXPECT_FALSE(list->displayType);
    EXPECT_FALSE(list->titleName);
    // The list is given the person only and reads the works itself, off the main queue.
    ASSERT_TRUE(MainLoop::runUntil([&] { host->drain(); return !list->isLoading && list->loadsInFlight() == 0; },
                                   kDetailWait));
    EXPECT_FALSE(list->displayMediaItems.empty());
}

TEST_F(DetailSections, ASeasonChangeOrTapWithoutARecordDoesNothing) {
    // The tile is only pushed, without waiting for its load as the other tests do, which leaves
    // the page with a tile but no record.
    push(library.tiles.at("S1E1"));
    // The delayed load has not run: no record yet.
    ASSERT_FALSE(page->displayMediaItemDetail);
    // With no record the call must leave all as it was: the tile stays on season 1, no record
    // appears and no refresh is counted.
    page->selectSeason(2);
    host->drain();
    EXPECT_EQ(page->displayMediaItem->seasonNumber, 1);
    EXPECT_FALSE(page->displayMediaItemDetail);
    EXPECT_EQ(page->completedRefreshCount(), 0);
}
