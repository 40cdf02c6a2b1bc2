// The on-screen display's plates for every message, drawn headlessly (screenshots of each go to
// the build's screenshots folder), and the brightness memory of the player screen.

#include "KZPlayerUI/OSDView.h"
#include "KZPlayerUI/MultiGestureView.h"
#include "KZPlayerUI/PlayerBrightnessObserver.h"
#include "KZPlayerUI/StatusBarView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <functional>

namespace {

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

// Screenshots go below the build directory named by the environment, or below the working
// directory when the variable is not set.
std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}

// Every label's text under a view, in tree order.
void collectTexts(UIView* view, std::vector<std::string>& out) {
    if (auto* label = dynamic_cast<UILabel*>(view)) out.push_back(label->text());
    for (auto& child : view->subviews()) collectTexts(child.get(), out);
}

// Views without an identifier are passed over, but their children are still visited, so a symbol
// is found at any depth.
void collectIds(UIView* view, std::vector<std::string>& out) {
    if (!view->accessibilityIdentifier.empty()) out.push_back(view->accessibilityIdentifier);
    for (auto& child : view->subviews()) collectIds(child.get(), out);
}

class OnScreenDisplay : public ScreenSettingsTest {
protected:
    std::unique_ptr<HeadlessHost> host = std::make_unique<HeadlessHost>(CGSize{844, 390}, 2, UIEdgeInsets{});
    std::shared_ptr<Coordinator> coordinator = std::make_shared<Coordinator>();
    std::shared_ptr<HostingView> view;

    // Builds a new view on the same coordinator. The defaults describe a phone held sideways,
    // which fits the 844 by 390 window. Size classes and idiom are handed in through the
    // environment, so a test can change the shape without another host.
    void show(UIUserInterfaceSizeClass horizontal = UIUserInterfaceSizeClass::regular,
              UIUserInterfaceSizeClass vertical = UIUserInterfaceSizeClass::compact,
              UIUserInterfaceIdiom idiom = UIUserInterfaceIdiom::phone) {
        // A test may call show several times. Without this the earlier display would stay in the
        // window below the new one.
        if (view) view->removeFromSuperview();
        host->window()->setBackgroundColor(UIColor(0.2, 0.3, 0.4, 1));
        view = HostingView::make(AnyView(OSDView{coordinator})
                                     .environment([horizontal, vertical](EnvironmentValues& e) {
                                         e.horizontalSizeClass = horizontal;
                                         e.verticalSizeClass = vertical;
                                     })
                                     .environment(deviceTypeKey, idiom));
        view->setFrame(host->window()->bounds());
        host->window()->addSubview(view);
        host->drain();
    }
    // Sets the message and drains, so the plate is up to date when this returns. That is why show
    // must have run before: texts and showsSymbol read the view it made.
    void message(OSDMessageType type, std::optional<std::string> value = std::nullopt) {
        coordinator->osdMsg.set(OSDMessage{type, std::move(value)});
        host->drain();
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        collectTexts(view.get(), out);
        return out;
    }
    // A symbol is recognised by the identifier of its view, which carries the symbol's name, and
    // not by its pixels.
    bool showsSymbol(const std::string& name) {
        std::vector<std::string> ids;
        collectIds(view.get(), ids);
        return std::find(ids.begin(), ids.end(), "osd.symbol:" + name) != ids.end();
    }
    // The frame in window coordinates, since converting to a null view means the window. An
    // unknown identifier gives an empty rectangle at the origin, not a failure.
    CGRect frameOf(const std::string& id) {
        auto v = view->viewWithIdentifier(id);
        if (!v) return {};
        return {v->convert(CGPoint{}, nullptr), v->bounds().size};
    }
};

TEST_F(OnScreenDisplay, EachMessageDrawsItsPlate) {
    // The interval of 15 applies to fast-forward: from 100 s it shows +00:15 and 01:55. Rewind
    // keeps its own 10 s and shows 01:30.
    KZDefaults::setDefaultJumpInterval(15);
    coordinator->timeModel->total.set(600);
    coordinator->timeModel->current.set(100);
    // The volume symbol follows this value and not the text of the message. At 0.5 it has two
    // waves even where an absent text is drawn as "100 %".
    coordinator->volumeTrackValue = 0.5f;
    UIScreen::main()->setBrightness(0.25);
    show();
    using T = OSDMessageType;
    // Scrub values are seconds as text, added to the current 100 s: "45" gives 145 s, shown as
    // 02:25. Rewinding by 130 would give -30 s, so the target stops at 00:00 while the label still
    // says -02:10. Text that is no number, or no text, counts as 0. An empty symbol means that the
    // symbol is not checked.
    struct Case {
        const char* name;
        OSDMessage message;
        std::vector<std::string> texts;
        std::string symbol;
    } cases[] = {
        {"play", {T::play, std::nullopt}, {"Play"}, "play.fill"},
        {"pause", {T::pause, std::nullopt}, {"Pause"}, "pause.fill"},
        {"fast-forward", {T::fastForward, std::nullopt}, {"+00:15", "01:55/10:00"}, "forward"},
        {"rewind", {T::rewind, std::nullopt}, {"-00:10", "01:30/10:00"}, "backward"},
        {"scrub-forward", {T::swipeProgressForward, "45"}, {"+00:45", "02:25/10:00"}, "forward"},
        {"scrub-rewind", {T::swipeProgressRewind, "130"}, {"-02:10", "00:00/10:00"}, "backward"},
        {"scrub-not-a-number", {T::swipeProgressForward, "abc"}, {"+00:00", "01:40/10:00"}, "forward"},
        {"scrub-absent", {T::swipeProgressRewind, std::nullopt}, {"-00:00", "01:40/10:00"}, "backward"},
        {"rate", {T::playRate, "2.0X"}, {"2.0X"}, ""},
        {"brightness", {T::brightness, std::nullopt}, {"25%"}, "sun.min"},
        {"volume", {T::volume, "50%"}, {"50%"}, "speaker.wave.2"},
        {"volume-absent", {T::volume, std::nullopt}, {"100 %"}, "speaker.wave.2"},
        {"text", {T::pureText, "Subtitle loaded"}, {"Subtitle loaded"}, ""},
        {"text-absent", {T::pureText, std::nullopt}, {"NA"}, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        message(c.message.type, c.message.value);
        EXPECT_EQ(texts(), c.texts);
        if (!c.symbol.empty()) {
            EXPECT_TRUE(showsSymbol(c.symbol));
        }
        // The case name becomes part of the file name, so names must differ and suit a path.
        EXPECT_EQ(host->saveSnapshot(screenshotPath(std::string("core-osd-") + c.name)), std::nullopt);
    }
    // The seek symbols rock towards their direction for as long as they show.
    message(T::fastForward);
    auto symbolView = view->viewWithIdentifier("osd.symbol:forward");
    ASSERT_TRUE(symbolView);
    auto rock = symbolView->layer().animation("symbolEffect.wiggle");
    ASSERT_TRUE(rock);
    // Stands for "without end": any count beyond a million will do.
    EXPECT_GT(rock->repeatCount, 1e6f);
    // Another message takes the rocking symbol away along with its plate.
    message(T::play);
    EXPECT_FALSE(view->viewWithIdentifier("osd.symbol:forward"));
    // An unknown message draws no text, and neither does having no message at all.
    message(T::unknown);
    EXPECT_TRUE(texts().empty());
    coordinator->osdMsg.set(std::nullopt);
    host->drain();
    EXPECT_TRUE(texts().empty());
}

TEST_F(OnScreenDisplay, LevelSymbolsFollowTheirThresholds) {
    // The limits lie on both sides of a step: 0.7 still has two waves and 0.71 has three. Silence
    // has a symbol of its own.
    struct Volume {
        float v;
        const char* symbol;
    } volumes[] = {{0, "speaker.slash"}, {0.3f, "speaker.wave.1"}, {0.5f, "speaker.wave.2"},
                   {0.7f, "speaker.wave.2"}, {0.71f, "speaker.wave.3"}, {1, "speaker.wave.3"}};
    for (auto& c : volumes) EXPECT_EQ(OSDView::volumeSymbol(c.v), c.symbol) << c.v;
    EXPECT_EQ(OSDView::brightnessSymbol(0.25), "sun.min");
    // 0.3 already counts as bright, so the small sun ends somewhere above 0.25 and not above 0.3.
    EXPECT_EQ(OSDView::brightnessSymbol(0.3), "sun.max");
    EXPECT_EQ(MultiGestureView::volumeText(0.37f), "37%");
    // 99.9 becomes 99, so "100%" is kept for full volume.
    EXPECT_EQ(MultiGestureView::volumeText(0.999f), "99%") << "truncated";
    // The brightness row reads the screen when drawn.
    UIScreen::main()->setBrightness(0.3);
    show();
    message(OSDMessageType::brightness);
    EXPECT_TRUE(showsSymbol("sun.max"));
    EXPECT_EQ(texts(), std::vector<std::string>{"30%"});
}

TEST_F(OnScreenDisplay, APortraitPhoneDrawsItLowerThanOtherShapes) {
    using S = UIUserInterfaceSizeClass;
    // The portrait phone and the tablet have the same size classes, so the idiom alone tells them
    // apart. The window stays 844 by 390 throughout; what changes is the environment.
    struct Case {
        const char* name;
        S horizontal, vertical;
        UIUserInterfaceIdiom idiom;
        double top;
    } cases[] = {{"portrait phone", S::compact, S::regular, UIUserInterfaceIdiom::phone, 136},
                 {"landscape phone", S::regular, S::compact, UIUserInterfaceIdiom::phone, 36},
                 {"tablet", S::compact, S::regular, UIUserInterfaceIdiom::pad, 36}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.horizontal, c.vertical, c.idiom);
        message(OSDMessageType::play);
        EXPECT_NEAR(frameOf("osd.plate").minY(), c.top, 1e-6);
        // Centred across the screen.
        CGRect plate = frameOf("osd.plate");
        // Half of the window's 844 points. One point of tolerance leaves room for rounding the
        // plate's position.
        EXPECT_NEAR(plate.minX() + plate.width() / 2, 422, 1);
    }
}

TEST_F(OnScreenDisplay, BrightnessIsRememberedOnlyWhileRecordingAndWithTheSettingOn) {
    UIScreen::main()->setBrightness(0.5);
    {
        // Made while the setting is off, so it does not record, and the brightness change below
        // leaves no stored value. The block ends its life before the setting is turned on.
        PlayerBrightnessObserver off;
        EXPECT_FALSE(off.isRecording());
        UIScreen::main()->setBrightness(0.4);
        EXPECT_FALSE(KZDefaults::object(SettingKeysLumora::playerBrightness)) << "the setting is off";
    }
    KZDefaults::setEnablePlayerBrightness(true);
    // Records from its construction on, without a call to startRecording, because the setting is
    // now on.
    auto observer = std::make_unique<PlayerBrightnessObserver>();
    EXPECT_TRUE(observer->isRecording());
    UIScreen::main()->setBrightness(0.8);
    EXPECT_EQ(KZDefaults::doubleForKey(SettingKeysLumora::playerBrightness, 0), 0.8);
    observer->stopRecording();
    UIScreen::main()->setBrightness(0.3);
    EXPECT_EQ(KZDefaults::doubleForKey(SettingKeysLumora::playerBrightness, 0), 0.8) << "stopped";
    // Recording can be taken up again on the same observer. The 0.3 set in between was missed and
    // is not made up for: the stored value goes from 0.8 to 0.6.
    observer->startRecording();
    UIScreen::main()->setBrightness(0.6);
    EXPECT_EQ(KZDefaults::doubleForKey(SettingKeysLumora::playerBrightness, 0), 0.6);
    // Destroying the observer must end the recording too, even though stopRecording was not called
    // after the restart.
    observer.reset();
    UIScreen::main()->setBrightness(0.9);
    EXPECT_EQ(KZDefaults::doubleForKey(SettingKeysLumora::playerBrightness, 0), 0.6) << "gone with the screen";
}

} // namespace
