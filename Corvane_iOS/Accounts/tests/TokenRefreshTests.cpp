#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/Accounts/tests/AccountsFixture.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <thread>

namespace {

using T = FileSourceProviderType;

class TokenRefresh : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        serveOAuthDrives(fake(), oauthDrives("unused:/oauth-callback"));
    }

    // A stored account of the kind whose token expires `remaining` seconds from now (none: no expiry).
    FileSourceProvider account(T type, std::optional<double> remaining, std::string username = "someone",
                               std::optional<std::string> refresh = "stored-refresh") {
        FileSourceProvider p(UUID(), rawValue(type), type);
        p.username = username;
        p.token = aesEncrypted("stored-access");
        if (refresh) p.refreshToken = aesEncrypted(*refresh);
        if (remaining) p.tokenExpireDate = Date::now() + *remaining;
        EXPECT_TRUE(insert(p));
        return p;
    }
    static bool insert(const FileSourceProvider& p) {
        auto& store = LocalDBManager::shared();
        bool ok = false;
        store.managedContext()->performAndWait([&] {
            store.managedContext()->insertNew<FileSourceProviderEntity>()->fill(p);
            ok = store.coreDataStack().saveContext();
        });
        return ok;
    }

    struct Outcome {
        std::mutex mutex;
        bool called = false;
        int calls = 0;
        std::optional<FileSourceProvider> record;
        bool sameThread = false;
    };
    // Calls the refresh and reports whether it completed before returning.
    std::shared_ptr<Outcome> refresh(const std::optional<FileSourceProvider>& p) {
        auto outcome = std::make_shared<Outcome>();
        auto caller = std::this_thread::get_id();
        SharedUtils::refreshCloudDriverToken(p, [outcome, caller](std::optional<FileSourceProvider> r) {
            std::lock_guard lock(outcome->mutex);
            outcome->called = true;
            ++outcome->calls;
            outcome->record = std::move(r);
            outcome->sameThread = std::this_thread::get_id() == caller;
        });
        return outcome;
    }
    bool wait(const std::shared_ptr<Outcome>& outcome) {
        return waitUntil([&] {
            std::lock_guard lock(outcome->mutex);
            return outcome->called;
        });
    }
};

TEST_F(TokenRefresh, ImmediateOutcomesCompleteOnTheCallersThreadWithoutARequest) {
    auto none = refresh(std::nullopt);
    EXPECT_TRUE(none->called && none->sameThread);
    EXPECT_FALSE(none->record);

    for (auto type : {T::Local, T::SMB, T::WebDAV, T::Drive189, T::otherDrives}) {
        auto p = account(type, 0);
        auto outcome = refresh(p);
        EXPECT_TRUE(outcome->called && outcome->sameThread) << rawValue(type);
        EXPECT_EQ(outcome->record->token, p.token);
    }
    auto noRefresh = account(T::Dropbox, 0, "a", std::nullopt);
    EXPECT_TRUE(refresh(noRefresh)->sameThread);
    auto undecryptable = account(T::Dropbox, 0);
    undecryptable.refreshToken = "not base64 at all";
    auto kept = refresh(undecryptable);
    EXPECT_TRUE(kept->sameThread);
    EXPECT_EQ(kept->record->refreshToken, "not base64 at all");
    EXPECT_TRUE(fake().requests().empty());
}

TEST_F(TokenRefresh, EachKindRenewsWhenItsThresholdIsReached) {
    struct Case {
        T type;
        std::optional<double> remaining;
        bool renewed;
        std::string notDueLine; // written when not renewed; empty: none
    };
    std::vector<Case> cases{
        {T::Dropbox, 1800, true, ""},
        {T::Dropbox, 1801, false, ""},
        {T::Dropbox, std::nullopt, true, ""},
        {T::OneDrive, 86400, true, ""},
        {T::GoogleDrive, 1801, false, ""},
        {T::AliyunDrive, 1801, false, "AliyunToken: No need to refresh token, will expire on "},
        {T::Premiumize, 1801, false, "PremiumizeToken: No need to refresh token, will expire on "},
        {T::Drive123, 1801, false, "Drive123Token: No need to refresh token, will expire on "},
        {T::Drive123, 1700, true, ""},
        {T::BaiduDrive, 60, true, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(rawValue(c.type) + " " + (c.remaining ? std::to_string(*c.remaining) : "no expiry"));
        fake().clearLog();
        auto before = logLines().size();
        // The edge cases need the clock to stand still between the record and the test.
        double now = Date::now().secondsSince1970;
        Date::setNowProvider([now] { return now; });
        auto p = account(c.type, c.remaining);
        auto outcome = refresh(p);
        ASSERT_TRUE(wait(outcome));
        Date::setNowProvider({});
        EXPECT_EQ(outcome->sameThread, !c.renewed);
        if (c.renewed) {
            EXPECT_EQ(decrypted(outcome->record->token), "access-secret-renewed");
            EXPECT_EQ(decrypted(outcome->record->refreshToken), "refresh-secret-renewed");
            auto stored = LocalDBManager::shared().fetchFileSourceProvider(p.id);
            ASSERT_TRUE(stored.ok() && *stored);
            EXPECT_EQ(decrypted((*stored)->token), "access-secret-renewed");
            auto grants = fake().requests();
            ASSERT_EQ(grants.size(), 1u);
            EXPECT_EQ(grants[0].formField("grant_type"), "refresh_token");
            EXPECT_EQ(grants[0].formField("refresh_token"), "stored-refresh");
        } else {
            EXPECT_EQ(outcome->record->token, p.token);
            EXPECT_TRUE(fake().requests().empty());
            auto lines = logLines();
            bool notDue = false;
            for (size_t i = before; i < lines.size(); ++i)
                if (!c.notDueLine.empty() && lines[i].rfind(c.notDueLine, 0) == 0) notDue = true;
            EXPECT_EQ(notDue, !c.notDueLine.empty());
            EXPECT_EQ(lines.size(), before + (c.notDueLine.empty() ? 0 : 1));
        }
    }
}

TEST_F(TokenRefresh, OAuthAnswersWithoutRefreshTokenOrExpiryAndFailures) {
    fake().route("POST", "/oauth2/token",
                 DriveFake::Response::json(R"({"access_token":"new","refresh_token":""})"));
    auto p = account(T::Dropbox, 10);
    auto outcome = refresh(p);
    ASSERT_TRUE(wait(outcome));
    EXPECT_EQ(decrypted(outcome->record->token), "new");
    EXPECT_EQ(outcome->record->refreshToken, p.refreshToken) << "an empty refresh token keeps the stored one";
    EXPECT_FALSE(outcome->record->tokenExpireDate) << "no expires_in clears the expiry";
    EXPECT_TRUE(logged("Succeed to refresh token of dropbox"));

    fake().route("POST", "/oauth2/token", DriveFake::Response::json(R"({"error":"invalid_grant"})", 400));
    auto failed = refresh(p);
    ASSERT_TRUE(wait(failed));
    EXPECT_EQ(failed->record->token, p.token);
    EXPECT_TRUE(
        loggedStarting("Failed to refresh token of dropbox: The token endpoint answered with status 400"));
    EXPECT_EQ(failed->calls, 1);
}

TEST_F(TokenRefresh, Yun139RenewsWithinFifteenDaysAndReadsItsAnswer) {
    const char* path = "/open-mpplatform/oauth2/refreshToken";
    double now = Date::now().secondsSince1970;
    Date::setNowProvider([now] { return now; });
    auto notDue = account(T::Yun139, 1296001);
    auto kept = refresh(notDue);
    EXPECT_TRUE(kept->sameThread);
    EXPECT_TRUE(loggedStarting("Yun139Token: No need to refresh token, will expire on "));

    fake().route("POST", path,
                 DriveFake::Response::json(R"({"code":0,"data":{"accessToken":"t139","expiresIn":720}})"));
    auto due = account(T::Yun139, 1296000);
    auto renewed = refresh(due);
    ASSERT_TRUE(wait(renewed));
    Date::setNowProvider({});
    auto sent = fake().requests(path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    auto body = nlohmann::json::parse(sent[0].body);
    EXPECT_EQ(body["refreshToken"], "stored-refresh");
    EXPECT_EQ(body["appId"], DriveCredentials::yun139AppId());
    EXPECT_FALSE(body["appSecret"].get<std::string>().empty());
    EXPECT_EQ(decrypted(renewed->record->token), "t139");
    EXPECT_EQ(renewed->record->token, renewed->record->refreshToken);
    EXPECT_NEAR(renewed->record->tokenExpireDate->secondsSince1970, now + 720 * 3600, 2);

    for (auto answer : {DriveFake::Response::json(R"({"code":1,"data":{"accessToken":"x","expiresIn":1}})"),
                        DriveFake::Response::text("<html>maintenance</html>")}) {
        fake().route("POST", path, answer);
        auto failed = refresh(account(T::Yun139, 10));
        ASSERT_TRUE(wait(failed));
        EXPECT_EQ(decrypted(failed->record->token), "stored-access");
    }
    EXPECT_TRUE(
        logged("Yun139Token: Failed to refresh token of yun139 drive without accessToken and expireIn"));
}

TEST_F(TokenRefresh, Drive115SendsOneRequestAtATimeAndHoldsForSixtySecondsAfterTheAnswer) {
    ScopedManualClock clock(1000);
    const char* path = "/open/refreshToken";
    fake().route("POST", path, DriveFake::Response::stalled());
    auto a = account(T::Drive115, 10, "a");
    auto b = account(T::Drive115, 10, "b");

    // Two calls at the same moment: one request.
    std::shared_ptr<Outcome> first, second;
    std::thread t1([&] { first = refresh(a); });
    std::thread t2([&] { second = refresh(b); });
    t1.join();
    t2.join();
    ASSERT_TRUE(fake().waitForRequests(path, 1));
    EXPECT_TRUE(SharedUtils::isRefreshDrive115Token());
    auto waitingOne = first->called ? second : first;
    auto heldOne = first->called ? first : second;
    ASSERT_TRUE(heldOne->called) << "the call that lost the claim completes at once";
    EXPECT_TRUE(heldOne->record.has_value());
    EXPECT_TRUE(logged("isRefreshDrive115Token is true return"));
    EXPECT_EQ(fake().requests(path)[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(fake().requests(path)[0].formField("refresh_token"), "stored-refresh");

    fake().route("POST", path,
                 DriveFake::Response::json(
                     R"({"state":1,"data":{"access_token":"n","refresh_token":"r","expires_in":7200}})"));
    fake().releaseStalled();
    ASSERT_TRUE(wait(waitingOne));
    EXPECT_EQ(decrypted(waitingOne->record->token), "stored-access") << "the stalled answer was no success";

    // Held for 60 s on the shared clock after the answer, then free again.
    auto held = refresh(a);
    EXPECT_TRUE(held->sameThread);
    clock.advance(59);
    EXPECT_TRUE(SharedUtils::isRefreshDrive115Token());
    clock.advance(1.5);
    ASSERT_TRUE(waitUntil([] { return !SharedUtils::isRefreshDrive115Token(); }));
    auto renewed = refresh(a);
    ASSERT_TRUE(wait(renewed));
    EXPECT_EQ(decrypted(renewed->record->token), "n");
    EXPECT_EQ(decrypted(renewed->record->refreshToken), "r");
    EXPECT_EQ(fake().requestCount(path), 2u);
    clock.advance(61);
    ASSERT_TRUE(waitUntil([] { return !SharedUtils::isRefreshDrive115Token(); }));
}

TEST_F(TokenRefresh, Drive115AnswersWithoutTokensAreLoggedMasked) {
    ScopedManualClock clock(0);
    const char* path = "/open/refreshToken";
    struct Case {
        DriveFake::Response answer;
        std::string line;
    };
    std::vector<Case> cases{
        {DriveFake::Response::json(R"({"state":1,"data":{}})"),
         "Drive115Token: Failed to refresh token of drive 115 without accessToken and expireIn, response: "},
        {DriveFake::Response::text("service unavailable"),
         "Drive115Token: Failed to refresh token of drive 115 without accessToken and expireIn, data string: "
         "service unavailable"},
        {DriveFake::Response::json(
             R"({"state":1,"data":{"access_token":"leak-a","refresh_token":"leak-r"}})"),
         "Drive115Token: Failed to refresh token of drive 115 without accessToken and expireIn, response: "},
    };
    for (auto& c : cases) {
        fake().route("POST", path, c.answer);
        auto outcome = refresh(account(T::Drive115, 10));
        ASSERT_TRUE(wait(outcome));
        EXPECT_EQ(decrypted(outcome->record->token), "stored-access");
        EXPECT_TRUE(loggedStarting(c.line)) << c.line;
        clock.advance(61);
        ASSERT_TRUE(waitUntil([] { return !SharedUtils::isRefreshDrive115Token(); }));
    }
    auto text = logFileText();
    EXPECT_EQ(text.find("leak-a"), std::string::npos);
    EXPECT_EQ(text.find("leak-r"), std::string::npos);
}

TEST_F(TokenRefresh, TheLaunchSweepBoundsEachWaitAndStoresALateRenewal) {
    ScopedManualClock clock(0);
    // Nothing stored: only the finishing line.
    SharedUtils::refreshAllTokensAtStartup();
    EXPECT_TRUE(logged("Finish refresh token when start up"));
    EXPECT_FALSE(loggedStarting("refresh "));

    account(T::SMB, std::nullopt);
    account(T::Drive189, 0);
    auto disabled = account(T::Dropbox, 10);
    disabled.isEnable = false;
    LocalDBManager::shared().updateFileSourceProvider(disabled);
    auto late =
        DriveFake::Response::json(R"({"access_token":"late","refresh_token":"late-r","expires_in":3600})");
    late.stallUntilReleased = true;
    fake().route("POST", "/oauth2/token", late);

    std::atomic<bool> finished{false};
    std::thread sweep([&] {
        SharedUtils::refreshAllTokensAtStartup();
        finished = true;
    });
    ASSERT_TRUE(fake().waitForRequests("/oauth2/token", 1)) << "the disabled Dropbox account is renewed too";
    EXPECT_FALSE(finished);
    clock.advance(10);
    // The request may reach the fake a moment before the wait begins: nudge until it has ended.
    ASSERT_TRUE(waitUntil([&] {
        if (!finished) clock.advance(0.5);
        return finished.load();
    }));
    sweep.join();
    EXPECT_TRUE(logged("refresh Dropbox token timeout when start up"));
    EXPECT_FALSE(loggedStarting("refresh Drive189"));

    // The answer that comes after the wait is still stored.
    fake().releaseStalled();
    ASSERT_TRUE(waitUntil([&] {
        auto stored = LocalDBManager::shared().fetchFileSourceProvider(disabled.id);
        return stored.ok() && *stored && decrypted((*stored)->token) == "late";
    }));
    auto stored = LocalDBManager::shared().fetchFileSourceProvider(disabled.id);
    EXPECT_FALSE((*stored)->isEnable);
}

} // namespace
