// The requests behind the drive quota bars against the loopback Aliyun, 189 and 115 drives: what
// reaches the bars, that a fetch always ends (also when one of its requests fails) and shows the
// bar only after both succeeded, the show rule, and the 115 upgrade page.
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Files/Browser/DriveQuotaFetch.h"
#include "Corvane_iOS/SharedUI/CXLoadingView.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/DriveFake115.h"
#include "tests/support/DriveFake189.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// What one fetch handed to its bar, on the main queue.
struct Seen {
    // Entries are added in the order the callbacks arrive. `finished` stays empty while the fetch
    // runs, so a fetch that ended in failure (false) can be told from one that never ended
    // (empty).
    std::vector<std::string> calls;
    std::optional<bool> finished;
};

// Each test gets three new loopback fakes, with the providers pointed at them through the host
// settings in UserDefaults. The fetch helpers turn the callbacks into text in a Seen and return
// once the fetch has ended, so the tests compare plain values.
class QuotaFetch : public ::testing::Test {
protected:
    void SetUp() override {
        // A function-local static, so the certificate is registered once in the process and later
        // tests only check the kept result. If it fails, the assertion leaves SetUp before any
        // fake is created.
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        for (auto* fake : {&aliyunFake, &cloud189Fake, &drive115Fake}) {
            *fake = std::make_unique<DriveFake>();
            ASSERT_TRUE((*fake)->ready());
        }
        // The addresses come from the running fakes, so they can be stored only after the ready
        // check above. They must also be in place before a test body makes its provider.
        UserDefaults::standard()->set(aliyunFake->baseURL().c_str(), AliyunDriveFileProvider::hostSettingKey);
        UserDefaults::standard()->set(cloud189Fake->baseURL().c_str(), Drive189FileProvider::hostSettingKey);
        UserDefaults::standard()->set(drive115Fake->baseURL().c_str(),
                                      Drive115FileProvider::apiRootSettingKey);
        // The token has to match the one fetchAliyun logs in with. The numbers set here come back
        // in the expected text: 1000 and 400 as "space 1000/400", the expiry as "vip 1700000000".
        aliyun = std::make_unique<AliyunDriveFakeAPI>(*aliyunFake, "token-a");
        aliyun->setSpaceInfo({{"personal_space_info", {{"total_size", 1000}, {"used_size", 400}}}});
        aliyun->setVipInfo({{"identity", "svip"}, {"expire", 1700000000}});
        cloud189 = std::make_unique<Cloud189FakeAPI>(*cloud189Fake, "token-189", kSecret);
        Drive115QPSFactory::resetShared();
        drive115 = std::make_unique<Drive115FakeAPI>(*drive115Fake, "token-115");
    }
    void TearDown() override {
        // Held-back answers are let go first, and then the main queue is drained, so callbacks
        // they set off can run while the fakes still exist. The fakes are members and die only
        // after TearDown.
        for (auto* fake : {&aliyunFake, &cloud189Fake, &drive115Fake})
            (*fake)->releaseStalled();
        MainLoop::drain();
        // These handlers belong to the shared application object and would outlive the test. The
        // upgrade test's open handler refers to a local vector, so it must not remain set for
        // later tests.
        UIApplication::shared().openURLHandler = nullptr;
        UIApplication::shared().canOpenURLHandler = nullptr;
    }

    static URLCredential login(const std::string& token) {
        return URLCredential(std::string(), token, URLCredential::Persistence::none);
    }
    std::shared_ptr<DispatchQueue> queue =
        DispatchQueue::make("quota-test", DispatchQueue::Attributes::concurrent);

    // The callbacks share ownership of the Seen, so one that comes after the wait has given up
    // still writes to live memory. The counter gives each call its own user name, which keeps one
    // fetch from meeting anything held under the name of another.
    std::shared_ptr<Seen> fetchAliyun() {
        auto seen = std::make_shared<Seen>();
        static int users = 0;
        auto provider =
            AliyunDriveFileProvider::make(login("token-a"), "quota-user-" + std::to_string(++users));
        DriveQuotaFetch::fetchAliyun(
            provider, queue,
            {[seen](int64_t total, int64_t used) {
                 seen->calls.push_back("space " + std::to_string(total) + "/" + std::to_string(used));
             },
             [seen](const AliyunVipInfo& info) {
                 // The cast drops the fraction: to_string on a double would give
                 // "1700000000.000000", which the expected text does not have.
                 seen->calls.push_back("vip " + std::to_string(int64_t(info.expire->secondsSince1970)));
             },
             [seen](bool both) { seen->finished = both; }});
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. After a
        // timeout the caller gets a Seen whose `finished` is empty, which equals neither true nor
        // false, so its own comparison fails as well.
        EXPECT_TRUE(MainLoop::runUntil([&] { return seen->finished.has_value(); }, 60))
            << "the fetch never ended";
        return seen;
    }
    std::shared_ptr<Seen> fetchCloud189() {
        auto seen = std::make_shared<Seen>();
        DriveQuotaFetch::fetchCloud189(Drive189FileProvider::make(login("token-189"), kSecret), queue,
                                       {[seen](int64_t a, int64_t c, int64_t fa, int64_t fc) {
                                            // The callback's order is personal available, personal
                                            // capacity, family available, family capacity. The
                                            // fixture values 1000, 4000, 50 and 100 therefore read
                                            // "space 1000/4000 family 50/100", and two swapped
                                            // arguments would change the text.
                                            seen->calls.push_back(
                                                "space " + std::to_string(a) + "/" + std::to_string(c) +
                                                " family " + std::to_string(fa) + "/" + std::to_string(fc));
                                        },
                                        [seen](bool both) { seen->finished = both; }});
        EXPECT_TRUE(MainLoop::runUntil([&] { return seen->finished.has_value(); }, 60))
            << "the fetch never ended";
        return seen;
    }

    // Handed both to the fake API and to the provider, so the two sides use the same value.
    static constexpr const char* kSecret = "7f7bb1f0ee803759ba56867916cca3c6";
    // Declared before the fake APIs, which are built on references to these objects. Members are
    // destroyed in reverse order, so each API goes before the fake it was built on.
    std::unique_ptr<DriveFake> aliyunFake, cloud189Fake, drive115Fake;
    std::unique_ptr<AliyunDriveFakeAPI> aliyun;
    std::unique_ptr<Cloud189FakeAPI> cloud189;
    std::unique_ptr<Drive115FakeAPI> drive115;
};

TEST_F(QuotaFetch, TheShowRuleFollowsTheSettingAndEditMode) {
    struct Case {
        std::optional<bool> setting;
        bool editing, shown;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, false, true},
                                           {std::nullopt, true, false},
                                           {true, false, true},
                                           {true, true, false},
                                           {false, false, false},
                                           {false, true, false}}) {
        // An unset key must be removed and not stored as false: with no value the bar counts as
        // on. The six cases amount to "on or unset, and not editing", so unset while editing still
        // hides it.
        if (c.setting)
            CXDefaults::set(*c.setting, "showBottomInfoBar");
        else
            CXDefaults::defaults()->removeObject("showBottomInfoBar");
        EXPECT_EQ(DriveQuotaFetch::showsBar(c.editing), c.shown)
            << (c.setting ? (*c.setting ? "on" : "off") : "unset") << (c.editing ? ", editing" : "");
    }
    CXDefaults::defaults()->removeObject("showBottomInfoBar");
}

// A failed request ends the fetch too (its join is left on every path), without the show rule.
TEST_F(QuotaFetch, AnAliyunFetchEndsOnEveryPathAndSucceedsOnlyWithBothAnswers) {
    // An empty `space` or `vip` leaves the fixture's normal answer in place. `calls` is written in
    // sorted order, "space" before "vip", because the test sorts what it saw before comparing.
    struct Case {
        const char* what;
        std::optional<DriveFake::Response> space, vip;
        std::vector<std::string> calls;
        bool both;
    };
    const std::vector<Case> cases = {
        {"both answer", std::nullopt, std::nullopt, {"space 1000/400", "vip 1700000000"}, true},
        {"space refused",
         DriveFake::Response::withStatus(500, "{}"),
         std::nullopt,
         {"vip 1700000000"},
         false},
        {"membership unreadable",
         std::nullopt,
         DriveFake::Response::json(R"({"identity":"nobody"})"),
         {"space 1000/400"},
         false},
        {"both lost", DriveFake::Response::dropped(), DriveFake::Response::dropped(), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A scripted answer serves its own case only: the refused space of the second case is
        // followed by a third that expects 1000/400 again without resetting anything.
        if (c.space) aliyunFake->script("POST", AliyunDriveFakeAPI::spaceInfoPath, {*c.space});
        if (c.vip) aliyunFake->script("POST", AliyunDriveFakeAPI::vipInfoPath, {*c.vip});
        auto seen = fetchAliyun();
        std::sort(seen->calls.begin(), seen->calls.end()); // the two requests run at once
        EXPECT_EQ(seen->calls, c.calls);
        EXPECT_EQ(seen->finished, c.both);
    }
}

TEST_F(QuotaFetch, A189FetchNeedsBothAnswersAndFillsOnlyWithAllFourCounts) {
    // `both` tells whether the two requests succeeded, not whether the bar was filled. The second
    // case has no fill but ends true, since a count is missing from a good answer; the fourth is
    // filled but ends false, since the privileges were refused.
    struct Case {
        const char* what;
        json family, privileges;
        std::vector<std::string> calls;
        bool both;
    };
    const json family{{"res_code", 0},
                      {"available", 1000},
                      {"capacity", 4000},
                      {"familyAvailable", 50},
                      {"familyCapacity", 100}};
    const json privileges{{"res_code", 0}, {"userPrivileges", json::object()}};
    json partial = family;
    partial.erase("familyCapacity");
    const std::vector<Case> cases = {
        {"both answer", family, privileges, {"space 1000/4000 family 50/100"}, true},
        {"a count missing: no fill, still shown", partial, privileges, {}, true},
        {"family space refused", {{"res_code", -1}}, privileges, {}, false},
        {"privileges refused", family, {{"res_code", 16}}, {"space 1000/4000 family 50/100"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both answers are set for every case, including the ones that did not change, so that a
        // refusal from one case does not carry over into the next.
        cloud189->setFamilyInfo(c.family);
        cloud189->setPrivileges(c.privileges);
        auto seen = fetchCloud189();
        EXPECT_EQ(seen->calls, c.calls);
        EXPECT_EQ(seen->finished, c.both);
    }
}

TEST_F(QuotaFetch, The115FetchHandsTheAccountWithItsSpaceAndMembership) {
    std::optional<Drive115UserInfo> seen;
    // This fetch takes a single callback and has no completion, so the account itself ends the
    // wait. A failed request would show as the 60 seconds running out. The values checked below
    // are the fake API's own, as the test sets none.
    DriveQuotaFetch::fetchDrive115(Drive115FileProvider::make(login("token-115")), queue,
                                   [&](const Drive115UserInfo& info) { seen = info; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return seen.has_value(); }, 60));
    EXPECT_EQ(seen->userName, "lee");
    EXPECT_EQ(seen->spaceInfo.allUse.sizeFormat, "512GB");
    EXPECT_EQ(seen->vipInfo.levelName, "原石会员");
}

TEST_F(QuotaFetch, The115UpgradeOpensTheMembershipPageOnlyWhenThereIsOne) {
    std::vector<std::string> opened;
    // Only https counts as openable, so the weixin address is turned down by this question and
    // must never reach the open handler.
    UIApplication::shared().canOpenURLHandler = [](const URL& url) { return url.scheme() == "https"; };
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    };
    auto provider = Drive115FileProvider::make(login("token-115"));
    struct Case {
        const char* what;
        DriveFake::Response answer;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {"a page",
         DriveFake::Response::json(
             R"({"state":true,"code":0,"data":{"qrcode_url":"https://115.example/vip?x=1"}})"),
         {"https://115.example/vip?x=1"}},
        {"an address nothing opens",
         DriveFake::Response::json(R"({"state":true,"code":0,"data":{"qrcode_url":"weixin://pay"}})"),
         {}},
        {"no address", DriveFake::Response::json(R"({"state":false,"code":1,"message":"no"})"), {}},
        {"lost", DriveFake::Response::dropped(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both records are emptied for each case; otherwise the page opened by the first case and
        // its logged request would count against the later ones.
        opened.clear();
        drive115Fake->clearLog();
        drive115Fake->script("GET", Drive115FakeAPI::vipPath, {c.answer});
        DriveQuotaFetch::openDrive115Upgrade(provider);
        auto hud = CXLoadingView::shared();
        // The call returns with the HUD already turning and gives no completion of its own. The
        // HUD stopping is the one sign that the answer was handled, and it has to stop for the
        // refused and the lost request too.
        EXPECT_TRUE(hud->loadingIndicator->isAnimating());
        ASSERT_TRUE(MainLoop::runUntil([&] { return !hud->loadingIndicator->isAnimating(); }, 60))
            << "the progress HUD stays";
        EXPECT_EQ(opened, c.opened);
        // Exactly one request in each case, the dropped one included: a lost answer is not asked
        // for again.
        auto asked = drive115Fake->requests(Drive115FakeAPI::vipPath);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].queryItem("default_product_id"), "1");
        EXPECT_EQ(asked[0].queryItem("open_device"), SharedUtils::deviceIdentifier().value_or(""));
    }
}

} // namespace
