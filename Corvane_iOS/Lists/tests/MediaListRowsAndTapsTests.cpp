// Rows and tiles of the list (progress only in recently played, one menu interaction per cell),
// the grid's columns on phone and tablet, taps opening the detail page
// (a show on its episode to continue; a season's list swapping itself and the page below), and
// select-all.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Corvane_iOS/SharedUI/PosterGridItemSize.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <set>

namespace {

using ListRows = ListScreenTest;

// Counts columns from the laid-out frames instead of asking the layout: items whose top equals
// that of the first item form the first row, and their distinct left edges are the columns.
TEST_F(ListRows, TheGridLaysOutItsColumnsOnPhoneAndTablet) {
    struct Case {
        const char* name;
        bool pad;
        CGSize window;
        size_t columns;
    };
    for (const auto& c : {Case{"phone", false, {390, 844}, 3}, Case{"tablet portrait", true, {820, 1180}, 6},
                          Case{"tablet landscape", true, {1180, 820}, 8}}) {
        SCOPED_TRACE(c.name);
        // The screens go before the host they are shown in. The host has to be built anew because
        // phone or tablet is fixed when it is constructed.
        list.reset();
        nav.reset();
        host.reset();
        host = c.pad ? std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, c.window) : std::make_unique<HeadlessHost>();
        UIScreen::main()->setBounds(c.window);
        open(MediaDisplayType::recentlyAdd);
        auto& grid = *list->listCollectionView;
        // There must be more items than columns, or the first row could be left partly empty and
        // the count come out too low: eight columns need at least nine items.
        ASSERT_GT(list->displayMediaItems.size(), c.columns);
        std::set<double> firstRow;
        const auto top = grid.frameForItem(IndexPath(0, 0));
        ASSERT_TRUE(top);
        for (size_t i = 0; i < list->displayMediaItems.size(); ++i)
            if (auto f = grid.frameForItem(IndexPath(static_cast<int>(i), 0)); f && f->minY() == top->minY())
                firstRow.insert(f->minX());
        EXPECT_EQ(firstRow.size(), c.columns);
        // The first item sits 20 points in from the left and from the top, on phone and tablet
        // alike.
        EXPECT_EQ(top->minX(), 20);
        EXPECT_EQ(top->minY(), 20);
    }
}

// Rows take the height the first item's row needs, measured on a row that is never shown (so
// it loads no cover): a shown row of that item fits the same height.
TEST_F(ListRows, RowsAreAsTallAsAShownRowOfTheFirstItemNeeds) {
    // Value 1 picks rows, so the table is the visible view and has cells to measure.
    writeListSettings({.mediaListDisplayType = int64_t{1}});
    open(MediaDisplayType::recentlyAdd);
    auto& table = *list->listTableView;
    ASSERT_FALSE(list->displayMediaItems.empty());
    auto first = std::dynamic_pointer_cast<MediaListCell>(table.cellForRow(IndexPath(0, 0)));
    ASSERT_TRUE(first);
    EXPECT_GT(table.rowHeight, 0);
    // The row is measured at the table's full width, because text may wrap differently at another
    // width and change the height. The zero height is no limit, only a value the measurement fills
    // in.
    EXPECT_EQ(table.rowHeight, first->sizeThatFits({table.bounds().width(), 0}).height);
    EXPECT_EQ(table.rectForRow(IndexPath(0, 0))->height(), table.rowHeight);
}

// Runs grid and rows through two modes. Recently added is the counter-check: its items may have
// progress of their own, yet their cells must be given 0 and keep the bar hidden.
TEST_F(ListRows, ProgressShowsOnlyInRecentlyPlayed) {
    for (bool grid : {true, false}) {
        writeListSettings({.mediaListDisplayType = int64_t{grid ? 0 : 1}});
        for (auto type : {MediaDisplayType::recentlyPlayed, MediaDisplayType::recentlyAdd}) {
            SCOPED_TRACE(std::string(grid ? "grid " : "list ") + title(type));
            open(type);
            int shown = 0, cells = 0;
            // A failed ASSERT in this lambda leaves only the lambda, and the loop goes on with the
            // next cell. The cell is then not counted, so cells holds just those that had a bar.
            auto check = [&](const std::shared_ptr<CXProgressBar>& bar, double progress, double itemProgress) {
                ASSERT_TRUE(bar);
                ++cells;
                // Both conditions are needed. An item at 0.4 shows its bar in recently played and
                // none in recently added; an item at 0 shows none in either.
                const bool expected = type == MediaDisplayType::recentlyPlayed && itemProgress > 0;
                EXPECT_EQ(!bar->isHidden(), expected);
                EXPECT_EQ(progress, type == MediaDisplayType::recentlyPlayed ? itemProgress : 0);
                if (!bar->isHidden()) ++shown;
            };
            if (grid) {
                for (const auto& c : list->listCollectionView->visibleCells()) {
                    auto tile = std::dynamic_pointer_cast<MediaGridCell>(c);
                    // The cell refers to its bar weakly, so lock() gives null once the bar is
                    // gone, and check fails on that first.
                    check(tile->progressIndicator.lock(), tile->progress, tile->displayMediaItem()->progress);
                }
            } else {
                for (const auto& c : list->listTableView->visibleCells()) {
                    auto row = std::dynamic_pointer_cast<MediaListCell>(c);
                    check(row->progressIndicator.lock(), row->progress, row->displayMediaItem()->progress);
                }
            }
            // Without visible cells the loops above would pass having checked nothing.
            EXPECT_GT(cells, 0);
            // Likewise, at least one played item must really show its bar, or the mode could hide
            // them all unnoticed.
            if (type == MediaDisplayType::recentlyPlayed) EXPECT_GT(shown, 0);
            nav->popViewController(false);
            host->drain();
        }
    }
}

// Decided: one interaction per row or tile however often it is reused.
TEST_F(ListRows, ACellKeepsOneMenuInteractionAcrossReloads) {
    for (bool grid : {true, false}) {
        SCOPED_TRACE(grid ? "grid" : "list");
        writeListSettings({.mediaListDisplayType = int64_t{grid ? 0 : 1}});
        open(MediaDisplayType::allMovies);
        // Each reload configures the visible cells again. If configuring added an interaction
        // every time, the count would climb past 1 here.
        for (int i = 0; i < 3; ++i) {
            list->loadDisplayMediaItems();
            waitForLoads();
        }
        if (grid)
            for (const auto& c : list->listCollectionView->visibleCells()) {
                auto tile = std::dynamic_pointer_cast<MediaGridCell>(c);
                EXPECT_EQ(UIContextMenuInteraction::interactions(*tile->mediaCoverImgView.lock()).size(), 1u);
                // The one interaction is the list's, and opens the tile's item menu.
                auto interaction = tile->menuInteraction.lock();
                ASSERT_TRUE(interaction);
                // The cast matters: a class with several bases can hold each at a different
                // address, so the list's pointer is first turned into the delegate type and then
                // compared.
                EXPECT_EQ(interaction->delegate().get(), static_cast<UIContextMenuInteractionDelegate*>(list.get()));
                const CGRect b = tile->mediaCoverImgView.lock()->bounds();
                // Opened at the middle of the cover, as a long press there would do.
                auto menu = interaction->open({b.midX(), b.midY()});
                ASSERT_TRUE(menu);
                EXPECT_EQ(menu->allActions().front()->title, localized("Menu.Play"));
            }
        else
            for (const auto& c : list->listTableView->visibleCells())
                EXPECT_EQ(UIContextMenuInteraction::interactions(*c->contentView()).size(), 1u);
        nav->popViewController(false);
        host->drain();
    }
}

// Follows a real tap through the host to the pushed page, then checks what the list handed over:
// the item, the related row with its title, and the mode it came from.
TEST_F(ListRows, ATapOpensTheDetailPageWithTheListAsRelatedRow) {
    struct Case {
        const char* name;
        bool grid;
        std::optional<MediaDisplayType> type;
        std::optional<MediaItemPersonInfo> person;
        std::string related;
    };
    // The related row is named after the mode, or after the person when the list has no mode.
    const Case cases[] = {
        {"grid of movies", true, MediaDisplayType::allMovies, std::nullopt, title(MediaDisplayType::allMovies)},
        {"rows of movies", false, MediaDisplayType::allMovies, std::nullopt, title(MediaDisplayType::allMovies)},
        {"a person's grid", true, std::nullopt, people.castMember, "Ada Vale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeListSettings({.mediaListDisplayType = int64_t{c.grid ? 0 : 1}});
        open(c.type, c.person);
        // Index 1 is tapped below, so that a page that simply took the first item would fail.
        ASSERT_GE(list->displayMediaItems.size(), 2u);
        // Tapped as the user would, on the second item.
        std::shared_ptr<UIView> cell = c.grid ? std::static_pointer_cast<UIView>(list->listCollectionView->cellForItem(IndexPath(1, 0)))
                                              : std::static_pointer_cast<UIView>(list->listTableView->cellForRow(IndexPath(1, 0)));
        // Cells exist only for index paths on screen, so this also requires the second item to be
        // visible.
        ASSERT_TRUE(cell);
        ASSERT_TRUE(host->tap(*cell));
        host->drain();
        auto detail = std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController());
        ASSERT_TRUE(detail);
        // The page lies on top of the list, which itself lies on one page below: three in all.
        EXPECT_EQ(nav->viewControllers().size(), 3u);
        ASSERT_TRUE(detail->displayMediaItem);
        const auto& tapped = list->displayMediaItems[1];
        // A show doesn't open as itself but on one of its episodes, so only the type can be
        // compared. Other items must arrive with their own ID.
        if (tapped.type == MediaType::TV) EXPECT_EQ(detail->displayMediaItem->type, MediaType::TVEpisode);
        else EXPECT_EQ(detail->displayMediaItem->mediaItemID, tapped.mediaItemID);
        EXPECT_EQ(detail->relatedDisplayItemsTitle, c.related);
        // The related row is the whole list in its shown order, with the tapped item still in it.
        EXPECT_EQ(titlesOf(detail->relatedDisplayItems), shownTitles());
        EXPECT_EQ(detail->fromDisplayType, c.type);
        EXPECT_EQ(detail->hidesBottomBarWhenPushed, c.grid) << "only a tile hides the tab bar";
        EXPECT_FALSE(list->listTableView->indexPathForSelectedRow()) << "the tapped row is deselected";
        // The first pop removes the detail page and the second the list, which leaves the bottom
        // page for the next case.
        nav->popViewController(false);
        nav->popViewController(false);
        host->drain();
    }
}

// Calls openDetail directly instead of tapping, so the show needn't be on screen. A show with an
// episode to continue opens on that episode; a fully watched one has none and opens on the show.
TEST_F(ListRows, AShowOpensOnItsEpisodeToContinueAndAWatchedShowOnItself) {
    open(MediaDisplayType::allTVShows);
    struct Case {
        const char* show;
        bool onEpisode;
    };
    for (auto c : {Case{"Harbor Lights", true}, Case{"Quiet Fields", false}}) {
        SCOPED_TRACE(c.show);
        const auto titles = shownTitles();
        const auto at = std::find(titles.begin(), titles.end(), c.show) - titles.begin();
        // When the title isn't found, find gives the end and the index equals the size, so the
        // test stops here before using it.
        ASSERT_LT(static_cast<size_t>(at), titles.size());
        list->openDetail(static_cast<size_t>(at), true);
        auto detail = std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController());
        ASSERT_TRUE(detail && detail->displayMediaItem);
        if (c.onEpisode) {
            EXPECT_EQ(detail->displayMediaItem->type, MediaType::TVEpisode);
            ASSERT_TRUE(detail->displayMediaItem->fileName);
            // Looking for the prefix at position 0 only is a starts-with test. It accepts an
            // episode of any season of this show and no other show's file.
            EXPECT_EQ(detail->displayMediaItem->fileName->rfind("Harbor.Lights.S", 0), 0u);
        } else {
            EXPECT_EQ(detail->displayMediaItem->type, MediaType::TV);
        }
        nav->popViewController(false);
        host->drain();
    }
}

// Builds the stack by hand as root, detail page, season list, because the swap depends on what
// lies directly below the list.
TEST_F(ListRows, ASeasonsListSwapsItselfAndThePageBelowForTheNewPage) {
    auto& h = hostOrPhone();
    auto root = std::make_shared<UIViewController>();
    nav = std::make_shared<UINavigationController>(root);
    h.setRoot(nav);
    // Registered before the storyboard is asked for the page, which it has to create from those
    // files.
    registerMediaDetailInterfaceFiles();
    auto firstPage = std::dynamic_pointer_cast<MediaDetailVC>(UIStoryboard::named("Home")->instantiateViewController("MediaDetailVC"));
    ASSERT_TRUE(firstPage);
    nav->pushViewController(firstPage, false);
    // A season's episodes as its detail page hands them over.
    std::vector<DisplayMediaItem> episodes;
    for (int e : {1, 2}) {
        DisplayMediaItem item;
        item.type = MediaType::TVEpisode;
        item.title = "Harbor Lights";
        item.seasonNumber = 1;
        item.episodeNumber = e;
        item.fileName = "Harbor.Lights.S01E0" + std::to_string(e) + ".mkv";
        // The ID comes from the library by file name, so the episodes point at real stored items;
        // at() throws if the name isn't there. The fixed "E0" suits single-digit episodes only.
        item.mediaItemID = library.itemIDs.at(*item.fileName);
        episodes.push_back(item);
    }
    // No mode, person or playlist: just the episodes and a title, which is how a season's list is
    // told apart here.
    list = std::make_shared<MediaListVC>(std::nullopt, std::nullopt, std::nullopt, std::nullopt, episodes,
                                         std::string("Season 1"));
    nav->pushViewController(list, false);
    waitForLoads();
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    // Before this the stack is root, first page, list. Opening an episode takes off the top two
    // and puts the new page there, so the count goes from 3 to 2 instead of up to 4.
    list->openDetail(0, false);
    host->drain();
    auto stack = nav->viewControllers();
    ASSERT_EQ(stack.size(), 2u) << "the list and the old page are both gone";
    EXPECT_EQ(stack.front(), root);
    auto page = std::dynamic_pointer_cast<MediaDetailVC>(stack.back());
    ASSERT_TRUE(page);
    // Must be a new page object, not the old one filled with another episode.
    EXPECT_NE(page, firstPage);
    // Unlike a page opened from a movie list, this one gets neither a related row title nor a mode
    // to refer back to.
    EXPECT_FALSE(page->relatedDisplayItemsTitle);
    EXPECT_FALSE(page->fromDisplayType);

    // Decided: with fewer than two pages on the stack the page is pushed.
    auto alone = std::make_shared<MediaListVC>(std::nullopt, std::nullopt, std::nullopt, std::nullopt, episodes,
                                               std::string("Season 1"));
    // The list is now the bottom page with nothing beneath it to swap out, so it stays and the
    // count goes from 1 to 2.
    nav = std::make_shared<UINavigationController>(alone);
    h.setRoot(nav);
    list = alone;
    waitForLoads();
    list->openDetail(0, false);
    host->drain();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->viewControllers().front(), alone);
}

// Walks the selection from one item to all to none, and checks that the count label, the bottom
// action and the select-all title follow at each stage.
TEST_F(ListRows, InEditModeTapsSelectAndSelectAllToggles) {
    for (bool grid : {true, false}) {
        SCOPED_TRACE(grid ? "grid" : "list");
        writeListSettings({.mediaListDisplayType = int64_t{grid ? 0 : 1}});
        open(MediaDisplayType::allMovies);
        // Edit mode has to be on before the tap, since the same tap would otherwise open the
        // detail page.
        list->beginEditingMode();
        host->drain();
        std::shared_ptr<UIView> cell = grid ? std::static_pointer_cast<UIView>(list->listCollectionView->cellForItem(IndexPath(0, 0)))
                                            : std::static_pointer_cast<UIView>(list->listTableView->cellForRow(IndexPath(0, 0)));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(host->tap(*cell));
        host->drain();
        EXPECT_EQ(nav->topViewController(), list) << "a tap in edit mode never opens the page";
        EXPECT_EQ(list->selectedDisplayMediaItems().size(), 1u);
        EXPECT_EQ(list->selectCountLabel()->text(), selectedCountText(1));
        EXPECT_TRUE(list->bottomActionItem()->isEnabled);
        // The title turns to deselect only when everything is selected, so this needs at least two
        // movies: with a single one, the tap above would already have selected all.
        EXPECT_EQ(list->selectAllItem()->title, localized("MenuEdit.SelectAll"));
        list->selectAllItem()->action();  // some selected: selects all
        EXPECT_EQ(list->selectedDisplayMediaItems().size(), list->displayMediaItems.size());
        EXPECT_EQ(list->selectAllItem()->title, localized("MenuEdit.DeselectAll"));
        list->selectAllItem()->action();  // all selected: none
        EXPECT_TRUE(list->selectedDisplayMediaItems().empty());
        // The bottom action is enabled only while something is selected, so it goes off again with
        // the last item.
        EXPECT_FALSE(list->bottomActionItem()->isEnabled);
        EXPECT_EQ(list->selectCountLabel()->text(), selectedCountText(0));
        // Ends edit mode before the list is popped, so the next round starts from a normal screen.
        list->doneEditingAction();
        nav->popViewController(false);
        host->drain();
    }
}

} // namespace
