// The settings root in the Preferences tab: the player-core switch and the row it hides, the
// rows that lead to every settings screen (the Trakt profile handed on by "sync"), the tagged
// rows' pages and share sheet, and the Trakt button through sign-in and sign-out against the
// loopback Trakt fake.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Settings/CacheClearCell.h"
#include "Corvane_iOS/Settings/CaptureSettingsVC.h"
#include "Corvane_iOS/Settings/GeneralSettingsVC.h"
#include "Corvane_iOS/Settings/PlaybackSettingsVC.h"
#include "Corvane_iOS/Settings/PlayerUISettingsVC.h"
#include "Corvane_iOS/Settings/ResourceSettingsVC.h"
#include "Corvane_iOS/Settings/SettingsNC.h"
#include "Corvane_iOS/Settings/SecuritySettingsVC.h"
#include "Corvane_iOS/Settings/SettingsVC.h"
#include "Corvane_iOS/Settings/SubtitleSettingsVC.h"
#include "Corvane_iOS/Settings/SyncSettingsVC.h"
#include "Corvane_iOS/Settings/TraktUserInfoView.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Corvane_iOS/App/Launch/MainTabVC.h"
#include "Corvane_iOS/Trakt/tests/TraktTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"

#include <typeindex>

namespace {

// Shows the settings root inside its own navigation controller and follows what leaves it: pushed
// screens, addresses handed to the application, the share sheet and the Trakt state. showRoot()
// builds a fresh root in the headless window and then installs the hook that collects opened
// addresses. The Trakt client, the stored avatar address and that hook are shared by the whole
// process, so they are reset around a test.
class SettingsRoot : public SettingsScreenTest {
protected:
    void SetUp() override {
        SettingsScreenTest::SetUp();
        CXDefaults::set(std::nullopt, "traktUserAvatar");
        // The client is shared, so a session from an earlier test would put the Trakt button in
        // the bar from the start.
        TraktClient::shared().signOut();
    }
    // After the window host exists: making it resets the application's hooks.
    void recordOpens() {
        // The handler captures the fixture, so TearDown() must clear it before the fixture is
        // destroyed. Returning true reports the address as opened, and nothing outside the test is
        // launched.
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url.absoluteString());
            return true;
        };
    }
    void TearDown() override {
        UIApplication::shared().openURLHandler = nullptr;
        TraktClient::shared().signOut();
        CXDefaults::set(std::nullopt, "traktUserAvatar");
        SettingsScreenTest::TearDown();
    }
    // The root as the tab holds it, shown in the headless window.
    std::shared_ptr<SettingsVC> showRoot() {
        // A second call in one test reuses the window and swaps its root, as the screenshot test
        // does for the two engines.
        if (!host) host = std::make_unique<HeadlessHost>();
        auto tab = SettingsNC::make();
        // The base class's nav field is pointed at this stack, so pushing, popping and reading the
        // top screen all act on the root shown here.
        nav = tab;
        host->setRoot(tab);
        settle();
        recordOpens();
        return std::dynamic_pointer_cast<SettingsVC>(tab->topViewController());
    }
    static IndexPath hiddenRow() { return IndexPath::forRow(SettingsVC::classicOnlyRow, SettingsVC::classicOnlySection); }

    // Addresses in the order they were opened. The list is not emptied within a test, so counts
    // cover everything since the start.
    std::vector<std::string> opened;
};

TEST_F(SettingsRoot, TheTabHoldsTheRootWhoseCoreSwitchHidesTheClassicOnlyRowAtOnce) {
    registerAppInterfaceFiles();
    auto tabs = std::dynamic_pointer_cast<UITabBarController>(UIStoryboard::named("Main")->instantiateViewController("MainTabVC"));
    ASSERT_TRUE(tabs);
    // The settings are the fourth tab. at() throws if the storyboard holds fewer, instead of
    // reading past the end.
    auto tab = std::dynamic_pointer_cast<SettingsNC>(tabs->viewControllers().at(3));
    ASSERT_TRUE(tab);
    EXPECT_TRUE(std::dynamic_pointer_cast<SettingsVC>(tab->viewControllers().front()));

    // A separate stack from the one in the tab controller above, which is just checked for its
    // structure and not shown in the window.
    auto root = showRoot();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->navigationItem.title, localized("Settings.Title"));
    auto table = root->tableView();
    EXPECT_EQ(root->titleForFooterInSection(*table, 0), localized("Setting.Core2_0.Intro"));
    EXPECT_EQ(root->titleForFooterInSection(*table, 1), std::nullopt);
    auto core = root->Switch2_0Core.lock();
    EXPECT_FALSE(core->isOn()) << "a build that is not from the test channel starts on the classic engine";
    EXPECT_EQ(collapsedRows(*root), std::vector<IndexPath>{});
    EXPECT_GE(rowCounts(*root).at(1), 8);

    // Setting a switch in code does not send valueChanged in UIKit, so the action is sent by hand
    // to run the root's handler.
    core->setOn(true);
    core->sendActions(UIControlEvents::valueChanged);
    EXPECT_TRUE(CXDefaults::boolForKey("use2_0Core", false));
    // Checked before settle(), so the row must collapse within the handler itself; the cell being
    // hidden is looked at after settling.
    EXPECT_EQ(collapsedRows(*root), std::vector<IndexPath>{hiddenRow()});
    settle();
    EXPECT_TRUE(root->staticCell(hiddenRow())->isHidden());

    core->setOn(false);
    core->sendActions(UIControlEvents::valueChanged);
    EXPECT_EQ(collapsedRows(*root), std::vector<IndexPath>{});
    // Stored elsewhere: the switch follows when the root shows again.
    CXDefaults::set(true, "use2_0Core");
    // Changing the stored value does not touch the visible switch. Coming back makes the root read
    // it again.
    leaveAndReturn();
    EXPECT_TRUE(core->isOn());
}

TEST_F(SettingsRoot, EachRowOpensItsScreenAndSyncGetsTheTraktProfile) {
    auto root = showRoot();
    ASSERT_TRUE(root);
    // A segue identifier with a test for the class of screen it must lead to. Looking rows up by
    // segue keeps the table valid when rows are moved.
    struct Case {
        const char* segue;
        std::function<bool(UIViewController&)> isExpected;
    };
    const Case cases[] = {
        {"general", [](UIViewController& vc) { return dynamic_cast<GeneralSettingsVC*>(&vc) != nullptr; }},
        {"playback", [](UIViewController& vc) { return dynamic_cast<PlaybackSettingsVC*>(&vc) != nullptr; }},
        {"playerUI", [](UIViewController& vc) { return dynamic_cast<PlayerUISettingsVC*>(&vc) != nullptr; }},
        {"subtitle", [](UIViewController& vc) { return dynamic_cast<SubtitleSettingsVC*>(&vc) != nullptr; }},
        {"resource", [](UIViewController& vc) { return dynamic_cast<ResourceSettingsVC*>(&vc) != nullptr; }},
        {"capture", [](UIViewController& vc) { return dynamic_cast<CaptureSettingsVC*>(&vc) != nullptr; }},
        {"privacy", [](UIViewController& vc) { return dynamic_cast<SecuritySettingsVC*>(&vc) != nullptr; }},
        {"sync", [](UIViewController& vc) { return dynamic_cast<SyncSettingsVC*>(&vc) != nullptr; }},
    };
    // Set directly, without a sign-in, since what matters here is that the profile is handed on to
    // the sync screen.
    root->traktUser = TraktUserProfile{"lumora-user", "Ada", std::nullopt};
    auto table = root->tableView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segue);
        std::optional<IndexPath> at;
        // Goes through all static cells and looks each one up in the root's segue map, which is
        // keyed by the cell's address. If no row carries the segue, the position stays empty and
        // the ASSERT below stops the test.
        for (int s = 0; s < root->numberOfSections(*table); ++s)
            for (int r = 0; r < root->numberOfRowsInSection(*table, s); ++r)
                if (auto found = root->segues.find(root->staticCell(IndexPath::forRow(r, s)).get());
                    found != root->segues.end() && found->second.identifier == c.segue)
                    at = IndexPath::forRow(r, s);
        ASSERT_TRUE(at);
        root->didSelectRowAt(*table, *at);
        settle();
        auto top = nav->topViewController();
        // Without this, a row that opens nothing would leave the root on top and the type check
        // would report a confusing failure.
        ASSERT_NE(top, root);
        EXPECT_TRUE(c.isExpected(*top));
        if (auto sync = std::dynamic_pointer_cast<SyncSettingsVC>(top)) {
            ASSERT_TRUE(sync->traktUser);
            EXPECT_EQ(sync->traktUser->name, "Ada");
        }
        // Back to the root, so the next case again compares its top screen with the root.
        nav->popViewController(false);
        settle();
    }
    // After a sign-out the sync screen gets an empty profile.
    NotificationCenter::defaultCenter()->post(TraktSignedOut);
    // The result is not checked here: if the profile is still there after the wait, the last
    // expectation fails on it.
    MainLoop::runUntil([&] { return !root->traktUser; }, 10);
    root->performSegue("sync");
    settle();
    auto sync = std::dynamic_pointer_cast<SyncSettingsVC>(nav->topViewController());
    ASSERT_TRUE(sync);
    EXPECT_FALSE(sync->traktUser);
}

TEST_F(SettingsRoot, TaggedRowsOpenTheirPagesAndShareTheStoreLink) {
    auto root = showRoot();
    ASSERT_TRUE(root);
    auto table = root->tableView();
    // Finds a row by its cell's tag instead of a fixed position. A missing tag is recorded as a
    // failure, and row 0 of section 0 is returned because the lambda has to return a path.
    auto rowOfTag = [&](int tag) {
        for (int s = 0; s < root->numberOfSections(*table); ++s)
            for (int r = 0; r < root->numberOfRowsInSection(*table, s); ++r)
                if (root->staticCell(IndexPath::forRow(r, s))->tag == tag) return IndexPath::forRow(r, s);
        ADD_FAILURE() << "no row of tag " << tag;
        return IndexPath::forRow(0, 0);
    };
    root->didSelectRowAt(*table, rowOfTag(SettingsVC::tutorialTag));
    root->didSelectRowAt(*table, rowOfTag(SettingsVC::webPageTag));
    // One comparison covers both the addresses and their order, and shows that neither row opened
    // anything more.
    EXPECT_EQ(opened, (std::vector<std::string>{localized("LumoraTurorial.URL"), localized("LumoraVAZ.URL")}));
    EXPECT_EQ(nav->topViewController(), root) << "no segue for a tagged row";

    root->didSelectRowAt(*table, rowOfTag(SettingsVC::shareTag));
    settle();
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->sharedLink());
    const auto link = sheet->sharedLink()->absoluteString();
    // rfind with position 0 can match at the very start alone, so this is a prefix test. The
    // campaign part is checked separately because more may stand between the two.
    EXPECT_EQ(link.rfind(SettingsVC::appStoreAddress, 0), 0u) << link;
    EXPECT_NE(link.find("?pt=lumora&ct=usershare&mt=8"), std::string::npos) << link;
    EXPECT_EQ(sheet->excludedActivityTypes.size(), 9u);
    // Closed here so that no presented sheet is left over the root when the fixture is torn down.
    sheet->close();
}

using SettingsRootScreens = SettingsRoot;

// One session from start to end: signed out, signed in with an avatar, a profile update without
// one, and sign-out from the user card. The steps build on each other, so their order matters.
TEST_F(SettingsRoot, TheTraktButtonFollowsSignInAndSignOutWithTheAvatar) {
    TraktFake fake;
    // Draws a small real PNG for the fake to serve. A row has 8 * 4 = 32 bytes of pixels, but rows
    // start stride bytes apart, which may be more.
    auto png = UIImage::filledBGRA(8, 8, [](uint8_t* pixels, int stride) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8 * 4; ++x) pixels[y * stride + x] = 0xC0;
        return true;
    })->pngData();
    ASSERT_TRUE(png.ok());
    fake.setAvatar(std::string(png->bytes().begin(), png->bytes().end()));
    fake.setProfile(fake.profileWithAvatar("Ada", true));
    // The client has to point at the fake before the root appears, so that its requests go to the
    // loopback server.
    TraktClient::shared().configure(traktConfiguration(fake));

    auto root = showRoot();
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->navigationItem.rightBarButtonItems.empty()) << "signed out: no Trakt button";
    // The button is not in the bar while signed out, so its action is run directly. The handler
    // from showRoot() records the address.
    root->traktBtnItem->perform(nullptr);
    ASSERT_EQ(opened.size(), 1u) << "signed out, the button would open the sign-in page";
    EXPECT_NE(opened[0].find("client_id=lumora-test-client"), std::string::npos);
    EXPECT_NE(opened[0].find("redirect_uri=lumora:%2F%2Ftrakt-oauth&state="), std::string::npos) << opened[0];

    ASSERT_TRUE(signInTrakt(TraktClient::shared(), fake));
    // The root reacts to the notice, so the test posts it once the client holds a session.
    NotificationCenter::defaultCenter()->post(TraktSignedIn);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !root->navigationItem.rightBarButtonItems.empty(); }, 10));
    EXPECT_EQ(root->navigationItem.rightBarButtonItems.front(), root->traktBtnItem);
    // The profile and its picture arrive in two steps; waiting for both keeps the image checks
    // below from running too early.
    ASSERT_TRUE(MainLoop::runUntil([&] { return root->traktUser && root->avatarLoads() == 1; }, 30));
    EXPECT_EQ(root->traktUser->name, "Ada");
    EXPECT_EQ(CXDefaults::string("traktUserAvatar"), fake.baseURL() + "/avatar.png");
    auto image = root->traktBtnItem->image;
    ASSERT_TRUE(image);
    // The served picture is 8 pixels wide, so a width of 30 shows that it was redrawn for the bar
    // and not used as it came.
    EXPECT_EQ(image->size().width, 30);
    // Otherwise the bar could treat the picture as a template and paint it in the tint colour.
    EXPECT_EQ(image->renderingMode(), UIImage::RenderingMode::alwaysOriginal);

    // A later profile without an avatar keeps the stored address.
    fake.setProfile(fake.profileWithAvatar("Ada L.", false));
    root->requestTraktProfile();
    ASSERT_TRUE(MainLoop::runUntil([&] { return root->traktUser && root->traktUser->name == "Ada L."; }, 30));
    // A profile without a picture must not wipe the address, and the button keeps the very same
    // image object.
    EXPECT_EQ(CXDefaults::string("traktUserAvatar"), fake.baseURL() + "/avatar.png");
    EXPECT_EQ(root->traktBtnItem->image, image);

    auto card = loadFromNib<TraktUserInfoView>();
    ASSERT_TRUE(card);
    // The card is loaded on its own and never linked to the root, so the root can learn of the
    // sign-out only through what both share.
    card->logout();
    ASSERT_TRUE(MainLoop::runUntil([&] { return root->navigationItem.rightBarButtonItems.empty(); }, 10));
    EXPECT_FALSE(root->traktUser);
    EXPECT_EQ(root->traktBtnItem->image, nullptr);
    EXPECT_FALSE(TraktClient::shared().isSignedIn());
    // Unlike the profile without an avatar, a sign-out does remove the stored address, so the next
    // account cannot start with the old picture.
    EXPECT_EQ(CXDefaults::string("traktUserAvatar"), std::nullopt);
}


TEST_F(SettingsRootScreens, ScreenshotsOfTheRootWithEachEngineAndTheResources) {
    for (bool core : {false, true}) {
        // Stored before showRoot(), because a new root takes the engine from the defaults and the
        // hidden row depends on it.
        CXDefaults::set(core, "use2_0Core");
        auto root = showRoot();
        ASSERT_TRUE(root);
        // saveSnapshot() returns a value when it fails, so an empty result is the good case.
        ASSERT_FALSE(host->saveSnapshot(screenshotPath(std::string("settings-root-") + (core ? "core" : "classic")))
                         .has_value());
    }
    auto resources = push<ResourceSettingsVC>("ResourceSettingsVC");
    ASSERT_TRUE(resources);
    // The cache sizes are measured in the background. Waiting until the cell in row 3 has counted
    // at least one keeps a half-filled row out of the picture; the null check covers a table
    // without that cell.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto cell = std::dynamic_pointer_cast<CacheClearCell>(resources->tableView()->cellForRow(IndexPath::forRow(3, 0)));
            return cell && cell->measuredCount() > 0;
        },
        30));
    settle();
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("settings-resources")).has_value());
}

} // namespace
