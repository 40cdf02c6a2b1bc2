/*
 * Checks that an account whose listing failed can be signed in again from the files browser's
 * empty view, and that the account form signs in a new one. The usual path is to load a browser of
 * an account without a source, wait for the load to fail and tap the button of the empty view. The
 * sign-in then runs through the fake browser, the URL router and the fake's token and account
 * answers. Its end shows as a load generation one higher or as a text in the shared alert. These
 * steps cross queues, so the tests note the state before the tap and wait for the change.
 */
#include "Corvane_iOS/Accounts/AccountRequests.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/Accounts/tests/AccountsFixture.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Files/Setup/AddFileProviderVC.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"

namespace {

using T = FileSourceProviderType;

class BrowserReAdd : public AccountsTest {
protected:
    void SetUp() override {
        // The base goes first: it points the drive hosts at the fake and deletes the accounts left
        // from earlier tests.
        AccountsTest::SetUp();
        serveOAuthDrives(fake(),
                         oauthDrives(DriveCredentials::googleReversedClientId() + ":/oauth-callback"));
    }
    // A source root browser of the account alone: without a source its listing fails at once,
    // which is the state whose empty view offers the re-add.
    static std::shared_ptr<FilesBrowserVC> browserOf(const FileSourceProvider& account) {
        // The missing source is the nullopt. Loading the view by hand creates the list views that
        // reAdd reaches into, as no window does it here.
        auto screen = FilesBrowserVC::make(std::nullopt, account, nullptr, true);
        screen->loadViewIfNeeded();
        return screen;
    }
    static void reAdd(FilesBrowserVC& screen) {
        // The event is sent straight to the button, so neither a window nor a touch position is
        // needed.
        screen.listTableView->emptyStateView()->button()->sendActions(UIControlEvents::touchUpInside);
    }
    // User name and email are those of the fake's Dropbox answer, so a new sign-in meets the same
    // account. The old tokens differ from anything the fake gives out, which makes a replaced
    // token visible.
    FileSourceProvider storedDropbox() {
        DropboxConfig config;
        config.name = "Box";
        config.username = "Dana Box";
        config.email = "dana@example.com";
        config.token = "old-access";
        config.refreshToken = "old-refresh";
        auto stored = LocalDBManager::shared().addFileSourceProvider(T::Dropbox, "Box", std::nullopt, config);
        EXPECT_TRUE(stored.ok());
        return *stored;
    }
};

TEST_F(BrowserReAdd, TheEmptyStateOffersTheReAddOnlyAfterAFailedListing) {
    auto screen = FilesBrowserVC::make(std::nullopt, storedDropbox(), nullptr, true);
    screen->fileSourceProvider.reset(); // nothing is listed: the loading state stays
    screen->loadViewIfNeeded();
    // The table and the grid each have an empty view of their own, and both must change together.
    for (const auto& empty : {screen->listTableView->emptyStateView(), screen->listCollectionView->emptyStateView()}) {
        EXPECT_TRUE(empty->button()->isHidden());
        EXPECT_FALSE(empty->buttonBackground());
    }
    screen->showLoadFailed();
    for (const auto& empty : {screen->listTableView->emptyStateView(), screen->listCollectionView->emptyStateView()}) {
        EXPECT_FALSE(empty->button()->isHidden());
        EXPECT_EQ(empty->button()->titleLabel()->text(), localized("FileSourceProvider.Readd"));
        ASSERT_TRUE(empty->buttonBackground());
        EXPECT_TRUE(empty->buttonBackground()->image);
    }
}

TEST_F(BrowserReAdd, ReAddingTheSameDropboxAccountKeepsItsRecordAndReloads) {
    auto old = storedDropbox();
    auto screen = browserOf(old);
    // The first load has to end before the generation is noted, or its own progress could be taken
    // for the reload.
    ASSERT_TRUE(waitUntil([&] { return screen->loadFailed; }));
    auto loads = screen->loadGeneration();
    reAdd(*screen);
    ASSERT_TRUE(waitUntil([&] { return screen->loadGeneration() == loads + 1; }));
    ASSERT_TRUE(screen->fileSourceProvider);
    EXPECT_EQ(screen->fileSourceProvider->id, old.id);
    // The fake answers a code exchange with "first" and a refresh with "renewed", so this text
    // proves that the token came from the new sign-in.
    EXPECT_EQ(decrypted(screen->fileSourceProvider->token), "access-secret-first");
    EXPECT_TRUE(screen->signIn->dropBoxFileProvider) << "the account request's provider stays in its field";
    // Still one account: the sign-in updated the stored record and added no second one.
    EXPECT_EQ(storedAccounts().size(), 1u);
}

TEST_F(BrowserReAdd, AFailedSignInShowsTheAlertAndKeepsTheAccount) {
    auto old = storedDropbox();
    auto screen = browserOf(old);
    // The browser's own token check on its first load comes first.
    ASSERT_TRUE(waitUntil([&] { return screen->loadFailed; }));
    const auto tokenBefore = decrypted(screen->fileSourceProvider->token); // as that check left it
    // Scripted only after the first load, whose token check uses the same endpoint and could
    // otherwise take this answer.
    fake().script("POST", "/oauth2/token", {DriveFake::Response::json(R"({"error":"access_denied"})", 400)});
    auto loads = screen->loadGeneration();
    auto alert = CXAlert::shared();
    // The shared alert keeps its last text after it is dismissed.
    if (alert && alert->messageLabel) alert->messageLabel->setText("");
    reAdd(*screen);
    ASSERT_TRUE(waitUntil([&] {
        return loggedStarting("Failed to auth with dropbox: The token endpoint answered with status 400");
    }));
    // The alert has a wait of its own, since the log line does not prove that it is already
    // showing.
    ASSERT_TRUE(waitUntil([&] {
        return alert && alert->messageLabel &&
               alert->messageLabel->text() == localized("FileSourceProvider.AddFailed");
    }));
    // A failed sign-in causes no reload and leaves both the record and its token as they were.
    EXPECT_EQ(screen->loadGeneration(), loads);
    EXPECT_EQ(screen->fileSourceProvider->id, old.id);
    EXPECT_EQ(decrypted(screen->fileSourceProvider->token), tokenBefore);
    alert->dismiss();
}

TEST_F(BrowserReAdd, SharesOpenTheSetupScreenAndPagedDrivesOpenTheirPages) {
    FileSourceProvider smb(UUID(), "NAS", T::SMB);
    auto screen = browserOf(smb);
    // The setup screen is pushed, so the browser needs a navigation controller around it.
    auto navigation = std::make_shared<UINavigationController>(screen);
    reAdd(*screen);
    auto setup = std::dynamic_pointer_cast<AddFileProviderVC>(navigation->topViewController());
    ASSERT_TRUE(setup);
    EXPECT_TRUE(setup->isReload);
    EXPECT_EQ(setup->type, T::SMB);
    EXPECT_EQ(setup->fileSourceProvider->id, smb.id);
    FileSourceProvider saved = smb;
    saved.name = "NAS 2";
    // Calls the form's callback by hand, as a finished edit would, to show that the browser takes
    // over the saved account.
    setup->editAction(true, saved);
    EXPECT_EQ(screen->fileSourceProvider->name, "NAS 2");

    // The pages are only recorded from here on; no sign-in is completed.
    browser->follow = false;
    struct Case {
        T type;
        std::string pagePath;
    };
    for (auto c : std::vector<Case>{{T::Drive115, "/open/authorize"},
                                    {T::Drive189, "/open/loginUrl.action"},
                                    {T::Yun139, "/middle/index.html"}}) {
        auto paged = browserOf(FileSourceProvider(UUID(), "D", c.type));
        reAdd(*paged);
        // rfind from position 0 tests for a prefix: host and path must match, while the query is
        // left open.
        EXPECT_EQ(browser->last().rfind(fake().url(c.pagePath), 0), 0u) << rawValue(c.type);
    }
    // A local source has no sign-in page, so the tap must not open anything.
    auto local = browserOf(FileSourceProvider(UUID(), "L", T::Local));
    auto before = browser->openedURLs().size();
    reAdd(*local);
    EXPECT_EQ(browser->openedURLs().size(), before);
}

TEST_F(BrowserReAdd, TheAccountFormOfADriveSignsInStoresTheAccountAndPops) {
    auto form = AddFileProviderVC::make(T::Dropbox, std::nullopt, false);
    // The plain root screen gives the form something to pop back to.
    auto navigation = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    navigation->pushViewController(form, false);
    form->loadViewIfNeeded();
    form->nameField->setText("Box");
    form->saveItem->action();
    // Waits for the stored account and the pop together, as one may come before the other.
    ASSERT_TRUE(waitUntil([&] { return storedAccounts().size() == 1u && navigation->topViewController() != form; }));
    EXPECT_EQ(storedAccounts()[0].type, T::Dropbox);
    EXPECT_EQ(decrypted(storedAccounts()[0].token), "access-secret-first");
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("FileProvider.Form.Added"));
    CXAlert::shared()->dismiss();

    // A refused sign-in says so and stays on the form.
    fake().script("POST", "/oauth2/token", {DriveFake::Response::json(R"({"error":"access_denied"})", 400)});
    auto again = AddFileProviderVC::make(T::Dropbox, std::nullopt, false);
    navigation->pushViewController(again, false);
    again->loadViewIfNeeded();
    // Emptied so that the failure text awaited below can only come from this attempt.
    CXAlert::shared()->messageLabel->setText("");
    again->saveItem->action();
    ASSERT_TRUE(waitUntil([&] { return CXAlert::shared()->messageLabel->text() == localized("FileSourceProvider.AddFailed"); }));
    EXPECT_EQ(navigation->topViewController(), again);
    CXAlert::shared()->dismiss();
}

TEST_F(BrowserReAdd, TheRouterHandsOAuthAnswersToTheClientsButNotThe115One) {
    // A waiting Dropbox sign-in must not take the 115 answer, which goes to the notification.
    browser->follow = false;
    auto screen = browserOf(storedDropbox());
    ASSERT_TRUE(waitUntil([&] { return screen->loadFailed; }));
    auto loads = screen->loadGeneration();
    // Noted after the first load, so that only an exchange started by the 115 answer would raise
    // the count.
    const auto tokenRequests = fake().requestCount("/oauth2/token"); // the first load's token check
    reAdd(*screen);
    std::vector<std::string> posted;
    // The block writes to a local vector by reference, so the observer is removed before the test
    // ends. With no queue given it runs during the post, and the count can be checked without
    // waiting.
    auto token = NotificationCenter::defaultCenter()->addObserver(
        "kDrive115AuthCallback", nullptr, nullptr, [&](const Notification& n) { posted.push_back(n.name); });
    // The answer carries the state of the waiting Dropbox sign-in, so a check of the state alone
    // would let it through. The 115 path has to keep it away from the client.
    testRouter()->route({*URL::string("lumora://oauth-callback/115drive?code=c&state=" +
                                      AccountRequests::queryItem(browser->last(), "state").value_or(""))});
    NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(fake().requestCount("/oauth2/token"), tokenRequests);

    // The Dropbox answer goes to the client waiting for it.
    auto answer = followToAppURL(browser->last());
    ASSERT_TRUE(answer);
    testRouter()->route({*URL::string(*answer)});
    // The reload also shows that the Dropbox sign-in was still waiting after the 115 answer had
    // passed.
    ASSERT_TRUE(waitUntil([&] { return screen->loadGeneration() == loads + 1; }))
        << ::testing::PrintToString(logLines());
}

} // namespace
