// Flips, the picture equaliser and the audio equaliser as they reach a real engine's filter
// chains and properties, and the screenshot command's file.

#include "ArdoMPV/ArdoMPVSettings.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/Foundation/UUID.h"
#include "tests/support/MediaFixtures.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Sends flips, equaliser settings and screenshot commands through the controller and reads the
// outcome back from a real engine, so a filter counts as applied only when the engine lists it.
// Each test starts from a Loaded player: a file that is open, has begun to play and is then
// paused. chain() turns the engine's filter list into short "label=name" strings for comparison.
// Settings are written before the player is built, and the stored values are read back through
// ArdoMPVSettings to tell what was kept from what was merely applied.
struct Loaded : Player {
    explicit Loaded(const std::string& path = MediaFixtures::h264AacMkv()) {
        manager->load(PlayableMediaItem::fromURL(URL::fileURLWithPath(path)));
        // A position above 0 shows that playback has really begun, which the loaded flag alone
        // does not. EXPECT is used because the ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(waitFor([&] { return manager->isVideoLoaded && mpv().getDouble("time-pos") > 0; }));
        // Paused, so that a short file cannot reach its end and be unloaded in the middle of a
        // test.
        mpv().setFlag("pause", true);
    }
    // label=name of every filter in the chain ("vf" or "af"), in chain order.
    std::vector<std::string> chain(const std::string& property) {
        std::vector<std::string> out;
        auto node = mpv().getNode(property);
        // A property that cannot be read gives the same empty result as a chain without filters.
        if (!node) return out;
        auto list = node->get<MPVNodeValue::List>();
        if (!list) return out;
        for (const auto& entry : *list) {
            auto map = entry.get<MPVNodeValue::Map>();
            if (!map) continue;
            // A key that is absent or not a string reads as empty text, so a filter without a
            // label shows up as "=name" instead of being left out.
            auto text = [&](const char* key) {
                auto it = map->find(key);
                auto value = it == map->end() ? nullptr : it->second.get<std::string>();
                return value ? *value : std::string();
            };
            out.push_back(text("label") + "=" + text("name"));
        }
        return out;
    }
};

TEST(PlayerFilters, FlipsReplaceEachOtherAndGiveHardwareDecodingBackAsTheSettingSays) {
    for (bool hardware : {true, false}) {
        SCOPED_TRACE(hardware ? "hardware decoding on" : "hardware decoding off");
        SettingsScope settings;
        settings.set("enableHardwareAccelerationMPV", hardware);
        Loaded player;
        auto& m = *player.manager;

        // With both flips asked for, one filter goes in and not two. The engine's software filters
        // cannot work on frames that stay in the graphics hardware, which is why hwdec has to read
        // "no" while a flip is on.
        m.setFlip(true, true);
        EXPECT_EQ(player.chain("vf"), std::vector<std::string>{"pot_vflip=vflip"}) << "vertical wins";
        EXPECT_EQ(player.mpv().getString("hwdec"), "no");
        ASSERT_TRUE(m.flipFilter);

        m.setFlip(false, true);
        EXPECT_EQ(player.chain("vf"), std::vector<std::string>{"pot_hflip=hflip"})
            << "the old flip went first";

        // Taking the last flip away also decides hwdec anew: back to "auto" when the setting
        // allows it, still "no" when it does not.
        m.setFlip(false, false);
        EXPECT_TRUE(player.chain("vf").empty());
        EXPECT_FALSE(m.flipFilter);
        EXPECT_EQ(player.mpv().getString("hwdec"), hardware ? "auto" : "no");
    }
}

TEST(PlayerFilters, ARejectedFilterIsNotKeptButHardwareDecodingStaysOff) {
    SettingsScope settings;
    settings.set("enableHardwareAccelerationMPV", true);
    Loaded player;
    // Set by hand, so that the "no" read below can only come from the call and not from how the
    // player started.
    player.mpv().setString("hwdec", "auto");
    EXPECT_FALSE(
        player.manager->addVideoFilter(MPVFilter("no_such_filter_name", std::string("pot_x"), std::nullopt)));
    EXPECT_TRUE(player.chain("vf").empty());
    EXPECT_EQ(player.mpv().getString("hwdec"), "no");
}

TEST(PlayerFilters, PictureEqualiserReachesTheEngineAndIsStoredUnlessTemporary) {
    SettingsScope settings;
    // Removed so that the stored hue reads as its default of 0 and a leftover value cannot pass
    // for a stored change.
    settings.remove("videoColorHUEMPV").remove("videoColorGammaMPV");
    Loaded player;
    auto& m = *player.manager;

    // The last argument marks the change as temporary: the engine gets 20 while the setting stays
    // at 0. The second call passes false, and -15 reaches both.
    m.setVideoEqualizer(VideoEqualizerType::hue, 20, true);
    EXPECT_EQ(player.mpv().getInt("hue"), 20);
    EXPECT_EQ(ArdoMPVSettings::videoColorHUE(), 0) << "a temporary change is not stored";

    m.setVideoEqualizer(VideoEqualizerType::gamma, -15, false);
    EXPECT_EQ(player.mpv().getInt("gamma"), -15);
    EXPECT_EQ(ArdoMPVSettings::videoColorGamma(), -15);
}

TEST(PlayerFilters, AudioEqualiserBandsGoInByLabelAndComeOutAgain) {
    SettingsScope settings;
    settings.remove("audioEQdbListMPV");
    Loaded player;
    auto& m = *player.manager;
    // Ten gains, one for each band. Four of them are 0, at positions 0, 4, 5 and 8, yet the chain
    // must hold ten filters: a flat band is put in like the others.
    const std::vector<double> gains{0, 1.5, -2, 3, 0, 0, 4, -6, 0, 12};

    m.applyAudioEqualizer(gains);
    auto chain = player.chain("af");
    ASSERT_EQ(chain.size(), 10u);
    // The label ends in the band's index, so this also checks that the chain keeps the order of
    // the gains.
    for (size_t i = 0; i < chain.size(); ++i)
        EXPECT_EQ(chain[i], "pot_aeq" + std::to_string(i) + "=lavfi");
    ASSERT_TRUE(m.audioEQFilters);
    // The whole text is compared, digits included, so a change in how numbers are printed or in
    // the width calculation shows here.
    EXPECT_EQ(m.audioEQFilters->front().stringFormat(),
              "@pot_aeq0:lavfi=[equalizer=f=32.0:width_type=h:w=26.127890598041134:g=0.0]");
    EXPECT_EQ(ArdoMPVSettings::audioEQdbList(), std::optional<std::vector<double>>(gains));

    // The argument says whether the stored gains go as well. With false the filters leave the
    // engine, but the user's curve stays for next time.
    m.removeAudioEqualizer(false);
    EXPECT_TRUE(player.chain("af").empty());
    EXPECT_FALSE(m.audioEQFilters);
    EXPECT_EQ(ArdoMPVSettings::audioEQdbList(), std::optional<std::vector<double>>(gains))
        << "the stored gains stay unless asked";

    m.removeAudioEqualizer(true);
    auto stored = ArdoMPVSettings::audioEQdbList();
    // A removed setting and a stored empty list both count as cleared.
    EXPECT_TRUE(!stored || stored->empty()) << "clearing with nothing applied still empties the stored gains";
}

TEST(PlayerFilters, AGainListOfTheWrongLengthChangesNothing) {
    SettingsScope settings;
    settings.remove("audioEQdbListMPV");
    Loaded player;
    // Three gains do not fit the ten bands. The list has to be turned down as a whole, before any
    // filter is added or any gain is stored.
    player.manager->applyAudioEqualizer({1, 2, 3});
    EXPECT_TRUE(player.chain("af").empty());
    EXPECT_FALSE(player.manager->audioEQFilters);
    auto stored = ArdoMPVSettings::audioEQdbList();
    EXPECT_TRUE(!stored || stored->empty());
}

TEST(PlayerFilters, ScreenshotLandsInTheFolderAndAnAudioOnlyFileTakesNone) {
    const fs::path folder = fs::temp_directory_path() / ("classic-shots-" + UUID().uuidString());
    // Declared before the players, so it is destroyed after them and the folder goes only when no
    // player is left to write into it. The error_code form keeps the destructor from throwing.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{folder};
    fs::create_directories(folder);

    {
        Loaded player(MediaFixtures::audioOnlyFlacMka());
        // Compared with the value before the call and not with a fixed text, so the test does not
        // depend on the default folder.
        auto before = player.mpv().getString("screenshot-directory");
        player.manager->takeScreenshot(folder.string(), 90, 1.0);
        EXPECT_EQ(player.mpv().getString("screenshot-directory"), before) << "no option is set without video";
    }
    Loaded player;
    player.manager->takeScreenshot(folder.string(), 90, 1.0);
    EXPECT_EQ(player.mpv().getInt("screenshot-jpeg-quality"), 90);
    // The picture is written after the call has returned, so the folder is polled. It was new and
    // empty, and any file in it is the screenshot.
    EXPECT_TRUE(Player::waitFor([&] { return !fs::is_empty(folder); })) << "mpv wrote the picture";
}

} // namespace
