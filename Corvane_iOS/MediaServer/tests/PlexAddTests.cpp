// Adding Plex servers from the list: the PIN sign-in through the browser hook, the account's
// servers in the chooser, ticking, and the stored records with their tokens enciphered; the
// failure alerts; leaving the screen ends the polling.
#include "Corvane_iOS/MediaServer/tests/MediaServerScreenTestSupport.h"

#include "Platform/UIKit/ProgressHUD.h"
#include "tests/support/PlexFakes.h"

#include <mutex>

using nlohmann::json;

namespace {

// Runs the add flow against a fake Plex account. Choosing the add row asks for a PIN, the
// openURLHandler hook records the sign-in page and links the PIN, the polling finds it linked, and
// the account's resources fill the chooser. openChooser() brings a test that far; tick() with
// doneAction or cancelAction then decides what reaches the store. The hook must be in place before
// the add row is chosen, and it shares opened with the test under one mutex.
class PlexAdd : public MediaServerScreenTest {
protected:
    PlexAccountFake account;

    void SetUp() override {
        MediaServerScreenTest::SetUp();
        auto defaults = UserDefaults::standard();
        defaults->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
        defaults->set(std::string("https://signin.example"), PlexAccountSettings::signInPageOriginKey);
        account.setAccountToken("account-token");
        // The order matters, as the tests tick by row: Home is 0, Loft 1 and Den 2. The source
        // titles are filled, empty and absent, which gives the rows "Home (Owner)", "Loft" and
        // "Den".
        account.setResources(true, json::array({resource("srv-home", "Home", "Owner", "home-token"),
                                                resource("srv-loft", "Loft", "", "loft-token"),
                                                resource("srv-den", "Den", nullptr, "den-token")}));
    }
    void TearDown() override {
        // The base fixture is torn down while the keys still point at the fake account; only then
        // are they removed.
        MediaServerScreenTest::TearDown();
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::signInPageOriginKey})
            UserDefaults::standard()->removeObject(key);
    }
    static json resource(const std::string& id, const std::string& name, json sourceTitle, const std::string& token) {
        json r = {{"clientIdentifier", id}, {"name", name}, {"provides", "server"}, {"accessToken", token},
                  {"connections", json::array({{{"uri", "http://127.0.0.9:32400"}, {"local", true}}})}};
        // A null title leaves the key out altogether, which is a different answer from an empty
        // string.
        if (!sourceTitle.is_null()) r["sourceTitle"] = sourceTitle;
        return r;
    }
    // The browser hook: the page is "opened" and the account linked at once.
    void linkOnOpen(const std::string& token = "account-token") {
        // The token is captured by value because the handler runs after linkOnOpen() has returned.
        // Returning true reports the page as opened.
        UIApplication::shared().openURLHandler = [this, token](const URL& url) {
            std::lock_guard lock(mutex);
            opened.push_back(url.absoluteString());
            account.linkPin(token);
            return true;
        };
    }
    size_t openedCount() {
        std::lock_guard lock(mutex);
        return opened.size();
    }
    // Null while nothing is presented, and also when the presented screen is of another type, so
    // it can serve as the condition of a wait.
    std::shared_ptr<PlexServerListVC> chooser() const {
        return std::dynamic_pointer_cast<PlexServerListVC>(nav->presentedViewController());
    }
    std::shared_ptr<PlexServerListCell> chooserRow(PlexServerListVC& screen, int row) {
        settle();
        auto table = screen.serverListTableView.lock();
        if (!table) return nullptr;
        // The table makes its cells during layout, so it is laid out before a cell is asked for.
        // The result is null if the table is gone or the row has no cell.
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<PlexServerListCell>(table->cellForRow(IndexPath(row, 0)));
    }
    // Taps the row's tick button as a user does.
    void tick(PlexServerListVC& screen, int row) {
        // The cell is looked up anew for each tap, so no cell is kept across a tick that may
        // refresh the table.
        auto c = chooserRow(screen, row);
        ASSERT_TRUE(c);
        ASSERT_TRUE(host->tap(*c->selectBtn.lock()));
        settle();
    }
    // From the Plex add row to the chooser on screen.
    std::shared_ptr<PlexServerListVC> openChooser() {
        linkOnOpen();
        list->didSelectRowAt(*list->listTableView, plexAddRow());
        settle();
        // Checked before the wait, since the spinner stands only while the sign-in runs.
        EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::spinner);
        // A timeout is recorded but does not stop here; the caller gets null and has to check it
        // before using the chooser.
        EXPECT_TRUE(waitFor([&] { return chooser() != nullptr; }));
        return chooser();
    }
    // The add row is the third row of the last group, so its section moves with the number of
    // groups.
    IndexPath plexAddRow() const { return IndexPath(2, int(list->groups.size()) - 1); }

    // Guards opened. The hook also links the PIN while holding it.
    std::mutex mutex;
    std::vector<std::string> opened;
};

TEST_F(PlexAdd, FromTheAddRowToStoredServersInTickingOrder) {
    show();
    auto screen = openChooser();
    ASSERT_TRUE(screen);
    EXPECT_EQ(openedCount(), 1u);
    EXPECT_EQ(account.requests("pin").size(), 1u);
    EXPECT_EQ(account.requests("resources").front().header("X-Plex-Token"), "account-token");
    EXPECT_NE(ProgressHUD::currentForm(), ProgressHUD::Form::spinner) << "the HUD is gone";
    ASSERT_EQ(screen->plexServerList.size(), 3u);
    std::vector<std::string> rows;
    for (int row = 0; row < 3; ++row)
        rows.push_back(chooserRow(*screen, row)->plexServerNameLabel.lock()->text());
    EXPECT_EQ(rows, (std::vector<std::string>{"Home (Owner)", "Loft", "Den"}));

    // Den, then Home; Loft ticked and unticked; Den unticked and ticked again goes last.
    tick(*screen, 2);
    tick(*screen, 0);
    tick(*screen, 1);
    tick(*screen, 1);
    tick(*screen, 2);
    tick(*screen, 2);
    std::vector<std::string> selected;
    for (const auto& s : screen->selectedPlexServerList)
        selected.push_back(s.name);
    // The list after each tap: Den; Den, Home; Den, Home, Loft; Den, Home; Home; Home, Den.
    // Unticking removes the server and ticking again appends it.
    EXPECT_EQ(selected, (std::vector<std::string>{"Home", "Den"}));
    EXPECT_TRUE(chooserRow(*screen, 0)->selectBtn.lock()->isSelected());
    EXPECT_FALSE(chooserRow(*screen, 1)->selectBtn.lock()->isSelected());
    host->advance(0.6); // the presentation's slide
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("mediaserver-plex-chooser")).has_value());

    screen->doneAction(nullptr);
    // The number after @ is the stored order. The records are there as soon as doneAction returns,
    // while the list and the dismissal are waited for.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Home@0", "Den@1"}));
    EXPECT_TRUE(waitFor([&] { return shownNames() == std::vector<std::string>{"Home", "Den"}; }));
    EXPECT_TRUE(waitFor([&] { return !nav->presentedViewController(); }));

    // Stored enciphered once: the columns hold cipher text that deciphers to the tokens.
    auto home = stored().front();
    EXPECT_EQ(home.plexServerId, "srv-home");
    ASSERT_TRUE(home.token && home.plexAccessToken);
    EXPECT_NE(*home.token, "home-token");
    EXPECT_EQ(aesDecrypted(*home.token), "home-token");
    // Two tokens are kept apart: token is the one of this server, plexAccessToken the one of the
    // signed-in account.
    EXPECT_EQ(aesDecrypted(*home.plexAccessToken), "account-token");
    // A Plex record has no address or login of its own, so these columns stay empty.
    EXPECT_FALSE(home.server || home.httpPort || home.username || home.password);
}

// The stored record is matched by its Plex server id, "srv-home", not by its name, so "Old home"
// takes the new name and token under its old record id.
TEST_F(PlexAdd, AddingAStoredServerAgainUpdatesItAndMovesItToTheEnd) {
    auto home = addPlex("Old home", "srv-home");
    addServer(MediaServerType::Emby, "Den", "127.0.0.5", 8096);
    show();
    auto screen = openChooser();
    ASSERT_TRUE(screen);
    tick(*screen, 0);
    screen->doneAction(nullptr);
    // Old home was 0 and Den 1. The updated record takes the next number, 2, and Den is not
    // renumbered to fill the gap.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Den@1", "Home@2"}));
    auto again = stored().back();
    EXPECT_EQ(again.id, home.id);
    EXPECT_EQ(aesDecrypted(*again.token), "home-token");
    EXPECT_TRUE(waitFor([&] { return shownNames() == std::vector<std::string>{"Den", "Home"}; }));
}

TEST_F(PlexAdd, CancelOrDoneWithNothingTickedStoresNothing) {
    show();
    auto screen = openChooser();
    ASSERT_TRUE(screen);
    // Something is ticked before cancelling, so the empty store shows that the choice was dropped.
    tick(*screen, 0);
    screen->cancelAction(nullptr);
    EXPECT_TRUE(waitFor([&] { return !nav->presentedViewController(); }));
    EXPECT_TRUE(stored().empty());

    // The second round signs in from the start again.
    screen = openChooser();
    ASSERT_TRUE(screen);
    screen->doneAction(nullptr);
    EXPECT_TRUE(waitFor([&] { return !nav->presentedViewController(); }));
    EXPECT_TRUE(stored().empty());
}

TEST_F(PlexAdd, FailuresShowTheirAlertsAndNoChooser) {
    show();
    // The PIN request fails.
    account.setPinAnswer(PlexAccountFake::PinAnswer::serverError);
    linkOnOpen();
    list->didSelectRowAt(*list->listTableView, plexAddRow());
    EXPECT_TRUE(waitFor([&] { return alertShows("FileBrowser.UI.error.NoNetwork"); }));
    // Either no cancel button or a hidden one will do: the alert offers nothing but its
    // confirmation.
    EXPECT_FALSE(CXAlert::shared()->cancelBtn && !CXAlert::shared()->cancelBtn->isHidden());
    EXPECT_NE(ProgressHUD::currentForm(), ProgressHUD::Form::spinner);
    // The alert is one shared view. It is taken off by hand so that the second failure has to put
    // up its own.
    CXAlert::shared()->removeFromSuperview();

    // Signed in, but the account has no server.
    account.setPinAnswer(PlexAccountFake::PinAnswer::normal);
    account.setResources(true, json::array());
    list->didSelectRowAt(*list->listTableView, plexAddRow());
    EXPECT_TRUE(waitFor([&] { return alertShows("FileBrowser.UI.error.PlexServer"); }));
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_TRUE(stored().empty());
}

TEST_F(PlexAdd, LeavingTheScreenEndsThePolling) {
    show();
    // The page opens but nobody links the PIN.
    UIApplication::shared().openURLHandler = [this](const URL& url) {
        std::lock_guard lock(mutex);
        opened.push_back(url.absoluteString());
        return true;
    };
    list->didSelectRowAt(*list->listTableView, plexAddRow());
    // At least one check must have gone out, or the test could pass without any polling to end.
    ASSERT_TRUE(waitFor([&] { return account.requests("pinCheck").size() >= 1; }));
    EXPECT_TRUE(PlexServerFileProvider::isPinSignInActive);
    // Another screen covers the list.
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    settle();
    EXPECT_FALSE(PlexServerFileProvider::isPinSignInActive);
    // Counted after the flag has dropped. With 3 checks here, a fourth may be one already under
    // way, and only a fifth fails the test. The wait is meant to run out, so this step takes its
    // full time.
    const auto checks = account.requests("pinCheck").size();
    // A check already in flight may still land; none is sent after it while the clock goes on.
    EXPECT_FALSE(waitFor([&] { return account.requests("pinCheck").size() >= checks + 2; }, 4));
    EXPECT_FALSE(CXAlert::shared()->superview()) << "an ended polling calls nothing";
    // Back on the list the HUD goes.
    nav->popViewController(false);
    settle();
    EXPECT_NE(ProgressHUD::currentForm(), ProgressHUD::Form::spinner);
}

} // namespace
