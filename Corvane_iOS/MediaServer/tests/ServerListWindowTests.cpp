// The server list in the desktop window, used with the mouse through the window host's own
// event handling: a Plex account's servers added through the chooser, one moved to the top from
// its row menu, one deleted after the confirmation, and one opened into its tab bar.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "Platform/UIKit/SDLWindowHost.h"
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

class ServerListWindow : public MediaServerScreenTest {
protected:
    void TearDown() override {
        MediaServerScreenTest::TearDown();
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::signInPageOriginKey})
            UserDefaults::standard()->removeObject(key);
    }
};

TEST_F(ServerListWindow, AddReorderDeleteAndOpenWithTheMouse) {
    PlexAccountFake account;
    UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
    UserDefaults::standard()->set(std::string("https://signin.example"), PlexAccountSettings::signInPageOriginKey);
    auto resource = [](const std::string& id, const std::string& name) {
        return json{{"clientIdentifier", id}, {"name", name}, {"provides", "server"}, {"accessToken", id + "-token"},
                    {"connections", json::array({{{"uri", "http://127.0.0.9:32400"}, {"local", true}}})}};
    };
    account.setResources(true, json::array({resource("srv-a", "Attic"), resource("srv-b", "Basement"),
                                            resource("srv-c", "Cellar")}));

    UIApplication::shared().resetForTesting();
    SDLWindowHost desktop;
    ASSERT_EQ(desktop.open("Lumora", {390, 844}), std::nullopt);
    UIApplication::shared().openURLHandler = [&](const URL&) {
        account.linkPin("account-token");
        return true;
    };
    auto window = UIWindow::make(desktop.scene());
    nav = MediaServerNC::make();
    list = std::dynamic_pointer_cast<MediaServerListVC>(nav->viewControllers().front());
    ASSERT_TRUE(list);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto pump = [&](const std::function<bool()>& done) {
        return MainLoop::runUntil(
            [&] {
                desktop.runOnce(0.005);
                window->layoutIfNeeded();
                return done();
            },
            kServerWait);
    };
    auto centre = [&](UIView& view) {
        auto b = view.bounds();
        return view.convert(CGPoint{b.midX(), b.midY()}, window.get());
    };
    auto row = [&](int r, int section) -> std::shared_ptr<MediaServerCell> {
        return std::dynamic_pointer_cast<MediaServerCell>(list->listTableView->cellForRow(IndexPath(r, section)));
    };
    ASSERT_TRUE(pump([&] { return row(2, 0) != nullptr; }));

    // The Plex add row: sign-in, then the chooser; tick Cellar and Attic, then Done.
    click(centre(*row(2, 0)));
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<PlexServerListVC>(nav->presentedViewController()) != nullptr; }));
    auto chooser = std::dynamic_pointer_cast<PlexServerListVC>(nav->presentedViewController());
    auto tickButton = [&](int r) -> std::shared_ptr<UIButton> {
        auto table = chooser->serverListTableView.lock();
        auto c = table ? std::dynamic_pointer_cast<PlexServerListCell>(table->cellForRow(IndexPath(r, 0))) : nullptr;
        return c ? c->selectBtn.lock() : nullptr;
    };
    ASSERT_TRUE(pump([&] { return tickButton(2) != nullptr; }));
    click(centre(*tickButton(2)));
    ASSERT_TRUE(pump([&] { return tickButton(2)->isSelected(); }));
    click(centre(*tickButton(0)));
    ASSERT_TRUE(pump([&] { return tickButton(0)->isSelected(); }));
    auto done = std::dynamic_pointer_cast<UIButton>(chooser->view()->viewWithIdentifier("plexservers.done"));
    ASSERT_TRUE(done);
    click(centre(*done));
    ASSERT_TRUE(pump([&] { return shownNames() == std::vector<std::string>{"Cellar", "Attic"}; }));
    ASSERT_TRUE(pump([&] { return !nav->presentedViewController() && row(1, 0) != nullptr; }));

    // Attic's menu button, then "Move to top".
    click(centre(*row(1, 0)->editBtn.lock()));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; }));
    auto entry = UIMenuView::current()->row(localized("MediaServer.MoveToTop"));
    ASSERT_TRUE(entry);
    click(centre(*entry));
    ASSERT_TRUE(pump([&] { return shownNames() == std::vector<std::string>{"Attic", "Cellar"}; }));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Attic@0", "Cellar@1"}));

    // Cellar's menu, "Delete", and the alert's confirmation.
    ASSERT_TRUE(pump([&] { return row(1, 0) && row(1, 0)->serverNameLabel.lock()->text() == "Cellar"; }));
    click(centre(*row(1, 0)->editBtn.lock()));
    ASSERT_TRUE(pump([] { return UIMenuView::current() != nullptr; }));
    entry = UIMenuView::current()->row(localized("FileSource.Delete"));
    ASSERT_TRUE(entry);
    click(centre(*entry));
    ASSERT_TRUE(pump([] { return alertShows("MediaServer.Delete.Msg"); }));
    auto confirm = CXAlert::shared()->confirmBtn;
    ASSERT_TRUE(pump([&] { return confirm->window() != nullptr; }));
    click(centre(*confirm));
    ASSERT_TRUE(pump([&] { return shownNames() == std::vector<std::string>{"Attic"}; }));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Attic@0"}));

    // A click on Attic opens its tab bar.
    ASSERT_TRUE(pump([&] { return row(0, 0) && row(0, 0)->serverNameLabel.lock()->text() == "Attic"; }));
    auto atticRow = row(0, 0);
    click(centre(*atticRow->serverNameLabel.lock()));
    ASSERT_TRUE(pump([&] { return std::dynamic_pointer_cast<MediaServerTabBarVC>(list->presentedViewController()) != nullptr; }));
    auto tabs = std::dynamic_pointer_cast<MediaServerTabBarVC>(list->presentedViewController());
    ASSERT_TRUE(tabs->mediaServer);
    EXPECT_EQ(tabs->mediaServer->name, "Attic");
    EXPECT_EQ(CXDefaults::string("selectedMediaServerId"), tabs->mediaServer->id.uuidString());
    tabs->dismiss(false);
    pump([&] { return !list->presentedViewController(); });
    list.reset();
    nav.reset();
    window.reset();
}

} // namespace
