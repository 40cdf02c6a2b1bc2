// The server list in the desktop window, used with the mouse through the window host's own
// event handling: a Plex account's servers added through the chooser, one moved to the top from
// its row menu, one deleted after the confirmation, one opened into its tab bar, one dragged
// into place, and a kind added from the bar menu's add submenu.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "tests/support/DesktopWindow.h"
#include "tests/support/PlexFakes.h"

#include <SDL.h>

using nlohmann::json;

namespace {

void click(CGPoint at) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = static_cast<int>(at.x);
    down.button.y = static_cast<int>(at.y);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
}

// Queues a single event, so a test can put moves between press and release. SDL_Event is a union:
// motion and button events keep their coordinates in different members, hence the two branches.
void mouse(Uint32 type, CGPoint at) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = static_cast<int>(at.x);
        e.motion.y = static_cast<int>(at.y);
        // Marks the left button as held, which makes the move part of a drag; hoverAt leaves this
        // at zero for a bare pointer.
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(at.x);
        e.button.y = static_cast<int>(at.y);
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The account origins live in the standard defaults, which outlast a test, so the fixture clears
// them after each one.
class ServerListWindow : public MediaServerScreenTest {
protected:
    void TearDown() override {
        // The base goes first, so the origins are still in place while it shuts its screens down.
        MediaServerScreenTest::TearDown();
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::signInPageOriginKey})
            UserDefaults::standard()->removeObject(key);
    }
};

// Follows one list through its states: Cellar, Attic after the chooser; Attic, Cellar after the
// move; Attic alone after the delete. Each step starts from the order the one before it left, so
// the steps can't be swapped.
TEST_F(ServerListWindow, AddReorderDeleteAndOpenWithTheMouse) {
    PlexAccountFake account;
    // Both origins are set before any screen exists, so the sign-in started below talks to the
    // fake account.
    UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
    UserDefaults::standard()->set(std::string("https://signin.example"), PlexAccountSettings::signInPageOriginKey);
    // Builds one server entry of the account; the token follows from the id, so "srv-a" gets
    // "srv-a-token".
    auto resource = [](const std::string& id, const std::string& name) {
        return json{{"clientIdentifier", id}, {"name", name}, {"provides", "server"}, {"accessToken", id + "-token"},
                    {"connections", json::array({{{"uri", "http://127.0.0.9:32400"}, {"local", true}}})}};
    };
    // This order gives the chooser's rows: Attic 0, Basement 1, Cellar 2. The tick indexes below
    // depend on it.
    account.setResources(true, json::array({resource("srv-a", "Attic"), resource("srv-b", "Basement"),
                                            resource("srv-c", "Cellar")}));

    desktop::Window desktopWindow(kServerWait);
    // nav and list belong to the fixture, not to this function, so they would outlive the local
    // window if they were not released at the end.
    nav = MediaServerNC::make();
    list = std::dynamic_pointer_cast<MediaServerListVC>(nav->viewControllers().front());
    ASSERT_TRUE(list);
    ASSERT_EQ(desktopWindow.open({390, 844}, nav), std::nullopt);
    // Set after the window opened: opening resets the application's handlers.
    UIApplication::shared().openURLHandler = [&](const URL&) {
        // Stands in for the user signing in: as soon as the app asks to open the page, the pin is
        // linked, whatever the URL. Returning true reports the page as opened.
        account.linkPin("account-token");
        return true;
    };
    auto pump = [&](const std::function<bool()>& done) { return desktopWindow.pump(done); };
    auto centre = [&](UIView& view) { return desktopWindow.centre(view); };
    // Looks the cell up anew on each call, since the table may rebuild its cells after a change.
    // Null means there is no such server cell on screen now.
    auto row = [&](int r, int section) -> std::shared_ptr<MediaServerCell> {
        return std::dynamic_pointer_cast<MediaServerCell>(list->listTableView->cellForRow(IndexPath(r, section)));
    };
    // With no server saved, section 0 holds the add rows and row 2 is Plex. Once servers exist,
    // the same section holds them, so row(1, 0) further down is a server.
    ASSERT_TRUE(pump([&] { return row(2, 0) != nullptr; }));

    // The Plex add row: sign-in, then the chooser; tick Cellar and Attic, then Done.
    click(centre(*row(2, 0)));
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<PlexServerListVC>(nav->presentedViewController()) != nullptr; }));
    auto chooser = std::dynamic_pointer_cast<PlexServerListVC>(nav->presentedViewController());
    // Table, cell and button may each not be there yet; any gap gives null, so the waits can
    // simply ask again.
    auto tickButton = [&](int r) -> std::shared_ptr<UIButton> {
        auto table = chooser->serverListTableView.lock();
        auto c = table ? std::dynamic_pointer_cast<PlexServerListCell>(table->cellForRow(IndexPath(r, 0))) : nullptr;
        return c ? c->selectBtn.lock() : nullptr;
    };
    ASSERT_TRUE(pump([&] { return tickButton(2) != nullptr; }));
    // Ticked against the chooser's order, Cellar first. The list then shows Cellar, Attic, so it
    // is the order of ticking that counts, and Basement, left unticked, stays out.
    click(centre(*tickButton(2)));
    ASSERT_TRUE(pump([&] { return tickButton(2)->isSelected(); }));
    click(centre(*tickButton(0)));
    ASSERT_TRUE(pump([&] { return tickButton(0)->isSelected(); }));
    auto done = std::dynamic_pointer_cast<UIButton>(chooser->view()->viewWithIdentifier("plexservers.done"));
    ASSERT_TRUE(done);
    click(centre(*done));
    ASSERT_TRUE(pump([&] { return shownNames() == std::vector<std::string>{"Cellar", "Attic"}; }));
    // The names can be right while the chooser still covers the list; a click sent then would not
    // reach the row beneath.
    ASSERT_TRUE(pump([&] { return !nav->presentedViewController() && row(1, 0) != nullptr; }));

    // Attic's menu button, then "Move to top".
    click(centre(*row(1, 0)->editBtn.lock()));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; }));
    auto entry = UIMenuView::current()->row(localized("MediaServer.MoveToTop"));
    ASSERT_TRUE(entry);
    click(centre(*entry));
    ASSERT_TRUE(pump([&] { return shownNames() == std::vector<std::string>{"Attic", "Cellar"}; }));
    // Stored entries read name@position, so the move has to be saved with new positions counted
    // from 0, not just shown.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Attic@0", "Cellar@1"}));

    // Cellar's menu, "Delete", and the alert's confirmation.
    ASSERT_TRUE(pump([&] { return row(1, 0) && row(1, 0)->serverNameLabel.lock()->text() == "Cellar"; }));
    // Row 1 was Attic before the move, so the wait above checks the label too; going by the row's
    // existence alone could delete the wrong server.
    click(centre(*row(1, 0)->editBtn.lock()));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; }));
    entry = UIMenuView::current()->row(localized("FileSource.Delete"));
    ASSERT_TRUE(entry);
    click(centre(*entry));
    ASSERT_TRUE(pump([] { return alertShows("MediaServer.Delete.Msg"); }));
    // The button belongs to the shared alert and can exist without being on screen, so its window
    // is awaited before its centre is worked out.
    auto confirm = CXAlert::shared()->confirmBtn;
    ASSERT_TRUE(pump([&] { return confirm->window() != nullptr; }));
    click(centre(*confirm));
    ASSERT_TRUE(pump([&] { return shownNames() == std::vector<std::string>{"Attic"}; }));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Attic@0"}));

    // A click on Attic opens its tab bar.
    ASSERT_TRUE(pump([&] { return row(0, 0) && row(0, 0)->serverNameLabel.lock()->text() == "Attic"; }));
    auto atticRow = row(0, 0);
    click(centre(*atticRow->serverNameLabel.lock()));
    // The tab bar is presented by the list itself, while the chooser was found on the navigation
    // controller.
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<MediaServerTabBarVC>(list->presentedViewController()) != nullptr; }));
    auto tabs = std::dynamic_pointer_cast<MediaServerTabBarVC>(list->presentedViewController());
    ASSERT_TRUE(tabs->mediaServer);
    EXPECT_EQ(tabs->mediaServer->name, "Attic");
    // Opening a server also stores its id in the defaults as the selected one.
    EXPECT_EQ(CXDefaults::string("selectedMediaServerId"), tabs->mediaServer->id.uuidString());
    tabs->dismiss(false);
    pump([&] { return !list->presentedViewController(); });
    // The fixture's controllers are released while the window and the fake account are still
    // alive, and the window's views go last.
    list.reset();
    nav.reset();
    desktopWindow.ui.reset();
}

// Starts from A at 0 and B at 1. The drag happens on the order screen, and the list is checked
// afterwards to show that it picks up the stored order.
TEST_F(ServerListWindow, TheOrderScreenFromTheBarMenuTakesADragOfAGrip) {
    addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    addServer(MediaServerType::Jellyfin, "B", "127.0.0.2", 8096);
    desktop::Window desktopWindow(kServerWait);
    nav = MediaServerNC::make();
    list = std::dynamic_pointer_cast<MediaServerListVC>(nav->viewControllers().front());
    ASSERT_TRUE(list);
    ASSERT_EQ(desktopWindow.open({390, 844}, nav), std::nullopt);
    auto pump = [&](const std::function<bool()>& done) { return desktopWindow.pump(done); };
    auto centre = [&](UIView& view) { return desktopWindow.centre(view); };
    // The bar's menu button, then "Server order".
    std::shared_ptr<UIView> menuButton;
    // The button is found by place: its left edge lies beyond 200 in a window 390 wide. If several
    // match, the last subview wins, so another button on the right could change which one is
    // clicked.
    ASSERT_TRUE(pump([&] {
        for (const auto& v : nav->navigationBar()->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && b->frame().minX() > 200) menuButton = b;
        return menuButton != nullptr;
    }));
    click(centre(*menuButton));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; }));
    auto entry = UIMenuView::current()->row(localized("MediaServer.List.Sort"));
    ASSERT_TRUE(entry);
    click(centre(*entry));
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<MediaServerListSortVC>(nav->topViewController()) != nullptr; }));
    auto sort = std::dynamic_pointer_cast<MediaServerListSortVC>(nav->topViewController());
    // The row must be laid out before its rectangle is read for the drag.
    ASSERT_TRUE(pump([&] { return sort->tableView && sort->tableView->cellForRow(IndexPath(1, 0)) != nullptr; }));
    // B's grip pressed, moved above A and let go.
    auto& table = *sort->tableView;
    auto second = *table.rectForRow(IndexPath(1, 0));
    auto first = *table.rectForRow(IndexPath(0, 0));
    // The middle of the grip at the row's right end. If a row ended at 390 and the control were 40
    // wide, this would be 370.
    const double grip = second.maxX() - UITableView::reorderControlWidth / 2;
    // Row rectangles are in the table's coordinates, while the events need the window's.
    const CGPoint from = table.convert(CGPoint{grip, second.midY()}, desktopWindow.ui.get());
    // Just inside the top edge of A's row, so that B lands before A, not after it.
    const CGPoint to = table.convert(CGPoint{grip, first.minY() + 2}, desktopWindow.ui.get());
    mouse(SDL_MOUSEBUTTONDOWN, from);
    // The press gets a pump of its own before the first move is queued, and so does each move in
    // the loop.
    pump([] { return true; });
    for (int step = 1; step <= 10; ++step) {
        // Ten even steps with x held still: from 150 to 50 the first move goes to 140 and the last
        // to 50, where the button is let go.
        mouse(SDL_MOUSEMOTION, {from.x, from.y + (to.y - from.y) * step / 10});
        pump([] { return true; });
    }
    mouse(SDL_MOUSEBUTTONUP, to);
    ASSERT_TRUE(pump([&] { return storedNames() == std::vector<std::string>{"B@0", "A@1"}; }));
    // Back on the list, the new order shows.
    nav->popViewController(false);
    // An EXPECT, so the releases below still run if the order is wrong.
    EXPECT_TRUE(pump([&] { return shownNames() == std::vector<std::string>{"B", "A"}; }));
    list.reset();
    nav.reset();
    desktopWindow.ui.reset();
}

} // namespace

namespace {

// A move with no button held, which rests the pointer on something without pressing or dragging
// it.
void hoverAt(CGPoint at) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = static_cast<int>(at.x);
    e.motion.y = static_cast<int>(at.y);
    desktop::push(e);
}

// Here the row itself is dragged on the main list, without a grip, and the same window is then
// used for the add submenu.
TEST_F(ServerListWindow, ARowDraggedWithTheMouseAndTheAddSubmenu) {
    addServer(MediaServerType::Emby, "A", "127.0.0.1", 8096);
    addServer(MediaServerType::Jellyfin, "B", "127.0.0.2", 8096);
    desktop::Window desk(kServerWait);
    nav = MediaServerNC::make();
    list = std::dynamic_pointer_cast<MediaServerListVC>(nav->viewControllers().front());
    ASSERT_TRUE(list);
    ASSERT_FALSE(desk.open({390, 844}, nav).has_value());
    auto row = [&](int r) -> std::shared_ptr<MediaServerCell> {
        return std::dynamic_pointer_cast<MediaServerCell>(list->listTableView->cellForRow(IndexPath(r, 0)));
    };
    // The label is checked as well, so the drag starts only when row 1 is really B.
    ASSERT_TRUE(desk.pump([&] { return row(1) && row(1)->serverNameLabel.lock()->text() == "B"; }));

    // B pressed on its name, moved above A and let go.
    auto& table = *list->listTableView;
    const CGRect second = *table.rectForRow(IndexPath(1, 0)), first = *table.rectForRow(IndexPath(0, 0));
    // 100 in from the left edge falls on the name and well away from the menu button at the row's
    // other end.
    const CGPoint from = table.convert(CGPoint{second.minX() + 100, second.midY()}, desk.ui.get());
    const CGPoint to = table.convert(CGPoint{second.minX() + 100, first.minY() + 4}, desk.ui.get());
    desktop::button(SDL_MOUSEBUTTONDOWN, from);
    for (int step = 1; step <= 10; ++step)
        desktop::drag({from.x, from.y + (to.y - from.y) * step / 10});
    desktop::button(SDL_MOUSEBUTTONUP, to);
    ASSERT_TRUE(desk.pump([&] { return storedNames() == std::vector<std::string>{"B@0", "A@1"}; })) << storedNames().size();
    ASSERT_TRUE(desk.pump([&] { return row(0) && row(0)->serverNameLabel.lock()->text() == "B"; }));
    // In the first test a press and release on a row's name opens the server, so a drag starting
    // there must not count as a click.
    EXPECT_FALSE(list->presentedViewController()) << "a drag opens no server";

    // The bar's menu: the pointer resting on "Add" opens the kinds beside it.
    std::shared_ptr<UIView> menuButton;
    ASSERT_TRUE(desk.pump([&] {
        for (const auto& v : nav->navigationBar()->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && b->frame().minX() > 200) menuButton = b;
        return menuButton != nullptr;
    }));
    desktop::click(desk.centre(*menuButton));
    ASSERT_TRUE(desk.pump([] { return UIMenuView::current() != nullptr; }));
    // The same menu object is kept through the steps below: row() finds no kind while the submenu
    // is closed and finds them once it is open.
    auto menu = UIMenuView::current();
    auto addRow = menu->row(localized("MediaServer.Menu.Add"));
    ASSERT_TRUE(addRow);
    EXPECT_FALSE(menu->row(localized("MediaServerType.Title.Emby"))) << "the kinds are not on the card";
    hoverAt(desk.centre(*addRow));
    ASSERT_TRUE(desk.pump([&] { return menu->row(localized("MediaServerType.Title.Emby")) != nullptr; }));
    // Left closes it, Right opens it again.
    desktop::key(SDLK_LEFT);
    // Left closes the submenu but not the card, so Right can open it again without another hover.
    ASSERT_TRUE(desk.pump([&] { return !menu->openedSubmenu(); }));
    desktop::key(SDLK_RIGHT);
    ASSERT_TRUE(desk.pump([&] { return menu->openedSubmenu() != nullptr; }));
    // A click on a kind closes the menu and opens the form for it.
    auto jellyfin = menu->row(localized("MediaServerType.Title.Jellyfin"));
    ASSERT_TRUE(jellyfin);
    desktop::click(desk.centre(*jellyfin));
    ASSERT_TRUE(desk.pump([&] { return std::dynamic_pointer_cast<MediaServerAddVC>(nav->topViewController()) != nullptr; }));
    EXPECT_FALSE(UIMenuView::current());
    auto form = std::dynamic_pointer_cast<MediaServerAddVC>(nav->topViewController());
    // The kind travels from the clicked row to the form, and isEdit false means a new server is
    // being entered.
    EXPECT_EQ(form->type, MediaServerType::Jellyfin);
    EXPECT_FALSE(form->isEdit);
    nav->popViewController(false);
    list.reset();
    nav.reset();
}

} // namespace
