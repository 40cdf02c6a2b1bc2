// The control bar's speed, version and audio menus and the overlay's content-mode button, over
// the real player core in the headless host: what each menu lists and checks, what a choice
// reaches (the engine, the view model, the stored settings), and the controls kept up while a
// menu is open.

#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/ContentMode+Extension.h"
#include "KZPlayerUI/ControlBarView.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/MenuLifeCycleAwareButton.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/StatusBarView.h"
#include "KZPlayerUI/VideoControllerView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIWindow.h"

#include <algorithm>

namespace {

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

// LUMORA_BUILD_DIR chooses the root; when it is unset the path is relative to the working
// directory. With the variable set to "out", the name "core-menu-speed" becomes
// "out/screenshots/core-menu-speed.png". The function only builds the string and does not create
// the directory.
std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}

// The three strings differ in the tests that check texts, so a test can tell which one was used:
// the menu rows show the display name, the button's title shows the short name, and the id is what
// tells one version from another in the list.
class Version : public KZPlayerItemVersionConvertible {
public:
    Version(std::string id, std::string shortName, std::string displayName)
        : id_(std::move(id)), short_(std::move(shortName)), display_(std::move(displayName)) {}
    std::string id() const override { return id_; }
    std::string shortName() const override { return short_; }
    std::string displayName() const override { return display_; }
    KZPlayerItemVersionType versionType() const override { return KZPlayerItemVersionType::mediaServer; }

private:
    std::string id_, short_, display_;
};

// The bar at the bottom of a tablet's window, as the overlay places it (one row, with room above
// for the longest menu).
class ControlButtons : public CoordinatedScreenTest {
protected:
    // Owns the window that the view is added to, so the view is taken out before the host goes.
    std::unique_ptr<HeadlessHost> host;
    std::shared_ptr<HostingView> view;
    // Kept after play() because the test of the previous and next buttons hands the same view a
    // second URL through updateUIView.
    std::shared_ptr<UIView> video;
    // Storage behind the focus binding. The binding's closures capture the fixture and read and
    // write this field, so the hosted view must be gone before the fixture is.
    std::optional<FocusableView> focus;

    // The order runs from the outermost thing inwards: the open menu, the view in the window, the
    // host, and last the base fixture, whose coordinator and model the view was built on.
    void TearDown() override {
        // The current menu is found through a static call, not through this fixture. A test that
        // stops early at a failed assertion may leave its menu open, and the next test would then
        // find it as its own.
        if (auto menu = UIMenuView::current()) menu->dismiss();
        if (view) view->removeFromSuperview();
        view.reset();
        host.reset();
        CoordinatedScreenTest::TearDown();
    }
    // Making the view is what starts the item; the wait then runs until the coordinator's state
    // counts as playing, which includes buffering. A failed ASSERT here returns from this helper
    // only, so the calling test still runs on to its next line.
    void play(const URL& url) {
        video = PlayerLayerCoordinatorView{coordinator, url, options}.makeUIView();
        ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()); }));
    }
    // Each call builds a new host and a new bar over the same coordinator and model. What a test
    // set on those two before the call is therefore what the bar starts from, and a loop can call
    // this once per case.
    void showBar(CGSize size = {1180, 820}, UIUserInterfaceIdiom idiom = UIUserInterfaceIdiom::pad) {
        host = std::make_unique<HeadlessHost>(size, 2, UIEdgeInsets{});
        host->window()->setBackgroundColor(UIColor(0.1, 0.12, 0.16, 1));
        Binding<std::optional<FocusableView>> binding([this] { return focus; },
                                                      [this](std::optional<FocusableView> v) { focus = v; });
        // Raised from the bottom edge as the overlay raises it on a tablet.
        view = HostingView::make(VStack({Spacer(), AnyView(ControlBarView(binding, coordinator, model)).padding({0, 0, 40, 0})})
                                     .environment(deviceTypeKey, idiom));
        view->setFrame(host->window()->bounds());
        host->window()->addSubview(view);
        drain();
    }
    // Work that runs may queue more work, so the loop goes on until a pass reports that it ran
    // nothing. Layout comes after it, because the frames, titles and rows read by the tests must
    // reflect the state which that work left.
    void drain() {
        while (MainLoop::drain() > 0) {
        }
        if (view) view->layoutIfNeeded();
    }
    // The identifier sits on a box and the real button is the box's first subview. The result is
    // null when the id is missing, the box is empty or the subview is of another type. The pointer
    // is not owning: ask again after a drain, as the bar may have been rebuilt.
    MenuLifeCycleAwareButton* button(const std::string& id) {
        auto box = view->viewWithIdentifier(id);
        if (!box || box->subviews().empty()) return nullptr;
        return dynamic_cast<MenuLifeCycleAwareButton*>(box->subviews()[0].get());
    }
    // A missing button and a missing title both give a marker text, so a comparison fails with
    // something readable instead of going through a null pointer. It also keeps "no title at all"
    // apart from a title that is one space.
    std::string buttonTitle(const std::string& id) {
        auto* b = button(id);
        return b && b->currentTitle() ? *b->currentTitle() : std::string("<none>");
    }
    // Opens a menu by tapping, as a user would, and returns whatever menu is current afterwards,
    // or null if none opened. ASSERT cannot be used in a function that returns a value, which is
    // why the expectation is followed by an explicit return.
    std::shared_ptr<UIMenuView> open(const std::string& id) {
        auto* b = button(id);
        EXPECT_TRUE(b) << id;
        if (!b) return nullptr;
        EXPECT_TRUE(host->tap(*b));
        drain();
        return UIMenuView::current();
    }
    // False means that the menu did not open, that it has no row of this title, or that the tap on
    // the row was not taken. Callers wrap it in ASSERT_TRUE so that a choice which never happened
    // is not mistaken for one without effect.
    bool choose(const std::string& id, const std::string& title) {
        auto menu = open(id);
        if (!menu || !menu->row(title)) return false;
        bool tapped = host->tap(*menu->row(title));
        drain();
        return tapped;
    }
    // The rows as they read on screen, top to bottom.
    static std::vector<std::string> rowsTopDown(const UIMenuView& menu) {
        // The order comes from the rows' positions and not from the action list, so a menu that
        // draws its actions in another order than it stores them is noticed. An action without a
        // row on screen is left out, which makes the compared list shorter.
        std::vector<std::pair<double, std::string>> rows;
        for (auto& a : menu.menu()->allActions()) {
            auto row = menu.row(a->title);
            if (row) rows.emplace_back(row->frame().origin.y, a->title);
        }
        // Pairs compare by their first member, so a smaller y, which is higher on screen, comes
        // first; the title decides only between equal positions.
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (auto& [y, title] : rows)
            out.push_back(title);
        return out;
    }
    // Collects every checked title instead of stopping at the first. Comparing the result with a
    // list of one therefore also proves that no second row is checked, and an empty result means
    // no checkmark at all.
    static std::vector<std::string> checked(const UIMenu& menu) {
        std::vector<std::string> out;
        for (auto& a : menu.allActions())
            if (a->state == UIAction::State::on) out.push_back(a->title);
        return out;
    }
    // Sets a list of two, where index 0 is "Original 4K HDR" and index 1 is "Transcoded 1080p".
    // The index is stored as given, without a range check, so that tests can pass -1 or 9 on
    // purpose.
    void versions(int current) {
        model->playItemVersions.set({std::make_shared<Version>("v-orig", "Orig", "Original 4K HDR"),
                                     std::make_shared<Version>("v-1080", "1080p60", "Transcoded 1080p")});
        model->currentPlayListItemVersionIndex.set(current);
    }
};

// The cases fix both ends of the format: 1.0 keeps one digit after the separator, 1.25 keeps two,
// and 1.333 is cut to 1.33. In German the separator is a comma, so 2.0 reads "2,0".
TEST(PlaybackSpeedText, OneOrTwoFractionDigitsInTheCurrentLocale) {
    struct Case {
        const char* locale;
        float speed;
        const char* text;
    } cases[] = {
        {"en_US", 1.0f, "1.0"},  {"en_US", 1.25f, "1.25"}, {"en_US", 0.5f, "0.5"},
        {"en_US", 8.0f, "8.0"},  {"en_US", 0.75f, "0.75"}, {"en_US", 1.333f, "1.33"},
        {"de_DE", 1.25f, "1,25"}, {"de_DE", 2.0f, "2,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.speed));
        Locale::setCurrent(Locale(c.locale));
        EXPECT_EQ(formatPlaybackSpeed(c.speed), c.text);
    }
    // The locale set above is shared by the tests in this process. Clearing it keeps the German
    // comma out of the later tests that expect "1.25x". The loop uses EXPECT, not ASSERT, so a
    // failing case still reaches this line.
    Locale::setCurrent(std::nullopt);
}

// Follows one choice to each place it has to arrive: the coordinator's binding, the engine, the
// stored settings and the button's title. The menu is then opened again to see that the checkmark
// moved from 1.0 to 1.25.
TEST_F(ControlButtons, SpeedMenuListsFastestFirstChecksTheRateAndStoresTheChoice) {
    play(clipURL(20, "buttons-speed-clip"));
    showBar();
    EXPECT_EQ(buttonTitle("menu:speed"), "1.0x");
    {
        auto* label = button("menu:speed")->titleLabel().get();
        EXPECT_GE(label->frame().size.width, label->intrinsicContentSize().width) << "the whole title shows";
    }
    auto menu = open("menu:speed");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->opensAbove());
    EXPECT_TRUE(coordinator->isPopupMenuShow) << "an open menu keeps the controls up";
    // The rows carry the bare number, while the button adds an "x": the row "1.25" and the title
    // "1.25x" belong to the same rate.
    EXPECT_EQ(rowsTopDown(*menu), (std::vector<std::string>{"8.0", "4.0", "2.0", "1.5", "1.25", "1.0", "0.75", "0.5"}));
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{"1.0"});
    ASSERT_TRUE(host->tap(*menu->row("1.25")));
    drain();

    EXPECT_FALSE(coordinator->isPopupMenuShow);
    EXPECT_FLOAT_EQ(coordinator->playbackRate().get(), 1.25f);
    EXPECT_FLOAT_EQ(coordinator->playerLayer()->player()->playbackRate(), 1.25f) << "the engine plays at the new rate";
    // Looking up the raw object shows that the key was really written; the typed getter below
    // shows that it reads back as 1.25.
    auto stored = KZDefaults::defaults()->object(SettingKeysLumora::playbackSpeed);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(KZDefaults::playbackSpeed(), 1.25);
    EXPECT_EQ(buttonTitle("menu:speed"), "1.25x");

    // Closed by a tap beside it: nothing chosen, the controls may hide again.
    menu = open("menu:speed");
    ASSERT_TRUE(menu);
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{"1.25"});
    // The top left corner of an 1180 by 820 window, far from the bar at the bottom and from the
    // menu above it, so the tap can only count as one outside the menu.
    host->tap({5, 5});
    drain();
    EXPECT_FALSE(UIMenuView::current());
    EXPECT_FALSE(coordinator->isPopupMenuShow);
    EXPECT_FLOAT_EQ(coordinator->playbackRate().get(), 1.25f);
}

// The version already playing is chosen first, because choosing the other one stops the player and
// would leave nothing to show that playback goes on.
TEST_F(ControlButtons, VersionMenuStopsThePlayerOnlyForAnotherVersion) {
    play(clipURL(20, "buttons-version-clip"));
    versions(0);
    showBar();
    ASSERT_TRUE(button("menu:version"));
    EXPECT_EQ(buttonTitle("menu:version"), "Orig");
    auto menu = open("menu:version");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(coordinator->isPopupMenuShow);
    EXPECT_EQ(rowsTopDown(*menu), (std::vector<std::string>{"Original 4K HDR", "Transcoded 1080p"}));
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{"Original 4K HDR"});
    ASSERT_TRUE(host->tap(*menu->row("Original 4K HDR")));
    drain();
    EXPECT_FALSE(coordinator->isPopupMenuShow);
    EXPECT_EQ(model->currentPlayListItemVersionIndex.get(), 0);
    EXPECT_TRUE(isPlaying(coordinator->playerLayer()->state().get())) << "the version already playing goes on";

    ASSERT_TRUE(choose("menu:version", "Transcoded 1080p"));
    EXPECT_EQ(model->currentPlayListItemVersionIndex.get(), 1);
    // Nothing in this test hands the layer another URL after the choice, so it remains in the
    // state that the stop left it in.
    EXPECT_EQ(coordinator->playerLayer()->state().get(), KZPlayerState::inited) << "stopped for the other version";
    EXPECT_EQ(buttonTitle("menu:version"), "1080p60");
}

// "1080p" has five characters and "1080p6" six, so the two pin the boundary: below six the button
// reports a size of 0 by 0, from six on 60 by 30. "Director" with eight shows that the size does
// not keep growing with the name.
TEST_F(ControlButtons, VersionButtonIsWiderForASixCharacterName) {
    struct Case {
        const char* shortName;
        CGSize fixed;
    } cases[] = {{"Orig", {0, 0}}, {"1080p", {0, 0}}, {"1080p6", {60, 30}}, {"Director", {60, 30}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortName);
        model->playItemVersions.set({std::make_shared<Version>("a", c.shortName, "A"), std::make_shared<Version>("b", "B", "B")});
        model->currentPlayListItemVersionIndex.set(0);
        // Called per case, after the list is set, so that the button is made for the name under
        // test and keeps nothing from the case before.
        showBar();
        auto* b = button("menu:version");
        ASSERT_TRUE(b);
        EXPECT_EQ(b->intrinsicContentSize().width, c.fixed.width);
        EXPECT_EQ(b->intrinsicContentSize().height, c.fixed.height);
    }
}

// The index starts at -1 and may be left past the end by a shorter list: no version is
// current then, and a choice still lands on a real one.
TEST_F(ControlButtons, VersionIndexOutsideTheListMeansNoCurrentVersion) {
    // The list holds two versions, so 0 and 1 are the valid indexes. The cases are the starting
    // value, the first index past the end and one far past it. No item is played here: the choice
    // has to work without a player layer too.
    for (int index : {-1, 2, 9}) {
        SCOPED_TRACE(index);
        versions(index);
        EXPECT_EQ(currentVersion(*model), nullptr);
        showBar();
        ASSERT_TRUE(button("menu:version"));
        // The title is a single space, not an empty or absent one; an absent title would come back
        // from buttonTitle() as its marker text.
        EXPECT_EQ(buttonTitle("menu:version"), " ") << "no title";
        auto menu = open("menu:version");
        ASSERT_TRUE(menu);
        EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{}) << "no checkmark";
        ASSERT_TRUE(host->tap(*menu->row("Transcoded 1080p")));
        drain();
        EXPECT_EQ(model->currentPlayListItemVersionIndex.get(), 1);
        EXPECT_EQ(buttonTitle("menu:version"), "1080p60");
    }
    // The counterpart to the loop: with an index inside the list there is a current version again,
    // which also gives the unknown id below something it could wrongly change.
    versions(1);
    EXPECT_EQ(currentVersion(*model)->id(), "v-1080");
    // An id the list does not hold changes nothing.
    selectVersion(coordinator, *model, std::make_shared<Version>("gone", "Gone", "Gone"));
    EXPECT_EQ(model->currentPlayListItemVersionIndex.get(), 1);
}

// Long enough that playback is still going when the test has made its choice.
URL twoAudioClip() {
    FixtureSpec fixture;
    fixture.name = "buttons-two-audio";
    fixture.container = "mkv";
    fixture.duration = 20;
    fixture.width = 160;
    fixture.height = 120;
    fixture.fps = 10;
    // The tracks differ in codec, channel layout, language and title, so their descriptions can be
    // told apart. The test needs that because it finds a menu row by its title.
    fixture.audio = {AudioTrackSpec("aac", "stereo", "eng", "English Stereo"),
                     AudioTrackSpec("ac3", "5.1", "jpn", "Japanese 5.1")};
    return URL::fileURLWithPath(MediaFixtures::path(fixture));
}

// The stream to choose is worked out from what the engine is playing and not fixed in advance, so
// the test holds whichever of the two tracks the engine starts with.
TEST_F(ControlButtons, AudioMenuListsTheEngineStreamsAndAChoicePlaysTheOther) {
    play(twoAudioClip());
    // Buffering counts as playing before the media is open, and the streams are listed before
    // the engine has chosen the one it plays: wait for the playhead to move.
    ASSERT_TRUE(waitFor([&] {
        // Both conditions are needed: the list gives the menu its rows, and a playhead beyond 0.1
        // shows that a stream has been chosen and is being played.
        return audioStreams(coordinator->playerLayer()) && coordinator->playerLayer()->player()->playheadTime() > 0.1;
    }));
    auto streams = audioStreams(coordinator->playerLayer());
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 2u);
    std::vector<std::string> names;
    for (auto& s : *streams)
        names.push_back(s->description());
    // The engine chooses the stream it starts with; the menu offers another.
    size_t playing = 0;
    // Stops at the first enabled stream. If none is enabled the index ends at the size of the
    // list, which the assertion after the loop catches before the index is used.
    while (playing < streams->size() && !(*streams)[playing]->isEnabled())
        ++playing;
    ASSERT_LT(playing, streams->size());
    ASSERT_EQ(std::count_if(streams->begin(), streams->end(), [](auto& s) { return s->isEnabled(); }), 1);
    // With two streams this is simply the other one: 0 gives 1, and 1 gives (1 + 1) % 2 = 0.
    size_t other = (playing + 1) % streams->size();
    showBar();
    ASSERT_TRUE(button("menu:audio"));
    EXPECT_TRUE(button("menu:audio")->currentImage()) << "the waveform symbol";

    auto menu = open("menu:audio");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(coordinator->isPopupMenuShow);
    EXPECT_EQ(rowsTopDown(*menu), names) << "in the engine's order";
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{names[playing]});
    ASSERT_TRUE(host->tap(*menu->row(names[other])));
    drain();
    EXPECT_FALSE(coordinator->isPopupMenuShow);

    // The stream objects fetched before the choice are asked again, so this also checks that the
    // old stream was switched off and not only that the new one was switched on.
    for (size_t i = 0; i < streams->size(); ++i)
        EXPECT_EQ((*streams)[i]->isEnabled(), i == other) << "the engine demuxes the chosen stream only: " << i;
    auto track = model->currentSelectedAudioTrack.get();
    ASSERT_TRUE(track);
    // The model holds the choice twice, as a position in the stream list and as the stream itself;
    // the two must name the same stream.
    EXPECT_EQ(track->index, int(other));
    EXPECT_EQ(track->audioStream, (*streams)[other]);
    menu = open("menu:audio");
    ASSERT_TRUE(menu);
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{names[other]}) << "opened again at once";
    menu->dismiss();
    drain();
    // The starting point is read after the switch, so the progress of 0.3 waited for below cannot
    // come from what played before it.
    double at = coordinator->playerLayer()->player()->playheadTime();
    EXPECT_TRUE(waitFor([&] { return coordinator->playerLayer()->player()->playheadTime() > at + 0.3; }))
        << "playback goes on with the other stream";
}

// Covers both ways to have no audio menu, in one bar: it is first shown without a layer, and then
// the same view is kept while a silent item starts, so the button must also stay away when the bar
// updates in place.
TEST_F(ControlButtons, NoAudioMenuWithoutALayerOrWithoutAudioStreams) {
    EXPECT_FALSE(audioStreams(nullptr));
    showBar();
    EXPECT_FALSE(view->viewWithIdentifier("menu:audio")) << "no layer";
    EXPECT_TRUE(button("menu:speed")) << "the speed menu needs no layer";

    FixtureSpec silent;
    silent.name = "buttons-silent-clip";
    silent.duration = 20;
    silent.width = 160;
    silent.height = 120;
    // Set to none explicitly, so that the clip does not depend on whatever tracks the fixture has
    // by default.
    silent.audio = {};
    play(URL::fileURLWithPath(MediaFixtures::path(silent)));
    // Before the media is open there are no audio streams either, and the check below would pass
    // for the wrong reason. A listed video stream shows that the engine has read the file's
    // streams.
    ASSERT_TRUE(waitFor([&] { return !coordinator->playerLayer()->player()->stream(AVMEDIA_TYPE_VIDEO).empty(); }));
    EXPECT_FALSE(audioStreams(coordinator->playerLayer()));
    drain();
    EXPECT_FALSE(view->viewWithIdentifier("menu:audio")) << "no audio stream";
}

// Every menu of the bar keeps the controls up while open, and lets them hide once closed. The
// audio menu's open and close notices are checked over its streams above.
TEST_F(ControlButtons, EveryOpenMenuHoldsTheControlsAutoHide) {
    // Read from the settings instead of written out here, so the test follows the delay when the
    // default changes.
    double hideDelay = KZOptions::classSettings().autoHidePlaybackControlSeconds.get();
    versions(0);
    showBar();
    for (const char* id : {"menu:speed", "menu:version", "menu:subtitles"}) {
        SCOPED_TRACE(id);
        // Needed in each round, because the round before ends with the controls hidden.
        coordinator->setMaskShow(true, true);
        ASSERT_TRUE(open(id));
        // Moves the host's clock past the delay by a tenth of a second, so the test does not wait
        // in real time.
        host->advance(hideDelay + 0.1);
        EXPECT_TRUE(coordinator->isMaskShow().get()) << "kept up while the menu is open";
        host->tap({5, 5});
        drain();
        ASSERT_FALSE(UIMenuView::current());
        EXPECT_FALSE(coordinator->isPopupMenuShow);
        // The same span runs again with the menu closed. That the controls hide this time shows
        // that it was the open menu, and not a timer that never started, which kept them up
        // before.
        host->advance(hideDelay + 0.1);
        EXPECT_FALSE(coordinator->isMaskShow().get()) << "hides once the menu closed";
    }
}


// Two taps on the same button: the first finds the item playing and must pause it, the second must
// resume it. The loop variable is the state before the tap, and the order cannot be swapped.
TEST_F(ControlButtons, PlayPauseIsFeltShowsNoMessageAndBringsTheControlsBack) {
    play(clipURL(20, "buttons-transport-clip"));
    showBar();
    // A reference to the one shared list of recorded impacts. It is cleared in each round, so the
    // count of 1 belongs to that round's tap alone.
    auto& impacts = UIImpactFeedbackGenerator::recordedImpacts();
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        impacts.clear();
        // Hidden first, so that the flag being true later can only come from the tap. The bar is
        // hosted by itself here, without the overlay around it, and its button can still be tapped
        // while the flag is false.
        coordinator->setIsMaskShow(false);
        ASSERT_TRUE(host->tap(*view->viewWithIdentifier("playPauseButton")));
        drain();
        ASSERT_EQ(impacts.size(), 1u);
        EXPECT_EQ(impacts[0].style, UIImpactFeedbackGenerator::FeedbackStyle::medium);
        EXPECT_FALSE(coordinator->isOsdShow.get()) << "no on-screen message";
        EXPECT_TRUE(coordinator->isMaskShow().get()) << "the controls come back";
        // The engine changes state on its own time, so its result is waited for, while the impact
        // and the flags are expected as soon as the tap has been handled.
        if (playing)
            EXPECT_TRUE(waitFor([&] { return coordinator->playerLayer()->player()->playbackState() == MediaPlaybackState::paused; }));
        else
            EXPECT_TRUE(waitFor([&] { return coordinator->playerLayer()->player()->isPlaying(); }));
        // Lets the bar redraw from the engine's new state; without it the symbol checked after the
        // loop could still be the one from before.
        drain();
    }
    EXPECT_TRUE(view->viewWithIdentifier("symbol:pause.fill")) << "playing again shows pause";
}

TEST_F(ControlButtons, PreviousAndNextStopTheLayerAndMoveUnlessDisabled) {
    play(clipURL(20, "buttons-transport-clip"));
    // Three entries with the middle one current leave room to move both ways: next goes from 1 to
    // 2, and previous later goes from 2 back to 1.
    model->playlistItems.set({std::make_shared<TitledEntry>("One"), std::make_shared<TitledEntry>("Two"), std::make_shared<TitledEntry>("Three")});
    model->currentPlayListItemIndex.set(1);
    showBar();
    ASSERT_TRUE(host->tap(*view->viewWithIdentifier("nextButton")));
    drain();
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 2);
    EXPECT_EQ(coordinator->playerLayer()->state().get(), KZPlayerState::inited) << "stopped before moving";
    EXPECT_TRUE(coordinator->isMaskShow().get());

    // Moving marks the item as loading: both buttons are dimmed and do nothing meanwhile.
    ASSERT_TRUE(bool(model->isLoadingPlayItem));
    for (const char* id : {"previousButton", "nextButton"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(view->viewWithIdentifier(id)->layer().opacity, 0.5);
        // The previous button is the telling case: if it acted, the index would drop from 2 to 1.
        host->tap(*view->viewWithIdentifier(id));
        drain();
        EXPECT_EQ(model->currentPlayListItemIndex.get(), 2);
    }
    // The app clears the flag as the next item opens, and hands the layer its URL.
    model->isLoadingPlayItem = false;
    // The view that play() made is updated with the new URL instead of being made again, so the
    // item opens under the same coordinator that the bar is showing.
    PlayerLayerCoordinatorView{coordinator, clipURL(20, "buttons-transport-next"), options}.updateUIView(video);
    ASSERT_TRUE(waitFor([&] { return isPlaying(coordinator->state.get()); }));
    drain();
    EXPECT_EQ(view->viewWithIdentifier("previousButton")->layer().opacity, 1.0);
    ASSERT_TRUE(host->tap(*view->viewWithIdentifier("previousButton")));
    drain();
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 1);
}


// Keeps the helpers of the bar's fixture but hosts the whole overlay, in the window of a phone on
// its side. The view field is shared, so drain() and the lookups by identifier work on the overlay
// unchanged.
class OverlayButtons : public ControlButtons {
protected:
    void showOverlay() {
        // A test may show the overlay twice, so a view from an earlier call is taken out of its
        // window before that window's host is replaced.
        if (view) view->removeFromSuperview();
        host = std::make_unique<HeadlessHost>(CGSize{852, 393}, 2, UIEdgeInsets{});
        host->window()->setBackgroundColor(UIColor::black());
        Binding<std::optional<FocusableView>> binding([this] { return focus; },
                                                      [this](std::optional<FocusableView> v) { focus = v; });
        view = HostingView::make(AnyView(VideoControllerView(coordinator, model, binding, "player", [] {}))
                                     .environment(deviceTypeKey, UIUserInterfaceIdiom::phone));
        view->setFrame(host->window()->bounds());
        host->window()->addSubview(view);
        drain();
    }
};

TEST_F(OverlayButtons, RotateAsksForTheOtherOrientation) {
    showOverlay();
    for (bool landscape : {true, false}) {
        SCOPED_TRACE(landscape);
        // Both request flags start at the opposite of what the tap must produce. In the landscape
        // round portrait has to go from false to true and landscape from true to false, so a tap
        // that writes only one of them fails.
        model->isLandscapeUIMode.set(landscape);
        model->manuallyChangeToPortrait.set(!landscape);
        model->manuallyChangeToLandscape.set(landscape);
        drain();
        ASSERT_TRUE(host->tap(*view->viewWithIdentifier("rotateButton")));
        drain();
        EXPECT_EQ(model->manuallyChangeToPortrait.get(), landscape);
        EXPECT_EQ(model->manuallyChangeToLandscape.get(), !landscape);
    }
}

TEST_F(OverlayButtons, LockLeavesNoMenuHoldingTheControlsAndUnlockComesBack) {
    showOverlay();
    // The flag is raised by hand, without a real menu, to stand for one that never reported its
    // closing. If locking did not clear it, the auto-hide checked below would be held back.
    coordinator->isPopupMenuShow = true;
    ASSERT_TRUE(host->tap(*view->viewWithIdentifier("lockButton")));
    drain();
    EXPECT_TRUE(coordinator->isLocked.get());
    EXPECT_FALSE(coordinator->isPopupMenuShow) << "a menu left open does not keep the locked controls up";
    EXPECT_TRUE(coordinator->isMaskShow().get());
    host->advance(KZOptions::classSettings().autoHidePlaybackControlSeconds.get() + 0.1);
    EXPECT_FALSE(coordinator->isMaskShow().get()) << "the locked controls hide on their own";
    // The unlock button belongs to the controls that have just hidden, so they are brought back
    // before it is looked up and tapped.
    coordinator->setIsMaskShow(true);
    drain();
    ASSERT_TRUE(view->viewWithIdentifier("unlockButton"));
    ASSERT_TRUE(host->tap(*view->viewWithIdentifier("unlockButton")));
    drain();
    EXPECT_FALSE(coordinator->isLocked.get());
    EXPECT_TRUE(view->viewWithIdentifier("lockButton"));
}

// No picture in picture here: the overlay leaves its button out, and the toggle only flips the
// layer's flag (its controller is missing).
TEST_F(OverlayButtons, PictureInPictureToggleFlipsTheLayerFlagAndHasNoButton) {
    togglePictureInPicture(coordinator); // no layer: nothing to flip
    play(clipURL(20, "buttons-pip-clip"));
    showOverlay();
    EXPECT_FALSE(view->viewWithIdentifier("pipButton"));
    auto layer = coordinator->playerLayer();
    // The starting value matters: the two toggles below must go up and back down from a known
    // false.
    ASSERT_FALSE(layer->isPipActive().get());
    togglePictureInPicture(coordinator);
    EXPECT_TRUE(layer->isPipActive().get());
    togglePictureInPicture(coordinator);
    EXPECT_FALSE(layer->isPipActive().get());
    EXPECT_TRUE(isPlaying(coordinator->state.get())) << "playback is not disturbed";
}

// The three modes form a ring: fit leads to fill, fill to scale and scale back to fit. Any other
// value, even the raw 42, behaves like fit in its title, its image and its next mode, so one press
// brings it into the ring.
TEST(ContentModeTitles, TheThreeModesAndAnyOtherAsAspectFit) {
    struct Case {
        UIViewContentMode mode;
        const char* title;
        const char* image;
        UIViewContentMode next;
    } cases[] = {
        {UIViewContentMode::scaleAspectFit, "Aspect Fit", "aspect_default", UIViewContentMode::scaleAspectFill},
        {UIViewContentMode::scaleAspectFill, "Aspect Fill", "aspect_fill", UIViewContentMode::scaleToFill},
        {UIViewContentMode::scaleToFill, "Scale Fill", "scall_fill", UIViewContentMode::scaleAspectFit},
        // Modes the screen never sets: no stop, they read as aspect fit.
        {UIViewContentMode::center, "Aspect Fit", "aspect_default", UIViewContentMode::scaleAspectFill},
        {UIViewContentMode::bottom, "Aspect Fit", "aspect_default", UIViewContentMode::scaleAspectFill},
        {static_cast<UIViewContentMode>(42), "Aspect Fit", "aspect_default", UIViewContentMode::scaleAspectFill},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ContentMode mode{c.mode};
        EXPECT_EQ(mode.title(), c.title);
        EXPECT_EQ(mode.imageName(), c.image);
        EXPECT_TRUE(ResourceBundle::shared().imagePath(mode.imageName())) << "the module has the image";
        EXPECT_EQ(mode.next(), c.next);
    }
}

class ContentModeButton : public OverlayButtons {
protected:
    // Presses the button and returns the text of the message it raises, or an empty string if the
    // button or the text is missing. It also expects a plain text message to be showing, unlike
    // play and pause, which must show none.
    std::string press() {
        auto b = view->viewWithIdentifier("contentModeButton");
        EXPECT_TRUE(b);
        if (!b) return {};
        EXPECT_TRUE(host->tap(*b));
        drain();
        EXPECT_TRUE(coordinator->isOsdShow.get());
        auto message = coordinator->osdMsg.get();
        EXPECT_TRUE(message && message->type == OSDMessageType::pureText);
        return message && message->value ? *message->value : std::string();
    }
    // The image on the button is recognised by an identifier made of "image:" and the image's
    // name, such as "image:aspect_fill".
    bool shows(const std::string& image) { return bool(view->viewWithIdentifier("image:" + image)); }
    // The engine holds the mode as a plain int, hence the casts where it is compared. It goes
    // through the player layer without a check, so call it only after play().
    int engineMode() { return coordinator->playerLayer()->player()->contentMode(); }
};

TEST_F(ContentModeButton, ThreePressesFromAspectFitCycleTheEngineWithTheirMessages) {
    play(clipURL(20, "buttons-mode-clip"));
    // Sets the start of the cycle explicitly, since the expected steps are only right when
    // counting from aspect fit.
    coordinator->setContentMode(UIViewContentMode::scaleAspectFit);
    showOverlay();
    EXPECT_TRUE(shows("aspect_default"));
    // Each step starts from the mode that the one before left, so the order of the rows is part of
    // the test. The message names the mode being switched to, not the one being left.
    struct Step {
        const char* message;
        UIViewContentMode mode;
        const char* image;
    } steps[] = {
        {"Aspect Fill", UIViewContentMode::scaleAspectFill, "aspect_fill"},
        {"Scale Fill", UIViewContentMode::scaleToFill, "scall_fill"},
        {"Aspect Fit", UIViewContentMode::scaleAspectFit, "aspect_default"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.message);
        EXPECT_EQ(press(), s.message);
        EXPECT_EQ(engineMode(), int(s.mode));
        EXPECT_TRUE(shows(s.image)) << "the button shows the new mode";
    }
}

TEST_F(ContentModeButton, AModeOutsideTheCycleReadsAsAspectFitAndWithoutALayerStaysThere) {
    showOverlay();
    EXPECT_TRUE(shows("aspect_default"));
    EXPECT_EQ(press(), "Aspect Fit") << "no layer: nothing to switch";
    EXPECT_TRUE(shows("aspect_default"));

    play(clipURL(20, "buttons-mode-clip"));
    // Set on the engine directly, past the coordinator. The overlay is built again afterwards, so
    // that what it shows comes from this mode and not from the earlier press.
    coordinator->playerLayer()->player()->setContentMode(int(UIViewContentMode::center));
    showOverlay();
    EXPECT_TRUE(shows("aspect_default"));
    EXPECT_EQ(press(), "Aspect Fill");
    EXPECT_EQ(engineMode(), int(UIViewContentMode::scaleAspectFill));
}

// Each menu of the bar open over a playing item, for review.
TEST_F(ControlButtons, MenusOpenScreenshots) {
    play(twoAudioClip());
    // The bar has an audio button only when there are audio streams to list, so they are waited
    // for before the bar is shown.
    ASSERT_TRUE(waitFor([&] { return bool(audioStreams(coordinator->playerLayer())); }));
    versions(0);
    showBar();
    // The short name serves twice: "speed" is looked up as "menu:speed" and saved as
    // "core-menu-speed.png".
    for (const char* id : {"speed", "version", "audio", "subtitles"}) {
        SCOPED_TRACE(id);
        auto menu = open(std::string("menu:") + id);
        ASSERT_TRUE(menu);
        EXPECT_EQ(host->saveSnapshot(screenshotPath(std::string("core-menu-") + id)), std::nullopt);
        // Closed before the next round, because open() returns whichever menu is current and must
        // not find this one.
        menu->dismiss();
        drain();
    }
}

} // namespace
