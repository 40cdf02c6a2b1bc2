// The engine over real libmpv: start-up read back through properties, the delegate's sequences on
// the engine queue for real files, frames in the render view, and the core's end.

#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/Logger.h"
#include "ArdoMPV/MPVCommand.h"
#include "ArdoMPV/MPVOption.h"
#include "ArdoMPV/MPVProperty.h"
#include "ArdoMPV/tests/EngineTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"
#include "tests/support/SelfSignedServer.h"
#include "tests/support/MediaFixtures.h"

#include <mpv/client.h>

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>

namespace {

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

const char* const settingKeys[] = {
    "enableHardwareAccelerationMPV", "enableAutoDeinterlanceMPV", "subtitleAutoloadTypeMPV",
    "enableOverwriteAssStyleMPV",    "optInSpatialAudio",         "subtitleFontColorMPV",
    "subtitleBorderColorMPV",        "subtitleBackgroundColorMPV", "subtitleBorderWidthValueMPV",
    "subtitleScaleFactorValueMPV",   "subtitlePositionMPV",
};

class MPVManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto key : settingKeys) UserDefaults::standard()->removeObject(key);
    }
};

// Four red seconds, then four blue ones: what the render view shows tells where playback is.
std::string redThenBlue() {
    return MediaFixtures::fromArguments({"-f", "lavfi", "-i", "color=c=red:s=160x90:r=25:d=4", "-f", "lavfi",
                                         "-i", "color=c=blue:s=160x90:r=25:d=4", "-filter_complex",
                                         "[0:v][1:v]concat=n=2:v=1:a=0", "-c:v", "libx264", "-g", "25",
                                         "-pix_fmt", "yuv420p"},
                                        "mkv", "red-then-blue-8s");
}

TEST_F(MPVManagerTest, StartUpWithAnEmptyStoreReadsBackTheDefaults) {
    Engine engine;
    auto& m = *engine.manager;
    EXPECT_EQ(m.getString("hwdec"), "yes");
    EXPECT_EQ(m.getString("deinterlace"), "no");
    EXPECT_EQ(m.getString("sub-auto"), "all");
    EXPECT_EQ(m.getString("sub-ass-override"), "yes");
    EXPECT_EQ(m.getString("keep-open"), "no");
    EXPECT_EQ(m.getString("input-media-keys"), "no");
    EXPECT_EQ(m.getString("screenshot-template"), "ardo_shot_%n");
    EXPECT_EQ(m.getString("sub-codepage"), "auto");
    EXPECT_EQ(m.getString("vo"), "libmpv");
    EXPECT_EQ(m.getString("ytdl"), "no");
    EXPECT_DOUBLE_EQ(m.getDouble("sub-border-size"), 3.0);
    EXPECT_DOUBLE_EQ(m.getDouble("sub-scale"), 1.0);
    EXPECT_EQ(m.getInt("sub-pos"), 100);
    EXPECT_DOUBLE_EQ(m.getDouble("volume"), 100.0);
    EXPECT_EQ(m.getString("scripts"), MPVManager::hardwareDecodingScriptPath());
    EXPECT_TRUE(m.mpvVersion().has_value());
    EXPECT_NE(m.mpvRenderContext(), nullptr);
    // mpv's own default colour stays when no colour is stored.
    EXPECT_EQ(m.getString("sub-color"), "#FFFFFFFF");
}

TEST_F(MPVManagerTest, StartUpWithAFilledStoreAppliesEverySetting) {
    ArdoMPVSettings::setEnableHardwareAcceleration(false);
    ArdoMPVSettings::setEnableAutoDeinterlance(true);
    ArdoMPVSettings::setSubtitleAutoloadType(0);
    ArdoMPVSettings::setEnableOverwriteAssStyle(true);
    ArdoMPVSettings::setSubtitleFontColor("#FF00FF00");
    ArdoMPVSettings::setSubtitleBorderColor("#FF0000FF");
    ArdoMPVSettings::setSubtitleBackgroundColor("#80000000");
    ArdoMPVSettings::setSubtitleBorderWidth(1.5);
    ArdoMPVSettings::setSubtitleScaleFactor(-1.5);
    ArdoMPVSettings::setSubtitlePosition(80);
    ArdoMPVSettings::setOptInSpatialAudio(true);

    Engine engine;
    auto& m = *engine.manager;
    EXPECT_EQ(m.getString("hwdec"), "no");
    EXPECT_EQ(m.getString("deinterlace"), "yes");
    EXPECT_EQ(m.getString("sub-auto"), "no");
    EXPECT_EQ(m.getString("sub-ass-override"), "force");
    EXPECT_EQ(m.getString("sub-color"), "#FF00FF00");
    EXPECT_EQ(m.getString("sub-border-color"), "#FF0000FF");
    EXPECT_EQ(m.getString("sub-back-color"), "#80000000");
    EXPECT_DOUBLE_EQ(m.getDouble("sub-border-size"), 1.5);
    EXPECT_DOUBLE_EQ(m.getDouble("sub-scale"), 1.5);
    EXPECT_EQ(m.getInt("sub-pos"), 80);
}

TEST_F(MPVManagerTest, AutoloadTypeMapsToSubAuto) {
    for (auto [stored, expected] : {std::pair{0, "no"}, std::pair{1, "exact"}, std::pair{2, "all"}, std::pair{7, "all"}}) {
        ArdoMPVSettings::setSubtitleAutoloadType(stored);
        Engine engine;
        EXPECT_EQ(engine.manager->getString("sub-auto"), expected) << stored;
    }
}

// The first file waits for every script the start-up loaded: only the decoder script runs.
TEST_F(MPVManagerTest, OnlyTheDecoderScriptRuns) {
    Engine engine;
    auto messageTo = [&](const std::string& script) {
        int status = 1;
        engine.manager->command("script-message-to", {script, "ping"}, false, [&](int code) { status = code; });
        return status;
    };
    EXPECT_GE(messageTo("sfic"), 0);
    for (auto script : {"stats", "console", "ytdl_hook"}) EXPECT_LT(messageTo(script), 0) << script;
}

TEST_F(MPVManagerTest, TheDecoderScriptIsRewrittenAtEveryStart) {
    { Engine first; }
    const auto path = MPVManager::hardwareDecodingScriptPath();
    std::ofstream(path, std::ios::trunc) << "-- edited\n";
    Engine second;
    std::ifstream script(path);
    std::string text((std::istreambuf_iterator<char>(script)), {});
    EXPECT_NE(text.find("vd-lavc-software-fallback"), std::string::npos);
    EXPECT_EQ(text.find("-- edited"), std::string::npos);
}

TEST_F(MPVManagerTest, ANormalFileReportsItsSequenceOnTheEngineQueueAndRendersFrames) {
    // Declared before the engine: its render thread calls the observer until the engine goes.
    std::atomic<int> redFrames{0};
    Engine engine;
    engine.view->addFrameObserver([&](const RenderPixelBuffer& frame) {
        const uint8_t* centre = frame.pixel(frame.width() / 2, frame.height() / 2);
        if (centre[0] > 200 && centre[1] < 60 && centre[2] < 60) ++redFrames;
    });
    const auto path = MediaFixtures::h264AacMkv();
    engine.load(path);
    ASSERT_TRUE(engine.delegate->waitFor("idle"));
    auto events = engine.delegate->events();
    auto& d = *engine.delegate;
    ASSERT_NE(d.indexOf("start " + path), SIZE_MAX);
    EXPECT_LT(d.indexOf("start " + path), d.indexOf("loaded"));
    EXPECT_LT(d.indexOf("loaded"), d.indexOf("restart"));
    EXPECT_LT(d.indexOf("restart"), d.indexOf("end 0"));
    EXPECT_LT(d.indexOf("end 0"), d.indexOf("idle"));
    EXPECT_NE(d.indexOf("reconfigure"), SIZE_MAX);
    EXPECT_EQ(d.indexOf("failed"), SIZE_MAX);
    EXPECT_EQ(d.offQueueCalls(), 0);
    // testsrc2 pictures reached the view at its own size.
    EXPECT_GT(engine.view->presentedCount(), 10u);
    auto frame = engine.view->currentBuffer();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 320);
    EXPECT_EQ(frame->height(), 240);
    EXPECT_EQ(frame->bytesPerRow() % 64, 0u);
    EXPECT_TRUE(engine.manager->isIdle());
}

TEST_F(MPVManagerTest, FramesShowThePictureAtThePlayPosition) {
    // Declared before the engine: its render thread calls the observer until the engine goes.
    std::mutex mutex;
    std::vector<char> colours;
    Engine engine;
    engine.view->addFrameObserver([&](const RenderPixelBuffer& frame) {
        const uint8_t* c = frame.pixel(frame.width() / 2, frame.height() / 2);
        char colour = c[0] > 200 && c[2] < 60 ? 'r' : c[2] > 200 && c[0] < 60 ? 'b' : '?';
        std::lock_guard lock(mutex);
        colours.push_back(colour);
    });
    engine.manager->setFlag("pause", true);
    engine.load(redThenBlue());
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    // The view may first show a picture that is neither (a busy machine showed one); the
    // paused start must come to red, and nothing blue may come before the seek.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        std::lock_guard lock(mutex);
        return std::find(colours.begin(), colours.end(), 'r') != colours.end();
    }, 60));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(std::find(colours.begin(), colours.end(), 'b'), colours.end());
        colours.clear();
    }
    engine.manager->command("seek", {"6.0", "absolute"});
    ASSERT_TRUE(engine.delegate->waitFor("restart", 2));
    ASSERT_TRUE(MainLoop::runUntil([&] {
        std::lock_guard lock(mutex);
        return std::find(colours.begin(), colours.end(), 'b') != colours.end();
    }, 60));
}

TEST_F(MPVManagerTest, SeekPauseSpeedAndChapterReachTheDelegate) {
    Engine engine;
    engine.manager->setFlag("pause", true);
    engine.load(MediaFixtures::multiAudioMkvWithSubsAndChapters());
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    engine.delegate->clear();

    engine.manager->command("seek", {"1.5", "absolute"});
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    EXPECT_LT(engine.delegate->indexOf("seeking"), engine.delegate->indexOf("restart"));
    ASSERT_TRUE(engine.delegate->waitFor("chapter 1"));
    // The flag drops right after the restart report.
    EXPECT_TRUE(MainLoop::runUntil([&] { return !engine.manager->isSeeking; }, 60));

    engine.manager->setDouble("speed", 1.5);
    ASSERT_TRUE(engine.delegate->waitFor("speed 1.500000"));
    engine.manager->setFlag("pause", false);
    ASSERT_TRUE(engine.delegate->waitFor("pause false"));
    engine.manager->setFlagAsync("pause", true);
    ASSERT_TRUE(engine.delegate->waitFor("pause true"));
    EXPECT_EQ(engine.delegate->offQueueCalls(), 0);
}

// An MPEG-TS whose pictures begin at 1.48 s (the muxer's delay and B-frames: its first key
// frame is decoded at 1.40 s), its audio at 1.457 s, a key frame every 2 s. From the middle, a
// seek to 0 shows the first picture, not the next key frame's at 2 s.
TEST_F(MPVManagerTest, ASeekToTheStartOfALateStartingMpegTsShowsTheFirstPicture) {
    const std::string path = MediaFixtures::lateStartingMpegTs();
    Engine engine;
    engine.load(path);
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return engine.manager->getDouble("time-pos") > 4.5; }, 60));
    engine.manager->setFlag("pause", true);
    engine.delegate->clear();
    engine.manager->command("seek", {"0", "absolute"});
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    // The play position counts from the file's start (its audio, 1.457 s): the first picture
    // stands 0.023 s on.
    const double at = engine.manager->getDouble("time-pos");
    EXPECT_GE(at, 0);
    EXPECT_LT(at, 1.0 / 25);
}

// The same kind of MPEG-TS: key frames 2 s apart with B-frames. Seeks between key frames land
// at their targets, in both directions, and the seek to 0 still shows the first picture. One
// report of the seek's restart each, at the landing.
TEST_F(MPVManagerTest, SeeksInAnMpegTsLandAtTheirTargets) {
    const std::string path = MediaFixtures::lateStartingMpegTs();
    Engine engine;
    engine.load(path);
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    engine.manager->setFlag("pause", true);
    for (double target : {3.0, 5.0, 7.0, 0.0, 5.0}) {
        SCOPED_TRACE(target);
        engine.delegate->clear();
        engine.manager->command("seek", {std::to_string(target), "absolute"});
        ASSERT_TRUE(engine.delegate->waitFor("restart"));
        // The first picture stands 0.023 s after the file's start.
        const double at = engine.manager->getDouble("time-pos");
        EXPECT_GE(at, target - 0.001);
        EXPECT_LT(at, target + 1.5 / 25);
        EXPECT_TRUE(MainLoop::runUntil([&] { return !engine.manager->isSeeking; }, 60));
        const auto events = engine.delegate->events();
        EXPECT_EQ(std::count(events.begin(), events.end(), "restart"), 1);
    }
}

TEST_F(MPVManagerTest, TrackAndDelayChangesReportTheSettingsChange) {
    Engine engine;
    engine.manager->setFlag("pause", true);
    engine.load(MediaFixtures::multiAudioMkvWithSubsAndChapters());
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    engine.delegate->clear();
    engine.manager->setInt("aid", 2);
    // The change reports the settings, then the audio selection, together. The load's own reports
    // may still be arriving when the list is cleared, so the pair is looked for anywhere in it.
    const std::vector<std::string> pair{"settings", "audio"};
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            const auto events = engine.delegate->events();
            return std::search(events.begin(), events.end(), pair.begin(), pair.end()) != events.end();
        },
        60));
    engine.manager->setDouble("audio-delay", 0.5);
    // Both reports come from one change: the delay, then the settings change.
    EXPECT_TRUE(MainLoop::runUntil([&] { return engine.delegate->after("audio-delay 0.500000") == "settings"; }, 60))
        << engine.delegate->after("audio-delay 0.500000");
    engine.manager->setDouble("sub-delay", -1.0);
    ASSERT_TRUE(engine.delegate->waitFor("sub-delay -1.000000"));
    EXPECT_EQ(engine.delegate->offQueueCalls(), 0);
}

TEST_F(MPVManagerTest, AFileThatCannotOpenReportsAFailedLoadAndNoEnd) {
    Engine engine;
    const std::string missing = std::string(std::getenv("LUMORA_HOME")) + "/no-such-file.mkv";
    engine.manager->isLoadingMedia = true;
    engine.load(missing);
    ASSERT_TRUE(engine.delegate->waitFor("failed"));
    EXPECT_EQ(engine.delegate->indexOf("loaded"), SIZE_MAX);
    EXPECT_EQ(engine.delegate->indexOf("end 4"), SIZE_MAX);
    EXPECT_EQ(engine.delegate->indexOf("idle"), SIZE_MAX);
    EXPECT_FALSE(engine.manager->isLoadingMedia);
}

TEST_F(MPVManagerTest, AnErrorEndWithoutLoadingCountsAsAFailedLoadAlsoWhenNotMarkedLoading) {
    Engine engine;
    const std::string garbage = MediaFixtures::bytesFile(64 * 1024, 11);
    engine.load(garbage);
    ASSERT_TRUE(engine.delegate->waitFor("failed"));
    EXPECT_EQ(engine.delegate->indexOf("end 4"), SIZE_MAX);
}

// A file that opened and loaded, whose playback then fails (here its audio output cannot open:
// the only stream goes and libmpv ends the file with an error), ends as played: its progress
// must be kept and no failed-load alert raised.
// An error after the file loaded ends its play (so that its position is kept) and, at the idle
// state that follows, fails it: it is never taken for the end of the file.
TEST_F(MPVManagerTest, AnErrorAfterTheFileLoadedEndsThePlayAndFailsIt) {
    Engine engine;
    engine.manager->setString("ao", "alsa");
    engine.manager->setString("audio-device", "alsa/lumora-no-such-device");
    engine.load(MediaFixtures::audioOnlyFlacMka());
    ASSERT_TRUE(engine.delegate->waitFor("idle"));
    auto& d = *engine.delegate;
    ASSERT_NE(d.indexOf("loaded"), SIZE_MAX);
    ASSERT_NE(d.indexOf("end 4"), SIZE_MAX);
    ASSERT_NE(d.indexOf("failed"), SIZE_MAX);
    EXPECT_EQ(d.indexOf("end 0"), SIZE_MAX);
    EXPECT_LT(d.indexOf("loaded"), d.indexOf("end 4"));
    EXPECT_LT(d.indexOf("end 4"), d.indexOf("failed"));
    EXPECT_LT(d.indexOf("failed"), d.indexOf("idle"));

    // The next file that fails to open is still a failed load.
    engine.delegate->clear();
    engine.manager->setString("ao", "null");
    engine.load(MediaFixtures::bytesFile(64 * 1024, 12));
    ASSERT_TRUE(engine.delegate->waitFor("failed"));
    EXPECT_EQ(engine.delegate->indexOf("end 4"), SIZE_MAX);
}

TEST_F(MPVManagerTest, RemoteMediaPlayWithTheirHeadersAndUncheckedPeersAreRefused) {
    Peers::requireNginx();
    {
        Engine engine;
        EXPECT_EQ(engine.manager->getString("tls-verify"), "yes");
        engine.load(Peers::publish(MediaFixtures::h264AacMkv()));
        ASSERT_TRUE(engine.delegate->waitFor("idle"));
        EXPECT_EQ(engine.delegate->indexOf("failed"), SIZE_MAX);
        EXPECT_GT(engine.view->presentedCount(), 10u);
    }
    {
        HttpFake server;
        auto guarded = HttpFake::Response::file(MediaFixtures::h264AacMkv(), "video/x-matroska");
        guarded.bearerToken = "t0ken";
        server.route("/guarded.mkv", guarded);
        Engine engine;
        engine.manager->setString("http-header-fields", "Authorization: Bearer t0ken");
        engine.load(server.url("/guarded.mkv"));
        ASSERT_TRUE(engine.delegate->waitFor("loaded"));
        for (const auto& request : server.requests("/guarded.mkv"))
            EXPECT_EQ(request.header("Authorization"), "Bearer t0ken");
    }
    {
        SelfSignedServer server({{"GET", "/clip.mkv", 200, readAll(MediaFixtures::h264AacMkv())}});
        ASSERT_TRUE(server.ready());
        Engine engine;
        engine.manager->setString("http-header-fields", "Authorization: Bearer secret");
        engine.load(server.url("/clip.mkv"));
        ASSERT_TRUE(engine.delegate->waitFor("failed"));
        EXPECT_EQ(engine.delegate->indexOf("loaded"), SIZE_MAX);
        // The same peer plays once the source's own setting turns the check off.
        engine.manager->setString("tls-verify", "no");
        engine.load(server.url("/clip.mkv"));
        EXPECT_TRUE(engine.delegate->waitFor("loaded"));
    }
}

TEST_F(MPVManagerTest, HDRFileReportsItsPrimaries) {
    Engine engine;
    engine.load(MediaFixtures::hevc10HdrMkv());
    ASSERT_TRUE(engine.delegate->waitFor("primaries"));
    EXPECT_EQ(engine.manager->getString("video-params/primaries"), "bt.2020");
}

TEST_F(MPVManagerTest, ScreenshotReplyIsToldApartByItsUserData) {
    Engine engine;
    engine.manager->setFlag("pause", true);
    engine.load(MediaFixtures::h264AacMkv());
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    const auto file = std::string(std::getenv("LUMORA_HOME")) + "/shot.png";
    engine.manager->asyncCommand("screenshot-to-file", {file}, true, 999999);
    engine.manager->asyncCommand("screenshot-to-file", {file}, true, MPVManager::UserData::screenshot);
    ASSERT_TRUE(engine.delegate->waitFor("screenshot"));
    EXPECT_TRUE(std::filesystem::exists(file));
    // The reply with other user data was dropped: one report for two replies.
    engine.manager->command("seek", {"0.5", "absolute"});
    ASSERT_TRUE(engine.delegate->waitFor("restart", 2));
    auto events = engine.delegate->events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "screenshot"), 1);

    // A file that cannot be written: the reply carries libmpv's failure.
    engine.manager->asyncCommand("screenshot-to-file", {"/no/such/folder/shot.png"}, false,
                                 MPVManager::UserData::screenshot);
    ASSERT_TRUE(engine.delegate->waitFor("screenshot failed"));
}

TEST_F(MPVManagerTest, SubtitlesAddedByCommandLeaveTheFontAlone) {
    Engine engine;
    engine.manager->setFlag("pause", true);
    engine.load(MediaFixtures::h264AacMkv());
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    const auto font = engine.manager->getString("sub-font");
    int status = -1;
    engine.manager->command(std::string(MPVCommand::subAdd.rawValue()), {MediaFixtures::srtFile(), "select"}, false,
                            [&](int s) { status = s; });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(engine.manager->getString("sub-font"), font);
    auto tracks = engine.manager->getNode("track-list");
    ASSERT_TRUE(tracks && tracks->get<MPVNodeValue::List>());
    bool external = false;
    for (const auto& track : *tracks->get<MPVNodeValue::List>()) {
        const auto* fields = track.get<MPVNodeValue::Map>();
        if (!fields || !fields->count("external")) continue;
        if (const auto* flag = fields->at("external").get<bool>()) external = external || *flag;
    }
    EXPECT_TRUE(external);
}

TEST_F(MPVManagerTest, ReadsOfMissingPropertiesGiveZeroValues) {
    Engine engine;
    auto& m = *engine.manager;
    EXPECT_FALSE(m.getFlag("no-such-property"));
    EXPECT_EQ(m.getString("no-such-property"), std::nullopt);
    EXPECT_EQ(m.getInt("no-such-property"), 0);
    EXPECT_EQ(m.getDouble("no-such-property"), 0.0);
    EXPECT_FALSE(m.getNode("no-such-property"));
    auto list = m.getNode("track-list");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->get<MPVNodeValue::List>());
    EXPECT_TRUE(list->get<MPVNodeValue::List>()->empty());
}

TEST_F(MPVManagerTest, CommandStatusGoesToTheCallbackOnlyWithoutTheErrorCheck) {
    Engine engine;
    std::vector<int> statuses;
    engine.manager->command("no-such-command", {}, false, [&](int status) { statuses.push_back(status); });
    engine.manager->command("no-such-command", {}, true, [&](int status) { statuses.push_back(status); });
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_LT(statuses[0], 0);
    // An absent argument ends the list: "set" with only a name is an error.
    int status = 0;
    engine.manager->command("set", {"pause", std::nullopt, "yes"}, false, [&](int s) { status = s; });
    EXPECT_LT(status, 0);
    EXPECT_FALSE(engine.manager->getFlag("pause"));
}

TEST_F(MPVManagerTest, AManagerDestroyedBeforeAnyLoadTerminatesItsCore) {
    auto engine = std::make_unique<Engine>();
    mpv_handle* watcher = mpv_create_client(engine->manager->handle(), "watcher");
    ASSERT_NE(watcher, nullptr);
    // The manager's end waits for every client to go, so it runs beside the watcher.
    std::thread destroyer([&] { engine.reset(); });
    bool shutdown = false;
    for (int i = 0; i < 600 && !shutdown; ++i) {
        mpv_event* event = mpv_wait_event(watcher, 0.1);
        shutdown = event->event_id == MPV_EVENT_SHUTDOWN;
    }
    mpv_destroy(watcher);
    destroyer.join();
    EXPECT_TRUE(shutdown);
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The decoder thread counts libmpv reports opening a file's video decoder with ("Requesting N
// threads for decoding."), read by a second client of the same core.
class DecoderThreadLog {
public:
    explicit DecoderThreadLog(mpv_handle* core) : spy_(mpv_create_client(core, "threads-spy")) {
        mpv_request_log_messages(spy_, "v");
        reader_ = std::thread([this] {
            while (!stop_) {
                mpv_event* event = mpv_wait_event(spy_, 0.05);
                if (event->event_id != MPV_EVENT_LOG_MESSAGE) continue;
                const auto* message = static_cast<const mpv_event_log_message*>(event->data);
                int threads = 0;
                if (std::string_view(message->prefix) != "vd" ||
                    std::sscanf(message->text, "Requesting %d threads for decoding.", &threads) != 1)
                    continue;
                std::lock_guard lock(mutex_);
                counts_.push_back(threads);
                changed_.notify_all();
            }
        });
    }
    ~DecoderThreadLog() {
        stop_ = true;
        reader_.join();
        mpv_destroy(spy_);
    }
    // The count of the `n`-th decoder opened (from 0); none when it did not open within the wait.
    std::optional<int> opened(size_t n) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return counts_.size() > n; }))
            return std::nullopt;
        return counts_[n];
    }

private:
    mpv_handle* spy_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> counts_;
};

// A second of video: what the decoder's thread count depends on is its size and rate.
std::string decoderThreadsClip(int width, int height, int fps, const std::string& codec, int bitDepth) {
    FixtureSpec fixture;
    fixture.name = "decoder-threads";
    fixture.videoCodec = codec;
    fixture.bitDepth = bitDepth;
    fixture.width = width;
    fixture.height = height;
    fixture.fps = fps;
    fixture.duration = 1;
    return MediaFixtures::path(fixture);
}

// A thread per core makes the first picture wait for a packet per thread: a file's decoder opens
// with the threads its picture size and rate need, up to libmpv's own count, and the next file
// starts from libmpv's count again (a small file after a large one, a large one after a small one).
TEST_F(MPVManagerTest, AVideoDecoderOpensWithTheThreadsItsPicturesNeed) {
    const int automatic = std::min(av_cpu_count() + 1, 16);
    const auto clip = decoderThreadsClip;
    struct Case {
        std::string path;
        int threads; // before the limit of libmpv's own count
    };
    const Case cases[] = {
        {clip(640, 360, 25, "h264", 8), 8},
        {clip(3840, 2160, 25, "hevc", 10), 14},
        {clip(640, 360, 25, "h264", 8), 8},
        {clip(2560, 1440, 60, "h264", 8), 15},
        {clip(1920, 1080, 30, "hevc", 10), 8},
        {clip(3840, 2160, 60, "h264", 8), 16},
    };
    Engine engine;
    // A hardware decoder takes no threads of libavcodec's.
    engine.manager->setString("hwdec", "no");
    DecoderThreadLog log(engine.manager->handle());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        engine.load(cases[i].path);
        EXPECT_EQ(log.opened(i), std::min(cases[i].threads, automatic));
    }
}

TEST_F(MPVManagerTest, ACallersOwnDecoderThreadCountIsKept) {
    Engine engine;
    engine.manager->setString("hwdec", "no");
    DecoderThreadLog log(engine.manager->handle());
    engine.manager->setString("vd-lavc-threads", "3");
    engine.load(decoderThreadsClip(640, 360, 25, "h264", 8));
    EXPECT_EQ(log.opened(0), 3);
}

TEST(MPVManagerErrors, ANegativeStatusIsLoggedOnceFromTheMainQueue) {
    const std::string entry = "[tavrel][e] mpv API error: \"" + std::string(mpv_error_string(MPV_ERROR_OPTION_FORMAT)) +
                              "\", Return value: " + std::to_string(MPV_ERROR_OPTION_FORMAT) + ".";
    const auto before = occurrences(readAll(Logger::logFilePath()), entry);
    std::thread([] {
        MPVManager::checkError(MPV_ERROR_OPTION_FORMAT);
        MPVManager::checkError(0);
        MPVManager::checkError(5);
    }).join();
    // Nothing is written until the main queue runs.
    EXPECT_EQ(occurrences(readAll(Logger::logFilePath()), entry), before);
    // The main queue runs in order: once this marker ran, every entry asked for before it was written.
    bool markerRan = false;
    DispatchQueue::main()->async([&] { markerRan = true; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return markerRan; }, 30));
    EXPECT_EQ(occurrences(readAll(Logger::logFilePath()), entry), before + 1);
}

TEST(MPVManagerDeath, AMissingRenderViewStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(MPVManager::make(nullptr), "metal Layer not properly set");
}

TEST(DolbyVisionLogLines, ProfileAndLevelFromEitherAnnouncement) {
    struct Case {
        const char* line;
        bool recognised;
        std::optional<std::pair<std::string, std::string>> found;
    };
    for (const auto& c : std::vector<Case>{
             {"Found Dolby Vision config record: version 1.0, profile 8 level 6, rpu 1\n", true, {{"8", "6"}}},
             {"\n|  + Dolby Vision - version: 1.0, profile: 5, level: 9\n", true, {{"5", "9"}}},
             {"Found Dolby Vision config record: nothing readable", true, std::nullopt},
             {"[vd] profile 8 level 6", false, std::nullopt},
             {"", false, std::nullopt},
             {nullptr, false, std::nullopt}}) {
        bool recognised = !c.recognised;
        EXPECT_EQ(MPVManager::dolbyVisionInLogLine(c.line, &recognised), c.found) << (c.line ? c.line : "null");
        EXPECT_EQ(recognised, c.recognised) << (c.line ? c.line : "null");
    }
}

TEST(FileEndReason, RawValuesMapToTheirCasesAndOthersToNone) {
    EXPECT_EQ(fileEndReason(0), FileEndReason::eof);
    EXPECT_EQ(fileEndReason(2), FileEndReason::stop);
    EXPECT_EQ(fileEndReason(3), FileEndReason::quit);
    EXPECT_EQ(fileEndReason(4), FileEndReason::error);
    EXPECT_EQ(fileEndReason(5), FileEndReason::redirect);
    EXPECT_EQ(fileEndReason(1), std::nullopt);
    EXPECT_EQ(fileEndReason(6), std::nullopt);
}

} // namespace
