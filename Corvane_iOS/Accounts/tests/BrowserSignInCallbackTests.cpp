// The browser's side of the 139, 189 and 115 sign-ins: a failed listing's re-add opens the page,
// the test posts the router's notification with its "url", and the exchange against the drive
// fake ends in the real store and a new listing, or in the failure the browser shows.
#include "Corvane_iOS/Accounts/AccountRequests.h"
#include "Corvane_iOS/Accounts/tests/AccountsFixture.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/UIKit/UILabel.h"

namespace {

using T = FileSourceProviderType;

// An account whose token needs no renewal: the browser's first load then starts no refresh,
// whose guard would outlive the test.
FileSourceProvider account(const std::string& name, T type) {
    // Sixty days is 5,184,000 seconds, twice the longest lifetime the sign-ins below expect (720
    // hours, or 30 days).
    FileSourceProvider made(UUID(), name, type);
    made.tokenExpireDate = Date::now() + 60 * 86400.0;
    return made;
}

// What differs between the three sign-ins. The notification is what the browser listens for, and
// tokenPath is where the exchange goes: tests count requests on it, and the failure table replaces
// its answer.
struct Drive {
    T type;
    const char* notification;
    const char* tokenPath;
};
const Drive k139{T::Yun139, "kYun139AuthCallback", "/open-mpplatform/oauth2/accessToken1"};
const Drive k189{T::Drive189, "kCloud189AuthCallback", "/api/tianyi/getAccessToken"};
const Drive k115{T::Drive115, "kDrive115AuthCallback", "/open/authCodeToToken"};

class BrowserSignInCallbacks : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        // The file browser's quota bars are the launch's interface files.
        registerAppInterfaceFiles();
        // The working answers come first, and tests then replace single routes. The token "a189"
        // set next is the value the first test expects to find decrypted in the store.
        servePagedDrives(fake());
        fake().route("GET", "/api/tianyi/getAccessToken",
                     DriveFake::Response::json(R"({"code":200,"accessToken":"a189","expiresIn":7200})"));
        // The pages are not followed: the test posts the answers itself.
        browser->follow = false;
        if (auto alert = CXAlert::shared(); alert && alert->messageLabel) alert->messageLabel->setText("");
    }
    void TearDown() override {
        // The alert is shared by the whole process, so one left open here would still be up in the
        // next test.
        if (auto alert = CXAlert::shared()) alert->dismiss();
        AccountsTest::TearDown();
    }

    // A source root browser of the account alone, whose listing has failed: its empty view
    // offers the re-add, which opens the drive's page.
    std::shared_ptr<FilesBrowserVC> openedSignIn(const FileSourceProvider& account) {
        auto screen = FilesBrowserVC::make(std::nullopt, account, nullptr, true);
        screen->loadViewIfNeeded();
        // The button is pressed only after the listing has failed, because the empty view offers
        // the re-add then. This is an EXPECT since googletest's ASSERT macros need a function
        // returning void, so after a timeout the press still happens.
        EXPECT_TRUE(waitUntil([&] { return screen->loadFailed; }));
        screen->listTableView->emptyStateView()->button()->sendActions(UIControlEvents::touchUpInside);
        return screen;
    }
    // The URL the drive's page would reopen the app with.
    std::string answerURL(const Drive& drive, const std::string& code = "code115") {
        // The 139 and 189 answers carry no data: those exchanges send an id the app already holds.
        // The 115 answer brings a code and the state of the page opened last, so call this after
        // openedSignIn and before another page opens. The code is percent-encoded because a bare
        // "&" would end its value: "c&client_id=evil" travels as "c%26client_id%3Devil".
        if (drive.type == T::Yun139) return "lumora://yun139-callback";
        if (drive.type == T::Drive189) return "lumora://cloud189-callback";
        return "lumora://oauth-callback/115drive?code=" + AccountRequests::percentEncoded(code, "") +
               "&state=" + AccountRequests::queryItem(browser->last(), "state").value_or("");
    }
    static void post(const Drive& drive, const std::string& url) {
        // The object is null, so the name alone selects the observers, and every browser listening
        // for that drive gets the same answer. The URL must parse, as the optional is dereferenced
        // unchecked.
        NotificationCenter::defaultCenter()->post(drive.notification, nullptr, {{"url", *URL::string(url)}});
    }
    // Every observer on the main queue has run once this returns.
    static void drainMain() {
        bool drained = false;
        // The main queue runs its blocks in order, so this one runs after those already queued.
        // Work that those blocks queue in turn is not covered. A timeout's ASSERT leaves this
        // helper only, and the calling test goes on.
        DispatchQueue::main()->async([&] { drained = true; });
        ASSERT_TRUE(MainLoop::runUntil([&] { return drained; }, 20));
    }
    // Reads the label, not whether the alert is on screen: a dismissed alert can still return its
    // old text. Tests that compare against "" or wait for the same text twice must empty the label
    // in between.
    static std::string alertText() {
        auto alert = CXAlert::shared();
        return alert && alert->messageLabel ? alert->messageLabel->text() : std::string();
    }
    // The file of the first persistent store, for tests that put SQL triggers straight into the
    // database beneath the app's own store code.
    static std::string storePath() {
        return LocalDBManager::shared()
            .coreDataStack()
            .storeContainer()
            .persistentStoreDescriptions()
            .front()
            .path;
    }
};

TEST_F(BrowserSignInCallbacks, EachDrivesAnswerStoresTheAccountUnderTheBrowsersNameAndListsAgain) {
    struct Case {
        Drive drive;
        // The values expected after decryption. For 139 and 189 the access token is expected in
        // the refresh field too; the 189 answer in SetUp, for one, has no refresh token to store.
        std::string username, token, refreshToken;
        double expiresIn;
    };
    // The 139 lifetime is 720 * 3600 = 2,592,000 seconds, while the other two last 7200 seconds. A
    // mix-up of hours and seconds would miss the expiry check by far more than its tolerance.
    for (const auto& c : std::vector<Case>{{k139, "13900001111", "a139", "a139", 720 * 3600.0},
                                           {k189, "189user", "a189", "a189", 7200},
                                           {k115, "1150001", "a115", "r115", 7200}}) {
        SCOPED_TRACE(rawValue(c.drive.type));
        // Requests are counted per drive below, so each round starts from an empty request log.
        fake().clearLog();
        const std::string name = "My " + rawValue(c.drive.type);
        auto screen = openedSignIn(account(name, c.drive.type));
        // Read while the sign-in still waits for its answer. For 189 the same code must turn up in
        // the exchange's query and as the stored account's userId.
        const auto userCode = screen->signIn->cloud189UserCode;
        // Each new listing raises loadGeneration by one. Taken after the failed first load, this
        // makes loads + 1 the sign that the exchange succeeded and the folder is listing again.
        const auto loads = screen->loadGeneration();
        // The 115 code comes from outside: form syntax in it must stay inside its one value.
        const std::string code = "c&client_id=evil&grant_type=password";
        post(c.drive, answerURL(c.drive, code));
        // The account and the request log are examined only after this wait, because the exchange
        // and the save run after the post has returned.
        ASSERT_TRUE(waitUntil([&] { return screen->loadGeneration() == loads + 1; }))
            << ::testing::PrintToString(logLines());

        ASSERT_TRUE(screen->fileSourceProvider);
        // The browser's own name wins over the drive's: "My " plus the type is kept, and the
        // drive's login, such as "189user", goes to username only.
        EXPECT_EQ(screen->fileSourceProvider->name, name);
        auto stored = storedAccounts();
        // Looked up by id, since the store still holds the accounts that earlier rounds of this
        // loop saved.
        auto found = std::find_if(stored.begin(), stored.end(), [&](const FileSourceProvider& p) {
            return p.id == screen->fileSourceProvider->id;
        });
        ASSERT_NE(found, stored.end());
        EXPECT_EQ(found->type, c.drive.type);
        EXPECT_EQ(found->name, name);
        EXPECT_EQ(found->username, c.username);
        EXPECT_EQ(decrypted(found->token), c.token);
        EXPECT_EQ(decrypted(found->refreshToken), c.refreshToken);
        ASSERT_TRUE(found->tokenExpireDate);
        // The expiry was worked out when the token arrived, a little before this line reads the
        // clock, so 120 seconds of drift are allowed.
        EXPECT_NEAR(found->tokenExpireDate->secondsSince1970, Date::now().secondsSince1970 + c.expiresIn,
                    120);
        EXPECT_EQ(alertText(), "");

        auto exchanges = fake().requests(c.drive.tokenPath);
        ASSERT_EQ(exchanges.size(), 1u);
        const auto& sent = exchanges[0];
        if (c.drive.type == T::Yun139) {
            // The whole body is compared, so an extra field fails as well. The uuid must be the
            // one kept in the defaults, which is how the drive can match the exchange to the page
            // that was opened.
            EXPECT_EQ(nlohmann::json::parse(sent.body),
                      (nlohmann::json{{"uuid", *CXDefaults::string("yun139AuthUUID")}}));
            EXPECT_EQ(sent.header("Content-Type"), "application/json");
        } else if (c.drive.type == T::Drive189) {
            EXPECT_EQ(sent.queryItem("userCode"), userCode);
            EXPECT_EQ(sent.queryItem("from"), "lumora");
            EXPECT_EQ(found->userId, userCode);
        } else {
            EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
            // The field must decode to the full hostile string, which shows that the code was
            // neither cut at its first "&" nor encoded twice.
            EXPECT_EQ(sent.formField("code"), code);
            EXPECT_EQ(sent.formField("client_id"), DriveCredentials::drive115AppId());
            EXPECT_EQ(sent.formField("client_secret"), DriveCredentials::drive115AppSecret());
            EXPECT_EQ(sent.formField("grant_type"), "authorization_code");
            EXPECT_EQ(sent.formField("redirect_uri"), fake().url("/115/redirect.html"));
            // Searches the raw body, since reading fields by name could hide a second client_id.
            // An unescaped "&" from the code would show up here as a field of its own.
            EXPECT_EQ(sent.body.find("&client_id=evil"), std::string::npos) << sent.body;
        }

        // The answer is used up: the same notification again exchanges nothing.
        post(c.drive, answerURL(c.drive, code));
        // When nothing should happen there is no condition to wait for, so the observers are run
        // to the end and the count must still be 1. For 115 the repeated URL even carries the same
        // state as before.
        drainMain();
        EXPECT_EQ(fake().requestCount(c.drive.tokenPath), 1u);
    }
}

TEST_F(BrowserSignInCallbacks, OnlyTheBrowserThatOpenedThePageExchangesAndSigningInAgainUpdatesTheAccount) {
    for (const auto& drive : {k139, k189, k115}) {
        SCOPED_TRACE(rawValue(drive.type));
        fake().clearLog();
        // A browser lower in the stack that opened nothing, and the one that opened the page.
        auto other = FilesBrowserVC::make(std::nullopt, account("Other", drive.type), nullptr, true);
        other->loadViewIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return other->loadFailed; }));
        // The idle browser's account and load count are noted before the other one signs in, to
        // show afterwards that the shared notification changed neither.
        const auto otherAccount = other->fileSourceProvider;
        const auto otherLoads = other->loadGeneration();

        auto screen = openedSignIn(account("Mine", drive.type));
        auto loads = screen->loadGeneration();
        post(drive, answerURL(drive));
        ASSERT_TRUE(waitUntil([&] { return screen->loadGeneration() == loads + 1; }));
        // A copy, not a reference: the browser's account is replaced by the second sign-in, and
        // the id before and after must be compared.
        const auto first = *screen->fileSourceProvider;
        drainMain();
        // One request in total for the drive: had the idle browser answered too, there would be
        // two.
        EXPECT_EQ(fake().requestCount(drive.tokenPath), 1u);
        EXPECT_EQ(other->loadGeneration(), otherLoads);
        EXPECT_EQ(other->fileSourceProvider->id, otherAccount->id);
        EXPECT_EQ(alertText(), "") << "no failure is shown beside the sign-in that worked";

        // Not for 189: its account keeps the user code of the sign-in that made it, new on every
        // sign-in, and the store tells 189 accounts apart by it.
        if (drive.type == T::Drive189) continue;
        // Signing in to the same account again keeps its record and the browser's name; the
        // folder lists again with the new token.
        fake().route(
            "POST", "/open-mpplatform/oauth2/accessToken1",
            DriveFake::Response::json(R"({"code":0,"data":{"accessToken":"b139","expiresIn":720}})"));
        // The second answers start with "b" where the first tokens started with "a", so the first
        // letter of the stored token tells which sign-in it came from.
        fake().route("GET", "/api/tianyi/getAccessToken",
                     DriveFake::Response::json(R"({"code":200,"accessToken":"b189","expiresIn":7200})"));
        fake().route(
            "POST", "/open/authCodeToToken",
            DriveFake::Response::json(
                R"({"state":1,"data":{"access_token":"b115","refresh_token":"s115","expires_in":7200}})"));
        screen->listTableView->emptyStateView()->button()->sendActions(UIControlEvents::touchUpInside);
        // Read again because the first sign-in has already raised the count. With the old value,
        // loads + 1 would be true at once and the wait would end before the second exchange.
        loads = screen->loadGeneration();
        post(drive, answerURL(drive));
        ASSERT_TRUE(waitUntil([&] { return screen->loadGeneration() == loads + 1; }));
        EXPECT_EQ(screen->fileSourceProvider->id, first.id);
        EXPECT_EQ(screen->fileSourceProvider->name, "Mine");
        EXPECT_EQ(decrypted(screen->fileSourceProvider->token).substr(0, 1), "b");
        auto stored = storedAccounts();
        // One record of this type shows two things: signing in again updated the account instead
        // of adding one, and the idle browser's "Other" was never saved.
        EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [&](auto& p) { return p.type == drive.type; }),
                  1);
        // Puts the usual answers back before the next drive. The 189 round skips this line, but it
        // leaves before changing any route.
        servePagedDrives(fake());
    }
}

// Every failure leaves the browser's account and listing as they were, with the table's report.
TEST_F(BrowserSignInCallbacks, FailuresEndAsTheBrowserReportsThem) {
    struct Case {
        const char* what;
        Drive drive;
        // The one route, with its method, whose answer is replaced. The others keep working, so a
        // case fails at exactly that step: a broken getUserInfo is reached only after the token
        // exchange has succeeded.
        const char* path;
        std::string method;
        DriveFake::Response answer;
        std::string alert;   // "" when no alert is shown
        // Empty when there is no line to wait for; it does not claim that nothing is logged.
        std::string logLine; // the line that marks the end of the road
    };
    const std::string addFailed = localized("FileSourceProvider.AddFailed");
    // The pattern to keep: dropped connections and missing user names are only logged, an unusable
    // token answer shows the general add failure, and the 139 drive's own refusal shows its
    // message. The 115 refusal puts its message in the log but not in the alert. That log line
    // leaves out "data", and with it any token, and its keys are sorted: code, message, state.
    const std::vector<Case> cases = {
        {"139 transport error", k139, k139.tokenPath, "POST", DriveFake::Response::dropped(), "",
         "Failed to get Yun139 accessToken: "},
        {"139 token answer without data", k139, k139.tokenPath, "POST",
         DriveFake::Response::json(R"({"code":0})"), addFailed, ""},
        {"139 token answer not JSON", k139, k139.tokenPath, "POST", DriveFake::Response::text("<html>"),
         addFailed, ""},
        {"139 drive refuses the account", k139, "/richlifeApp/devapp/getUserInfo", "POST",
         DriveFake::Response::json(R"({"code":1001,"message":"account frozen"})"), "account frozen", ""},
        {"139 no phone number", k139, "/richlifeApp/devapp/getUserInfo", "POST",
         DriveFake::Response::text("<result></result>"), "", "Failed to get yun139 drive name"},
        {"189 transport error", k189, k189.tokenPath, "GET", DriveFake::Response::dropped(), "",
         "Failed to get cloud 189 accessToken: "},
        {"189 code 200 without expiresIn", k189, k189.tokenPath, "GET",
         DriveFake::Response::json(R"({"code":200,"accessToken":"a189"})"), addFailed, ""},
        {"189 refused", k189, k189.tokenPath, "GET",
         DriveFake::Response::json(R"({"code":500,"accessToken":"a189","expiresIn":7200})"), addFailed, ""},
        {"189 no login name", k189, "/open/user/getUserInfo.action", "POST",
         DriveFake::Response::json(R"({"res_code":1})"), "", "Failed to get cloud 189 drive name"},
        {"115 transport error", k115, k115.tokenPath, "POST", DriveFake::Response::dropped(), "",
         "Failed to get drive 115 accessToken: "},
        {"115 refused, with a token in the body", k115, k115.tokenPath, "POST",
         DriveFake::Response::json(
             R"({"state":0,"code":40140116,"message":"code expired","data":{"access_token":"leaked-115"}})"),
         addFailed, R"(Add Drive 115 Failed error: {"code":40140116,"message":"code expired","state":0})"},
        {"115 no refresh token", k115, k115.tokenPath, "POST",
         DriveFake::Response::json(R"({"state":1,"data":{"access_token":"leaked-115","expires_in":7200}})"),
         addFailed, R"(Add Drive 115 Failed error: {"state":1})"},
        {"115 no user id", k115, "/open/user/info", "GET",
         DriveFake::Response::json(R"({"code":0,"data":{}})"), "", "Failed to get drive 115 name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: this undoes the failing route of the case before, and run after the
        // next line it could overwrite the failure just set up.
        servePagedDrives(fake());
        fake().route(c.method, c.path, c.answer);
        fake().clearLog();
        // A new captured log for each case, so that a line waited for below cannot have been
        // written by an earlier one.
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, logs});
        const auto accountsBefore = storedAccounts().size();
        const auto mine = account("Mine", c.drive.type);
        auto screen = openedSignIn(mine);
        const auto loads = screen->loadGeneration();
        post(c.drive, answerURL(c.drive));
        // A case may have both an alert and a log line, and then each is waited for. The ASSERT in
        // either wait ends the whole test, not just this case.
        if (!c.alert.empty()) {
            ASSERT_TRUE(waitUntil([&] { return alertText() == c.alert; }))
                << ::testing::PrintToString(logLines());
        }
        if (!c.logLine.empty()) {
            ASSERT_TRUE(waitUntil([&] { return loggedStarting(c.logLine); }))
                << ::testing::PrintToString(logLines());
        }
        drainMain();
        // Checked again after the queue has run: for cases with an empty text this is the check
        // that no alert came up, and for the rest that no later message replaced it.
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_EQ(screen->loadGeneration(), loads);
        EXPECT_EQ(screen->fileSourceProvider->id, mine.id);
        EXPECT_EQ(storedAccounts().size(), accountsBefore);
        // Two of the 115 answers carry this token although they are refused. It must not reach the
        // log file, which users can share.
        EXPECT_EQ(logFileText().find("leaked-115"), std::string::npos);
        // Several cases in a row expect the same add failure. Were its text left in the label, the
        // next wait would succeed at once without any new alert.
        if (auto alert = CXAlert::shared()) {
            alert->dismiss();
            if (alert->messageLabel) alert->messageLabel->setText("");
        }
    }
}

TEST_F(BrowserSignInCallbacks, AStoreThatRefusesTheAccountShowsTheAddFailure) {
    const std::string path = storePath();
    // Both kinds of write are refused, so the save fails whether the store inserts a new row or
    // updates an existing one.
    for (const char* when : {"INSERT", "UPDATE"})
        ASSERT_TRUE(refuseOnStore(path, when, "FileSourceProviderEntity"));
    auto screen = openedSignIn(account("Mine", T::Drive115));
    const auto loads = screen->loadGeneration();
    post(k115, answerURL(k115));
    // The result is kept instead of asserted here, so that the triggers are dropped first. An
    // ASSERT that left the test at this point would leave them in the store.
    const bool shown = waitUntil([&] { return alertText() == localized("FileSourceProvider.AddFailed"); });
    for (const char* when : {"INSERT", "UPDATE"})
        EXPECT_TRUE(execOnStore(path, std::string("DROP TRIGGER refuse_") + when));
    ASSERT_TRUE(shown) << ::testing::PrintToString(logLines());
    // Waited for separately, as the log line need not be there yet when the alert's text appears.
    EXPECT_TRUE(waitUntil([&] { return logged("Add Drive 115 Failed without FileSourceProvider"); }));
    EXPECT_EQ(screen->loadGeneration(), loads);
    EXPECT_TRUE(storedAccounts().empty());
}

TEST_F(BrowserSignInCallbacks, AnswersThatAreNotTheCallbackAreIgnored) {
    auto y139 = openedSignIn(account("Y", T::Yun139));
    // Opened second on purpose: the state read next comes from the page opened last, which must be
    // the 115 one.
    auto d115 = openedSignIn(account("D", T::Drive115));
    const auto state = AccountRequests::queryItem(browser->last(), "state").value_or("");
    // Near misses: the right scheme and host, but with a query, then with a trailing slash. The
    // 139 callback must match as a whole.
    post(k139, "lumora://yun139-callback?code=1");
    post(k139, "lumora://yun139-callback/");
    // Picks a state sure to differ from the real one: "000001", unless that is the real one, in
    // which case "000002". The post after it has no state at all, which must not count as a match
    // either.
    post(k115, "lumora://oauth-callback/115drive?code=c&state=" +
                   std::string(state == "000001" ? "000002" : "000001"));
    post(k115, "lumora://oauth-callback/115drive?code=c");
    NotificationCenter::defaultCenter()->post(k115.notification, nullptr, {}); // no "url"
    drainMain();
    // The pages are still waiting for their real answers, which then go through.
    EXPECT_TRUE(y139->signIn->yun139SignInPending);
    EXPECT_EQ(d115->signIn->drive115StateCode, state);
    // Zero requests shows that the wrong answers were dropped before any exchange, not refused by
    // the drive after one.
    EXPECT_EQ(fake().requestCount(k139.tokenPath), 0u);
    EXPECT_EQ(fake().requestCount(k115.tokenPath), 0u);
    const auto loads = y139->loadGeneration();
    // The real answer still works, so the ignored ones did not use up the pending sign-in.
    post(k139, "lumora://yun139-callback");
    EXPECT_TRUE(waitUntil([&] { return y139->loadGeneration() == loads + 1; }));
}

} // namespace
