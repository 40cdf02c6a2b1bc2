// The tile menu in the desktop window: a right click of the mouse on a tile opens its menu, and
// a click on an entry carries it out, through the window host's own event handling.
#include "Corvane_iOS/Home/tests/HomeScreenTestSupport.h"

#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Home/EditCorvaneVC.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Corvane_iOS/SharedUI/PlaylistAddCell.h"
#include "Platform/UIKit/UITableView.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/FailOnUIKitErrors.h"

namespace {

using namespace desktop;

// The tests share one shape: home and nav belong to the fixture, while each test makes its own
// desktop window as a local. Each test therefore resets home and nav as its last step, while that
// window still exists; otherwise they would outlive it.
class HomeWindow : public HomeScreenTest {};

TEST_F(HomeWindow, ARightClickOnATileOpensItsMenuAndItsFavouriteEntryWorks) {
    seedHomeLibrary(LocalDBManager::shared());
    // With one row type stored, section 0 is the movies row, so item 0 of section 0 and the front
    // item of the front section are the same tile. The row is stored before Home is made, so the
    // first load already finds it.
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({MediaDisplayType::allMovies})));
    Window desktop(kHomeWait);
    nav = HomeNC::make();
    home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_EQ(desktop.open({390, 844}, nav), std::nullopt);
    auto& window = desktop.ui;
    // An idle flag alone does not show that rows have arrived, and the front() calls below need a
    // section to exist.
    ASSERT_TRUE(desktop.pump([&] { return !home->isRefreshingData && !home->displaySectionList().empty(); }));
    window->layoutIfNeeded();
    auto& collection = *home->mediaCollectionView;
    auto frame = collection.frameForItem(IndexPath(0, 0));
    ASSERT_TRUE(frame);
    // Taken as a copy, because the favourite check further down runs after the click, when a
    // refresh may have replaced the section list. The cast throws if the item holds another type.
    const auto first = std::any_cast<DisplayMediaItem>(home->displaySectionList().front().items.front());
    // The starting state has to be "not a favourite", or the wait after the click would succeed
    // without the entry doing anything.
    ASSERT_FALSE(LocalDBManager::shared().isFavorite({first}));

    // The tile's frame is in the collection's own coordinates, while the pointer acts in the
    // window's, hence the conversion of the midpoint.
    rightClick(collection.convert(CGPoint{frame->midX(), frame->midY()}, window.get()));
    ASSERT_TRUE(desktop.pump([] { return UIMenuView::current() != nullptr; }));
    auto menu = UIMenuView::current();
    EXPECT_EQ(titles(*menu->menu()).front(), localized("Menu.Play"));
    auto entry = menu->row(localized("Menu.AddToFav"));
    ASSERT_TRUE(entry);
    click(desktop.centre(*entry));
    EXPECT_TRUE(desktop.pump([&] { return LocalDBManager::shared().isFavorite({first}); }));
    EXPECT_TRUE(desktop.pump([] { return UIMenuView::current() == nullptr; }));
    // Lets a refresh that the change set off finish before home is released. The result is not
    // checked, since this is only tidying up.
    desktop.pump([&] { return !home->isRefreshingData; });
    home.reset();
    nav.reset();
}

// A show known from its NFO files only, added to a playlist from its tile's menu: the playlist
// holds its files and its row is marked (it was marked with nothing stored).
TEST_F(HomeWindow, AShowTilesAddToPlaylistStoresTheShowsFiles) {
    auto library = seedHomeLibrary(LocalDBManager::shared());
    CXDefaults::set(true, "useLocalScrapperNfoFirst");
    auto& store = LocalDBManager::shared();
    std::vector<UUID> files;
    // The block runs to its end before the call returns, so it can fill `files` by reference and
    // the count is complete for the check at the end.
    store.managedContext()->performAndWait([&] {
        auto ctx = store.managedContext();
        auto show = ctx->insertNew<LocalTVInfoEntity>();
        show->setId(UUID());
        show->setName(std::string("Lighthouse Keepers"));
        for (int number : {1, 2}) {
            auto row = ctx->insertNew<MediaItemEntity>();
            UUID id;
            files.push_back(id);
            row->setId(id);
            row->setType(std::string("Video"));
            // Number 1 gives Keepers.S01E01.mkv and 2 gives Keepers.S01E02.mkv, in step with the
            // season and episode numbers set below. The literal zero suits single digits only.
            row->setFileName("Keepers.S01E0" + std::to_string(number) + ".mkv");
            row->setPath("/share/Keepers/Keepers.S01E0" + std::to_string(number) + ".mkv");
            row->setFileSourceID(library.share.id);
            row->setFileSourceProviderType(std::string("SMB"));
            row->setIsEnable(true);
            row->setFileCreateDate(Date::now());
            row->setSeasonNumber(1);
            row->setEpisodeNumber(number);
            row->setTmdbSearchYear(-1);
            row->setRelatedTmdbTVID(-1);
            // Both files point at the one show, which is what a single tile can stand for, while
            // each file gets an episode record of its own.
            row->setLocalTVInfo(show);
            auto episode = ctx->insertNew<LocalTVEpisodeInfoEntity>();
            episode->setId(UUID());
            episode->setSeasonNumber(1);
            episode->setEpisodeNumber(number);
            row->setLocalTVEpisodeInfo(episode);
        }
    });
    ASSERT_TRUE(store.coreDataStack().saveContext());
    auto weekend = store.addPlaylist("Lighthouse Nights");
    // Two things are checked: that the call succeeded and that it returned a playlist, since the
    // pointer is dereferenced from here on.
    ASSERT_TRUE(weekend.ok() && *weekend);
    ASSERT_FALSE((*weekend)->mediaItems && !(*weekend)->mediaItems->empty()) << "a new, empty playlist";
    ASSERT_TRUE(storeHomeRows(store, onlyRows({MediaDisplayType::allTVShows})));

    Window desktop(kHomeWait);
    nav = HomeNC::make();
    home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_EQ(desktop.open({1280, 800}, nav), std::nullopt);
    auto& window = desktop.ui;
    ASSERT_TRUE(desktop.pump([&] { return !home->isRefreshingData && !home->displaySectionList().empty(); }));
    window->layoutIfNeeded();
    const auto tiles = home->displaySectionList().front().items;
    // Stays -1 when no tile matches, which the assertion after the loop catches. Titles are
    // optional, so the wanted one is wrapped as an optional too and an untitled tile simply
    // compares unequal.
    int place = -1;
    for (size_t i = 0; i < tiles.size(); ++i)
        if (std::any_cast<DisplayMediaItem>(tiles[i]).title == std::optional<std::string>("Lighthouse Keepers"))
            place = int(i);
    ASSERT_GE(place, 0) << "the side-file show has a tile in the shows row";
    auto& collection = *home->mediaCollectionView;
    // The tile may lie beyond the row's visible part, where a click could not hit it. Scrolling
    // without animation and then laying out settles its position before the frame is read.
    collection.scrollToItem(IndexPath(place, 0), UICollectionView::ScrollPosition::centeredHorizontally, false);
    window->layoutIfNeeded();
    auto frame = collection.frameForItem(IndexPath(place, 0));
    ASSERT_TRUE(frame);

    rightClick(collection.convert(CGPoint{frame->midX(), frame->midY()}, window.get()));
    std::shared_ptr<UIButton> entry;
    // The condition also stores the entry it finds, so once the wait succeeds `entry` is the
    // button to click. A menu without that row keeps the wait going.
    ASSERT_TRUE(desktop.pump([&] {
        auto menu = UIMenuView::current();
        return menu && (entry = menu->row(localized("Menu.AddToPlaylist"))) != nullptr;
    }));
    click(desktop.centre(*entry));
    std::shared_ptr<AddToPlaylistVC> picker;
    ASSERT_TRUE(desktop.pump([&] {
        picker = std::dynamic_pointer_cast<AddToPlaylistVC>(nav->presentedViewController());
        return picker && picker->markChecksInFlight() == 0 && !picker->playlists.empty();
    }));
    ASSERT_TRUE(desktop.pump([&] { return picker->markChecksInFlight() == 0; }));
    window->layoutIfNeeded();
    // The playlist's position in the picker's list is also its row in the table's section 0. It is
    // looked up by id, so other playlists in the list do not matter.
    int listRow = -1;
    for (size_t i = 0; i < picker->playlists.size(); ++i)
        if (picker->playlists[i].id == (*weekend)->id) listRow = int(i);
    ASSERT_GE(listRow, 0);
    auto row = std::dynamic_pointer_cast<PlaylistAddCell>(picker->listTableView.lock()->cellForRow({listRow, 0}));
    ASSERT_TRUE(row);
    // Together with the empty playlist checked above, this makes the mark and the stored files
    // provably the result of the click.
    ASSERT_FALSE(row->isInPlaylist);
    click(desktop.centre(*row));
    // Fetches the playlist anew on every call instead of reading the object returned when it was
    // added. A failed fetch, a missing playlist and an absent item set all count as 0, so the wait
    // just goes on.
    auto held = [&] {
        auto stored = store.fetchPlaylist((*weekend)->id);
        return stored.ok() && *stored && (*stored)->mediaItems ? (*stored)->mediaItems->size() : size_t(0);
    };
    EXPECT_TRUE(desktop.pump([&] { return held() == files.size(); }))
        << "the show's two files are in the playlist; it holds " << held() << ", the row is "
        << (row->isInPlaylist ? "marked" : "unmarked") << ", the picker shows " << picker->playlists.size();
    // Checked only after the wait on the store, on the same cell that was clicked: the mark has to
    // agree with what was saved.
    EXPECT_TRUE(row->isInPlaylist) << "and the row says so";
    nav->dismiss(false);
    desktop.pump([&] { return !nav->presentedViewController(); });
    desktop.pump([&] { return !home->isRefreshingData; });
    home.reset();
    nav.reset();
}

// A film's tile offers only the mark that changes something: a film never played only "Mark as
// Watched", and once it is watched only "Mark as Unwatched".
TEST_F(HomeWindow, AFilmTilesMenuOffersOnlyTheMarkThatApplies) {
    auto library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({MediaDisplayType::allMovies})));
    Window desktop(kHomeWait);
    nav = HomeNC::make();
    home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_EQ(desktop.open({1280, 800}, nav), std::nullopt);
    auto& window = desktop.ui;
    ASSERT_TRUE(desktop.pump([&] { return !home->isRefreshingData && !home->displaySectionList().empty(); }));
    auto& collection = *home->mediaCollectionView;
    // Opens the tile's menu and leaves it open, so the caller must click an entry or dismiss it.
    // Problems come back as a one-entry list, because gtest's ASSERT macros cannot be used in a
    // lambda that returns a value. Such a list fails a check that an entry is present but passes a
    // check that one is absent, so each use needs at least one of the first kind.
    auto menuOf = [&](const std::string& title) -> std::vector<std::string> {
        window->layoutIfNeeded();
        // Read again on every call, since marking a film can refresh the list and move or replace
        // its tiles.
        const auto tiles = home->displaySectionList().front().items;
        int place = -1;
        for (size_t i = 0; i < tiles.size(); ++i)
            if (std::any_cast<DisplayMediaItem>(tiles[i]).title == std::optional<std::string>(title))
                place = int(i);
        if (place < 0) return {"no tile " + title};
        collection.scrollToItem(IndexPath(place, 0), UICollectionView::ScrollPosition::centeredHorizontally,
                                false);
        window->layoutIfNeeded();
        auto frame = collection.frameForItem(IndexPath(place, 0));
        if (!frame) return {"no frame"};
        rightClick(collection.convert(CGPoint{frame->midX(), frame->midY()}, window.get()));
        // Any open menu satisfies this wait, so the previous one has to be closed before the next
        // right click.
        if (!desktop.pump([] { return UIMenuView::current() != nullptr; })) return {"no menu"};
        return titles(*UIMenuView::current()->menu());
    };
    auto has = [](const std::vector<std::string>& entries, const char* key) {
        return std::find(entries.begin(), entries.end(), localized(key)) != entries.end();
    };
    ASSERT_TRUE(std::find(library.unwatched.begin(), library.unwatched.end(), "Amelie") !=
                library.unwatched.end());

    auto entries = menuOf("Amelie");
    EXPECT_TRUE(has(entries, "Menu.MarkAsWatched"));
    EXPECT_FALSE(has(entries, "Menu.MarkAsUnwatched")) << "a film never played has nothing to unmark";
    auto mark = UIMenuView::current() ? UIMenuView::current()->row(localized("Menu.MarkAsWatched")) : nullptr;
    ASSERT_TRUE(mark);
    click(desktop.centre(*mark));
    // The seed's ids are keyed by file name, not by title as the tiles are; at() throws for a name
    // that was not seeded.
    const UUID amelie = library.itemIDs.at("Amelie.2001.mkv");
    // Waits for the stored progress to be exactly 1.0 and for the menu to have closed, so that the
    // next menuOf cannot pick up the old menu.
    ASSERT_TRUE(desktop.pump([&] {
        auto item = LocalDBManager::shared().fetchMediaItem(amelie, false);
        return item.ok() && *item && (*item)->progress == 1.0 && UIMenuView::current() == nullptr;
    }));
    desktop.pump([&] { return !home->isRefreshingData; });

    entries = menuOf("Amelie");
    EXPECT_TRUE(has(entries, "Menu.MarkAsUnwatched"));
    EXPECT_FALSE(has(entries, "Menu.MarkAsWatched")) << "a watched film is not marked watched again";
    entries.clear();
    // Nothing was clicked in this menu, so it has to be dismissed by hand.
    if (auto menu = UIMenuView::current()) menu->dismiss();
    entries = menuOf("Heat");
    EXPECT_TRUE(has(entries, "Menu.MarkAsWatched") && has(entries, "Menu.MarkAsUnwatched"))
        << "a film half seen can go either way";
    if (auto menu = UIMenuView::current()) menu->dismiss();
    desktop.pump([&] { return UIMenuView::current() == nullptr && !home->isRefreshingData; });
    home.reset();
    nav.reset();
}

// The bar's "..." menu: the pointer moves onto the button, then onto "Edit Home", and the click
// opens the editor.
TEST_F(HomeWindow, TheBarMenusEditHomeTakesTheClickAfterThePointerMoves) {
    Window desktop(kHomeWait);
    nav = HomeNC::make();
    home = std::dynamic_pointer_cast<HomeVC>(nav->viewControllers().front());
    ASSERT_TRUE(home);
    ASSERT_EQ(desktop.open({1280, 800}, nav), std::nullopt);
    // No rows are stored in this test, so it waits for the refresh alone and does not require a
    // section.
    ASSERT_TRUE(desktop.pump([&] { return !home->isRefreshingData; }));
    // The menu's button is the bar's first item on the right, the search beside it.
    ASSERT_FALSE(home->navigationItem.rightBarButtonItems.empty());
    auto button = home->navigationItem.rightBarButtonItems.front()->customView;
    ASSERT_TRUE(button);
    click(desktop.centre(*button));
    std::shared_ptr<UIButton> entry;
    ASSERT_TRUE(desktop.pump([&] {
        auto menu = UIMenuView::current();
        return menu && (entry = menu->row(localized("Home.Action.EditCorvane"))) != nullptr;
    }));
    click(desktop.centre(*entry));
    // The cast makes the wait hold out for the editor itself; another presented controller would
    // not count. As an EXPECT, a failure still lets the dismissal and resets below run.
    EXPECT_TRUE(desktop.pump([&] { return std::dynamic_pointer_cast<EditCorvaneVC>(nav->presentedViewController()) != nullptr; }))
        << "Edit Home did not open";
    if (nav->presentedViewController()) nav->dismiss(false);
    desktop.pump([&] { return !nav->presentedViewController(); });
    home.reset();
    nav.reset();
}

} // namespace
