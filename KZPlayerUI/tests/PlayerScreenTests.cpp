// The player screen presented as the app presents it (a hosting controller in a full-screen
// navigation controller over a window), over the real player core: it waits for its url,
// plays the item with its title and external subtitles, reports a failed item in the playback
// alert, moves on or closes at the end, and tears its layer down when it goes. Screenshots of
// the loading and the playing screen go to the build's screenshots folder.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"
#include "KZPlayerCore/Subtitles/SubtitleInfo.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerUI/ConnectivityMonitor.h"
#include "KZPlayerUI/KZCoreVideoView.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "KZPlayerUI/LoadingProgressView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Declarative/UIHostingController.h"
#include "Platform/Network/NWPathMonitor.h"
#include "Platform/Network/NWPathSource.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "Platform/CoreMedia/MediaEnd.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/HttpFake.h"
#include "tests/support/RefusingPort.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

std::string screenshotPath(const std::string& name) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    return std::string(build ? build : ".") + "/screenshots/" + name + ".png";
}

class Entry : public KZPlayerListItemConvertible {
public:
    std::string listItemIdentifier() const override { return "id"; }
    std::string listItemTitle() const override { return "entry"; }
    KZPlayerListItemType listItemType() const override { return KZPlayerListItemType::fileObject; }
    double listItemProgress() const override { return 0; }
    std::optional<URL> listItemThumbnail() const override { return std::nullopt; }
    std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const override { return std::nullopt; }
};

URL titledClip() {
    FixtureSpec fixture;
    fixture.name = "screen-titled";
    fixture.duration = 6;
    fixture.width = 320;
    fixture.height = 180;
    fixture.audio = {AudioTrackSpec()};
    fixture.title = "Lumora Titled Clip";
    return URL::fileURLWithPath(MediaFixtures::path(fixture));
}

class PlayerScreen : public ScreenSettingsTest {
protected:
    std::shared_ptr<UIWindowScene> scene;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> rootNav;
    std::shared_ptr<KZPlayerViewModel> model;
    std::shared_ptr<KZOptions> options = std::make_shared<KZOptions>();
    std::shared_ptr<KZPlayerView> root;
    std::shared_ptr<UINavigationController> screenNav;
    std::string truncatedFile;

    void SetUp() override {
        ScreenSettingsTest::SetUp();
        UIApplication::shared().resetForTesting();
        scene = UIWindowScene::make({844, 390});
        UIApplication::shared().connect(scene);
        window = UIWindow::make(scene);
        window->makeKeyAndVisible();
        rootNav = std::make_shared<UINavigationController>(UIViewController::make());
        window->setRootViewController(rootNav);
        MainLoop::drain();
    }
    void TearDown() override {
        if (rootNav->presentedViewController()) rootNav->dismiss(false);
        waitFor([&] { return !rootNav->presentedViewController(); }, 10);
        root.reset();
        screenNav.reset();
        model.reset();
        MainLoop::runFor(0.2);
        window.reset();
        UIApplication::shared().resetForTesting();
        if (!truncatedFile.empty()) std::filesystem::remove(truncatedFile);
        ScreenSettingsTest::TearDown();
    }
    // As the app presents the screen: no url yet, then the item handed over.
    void present(std::string title = "") {
        model = std::make_shared<KZPlayerViewModel>(std::nullopt, title, std::vector<SubtitleParam>{},
                                                    KZPlayerViewModel::ListItems{},
                                                    KZPlayerViewModel::Versions{});
        root = KZPlayerView::make(model, options);
        auto hosting = std::make_shared<UIHostingController<KZPlayerView>>(root);
        screenNav = std::make_shared<UINavigationController>(hosting);
        screenNav->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        model->wrappedNavigationController = screenNav;
        rootNav->present(screenNav, false);
        ASSERT_TRUE(waitFor([&] { return rootNav->presentedViewController() == screenNav; }));
    }
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator() const {
        return root->coordinator();
    }
    bool playing() const {
        return isPlaying(coordinator()->state.get()) && coordinator()->timeModel->current.get() > 0;
    }
    bool closed() const { return !rootNav->presentedViewController(); }
    std::shared_ptr<UIAlertController> alert() const {
        return root && root->videoView() ? root->videoView()->errorAlert() : nullptr;
    }
};

TEST_F(PlayerScreen, WaitsForItsURLThenPlaysWithTheContainerTitleAndExternalSubtitles) {
    present();
    EXPECT_FALSE(root->videoView()) << "nothing to show but the loading view";
    EXPECT_EQ(root->loadingView()->alpha(), 1.0);
    EXPECT_EQ(scene->renderImage(1)->writePNG(screenshotPath("core-screen-loading")), std::nullopt);

    URL srt = URL::fileURLWithPath(MediaFixtures::srtFile());
    model->subtitles.set({SubtitleParam{std::nullopt, srt, {}}, SubtitleParam{"Same file", srt, {}}});
    model->url.set(titledClip());
    ASSERT_TRUE(root->videoView());
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    EXPECT_TRUE(waitFor([&] { return root->loadingView()->alpha() == 0.0; }));
    EXPECT_EQ(model->title.get(), "Lumora Titled Clip") << "the host gave no title";

    auto manager = coordinator()->playerLayer()->subManager();
    int external = 0;
    for (auto& info : manager->subInfos().get()) {
        if (info->subtitleID() != srt.absoluteString()) continue;
        ++external;
        EXPECT_EQ(info->name(), srt.lastPathComponent()) << "listed under the file's name";
    }
    EXPECT_EQ(external, 1) << "the same address once";
    ASSERT_TRUE(manager->selectedSubInfo());
    EXPECT_EQ(manager->selectedSubInfo()->subtitleID(), srt.absoluteString())
        << "the one subtitle is preselected";
    // A picture is converted when the window is laid out for drawing.
    EXPECT_TRUE(waitFor([&] {
        scene->renderImage(1);
        for (UIView* v = root->videoView().get(); v;
             v = v->subviews().empty() ? nullptr : v->subviews()[0].get())
            if (v->layer().contents) return true;
        return false;
    })) << "a frame of the video is on screen";
    EXPECT_EQ(scene->renderImage(1)->writePNG(screenshotPath("core-screen-playing")), std::nullopt);
}

TEST_F(PlayerScreen, SubtitlesAreSizedForTheWindowShowingTheVideo) {
    auto saved = subtitleTraitCollection();
    struct Restore {
        UITraitCollection traits;
        ~Restore() { setSubtitleTraitCollection(traits); }
    } restore{saved};
    scene = UIWindowScene::make({390, 844}, 3);
    scene->setIdiom(UIUserInterfaceIdiom::phone);
    UIApplication::shared().connect(scene);
    window = UIWindow::make(scene);
    window->makeKeyAndVisible();
    rootNav = std::make_shared<UINavigationController>(UIViewController::make());
    window->setRootViewController(rootNav);
    present("Phone");
    model->url.set(clipURL(4, "screen-second"));
    ASSERT_TRUE(waitFor([&] { return subtitleTraitCollection().displayScale == 3; }));
    EXPECT_EQ(subtitleTraitCollection().userInterfaceIdiom, UIUserInterfaceIdiom::phone);
    EXPECT_EQ(subtitleFontSize(), 18) << "24 points a quarter at scale 3";
    scene->setIdiom(UIUserInterfaceIdiom::pad);
    EXPECT_TRUE(
        waitFor([&] { return subtitleTraitCollection().userInterfaceIdiom == UIUserInterfaceIdiom::pad; }));
}

TEST_F(PlayerScreen, HostsTitleIsKeptAndANewURLReusesTheLayerUntilTheScreenCloses) {
    present("Mine");
    model->url.set(titledClip());
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    EXPECT_EQ(model->title.get(), "Mine");
    std::weak_ptr<KZPlayerLayer> layer = coordinator()->playerLayer();

    model->url.set(clipURL(4, "screen-second"));
    ASSERT_TRUE(
        waitFor([&] { return playing() && coordinator()->playerLayer()->url() == *model->url.get(); }));
    EXPECT_EQ(coordinator()->playerLayer(), layer.lock());

    model->dismissPlayer();
    ASSERT_TRUE(waitFor([&] { return closed(); }));
    root.reset();
    screenNav.reset();
    EXPECT_TRUE(waitFor([&] { return layer.expired(); })) << "closing tears the layer down";
}

TEST_F(PlayerScreen, FailedItemShowsThePlaybackAlertAndOKClosesTheScreen) {
    std::ifstream in(titledClip().path(), std::ios::binary);
    std::string head(300, '\0');
    in.read(head.data(), head.size());
    truncatedFile =
        MediaFixtures::cacheDirectory() + "/screen-truncated-" + std::to_string(::getpid()) + ".mkv";
    std::ofstream(truncatedFile, std::ios::binary).write(head.data(), in.gcount());

    present();
    model->url.set(URL::fileURLWithPath(truncatedFile));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_TRUE(model->occurErrorWhenPlayCurrentItem);
    EXPECT_EQ(alert()->alertTitle, "Playback Error");
    EXPECT_EQ(alert()->message, "The file “" + std::filesystem::path(truncatedFile).filename().string() +
                                    "” could not be played.")
        << "a local file's failure names the file, not the network";
    EXPECT_EQ(scene->renderImage(1)->writePNG(screenshotPath("core-screen-playback-alert")), std::nullopt);
    ASSERT_EQ(alert()->actions().size(), 1u);
    auto ok = alert()->buttonForAction(*alert()->actions().front());
    ASSERT_TRUE(ok);
    ok->sendActions(UIControlEvents::touchUpInside);
    EXPECT_FALSE(root->videoView()->showErrorAlert.get()) << "the alert is closed before the screen";
    EXPECT_TRUE(waitFor([&] { return closed(); }));
}

TEST_F(PlayerScreen, AnAddressThatFailsKeepsTheNetworkMessage) {
    HttpFake server;
    server.route("/broken.mkv", HttpFake::Response::bytes(std::string(300, 'x')));
    present();
    model->url.set(*URL::string(server.url("/broken.mkv")));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message, "Failed to load file, please check network");
}

TEST_F(PlayerScreen, EndOfAnEntryAsksForTheNextAndTheLastClosesTheScreen) {
    present();
    model->playlistItems.set(
        {std::make_shared<Entry>(), std::make_shared<Entry>(), std::make_shared<Entry>()});
    model->currentPlayListItemIndex.set(1);
    std::vector<int> requested;
    auto sub =
        model->currentPlayListItemIndex.sinkChanges([&](const int& index) { requested.push_back(index); });
    model->url.set(clipURL(2, "screen-short"));
    ASSERT_TRUE(waitFor([&] { return requested == std::vector<int>{2}; }));
    EXPECT_TRUE(model->isLoadingPlayItem);
    EXPECT_EQ(coordinator()->playerLayer()->state().get(), KZPlayerState::inited)
        << "stopped before the request";
    EXPECT_FALSE(closed());

    // The host answers with the last entry.
    model->isLoadingPlayItem = false;
    model->url.set(clipURL(2, "screen-short-last"));
    EXPECT_TRUE(waitFor([&] { return closed(); }));
    EXPECT_EQ(requested, std::vector<int>{2});
}

TEST_F(PlayerScreen, WithoutContinuousPlayTheEndClosesTheScreen) {
    KZDefaults::set(false, SettingKeysLumora::enablePlayContinuously);
    present();
    model->playlistItems.set({std::make_shared<Entry>(), std::make_shared<Entry>()});
    model->currentPlayListItemIndex.set(0);
    model->url.set(clipURL(2, "screen-short"));
    EXPECT_TRUE(waitFor([&] { return closed(); }));
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 0);
}

} // namespace

namespace {

// Records where the layer's stop (or the screen) said playback got to.
class RecordingOptions : public KZOptions {
public:
    std::vector<double> finishedAt() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    void playerDidFinished(double at) override {
        KZOptions::playerDidFinished(at);
        std::lock_guard lock(mutex_);
        finished_.push_back(at);
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> finished_;
};

// The Matroska file `source` cut inside its first cluster, before its first frame ends: the
// header whole, no frame.
std::string cutBeforeTheFirstFrame(const std::string& source) {
    std::ifstream in(source, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    const auto cluster = data.find("\x1F\x43\xB6\x75");
    if (cluster == std::string::npos) throw std::runtime_error("no cluster in " + source);
    return MediaFixtures::textFile(data.substr(0, cluster + 200), "mkv", "first-frame-cut");
}

// A file that opens but holds no frame ends at once: it is a failure with its reason, and the
// next entry does not start in its place.
TEST_F(PlayerScreen, AFileEndingBeforeItsFirstPictureFailsWithItsReasonAndNoOtherEntryStarts) {
    present();
    model->playlistItems.set(
        {std::make_shared<Entry>(), std::make_shared<Entry>(), std::make_shared<Entry>()});
    model->currentPlayListItemIndex.set(0);
    std::vector<int> requested;
    auto sub =
        model->currentPlayListItemIndex.sinkChanges([&](const int& index) { requested.push_back(index); });
    const URL cut = URL::fileURLWithPath(cutBeforeTheFirstFrame(titledClip().path()));
    model->url.set(cut);
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    EXPECT_TRUE(model->occurErrorWhenPlayCurrentItem) << "so that no position is recorded for it";
    EXPECT_EQ(alert()->message,
              "The file “" + cut.lastPathComponent() +
                  "” could not be played.\nThe file ends before its first picture or sound.");
    MainLoop::runFor(0.3);
    EXPECT_TRUE(requested.empty()) << "another entry was asked for";
    EXPECT_FALSE(closed());
}

// Plain, and behind a login (the engine reads through the app's relay, which is always there:
// the origin's failure must still reach the screen as the server's).
class DyingServer : public PlayerScreen, public ::testing::WithParamInterface<bool> {
protected:
    bool behindLogin() const { return GetParam(); }
    void guard(HttpFake::Response& response) const {
        if (!behindLogin()) return;
        response.basicUser = "ann";
        response.basicPassword = "pw";
    }
    void login() {
        if (!behindLogin()) return;
        auto format = options->avFmtCtxOptions.get();
        format["headers"] = "Authorization: Basic YW5uOnB3\r\n";
        options->avFmtCtxOptions.set(format);
    }
};

// A server that goes away mid-play: what was read plays, then the item fails naming the server,
// never ends (no next entry, no closing), and the position it got to is recorded.
TEST_P(DyingServer, AServerThatGoesAwayMidPlayFailsNamingItAndKeepsThePosition) {
    auto recording = std::make_shared<RecordingOptions>();
    options = recording;
    login();
    FixtureSpec fixture;
    fixture.name = "screen-dying-server";
    fixture.container = "mp4";
    fixture.duration = 20;
    fixture.width = 160;
    fixture.height = 120;
    fixture.fps = 10;
    fixture.audio = {AudioTrackSpec()};
    fixture.extraOutputArgs = {"-movflags", "+faststart"};
    auto server = std::make_unique<HttpFake>();
    auto response = HttpFake::Response::file(MediaFixtures::path(fixture), "video/mp4");
    // Slow enough that the read is still under way when the server goes.
    response.bytesPerSecond = std::max<size_t>(response.body.size() / 10, 1);
    guard(response);
    server->route("/film.mp4", response);
    const std::string host = "127.0.0.1:" + std::to_string(server->port());
    present();
    model->playlistItems.set({std::make_shared<Entry>(), std::make_shared<Entry>()});
    model->currentPlayListItemIndex.set(0);
    std::vector<int> requested;
    auto sub =
        model->currentPlayListItemIndex.sinkChanges([&](const int& index) { requested.push_back(index); });
    model->url.set(*URL::string(server->url("/film.mp4")));
    ASSERT_TRUE(waitFor([&] { return playing() && coordinator()->timeModel->current.get() >= 1; }));
    server.reset(); // the connection is cut and new ones are refused

    ASSERT_TRUE(waitFor([&] { return alert() != nullptr || closed(); }, 90));
    ASSERT_FALSE(closed()) << "the broken read was taken for the end";
    EXPECT_TRUE(requested.empty()) << "the next entry was asked for";
    EXPECT_EQ(alert()->message,
              "Failed to load file, please check network\nThe server " + host + " cannot be reached.");
    auto finished = recording->finishedAt();
    ASSERT_EQ(finished.size(), 1u) << "the position is recorded once, when the read failed";
    EXPECT_GE(finished[0], 1.0);
    EXPECT_LT(finished[0], 19.0);
}

// The shapes an input runs out in, on the core's screen: a test's own server killed mid-play, a
// copy cut at 1 MB and at half, whole files whose header states a wrong length. An early end
// fails saying where the file ended or naming the server, records the position reached and
// asks for no next entry; a whole file plays to its end, records the whole of it (watched by
// the position it got to), and the next entry is asked for.
TEST_F(PlayerScreen, AnInputThatRunsOutEarlyFailsWhereAWholeFilePlaysToItsEnd) {
    struct Case {
        std::string name;
        std::string path;
        double content = 0, stated = 0;
        bool early = false, server = false;
    };
    std::vector<Case> cases{{"a server killed mid-play", DamagedMedia::thirtySecondMatroska(), 30, 30, true, true}};
    for (const auto& shape : DamagedMedia::endShapes())
        cases.push_back({shape.name, shape.path, shape.content, shape.stated, shape.cut, false});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recording = std::make_shared<RecordingOptions>();
        options = recording;
        // A whole file starts 7 s before its end: only the end is to be seen.
        if (!c.early) recording->startAtTime = c.content - 7;
        URL url = URL::fileURLWithPath(c.path);
        std::unique_ptr<HttpFake> server;
        std::string host;
        if (c.server) {
            server = std::make_unique<HttpFake>();
            auto answer = HttpFake::Response::file(c.path, "video/x-matroska");
            // Twice the film's rate: the core reads ahead of the play, never to the end.
            answer.bytesPerSecond = answer.body.size() / 15;
            server->route("/film.mkv", answer);
            url = *URL::string(server->url("/film.mkv"));
            host = "127.0.0.1:" + std::to_string(server->port());
        }
        present();
        model->playlistItems.set({std::make_shared<Entry>(), std::make_shared<Entry>()});
        model->currentPlayListItemIndex.set(0);
        std::vector<int> requested;
        auto sub =
            model->currentPlayListItemIndex.sinkChanges([&](const int& index) { requested.push_back(index); });
        model->url.set(url);
        if (server) {
            ASSERT_TRUE(waitFor([&] { return playing() && coordinator()->timeModel->current.get() >= 2; }));
            server.reset(); // its connections cut, new ones refused
        }
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr || !requested.empty() || closed(); }, 120));
        const auto finished = recording->finishedAt();
        ASSERT_EQ(finished.size(), 1u) << "the position is recorded once";
        if (!c.early) {
            EXPECT_EQ(alert(), nullptr);
            EXPECT_EQ(requested, std::vector<int>{1}) << "the next entry was not asked for";
            EXPECT_GE(finished[0] / c.stated, 0.95) << "not watched though played to its end";
        } else {
            ASSERT_NE(alert(), nullptr);
            EXPECT_TRUE(requested.empty()) << "the next entry was asked for";
            EXPECT_FALSE(closed());
            EXPECT_LT(finished[0] / c.stated, 0.95) << "recorded as watched";
            if (c.server) {
                EXPECT_EQ(alert()->message,
                          "Failed to load file, please check network\nThe server " + host + " cannot be reached.");
                EXPECT_GE(finished[0], 2.0) << "the position was not kept";
            } else {
                EXPECT_EQ(alert()->message, "The file “" + url.lastPathComponent() + "” could not be played.\n" +
                                                "The file ends at " + playTimeText(finished[0]) + " of 0:30.");
                EXPECT_NEAR(finished[0], c.content, 1.0) << "the position was not kept";
            }
        }
        sub.cancel();
        if (rootNav->presentedViewController()) rootNav->dismiss(false);
        ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }, 10));
        root.reset();
        screenNav.reset();
        model.reset();
        MainLoop::runFor(0.2);
    }
}

INSTANTIATE_TEST_SUITE_P(PlayerScreen, DyingServer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BehindALogin" : "Plain"; });

// A server behind a login that is gone before the play starts: the engine meets only the relay,
// which answers; the failure still names the server.
TEST_F(PlayerScreen, AServerBehindALoginGoneBeforeTheStartIsNamed) {
    auto format = options->avFmtCtxOptions.get();
    format["headers"] = "Authorization: Basic YW5uOnB3\r\n";
    options->avFmtCtxOptions.set(format);
    RefusingPort gone;
    const std::string host = "127.0.0.1:" + std::to_string(gone.port());
    present();
    model->url.set(*URL::string(gone.url("/film.mp4")));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr || closed(); }, 90));
    ASSERT_FALSE(closed());
    EXPECT_EQ(alert()->message,
              "Failed to load file, please check network\nThe server " + host + " cannot be reached.");
}

} // namespace
