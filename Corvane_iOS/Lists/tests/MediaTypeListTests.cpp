// The grid of playlists and groups on the seeded store: the five home rows' grids and their
// taps, the loading and empty states, tile sizes on phone and tablet windows, the playlist sort
// menu and its stored settings, new, rename and delete through the real store (and a refused
// write announcing nothing), and the tiles' context menu.
#include "Corvane_iOS/Lists/tests/ListScreenTestSupport.h"

#include "Corvane_iOS/Home/HomeMediaTypeCell.h"
#include "Corvane_iOS/Lists/MediaTypeListVC.h"
#include "Corvane_iOS/SharedUI/AddNewPlaylistAlert.h"
#include "Corvane_iOS/SharedUI/RenamePlaylistAlert.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/EmptyStateView.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIStoryboard.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>

namespace {

// Counts the playlist notices.
class PlaylistNotices {
public:
    // In Foundation's terms there is no object and no queue here: a notice from any sender counts,
    // and the block runs on the thread that posts it. That is why the counter is atomic.
    PlaylistNotices() {
        auto center = NotificationCenter::defaultCenter();
        guard_.emplace_back(center, center->addObserver(kPlaylistItemChanged, nullptr, nullptr,
                                                        [this](const Notification&) { ++count_; }));
    }
    int count() const { return count_; }

private:
    std::atomic<int> count_{0};
    // Declared after the counter on purpose: members are destroyed in reverse order, so the guard
    // goes before the number its block increments.
    std::vector<ObserverGuard> guard_;
};

// Adds the grid to the list fixture, with helpers that read the same names from three places: the
// grid's own items, the tiles on screen and the store. The tests compare these with each other.
// The sort settings are cleared before and after each test, because they outlive the grid and
// would change the order the next test sees.
class TypeGrid : public ListScreenTest {
protected:
    void SetUp() override {
        ListScreenTest::SetUp();
        clearSortSettings();
    }
    void TearDown() override {
        // A test's hook refers to that test's locals, which are gone by now, so it is dropped
        // before the main loop runs again.
        MediaTypeListVC::loadDidRead() = nullptr;
        // Loads still under way are waited for while the host and the store are in place. A test
        // that stopped early may have left some.
        if (grid) MainLoop::runUntil([&] { return grid->loadsInFlight() == 0; }, kListWait);
        // A tap on a tile pushes a list the base fixture did not open. It is handed over in `list`
        // before the base TearDown runs.
        if (auto pushed = std::dynamic_pointer_cast<MediaListVC>(nav ? nav->topViewController() : nullptr)) list = pushed;
        // A test that stops halfway leaves its alert in the window, so both kinds are looked for
        // and taken out. Without a host there is no window to search.
        if (auto alert = host ? findView<AddNewPlaylistAlert>(*host->window()) : nullptr) alert->removeFromSuperview();
        if (auto alert = host ? findView<RenamePlaylistAlert>(*host->window()) : nullptr) alert->removeFromSuperview();
        ProgressHUD::dismiss();
        clearSortSettings();
        ListScreenTest::TearDown();
        grid.reset();
    }
    // Storing nullopt leaves no value, which the grid takes as create date, newest first.
    static void clearSortSettings() {
        CXDefaults::set(std::nullopt, "playlistSortType");
        CXDefaults::set(std::nullopt, "playlistSortOrderType");
    }

    // The grid pushed over a root page as the home screen pushes it.
    std::shared_ptr<MediaTypeListVC> openGrid(MediaDisplayType type, bool waitForFirstLoad = true) {
        showRoot();
        // Comes before the lookup by name below, which needs the interface files to be registered.
        registerMediaTypeListInterfaceFiles();
        auto storyboard = UIStoryboard::named("MediaTypeListVC");
        // EXPECT and an early return, because the ASSERT macros cannot be used in a function that
        // returns a value. Callers get null when the storyboard or its controller is not there.
        EXPECT_TRUE(storyboard);
        grid = storyboard ? std::dynamic_pointer_cast<MediaTypeListVC>(storyboard->instantiateInitialViewController())
                          : nullptr;
        EXPECT_TRUE(grid);
        if (!grid) return nullptr;
        // Set before the push, since the push brings up the view and starts the first load, and
        // both depend on the type.
        grid->displayType = type;
        grid->hidesBottomBarWhenPushed = true;
        nav->pushViewController(grid, false);
        if (waitForFirstLoad) waitForGrid();
        return grid;
    }
    // Waits until no load is in flight and the first result has arrived, then lays out the view
    // and the collection view, so that cells and frames can be read at once. A timeout ends only
    // this helper: the calling test goes on after the recorded failure.
    void waitForGrid() {
        ASSERT_TRUE(MainLoop::runUntil([&] { return grid->loadsInFlight() == 0 && !grid->isLoading; }, kListWait));
        hostOrPhone().drain();
        grid->view()->layoutIfNeeded();
        grid->listCollectionView->layoutIfNeeded();
    }
    // Names from the grid's items, on screen or not. Each item is either a playlist or a group,
    // and `std::get` would throw for anything else.
    std::vector<std::string> shownNames() const {
        std::vector<std::string> out;
        for (const auto& e : grid->displayItems) {
            if (auto* p = std::get_if<Playlist>(&e)) out.push_back(p->name);
            else out.push_back(std::get<DisplayMediaItemGroup>(e).name);
        }
        return out;
    }
    // Names read from the labels of the tiles themselves. An item scrolled out of sight has no
    // cell and is skipped, so the result can be shorter than `shownNames()`.
    std::vector<std::string> tileNames() const {
        std::vector<std::string> out;
        for (int i = 0; i < static_cast<int>(grid->displayItems.size()); ++i)
            if (auto tile = std::dynamic_pointer_cast<HomeMediaTypeCell>(grid->listCollectionView->cellForItem(IndexPath(i, 0))))
                out.push_back(tile->typeNameLabel.lock()->text());
        return out;
    }
    // Null unless the bar has exactly one right item, so a second button would also show up as a
    // missing menu. Tests call this again after each change rather than keep the menu, because its
    // marks follow the settings.
    std::shared_ptr<UIMenu> barMenu() {
        if (grid->navigationItem.rightBarButtonItems.size() != 1) return nullptr;
        return grid->navigationItem.rightBarButtonItems.front()->menu;
    }
    // Opens the menu through the tile's interaction at the middle of the cell, with no touch
    // involved. Null means no cell on screen, not exactly one interaction, or an interaction that
    // offers no menu. The returned menu stays usable after its card is dismissed, so callers can
    // perform its actions.
    std::shared_ptr<UIMenu> longPressTile(int item) {
        auto cell = grid->listCollectionView->cellForItem(IndexPath(item, 0));
        if (!cell) return nullptr;
        auto interactions = UIContextMenuInteraction::interactions(*cell->contentView());
        if (interactions.size() != 1) return nullptr;
        const auto b = cell->contentView()->bounds();
        auto menu = interactions.front()->open({b.midX(), b.midY()});
        // The card shown for it would cover the grid.
        if (auto shown = UIMenuView::current()) shown->dismiss();
        hostOrPhone().advance(0.5);
        return menu;
    }
    // Asks the store directly, past the grid, for the order a test expects. Comparing with it
    // shows that the grid asked for the right sort, while the store's own order is checked only
    // where names are written out.
    std::vector<std::string> storedNames(PlaylistSortType type, PlaylistSortOrderType order) {
        std::vector<std::string> out;
        auto all = LocalDBManager::shared().fetchAllPlaylists(type, order, 0, true);
        EXPECT_TRUE(all.ok());
        if (all.ok())
            for (const auto& p : *all) out.push_back(p.name);
        return out;
    }
    // What the settings file on disk holds, as a fresh start of the app would read it.
    std::optional<int64_t> storedOnDisk(const std::string& key) {
        // Parses the file itself instead of asking the defaults object, whose answer could come
        // from memory and would not prove that the value was written. A file that does not parse
        // and a key that is not there both give nullopt.
        std::ifstream in(UserDefaults::standard()->filePath(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        auto plist = PropertyListSerialization::propertyList(Data(std::string_view(text)));
        if (!plist.ok()) return std::nullopt;
        const PropertyListValue* found = plist->find(key);
        return found ? found->integerValue() : std::nullopt;
    }

    std::shared_ptr<MediaTypeListVC> grid;
    PlaylistNotices notices;
};

TEST_F(TypeGrid, EachHomeRowOpensItsGridAndATapOpensThatList) {
    struct Case {
        MediaDisplayType type;
        const char* titleKey;
        std::optional<MediaGroupType> group;
    };
    // A case without a group is the playlists grid. For the others the group type is what the
    // store is asked for when the expected names are gathered.
    const Case cases[] = {
        {MediaDisplayType::playlists, "Home.Title.MediaType.Playlist", std::nullopt},
        {MediaDisplayType::byGenres, "Home.Title.MediaType.ByGenre", MediaGroupType::Genres},
        {MediaDisplayType::byRating, "Home.Title.MediaType.ByRating", MediaGroupType::Rating},
        {MediaDisplayType::byReleaseDate, "Home.Title.MediaType.ByReleaseDate", MediaGroupType::ReleaseDate},
        {MediaDisplayType::byCertification, "Home.Title.MediaType.ByCertification", MediaGroupType::Certification},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titleKey);
        openGrid(c.type);
        EXPECT_EQ(grid->title, localized(c.titleKey));
        std::vector<std::string> expected;
        if (c.group)
            for (const auto& g : LocalDBManager::shared().getDisplayMediaItemGroup(*c.group, 0, true))
                expected.push_back(g.name);
        else
            expected = library.playlists; // newest first with nothing stored
        // `expected.front()` is used further down, and two empty lists would compare equal without
        // showing anything.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(shownNames(), expected);
        // The seeded genres only have to be among the names, in any order. The certifications must
        // match the seeded list exactly, order included.
        if (c.type == MediaDisplayType::byGenres)
            for (const auto& genre : library.genres)
                EXPECT_NE(std::find(expected.begin(), expected.end(), genre), expected.end()) << genre;
        if (c.type == MediaDisplayType::byCertification) EXPECT_EQ(expected, library.certifications);
        // The tiles on screen show the names, in order.
        auto tiles = tileNames();
        ASSERT_FALSE(tiles.empty());
        // Only as many names are compared as there are tiles with a cell. With five tiles on
        // screen, for example, the first five expected names must match them.
        EXPECT_EQ(tiles, std::vector<std::string>(expected.begin(), expected.begin() + tiles.size()));
        // Only the playlists grid has a bar menu.
        EXPECT_EQ(barMenu() != nullptr, c.type == MediaDisplayType::playlists);
        EXPECT_FALSE(nav->isNavigationBarHidden());

        auto cell = grid->listCollectionView->cellForItem(IndexPath(0, 0));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(host->tap(*cell));
        host->drain();
        ASSERT_TRUE(MainLoop::runUntil([&] { return std::dynamic_pointer_cast<MediaListVC>(nav->topViewController()) != nullptr; },
                                       kListWait));
        list = std::dynamic_pointer_cast<MediaListVC>(nav->topViewController());
        EXPECT_EQ(list->displayType, c.type);
        EXPECT_TRUE(list->hidesBottomBarWhenPushed);
        // The pushed list gets either the group or the playlist of the tapped tile, never both.
        // The tap was on tile 0, so its name is the first expected one.
        if (c.group) {
            ASSERT_TRUE(list->displayMediaItemGroup);
            EXPECT_EQ(list->displayMediaItemGroup->name, expected.front());
            EXPECT_FALSE(list->playlist);
        } else {
            ASSERT_TRUE(list->playlist);
            EXPECT_EQ(list->playlist->name, expected.front());
            EXPECT_FALSE(list->displayMediaItemGroup);
        }
        waitForLoads();
        EXPECT_FALSE(list->displayMediaItems.empty()) << "the list of that tile has its items";
        // Back to the root before the next pass opens another grid, with the list let go as well
        // so that it does not stay alive behind it.
        nav->popViewController(false);
        host->drain();
        list.reset();
    }
}

TEST_F(TypeGrid, TheLoadingImageTurnsUntilTheFirstResultThenTheEmptyStateShows) {
    // With nothing in the store, the grid can go from the loading state only to the empty one.
    ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
    struct Case {
        MediaDisplayType type;
        const char* image;
        const char* titleKey;
    };
    const Case cases[] = {
        {MediaDisplayType::playlists, "ic_media_playlist_empty_ios", "Home.Title.Playlist.Empty"},
        {MediaDisplayType::byGenres, "ic_filesource_failed", "Home.Title.Corvane.Media.Empty"},
        {MediaDisplayType::byCertification, "ic_filesource_failed", "Home.Title.Corvane.Media.Empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        // The first result reaches the grid by way of the main queue, which has not run yet.
        openGrid(c.type, false);
        ASSERT_TRUE(grid->isLoading);
        // The same view serves both states. The pointer is kept, so the checks after the load are
        // made on the view that showed the loading image.
        auto empty = grid->listCollectionView->emptyStateView();
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->imageView()->image(), UIImage::named("ic_loading"));
        EXPECT_EQ(empty->detailLabel()->text(), localized("EmptyView.Loading"));
        EXPECT_EQ(empty->detailLabel()->font().pointSize, 13);
        auto spin = empty->imageView()->layer().animation("rotationAnimation");
        ASSERT_TRUE(spin);
        EXPECT_EQ(spin->duration, 2);
        // A quarter turn after half a second, half a turn after one.
        const double start = host->now();
        // One turn takes 2 seconds, so the matrix can be worked out: after 0.5 s the angle is 90
        // degrees, with a = cos 90 = 0 and b = 1 or -1 by direction, hence `fabs`. After 1 s it is
        // 180 degrees and a = -1. After 5 s it has made two and a half turns, so a is -1 again,
        // which a single turn that stopped would not give.
        const auto at = [&](double t) { return empty->imageView()->layer().presentation(start + t).transform; };
        EXPECT_NEAR(at(0.5).a, 0, 0.05);
        EXPECT_NEAR(std::fabs(at(0.5).b), 1, 0.05);
        EXPECT_NEAR(at(1).a, -1, 0.05);
        EXPECT_NEAR(at(5).a, -1, 0.05) << "it keeps turning";

        waitForGrid();
        EXPECT_TRUE(grid->displayItems.empty());
        EXPECT_FALSE(empty->isHidden());
        EXPECT_EQ(empty->imageView()->image(), UIImage::named(c.image));
        EXPECT_EQ(empty->titleLabel()->text(), localized(c.titleKey));
        EXPECT_EQ(empty->titleLabel()->font().pointSize, 16);
        EXPECT_EQ(empty->detailLabel()->text(), "");
        EXPECT_FALSE(empty->imageView()->layer().animation("rotationAnimation"));
        // A later load never brings the loading image back.
        grid->loadDisplayItems();
        // Checked before the main queue runs, while the new load is still under way, and once more
        // by its end nothing may have changed.
        EXPECT_EQ(empty->imageView()->image(), UIImage::named(c.image));
        waitForGrid();
        nav->popViewController(false);
        host->drain();
    }
}

TEST_F(TypeGrid, TileSizesFollowTheDeviceTheWindowAndTheOrientation) {
    struct Rule {
        const char* name;
        bool window, tablet, landscape;
        double w, s, grid;
        double width;
    };
    // The widths fit a margin of 16 at each side and 12 between tiles, rounded down. One tile at
    // 390: 390 - 32 = 358. Two at 820: (820 - 32 - 12) / 2 = 388. Three at 1180: (1180 - 32 - 24)
    // / 3 = 374.67, so 374. In landscape, 590 of 1180 is exactly half and still gets two tiles of
    // 273, while 589 gets one of 557.
    const Rule rules[] = {
        {"no window", false, true, true, 1180, 1180, 1180, 0},
        {"phone", true, false, false, 390, 390, 390, 358},
        {"phone landscape", true, false, true, 844, 844, 844, 812},
        {"tablet full portrait", true, true, false, 820, 820, 820, 388},
        {"tablet full landscape", true, true, true, 1180, 1180, 1180, 374},
        {"tablet wide window portrait", true, true, false, 700, 1180, 700, 668},
        {"tablet wide window landscape", true, true, true, 700, 1180, 700, 328},
        {"tablet half window", true, true, true, 590, 1180, 590, 273},
        {"tablet below half", true, true, true, 589, 1180, 589, 557},
        {"tablet narrow window", true, true, true, 400, 1180, 400, 368},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(r.name);
        const auto size = MediaTypeListVC::tileSize(r.window, r.tablet, r.landscape, r.w, r.s, r.grid);
        EXPECT_EQ(size.width, r.width);
        // A tile is a third as high as it is wide, so without a window both sides are 0.
        EXPECT_DOUBLE_EQ(size.height, r.width / 3);
    }

    // On screen: the tiles of a row, in phone and tablet windows and after a turn.
    struct Live {
        const char* name;
        bool tablet;
        CGSize window, screen;
        size_t perRow;
        double width;
    };
    // The last entry has a landscape screen but a window of 700 by 820, taller than it is wide. It
    // gets the single tile of 668 from the portrait rule above, not the 328 of the landscape one.
    const Live lives[] = {
        {"phone", false, {390, 844}, {390, 844}, 1, 358},
        {"tablet full portrait", true, {820, 1180}, {820, 1180}, 2, 388},
        {"tablet full landscape", true, {1180, 820}, {1180, 820}, 3, 374},
        {"tablet narrower window", true, {700, 820}, {1180, 820}, 1, 668},
    };
    // Counts the tiles in the top row: those level with tile 0, by their distinct left edges. It
    // reads frames rather than cells, so the layout has to be up to date.
    auto firstRow = [&] {
        std::set<double> xs;
        auto& cv = *grid->listCollectionView;
        const auto top = cv.frameForItem(IndexPath(0, 0));
        for (int i = 0; i < static_cast<int>(grid->displayItems.size()); ++i)
            if (auto f = cv.frameForItem(IndexPath(i, 0)); f && top && f->minY() == top->minY()) xs.insert(f->minX());
        return xs.size();
    };
    for (const auto& l : lives) {
        SCOPED_TRACE(l.name);
        // The grid and its navigation go before the host they were shown in, and the new host is
        // built only after the old one is gone.
        grid.reset();
        nav.reset();
        host.reset();
        host = l.tablet ? std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, l.window) : std::make_unique<HeadlessHost>();
        UIScreen::main()->setBounds(l.screen);
        openGrid(MediaDisplayType::byGenres);
        // A row holds three tiles at most here, so with four or more items the count in the first
        // row is set by the width and not by a lack of items.
        ASSERT_GE(grid->displayItems.size(), 4u);
        const auto first = grid->listCollectionView->frameForItem(IndexPath(0, 0));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->width(), l.width);
        EXPECT_DOUBLE_EQ(first->height(), l.width / 3);
        EXPECT_EQ(first->minX(), 16);
        EXPECT_EQ(first->minY(), 12);
        EXPECT_EQ(firstRow(), l.perRow);
    }

    // A turned tablet in full screen goes from two tiles a row to three.
    grid.reset();
    nav.reset();
    host.reset();
    host = std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, CGSize{820, 1180});
    UIScreen::main()->setBounds({820, 1180});
    openGrid(MediaDisplayType::playlists);
    // Three playlists are just enough to fill the row of three expected after the turn.
    ASSERT_EQ(grid->displayItems.size(), 3u);
    EXPECT_EQ(firstRow(), 2u);
    // The screen turns with the device, and the window follows it.
    UIScreen::main()->setBounds({1180, 820});
    host->rotate();
    host->drain();
    // The turn changes the width, and the frames read next are right only after a new layout.
    grid->view()->layoutIfNeeded();
    grid->listCollectionView->layoutIfNeeded();
    EXPECT_EQ(firstRow(), 3u);
    EXPECT_EQ(grid->listCollectionView->frameForItem(IndexPath(0, 0))->width(), 374);
}

TEST_F(TypeGrid, TheSortMenuFollowsTheStoredSettings) {
    struct Case {
        const char* name;
        std::optional<int64_t> type, order;
        const char* marked;
        const char* arrow;
        PlaylistSortType fetchType;
        PlaylistSortOrderType fetchOrder;
    };
    using enum PlaylistSortType;
    // The stored numbers are 0 for create date, 1 for update date and 2 for name, and 7 or -1
    // count as create date. For the order, 0 is ascending, while 5 and no value at all both come
    // out as descending. A bad type does not affect the order: 7 with 0 is still ascending.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, "PlaylistSort.CreateDate", "arrow.down", createDate,
         PlaylistSortOrderType::descending},
        {"name ascending", 2, 0, "PlaylistSort.Name", "arrow.up", name, PlaylistSortOrderType::ascending},
        {"update date, order 5", 1, 5, "PlaylistSort.UpdateDate", "arrow.down", updateDate,
         PlaylistSortOrderType::descending},
        {"type 7 counts as create date", 7, 0, "PlaylistSort.CreateDate", "arrow.up", createDate,
         PlaylistSortOrderType::ascending},
        {"negative type", -1, std::nullopt, "PlaylistSort.CreateDate", "arrow.down", createDate,
         PlaylistSortOrderType::descending},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the grid opens, as settings left by an earlier run would be.
        CXDefaults::set(c.type, "playlistSortType");
        CXDefaults::set(c.order, "playlistSortOrderType");
        openGrid(MediaDisplayType::playlists);
        auto menu = barMenu();
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->children.size(), 1u);
        EXPECT_EQ(menu->children.front()->title, localized("Menu.NewPlaylist"));
        ASSERT_EQ(menu->menus.size(), 1u);
        const auto& sort = *menu->menus.front();
        EXPECT_EQ(sort.title, localized("Menu.Sort"));
        EXPECT_TRUE(sort.options & UIMenuOptions::displayInline);
        EXPECT_EQ(actionTitles(sort), (std::vector<std::string>{localized("PlaylistSort.CreateDate"),
                                                                 localized("PlaylistSort.UpdateDate"),
                                                                 localized("PlaylistSort.Name"),
                                                                 localized("PlaylistSort.Count")}));
        // Exactly the expected entry is on and carries the arrow. The others must be off and have
        // no image, so a mark left on a second entry fails too.
        for (const auto& a : sort.children) {
            const bool marked = a->title == localized(c.marked);
            EXPECT_EQ(a->state == UIAction::State::on, marked) << a->title;
            EXPECT_EQ(a->imageName, marked ? c.arrow : "") << a->title;
        }
        EXPECT_EQ(shownNames(), storedNames(c.fetchType, c.fetchOrder));
        nav->popViewController(false);
        host->drain();
    }
}

TEST_F(TypeGrid, ChoosingASortFlipsOrSwitchesAndSurvivesARestart) {
    openGrid(MediaDisplayType::playlists);
    // Fetches the menu afresh for each choice and waits for the reload it sets off. The ASSERT
    // inside leaves only the lambda, not the test.
    auto choose = [&](const char* key) {
        auto entry = action(*barMenu(), key);
        ASSERT_TRUE(entry) << key;
        entry->perform();
        waitForGrid();
    };
    // Title and arrow of the first entry that is on, or two empty strings when none is.
    auto marked = [&]() -> std::pair<std::string, std::string> {
        for (const auto& a : barMenu()->menus.front()->children)
            if (a->state == UIAction::State::on) return {a->title, a->imageName};
        return {};
    };
    struct Step {
        const char* choose;
        int64_t type, order;
        const char* arrow;
        PlaylistSortType fetchType;
        PlaylistSortOrderType fetchOrder;
    };
    using enum PlaylistSortType;
    using enum PlaylistSortOrderType;
    // Each step starts from what the one before it left, so their order matters. Nothing stored
    // means create date descending, so choosing create date first gives 0 and 0. Name ascending
    // comes just before update date, which shows that a switch starts at descending instead of
    // taking over the old order.
    const Step steps[] = {
        // The marked entry, chosen: its order flips each time.
        {"PlaylistSort.CreateDate", 0, 0, "arrow.up", createDate, ascending},
        {"PlaylistSort.CreateDate", 0, 1, "arrow.down", createDate, descending},
        // Another entry: marked with the down arrow, newest (here: last in the alphabet) first.
        {"PlaylistSort.Name", 2, 1, "arrow.down", name, descending},
        {"PlaylistSort.Name", 2, 0, "arrow.up", name, ascending},
        {"PlaylistSort.UpdateDate", 1, 1, "arrow.down", updateDate, descending},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.choose) + " " + s.arrow);
        choose(s.choose);
        EXPECT_EQ(marked(), (std::pair<std::string, std::string>{localized(s.choose), s.arrow}));
        EXPECT_EQ(CXDefaults::optionalInteger("playlistSortType"), s.type);
        EXPECT_EQ(CXDefaults::optionalInteger("playlistSortOrderType"), s.order);
        // Written through to the file, so the next start reads the same.
        EXPECT_EQ(storedOnDisk("playlistSortType"), s.type);
        EXPECT_EQ(storedOnDisk("playlistSortOrderType"), s.order);
        EXPECT_EQ(shownNames(), storedNames(s.fetchType, s.fetchOrder));
    }
    // The one place here where the names are written out, so the store's own order is checked and
    // not merely compared with itself.
    EXPECT_EQ(storedNames(name, descending), (std::vector<std::string>{"Weekend", "Home Videos", "Empty"}));
    // A stored type out of range is marked as create date, so choosing that entry flips its arrow.
    for (int64_t order : {0, 1}) {
        // Starting from 9 and 0, the choice stores 0 and 1. Starting from 9 and 1, it stores 0 and
        // 0. The out-of-range type is replaced by a real one, and the order flips as it does for
        // an entry already marked.
        CXDefaults::set(int64_t{9}, "playlistSortType");
        CXDefaults::set(order, "playlistSortOrderType");
        choose("PlaylistSort.CreateDate");
        EXPECT_EQ(CXDefaults::optionalInteger("playlistSortType"), 0);
        EXPECT_EQ(CXDefaults::optionalInteger("playlistSortOrderType"), 1 - order);
        EXPECT_EQ(shownNames(), storedNames(PlaylistSortType::createDate, order == 0 ? PlaylistSortOrderType::descending
                                                                                     : PlaylistSortOrderType::ascending));
    }
    // Sorting announces nothing.
    EXPECT_EQ(notices.count(), 0);
}

// The fault: the list was replaced on the global queue while the grid read it on the main one.
TEST_F(TypeGrid, ALoadReplacesTheListOnlyOnTheMainQueueWithTheReload) {
    openGrid(MediaDisplayType::playlists);
    const auto before = shownNames();
    ASSERT_EQ(before, library.playlists);
    std::atomic<bool> read{false};
    // The hook tells the test that the store has been read. It may run on another thread than the
    // test's, hence the atomic flag.
    MediaTypeListVC::loadDidRead() = [&] { read = true; };
    // Name ascending, which gives the alphabetical order expected at the end.
    CXDefaults::set(int64_t{2}, "playlistSortType");
    CXDefaults::set(int64_t{0}, "playlistSortOrderType");
    grid->loadDisplayItems();
    // Waits for the read without running the main queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(kListWait));
    while (!read && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(read);
    // The items and the collection view's count have to change together in one main queue step. If
    // the items went first, the view could ask for a tile at an index the new list does not have.
    EXPECT_EQ(shownNames(), before) << "nothing changes before the main queue runs";
    EXPECT_EQ(grid->listCollectionView->numberOfItemsInSection(0), static_cast<int>(before.size()));
    waitForGrid();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Empty", "Home Videos", "Weekend"}));
    // The tiles are compared as well, so new items without a reload of the view would fail here.
    EXPECT_EQ(tileNames(), shownNames());
}

TEST_F(TypeGrid, NewRenameAndDeleteGoThroughTheStore) {
    openGrid(MediaDisplayType::playlists);
    // New: the bar menu's first entry asks for a name.
    auto create = barMenu()->children.front();
    create->perform();
    host->drain();
    auto alert = findView<AddNewPlaylistAlert>(*host->window());
    ASSERT_TRUE(alert);
    // No name has been typed yet, so there is nothing to save.
    EXPECT_FALSE(alert->saveBtn->isEnabled());
    // Typing goes to whichever field has the focus, so this also needs the alert to have put the
    // cursor in its name field.
    host->type("Road Trip");
    host->drain();
    ASSERT_TRUE(alert->saveBtn->isEnabled());
    ASSERT_TRUE(host->tap(*alert->saveBtn));
    host->advance(0.5);
    waitForGrid();
    // One notice for each write that succeeds: the count goes to 1, 2 and 3 through this test.
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(shownNames().front(), "Road Trip") << "newest first";
    EXPECT_EQ(storedNames(PlaylistSortType::createDate, PlaylistSortOrderType::descending), shownNames());

    // Rename the second tile by its long-press menu.
    auto menu = longPressTile(1);
    ASSERT_TRUE(menu);
    // The second tile is used so that a rename applied to the first one by mistake would be
    // noticed.
    const std::string before = shownNames()[1];
    action(*menu, "Menu.Playlist.Rename")->perform();
    host->drain();
    auto rename = findView<RenamePlaylistAlert>(*host->window());
    ASSERT_TRUE(rename);
    ASSERT_EQ(rename->nameTextfield.lock()->text(), before);
    // The field opens with the present name in it, and typed text would be added to that.
    rename->nameTextfield.lock()->setText("");
    host->type("Long Weekend");
    host->drain();
    ASSERT_TRUE(host->tap(*rename->saveBtn.lock()));
    host->advance(0.5);
    waitForGrid();
    // The sort is by create date, which a rename leaves alone, so the tile keeps its place.
    EXPECT_EQ(shownNames()[1], "Long Weekend");
    EXPECT_EQ(notices.count(), 2);

    // Delete the first tile after the warning.
    menu = longPressTile(0);
    ASSERT_TRUE(menu);
    action(*menu, "Menu.Playlist.Delete")->perform();
    host->drain();
    ASSERT_TRUE(CXAlert::shared()->superview()) << "a warning asks first";
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("PlaylistEdit.DeleteAlert.Title"));
    // The confirmation is called directly rather than by a tap on the warning's button.
    CXAlert::shared()->confirmAction();
    host->advance(0.5);
    waitForGrid();
    EXPECT_EQ(notices.count(), 3);
    const auto names = shownNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Road Trip"), 0);
    EXPECT_EQ(names, storedNames(PlaylistSortType::createDate, PlaylistSortOrderType::descending));
    EXPECT_EQ(names.size(), library.playlists.size());
}

// The fault: a refused creation or deletion still told every playlist list of a change.
TEST_F(TypeGrid, ARefusedWriteAnnouncesNothingAndShowsTheFailure) {
    openGrid(MediaDisplayType::playlists);
    const auto before = shownNames();

    // Makes the store turn down new playlists, so the alert and the save run as usual and only the
    // write fails.
    ASSERT_TRUE(refuse("INSERT", "PlaylistEntity"));
    barMenu()->children.front()->perform();
    host->drain();
    auto alert = findView<AddNewPlaylistAlert>(*host->window());
    ASSERT_TRUE(alert);
    host->type("Refused");
    host->drain();
    // Taken before the tap, so that the wait below ends on a message shown after it and not on an
    // earlier one.
    const int shows = ProgressHUD::showCount();
    ASSERT_TRUE(host->tap(*alert->saveBtn));
    host->advance(0.5);
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > shows; }, kListWait));
    waitForGrid();
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::failed);
    EXPECT_EQ(notices.count(), 0);
    // Compared with the names from the start: a refused playlist must not appear in the grid, not
    // even until the next load.
    EXPECT_EQ(shownNames(), before);
    ProgressHUD::dismiss();

    // The same for deletion. The tile must still be there after the confirmed delete has failed.
    ASSERT_TRUE(refuse("DELETE", "PlaylistEntity"));
    auto menu = longPressTile(0);
    ASSERT_TRUE(menu);
    action(*menu, "Menu.Playlist.Delete")->perform();
    host->drain();
    // The count is taken anew, since the failed creation has already raised it.
    const int again = ProgressHUD::showCount();
    CXAlert::shared()->confirmAction();
    host->advance(0.5);
    ASSERT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > again; }, kListWait));
    waitForGrid();
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::failed);
    EXPECT_EQ(notices.count(), 0);
    EXPECT_EQ(shownNames(), before);
}

TEST_F(TypeGrid, OnlyPlaylistTilesHaveAContextMenu) {
    openGrid(MediaDisplayType::byGenres);
    ASSERT_FALSE(grid->displayItems.empty());
    auto cell = grid->listCollectionView->cellForItem(IndexPath(0, 0));
    ASSERT_TRUE(cell);
    // A genre tile has the interaction too, but it yields no menu. The count is checked first
    // because `longPressTile` also returns null when there is no interaction, which would be a
    // different reason.
    ASSERT_EQ(UIContextMenuInteraction::interactions(*cell->contentView()).size(), 1u);
    EXPECT_FALSE(longPressTile(0)) << "a genre has no menu";
    nav->popViewController(false);
    host->drain();

    openGrid(MediaDisplayType::playlists);
    auto menu = longPressTile(0);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->children.size(), 2u);
    EXPECT_EQ(menu->children[0]->title, localized("Menu.Playlist.Rename"));
    EXPECT_EQ(menu->children[0]->imageName, "pencil");
    EXPECT_FALSE(menu->children[0]->isDestructive());
    EXPECT_EQ(menu->children[1]->title, localized("Menu.Playlist.Delete"));
    EXPECT_EQ(menu->children[1]->imageName, "trash");
    EXPECT_TRUE(menu->children[1]->isDestructive());
    // A long press held on the tile in the host opens the same menu.
    auto tile = grid->listCollectionView->cellForItem(IndexPath(1, 0));
    const auto b = tile->bounds();
    // The middle of the tile in the window's coordinates, which the host's touches and clicks use.
    // The same point serves the long press and the right click.
    const CGPoint at = tile->convert(CGPoint{b.midX(), b.midY()}, host->window().get());
    host->longPress(at, 0.8);
    host->drain();
    ASSERT_TRUE(UIMenuView::current());
    EXPECT_TRUE(UIMenuView::current()->row(localized("Menu.Playlist.Rename")));
    EXPECT_TRUE(UIMenuView::current()->row(localized("Menu.Playlist.Delete")));
    // The menu must be gone before the right click, or the check after it would find this one
    // still open.
    UIMenuView::current()->dismiss();
    host->advance(0.5);
    // And the desktop's right click.
    host->rightClick(at);
    host->drain();
    ASSERT_TRUE(UIMenuView::current());
    EXPECT_TRUE(UIMenuView::current()->row(localized("Menu.Playlist.Delete")));
    UIMenuView::current()->dismiss();
}

TEST_F(TypeGrid, Screenshots) {
    openGrid(MediaDisplayType::playlists);
    // `saveSnapshot` returns nullopt when the picture was saved.
    ASSERT_EQ(host->saveSnapshot(screenshotPath("type_grid_playlists")), std::nullopt);
    nav->popViewController(false);
    host->drain();
    openGrid(MediaDisplayType::byGenres);
    ASSERT_EQ(host->saveSnapshot(screenshotPath("type_grid_genres")), std::nullopt);
    nav->popViewController(false);
    host->drain();
    // A tablet in full screen, landscape: three tiles a row.
    grid.reset();
    nav.reset();
    host.reset();
    host = std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, CGSize{1180, 820});
    UIScreen::main()->setBounds({1180, 820});
    openGrid(MediaDisplayType::byGenres);
    ASSERT_EQ(host->saveSnapshot(screenshotPath("type_grid_genres_tablet")), std::nullopt);
    nav->popViewController(false);
    host->drain();
    grid.reset();
    nav.reset();
    host.reset();
    // The screen keeps the tablet's bounds after the host is gone, so they are set back to the
    // phone's by hand. No host is left at this point: opening the grid brings up the one used from
    // here on.
    UIScreen::main()->setBounds({390, 844});
    ASSERT_TRUE(emptyStore(LocalDBManager::shared()));
    // Without the wait, the first result is still to come and the loading view is what gets
    // photographed. The layout that `waitForGrid` would have done is therefore done here.
    openGrid(MediaDisplayType::playlists, false);
    grid->view()->layoutIfNeeded();
    ASSERT_EQ(host->saveSnapshot(screenshotPath("type_grid_loading")), std::nullopt);
    waitForGrid();
    ASSERT_EQ(host->saveSnapshot(screenshotPath("type_grid_playlists_empty")), std::nullopt);
    nav->popViewController(false);
    host->drain();
    // Groups have another image and title for the empty state than playlists, so they get a
    // picture of their own.
    openGrid(MediaDisplayType::byRating);
    ASSERT_EQ(host->saveSnapshot(screenshotPath("type_grid_groups_empty")), std::nullopt);
}

} // namespace
