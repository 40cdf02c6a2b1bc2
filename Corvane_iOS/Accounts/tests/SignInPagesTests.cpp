/*
 * Checks the sign-ins for 115, Cloud189 and Yun139, whose pages are opened in the browser and
 * whose answers come back to the app as callback addresses. The fixture observes those callbacks
 * and queues the resulting records, and a test takes them out one at a time after opening a page.
 * The state code, user code or uuid made when a page opens has to match what the later exchange
 * uses, so tests read it from the service or the defaults between the two steps. Signing, escaping
 * and the content of the log are checked as well.
 */
#include "Corvane_iOS/Accounts/AccountRequests.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/Files/Setup/DriveSignIn.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Accounts/SignInPages.h"
#include "Corvane_iOS/Accounts/tests/AccountsFixture.h"
#include "Platform/Foundation/Data.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <regex>

namespace {

using T = FileSourceProviderType;

class SignInPagesTest : public AccountsTest {
protected:
    std::shared_ptr<DriveSignIn> service = DriveSignIn::make();
    std::mutex mutex;
    // Filled by the callback and emptied from the front by nextResult, under the mutex on both
    // sides.
    std::vector<std::optional<FileSourceProvider>> results;

    void SetUp() override {
        AccountsTest::SetUp();
        // The observer has to be registered before a page is opened, as the browser may answer
        // right away and the result would not reach the queue.
        service->observeCallbacks([](FileSourceProviderType type) { return ownerTitle(type); },
                                  [this](DriveCallbackResult result) {
                                      std::lock_guard lock(mutex);
                                      results.push_back(result.record);
                                  });
        servePagedDrives(fake());
    }

    std::optional<FileSourceProvider> nextResult() {
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard lock(mutex);
            return !results.empty();
        }));
        std::lock_guard lock(mutex);
        // After a timeout the queue is still empty, and front() would be undefined.
        if (results.empty()) return std::nullopt;
        auto r = results.front();
        // Removing the record lets the next call wait for a new answer instead of returning this
        // one again.
        results.erase(results.begin());
        return r;
    }
};

TEST_F(SignInPagesTest, HexAndTheSignatureAgreeWithAnIndependentHMAC) {
    // 0x0f checks that the leading zero is kept. 0xa0 is negative where char is signed, and must
    // still print as A0 without extra F digits.
    EXPECT_EQ(SharedUtils::hexString(std::string("\x0f\xa0", 2)), "0FA0");
    EXPECT_EQ(SharedUtils::hexString(""), "");
    int64_t t = 1700000000123;
    auto signature = SharedUtils::cloud189Signature("key1", "secret1", t);
    // Written out by hand so that the order and spelling of the signed fields are pinned, apart
    // from the code under test.
    std::string message = "appKey=key1&timestamp=1700000000123";
    unsigned char digest[20];
    unsigned int length = 0;
    // The 7 is the length of "secret1" and has to change together with that key.
    HMAC(EVP_sha1(), "secret1", 7, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
         digest, &length);
    EXPECT_EQ(signature, Data(digest, length).hexString(true));
    // SHA-1 gives 20 bytes, which are 40 hex digits.
    EXPECT_EQ(signature->size(), 40u);
}

TEST_F(SignInPagesTest, Drive115PageCarriesASixDigitStateAndItsAnswerStoresTheAccount) {
    ASSERT_TRUE(service->openDrive115AuthorizationPage());
    auto page = browser->last();
    // The pattern demands six digits, so a small number has to be padded: 1 becomes 000001.
    EXPECT_TRUE(std::regex_match(service->drive115StateCode, std::regex("[0-9]{6}")));
    // Comparing the entire address also fixes the order of the items and the unescaped redirect
    // address.
    EXPECT_EQ(page, fake().url("/open/authorize?client_id=") + DriveCredentials::drive115AppId() +
                        "&redirect_uri=" + fake().url("/115/redirect.html") +
                        "&response_type=code&state=" + service->drive115StateCode);
    // The fake browser has followed the page, so the record arrives through the observer without
    // another call from the test.
    auto record = nextResult();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, T::Drive115);
    EXPECT_EQ(record->username, "1150001");
    EXPECT_EQ(decrypted(record->token), "a115");
    EXPECT_EQ(decrypted(record->refreshToken), "r115");
    auto exchange = fake().requests("/open/authCodeToToken");
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_EQ(exchange[0].formField("code"), "code115");
    EXPECT_EQ(exchange[0].formField("grant_type"), "authorization_code");
    EXPECT_EQ(exchange[0].formField("client_id"), DriveCredentials::drive115AppId());
    EXPECT_EQ(exchange[0].formField("redirect_uri"), fake().url("/115/redirect.html"));
    EXPECT_FALSE(exchange[0].formField("client_secret").value_or("").empty());

    // An answer with another state is ignored, and so is a replay of the one used.
    browser->follow = false;
    ASSERT_TRUE(service->openDrive115AuthorizationPage());
    // Picks a value that cannot equal the current state, even when that happens to be 000001.
    std::string wrong = service->drive115StateCode == "000001" ? "000002" : "000001";
    EXPECT_FALSE(service->handleDrive115AuthCallback(
        *URL::string("lumora://oauth-callback/115drive?code=x&state=" + wrong), "115", [](auto) {}));
    // The state comes from the first page, whose answer was already exchanged; opening the page
    // again must not make it valid.
    EXPECT_FALSE(service->handleDrive115AuthCallback(
        *URL::string("lumora://oauth-callback/115drive?code=x&state=" +
                     AccountRequests::queryItem(page, "state").value_or("")),
        "115", [](auto) {}));
    // Still the one exchange from the start, so neither refused address led to a request.
    EXPECT_EQ(fake().requestCount("/open/authCodeToToken"), 1u);
}

TEST_F(SignInPagesTest, Cloud189PageIsSignedAndItsRelayAnswerStoresTheAccountWithTheUserCode) {
    ASSERT_TRUE(service->openCloud189AuthorizationPage());
    auto page = browser->last();
    auto userCode = service->cloud189UserCode;
    EXPECT_TRUE(std::regex_match(userCode,
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    auto timestamp = AccountRequests::queryItem(page, "timestamp").value_or("0");
    // Signs again with the timestamp found in the page, since the service took its own time when
    // it built the address.
    EXPECT_EQ(AccountRequests::queryItem(page, "appSignature"),
              SharedUtils::cloud189Signature(DriveCredentials::cloud189AppKey(),
                                             DriveCredentials::cloud189AppSecret(), std::stoll(timestamp)));
    // The page carries milliseconds, so dividing by 1000 gives seconds to compare with the clock.
    EXPECT_NEAR(std::stod(timestamp) / 1000, Date::now().secondsSince1970, 60);
    EXPECT_EQ(AccountRequests::queryItem(page, "clientType"), "20100");
    // 13 is the length of "&redirectUrl=". The rest of the address is taken as the value, so an
    // item placed after it would bring in an "&" and fail the next check.
    auto encoded = page.substr(page.find("&redirectUrl=") + 13);
    EXPECT_EQ(encoded.find_first_of(":/-?=&"), std::string::npos) << encoded;
    EXPECT_NE(encoded.find("%3A%2F%2F127%2E0%2E0%2E1"), std::string::npos);
    EXPECT_NE(encoded.find("%2D"), std::string::npos);

    auto record = nextResult();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, T::Drive189);
    // The user code made for the page becomes the user id of the record, so the code sent to the
    // relay and the stored one must be the same.
    EXPECT_EQ(record->userId, userCode);
    EXPECT_EQ(record->username, "189user");
    EXPECT_EQ(decrypted(record->token), "a189");
    auto relay = fake().requests("/api/tianyi/getAccessToken");
    ASSERT_EQ(relay.size(), 1u);
    EXPECT_EQ(relay[0].queryItem("userCode"), userCode);
    EXPECT_EQ(relay[0].queryItem("from"), "lumora");
}

TEST_F(SignInPagesTest, Yun139PageCarriesTheUUIDAndOnlyTheExactAnswerIsTaken) {
    for (auto idiom : {UIUserInterfaceIdiom::pad, UIUserInterfaceIdiom::phone}) {
        UIDevice::current().idiomWithoutScene = idiom;
        browser->follow = false;
        ASSERT_TRUE(service->openYun139AuthorizationPage());
        auto page = browser->last();
        // The items follow the "#", so they belong to the fragment and not to the query of the
        // address. The fragment is therefore cut out before it is read.
        auto fragment = page.substr(page.find('#'));
        EXPECT_EQ(page.rfind(fake().url("/middle/index.html#/middlePage?pageType="), 0), 0u) << page;
        EXPECT_EQ(AccountRequests::queryItem(fragment, "pageType"),
                  idiom == UIUserInterfaceIdiom::pad ? "4" : "3");
        EXPECT_EQ(AccountRequests::queryItem(fragment, "deviceId"),
                  SharedUtils::deviceIdentifier().value_or(""));
        EXPECT_EQ(AccountRequests::queryItem(fragment, "appId"), DriveCredentials::yun139AppId());
        EXPECT_EQ(AccountRequests::queryItem(fragment, "appTitle"), SharedUtils::appDisplayName());
        EXPECT_EQ(AccountRequests::queryItem(fragment, "redirectUrl"), "lumora://yun139-callback");
        // The Base64 uuid has '+' and '/' that a query reader would misread: the fragment keeps them as
        // written.
        auto uuid = CXDefaults::string("yun139AuthUUID").value_or("");
        EXPECT_NE(page.find("&uuid=" + uuid + "&"), std::string::npos);
        // 56 Base64 characters are 14 groups of four, so the plain text has 40 to 42 bytes.
        ASSERT_EQ(uuid.size(), 56u);
        auto plain = Data::fromBase64(uuid)->toString();
        // After the app id come an underscore, 17 digits and a number from 100 to 999, as its
        // first digit cannot be 0.
        EXPECT_TRUE(
            std::regex_match(plain, std::regex(DriveCredentials::yun139AppId() + "_[0-9]{17}[1-9][0-9]{2}")))
            << plain;
    }
    // The idiom belongs to the shared device object, so it is put back for the code that runs
    // next.
    UIDevice::current().idiomWithoutScene = UIUserInterfaceIdiom::phone;

    // An address with a query is not the agreed answer and is turned down while the sign-in stays
    // pending, as the exact address succeeds right after.
    EXPECT_FALSE(service->handleYun139AuthCallback(*URL::string("lumora://yun139-callback?code=1"), "139",
                                                   [](auto) {}));
    testRouter()->route({*URL::string("lumora://yun139-callback")});
    auto record = nextResult();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, T::Yun139);
    EXPECT_EQ(record->username, "13900001111");
    EXPECT_EQ(decrypted(record->token), "a139");
    // The refresh token is the same text, sealed anew (each sealing has its own nonce).
    EXPECT_EQ(decrypted(record->refreshToken), "a139");
    // 720 hours are 30 days, turned into seconds by the factor 3600.
    EXPECT_NEAR(record->tokenExpireDate->secondsSince1970, Date::now().secondsSince1970 + 720 * 3600, 120);
    auto asked = fake().requests("/open-mpplatform/oauth2/accessToken1");
    ASSERT_EQ(asked.size(), 1u);
    // Two pages were opened in the loop, and the exchange must send the uuid stored by the later
    // one.
    EXPECT_EQ(nlohmann::json::parse(asked[0].body)["uuid"], CXDefaults::string("yun139AuthUUID"));

    // The answer is used: a second one is not exchanged until the page is opened again.
    testRouter()->route({*URL::string("lumora://yun139-callback")});
    EXPECT_FALSE(service->yun139SignInPending);
    ASSERT_TRUE(service->openYun139AuthorizationPage());
    // The platform's answer without "data" is read as well.
    fake().route("POST", "/open-mpplatform/oauth2/accessToken1",
                 DriveFake::Response::json(R"({"accessToken":"b139","expiresIn":24})"));
    testRouter()->route({*URL::string("lumora://yun139-callback")});
    auto flat = nextResult();
    ASSERT_TRUE(flat);
    // The first exchange and this one make two, so the repeated answer in between sent nothing.
    EXPECT_EQ(fake().requestCount("/open-mpplatform/oauth2/accessToken1"), 2u);
    EXPECT_EQ(flat->id, record->id) << "the same account signs in again";
    EXPECT_EQ(decrypted(flat->token), "b139");
}

TEST_F(SignInPagesTest, PageValuesThatAreNoURLAsTheyStandAreEscapedAndARefusedBrowserIsReported) {
    EXPECT_EQ(SignInPages::pageValue("Lumora Player 2"), "Lumora%20Player%202");
    // Left as they are, "&" would end the value and "#" would start a fragment.
    EXPECT_EQ(SignInPages::pageValue("a&b#c"), "a%26b%23c");
    // Text that already works as a URL, and the Base64 text below, must pass through unchanged.
    EXPECT_EQ(SignInPages::pageValue("https://x.example/p?q=1"), "https://x.example/p?q=1");
    EXPECT_EQ(SignInPages::pageValue("QUJD+/=="), "QUJD+/==");
    browser->refuse = true;
    EXPECT_FALSE(service->openDrive115AuthorizationPage());
    EXPECT_TRUE(logged("Could not open the 115 sign-in page in the browser"));
}

TEST_F(SignInPagesTest, NoLogLineHoldsATokenSecretCodeStateUUIDOrUserCode) {
    ASSERT_TRUE(service->openDrive115AuthorizationPage());
    // Copied now, because the check at the end needs the state that this sign-in used.
    auto state = service->drive115StateCode;
    // Waiting for the record makes sure the exchange has run, so its log lines are there to be
    // searched.
    ASSERT_TRUE(nextResult());
    ASSERT_TRUE(service->openCloud189AuthorizationPage());
    auto userCode = service->cloud189UserCode;
    ASSERT_TRUE(nextResult());
    ASSERT_TRUE(service->openYun139AuthorizationPage());
    ASSERT_TRUE(nextResult());
    auto text = logFileText();
    // An empty log would let the search below pass without proving anything.
    ASSERT_FALSE(text.empty());
    for (const std::string& secret :
         {std::string("a115"), std::string("r115"), std::string("code115"), state, userCode,
          std::string("a189"), std::string("a139"), CXDefaults::string("yun139AuthUUID").value_or("?"),
          DriveCredentials::drive115AppSecret(), DriveCredentials::cloud189AppSecret(),
          DriveCredentials::yun139AppKey()})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

} // namespace
