// The desktop's media controls: a private session bus, the bridge publishing two centres of
// the test's own on it, and busctl acting as the desktop (media keys, panel widgets).
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/MediaPlayer/MPRISBridge.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "tests/support/SessionBus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>

namespace {

using Status = MPRemoteCommandHandlerStatus;
// The first player on a bus gets this name. A second one gets the same name with a suffix, as
// ASecondPlayerTakesTheInstanceName shows.
constexpr const char* kName = "org.mpris.MediaPlayer2.lumora";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// Each test gets a fresh fixture, so names, handlers and now-playing values do not carry over from
// one test to the next. The tests change the two centres directly and look at the result through
// busctl, which goes over the bus like any other client.
class MPRIS : public ::testing::Test {
protected:
    void SetUp() override {
        // The bus has to run before the bridge can claim a name on it. A failed ASSERT here also
        // keeps the test body from running.
        ASSERT_TRUE(bus.started()) << bus.error();
        ASSERT_TRUE(bridge.start());
        ASSERT_EQ(bridge.busName(), kName);
    }

    // busctl as the desktop; the main loop turns while it waits, as the app's does.
    Subprocess::Result busctl(std::vector<std::string> args) {
        auto call = bus.busctl(std::move(args));
        // The zero wait only polls the future, so the main loop keeps turning between polls.
        // Command handlers run on the main thread: a blocking get() at this point would leave the
        // call waiting for a loop that stands still.
        EXPECT_TRUE(MainLoop::runUntil(
            [&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60));
        return call.get();
    }
    // Puts the fixed part in front of the method: {"Seek", "x", "-5000000"} becomes call -- kName
    // kPath kPlayer Seek x -5000000. Arguments follow a D-Bus signature, where x is a 64-bit
    // integer, o an object path and d a double.
    Subprocess::Result call(std::vector<std::string> methodAndArgs) {
        // "--": negative numbers are arguments, not options.
        methodAndArgs.insert(methodAndArgs.begin(), {"call", "--", kName, kPath, kPlayer});
        return busctl(methodAndArgs);
    }
    // Reads a property of the Player interface only; the root interface needs busctl() directly.
    // The JSON form wraps the value as type and data, and only data is returned. Parsing does not
    // throw: output that is no JSON object gives a null value, after the exit code has been
    // checked.
    nlohmann::json property(const std::string& name) {
        auto r = busctl({"--json=short", "get-property", kName, kPath, kPlayer, name});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto value = nlohmann::json::parse(r.out, nullptr, false);
        return value.is_object() ? value["data"] : nlohmann::json();
    }
    // Waits until a signal recorded after the first `from` contains `text`.
    static bool heard(const BusSignalRecorder& recorder, const std::string& text, size_t from = 0) {
        return MainLoop::runUntil(
            [&] {
                // The list is fetched anew at each poll, since signals arrive while the loop
                // turns. Indexes below `from` are skipped, so a caller that noted signals().size()
                // earlier cannot be satisfied by an older signal with the same text.
                auto signals = recorder.signals();
                for (size_t i = from; i < signals.size(); ++i)
                    if (signals[i].find(text) != std::string::npos) return true;
                return false;
            },
            30);
    }

    // The order of these members matters. The bridge is built last, from centres that already
    // exist, and destroyed first, while the centres and the bus are still there.
    PrivateSessionBus bus;
    MPRemoteCommandCenter commands;
    MPNowPlayingInfoCenter nowPlaying;
    MPRISBridge bridge{commands, nowPlaying};
};

TEST_F(MPRIS, EachMethodReachesItsCommandOnTheMainThread) {
    struct Case {
        const char* method;
        std::shared_ptr<MPRemoteCommand> command;
    };
    const Case cases[] = {
        {"Play", commands.playCommand},       {"Pause", commands.pauseCommand},
        {"PlayPause", commands.togglePlayPauseCommand}, {"Stop", commands.stopCommand},
        {"Next", commands.nextTrackCommand},  {"Previous", commands.previousTrackCommand},
    };
    // Every handler writes its own name here, so comparing the whole list shows that the right
    // command ran, that it ran once and that no other command ran with it.
    std::vector<std::string> heardBy;
    bool offMain = false;
    for (auto& c : cases)
        c.command->addTarget([&, name = std::string(c.method)](const MPRemoteCommandEvent&) {
            heardBy.push_back(name);
            // Gathered with |= over all the calls, so one call off the main thread is enough to
            // fail the check at the end.
            offMain |= !MainLoop::isMainThread();
            return Status::success;
        });
    for (auto& c : cases) {
        SCOPED_TRACE(c.method);
        heardBy.clear();
        auto r = call({c.method});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(heardBy, std::vector<std::string>{c.method});
    }
    EXPECT_FALSE(offMain);
}

// What send() answers is what the desktop hears: a refused, disabled or unhandled command is
// an error reply, and a disabled command's handler does not run.
TEST_F(MPRIS, RefusedCommandsAnswerWithAnError) {
    int paused = 0;
    commands.pauseCommand->addTarget([&](const MPRemoteCommandEvent&) {
        ++paused;
        return Status::noActionableNowPlayingItem;
    });
    auto refused = call({"Pause"});
    EXPECT_NE(refused.exitCode, 0);
    // The handler's own status travels in the error text: 110 is the number of the
    // noActionableNowPlayingItem returned above. The count then shows that the handler did run,
    // and once.
    EXPECT_NE(refused.err.find("status 110"), std::string::npos) << refused.err;
    EXPECT_EQ(paused, 1);

    EXPECT_NE(call({"Next"}).exitCode, 0); // no handler
    // The handler would answer success, so the error that follows can only come from the command
    // being disabled.
    commands.playCommand->addTarget([&](const MPRemoteCommandEvent&) { return Status::success; });
    commands.playCommand->setEnabled(false);
    EXPECT_NE(call({"Play"}).exitCode, 0);
    EXPECT_EQ(property("CanPlay"), false);
    commands.playCommand->setEnabled(true);
    EXPECT_EQ(property("CanPlay"), true);
    // The next command is enabled but has no handler, and that alone makes the property false.
    // CanPlay above needed both a handler and the enabled state.
    EXPECT_EQ(property("CanGoNext"), false);
}

TEST_F(MPRIS, SeekAndSetPositionMoveThePlayhead) {
    std::vector<std::string> events;
    commands.skipForwardCommand->addTarget([&](const MPRemoteCommandEvent& e) {
        // The cast is to a reference, so an event of another type throws instead of being read
        // wrongly. The interval is cut to whole seconds to make the text easy to compare.
        events.push_back("forward " + std::to_string(int(dynamic_cast<const MPSkipIntervalCommandEvent&>(e).interval)));
        return Status::success;
    });
    commands.skipBackwardCommand->addTarget([&](const MPRemoteCommandEvent& e) {
        events.push_back("backward " + std::to_string(int(dynamic_cast<const MPSkipIntervalCommandEvent&>(e).interval)));
        return Status::success;
    });
    commands.changePlaybackPositionCommand->addTarget([&](const MPRemoteCommandEvent& e) {
        events.push_back("position " +
                         std::to_string(int(dynamic_cast<const MPChangePlaybackPositionCommandEvent&>(e).positionTime)));
        return Status::success;
    });
    // The duration makes seeking possible and sets the upper bound for SetPosition: 120 seconds is
    // 120000000 in the protocol's microseconds.
    nowPlaying.setNowPlayingInfo(MPNowPlayingInfo{{MPMediaItemPropertyTitle, std::string("Clip")},
                                                  {MPMediaItemPropertyPlaybackDuration, 120.0}});
    EXPECT_EQ(property("CanSeek"), true);
    auto metadata = property("Metadata");
    // SetPosition must name the current track, so the test takes the id from the published
    // metadata as a desktop would, and does not assume its form.
    std::string track = metadata["mpris:trackid"]["data"];
    ASSERT_FALSE(track.empty()) << metadata.dump();

    struct Case {
        std::vector<std::string> call;
        std::vector<std::string> expected;
    };
    // Offsets and positions are microseconds, while the events carry seconds. The sign of a Seek
    // picks the command and the interval stays positive: -5000000 arrives as "backward 5". A Seek
    // of 0 reaches neither command.
    const Case cases[] = {
        {{"Seek", "x", "15000000"}, {"forward 15"}},
        {{"Seek", "x", "-5000000"}, {"backward 5"}},
        {{"Seek", "x", "0"}, {}},
        {{"SetPosition", "ox", track, "42000000"}, {"position 42"}},
        // Ignored, as the protocol asks: another track, before the start, past the end.
        {{"SetPosition", "ox", "/org/mpris/MediaPlayer2/Track/999", "42000000"}, {}},
        {{"SetPosition", "ox", track, "-1"}, {}},
        {{"SetPosition", "ox", track, "121000000"}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.call[0] + " " + c.call.back());
        events.clear();
        auto r = call(c.call);
        // This holds for the ignored calls too: they are answered without an error, and only the
        // empty event list shows that nothing was moved.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(events, c.expected);
    }
}

TEST_F(MPRIS, RateGoesThroughTheRateCommandWithinItsRange) {
    // The smallest and largest entries become MinimumRate and MaximumRate. Both have an exact
    // binary form, so the comparisons with 0.5 and 2.0 below need no tolerance.
    commands.changePlaybackRateCommand->setSupportedPlaybackRates({0.5f, 1.0f, 2.0f});
    std::vector<float> rates;
    int pauses = 0;
    commands.changePlaybackRateCommand->addTarget([&](const MPRemoteCommandEvent& e) {
        rates.push_back(dynamic_cast<const MPChangePlaybackRateCommandEvent&>(e).playbackRate);
        return Status::success;
    });
    commands.pauseCommand->addTarget([&](const MPRemoteCommandEvent&) {
        ++pauses;
        return Status::success;
    });
    EXPECT_EQ(property("MinimumRate"), 0.5);
    EXPECT_EQ(property("MaximumRate"), 2.0);
    auto set = [&](const std::string& rate) { return busctl({"set-property", kName, kPath, kPlayer, "Rate", "d", rate}); };
    // The list gives a range, not a choice: 1.5 is not among the supported rates but lies between
    // 0.5 and 2.0, so it reaches the handler unchanged.
    EXPECT_EQ(set("1.5").exitCode, 0);
    EXPECT_EQ(rates, std::vector<float>{1.5f});
    // Above the maximum of 2.0 the write is answered with an error and the handler does not run,
    // so the list keeps its single entry.
    EXPECT_NE(set("3").exitCode, 0);
    EXPECT_EQ(rates.size(), 1u);
    // The protocol's rate 0 is a pause.
    EXPECT_EQ(set("0").exitCode, 0);
    // Zero lies below the minimum of 0.5 and is still accepted, because it goes to the pause
    // command and not to the rate command.
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(rates.size(), 1u);
}

TEST_F(MPRIS, NowPlayingFillsTheProperties) {
    // Time moves only through advance(), so the test can cross the progress window without waiting
    // for it. The clock is in place before the first dictionary is set.
    ScopedManualClock clock;
    BusSignalRecorder changes(bus.address(), std::string("type='signal',interface='org.freedesktop.DBus.Properties',"
                                                         "member='PropertiesChanged',path='") + kPath + "'");
    // Seeked has its own recorder, so that ordinary progress can be told from a jump: the list
    // must stay empty through the first tick.
    BusSignalRecorder seeks(bus.address(), std::string("type='signal',member='Seeked',path='") + kPath + "'");
    ASSERT_TRUE(changes.connected());
    EXPECT_EQ(property("PlaybackStatus"), "Stopped");
    EXPECT_TRUE(property("Metadata").empty());

    nowPlaying.setNowPlayingInfo(MPNowPlayingInfo{{MPMediaItemPropertyTitle, std::string("Big Buck Bunny")},
                                                  {MPMediaItemPropertyArtist, std::string("Blender Foundation")},
                                                  {MPMediaItemPropertyPlaybackDuration, 596.5},
                                                  {MPNowPlayingInfoPropertyElapsedPlaybackTime, 10.0}});
    EXPECT_TRUE(heard(changes, "Big Buck Bunny"));
    auto metadata = property("Metadata");
    EXPECT_EQ(metadata["xesam:title"]["data"], "Big Buck Bunny");
    EXPECT_EQ(metadata["xesam:artist"]["data"], nlohmann::json::array({"Blender Foundation"}));
    // Seconds become microseconds: 596.5 is published as 596500000, and the elapsed 10.0 below as
    // 10000000.
    EXPECT_EQ(metadata["mpris:length"]["data"], 596500000);
    EXPECT_EQ(property("Position"), 10000000);
    EXPECT_EQ(property("PlaybackStatus"), "Paused"); // nothing has moved yet

    // The player ticks: the elapsed time moves with the clock.
    auto tick = [&](double elapsed) {
        // Changes one key in a copy and sets the whole dictionary again, so the title and the
        // duration stay as they were.
        auto info = nowPlaying.nowPlayingInfo();
        (*info)[MPNowPlayingInfoPropertyElapsedPlaybackTime] = elapsed;
        nowPlaying.setNowPlayingInfo(info);
    };
    // The clock and the elapsed time both move by 0.5 seconds, from 10.0 to 10.5. That is normal
    // playback: the status turns to Playing and no Seeked is sent.
    clock.advance(0.5);
    tick(10.5);
    EXPECT_TRUE(heard(changes, "\"Playing\""));
    // Marks the place after which "Paused" must be heard. The player was paused before the first
    // tick, so an earlier signal may hold the same word.
    size_t whilePlaying = changes.signals().size();
    EXPECT_EQ(property("PlaybackStatus"), "Playing");
    EXPECT_EQ(property("Position"), 10500000);
    EXPECT_TRUE(seeks.signals().empty());

    // The user jumps ahead: a Seeked signal with the new position.
    clock.advance(0.5);
    // After another 0.5 seconds normal playback would stand at 11.0, so 100 is a jump. Seeked
    // reports it as 100000000 microseconds.
    tick(100);
    EXPECT_TRUE(heard(seeks, "100000000"));

    // The ticks stop (paused): the status follows once the progress window has passed.
    clock.advance(MPRISBridge::progressWindow + 0.5);
    // No dictionary is set after the last tick, so the bridge has to announce this change by
    // itself while heard() turns the loop.
    EXPECT_TRUE(heard(changes, "\"Paused\"", whilePlaying));
    EXPECT_EQ(property("PlaybackStatus"), "Paused");

    // A player that publishes its rate is taken at its word.
    auto info = nowPlaying.nowPlayingInfo();
    (*info)[MPNowPlayingInfoPropertyPlaybackRate] = 1.0;
    // The elapsed time is still 100 and the window has passed, so only the published rate of 1.0
    // can make this Playing.
    nowPlaying.setNowPlayingInfo(info);
    EXPECT_EQ(property("PlaybackStatus"), "Playing");

    size_t beforeClearing = changes.signals().size();
    nowPlaying.setNowPlayingInfo(std::nullopt);
    EXPECT_TRUE(heard(changes, "\"Stopped\"", beforeClearing));
    EXPECT_TRUE(property("Metadata").empty());
}

// A player that tells its state is taken at its word, whatever its elapsed time does; the
// state outlives a new dictionary, and without one nothing plays.
TEST_F(MPRIS, TheToldPlaybackStateWinsOverTheElapsedTime) {
    ScopedManualClock clock;
    BusSignalRecorder changes(bus.address(), std::string("type='signal',interface='org.freedesktop.DBus.Properties',"
                                                         "member='PropertiesChanged',path='") + kPath + "'");
    ASSERT_TRUE(changes.connected());
    EXPECT_EQ(property("PlaybackStatus"), "Stopped"); // a round trip: the recorder's match is in place
    nowPlaying.setNowPlayingInfo(MPNowPlayingInfo{{MPMediaItemPropertyTitle, std::string("Clip")},
                                                  {MPNowPlayingInfoPropertyElapsedPlaybackTime, 1.0}});
    // There has been no tick and no rate is given. The dictionary alone would read as Paused, so
    // Playing comes from the told state.
    nowPlaying.setPlaybackState(MPNowPlayingPlaybackState::playing);
    EXPECT_TRUE(heard(changes, "\"Playing\""));
    clock.advance(MPRISBridge::progressWindow + 1); // no tick: still playing, as told
    EXPECT_EQ(property("PlaybackStatus"), "Playing");

    size_t before = changes.signals().size();
    nowPlaying.setPlaybackState(MPNowPlayingPlaybackState::paused);
    EXPECT_TRUE(heard(changes, "\"Paused\"", before));
    // Ticks that still move the elapsed time (a paused engine's last frames) change nothing.
    for (double t : {1.5, 2.0}) {
        clock.advance(0.5);
        auto info = nowPlaying.nowPlayingInfo();
        (*info)[MPNowPlayingInfoPropertyElapsedPlaybackTime] = t;
        nowPlaying.setNowPlayingInfo(info);
    }
    EXPECT_EQ(property("PlaybackStatus"), "Paused");
    // This dictionary has neither an elapsed time nor a rate, so Paused can only come from the
    // state told earlier.
    nowPlaying.setNowPlayingInfo(MPNowPlayingInfo{{MPMediaItemPropertyTitle, std::string("Next")}});
    EXPECT_EQ(property("PlaybackStatus"), "Paused");

    // The told state is still paused here, yet the missing dictionary outweighs it and the status
    // is Stopped.
    nowPlaying.setNowPlayingInfo(std::nullopt);
    EXPECT_EQ(property("PlaybackStatus"), "Stopped");
    nowPlaying.setPlaybackState(MPNowPlayingPlaybackState::unknown);
}

TEST_F(MPRIS, ASecondPlayerTakesTheInstanceName) {
    // The fixture's bridge already owns kName on this bus, so the second one adds its process id:
    // with process 4242 the name would end in lumora.instance4242.
    MPRISBridge second{commands, nowPlaying};
    ASSERT_TRUE(second.start());
    EXPECT_EQ(second.busName(), std::string(kName) + ".instance" + std::to_string(getpid()));
    // Identity belongs to the root interface, which property() does not read. The plain output
    // puts the type first, s for a string, and then the quoted value.
    auto identity = busctl({"get-property", second.busName(), kPath, "org.mpris.MediaPlayer2", "Identity"});
    EXPECT_EQ(identity.out, "s \"Lumora\"\n");
}

// The desktop's "show the player" reaches the app's window on the main thread; a bridge
// without a way to raise it says it cannot.
TEST_F(MPRIS, RaiseBringsTheWindowForwardWhenItCan) {
    constexpr const char* kRoot = "org.mpris.MediaPlayer2";
    EXPECT_EQ(busctl({"get-property", kName, kPath, kRoot, "CanRaise"}).out, "b false\n");
    // Calling Raise on a bridge that cannot raise is still answered without an error; CanRaise is
    // what tells the desktop.
    EXPECT_EQ(busctl({"call", kName, kPath, kRoot, "Raise"}).exitCode, 0);

    MPRISBridge::Identity identity;
    identity.name = "lumora.raised";
    // The callback holds references to these two variables. They are declared before the second
    // bridge and so outlive it.
    int raised = 0;
    bool onMain = false;
    identity.raise = [&] {
        ++raised;
        onMain = MainLoop::isMainThread();
    };
    MPRISBridge second{commands, nowPlaying};
    ASSERT_TRUE(second.start(identity));
    EXPECT_EQ(busctl({"get-property", second.busName(), kPath, kRoot, "CanRaise"}).out, "b true\n");
    EXPECT_EQ(busctl({"call", second.busName(), kPath, kRoot, "Raise"}).exitCode, 0);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(onMain);
}

// Uses no fixture, because the fixture would start a bus. Both variables have to go: without an
// address, D-Bus clients look for the user's bus socket in the runtime directory.
TEST(MPRISWithoutABus, StartsNothing) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    MPRemoteCommandCenter commands;
    MPNowPlayingInfoCenter nowPlaying;
    MPRISBridge bridge{commands, nowPlaying};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bridge.start());
    EXPECT_FALSE(bridge.start());
    std::string log = testing::internal::GetCapturedStderr();
    // Said once, not at every try.
    auto first = log.find("no session bus");
    EXPECT_NE(first, std::string::npos) << log;
    // The search starts one character after the first hit, so any second copy of the message from
    // the two start() calls would be found.
    EXPECT_EQ(log.find("no session bus", first + 1), std::string::npos) << log;
    EXPECT_TRUE(bridge.busName().empty());
    // The centres work as before.
    commands.playCommand->addTarget([](const MPRemoteCommandEvent&) { return Status::success; });
    EXPECT_EQ(commands.playCommand->send(), Status::success);
    nowPlaying.setNowPlayingInfo(MPNowPlayingInfo{});
    // An empty dictionary is still a dictionary; only nullopt clears the centre.
    EXPECT_TRUE(nowPlaying.nowPlayingInfo().has_value());
}

} // namespace
