/*
 * Runs the browser sign-in of the OAuth drives against a fake server, from the page opened in the
 * browser to the record written to the database. The fixture registers the drives' answers, and a
 * helper turns the completion of DriveSignIn into a plain return value. A test can then compare
 * the opened page, the requests the server received and the stored record. The fake's request log
 * grows during a test, so it is cleared where request counts matter. Further tests cover the
 * authorization URLs, state checks, failed sign-ins and repeated ones.
 */
#include "Corvane_iOS/Accounts/AccountRequests.h"
#include "Corvane_iOS/Accounts/DriveOAuthClients.h"
#include "Corvane_iOS/Files/Setup/DriveSignIn.h"
#include "Corvane_iOS/Accounts/tests/AccountsFixture.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Platform/Security/Crypto.h"

namespace {

class SignInFlows : public AccountsTest {
protected:
    // Serves as both the fake's setup and the table of expected values, so a test compares the app
    // with the same data the server answers from.
    std::vector<OAuthDrive> drives =
        oauthDrives(DriveCredentials::googleReversedClientId() + ":/oauth-callback");

    void SetUp() override {
        // The base setup comes first because serveOAuthDrives needs the fixture's fake server.
        AccountsTest::SetUp();
        serveOAuthDrives(fake(), drives);
    }

    const OAuthDrive& drive(FileSourceProviderType type) {
        for (auto& d : drives)
            if (d.type == type) return d;
        throw std::logic_error("no such drive");
    }

    // Signs in on the main queue and waits for the completion.
    std::optional<FileSourceProvider> signIn(const std::shared_ptr<DriveSignIn>& service,
                                             FileSourceProviderType type, const std::string& name) {
        // The outer optional says whether the completion ran, the inner one whether it delivered a
        // record. A failed sign-in is therefore an outcome of its own and not mistaken for one
        // still running.
        std::optional<std::optional<FileSourceProvider>> outcome;
        std::mutex mutex;
        service->signIn(type, name, [&](std::optional<FileSourceProvider> record) {
            // The same mutex guards this write and the reads in the polling condition, since the
            // two may happen on different threads.
            std::lock_guard lock(mutex);
            outcome = record;
        });
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard lock(mutex);
            return outcome.has_value();
        })) << "the sign-in never completed";
        std::lock_guard lock(mutex);
        // A timeout also gives nullopt, like a failed sign-in; the expectation above is what tells
        // the two apart in the test output.
        return outcome ? *outcome : std::nullopt;
    }
};

TEST_F(SignInFlows, EachOAuthDriveSignsInFromTheBrowserAndStoresTheAccountEnciphered) {
    for (const auto& d : drives) {
        SCOPED_TRACE(rawValue(d.type));
        // Without this, the request counts below would include the exchanges of drives handled
        // earlier in the loop.
        fake().clearLog();
        auto service = DriveSignIn::make();
        auto record = signIn(service, d.type, "My " + rawValue(d.type));
        ASSERT_TRUE(record);

        // The authorization request carries the drive's parameters and a state of its own.
        auto page = browser->last();
        // rfind with start position 0 can match only at the beginning, so this is a prefix test
        // that doesn't search the rest of the page address.
        ASSERT_EQ(page.rfind(fake().baseURL() + d.authorizePath + "?", 0), 0u) << page;
        EXPECT_EQ(AccountRequests::queryItem(page, "redirect_uri"), d.redirectURI);
        EXPECT_EQ(AccountRequests::queryItem(page, "scope"), d.scope);
        EXPECT_EQ(AccountRequests::queryItem(page, "response_type"), "code");
        auto state = AccountRequests::queryItem(page, "state").value_or("");
        EXPECT_EQ(state.rfind(d.stateWord + "-", 0), 0u) << "the drive's state form comes first";
        // The 33 stands for the dash and at least 32 characters after it: a state word of 6
        // letters needs a state of 39 or more.
        EXPECT_GE(state.size(), d.stateWord.size() + 33) << "a random part follows";
        // Compares presence with the flag, so a drive without PKCE fails the test if it sends a
        // challenge method anyway.
        EXPECT_EQ(AccountRequests::queryItem(page, "code_challenge_method").has_value(), d.pkce);

        // The code is exchanged as a form post, with the verifier of the challenge where PKCE is used.
        auto exchanges = fake().requests(d.tokenPath);
        // Must stop the test on a mismatch, because the next line reads the first element.
        ASSERT_EQ(exchanges.size(), 1u);
        const auto& exchange = exchanges[0];
        EXPECT_EQ(exchange.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(exchange.formField("grant_type"), "authorization_code");
        // substr(1) drops the leading slash of the path: "/authorize" would give the code
        // "code-for-authorize". The code thus shows which drive's page it came from.
        EXPECT_EQ(exchange.formField("code"), "code-for-" + d.authorizePath.substr(1));
        EXPECT_EQ(exchange.formField("redirect_uri"), d.redirectURI);
        // value_or makes a missing field and an empty one fail alike.
        EXPECT_EQ(exchange.formField("client_id").value_or("").empty(), false);
        // OneDrive and Google Drive are expected to sign in without a client secret. A new drive
        // in the list is expected to send one unless it is added here.
        bool hasSecret =
            d.type != FileSourceProviderType::OneDrive && d.type != FileSourceProviderType::GoogleDrive;
        EXPECT_EQ(exchange.formField("client_secret").has_value(), hasSecret);
        if (d.pkce) {
            auto verifier = exchange.formField("code_verifier").value_or("");
            // PKCE permits verifiers of 43 to 128 characters; a server may reject a length outside
            // that range.
            EXPECT_GE(verifier.size(), 43u);
            EXPECT_LE(verifier.size(), 128u);
            // Recomputes the challenge from the verifier sent later, which proves that both belong
            // to the same sign-in. The 32 hash bytes become 43 characters of unpadded base64url.
            EXPECT_EQ(Crypto::base64URL(Crypto::sha256(verifier)),
                      AccountRequests::queryItem(page, "code_challenge"));
        } else {
            EXPECT_FALSE(exchange.formField("code_verifier"));
        }
        // The account request goes out with the new token.
        auto account = fake().requests(d.accountPath);
        // back() on an empty list is undefined, hence the assertion before it.
        ASSERT_FALSE(account.empty());
        // Baidu takes the token as a query item, the other drives in the Authorization header.
        if (d.type != FileSourceProviderType::BaiduDrive)
            EXPECT_EQ(account.back().header("Authorization"), "Bearer access-secret-first");
        else
            EXPECT_EQ(account.back().queryItem("access_token"), "access-secret-first");

        EXPECT_EQ(record->type, d.type);
        EXPECT_EQ(record->name, "My " + rawValue(d.type));
        EXPECT_EQ(record->username, d.user);
        EXPECT_EQ(record->email, d.email);
        // The record must hold something other than the plain token, and the next line shows that
        // it can still be turned back into it.
        EXPECT_NE(record->token, "access-secret-first");
        EXPECT_EQ(decrypted(record->token), "access-secret-first");
        EXPECT_EQ(decrypted(record->refreshToken), "refresh-secret-first");
        ASSERT_TRUE(record->tokenExpireDate);
        // 14400 seconds are four hours. The 120 seconds of tolerance absorb the time between
        // storing the record and this check.
        EXPECT_NEAR(record->tokenExpireDate->secondsSince1970, Date::now().secondsSince1970 + 14400, 120);
    }

    // The store file holds every account, enciphered, after it is opened again.
    LocalDBManager reopened(std::make_unique<CoreDataStack>("Corvane"));
    // Reads through a second manager with its own stack, so the records have to come from the
    // store and not from objects held by the first one.
    auto stored = reopened.fetchFileSourceProviders(false);
    ASSERT_TRUE(stored.ok());
    // One record per drive: a sign-in that replaced another drive's account would make the count
    // too small.
    EXPECT_EQ(stored->size(), drives.size());
    for (auto& p : *stored)
        EXPECT_EQ(decrypted(p.token), "access-secret-first") << rawValue(p.type);
}

TEST_F(SignInFlows, AuthorizationURLsKeepTheEndpointsQueryAndTheDrivesItems) {
    auto baidu = baiduDriveOAuthClient()->authorizationURL(
        oauthAuthorizeRequest(FileSourceProviderType::BaiduDrive), "S", std::nullopt);
    auto display = baidu.find("display=mobile");
    ASSERT_NE(display, std::string::npos);
    // Searching from one character past the first hit finds a repeat, which would appear if the
    // endpoint's own query were added twice.
    EXPECT_EQ(baidu.find("display=mobile", display + 1), std::string::npos);
    // 25 is the length of the expected text: 14 for "display=mobile", 1 for the ampersand and 10
    // for "client_id=". It shows that the new items are joined with "&" and not with a second "?".
    EXPECT_EQ(baidu.substr(display, 25), "display=mobile&client_id=");

    auto dropbox = dropboxOAuthClient()->authorizationURL(
        oauthAuthorizeRequest(FileSourceProviderType::Dropbox), "S", "challenge");
    EXPECT_EQ(AccountRequests::queryItem(dropbox, "token_access_type"), "offline");
    EXPECT_EQ(AccountRequests::queryItem(dropbox, "disable_signup"), "true");
    // An absent item would be nullopt and not equal to "", so the scope has to be present with an
    // empty value.
    EXPECT_EQ(AccountRequests::queryItem(dropbox, "scope"), "");
    EXPECT_EQ(AccountRequests::queryItem(dropbox, "code_challenge_method"), "S256");
    auto premiumize = premiumizeOAuthClient()->authorizationURL(
        oauthAuthorizeRequest(FileSourceProviderType::Premiumize), "S", std::nullopt);
    EXPECT_EQ(AccountRequests::queryItem(premiumize, "scope"), "");
    auto onedrive = oneDriveOAuthClient()->authorizationURL(
        oauthAuthorizeRequest(FileSourceProviderType::OneDrive), "S", std::nullopt);
    // Searches the raw address instead of the decoded item, because the point is that spaces are
    // written as %20.
    EXPECT_NE(onedrive.find("scope=offline_access%20User.Read%20Files.ReadWrite.All"), std::string::npos)
        << onedrive;
    EXPECT_EQ(DriveCredentials::googleReversedClientId().rfind("com.googleusercontent.apps.", 0), 0u);
}

TEST_F(SignInFlows, EverySignInUsesAFreshVerifierAndStateAndAnOldStateIsRefused) {
    // Both sign-ins share one service, so a state or verifier made once per object and kept would
    // be caught.
    auto service = DriveSignIn::make();
    ASSERT_TRUE(signIn(service, FileSourceProviderType::Dropbox, "A"));
    auto firstPage = browser->last();
    ASSERT_TRUE(signIn(service, FileSourceProviderType::Dropbox, "A"));
    auto secondPage = browser->last();
    EXPECT_NE(AccountRequests::queryItem(firstPage, "state"),
              AccountRequests::queryItem(secondPage, "state"));
    EXPECT_NE(AccountRequests::queryItem(firstPage, "code_challenge"),
              AccountRequests::queryItem(secondPage, "code_challenge"));
    auto exchanges = fake().requests("/oauth2/token");
    // The log was not cleared between the two sign-ins, so it holds both exchanges in order.
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_NE(exchanges[0].formField("code_verifier"), exchanges[1].formField("code_verifier"));

    // A replayed answer of the first sign-in, and one with another state, reach no client.
    fake().clearLog();
    auto replay = "lumora://oauth-callback/dropbox?code=stolen&state=" +
                  AccountRequests::queryItem(firstPage, "state").value_or("");
    // No sign-in is waiting here and the state was used up by the first one, so the call reports
    // that nobody took the address.
    EXPECT_FALSE(OAuth2Client::handleRedirectURLForAll(*URL::string(replay)));
    EXPECT_EQ(fake().requestCount("/oauth2/token"), 0u);

    // While a sign-in waits, an answer with a forged state ends it with an error, not a token.
    browser->follow = false;
    std::optional<std::optional<FileSourceProvider>> outcome;
    service->signInDropbox("A", [&](std::optional<FileSourceProvider> r) { outcome = r; });
    // True means that a waiting client took the address, not that the sign-in succeeded. The wrong
    // state shows up as the empty record below.
    EXPECT_TRUE(OAuth2Client::handleRedirectURLForAll(
        *URL::string("lumora://oauth-callback/dropbox?code=forged&state=LumoraStateiOS-Dropbox")));
    ASSERT_TRUE(waitFor(outcome));
    // The first dereference reaches the result of the completion; that result must be an empty
    // optional.
    EXPECT_FALSE(*outcome);
    EXPECT_EQ(fake().requestCount("/oauth2/token"), 0u);
    EXPECT_TRUE(loggedStarting("Failed to auth with dropbox: "));
}

TEST_F(SignInFlows, FailuresWriteTheDrivesLinesAndStoreNothing) {
    struct Case {
        const char* name;
        FileSourceProviderType type;
        std::function<void(DriveFake&)> arrange;
        // An empty list marks the case whose log line is checked by its beginning instead of by
        // exact text.
        std::vector<std::string> lines; // in this order
    };
    std::vector<Case> cases{
        {"refused code exchange",
         FileSourceProviderType::Dropbox,
         [](DriveFake& f) {
             f.script("POST", "/oauth2/token",
                      {DriveFake::Response::json(R"({"error":"invalid_grant"})", 400)});
         },
         {}},
        {"no refresh token",
         FileSourceProviderType::Dropbox,
         [](DriveFake& f) {
             // The answer has an access token but no refresh token, which must count as incomplete
             // and not be stored.
             f.script("POST", "/oauth2/token",
                      {DriveFake::Response::json(R"({"access_token":"a","expires_in":60})")});
         },
         {"Dropbox token info is not completed", "Failed to add dropbox config"}},
        {"google answer without e-mail",
         FileSourceProviderType::GoogleDrive,
         [](DriveFake& f) {
             f.route("GET", "/drive/v3/about", DriveFake::Response::json(R"({"user":{"displayName":"G"}})"));
         },
         {"Failed to add google drive config", "Faile to get google drive name/email"}},
        {"123 answer with another code",
         FileSourceProviderType::Drive123,
         [](DriveFake& f) {
             // The refusal is in the "code" of the JSON body, next to a usable uid, so the code
             // has to be checked before the data is taken.
             f.route("GET", "/api/v1/user/info",
                     DriveFake::Response::json(R"({"code":401,"data":{"uid":5}})"));
         },
         {"Failed to add 123 drive config", "Faile to get 123 drive name"}},
        {"account request refused",
         FileSourceProviderType::AliyunDrive,
         [](DriveFake& f) { f.route("GET", "/oauth/users/info", DriveFake::Response::withStatus(500)); },
         {"Failed to add aliyun drive config", "Faile to get aliyun drive name"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the normal answers in place first, so that the case changes just the request it is
        // about.
        serveOAuthDrives(fake(), drives);
        c.arrange(fake());
        // The log keeps growing over the cases. With 10 lines before a case, its own lines start
        // at index 10.
        auto before = logLines().size();
        EXPECT_FALSE(signIn(DriveSignIn::make(), c.type, "X"));
        EXPECT_TRUE(storedAccounts().empty());
        auto lines = logLines();
        std::vector<std::string> fresh(lines.begin() + static_cast<long>(before), lines.end());
        if (c.lines.empty()) {
            EXPECT_TRUE(
                loggedStarting("Failed to auth with dropbox: The token endpoint answered with status 400"));
            continue;
        }
        // Keeps the expected lines in the order they were logged and drops unrelated ones. A
        // missing, repeated or swapped line makes the comparison fail.
        std::vector<std::string> seen;
        for (auto& l : fresh)
            if (std::find(c.lines.begin(), c.lines.end(), l) != c.lines.end()) seen.push_back(l);
        EXPECT_EQ(seen, c.lines);
    }
}

TEST_F(SignInFlows, SigningInAgainKeepsTheAccountsRecordAnotherAccountAddsOne) {
    auto service = DriveSignIn::make();
    auto first = signIn(service, FileSourceProviderType::Dropbox, "Box");
    ASSERT_TRUE(first);
    fake().route(
        "POST", "/oauth2/token",
        DriveFake::Response::json(R"({"access_token":"second-access","refresh_token":"second-refresh"})"));
    auto again = signIn(service, FileSourceProviderType::Dropbox, "Box");
    ASSERT_TRUE(again);
    // The same id with new tokens means the existing record was updated in place.
    EXPECT_EQ(again->id, first->id);
    EXPECT_EQ(decrypted(again->token), "second-access");
    EXPECT_EQ(decrypted(again->refreshToken), "second-refresh");
    EXPECT_FALSE(again->tokenExpireDate) << "an answer without expires_in leaves no expiry";
    EXPECT_EQ(storedAccounts().size(), 1u);

    // OneDrive without "mail" is named by its principal name.
    fake().route("GET", "/v1.0/me",
                 DriveFake::Response::json(R"({"displayName":"","userPrincipalName":"p@corp"})"));
    // The display name is empty too, so both the e-mail and the user name have to fall back to the
    // principal name.
    auto onedrive = signIn(service, FileSourceProviderType::OneDrive, "One");
    ASSERT_TRUE(onedrive);
    EXPECT_EQ(onedrive->email, "p@corp");
    EXPECT_EQ(onedrive->username, "p@corp");

    auto baiduA = signIn(service, FileSourceProviderType::BaiduDrive, "Pan");
    fake().route("GET", "/rest/2.0/xpan/nas", DriveFake::Response::json(R"({"baidu_name":"other_user"})"));
    // The name "Pan" is the same as before and just the Baidu user differs, so the chosen name
    // must not decide whether two accounts are the same.
    auto baiduB = signIn(service, FileSourceProviderType::BaiduDrive, "Pan");
    ASSERT_TRUE(baiduA && baiduB);
    EXPECT_NE(baiduA->id, baiduB->id);
    // One Dropbox, one OneDrive and two Baidu records make four.
    EXPECT_EQ(storedAccounts().size(), 4u);
}

} // namespace
