// The subtitle menu over the real player core: a clip with two embedded subtitle streams and
// an external SRT from nginx on loopback. Groups and order, the checkmark by subtitle
// identifier, the recorded choices, "Off", a choice missing from the list, and the commands.

#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "KZPlayerUI/ControlBarView.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/MenuLifeCycleAwareButton.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

namespace {

// Opens the subtitle menu by real taps and follows each choice to the coordinator, the subtitle
// manager and the view model's record. show() builds the button, open() taps it and choose() opens
// the menu and taps a row. play() starts a clip, whose layer and subtitle list arrive later, so
// tests wait for both before they use manager(). One test has no player at all, one goes through
// the menu's choices, and one calls selectSubtitle directly.
class SubtitleMenu : public CoordinatedScreenTest {
protected:
    std::unique_ptr<HeadlessHost> host = std::make_unique<HeadlessHost>(CGSize{400, 700}, 1, UIEdgeInsets{});
    std::shared_ptr<HostingView> root;
    // Holds on to the view that the bridge made for the player.
    std::shared_ptr<UIView> video;
    int searches = 0;
    // The open menu and the button go before the base tears the coordinator down, as the base
    // asks. The host is dropped last, when nothing is left to show in its window.
    void TearDown() override {
        // The current menu is static state and would otherwise still be open for the next test.
        if (auto menu = UIMenuView::current()) menu->dismiss();
        root.reset();
        CoordinatedScreenTest::TearDown();
        host.reset();
    }
    // The menu is made afresh, as the control bar makes it on every pass.
    void show() {
        // The old button goes before the new one is made, so that one "menu:subtitles" is in the
        // window.
        root.reset();
        root = HostingView::make(VStack({Spacer(), subtitleButton(coordinator, model, [this] { ++searches; })}));
        root->setFrame(host->window()->bounds());
        host->window()->addSubview(root);
        root->layoutIfNeeded();
        host->drain();
    }
    // EXPECT stands here because ASSERT cannot be used in a function that returns a value; the
    // null check after it does the stopping. Call show() first, since root is used unchecked.
    std::shared_ptr<UIMenuView> open() {
        auto box = root->viewWithIdentifier("menu:subtitles");
        EXPECT_TRUE(box);
        if (!box) return nullptr;
        EXPECT_TRUE(host->tap(*box->subviews()[0]));
        host->drain();
        return UIMenuView::current();
    }
    // Opens the menu itself, so a menu opened earlier has to be dismissed before the call. False
    // when no menu came up, the title is not listed or the tap was not taken.
    bool choose(const std::string& title) {
        auto menu = open();
        if (!menu || !menu->row(title)) return false;
        bool tapped = host->tap(*menu->row(title));
        host->drain();
        return tapped;
    }
    // allActions runs through the inline groups in order, so the result is one flat list from top
    // to bottom.
    static std::vector<std::string> titles(const UIMenu& menu) {
        std::vector<std::string> out;
        for (auto& a : menu.allActions())
            out.push_back(a->title);
        return out;
    }
    static std::vector<std::string> checked(const UIMenu& menu) {
        std::vector<std::string> out;
        for (auto& a : menu.allActions())
            if (a->state == UIAction::State::on) out.push_back(a->title);
        return out;
    }
    void play(const std::string& path) {
        PlayerLayerCoordinatorView bridge{coordinator, URL::fileURLWithPath(path), options};
        video = bridge.makeUIView();
    }
    // Needs a player layer, as the pointer is not checked. That is why the waits test
    // playerLayer() first and let && stop there.
    std::shared_ptr<SubtitleManager> manager() { return coordinator->playerLayer()->subManager(); }
};

TEST_F(SubtitleMenu, WithoutALayerOnlyTheCommandsAndOffShowAndTheCommandsAct) {
    show();
    auto menu = open();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(coordinator->isPopupMenuShow) << "an open menu keeps the controls up";
    // One group holds the two commands, the other "Off" and the subtitles.
    EXPECT_EQ(menu->menu()->inlineMenus.size(), 2u);
    EXPECT_EQ(titles(*menu->menu()), (std::vector<std::string>{"Subtitle Setting", "Online Search", "Off"}));
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{"Off"});
    ASSERT_TRUE(host->tap(*menu->row("Subtitle Setting")));
    host->drain();
    // Choosing a row closes the menu, and the flag that holds the controls up drops with it.
    EXPECT_FALSE(coordinator->isPopupMenuShow);
    EXPECT_TRUE(coordinator->showAdvancedSubtitleSettings.get());
    ASSERT_TRUE(choose("Online Search"));
    EXPECT_EQ(searches, 1);
    ASSERT_TRUE(choose("Off"));
    EXPECT_FALSE(model->currentSelectedSubtitleTrack.get()) << "nothing to record";
}

TEST_F(SubtitleMenu, ChoicesReachTheSubtitleManagerAndAreRecorded) {
    // The external subtitle is served over HTTP, so this comes before any other work.
    Peers::requireNginx();
    play(MediaFixtures::multiAudioMkvWithSubsAndChapters());
    ASSERT_TRUE(waitFor([&] { return coordinator->playerLayer() && manager()->subInfos().get().size() >= 2; }));
    URL external = *URL::string(Peers::publish(MediaFixtures::srtFile(), "menu-external.srt"));
    auto file = std::make_shared<URLSubtitleInfo>(external);
    // Added after the two embedded streams, the file becomes the third entry, infos[2].
    manager()->addSubInfo(file);
    auto infos = manager()->subInfos().get();
    // The exact count is asserted because infos and names are indexed up to 2 below.
    ASSERT_EQ(infos.size(), 3u);
    std::vector<std::string> names;
    for (auto& info : infos)
        names.push_back(info->name());
    show();

    auto menu = open();
    ASSERT_TRUE(menu);
    std::vector<std::string> expected{"Subtitle Setting", "Online Search", "Off"};
    // The list is turned round: entries 0, 1 and 2 appear in the menu as 2, 1, 0 after "Off".
    expected.insert(expected.end(), names.rbegin(), names.rend());
    EXPECT_EQ(titles(*menu->menu()), expected) << "the subtitles last first, after Off";
    menu->dismiss();
    host->drain();

    // The second embedded stream: its position among the embedded streams is recorded.
    auto second = std::dynamic_pointer_cast<KZMediaStream>(infos[1]);
    ASSERT_TRUE(second);
    ASSERT_TRUE(choose(names[1]));
    ASSERT_EQ(manager()->selectedSubInfo(), infos[1]);
    EXPECT_TRUE(second->isEnabled());
    auto track = model->currentSelectedSubtitleTrack.get();
    ASSERT_TRUE(track);
    // Positions count from 0, so the second embedded stream is recorded as 1.
    EXPECT_EQ(track->internalSubIndex, 1);
    EXPECT_FALSE(track->isDownloadSubtitle);
    EXPECT_EQ(track->subtitleInfo, infos[1]);
    // The button is not rebuilt by show() here, so the checkmark has to be worked out when the
    // menu opens.
    menu = open();
    ASSERT_TRUE(menu);
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{names[1]}) << "checked as the menu opens again";
    menu->dismiss();
    host->drain();

    // The external file: no position.
    ASSERT_TRUE(choose(names[2]));
    EXPECT_EQ(manager()->selectedSubInfo(), file);
    track = model->currentSelectedSubtitleTrack.get();
    ASSERT_TRUE(track);
    // An external file has no place among the embedded streams, so the field is empty and does not
    // keep the 1 of the previous choice.
    EXPECT_EQ(track->internalSubIndex, std::nullopt);
    EXPECT_EQ(track->subtitleInfo, file);

    ASSERT_TRUE(choose("Off"));
    EXPECT_EQ(manager()->selectedSubInfo(), nullptr);
    menu = open();
    ASSERT_TRUE(menu);
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{"Off"});
}

TEST_F(SubtitleMenu, ChoicesAreMatchedByIdentifierAndOneMissingFromTheListTurnsSubtitlesOff) {
    play(MediaFixtures::multiAudioMkvWithSubsAndChapters());
    ASSERT_TRUE(waitFor([&] { return coordinator->playerLayer() && manager()->subInfos().get().size() >= 2; }));
    auto listed = manager()->subInfos().get()[1];
    // Another object with the listed stream's identifier picks the listed stream.
    auto twin = std::make_shared<URLSubtitleInfo>(listed->subtitleID(), "twin", URL::fileURLWithPath("/twin.srt"),
                                                  HTTPHeaders{}, "", 0, "", "");
    // The twin differs from the listed stream in name and address and shares its identifier alone.
    // The manager and the record must both end up with the listed object, not with the twin.
    selectSubtitle(coordinator, model, twin);
    EXPECT_EQ(manager()->selectedSubInfo(), listed);
    ASSERT_TRUE(model->currentSelectedSubtitleTrack.get());
    EXPECT_EQ(model->currentSelectedSubtitleTrack.get()->subtitleInfo, listed);
    show();
    auto menu = open();
    ASSERT_TRUE(menu);
    EXPECT_EQ(checked(*menu->menu()), std::vector<std::string>{listed->name()});
    menu->dismiss();
    host->drain();

    // The count is taken beforehand to show that an unknown subtitle is not slipped into the list.
    auto before = manager()->subInfos().get().size();
    selectSubtitle(coordinator, model, std::make_shared<URLSubtitleInfo>(URL::fileURLWithPath("/nowhere/else.srt")));
    EXPECT_EQ(manager()->selectedSubInfo(), nullptr) << "not listed: subtitles off";
    EXPECT_EQ(manager()->subInfos().get().size(), before) << "and not added";
    EXPECT_EQ(model->currentSelectedSubtitleTrack.get()->subtitleInfo, listed) << "the record stays";
    // A nil choice does nothing at all.
    manager()->setSelectedSubInfo(listed);
    selectSubtitle(coordinator, model, nullptr);
    EXPECT_EQ(manager()->selectedSubInfo(), listed);
}

} // namespace
