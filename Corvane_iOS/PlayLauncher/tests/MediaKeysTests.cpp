// The desktop's media keys and player widgets (MPRIS, here busctl on a private session bus)
// drive either engine's player: play-pause, the metadata, a seek and the status follow what the
// engine really does, and a closed player leaves no current entry.

#include "Corvane_iOS/PlayLauncher/tests/EnginePlaybackSupport.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/MediaPlayer/MPRISBridge.h"
#include "tests/support/SessionBus.h"

#include <nlohmann/json.hpp>

#include <chrono>

namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

class MediaKeys : public EnginePlayback {
protected:
    void SetUp() override {
        EnginePlayback::SetUp();
        ASSERT_TRUE(bus.started()) << bus.error();
        ASSERT_TRUE(MPRISBridge::shared().start());
        name = MPRISBridge::shared().busName();
    }
    void TearDown() override {
        EnginePlayback::TearDown();
        MPRISBridge::shared().stop();
    }

    Subprocess::Result busctl(std::vector<std::string> args) {
        auto call = bus.busctl(std::move(args));
        EXPECT_TRUE(waitFor([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return call.get();
    }
    Subprocess::Result call(std::vector<std::string> methodAndArgs) {
        methodAndArgs.insert(methodAndArgs.begin(), {"call", "--", name, kPath, kPlayer});
        return busctl(methodAndArgs);
    }
    nlohmann::json property(const std::string& property) {
        auto r = busctl({"--json=short", "get-property", name, kPath, kPlayer, property});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto value = nlohmann::json::parse(r.out, nullptr, false);
        return value.is_object() ? value["data"] : nlohmann::json();
    }
    static std::optional<double> elapsed() {
        auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
        if (!info) return std::nullopt;
        auto it = info->find(MPNowPlayingInfoPropertyElapsedPlaybackTime);
        if (it == info->end()) return std::nullopt;
        if (auto d = std::any_cast<double>(&it->second)) return *d;
        return std::nullopt;
    }
    static MPNowPlayingPlaybackState told() { return MPNowPlayingInfoCenter::defaultCenter().playbackState(); }

    PrivateSessionBus bus;
    std::string name;
};

TEST_P(MediaKeys, PlayPauseMetadataSeekAndStatusFollowThePlayer) {
    const std::string path = clip("media-keys", 20);
    launcher().startPlayURL(from, false, URLPlayRequest(URL::fileURLWithPath(path)));
    ASSERT_TRUE(waitFor([&] { return plays(path) && told() == MPNowPlayingPlaybackState::playing && elapsed(); }))
        << playingPath() << " at " << position();

    auto metadata = property("Metadata");
    EXPECT_FALSE(metadata["xesam:title"]["data"].get<std::string>().empty()) << metadata.dump();
    EXPECT_NEAR(metadata["mpris:length"]["data"].get<double>(), 20e6, 1e6) << metadata.dump();
    EXPECT_EQ(property("PlaybackStatus"), "Playing");
    for (const char* can : {"CanPlay", "CanPause", "CanSeek"}) EXPECT_EQ(property(can), true) << can;

    // The media key pauses the engine itself, and the status says so.
    EXPECT_EQ(call({"PlayPause"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return paused() && told() == MPNowPlayingPlaybackState::paused; }));
    EXPECT_EQ(property("PlaybackStatus"), "Paused");
    EXPECT_EQ(call({"PlayPause"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return !paused() && told() == MPNowPlayingPlaybackState::playing; }));
    EXPECT_EQ(property("PlaybackStatus"), "Playing");

    // Seek by 6 s: the engine's playhead moves, and so does the position the desktop reads.
    const double before = position();
    EXPECT_EQ(call({"Seek", "x", "6000000"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return position() >= before + 5 && elapsed().value_or(0) >= before + 5; }))
        << before << " to " << position();
    EXPECT_GE(property("Position").get<double>(), (before + 5) * 1e6);
    EXPECT_EQ(call({"Pause"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return paused(); }));
    EXPECT_EQ(call({"Play"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return !paused(); }));

    // Closed by the user: no current entry, nothing to play or pause.
    closeAsTheUserDoes();
    ASSERT_TRUE(waitFor([&] { return !MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo(); }));
    EXPECT_EQ(property("PlaybackStatus"), "Stopped");
    EXPECT_TRUE(property("Metadata").empty());
    for (const char* can : {"CanPlay", "CanPause", "CanSeek"}) EXPECT_EQ(property(can), false) << can;
    EXPECT_NE(call({"PlayPause"}).exitCode, 0);
}

// A position set from the desktop (a widget's bar, `playerctl position 12` or `3-`) moves a
// paused player and leaves it paused; a playing one plays on from there.
TEST_P(MediaKeys, APositionSetFromTheDesktopLeavesAPausedPlayerPaused) {
    const std::string path = clip("media-keys-position", 30);
    launcher().startPlayURL(from, false, URLPlayRequest(URL::fileURLWithPath(path)));
    ASSERT_TRUE(waitFor([&] { return plays(path) && elapsed(); })) << playingPath() << " at " << position();
    EXPECT_EQ(call({"Pause"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return paused(); }));
    const std::string track = property("Metadata")["mpris:trackid"]["data"].get<std::string>();
    ASSERT_FALSE(track.empty());

    // Landed, and whatever the landing queued for the main thread has run.
    auto landsAt = [&](double seconds) {
        const bool landed = waitFor([&] { return std::fabs(position() - seconds) < 0.5; });
        MainLoop::drain();
        return landed;
    };
    struct Step {
        const char* what;
        std::vector<std::string> call;
        double at;
    };
    const Step steps[] = {{"SetPosition", {"SetPosition", "ox", track, "12000000"}, 12},
                          {"Seek back", {"Seek", "x", "-3000000"}, 9}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        auto answer = call(step.call);
        EXPECT_EQ(answer.exitCode, 0) << answer.err;
        EXPECT_TRUE(landsAt(step.at)) << "at " << position();
        EXPECT_TRUE(paused()) << "the seek started the player";
        EXPECT_EQ(property("PlaybackStatus"), "Paused");
        EXPECT_TRUE(waitFor([&] { return std::fabs(elapsed().value_or(-1) - step.at) < 0.5; }))
            << "the desktop reads " << elapsed().value_or(-1);
    }

    EXPECT_EQ(call({"Play"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return !paused(); }));
    EXPECT_EQ(call({"SetPosition", "ox", track, "20000000"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return position() > 20.3 && !paused(); })) << "at " << position();
}

INSTANTIATE_TEST_SUITE_P(BothEngines, MediaKeys, ::testing::Bool(), engineName);

} // namespace
