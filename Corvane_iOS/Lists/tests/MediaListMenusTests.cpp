// The screen's menu: its entries per mode, the sort marks and arrows from the stored settings
// (absent, valid and out of range), choices stored and flipping, and the list or grid choice
// shared with every list opened later.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include "Platform/UIKit/UIBarButtonItem.h"

namespace {

using ListMenus = ListScreenTest;

// Looks up each key through localized and keeps the given order. Callers compare whole vectors of
// titles, so a changed order fails just as a missing entry does.
std::vector<std::string> keys(std::initializer_list<const char*> list) {
    std::vector<std::string> out;
    for (const char* k : list) out.push_back(localized(k));
    return out;
}

TEST_F(ListMenus, EachModeOffersItsEntries) {
    const auto sorts = keys({"MediaSort.DateAdded", "MediaSort.ReleaseDate", "MediaSort.ResourceName", "MediaSort.Rating"});
    const auto filters = keys({"Media.Filter.All", "Media.Filter.Movie", "Media.Filter.TV", "Media.Filter.Others"});
    const auto display = keys({"ListDisplayType.Grid.Title", "ListDisplayType.List.Title"});
    // Flattens the groups into one list of titles, one group after the other. For favourites that
    // is 1 edit + 4 sorts + 4 filters + 2 display entries, 11 titles; the playlist's delete entry
    // makes 12.
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const auto edit = keys({"Menu.Edit"});
    // A case with neither type nor person is a list that was simply handed its items.
    struct Case {
        const char* name;
        std::optional<MediaDisplayType> type;
        std::optional<MediaItemPersonInfo> person;
        std::vector<std::string> expected;
    };
    // Filters are expected only where the mode isn't already bound to one kind of media. The given
    // list has its own sort entries: three instead of four, by name first and without the date
    // added, so it can't reuse sorts.
    const std::vector<Case> cases = {
        {"all movies", MediaDisplayType::allMovies, std::nullopt, join({edit, sorts, display})},
        {"all shows", MediaDisplayType::allTVShows, std::nullopt, join({edit, sorts, display})},
        {"other videos", MediaDisplayType::others, std::nullopt, join({edit, sorts, display})},
        {"favourites", MediaDisplayType::favorite, std::nullopt, join({edit, sorts, filters, display})},
        {"recently played", MediaDisplayType::recentlyPlayed, std::nullopt, join({edit, sorts, filters, display})},
        {"a playlist", MediaDisplayType::playlists, std::nullopt,
         join({edit, sorts, filters, display, keys({"Menu.DeletePlaylist"})})},
        {"a person", std::nullopt, people.castMember, join({edit, sorts, filters, display})},
        {"a given list", std::nullopt, std::nullopt,
         join({edit, keys({"MediaSort.ResourceName", "MediaSort.ReleaseDate", "MediaSort.Rating"}), display})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Playlist> playlist;
        // An empty type never equals an enum value, so the person and given-list cases pass no
        // playlist here.
        if (c.type == MediaDisplayType::playlists) playlist = storedPlaylist("Weekend");
        open(c.type, c.person, std::nullopt, playlist, std::vector<DisplayMediaItem>{});
        // The bar's button carries the menu that the user opens.
        ASSERT_EQ(list->navigationItem.rightBarButtonItems.size(), 1u);
        // The assertion above returns from the test when the bar has no button, so front() is
        // never called on an empty vector.
        auto menu = list->navigationItem.rightBarButtonItems.front()->menu;
        ASSERT_TRUE(menu);
        EXPECT_EQ(actionTitles(*menu), c.expected);
        nav->popViewController(false);
        host->drain();
    }
}

// One list stays open for all cases. Each case writes the settings and then asks for the sort menu
// again, so the marks must come from what is stored when the menu is built, not from when the list
// was opened.
TEST_F(ListMenus, SortMarksAndArrowsFollowTheStoredSettings) {
    struct Case {
        const char* name;
        ListSettings settings;
        const char* marked;
        const char* arrow;
    };
    // Type and order fall back separately. Type 7 becomes the date added, and type -1 does too but
    // keeps its valid order 0, hence arrow.up. Order 5 beside the valid type 1 keeps the release
    // date and falls back to descending.
    const Case cases[] = {
        {"absent", {}, "MediaSort.DateAdded", "arrow.down"},
        {"rating ascending", {.mediaSortType = int64_t{3}, .mediaSortOrderType = int64_t{0}}, "MediaSort.Rating", "arrow.up"},
        {"type out of range", {.mediaSortType = int64_t{7}}, "MediaSort.DateAdded", "arrow.down"},
        {"order out of range", {.mediaSortType = int64_t{1}, .mediaSortOrderType = int64_t{5}}, "MediaSort.ReleaseDate",
         "arrow.down"},
        {"negative type", {.mediaSortType = int64_t{-1}, .mediaSortOrderType = int64_t{0}}, "MediaSort.DateAdded", "arrow.up"},
        {"not a number", {.mediaSortType = std::string("rating")}, "MediaSort.DateAdded", "arrow.down"},
    };
    open(MediaDisplayType::allMovies);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings a case leaves out must end up absent rather than carried over: "type out of
        // range" follows an ascending case and still expects arrow.down.
        writeListSettings(c.settings);
        auto menu = list->mediaSortMenu();
        for (const auto& a : menu->children) {
            // Checks both sides: the marked entry is on and has the arrow, while the others must
            // be off with an empty image name.
            const bool on = a->title == localized(c.marked);
            EXPECT_EQ(a->state == UIAction::State::on, on) << a->title;
            EXPECT_EQ(a->imageName, on ? std::string(c.arrow) : std::string()) << a->title;
        }
        // An inline menu shows its entries directly inside the parent menu instead of behind a
        // submenu.
        EXPECT_TRUE(menu->options & UIMenuOptions::displayInline);
    }
    // Nothing is rewritten until the user picks a sort.
    EXPECT_EQ(CXDefaults::object("mediaSortType"), std::optional<PropertyListValue>(std::string("rating")));
}

// Picking a sort other than the current one stores it with order 1, descending; picking the
// current one again swaps the order between 1 and 0.
TEST_F(ListMenus, ANewSortStartsDescendingAndTheSameOneFlips) {
    open(MediaDisplayType::allMovies);
    struct Step {
        const char* choose;
        int64_t type, order;
        const char* arrow;
    };
    // Each step builds on the one before, so the rows can't be reordered. Rating goes 3/1 then
    // 3/0; moving to the release date starts again at 1/1 instead of keeping the 0, and two more
    // picks give 1/0 and 1/1.
    const Step steps[] = {
        {"MediaSort.Rating", 3, 1, "arrow.down"},
        {"MediaSort.Rating", 3, 0, "arrow.up"},
        {"MediaSort.ReleaseDate", 1, 1, "arrow.down"},
        {"MediaSort.ReleaseDate", 1, 0, "arrow.up"},
        {"MediaSort.ReleaseDate", 1, 1, "arrow.down"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.choose);
        // Fetched again for each step, because a choice replaces the bar's menu and a menu kept
        // from earlier would carry old marks.
        auto menu = list->navigationItem.rightBarButtonItems.front()->menu;
        auto choice = action(*menu, s.choose);
        ASSERT_TRUE(choice);
        choice->perform();
        waitForLoads();
        // The default of -1 is no valid type or order, so a key that was never written can't pass
        // for a stored 0.
        EXPECT_EQ(CXDefaults::integer("mediaSortType", -1), s.type);
        EXPECT_EQ(CXDefaults::integer("mediaSortOrderType", -1), s.order);
        // The bar's menu was rebuilt with the new mark.
        auto rebuilt = action(*list->navigationItem.rightBarButtonItems.front()->menu, s.choose);
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt->state, UIAction::State::on);
        EXPECT_EQ(rebuilt->imageName, s.arrow);
    }
    // Rating descending read from the store, ascending: unrated last in both.
    action(*list->navigationItem.rightBarButtonItems.front()->menu, "MediaSort.Rating")->perform();
    waitForLoads();
    // The last step left the release date as the current sort, so picking the rating is a new
    // choice and not a flip: it lands on 3/1, with the best rated title first and the unrated one
    // at the end.
    EXPECT_EQ(shownTitles().front(), "Alien");
    EXPECT_EQ(shownTitles().back(), "Untitled Cut");
}

// The episode menu reads its own pair of keys and has other defaults: by name ascending, where the
// media menu starts with the date added descending. The numbers differ as well: the rating is type
// 2 here and 3 there.
TEST_F(ListMenus, EpisodeSortMarksFollowItsOwnSettings) {
    struct Case {
        const char* name;
        ListSettings settings;
        const char* marked;
        const char* arrow;
    };
    // With type 9 and order 4 both values fall back, giving the same mark and arrow as when
    // nothing is stored.
    const Case cases[] = {
        {"absent", {}, "MediaSort.ResourceName", "arrow.up"},
        {"rating descending", {.episodeSortType = int64_t{2}, .episodeSortOrderType = int64_t{1}}, "MediaSort.Rating", "arrow.down"},
        {"out of range", {.episodeSortType = int64_t{9}, .episodeSortOrderType = int64_t{4}}, "MediaSort.ResourceName",
         "arrow.up"},
    };
    open(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::vector<DisplayMediaItem>{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeListSettings(c.settings);
        auto menu = list->episodeSortMenu();
        for (const auto& a : menu->children) {
            const bool on = a->title == localized(c.marked);
            EXPECT_EQ(a->state == UIAction::State::on, on) << a->title;
            EXPECT_EQ(a->imageName, on ? std::string(c.arrow) : std::string()) << a->title;
        }
    }
}

// In both keys 0 means grid and 1 means rows; with neither stored the list opens as a grid.
TEST_F(ListMenus, TheListOrGridChoiceIsSharedWithListsOpenedLater) {
    struct Case {
        const char* name;
        ListSettings settings;
        bool grid;
    };
    // The older key speaks only when the newer one is absent or names no case.
    const Case cases[] = {
        {"absent", {}, true},
        {"list", {.mediaListDisplayType = int64_t{1}}, false},
        {"grid over an older list", {.mediaListDisplayType = int64_t{0}, .listDisplayType = int64_t{1}}, true},
        {"only the older key", {.listDisplayType = int64_t{1}}, false},
        {"out of range falls back", {.mediaListDisplayType = int64_t{4}, .listDisplayType = int64_t{1}}, false},
        {"out of range, older grid", {.mediaListDisplayType = int64_t{4}, .listDisplayType = int64_t{0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the list opens, since the cases check which view it starts with.
        writeListSettings(c.settings);
        open(MediaDisplayType::allMovies);
        // Both views exist in either mode, and exactly one of them may be visible.
        EXPECT_EQ(list->listCollectionView->isHidden(), !c.grid);
        EXPECT_EQ(list->listTableView->isHidden(), c.grid);
        auto menu = list->displayTypeMenu();
        // The grid entry comes first and the list entry second, the same order the bar's menu is
        // expected to have.
        EXPECT_EQ(menu->children[0]->state == UIAction::State::on, c.grid);
        EXPECT_EQ(menu->children[1]->state == UIAction::State::on, !c.grid);
        nav->popViewController(false);
        host->drain();
    }
    // Back to no stored choice, which means grid, so the rows seen below can only come from the
    // menu's action.
    writeListSettings({});
    open(MediaDisplayType::favorite);
    action(*list->navigationItem.rightBarButtonItems.front()->menu, "ListDisplayType.List.Title")->perform();
    EXPECT_FALSE(list->listTableView->isHidden());
    EXPECT_EQ(CXDefaults::integer("mediaListDisplayType", -1), 1);
    // Holds on to the first screen, because the next open puts a new one into list.
    auto first = list;
    // Opened in another mode than the one where the choice was made, which shows that the choice
    // isn't kept per mode.
    open(MediaDisplayType::allMovies);
    EXPECT_FALSE(list->listTableView->isHidden()) << "a list opened later shows rows too";
    EXPECT_TRUE(list->listCollectionView->isHidden());
    (void)first;
}

} // namespace
