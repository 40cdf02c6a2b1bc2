// The three drive bars filled as the browser fills them: texts, bars (clamped where a drive's
// figures do not add up), the pages their buttons open and a picture of the three.
#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/AliyunUpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Cloud189UpgradeBottomView.h"
#include "Corvane_iOS/Files/Browser/QuotaBars/Drive115UpgradeBottomView.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIViewController.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Fills the localized template for key with one or two texts. The template may hold only string
// conversions, at most two. One with a single conversion ignores b, which is why b can default to
// empty. snprintf cuts a result longer than 511 characters.
std::string format(const std::string& key, const std::string& a, const std::string& b = {}) {
    char text[512];
    // The string from localized(key) is a temporary that lives until the end of this statement, so
    // its c_str() stays valid for the call.
    std::snprintf(text, sizeof text, localized(key).c_str(), a.c_str(), b.c_str());
    return text;
}

// Decimal gigabyte. The 64-bit type keeps products such as 200 * GB from overflowing a 32-bit int.
constexpr int64_t GB = 1'000'000'000;

// The URL handler lives on the shared application and captures this fixture, so each test records
// into its own list and must take the handler away again at its end.
class QuotaBars : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the loadFromNib calls in the tests.
        AliyunUpgradeBottomView::registerNib();
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            // Returning true reports the page as opened, while the test only notes its address.
            opened.push_back(url.absoluteString());
            return true;
        };
    }
    void TearDown() override {
        // Cleared before the drain, so that work still queued in the host can no longer reach
        // opened through the captured this.
        UIApplication::shared().openURLHandler = nullptr;
        host.drain();
    }
    HeadlessHost host;
    std::vector<std::string> opened;
};

TEST_F(QuotaBars, TheAliyunBarShowsSpaceAndBothExpiriesAndOpensItsTwoPages) {
    auto bar = loadFromNib<AliyunUpgradeBottomView>();
    ASSERT_TRUE(bar);
    struct Case {
        int64_t total, used;
        float progress;
    };
    // In order: 25 of 100 gives 0.25; a total of zero gives 0 and not a division by zero; 30 of 10
    // would be 3 and is held at 1; -1 of 10 is held at 0. The labels still show the figures as
    // they were given, so only the bar is clamped.
    for (auto c : {Case{100 * GB, 25 * GB, 0.25f}, Case{0, 5 * GB, 0}, Case{10 * GB, 30 * GB, 1}, Case{10 * GB, -1, 0}}) {
        bar->updateSpace(c.total, c.used);
        EXPECT_EQ(bar->usedLabel.lock()->text(), format("Aliyun.Storage.UsedLabel", byteCountString(c.used)));
        EXPECT_EQ(bar->totalLabel.lock()->text(), format("Aliyun.Storage.TotalLabel", byteCountString(c.total)));
        EXPECT_FLOAT_EQ(bar->progressBar.lock()->progress(), c.progress) << c.total << " " << c.used;
    }
    // The third field is the drive's own expiry and the fifth the third-party one, which starts
    // out absent.
    AliyunVipInfo info{AliyunVipType::VIP, std::nullopt, Date(1767225600), true, std::nullopt}; // 2026-01-01 UTC
    bar->updateVipInfo(info);
    // The match leaves the last digit of the day and the text around the date open, so the wording
    // of the label can change without breaking the test.
    EXPECT_NE(bar->expireDateLabel.lock()->text().find("2026-01-0"), std::string::npos);
    // Without a third-party date the label must be empty, not left with a placeholder.
    EXPECT_EQ(bar->thirdPartyExpireDateLabel.lock()->text(), "");
    info.thirdPartyVipExpire = Date(1798761600); // 2027-01-01 UTC
    bar->updateVipInfo(info);
    EXPECT_NE(bar->thirdPartyExpireDateLabel.lock()->text().find("2027-01-0"), std::string::npos);

    bar->updateVIPBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    bar->purchaseThirdPartyBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    // Comparing the whole vector checks the order of the two pages and that each tap opened
    // exactly one.
    EXPECT_EQ(opened, (std::vector<std::string>{ServiceLinks::aliyunMembershipURL()->absoluteString(),
                                                ServiceLinks::aliyunThirdPartyMembershipURL()->absoluteString()}));
}

TEST_F(QuotaBars, The189BarShowsUsedOverWholeForBothSpacesAndOrdersForItsAccount) {
    auto bar = loadFromNib<Cloud189UpgradeBottomView>();
    ASSERT_TRUE(bar);
    // The arguments are free then whole, first for the personal space and then for the family one.
    // Personal: 40 - 30 = 10 GB used, 10 / 40 = 0.25. Family: 40 - 50 would be -10 GB, so both the
    // text and the bar show 0.
    bar->update(30 * GB, 40 * GB, 50 * GB, 40 * GB); // the family answer has more free than whole
    EXPECT_EQ(bar->userSpaceInfoLabel.lock()->text(),
              format("Cloud189.Space.Personal", byteCountString(10 * GB), byteCountString(40 * GB)));
    EXPECT_FLOAT_EQ(bar->userProgressBar.lock()->progress(), 0.25f);
    EXPECT_EQ(bar->familySpaceInfoLabel.lock()->text(),
              format("Cloud189.Space.Family", byteCountString(0), byteCountString(40 * GB)));
    EXPECT_FLOAT_EQ(bar->familyProgressBar.lock()->progress(), 0);

    FileSourceProvider account;
    account.type = FileSourceProviderType::Drive189;
    // These texts hold characters with a meaning inside a URL. Left unescaped, the & would end the
    // phone value early and the # would start a fragment that swallows the rest of the query.
    account.username = "138 0000&x=1";
    account.userId = "code#7";
    // Set before the tap, because the order page takes the phone and user code from this account.
    bar->fileSourceProvider = account;
    bar->upgradeBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    // Stops the test here on a wrong count, since opened[0] is read next.
    ASSERT_EQ(opened.size(), 1u);
    auto page = URLComponents::string(opened[0]);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->path(), "/api/tianyi/order.html");
    // Compared with the configured relay and not with a literal, so a change of host needs no edit
    // here.
    EXPECT_EQ(page->host(), URLComponents::string(DriveHosts::cloud189Relay())->host());
    // The account's texts arrive whole, however they are spelt.
    EXPECT_EQ(page->queryItems(), (std::vector<URLQueryItem>{{"phone", std::string("138 0000&x=1")},
                                                             {"userCode", std::string("code#7")},
                                                             {"from", std::string("lumora")}}));
}

TEST_F(QuotaBars, The115BarShowsLevelSpaceAndEndAndRunsTheBrowsersUpgrade) {
    auto bar = loadFromNib<Drive115UpgradeBottomView>();
    ASSERT_TRUE(bar);
    Drive115UserInfo info;
    info.vipInfo.levelName = "VIP";
    info.vipInfo.expire = 1767225600;
    // Each space has a byte count and a ready-made text. The label joins the texts to "2GB / 8GB",
    // while the bar divides the counts: 2 / 8 = 0.25.
    info.spaceInfo.allTotal = {8 * GB, "8GB"};
    info.spaceInfo.allUse = {2 * GB, "2GB"};
    bar->update(info);
    EXPECT_EQ(bar->vipLevelLabel.lock()->text(), "VIP");
    EXPECT_EQ(bar->spaceInfoLabel.lock()->text(), "2GB / 8GB");
    EXPECT_FLOAT_EQ(bar->progressBar.lock()->progress(), 0.25f);
    EXPECT_NE(bar->expireLabel.lock()->text().find("2026-01-0"), std::string::npos);
    // Zero means that there is no end date. The label must lose the date set by the first update
    // and not show one from 1970.
    info.vipInfo.expire = 0;
    bar->update(info);
    EXPECT_EQ(bar->expireLabel.lock()->text(), "");

    bar->updateVIPBtn.lock()->sendActions(UIControlEvents::touchUpInside); // no action set: nothing
    int upgrades = 0;
    bar->upgradeAction = [&] { ++upgrades; };
    bar->updateVIPBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    EXPECT_EQ(upgrades, 1);
    // This bar leaves the upgrade to upgradeAction and opens no page itself, unlike the other two.
    EXPECT_TRUE(opened.empty());
}

TEST_F(QuotaBars, ThreeFilledBarsLookRight) {
    auto root = std::make_shared<UIViewController>();
    host.setRoot(root);
    // The root is installed and settled before its width is read for the frames below.
    host.drain();
    auto aliyun = loadFromNib<AliyunUpgradeBottomView>();
    auto cloud189 = loadFromNib<Cloud189UpgradeBottomView>();
    auto drive115 = loadFromNib<Drive115UpgradeBottomView>();
    aliyun->updateSpace(100 * GB, 62 * GB);
    aliyun->updateVipInfo({AliyunVipType::SVIP, std::nullopt, Date(1767225600), true, Date(1798761600)});
    // Used space is 10 of 40 GB and 50 of 200 GB, so both bars are a quarter full.
    cloud189->update(30 * GB, 40 * GB, 150 * GB, 200 * GB);
    Drive115UserInfo info;
    info.vipInfo = {"VIP", 1767225600};
    info.spaceInfo.allTotal = {8 * GB, "8GB"};
    info.spaceInfo.allUse = {2 * GB, "2GB"};
    drive115->update(info);
    const double width = root->view()->bounds().width();
    double y = 120;
    // The braced list needs a single element type, hence the casts to UIView.
    for (const std::shared_ptr<UIView>& bar : {std::static_pointer_cast<UIView>(aliyun),
                                               std::static_pointer_cast<UIView>(cloud189),
                                               std::static_pointer_cast<UIView>(drive115)}) {
        bar->setFrame({0, y, width, 60});
        root->view()->addSubview(bar);
        // Bars 60 high at steps of 90 leave gaps of 30: their tops lie at 120, 210 and 300.
        y += 90;
    }
    host.drain();
    // Read after the drain, once the bars have their frames and are in the window's view tree.
    EXPECT_GT(aliyun->progressBar.lock()->fillView()->frame().width(), 0);
    // Without the variable the picture goes below the current directory.
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    // A false result means success here. The test checks that the picture could be saved; it does
    // not compare its pixels.
    EXPECT_FALSE(host.saveSnapshot(std::string(build ? build : ".") + "/screenshots/files-quota-bars.png"));
}

} // namespace
