// `Lumora film.mkv` (or a file:// or smb:// address) handed to the running app while a video
// plays: the playing screen saves its progress and closes, and the new file plays in the one
// player left.
// One handed over while an alert waits for its answer plays once it is answered, and the alert
// says so meanwhile.

#include "Corvane_iOS/App/Launch/AppURLRouter.h"
#include "Corvane_iOS/PlayLauncher/tests/EnginePlaybackSupport.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UILabel.h"
#include "tests/support/SmbPeer.h"

namespace {

class OpenWhilePlaying : public EnginePlayback {};

TEST_P(OpenWhilePlaying, AHandedOverFileReplacesWhatPlays) {
    const std::string first = clip("handover-first", 20);
    const std::string second = clip("handover-second");
    AppURLRouter router; // its own way to the launcher, as the app's
    router.route({URL::fileURLWithPath(first)});
    ASSERT_TRUE(waitFor([&] { return plays(first); })) << playingPath() << " at " << position();
    ASSERT_EQ(players().size(), 1u);
    std::weak_ptr<UIViewController> firstScreen = players().front();
    std::weak_ptr<KZPlayerLayer> firstLayer = coreLayer();
    std::shared_ptr<MPVPlayerManager> firstManager = core() ? nullptr : classicScreen()->playerManager();

    router.route({URL::fileURLWithPath(second)});
    ASSERT_TRUE(waitFor([&] { return plays(second); })) << playingPath() << " at " << position();
    auto shown = players();
    ASSERT_EQ(shown.size(), 1u) << "one player at a time";
    EXPECT_NE(shown.front(), firstScreen.lock()) << "the first screen closed";
    if (auto screen = firstScreen.lock()) EXPECT_FALSE(screen->presentingViewController());
    if (core()) {
        auto layer = firstLayer.lock();
        EXPECT_TRUE(!layer || layer == coreLayer() || layer->state().get() == KZPlayerState::inited);
    } else {
        EXPECT_TRUE(firstManager->isVideoStopped) << "the first engine stopped";
        EXPECT_TRUE(firstManager->stopManually);
    }
    EXPECT_TRUE(launcher().isPlayerShowing());

    // A hand-over with no player shown just plays, over what the user sees.
    closeAsTheUserDoes();
    router.route({URL::fileURLWithPath(first)});
    ASSERT_TRUE(waitFor([&] { return plays(first); }));
    EXPECT_EQ(players().size(), 1u);
}

// At the first start the home screen asks its question in an alert: a file given on the command
// line meanwhile plays once the alert is answered, not under it or with it; the alert says that
// a video waits for the answer.
TEST_P(OpenWhilePlaying, AFileHandedOverWhileAnAlertAsksPlaysOnceItIsAnswered) {
    const std::string film = clip("handover-under-alert");
    auto alert = UIAlertController::make("New player", "Try the new player?", UIAlertController::Style::alert);
    auto later = UIAlertAction::make("Later", UIAlertAction::Style::cancel);
    alert->addAction(later);
    from->present(alert, false);
    ASSERT_TRUE(waitFor([&] { return rootNav->presentedViewController() == alert && !alert->isBeingPresented(); }));

    AppURLRouter router;
    router.route({URL::fileURLWithPath(film)});
    // What the hand-over queued runs; the alert still waits for its answer, and says so.
    MainLoop::drain();
    ASSERT_EQ(rootNav->presentedViewController(), alert);
    const std::string waits = localized("PlayLauncher.WaitsForAnswer");
    EXPECT_EQ(alert->message, "Try the new player?\n\n" + waits) << "nothing shows that the file came";
    // Shown by the alert itself, not only kept in it.
    bool drawn = false;
    std::function<void(UIView&)> look = [&](UIView& view) {
        if (auto label = dynamic_cast<UILabel*>(&view); label && label->text().find(waits) != std::string::npos)
            drawn = true;
        for (const auto& sub : view.subviews()) look(*sub);
    };
    look(*alert->view());
    EXPECT_TRUE(drawn);
    // Said once, however often the wait is looked at again.
    launcher().closePlayerThen([](const std::shared_ptr<UIViewController>&) {});
    EXPECT_EQ(alert->message, "Try the new player?\n\n" + waits);

    auto button = alert->buttonForAction(*later);
    ASSERT_TRUE(button);
    tap(*button);
    ASSERT_TRUE(waitFor([&] { return plays(film); })) << "the file did not play after the answer; at " << position();
    auto shown = players();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(std::dynamic_pointer_cast<UIAlertController>(shown.front()));
    EXPECT_TRUE(launcher().isPlayerShowing());
}

// `Lumora "smb://..."` handed to the running app: the file on the share plays, replacing the
// local video that played.
TEST_P(OpenWhilePlaying, AHandedOverShareAddressPlaysInPlaceOfTheLocalVideo) {
    SmbPeer::require();
    SmbPeer::isolateHome();
    const std::string local = clip("handover-local", 20);
    const auto folder = SmbPeer::makeFolder();
    const std::string address = SmbPeer::copyIn(folder, clip("handover-share"), "Film On Share.mkv");
    AppURLRouter router;
    std::vector<std::string> told;
    router.tellUser = [&](const std::string& message) { told.push_back(message); };
    router.route({URL::fileURLWithPath(local)});
    ASSERT_TRUE(waitFor([&] { return plays(local); })) << playingPath() << " at " << position();

    router.route({*URL::string(address)});
    const std::string onShare = URL::string(address)->path();
    ASSERT_TRUE(waitFor([&] { return plays(onShare); })) << "playing " << playingPath() << " at " << position();
    EXPECT_EQ(players().size(), 1u);
    EXPECT_TRUE(told.empty()) << told.front();
}

INSTANTIATE_TEST_SUITE_P(BothEngines, OpenWhilePlaying, ::testing::Bool(), engineName);

} // namespace
