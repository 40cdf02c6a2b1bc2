// The engine's own rules: buffer measurements, the outputs' running state, the audio session,
// route changes, pass-through properties, streams, the foreground return and destruction.

#include "KZPlayerCore/Core/tests/LogCapture.h"
#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/BufferingState.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/AVFoundation/AVFoundationError.h"
#include "Platform/AVFoundation/AVSampleBufferRenderSynchronizer.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/support/MediaFixtures.h"

#include <cmath>
#include <limits>

namespace {

// The defaults describe an empty buffer that has not reached the end of the input, so
// measurement(false) alone is the state that should cause rebuffering. The loaded time is fixed at
// 1.25 for the progress test, which expects it back as playableTime().
BufferingState measurement(bool playable, double progress = 0, int64_t packets = 0, int64_t frames = 0,
                           bool endOfFile = false) {
    BufferingState b;
    b.isPlayable = playable;
    b.progress = progress;
    b.packetCount = packets;
    b.frameCount = frames;
    b.isEndOfFile = endOfFile;
    b.loadedTime = 1.25;
    return b;
}

// Keeps only the progress reports, in their order, so a test can compare the complete sequence
// without the load-state and playback-state reports that come between them.
std::vector<std::string> bufferingReports(const RecordingPlayerDelegate& d) {
    std::vector<std::string> out;
    for (auto& e : d.events())
        if (e.rfind("changeBuffering(", 0) == 0) out.push_back(e);
    return out;
}

}  // namespace

// The engine is not opened here: the measurements are handed in as the item's check would.
struct ProgressCase {
    double progress;
    int reported;
};

// GoogleTest finds this overload through the argument's type and uses it to name the parameter in
// its messages. Without it the struct would be printed as raw bytes.
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << "progress " << c.progress; }

class EngineBufferingProgress : public ::testing::TestWithParam<ProgressCase> {};

// play() is called without prepareToPlay(), so the measurement handed in by the test is the one
// that decides the result. It is not playable, which is why the load state is expected to stay
// idle while the progress and the playable time are still taken over.
TEST_P(EngineBufferingProgress, IsTruncatedAndCappedWhilePlaying) {
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    run.player->play();
    // Lets the reports that play() queued arrive first, so that clear() removes them. Cleared too
    // early, they would turn up among the reports checked below.
    MainLoop::runFor(0.01);
    run.delegate->clear();
    run.player->itemDidUpdateBuffering(measurement(false, GetParam().progress, 3, 2));
    // The new values can be read as soon as the call returns. The delegate hears of them only when
    // the main loop runs, hence the second runFor before the reports are compared.
    EXPECT_EQ(run.player->bufferingProgress(), GetParam().reported);
    EXPECT_EQ(run.player->loadState(), MediaLoadState::idle);
    EXPECT_DOUBLE_EQ(run.player->playableTime(), 1.25);
    MainLoop::runFor(0.01);
    EXPECT_EQ(bufferingReports(*run.delegate),
              std::vector<std::string>{"changeBuffering(" + std::to_string(GetParam().reported) + ")"});
}

// 57.9 gives 57, so the fraction is cut off and not rounded, and 250 is capped at 100. The last
// three cases matter because C++ leaves the conversion of NaN or an infinity to int undefined: NaN
// must come out as 0, and both infinities, the negative one included, as 100.
INSTANTIATE_TEST_SUITE_P(Values, EngineBufferingProgress,
                         ::testing::Values(ProgressCase{57.9, 57}, ProgressCase{250, 100}, ProgressCase{0.4, 0},
                                           ProgressCase{std::numeric_limits<double>::quiet_NaN(), 0},
                                           ProgressCase{std::numeric_limits<double>::infinity(), 100},
                                           ProgressCase{-std::numeric_limits<double>::infinity(), 100}));

// The measurement of 60 comes after pause() and is ignored altogether: not only is its report
// missing, the stored progress also stays at the 30 measured while playing.
TEST(EngineBuffering, NothingIsReportedWhileNotPlaying) {
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    run.player->play();
    run.player->itemDidUpdateBuffering(measurement(false, 30));
    run.player->pause();
    run.player->itemDidUpdateBuffering(measurement(false, 60));
    EXPECT_EQ(run.player->bufferingProgress(), 30);
    MainLoop::runFor(0.01);
    EXPECT_EQ(bufferingReports(*run.delegate), std::vector<std::string>{"changeBuffering(30)"});
}

// The outputs run exactly while playback is wanted and the buffer is playable.
TEST(EngineBuffering, OutputsRunOnlyWhilePlayingAndPlayable) {
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    run.player->play();
    EXPECT_EQ(run.rate(), 0.0);  // nothing buffered yet
    // This measurement carries a progress of 0, yet 100 is expected below: turning playable counts
    // as a full buffer whatever progress was measured.
    run.player->itemDidUpdateBuffering(measurement(true));
    EXPECT_EQ(run.player->loadState(), MediaLoadState::playable);
    EXPECT_EQ(run.rate(), 1.0);
    EXPECT_EQ(run.player->bufferingProgress(), 100);

    // A buffer that still holds something keeps playing, and is not reported.
    run.player->itemDidUpdateBuffering(measurement(false, 0, 0, 1));
    // Each of these three measurements keeps playback going for one reason alone: a single frame,
    // then a single packet, then the end of the file with both counts at zero, where no further
    // data would come to wait for.
    run.player->itemDidUpdateBuffering(measurement(false, 0, 1, 0));
    run.player->itemDidUpdateBuffering(measurement(false, 0, 0, 0, true));
    EXPECT_EQ(run.player->loadState(), MediaLoadState::playable);
    EXPECT_EQ(run.rate(), 1.0);

    // An empty one rebuffers.
    run.player->itemDidUpdateBuffering(measurement(false));
    // From playable the state falls to loading, not back to idle, and the outputs stop within the
    // same call, since the main loop has not run in between.
    EXPECT_EQ(run.player->loadState(), MediaLoadState::loading);
    EXPECT_EQ(run.rate(), 0.0);
    EXPECT_EQ(run.player->bufferingProgress(), 0);
    run.player->itemDidUpdateBuffering(measurement(true));
    EXPECT_EQ(run.rate(), 1.0);
    MainLoop::runFor(0.01);
    // Six measurements lead to three reports: 100 on turning playable, 0 on running empty and 100
    // on recovering. The three in the middle changed nothing and so add nothing.
    EXPECT_EQ(bufferingReports(*run.delegate),
              (std::vector<std::string>{"changeBuffering(100)", "changeBuffering(0)", "changeBuffering(100)"}));

    // The same state again reports nothing and leaves the outputs alone.
    run.delegate->clear();
    run.player->play();
    MainLoop::runFor(0.01);
    EXPECT_TRUE(run.delegate->events().empty());
}

// An empty buffer while the audio device still has samples to play goes on playing them (and
// the pictures of their time); once the device has nothing left, the engine rebuffers.
TEST(EngineBuffering, AnEmptyBufferRebuffersOnlyOnceTheAudioDeviceHasPlayedWhatItHeld) {
    // Unlike the tests above, this one opens the media, because it needs real samples in the audio
    // output. The same empty measurement is handed in twice, and what differs is whether
    // hasPendingMedia() is true.
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    ASSERT_TRUE(run.prepare());
    run.player->play();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable));
    auto audio = run.player->audioOutput();
    // Without this wait the output might hold nothing yet, and the empty measurement would
    // rebuffer at once, as it does for an engine that was not opened.
    ASSERT_TRUE(MainLoop::runUntil([&] { return audio->hasPendingMedia(); }, 30));
    run.player->itemDidUpdateBuffering(measurement(false));
    EXPECT_EQ(run.player->loadState(), MediaLoadState::playable);
    EXPECT_EQ(run.rate(), 1.0);

    // Paused, so that nothing is fed again: the device's queue is emptied as if heard.
    run.player->pause();
    audio->flush();
    // A feed under way finishes first, and drops what it pulled before the flush.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !audio->hasPendingMedia(); }, 30));
    // The load state follows the measurement even though playback is paused. A pause holds back
    // the progress and its report, not the fall from playable to loading.
    run.player->itemDidUpdateBuffering(measurement(false));
    EXPECT_EQ(run.player->loadState(), MediaLoadState::loading);
}

TEST(EngineBuffering, NoRebufferingWhenTheForwardBufferIsOff) {
    auto options = std::make_shared<KZOptions>();
    // With the default options the same pair of measurements ends in loading at rate 0. A forward
    // buffer of 0 means there is no amount to wait for, so an empty buffer leaves the outputs
    // running.
    options->preferredForwardBufferDuration.set(0);
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()), options);
    run.player->play();
    run.player->itemDidUpdateBuffering(measurement(true));
    run.player->itemDidUpdateBuffering(measurement(false));
    EXPECT_EQ(run.player->loadState(), MediaLoadState::playable);
    EXPECT_EQ(run.rate(), 1.0);
}

TEST(EngineAudioSession, IsSetUpForMoviePlayback) {
    auto session = AVAudioSession::sharedInstance();
    // The session is shared by the whole process and still holds the calls of earlier engines. It
    // has to be cleared before EngineRun is built, because making the engine is what sets the
    // session up.
    session->clearCalls();
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    EXPECT_EQ(session->category(), AVAudioSession::CategoryPlayback);
    EXPECT_EQ(session->mode(), AVAudioSession::ModeMoviePlayback);
    EXPECT_TRUE(session->isActive());
    auto calls = session->calls();
    // Gives the position of the first such call, or calls.size() when there is none.
    auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
    auto category = at("setCategory(AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault)");
    auto mode = at("setMode(AVAudioSessionModeMoviePlayback)");
    auto active = at("setActive(true)");
    // Checking this one position is enough to prove that all three calls were made: a missing call
    // has the position calls.size(), and the comparisons below require category < mode < active,
    // with active below the size.
    ASSERT_LT(active, static_cast<long>(calls.size()));
    EXPECT_LT(category, mode);
    EXPECT_LT(mode, active);
}

// The first failing step ends the set-up and is logged; the engine is made all the same.
class EngineAudioSessionFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineAudioSessionFailure, IsLoggedAndEndsTheSetUp) {
    auto session = AVAudioSession::sharedInstance();
    const std::vector<std::string> steps{"setCategory", "setMode", "setActive"};
    // The failure is set on the shared session, so it must be taken back after the engine is gone.
    // Left in place, it would make the set-up fail for every later engine in this process.
    session->setFailure(GetParam(), avError(AVError::unknown, "session refused"));
    session->clearCalls();
    LogCapture log;
    {
        // A view is proof that the engine was built in spite of the refused session. The scope
        // ends the engine before the failure is lifted and the calls are counted.
        EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
        EXPECT_TRUE(run.player->videoView());
    }
    session->setFailure(GetParam(), std::nullopt);
    EXPECT_TRUE(log.contains("[AVAudioSession] setup error: session refused "));
    // Counts the set-up calls and leaves out others made on the session. The "(" in the prefix
    // keeps a method whose name merely begins with a step's name from being counted.
    size_t made = 0;
    for (auto& call : session->calls())
        for (auto& step : steps)
            if (call.rfind(step + "(", 0) == 0) ++made;
    // The refused call is recorded as well, hence the plus one: when setMode fails its index is 1,
    // and two calls are expected, setCategory and setMode itself, with no setActive after them.
    size_t failing = std::find(steps.begin(), steps.end(), GetParam()) - steps.begin();
    EXPECT_EQ(made, failing + 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, EngineAudioSessionFailure, ::testing::Values("setCategory", "setMode", "setActive"));

// Works on a bare player because EngineRun calls shutdown() in its destructor, and here dropping
// the last reference must do the work alone. Item and device are held weakly so that the test does
// not keep them alive.
TEST(EngineLifetime, DestructionRestoresStereoAndShutsTheItemDown) {
    auto session = AVAudioSession::sharedInstance();
    auto player = KZPlayer::make(fileURL(MediaFixtures::h264AacMp4()), std::make_shared<KZOptions>());
    std::weak_ptr<KZPlayer> weakPlayer = player;
    std::weak_ptr<KZPlayerItem> item = player->item();
    std::weak_ptr<void> device = std::dynamic_pointer_cast<AudioRenderer>(player->audioOutput())->renderer();
    player->prepareToPlay();
    ASSERT_TRUE(MainLoop::runUntil([&] { return player->isReadyToPlay(); }, 30));
    // Queued reports hold the engine. Unless they run first, reset() would not drop the last
    // reference, and the destructor would not run at that point.
    MainLoop::runFor(0.05);
    // Six channels differ from the expected two, so the value read afterwards can only come from
    // the engine's destruction. The call returns an error when it fails, which is why false means
    // success.
    ASSERT_FALSE(session->setPreferredOutputNumberOfChannels(6));
    // Nothing else keeps the engine: its reports have run.
    player.reset();
    ASSERT_TRUE(weakPlayer.expired());
    EXPECT_EQ(session->preferredOutputNumberOfChannels(), 2);
    // The item may outlive the engine for a moment while its own threads end. It is then either
    // gone already or at least closed; any other state means that the engine did not shut it down.
    auto closing = item.lock();
    EXPECT_TRUE(!closing || closing->state() == KZPlayerItemState::closed);
    if (closing) closing->waitUntilIdle();
    // This reference has to go before the wait below, or the item could not expire. The device is
    // waited for too, so that the next test can open one.
    closing.reset();
    EXPECT_TRUE(MainLoop::runUntil([&] { return item.expired() && device.expired(); }, 30));
}

TEST(EngineLifetime, DelegateIsHeldWeakly) {
    auto player = KZPlayer::make(fileURL(MediaFixtures::h264AacMp4()), std::make_shared<KZOptions>());
    {
        auto delegate = std::make_shared<RecordingPlayerDelegate>();
        player->setDelegate(delegate);
        EXPECT_EQ(player->delegate().lock(), delegate);
    }
    EXPECT_TRUE(player->delegate().expired());
    player->play();  // a report with no delegate does nothing
    MainLoop::runFor(0.01);
    // No EngineRun cleans up here, so the audio device has to be given back explicitly for the
    // next test.
    release(player);
}

// The reason's text is logged and the audio queued for the old route is dropped; playback and
// load state stay.
struct RouteCase {
    // Empty means that the key is left out of the notification altogether, which is a different
    // case from a key whose value is of an unexpected type.
    std::optional<std::any> reason;
    std::string text;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    if (!c.reason) *os << "no reason";
    else if (auto* raw = std::any_cast<unsigned long>(&*c.reason)) *os << "reason " << *raw;
    else *os << "reason of another type";
}

class EngineRouteChange : public ::testing::TestWithParam<RouteCase> {};

// The log is read straight after post() without running the main loop, so the engine has to handle
// the notification inside that call.
TEST_P(EngineRouteChange, LogsTheReason) {
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    LogCapture log;
    std::map<std::string, std::any> info;
    if (GetParam().reason) info[AVAudioSessionRouteChangeReasonKey] = *GetParam().reason;
    NotificationCenter::defaultCenter()->post(AVAudioSessionRouteChangeNotification,
                                              AVAudioSession::sharedInstance(), info);
    // A record is its message and one blank.
    EXPECT_TRUE(log.contains("Audio route change: Optional(" + GetParam().text + ") "));
    // The flush is expected for every reason, the unknown ones included, and also when nothing has
    // been played.
    EXPECT_TRUE(log.contains("[AO]: FLUSH "));
}

// Stands for every reason without a text of its own: a missing key, 0, 99, a value of the wrong
// type, and 5, which lies between known reasons. The string "2" belongs here although the number 2
// has its own text, so strings are not converted.
const char* const kUnknown = "The reason for the change is unknown.";

INSTANTIATE_TEST_SUITE_P(
    Reasons, EngineRouteChange,
    ::testing::Values(
        RouteCase{std::nullopt, kUnknown}, RouteCase{std::any(0ul), kUnknown}, RouteCase{std::any(5ul), kUnknown},
        RouteCase{std::any(99ul), kUnknown}, RouteCase{std::any(std::string("2")), kUnknown},
        RouteCase{std::any(1ul), "A user action, such as plugging in a headset, has made a preferred audio route available."},
        RouteCase{std::any(2ul), "The previous audio output path is no longer available."},
        RouteCase{std::any(3ul), "The category of the session object changed."},
        RouteCase{std::any(4ul), "The output route was overridden by the app."},
        RouteCase{std::any(6ul), "The route changed when the device woke up from sleep."},
        RouteCase{std::any(7ul), "The route changed because no suitable route is now available for the specified category."},
        RouteCase{std::any(8ul), "The configuration for a set of I/O ports has changed."}));

TEST(EngineRouteChangePlayback, DropsQueuedAudioAndKeepsTheState) {
    ASSERT_TRUE(waitForAudioDevice());
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable));
    auto renderer = std::dynamic_pointer_cast<AudioRenderer>(run.player->audioOutput());
    ASSERT_TRUE(renderer);
    ASSERT_FALSE(renderer->renderer()->error()) << renderer->renderer()->error()->localizedDescription();
    // Some audio must be queued, or the drop to zero below would prove nothing.
    ASSERT_TRUE(MainLoop::runUntil([&] { return renderer->renderer()->queuedDuration() > 0.1; }, 30));
    // Paused, so that playing on cannot empty the queue. The check that follows shows that the
    // pause itself keeps the queued audio, which leaves the notification as the cause of the drop.
    run.player->pause();
    ASSERT_GT(renderer->renderer()->queuedDuration(), 0.1);
    // Another sender's notification is not the session's.
    NotificationCenter::defaultCenter()->post(AVAudioSessionRouteChangeNotification, nullptr,
                                              {{AVAudioSessionRouteChangeReasonKey, std::any(2ul)}});
    EXPECT_GT(renderer->renderer()->queuedDuration(), 0.1);
    NotificationCenter::defaultCenter()->post(AVAudioSessionRouteChangeNotification,
                                              AVAudioSession::sharedInstance(),
                                              {{AVAudioSessionRouteChangeReasonKey, std::any(2ul)}});
    EXPECT_EQ(renderer->renderer()->queuedDuration(), 0.0);
    EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::paused);
    EXPECT_EQ(run.player->loadState(), MediaLoadState::playable);
}

TEST(EngineProperties, RateVolumeMuteAndContentModeReachTheOutputs) {
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    run.player->setPlaybackRate(2.0f);
    // The audio output takes the rate at once, while the synchronizer stays at 0 until playback
    // starts. It then starts at 2.0 directly, and a change made while it runs, here to 1.5,
    // applies immediately.
    EXPECT_EQ(run.player->audioOutput()->playbackRate(), 2.0f);
    EXPECT_EQ(run.rate(), 0.0);  // not playing yet: the rate waits for play
    run.player->prepareToPlay();
    run.player->play();
    ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable));
    EXPECT_EQ(run.rate(), 2.0);
    run.player->setPlaybackRate(1.5f);
    EXPECT_EQ(run.player->playbackRate(), 1.5f);
    EXPECT_EQ(run.rate(), 1.5);

    run.player->setPlaybackVolume(0.25f);
    EXPECT_EQ(run.player->audioOutput()->volume(), 0.25f);
    EXPECT_EQ(run.player->playbackVolume(), 0.25f);
    run.player->setIsMuted(true);
    EXPECT_TRUE(run.player->audioOutput()->isMuted());
    EXPECT_TRUE(run.player->isMuted());
    // The player's interface carries the content mode as a plain int, while the view holds the
    // enum, so both sides of the round trip are checked.
    run.player->setContentMode(static_cast<int>(UIViewContentMode::scaleAspectFill));
    EXPECT_EQ(run.player->videoView()->contentMode, UIViewContentMode::scaleAspectFill);
    EXPECT_EQ(run.player->contentMode(), static_cast<int>(UIViewContentMode::scaleAspectFill));

    run.player->setAllowsExternalPlayback(true);
    EXPECT_TRUE(run.player->allowsExternalPlayback());
    EXPECT_FALSE(run.player->usesExternalPlaybackWhileExternalScreenIsActive());
    auto coordinator = run.player->playbackCoordinator();
    EXPECT_FALSE(coordinator);
}

TEST(EngineStreams, ListsStreamsInOrderAndSelectsOne) {
    EngineRun run(fileURL(MediaFixtures::multiAudioMkvWithSubsAndChapters()));
    // Before the media is open the engine answers that it can seek, whereas the stream lists are
    // empty.
    EXPECT_TRUE(run.player->seekable());  // no input yet
    EXPECT_TRUE(run.player->stream(AVMEDIA_TYPE_AUDIO).empty());
    ASSERT_TRUE(run.prepare());
    EXPECT_TRUE(run.player->seekable());
    // The player serves as its own subtitle source. The cast matters because a base class may lie
    // at another address within the object, so both pointers must be of the same base type to
    // compare equal.
    EXPECT_EQ(run.player->subtitleDataSource().get(), static_cast<EmbedSubtitleDataSource*>(run.player.get()));

    auto audio = run.player->stream(AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_LT(audio[0]->streamIndex(), audio[1]->streamIndex());
    EXPECT_LT(audio[1]->streamIndex(), audio[2]->streamIndex());
    auto subtitles = run.player->stream(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_EQ(subtitles.size(), 2u);
    auto infos = run.player->infos();
    ASSERT_EQ(infos.size(), 2u);
    // A subtitle's ID is the index of its stream in the file written as text, not its position in
    // this list: a subtitle in stream 4 has the ID "4".
    for (size_t i = 0; i < infos.size(); ++i)
        EXPECT_EQ(infos[i]->subtitleID(), std::to_string(subtitles[i]->streamIndex()));
    EXPECT_EQ(run.player->stream(AVMEDIA_TYPE_VIDEO).size(), 1u);
    EXPECT_FLOAT_EQ(run.player->norminalFrameRate(), 25.0f);

    // Picks an audio stream that is not playing, since selecting the enabled one would pass
    // without any change.
    std::shared_ptr<StreamType> other;
    for (auto& a : audio)
        if (!a->isEnabled()) other = a;
    ASSERT_TRUE(other);
    run.player->select(other);
    EXPECT_TRUE(other->isEnabled());
    // The list was fetched before select(), and its shared stream objects show the change. Exactly
    // one enabled stream means that the previous one was switched off as well.
    size_t enabled = 0;
    for (auto& a : audio) enabled += a->isEnabled();
    EXPECT_EQ(enabled, 1u);
}

// The foreground return re-seeks only with hardware decoding, a known duration and a seekable
// media; it then ends paused where it was.
TEST(EngineForeground, ReSeeksAndPausesOnlyWithHardwareDecoding) {
    for (bool hardware : {false, true}) {
        SCOPED_TRACE(hardware);
        auto options = std::make_shared<KZOptions>();
        options->hardwareDecoding.set(hardware);
        // Minutes long: on a loaded machine a two-second file can end before the pause below.
        EngineRun run(fileURL(MediaFixtures::longH264Mkv()), options);
        run.player->prepareToPlay();
        run.player->play();
        ASSERT_TRUE(run.waitLoadState(MediaLoadState::playable));
        // Waits for a position clearly past the start, so that a return to 0 would be noticed
        // below, and for a picture to be on show.
        ASSERT_TRUE(MainLoop::runUntil(
            [&] { return run.player->playheadTime() > 0.3 && run.player->videoView()->videoFrame(); }, 30));
        run.player->pause();
        double at = run.player->playheadTime();
        // The pause report must have arrived before clear(). Otherwise the wait after the
        // foreground return could be satisfied by this old report instead of the one that ends the
        // re-seek.
        ASSERT_TRUE(run.delegate->waitFor("changePlaybackState(paused)"));
        run.delegate->clear();
        run.player->playerEntersBackground();
        run.player->playerEntersForeground();
        if (!hardware) {
            MainLoop::runFor(0.1);
            EXPECT_EQ(run.delegate->events(), std::vector<std::string>{});
            EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::paused);
            continue;
        }
        // The state is already seeking when playerEntersForeground() returns; the pause follows
        // when the seek completes on the main loop.
        EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::seeking);
        ASSERT_TRUE(run.delegate->waitFor("changePlaybackState(paused)"));
        EXPECT_EQ(run.player->playbackState(), MediaPlaybackState::paused);
        EXPECT_NEAR(run.player->playheadTime(), at, 1e-3);
        EXPECT_TRUE(run.player->videoView()->videoFrame());
    }
}

// The media is not opened, so there is no picture to give. The handler must still be called, with
// a null image, and the separate flag tells that apart from a handler that was not called at all.
TEST(EngineThumbnail, IsEmptyBeforeAnyPicture) {
    EngineRun run(fileURL(MediaFixtures::h264AacMp4()));
    bool called = false;
    std::shared_ptr<CGImage> image;
    run.player->thumbnailImageAtCurrentTime([&](std::shared_ptr<CGImage> i) {
        called = true;
        image = std::move(i);
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return called; }, 10));
    EXPECT_FALSE(image);
}
