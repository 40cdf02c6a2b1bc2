// The engine's output and decoder settings fitted to a stand-in device and to real files on
// libmpv: tone mapping by processor class, the HDR peak by panel, and lighter decoding for high
// frame rates with the file reloaded once.

#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Playback/DisplayHelper.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using Hardware = UIDeviceHardware;
using P = Hardware::Processor;
using K = Hardware::Kind;
using B = Hardware::BatteryState;

// HDR here is three settings together, an HEVC codec, ten bits and the hdr flag; without it the
// fixture's own defaults stay.
std::string clip(int fps, int width, int height, bool hdr = false, const std::string& source = "testsrc2") {
    FixtureSpec fixture;
    fixture.name = "display-match";
    fixture.fps = fps;
    fixture.width = width;
    fixture.height = height;
    fixture.duration = 1;
    fixture.videoSource = source;
    if (hdr) {
        fixture.videoCodec = "hevc";
        fixture.bitDepth = 10;
        fixture.hdr = true;
    }
    return MediaFixtures::path(fixture);
}

std::string audioOnly() { return MediaFixtures::audioOnlyFlacMka(); }

PlayableMediaItem itemAt(const std::string& path) {
    auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(path));
    item.path = path;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    item.fileName = path.substr(path.rfind('/') + 1);
    return item;
}

// Stands for a device for the test's length; the desktop's own answers come back after it.
class DeviceScope {
public:
    // The fakes are process-wide, so the scope has to be open before the code under test asks
    // about the device. Without a battery argument, any battery faked earlier is cleared.
    DeviceScope(std::string name, K kind, P processor, std::optional<std::pair<B, float>> battery = std::nullopt,
                bool lowPower = false) {
        Hardware::current().setFakeModel(Hardware::Model{std::move(name), kind, processor});
        Hardware::current().setFakeBattery(battery);
        // The power profile as the kernel would show it, in a file of the test's own.
        std::ofstream(profile_) << (lowPower ? "low-power" : "balanced") << "\n";
        // The stream above is a temporary, closed at the end of its statement, so the profile is
        // on disk before its path is handed over.
        ProcessInfo::processInfo().setPowerProfilePath(profile_);
    }
    // Goes back to the defaults, not to an enclosing scope's device: once a nested scope ends,
    // nothing is faked any more, even if the outer one is still open.
    ~DeviceScope() {
        Hardware::current().setFakeModel(std::nullopt);
        Hardware::current().setFakeBattery(std::nullopt);
        ProcessInfo::processInfo().setPowerProfilePath(ProcessInfo::defaultPowerProfilePath);
        std::filesystem::remove(profile_);
    }

private:
    // The process id keeps test programs running at the same time from writing each other's
    // profile. As a member initializer it is ready before the constructor's body uses it.
    const std::string profile_ = (std::filesystem::temp_directory_path() /
                                  ("lumora-profile-" + std::to_string(getpid()))).string();
};

} // namespace

// For the middle phones the battery decides: 40 % gives level 0, while 49.6 % rounds to 50 and
// gives 1. A charging one gets 0 even at 90 %, and a full one gets 1 whatever number is reported.
// The middle pad gets 2, and low power brings both kinds down to 0.
TEST(DisplayMatching, TheOptimizeLevelFollowsProcessorKindBatteryAndPowerMode) {
    struct Case {
        const char* what;
        K kind;
        P processor;
        std::optional<std::pair<B, float>> battery;
        bool lowPower;
        int level;
    } cases[] = {
        {"low class phone", K::phone, P::A12Bionic, std::nullopt, false, 0},
        {"low class pad", K::pad, P::A9X, std::nullopt, false, 0},
        {"unrecognised", K::other, P::unrecognised, std::nullopt, false, 2},
        {"high class phone", K::phone, P::A15Bionic, std::nullopt, false, 1},
        {"high class pad", K::pad, P::M4, std::nullopt, false, 2},
        {"middle phone at 40 %", K::phone, P::A14Bionic, std::make_pair(B::unplugged, 0.40f), false, 0},
        {"middle phone at 80 %", K::phone, P::A14Bionic, std::make_pair(B::unplugged, 0.80f), false, 1},
        {"middle phone at 49.6 % rounds up", K::phone, P::A13Bionic, std::make_pair(B::unplugged, 0.496f), false, 1},
        {"middle phone charging", K::phone, P::A14Bionic, std::make_pair(B::charging, 0.90f), false, 0},
        {"middle phone full counts as 100", K::phone, P::A12XBionic, std::make_pair(B::full, 0.10f), false, 1},
        {"middle phone, low power", K::phone, P::A14Bionic, std::make_pair(B::unplugged, 0.90f), true, 0},
        {"middle pad", K::pad, P::A12ZBionic, std::make_pair(B::unplugged, 0.90f), false, 2},
        {"middle pad, low power", K::pad, P::A12ZBionic, std::nullopt, true, 0},
    };
    for (const auto& c : cases) {
        // Made anew for each row and gone before the next, so no row sees another's battery or
        // power mode.
        DeviceScope device("a device", c.kind, c.processor, c.battery, c.lowPower);
        EXPECT_EQ(DisplayHelper::optimizeLevel(), c.level) << c.what;
    }
    EXPECT_FALSE(Hardware::current().isBatteryMonitoringEnabled()) << "monitoring is set back after each read";
}

// Every row passes an unrecognised processor, so the peak comes from name and kind alone. Kind is
// not enough: "iPhone 6s" and "iPhone 13" are both phones, with 500 and 1200.
TEST(DisplayMatching, ThePeakFollowsThePanelTable) {
    struct Case {
        const char* name;
        K kind;
        int nits;
    } cases[] = {
        {"iPod touch (7th generation)", K::podTouch, 500}, {"iPhone 6s", K::phone, 500},
        {"iPhone SE (2nd generation)", K::phone, 625},      {"iPhone 13", K::phone, 1200},
        {"iPhone 12 mini", K::phone, 1600},                 {"iPhone 15 Pro", K::phone, 1600},
        {"iPhone 6 Plus", K::phone, 1600},                  {"iPad Air 2", K::pad, 500},
        {"iPad Pro (10.5-inch)", K::pad, 425},              {"iPad Pro (12.9-inch) (5th generation)", K::pad, 600},
        {"iPad Pro (13-inch) (M4)", K::pad, 1600},          {"Linux", K::other, 1600},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayHelper::peakNits({c.name, c.kind, P::unrecognised}), c.nits) << c.name;
}

// Runs each test with an AppDelegate of its own as the application's delegate and a player that is
// made only when first asked for.
class DisplayEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = UIApplication::shared().delegate;
        app_ = std::make_shared<AppDelegate>();
        UIApplication::shared().delegate = app_;
    }
    // The order matters: the player is stopped and destroyed while the test's app is still the
    // delegate, and only then does the earlier delegate return. A test that made no player skips
    // the stop.
    void TearDown() override {
        if (player_) {
            player_->manager->stop(false);
            Player::waitFor([] { return true; });
        }
        player_.reset();
        UIApplication::shared().delegate = previous_;
    }
    // Because the player is made on first use, a DeviceScope opened at the top of a test already
    // covers its construction. After player_.reset() the next call makes a fresh one.
    Player& player() {
        if (!player_) player_ = std::make_unique<Player>();
        return *player_;
    }
    // `loads` is the total of load events since this player was made, not those of this file: 1
    // for the first file, 2 for the second. A failed ASSERT leaves only this helper, and the
    // test's body goes on.
    void loadAndWait(const std::string& path, size_t loads) {
        player().manager->load(itemAt(path));
        ASSERT_TRUE(Player::waitFor([&] { return player().screen->count("videoDidLoad") == loads; })) << path;
    }
    MPVManager& mpv() { return player().mpv(); }

    std::shared_ptr<UIApplicationDelegate> previous_;
    std::shared_ptr<AppDelegate> app_;
    std::unique_ptr<Player> player_;
};

TEST_F(DisplayEngineTest, ToneMappingByProcessorClass) {
    struct Case {
        const char* what;
        K kind;
        P processor;
        std::string hint, computePeak;
        std::string swsFast;
    } cases[] = {
        {"A12 phone", K::phone, P::A12Bionic, "yes", "no", "yes"},
        {"A12 pad", K::pad, P::A12Bionic, "no", "no", "yes"},
        {"unrecognised: the desktop", K::other, P::unrecognised, "yes", "auto", "kept"},
        {"high class pad", K::pad, P::M2, "yes", "auto", "kept"},
    };
    // One file serves all rows; only the faked device changes, and updateConfig is called again
    // for each.
    loadAndWait(clip(24, 160, 120), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceScope device("a device", c.kind, c.processor);
        // Both options start from values that the rows tell apart: on the A12 rows sws-fast must
        // turn from "no" to "yes" and hdr-compute-peak from "yes" to "no". Setting them again for
        // each row keeps the previous row's result out.
        mpv().setString("sws-fast", "no");
        mpv().setString("hdr-compute-peak", "yes");
        DisplayHelper::shared().updateConfig();
        EXPECT_EQ(mpv().getString("target-colorspace-hint"), c.hint);
        EXPECT_EQ(mpv().getString("hdr-compute-peak"), c.computePeak);
        // "kept" stands for an option that updateConfig leaves alone, so the "no" set above must
        // still be there.
        EXPECT_EQ(mpv().getString("sws-fast"), c.swsFast == "kept" ? "no" : c.swsFast);
    }
    // libmpv 0.35 has no "target-contrast": it is refused and skipped; the others still apply.
    EXPECT_FALSE(mpv().getString("target-contrast"));
}

TEST_F(DisplayEngineTest, NothingChangesWithoutAController) {
    DeviceScope device("iPhone 8", K::phone, P::A11Bionic);
    loadAndWait(clip(24, 160, 120), 1);
    mpv().setString("hdr-compute-peak", "yes");
    // Only the app's link to the manager is dropped; the player and its engine live on, so the
    // option can still be read. A write would show, as the "yes" set before must survive.
    app_->associatedPlayerManager.reset();
    DisplayHelper::shared().updateConfig();
    EXPECT_EQ(mpv().getString("hdr-compute-peak"), "yes");
}

TEST_F(DisplayEngineTest, AnHdrVideoGetsThePanelsPeakAndSdrAuto) {
    DeviceScope device("iPhone 13", K::phone, P::A15Bionic);
    loadAndWait(clip(24, 320, 240, true), 1);
    // Polled, because the load event alone does not promise that the HDR answer is there yet.
    ASSERT_TRUE(Player::waitFor([&] { return player().manager->isHDRVideo(); }));
    DisplayHelper::shared().tryConfigPeak(player().manager);
    EXPECT_EQ(mpv().getInt("target-peak"), 1200);
    {
        // The same file is still loaded, so the change from 1200 to 600 comes from the device
        // alone. This nested scope also ends the outer fake when it closes; the SDR check below
        // expects "auto", which is no panel's number.
        DeviceScope pad("iPad Pro (12.9-inch) (5th generation)", K::pad, P::M1);
        DisplayHelper::shared().tryConfigPeak(player().manager);
        EXPECT_EQ(mpv().getInt("target-peak"), 600);
    }
    // The second load of the same player, hence 2.
    loadAndWait(clip(24, 160, 120), 2);
    ASSERT_FALSE(player().manager->isHDRVideo());
    DisplayHelper::shared().tryConfigPeak(player().manager);
    // The last peak checked was 600, so "auto" shows that an HDR file's number does not stay for
    // an SDR one.
    EXPECT_EQ(mpv().getString("target-peak"), "auto");
}

TEST_F(DisplayEngineTest, HighFrameRatesOnAWeakDeviceReloadOnceAndTheModeFollowsEachFile) {
    DeviceScope device("iPhone 8", K::phone, P::A11Bionic); // level 0: above 59 fps
    const std::string fast = clip(60, 160, 120), slow = clip(24, 160, 120, false, "smptebars");
    auto& manager = *player().manager;

    // One load event against two starts: the screen hears of the finished load once, although the
    // file was opened twice.
    loadAndWait(fast, 1);
    EXPECT_EQ(player().screen->count("fileDidStart"), 2u) << "the reload shows as a second start";
    EXPECT_TRUE(manager.inLavcOptimizeMode);
    EXPECT_EQ(manager.currentConfigedOptimiedMediaPath, fast);
    EXPECT_EQ(mpv().getInt("swapchain-depth"), 2);
    EXPECT_EQ(mpv().getString("vd-lavc-skiploopfilter"), "nonref");
    EXPECT_EQ(mpv().getString("vd-lavc-skipframe"), "nonref");
    EXPECT_TRUE(manager.isVideoLoaded.load()) << "the reload's load event was handled in full";

    loadAndWait(slow, 2);
    // Two starts from the first file and two from this one: leaving the lighter mode needs a
    // reload just as entering it does.
    EXPECT_EQ(player().screen->count("fileDidStart"), 4u);
    EXPECT_FALSE(manager.inLavcOptimizeMode);
    // The path is recorded on leaving the mode too, so it names the file of the latest change, not
    // the latest lightened file.
    EXPECT_EQ(manager.currentConfigedOptimiedMediaPath, slow);
    EXPECT_EQ(mpv().getInt("swapchain-depth"), 3);
    EXPECT_EQ(mpv().getString("vd-lavc-skiploopfilter"), "default");
}

// Each row starts with a new player, whose mode is off. A row that stays off has one start, no
// recorded path and a depth of 3; a row that switches on has two starts, a path and a depth of 2.
TEST_F(DisplayEngineTest, TheSameModeReloadsNothingAndRecordsNoPath) {
    struct Case {
        const char* what;
        K kind;
        P processor;
        std::string path;
        bool optimized;
    };
    // At level 0 both 24 and the assumed 30 fps stay below the limit, and at level 2 even 60 fps
    // is left alone. At level 1 the width counts too: 60 fps passes at 1920 but not at 3840, and
    // 120 fps is lightened even at 160.
    const Case cases[] = {
        {"24 fps on a weak device", K::phone, P::A11Bionic, clip(24, 160, 120), false},
        {"no video track counts as 30 fps", K::phone, P::A11Bionic, audioOnly(), false},
        {"60 fps on a level 2 device", K::pad, P::M1, clip(60, 160, 120), false},
        {"60 fps 1920 wide at level 1", K::phone, P::A15Bionic, clip(60, 1920, 1080), false},
        {"120 fps at level 1", K::phone, P::A15Bionic, clip(120, 160, 120), true},
        {"60 fps 3840 wide at level 1", K::phone, P::A15Bionic, clip(60, 3840, 2160), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceScope device("a device", c.kind, c.processor);
        // The old player has to go before the next load, or its event counts and its mode would
        // carry over. The first row has none yet, and TearDown stops the last one.
        if (player_) player_->manager->stop(false);
        player_.reset();
        loadAndWait(c.path, 1);
        // Taken after the load, since the reference belongs to this row's player and would dangle
        // after the next reset.
        auto& manager = *player().manager;
        EXPECT_EQ(manager.inLavcOptimizeMode, c.optimized);
        EXPECT_EQ(player().screen->count("fileDidStart"), c.optimized ? 2u : 1u);
        EXPECT_EQ(manager.currentConfigedOptimiedMediaPath.has_value(), c.optimized);
        EXPECT_EQ(mpv().getInt("swapchain-depth"), c.optimized ? 2 : 3);
    }
}
