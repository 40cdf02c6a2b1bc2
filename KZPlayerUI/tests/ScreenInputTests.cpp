// The complete player screen over the real player core, driven as a user would: taps, double
// taps, long presses, swipes with velocity, pinches, keys, the pointer and dropped files, on
// the headless host's manual clock. The system volume is a private PulseAudio server's null
// output where one can start (else the plain value).

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/MediaPlayerProtocol.h"
#include "KZPlayerCore/Subtitles/SubtitleInfo.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerUI/KZCoreVideoView.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "KZPlayerUI/MultiGestureView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/AVFoundation/AVAudioSession.h"
#include "Platform/Declarative/UIHostingController.h"
#include "Platform/MediaPlayer/MPVolumeView.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UILabel.h"
#include "tests/support/HttpFake.h"
#include "tests/support/PulsePeer.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}

// Landscape phone: the gesture layer is inset 12 points left and right and 40 top and bottom,
// so it spans x 12...832 and its thirds end at 285.3 and 558.7.
constexpr CGSize screenSize{844, 390};

class ScreenInput : public ScreenSettingsTest {
protected:
    std::unique_ptr<PulsePeer> pulse;
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<KZPlayerViewModel> model;
    std::shared_ptr<KZOptions> options = std::make_shared<KZOptions>();
    std::shared_ptr<KZPlayerView> root;
    std::vector<std::optional<OSDMessage>> messages;
    AnyCancellable messageLog;

    void SetUp() override {
        ScreenSettingsTest::SetUp();
        pulse = std::make_unique<PulsePeer>();
        AVAudioSession::sharedInstance()->reconnectSoundServer();
        host = std::make_unique<HeadlessHost>(screenSize, 1, UIEdgeInsets{});
        UIImpactFeedbackGenerator::recordedImpacts().clear();
    }
    void TearDown() override {
        messageLog = {};
        if (root && root->coordinator()->playerLayer()) root->coordinator()->playerLayer()->stop();
        root.reset();
        host.reset();
        pulse.reset();
        ScreenSettingsTest::TearDown();
    }

    // Steps the manual clock while the core works in real time, until `condition` holds.
    bool until(const std::function<bool()>& condition, double realSeconds = 90) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            host->advance(0.05);
            MainLoop::runUntil(condition, 0.01);
        }
        return true;
    }

    void present(const URL& url, const std::string& title = "Clip") {
        model = std::make_shared<KZPlayerViewModel>(std::nullopt, title, std::vector<SubtitleParam>{},
                                                    KZPlayerViewModel::ListItems{}, KZPlayerViewModel::Versions{});
        root = KZPlayerView::make(model, options);
        host->setRoot(std::make_shared<UIHostingController<KZPlayerView>>(root));
        model->url.set(url);
        host->drain();
        ASSERT_TRUE(root->gestureView());
        messageLog = coordinator()->osdMsg.sinkChanges([this](const std::optional<OSDMessage>& m) { messages.push_back(m); });
    }
    void presentPlaying(double seconds = 40) {
        present(clipURL(seconds, "input-clip-" + std::to_string(int(seconds))));
        ASSERT_TRUE(until([&] { return playing(); }));
    }
    std::shared_ptr<Coordinator> coordinator() const { return root->coordinator(); }
    bool playing() const {
        auto c = coordinator();
        return c->playerLayer() && isPlaying(c->state.get()) && c->timeModel->current.get() > 0;
    }
    float current() const { return coordinator()->timeModel->current.get(); }
    bool maskShown() const { return coordinator()->isMaskShow().get(); }
    std::optional<OSDMessage> osd() const { return coordinator()->osdMsg.get(); }
    bool has(OSDMessageType type, std::optional<std::string> value = std::nullopt) const {
        for (auto& m : messages)
            if (m && m->type == type && (!value || m->value == value)) return true;
        return false;
    }
    void doubleTap(CGPoint at) {
        host->tap(at);
        host->tap(at);
    }
    // A press held at one place, recognized after 0.3 s, then let go.
    void holdAndLift(CGPoint at, double seconds, const std::function<void()>& whileHeld = {}) {
        host->window()->sendTouch(UITouch::Phase::began, at);
        host->advance(seconds);
        if (whileHeld) whileHeld();
        host->window()->sendTouch(UITouch::Phase::ended, at);
        host->drain();
    }
    float rate() const { return coordinator()->playerLayer()->player()->playbackRate(); }
};

TEST_F(ScreenInput, TapsToggleTheControlsAndDoubleTapsActByAreaAndSetting) {
    // The core plays in real time while the steps take their turns: on a busy machine a short
    // clip's playhead got too near the end for a full jump forward.
    presentPlaying(180);
    coordinator()->setIsMaskShow(false);
    host->tap({422, 200});
    EXPECT_TRUE(maskShown());
    host->advance(1);
    host->tap({422, 200});
    EXPECT_FALSE(maskShown()) << "a tap on the video beside the controls hides them";

    KZDefaults::setDefaultJumpInterval(30);
    KZDefaults::setDefaultRewindJumpInterval(10);
    host->advance(1);
    float before = current();
    doubleTap({750, 200});
    ASSERT_TRUE(has(OSDMessageType::fastForward));
    EXPECT_FALSE(maskShown()) << "a double tap hides the controls";
    ASSERT_TRUE(until([&] { return current() >= before + 25; })) << current();

    host->advance(1);
    before = current();
    doubleTap({100, 200});
    ASSERT_TRUE(has(OSDMessageType::rewind));
    ASSERT_TRUE(until([&] { return current() <= before - 8 && current() > 0; })) << current();

    // The middle third plays or pauses; both boundaries belong to it.
    host->advance(1);
    auto gesture = root->gestureView();
    gesture->tapLocation = CGPoint{gesture->viewSize.width / 3, 10};
    EXPECT_EQ(gesture->tapArea(), DoubleTapArea::middle);
    gesture->tapLocation = CGPoint{2 * gesture->viewSize.width / 3, 10};
    EXPECT_EQ(gesture->tapArea(), DoubleTapArea::middle);
    gesture->tapLocation.reset();
    EXPECT_EQ(gesture->tapArea(), DoubleTapArea::middle) << "no touch tracked yet";
    doubleTap({422, 200});
    EXPECT_TRUE(has(OSDMessageType::pause));
    EXPECT_TRUE(until([&] { return coordinator()->state.get() == KZPlayerState::paused; }));

    // Without the jump setting a double tap anywhere plays and pauses, the controls untouched.
    KZDefaults::set(false, SettingKeysLumora::doubleTapJump);
    host->advance(1);
    coordinator()->setIsMaskShow(true);
    messages.clear();
    doubleTap({750, 200});
    EXPECT_TRUE(has(OSDMessageType::play));
    EXPECT_FALSE(has(OSDMessageType::fastForward));
    EXPECT_TRUE(until([&] { return isPlaying(coordinator()->state.get()); }));
}

TEST_F(ScreenInput, WhileLockedNoGestureFiresAndATapOnTheVideoBringsTheLockedControls) {
    presentPlaying();
    coordinator()->isLocked.set(true);
    coordinator()->setIsMaskShow(false);
    host->drain();
    messages.clear();
    double brightness = UIScreen::main()->brightness();
    host->drag({100, 300}, {100, 100});
    doubleTap({750, 200});
    holdAndLift({422, 200}, 0.6);
    host->pinch({422, 200}, 2.5);
    EXPECT_TRUE(messages.empty()) << "no gesture of the layer published anything";
    EXPECT_EQ(UIScreen::main()->brightness(), brightness);
    EXPECT_EQ(rate(), 1.0f);
    EXPECT_NE(UIViewContentMode(coordinator()->playerLayer()->player()->contentMode()),
              UIViewContentMode::scaleAspectFill);
    coordinator()->setIsMaskShow(false);
    host->advance(1);
    host->tap({422, 200});
    EXPECT_TRUE(maskShown()) << "the video's own tap shows the locked layout";
}

TEST_F(ScreenInput, LongPressPlaysFastAndGivesTheRateBackWhenLiftedWithOrWithoutMoving) {
    presentPlaying();
    KZDefaults::setLongPressSpeed(3);
    KZDefaults::setPlaybackSpeed(1.5);
    // Lifted without moving: the press alone must give the rate back.
    holdAndLift({422, 200}, 0.6, [&] {
        EXPECT_EQ(rate(), 3.0f);
        EXPECT_TRUE(coordinator()->inLongPressGesture);
        ASSERT_TRUE(osd());
        EXPECT_EQ(*osd(), (OSDMessage{OSDMessageType::playRate, "3.0X"}));
        // The message stays while the press lasts, past its usual two seconds.
        host->advance(2.5);
        EXPECT_TRUE(osd());
    });
    EXPECT_EQ(rate(), 1.5f);
    EXPECT_FALSE(coordinator()->inLongPressGesture);
    EXPECT_FALSE(coordinator()->isOsdShow.get());
    EXPECT_FALSE(osd());

    // Moved while held, with the speed setting unset: normal speed.
    KZDefaults::set(std::optional<PropertyListValue>(), SettingKeysLumora::playbackSpeed);
    host->window()->sendTouch(UITouch::Phase::began, {422, 200});
    host->advance(0.5);
    for (int i = 1; i <= 5; ++i) {
        host->advance(0.016);
        host->window()->sendTouch(UITouch::Phase::moved, {422.0 + 30 * i, 200});
    }
    host->drain();
    EXPECT_EQ(rate(), 3.0f) << "moving during the press neither scrubs nor changes the rate";
    EXPECT_FALSE(coordinator()->inSwipeGesture);
    host->window()->sendTouch(UITouch::Phase::ended, {572, 200});
    host->drain();
    EXPECT_EQ(rate(), 1.0f);
    // A light impact as the press took hold and as it ended, twice.
    EXPECT_GE(UIImpactFeedbackGenerator::recordedImpacts().size(), 4u);
}

// A finger pinch switches only past its bounds; the desktop's pinch (control + wheel) switches
// with each notch, by its direction, while control is held and after it was let go.
TEST_F(ScreenInput, PinchSwitchesBetweenFitAndFillWhenAllowed) {
    presentPlaying();
    auto player = coordinator()->playerLayer()->player();
    auto mode = [&] { return UIViewContentMode(player->contentMode()); };
    player->setContentMode(int(UIViewContentMode::scaleAspectFit));
    auto layer =
        std::dynamic_pointer_cast<MultiGestureView>(host->window()->viewWithIdentifier("gestureLayer"));
    ASSERT_TRUE(layer);
    std::shared_ptr<UIPinchGestureRecognizer> fingers;
    for (const auto& r : layer->gestureRecognizers())
        if (auto p = std::dynamic_pointer_cast<UIPinchGestureRecognizer>(r)) fingers = p;
    ASSERT_TRUE(fingers);
    const CGPoint at{422, 200};
    struct Case {
        double scale;
        UIViewContentMode want;
    };
    const Case byFingers[] = {{2.0, UIViewContentMode::scaleAspectFill},
                              {1.2, UIViewContentMode::scaleAspectFill},
                              {0.4, UIViewContentMode::scaleAspectFit},
                              {1.8, UIViewContentMode::scaleAspectFit},
                              {0.5, UIViewContentMode::scaleAspectFit}};
    for (const auto& c : byFingers) {
        fingers->scale = 1;
        fingers->pinch(at, c.scale);
        host->drain();
        EXPECT_EQ(mode(), c.want) << "fingers to " << c.scale;
    }
    // Notches while control is held: the pinch's scale since it began, a tenth per notch.
    const Case notches[] = {{1.1, UIViewContentMode::scaleAspectFill},
                            {1.21, UIViewContentMode::scaleAspectFill},
                            {1.1, UIViewContentMode::scaleAspectFit},
                            {1.21, UIViewContentMode::scaleAspectFill}};
    for (const auto& c : notches) {
        host->window()->sendMagnify(at, c.scale);
        host->drain();
        EXPECT_EQ(mode(), c.want) << "a notch to " << c.scale;
    }
    UIPinchGestureRecognizer::endMagnify();
    EXPECT_EQ(mode(), UIViewContentMode::scaleAspectFill) << "letting go of control keeps the mode";
    host->pinch(at, 1 / 1.1);
    EXPECT_EQ(mode(), UIViewContentMode::scaleAspectFit) << "one notch down, control held anew";

    coordinator()->playerLayer()->options()->enableMagnifyGesture.set(false);
    host->pinch(at, 2.5);
    host->pinch(at, 1.1);
    EXPECT_EQ(mode(), UIViewContentMode::scaleAspectFit);
    EXPECT_FALSE(coordinator()->isScaleAspectFill().get()) << "the coordinator's own mode is left alone";
}

TEST_F(ScreenInput, VerticalSwipesSetBrightnessOnTheLeftAndTheSystemVolumeOnTheRight) {
    presentPlaying();
    UIScreen::main()->setBrightness(0.5);
    messages.clear();
    // Upward on the left half: 200 points in 10 moves of 0.016 s, 1250 points a second.
    host->drag({200, 300}, {200, 100});
    EXPECT_GT(UIScreen::main()->brightness(), 0.5);
    EXPECT_TRUE(has(OSDMessageType::brightness));
    EXPECT_FALSE(coordinator()->inSwipeGesture);

    auto session = AVAudioSession::sharedInstance();
    ASSERT_TRUE(coordinator()->mpVolumeView);
    session->setOutputVolume(0.8f);
    ASSERT_TRUE(until([&] { return std::fabs(coordinator()->mpVolumeView->volume() - 0.8f) < 0.02f; }));
    messages.clear();
    host->drag({700, 100}, {700, 300});
    // The volume message comes from the system volume's change notice.
    ASSERT_TRUE(until([&] { return has(OSDMessageType::volume); }));
    ASSERT_TRUE(until([&] {
        float v = coordinator()->mpVolumeView->volume();
        return v < 0.75f && std::fabs(v - session->outputVolume()) < 0.01f;
    })) << coordinator()->mpVolumeView->volume();
    if (pulse->started()) {
        EXPECT_TRUE(until([&] { return std::fabs(pulse->sinkVolume() - session->outputVolume()) < 0.02; }))
            << "the sound server's output moved: " << pulse->sinkVolume();
    }
    // The last change notice may still be on its way to the screen.
    EXPECT_TRUE(until([&] { return std::fabs(coordinator()->volumeTrackValue - session->outputVolume()) < 0.01f; }))
        << coordinator()->volumeTrackValue << " against " << session->outputVolume();
}

TEST_F(ScreenInput, HorizontalSwipeScrubsWithTheTimeFollowingTheFingerAndSeeksOnceOnRelease) {
    presentPlaying(40);
    float start = current();
    messages.clear();
    // To the right at 1250 points a second over a layer 820 wide: a 40 s item moves
    // 40 * 1250 / 820 / 120 ≈ 0.5 s a step.
    auto* w = host->window().get();
    w->sendTouch(UITouch::Phase::began, {300, 200});
    float during = 0;
    for (int i = 1; i <= 20; ++i) {
        host->advance(0.016);
        w->sendTouch(UITouch::Phase::moved, {300.0 + 20 * i, 200});
        host->drain();
        if (i == 20) during = current();
    }
    EXPECT_TRUE(coordinator()->inSwipeGesture);
    EXPECT_GT(during, start + 3) << "the time follows the finger";
    EXPECT_TRUE(until([&] { return coordinator()->state.get() == KZPlayerState::paused; }))
        << "scrubbing pauses";
    EXPECT_TRUE(has(OSDMessageType::swipeProgressForward));
    w->sendTouch(UITouch::Phase::ended, {700, 200});
    host->drain();
    EXPECT_FALSE(coordinator()->inSwipeGesture);
    ASSERT_TRUE(until([&] { return playing() && std::fabs(current() - during) < 2; })) << current();
}

TEST_F(ScreenInput, KeysPlayJumpByRunsAndChangeTheVolume) {
    presentPlaying();
    KZDefaults::setDefaultJumpInterval(10);
    auto key = [&](UIKey::Code code) {
        UIKey k;
        k.code = code;
        if (code == UIKey::Code::space) k.characters = " ";
        host->press(k);
    };
    key(UIKey::Code::space);
    EXPECT_TRUE(has(OSDMessageType::pause));
    ASSERT_TRUE(until([&] { return coordinator()->state.get() == KZPlayerState::paused; }));
    key(UIKey::Code::space);
    EXPECT_TRUE(has(OSDMessageType::play));
    ASSERT_TRUE(until([&] { return playing(); }));

    // Three quick presses show 10, 20 and 30 and end in one jump of 30.
    float before = current();
    messages.clear();
    for (int i = 0; i < 3; ++i) {
        key(UIKey::Code::right);
        host->advance(0.1);
    }
    std::vector<std::string> shown;
    for (auto& m : messages)
        if (m && m->type == OSDMessageType::swipeProgressForward) shown.push_back(*m->value);
    EXPECT_EQ(shown, (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_NEAR(current(), before, 1) << "no jump before the run ends";
    host->advance(0.3);
    ASSERT_TRUE(until([&] { return current() >= before + 25; })) << current();

    before = current();
    messages.clear();
    key(UIKey::Code::left);
    host->advance(0.1);
    key(UIKey::Code::left);
    EXPECT_TRUE(has(OSDMessageType::swipeProgressRewind, "20"));
    host->advance(0.3);
    ASSERT_TRUE(until([&] { return current() <= before - 15; })) << current();

    auto volume = coordinator()->mpVolumeView;
    ASSERT_TRUE(volume);
    auto session = AVAudioSession::sharedInstance();
    // Set, and heard back from the sound server, so no notice of it is still on its way.
    auto settle = [&](float value) {
        volume->setVolume(value);
        ASSERT_TRUE(until([&] { return std::fabs(session->outputVolume() - value) < 0.01f; }));
        host->drain();
    };
    settle(0.95f);
    key(UIKey::Code::up);
    EXPECT_FLOAT_EQ(volume->volume(), 1.0f);
    settle(0.05f);
    key(UIKey::Code::down);
    EXPECT_FLOAT_EQ(volume->volume(), 0.0f);
    settle(0.5f);
    key(UIKey::Code::down);
    EXPECT_TRUE(until([&] { return std::fabs(session->outputVolume() - 0.4f) < 0.01f; }))
        << "the system volume itself: " << session->outputVolume();
}

// The time bar over the picture's gestures: a click seeks to that point, a drag of the thumb
// scrubs under the pointer and seeks on release, and the swipe seek never takes either.
TEST_F(ScreenInput, TheTimeBarTakesItsClicksAndDragsFromThePicturesGestures) {
    // The desktop window as the app opens it.
    host = std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, CGSize{1280, 800});
    presentPlaying(40);
    coordinator()->setIsMaskShow(true);
    host->drain();
    auto bar = root->viewWithIdentifier("progressSlider");
    ASSERT_TRUE(bar);
    // The bar's view reaches 6 points beyond both ends of the drawn bar.
    const CGRect frame = bar->convert(bar->bounds(), nullptr);
    auto at = [&](double fraction) {
        return CGPoint{frame.minX() + 6 + (frame.width() - 12) * fraction, frame.midY()};
    };
    const float total = coordinator()->timeModel->total.get();
    ASSERT_GT(total, 39);

    host->tap(at(0.25));
    EXPECT_FALSE(coordinator()->inSwipeGesture);
    ASSERT_TRUE(until([&] { return playing() && std::fabs(current() - total * 0.25f) < 2; })) << current();

    coordinator()->setIsMaskShow(true);
    host->drain();
    auto* w = host->window().get();
    CGPoint from = at(current() / total), to = at(0.75);
    w->sendTouch(UITouch::Phase::began, from);
    for (int i = 1; i <= 10; ++i) {
        host->advance(0.016);
        w->sendTouch(UITouch::Phase::moved, {from.x + (to.x - from.x) * i / 10, from.y});
        host->drain();
    }
    EXPECT_FALSE(coordinator()->inSwipeGesture) << "the swipe seek stays off the bar";
    EXPECT_TRUE(coordinator()->isSlidingProgressTracker.get());
    EXPECT_NEAR(current(), total * 0.75f, 1.5f) << "the thumb follows the pointer";
    w->sendTouch(UITouch::Phase::ended, to);
    host->drain();
    EXPECT_FALSE(coordinator()->isSlidingProgressTracker.get());
    ASSERT_TRUE(until([&] { return playing() && std::fabs(current() - total * 0.75f) < 2; })) << current();
    host->saveSnapshot(screenshotPath("core-time-bar-after-drag"));
}

// A jump back on a server that sends its body once from the start (chunked, no length): the
// source cannot go there, the picture says so, and the play goes on where it was.
TEST_F(ScreenInput, AJumpTheSourceRefusesIsSaidOnThePicture) {
    FixtureSpec fixture;
    fixture.name = "input-chunked";
    fixture.duration = 30;
    fixture.width = 160;
    fixture.height = 120;
    fixture.fps = 10;
    fixture.audio = {AudioTrackSpec()};
    HttpFake server;
    auto response = HttpFake::Response::file(MediaFixtures::path(fixture), "video/x-matroska");
    response.ranges = false;
    response.framing = HttpFake::Framing::chunked;
    response.bytesPerSecond = std::max<size_t>(response.body.size() / 15, 1);
    server.route("/film.mkv", response);
    KZDefaults::setDefaultJumpInterval(10);
    present(*URL::string(server.url("/film.mkv")));
    ASSERT_TRUE(until([&] { return playing() && current() >= 4; })) << current();

    const float before = current();
    messages.clear();
    UIKey left;
    left.code = UIKey::Code::left;
    host->press(left);
    host->advance(0.3);  // the run of presses ends: one jump back
    const std::string said = "Cannot seek here";
    auto shownText = [&] {
        auto plate = root->viewWithIdentifier("osd.text");
        if (!plate || plate->isHidden()) return std::string();
        std::function<std::string(UIView*)> find = [&](UIView* v) -> std::string {
            if (auto* label = dynamic_cast<UILabel*>(v); label && !label->isHidden()) return label->text();
            for (auto& child : v->subviews())
                if (auto text = find(child.get()); !text.empty()) return text;
            return {};
        };
        return find(plate.get());
    };
    ASSERT_TRUE(until([&] { return shownText() == said; }, 30))
        << "shown: " << shownText() << "; published: " << has(OSDMessageType::pureText, said);
    host->saveSnapshot(screenshotPath("core-refused-seek"));
    EXPECT_TRUE(has(OSDMessageType::pureText, said));
    // The play went on from where it was, not from the start.
    ASSERT_TRUE(until([&] { return playing() && current() > before + 1; }, 30))
        << current() << " state " << static_cast<int>(coordinator()->state.get()) << " engine "
        << static_cast<int>(coordinator()->playerLayer()->player()->playbackState()) << " at "
        << coordinator()->playerLayer()->player()->playheadTime();
}

TEST_F(ScreenInput, VolumeChangesFromAnySourceShowTheVolumeAndMessagesHideAfterTheirDelay) {
    presentPlaying();
    // The level given at subscription showed nothing.
    EXPECT_FALSE(has(OSDMessageType::volume));
    AVAudioSession::sharedInstance()->setOutputVolume(0.5f);
    ASSERT_TRUE(until([&] { return has(OSDMessageType::volume, "50%"); }));
    EXPECT_TRUE(coordinator()->isOsdShow.get());
    host->advance(1.9);
    EXPECT_TRUE(osd());
    host->advance(0.2);
    EXPECT_FALSE(osd()) << "two seconds after the last message";
    if (pulse->started()) {
        // Another mixer's change.
        messages.clear();
        ASSERT_TRUE(pulse->setSinkVolume(0.6));
        ASSERT_TRUE(until([&] { return has(OSDMessageType::volume); }));
        // The server keeps volumes in its own steps: 60% may come back a hair below.
        std::string shown;
        for (auto& m : messages)
            if (m && m->type == OSDMessageType::volume) shown = m->value.value_or("");
        EXPECT_TRUE(shown == "60%" || shown == "59%") << shown;
    }
}

TEST_F(ScreenInput, PointerShowsAndHidesTheControls) {
    presentPlaying();
    coordinator()->setIsMaskShow(false);
    host->hover({400, 200});
    EXPECT_TRUE(maskShown());
    host->hover({420, 210});
    EXPECT_TRUE(maskShown());
    host->hoverExit();
    EXPECT_FALSE(maskShown());
}

TEST_F(ScreenInput, FilesDroppedOnTheControlsReplaceTheItemOrShowTheSubtitle) {
    presentPlaying();
    std::string srt = MediaFixtures::srtFile();
    coordinator()->setIsMaskShow(false);
    host->drain();
    EXPECT_FALSE(host->dropFile({400, 200}, srt)) << "without the controls nothing takes a drop";

    // The pointer brings the controls, and their drop target with them. Of two files only
    // the first counts.
    host->hover({400, 200});
    ASSERT_TRUE(maskShown());
    URL other = clipURL(6, "input-dropped");
    ASSERT_TRUE(host->dropFiles({400, 200}, {other.path(), srt}));
    ASSERT_TRUE(until([&] { return model->url.get() == other; }));
    EXPECT_EQ(model->title.get(), other.lastPathComponent());
    ASSERT_TRUE(until([&] { return playing() && coordinator()->playerLayer()->url() == other; }));
    auto selected = coordinator()->playerLayer()->subManager()->selectedSubInfo();
    EXPECT_FALSE(selected && selected->subtitleID() == URL::fileURLWithPath(srt).absoluteString())
        << "the second file of the drop is ignored";

    coordinator()->setIsMaskShow(true);
    host->drain();
    ASSERT_TRUE(host->dropFile({400, 200}, srt));
    ASSERT_TRUE(until([&] {
        auto info = coordinator()->playerLayer()->subManager()->selectedSubInfo();
        return info && info->subtitleID() == URL::fileURLWithPath(srt).absoluteString();
    }));
    EXPECT_EQ(model->url.get(), other) << "a subtitle leaves the item";
}

TEST_F(ScreenInput, ADroppedSubtitleWithoutALayerIsOnlyLogged) {
    model = std::make_shared<KZPlayerViewModel>(std::nullopt, "none", std::vector<SubtitleParam>{},
                                                KZPlayerViewModel::ListItems{}, KZPlayerViewModel::Versions{});
    root = KZPlayerView::make(model, options);
    root->onFileDrop(URL::fileURLWithPath(MediaFixtures::srtFile()));
    EXPECT_FALSE(root->coordinator()->playerLayer());
    EXPECT_FALSE(model->url.get()) << "a subtitle is never played as the item";
}

} // namespace
