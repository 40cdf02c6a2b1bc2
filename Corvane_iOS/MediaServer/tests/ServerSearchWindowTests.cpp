// The Search tab in the desktop window with mouse and keys: typing and the Return key search,
// Backspace brings the suggestions back, a click on the server strip moves the search to
// another server, Cancel dismisses the keyboard and a click on a tile opens its page.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "Corvane_iOS/MediaServer/MediaServerItemCells.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchVC.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/DesktopWindow.h"
#include "tests/support/MediaServerFake.h"

namespace {

using ServerSearchWindow = MediaServerScreenTest;

// The two servers hold different items, so the ids in the grid tell which one answered: m1 and s1
// come from Den, o1 from Loft.
TEST_F(ServerSearchWindow, SearchSwitchServersClearAndOpenATileWithTheMouseAndKeys) {
    MediaServerFake den, loft;
    ASSERT_TRUE(den.ready() && loft.ready());
    den.addUser({"ann", "pw", "u1", "tok-1"});
    loft.addUser({"ann", "pw", "u1", "tok-1"});
    den.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"}});
    // Dark is found by "ar" as well as Arrival, since the match may fall inside a name. Argo on
    // Loft matches both "ar" and "arg".
    den.addItem({{"Id", "s1"}, {"Name", "Dark"}, {"Type", "Series"}});
    loft.addItem({{"Id", "o1"}, {"Name", "Argo"}, {"Type", "Movie"}});
    // Den is added first and Loft second, which makes Loft index 1 on the server strip.
    auto first = addServer(MediaServerType::Jellyfin, "Den", "127.0.0.1", den.port());
    addServer(MediaServerType::Emby, "Loft", "127.0.0.1", loft.port());
    registerMediaServerInterfaceFiles();
    registerMediaServerTabBarScreens();

    desktop::Window desktopWindow(kServerWait);
    auto searchNav = std::dynamic_pointer_cast<UINavigationController>(
        UIStoryboard::named("MediaServer")->instantiateViewController(MediaServerSearchNC::className));
    ASSERT_TRUE(searchNav);
    auto search = std::dynamic_pointer_cast<MediaServerSearchVC>(searchNav->viewControllers().front());
    ASSERT_TRUE(search);
    search->mediaServer = first;
    ASSERT_EQ(desktopWindow.open({390, 844}, searchNav), std::nullopt);
    auto pump = [&](const std::function<bool()>& done) { return desktopWindow.pump(done); };
    auto centre = [&](UIView& view) { return desktopWindow.centre(view); };
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& i : search->searchItems) out.push_back(i.id);
        return out;
    };
    // Waits for the grid to be visible and for exactly these ids in this order. It returns the
    // result instead of asserting, so a failure is reported at the step that called it.
    auto gridShows = [&](const std::vector<std::string>& expected) {
        return pump([&] { return !search->searchCollectionView->isHidden() && ids() == expected; });
    };

    // Before any search the suggestions are showing, and both of Den's items are among them.
    ASSERT_TRUE(pump([&] { return !search->recommendTableView->isHidden() && search->recommendItems.size() == 2; }));
    EXPECT_FALSE(search->headerView->isHidden());
    auto field = search->mediaSearchBar->searchTextField();
    desktop::click(centre(*field));
    ASSERT_TRUE(pump([&] { return field->isFirstResponder() && search->mediaSearchBar->showsCancelButton(); }));
    desktop::typeText("ar");
    ASSERT_TRUE(pump([&] { return field->text() == "ar"; }));
    EXPECT_TRUE(search->searchItems.empty()) << "typing alone does not search";
    // Return starts the search and also ends editing, which is why the focus and the Cancel button
    // are checked once the results are in.
    desktop::key(SDLK_RETURN);
    ASSERT_TRUE(gridShows({"m1", "s1"}));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(search->mediaSearchBar->showsCancelButton());

    // The second server's tab: the same text searches there.
    auto strip = search->headerMenuView->menuCollectionView();
    ASSERT_TRUE(strip);
    auto loftTab = strip->cellForItem(IndexPath(1, 0));
    ASSERT_TRUE(loftTab);
    // Nothing is typed again: "ar" stays in the field and is searched on Loft, where it finds
    // Argo.
    desktop::click(centre(*loftTab));
    ASSERT_TRUE(gridShows({"o1"}));
    EXPECT_EQ(search->mediaServer->name, "Loft");
    EXPECT_EQ(search->headerMenuView->currentIndex, 1);

    // Backspace to an empty field: the suggestions come back; Cancel leaves the text field.
    desktop::click(centre(*field));
    ASSERT_TRUE(pump([&] { return field->isFirstResponder(); }));
    // One press for each letter of "ar". The field has to have the focus first, or the keys would
    // go elsewhere.
    desktop::key(SDLK_BACKSPACE);
    desktop::key(SDLK_BACKSPACE);
    // Emptying the field is enough to drop the results; no Return is needed.
    ASSERT_TRUE(pump([&] { return search->searchItems.empty() && !search->recommendTableView->isHidden(); }));
    desktop::click(centre(*search->mediaSearchBar->cancelButton()));
    ASSERT_TRUE(pump([&] { return !field->isFirstResponder() && !search->mediaSearchBar->showsCancelButton(); }));

    // Search again and open the film with a click.
    desktop::click(centre(*field));
    ASSERT_TRUE(pump([&] { return field->isFirstResponder(); }));
    // The field is empty and Loft is still selected, so "arg" is the whole query. Letters and
    // Return are queued in order, without a wait between them.
    desktop::typeText("arg");
    desktop::key(SDLK_RETURN);
    // The results were cleared above, so o1 here comes from this search and is not left over from
    // the earlier one.
    ASSERT_TRUE(gridShows({"o1"}));
    // The ids can be in place before the grid has made its cell, so the tile is awaited
    // separately.
    ASSERT_TRUE(pump([&] { return search->searchCollectionView->cellForItem(IndexPath(0, 0)) != nullptr; }));
    auto tile = std::dynamic_pointer_cast<MediaServerItemVerticalCell>(search->searchCollectionView->cellForItem(IndexPath(0, 0)));
    ASSERT_TRUE(tile);
    desktop::click(centre(*tile->backgroundImgView.lock()));
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<MediaServerItemDetailVC>(searchNav->topViewController()) != nullptr; }));
    EXPECT_EQ(std::dynamic_pointer_cast<MediaServerItemDetailVC>(searchNav->topViewController())->mediaServerItem->id, "o1");

    den.reportProtocolFailures();
    loft.reportProtocolFailures();
    // Controllers first, then the window's views, while both servers are still running.
    search.reset();
    searchNav.reset();
    desktopWindow.ui.reset();
}

} // namespace
