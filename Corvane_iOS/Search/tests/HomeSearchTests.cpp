// The search on the real store: what ending editing finds (names in several scripts, case and
// diacritics ignored, wildcard characters and quotes taken literally, hidden items never), one
// entry per show and collection, the switch to people, the header and empty views, the sort
// menu, older results never replacing newer ones, and what a tapped result opens.
#include "Corvane_iOS/Search/tests/SearchTestSupport.h"

#include "Platform/UIKit/UIApplication.h"

#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Corvane_iOS/Lists/MediaListVC.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

#include <future>

namespace {

using HomeSearch = SearchScreenTest;
using Names = std::set<std::string>;

TEST_F(HomeSearch, EndingEditingFindsNamesIgnoringCaseAndDiacriticsAndTakesWildcardsLiterally) {
    open();
    struct Case {
        const char* key;
        Names expected;
    };
    const std::vector<Case> cases = {
        {"CREME BRULEE", {"Crème Brûlée"}},
        {"千尋", {"千と千尋の神隠し"}},
        {"МОСКВА", {"Москва"}},
        {"heat.1995", {"Heat"}},                          // a file name
        {"harbor", {"Harbor Lights"}},                    // files and show name: the show once
        {"star voyage", {"Star Voyage"}},                 // its own name: the movie
        {"galaxy saga", {"Galaxy Saga Returns", "Galaxy Saga"}}, // own name and collection's
        {"%", {"100% Pure"}},
        {"5_", {}},
        {"0_5", {"50_50"}},
        {"'", {"Ocean's Eleven", "Wintersonne"}},        // and the local movie, by its original name
        {"\"", {}},
        {"archived reel", {}},                            // on a disabled source
        {"private screening", {}},                        // in a private folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        search(c.key);
        EXPECT_EQ(screen->searchKey, c.key);
        EXPECT_EQ(resultSet(), c.expected);
        EXPECT_EQ(results().size(), c.expected.size()) << "each title once";
        EXPECT_FALSE(screen->searchHeaderView->isHidden());
        if (c.expected.empty()) {
            EXPECT_TRUE(screen->listTableView->isShowingEmptyState());
            EXPECT_EQ(screen->listTableView->emptyStateView()->titleLabel()->text(),
                      localized("Home.Title.Corvane.Media.Empty"));
        } else {
            EXPECT_FALSE(screen->listTableView->isShowingEmptyState());
            EXPECT_EQ(screen->listTableView->numberOfRows(), static_cast<int>(c.expected.size()));
        }
    }
    // Names only the side files' records hold: the local movie's (and its original name) and the
    // local show's, diacritics ignored.
    for (const auto& [key, file] : std::vector<std::pair<std::string, UUID>>{
             {"WINTERSONNE", names.localMovieFile}, {"soleil d'hiver", names.localMovieFile},
             {"kustenwache", names.localShowFile}}) {
        SCOPED_TRACE(key);
        search(key);
        ASSERT_EQ(screen->searchMediaResults.size(), 1u);
        EXPECT_EQ(screen->searchMediaResults[0].mediaItemID, file);
    }

    search("galaxy saga");
    std::set<MediaType> types;
    for (const auto& item : screen->searchMediaResults) types.insert(item.type);
    EXPECT_EQ(types, (std::set<MediaType>{MediaType::Movie, MediaType::MovieCollection}));
    EXPECT_EQ(screen->searchType, CorvaneSearchType::media);
}

TEST_F(HomeSearch, OnlyPeopleMatchingSwitchesToThePeopleGridAndALaterKeyDoesNotSwitchBack) {
    open();
    search("ADA VALE");
    EXPECT_TRUE(screen->searchMediaResults.empty());
    EXPECT_EQ(people_(), std::vector<std::string>{"Ada Vale"});
    EXPECT_EQ(screen->searchType, CorvaneSearchType::casts);
    EXPECT_FALSE(screen->castsListCollectionView->isHidden());
    EXPECT_TRUE(screen->listDisplayTypeBtn->isHidden());
    EXPECT_EQ(screen->castsListCollectionView->visibleCells().size(), 1u);
    // Only the search type is offered while people show.
    auto menu = screen->editBtn->menu;
    ASSERT_TRUE(menu);
    EXPECT_EQ(actionTitles(*menu), (std::vector<std::string>{localized("Search.Type.Media"), localized("Search.Type.Casts")}));

    search("heat");
    EXPECT_FALSE(screen->searchMediaResults.empty());
    EXPECT_EQ(screen->searchType, CorvaneSearchType::casts) << "never back by itself";
    EXPECT_TRUE(screen->castsListCollectionView->isShowingEmptyState());
    EXPECT_EQ(screen->castsListCollectionView->emptyStateView()->titleLabel()->text(),
              localized("Home.Title.Corvane.Casts.Empty"));
    // Choosing the media kind shows the results already there, with no new search.
    auto media = action(*screen->editBtn->menu, "Search.Type.Media");
    ASSERT_TRUE(media);
    media->perform();
    EXPECT_EQ(screen->workInFlight(), 0);
    EXPECT_TRUE(screen->castsListCollectionView->isHidden());
    EXPECT_FALSE(screen->listDisplayTypeBtn->isHidden());
    EXPECT_TRUE(action(*screen->editBtn->menu, "Menu.Edit"));
}

TEST_F(HomeSearch, TypingAloneNeverSearchesAndComingBackRaisesTheKeyboardAgain) {
    open();
    EXPECT_TRUE(screen->searchTextField->isFirstResponder()) << "the keyboard is up on arrival";
    EXPECT_TRUE(screen->searchHeaderView->isHidden());
    host->type("heat");
    host->drain();
    EXPECT_EQ(screen->workInFlight(), 0);
    EXPECT_TRUE(screen->searchMediaResults.empty());
    EXPECT_EQ(screen->searchKey, "");
    // Return searches; it puts an on-screen keyboard away, and with none (the desktop) the
    // field keeps the focus for the next key.
    host->press(UIKey{UIKey::Code::returnKey});
    settle();
    EXPECT_EQ(screen->searchKey, "heat");
    EXPECT_TRUE(screen->searchTextField->isFirstResponder()) << "no keyboard to put away";
    UIApplication::shared().softwareKeyboardHeight = 300;
    host->press(UIKey{UIKey::Code::returnKey});
    settle();
    UIApplication::shared().softwareKeyboardHeight = 0;
    EXPECT_EQ(screen->searchKey, "heat");
    EXPECT_FALSE(screen->searchTextField->isFirstResponder()) << "the keyboard stayed up";
    const auto found = results();
    EXPECT_FALSE(found.empty());

    nav->pushViewController(std::make_shared<UIViewController>(), false);
    host->drain();
    nav->popViewController(false);
    host->drain();
    EXPECT_TRUE(screen->searchTextField->isFirstResponder());
    EXPECT_EQ(results(), found) << "the results stay";

    // An empty key: header hidden, and an empty view with neither text nor picture.
    search("");
    EXPECT_TRUE(screen->searchHeaderView->isHidden());
    auto blank = EmptyStateView::make();
    screen->emptyMediaResultView(*blank);
    EXPECT_EQ(blank->titleLabel()->text(), "");
    EXPECT_FALSE(blank->imageView()->image());
}

TEST_F(HomeSearch, TheSortMenuFlipsTheCurrentTypeAndStartsAnotherDescending) {
    open();
    search("clip");
    // Newest file first; a file without a date counts as now.
    ASSERT_EQ(results(), (std::vector<std::string>{"undated-clip.mp4", "downloaded-clip.mp4"}));
    auto sort = screen->editBtn->menu->menus.at(0);
    EXPECT_EQ(sort->title, localized("Menu.Sort"));
    EXPECT_EQ(sort->children.at(0)->imageName, "arrow.down");
    EXPECT_EQ(sort->children.at(0)->state, UIAction::State::on);
    sort->children.at(0)->perform();  // dateAdded again: ascending
    settle();
    EXPECT_EQ(CXSettings::mediaSortOrderType(), MediaSortOrderType::ascending);
    EXPECT_EQ(results(), (std::vector<std::string>{"downloaded-clip.mp4", "undated-clip.mp4"}));
    sort = screen->editBtn->menu->menus.at(0);
    EXPECT_EQ(sort->children.at(0)->imageName, "arrow.up") << "the edit button's menu shows the new state";

    sort->children.at(2)->perform();  // resourceName: descending
    settle();
    EXPECT_EQ(CXSettings::mediaSortType(), MediaSortType::resourceName);
    EXPECT_EQ(CXSettings::mediaSortOrderType(), MediaSortOrderType::descending);
    sort = screen->editBtn->menu->menus.at(0);
    EXPECT_EQ(sort->children.at(2)->state, UIAction::State::on);
    EXPECT_EQ(sort->children.at(0)->state, UIAction::State::off);
}

TEST_F(HomeSearch, AnOlderSortNeverReplacesANewerSearchsResults) {
    open();
    search("heat");
    std::promise<void> release;
    auto released = release.get_future().share();
    // The sort after "heat" was number 1; the next one, started by the sort menu, is held.
    HomeSearchVC::sortWillRun() = [released](uint64_t number) {
        if (number == 2) released.wait();
    };
    screen->chooseSortType(MediaSortType::resourceName);
    screen->searchTextField->becomeFirstResponder();
    screen->searchTextField->setText(std::string("alien"));
    screen->searchTextField->resignFirstResponder();
    ASSERT_TRUE(MainLoop::runUntil([&] { return resultSet() == Names{"Alien"}; }, kSearchWait));
    release.set_value();
    settle();
    EXPECT_EQ(resultSet(), Names{"Alien"}) << "the held sort of the older results is dropped";
    EXPECT_EQ(screen->listTableView->numberOfRows(), 1);
}

TEST_F(HomeSearch, ATappedShowOpensOnItsEpisodeToContinueAndAPersonOpensTheirList) {
    open();
    search("harbor");
    ASSERT_EQ(results(), std::vector<std::string>{"Harbor Lights"});
    auto cell = screen->listTableView->cellForRow(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(host->tap(*cell));
    host->advance(0.6);
    auto detail = std::dynamic_pointer_cast<MediaDetailVC>(nav->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->displayMediaItem);
    EXPECT_EQ(detail->displayMediaItem->type, MediaType::TVEpisode) << "the started episode";
    EXPECT_EQ(detail->displayMediaItem->episodeNumber, 2);
    EXPECT_EQ(detail->relatedDisplayItems, screen->searchMediaResults);
    ASSERT_TRUE(detail->relatedDisplayItemsTitle);
    EXPECT_NE(detail->relatedDisplayItemsTitle->find("harbor"), std::string::npos);
    nav->popViewController(false);
    host->drain();

    search("ada");
    ASSERT_EQ(screen->searchType, CorvaneSearchType::casts);
    screen->castsListCollectionView->layoutIfNeeded();
    auto tile = screen->castsListCollectionView->cellForItem(IndexPath(0, 0));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(host->tap(*tile));
    host->advance(0.6);
    auto list = std::dynamic_pointer_cast<MediaListVC>(nav->topViewController());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->person);
    EXPECT_EQ(list->person->name, std::optional<std::string>("Ada Vale"));
    EXPECT_FALSE(list->displayType);
}

TEST_F(HomeSearch, TheDisplayButtonSwitchesRowsAndTilesAndTheSharedSetting) {
    open();
    search("a");
    ASSERT_FALSE(HomeSearchVC::showsGrid());
    EXPECT_FALSE(screen->listTableView->isHidden());
    EXPECT_TRUE(screen->listCollectionView->isHidden());
    ASSERT_TRUE(host->tap(*screen->listDisplayTypeBtn));
    host->drain();
    EXPECT_TRUE(HomeSearchVC::showsGrid());
    EXPECT_EQ(CXSettings::mediaListDisplayType(), ListDisplayType::grid);
    EXPECT_TRUE(screen->listTableView->isHidden());
    EXPECT_FALSE(screen->listCollectionView->isHidden());
    screen->listCollectionView->layoutIfNeeded();
    EXPECT_EQ(screen->listCollectionView->visibleCells().empty(), screen->searchMediaResults.empty());
}

} // namespace
