// The core engine's road from an entry to a playing core screen: remote URLs, open-with
// requests through the router, files on the device through the library (resume position,
// relocated and deleted downloads, files the library refuses), and the presenting check.

#include "Corvane_iOS/App/Launch/AppURLRouter.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "KZPlayerCore/Subtitles/SubtitleInfo.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIScreen.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <filesystem>
#include <future>

namespace {

// The default of 4 seconds matters to the resume tests: they store a duration of 4.0 and expect
// half of it, 2.0, as the start.
std::string clip(const std::string& name, double seconds = 4) {
    FixtureSpec fixture;
    fixture.name = name;
    fixture.duration = seconds;
    fixture.audio = {AudioTrackSpec()};
    // A key frame every 0.2 s, so a start position is met closely.
    fixture.keyframeInterval = 5;
    return MediaFixtures::path(fixture);
}

// Shared ground for the launch tests: one helper puts a watched file in the library, the other
// measures where playback really began, so a test can compare the requested start with the frame
// that was shown.
class CoreLaunch_ : public LauncherTest {
protected:
    // A copy of a fixture under Documents/Lumora_Downloads, stored in the library with a
    // duration and a watched fraction.
    URL storedDownload(const std::string& name, double progress) {
        std::string folder = FileManager::defaultManager().documentsDirectory() + "/Lumora_Downloads";
        std::filesystem::create_directories(folder);
        std::string path = folder + "/" + name;
        // Overwriting lets a test store the same name again, as the resume prompt test does before
        // each of its cases.
        std::filesystem::copy_file(clip("launch-resume"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        URL url = URL::fileURLWithPath(path);
        // The store answers on its own queue.
        auto answer = std::make_shared<std::promise<std::optional<MediaItem>>>();
        // The callback holds its own share of the promise, so the promise lives until the store
        // has answered, whichever side finishes first.
        auto future = answer->get_future();
        sharedScrapperProxy(); // the store scrapes the new file, at the proxy fake
        LocalDBManager::shared().saveMediaItem(url, 0, [answer](std::optional<MediaItem> item) { answer->set_value(item); });
        // Polls the future with a zero timeout instead of blocking on it, so that waitFor stays in
        // charge of the waiting.
        EXPECT_TRUE(waitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        auto stored = future.get();
        EXPECT_TRUE(stored);
        if (stored) {
            // Progress is stored as a fraction and needs a duration to become a time: 0.5 of 4.0
            // seconds is a resume point of 2.0.
            EXPECT_TRUE(
                LocalDBManager::shared().updatePlaybackMediaInfo(stored->id, 320, 240, 4.0, false, false));
            EXPECT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({stored->id}, progress));
        }
        return url;
    }
    // The media time of the first frame the core screen showed.
    static double firstFrameTime() {
        // The result of the wait is not checked here. If no frame arrives the function returns -1,
        // which callers catch by requiring a time of at least 0.
        std::optional<double> first;
        waitFor([&] {
            auto stamp = FirstFrameStamp::latest();
            first = stamp ? stamp->first() : std::nullopt;
            return first.has_value();
        });
        return first.value_or(-1);
    }
};

TEST_F(CoreLaunch_, RemoteURLPlaysInTheCoreScreenPresentedAtOnce) {
    // Header lines are kept because the end of the test inspects what the player sent.
    HttpFake fake(HttpFake::KeepHeaderLines{});
    fake.route("/movie.mkv", HttpFake::Response::file(clip("launch-remote"), "video/x-matroska"));
    // The stored value and the screen's value differ on purpose: reading 0.7 later shows that the
    // start recorded the screen's current brightness over the old 0.25.
    CXDefaults::set(0.25, "userInterfaceBrightness");
    UIScreen::main()->setBrightness(0.7);
    launcher().startPlayURL(from, false, URLPlayRequest(*URL::string(fake.url("/movie.mkv"))));
    ASSERT_TRUE(waitFor([&] { return coreScreenUp(); }));
    // The core screen is not presented directly: a navigation controller is, with the hosting
    // controller on top, so both levels are unwrapped before their settings are checked.
    auto nav = std::dynamic_pointer_cast<UINavigationController>(rootNav->presentedViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->modalPresentationStyle, UIModalPresentationStyle::fullScreen);
    auto hosting = std::dynamic_pointer_cast<KZHostingController>(nav->topViewController());
    ASSERT_TRUE(hosting);
    EXPECT_EQ(hosting->traitOverrides().userInterfaceStyle, UIUserInterfaceStyle::dark);
    EXPECT_EQ(KZDefaults::userInterfaceBrightness(), 0.7) << "the brightness before the player changed it";

    auto model = waitForPlayingModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->url.get()->absoluteString(), fake.url("/movie.mkv"));
    EXPECT_EQ(model->title.get(), "movie.mkv") << "a bare address is titled by its file";
    EXPECT_EQ(hosting->rootView()->options(), launcher().currentCXOptions.lock());
    EXPECT_TRUE(model->isLandscapeUIMode.get() == false) << "a portrait phone";
    ASSERT_TRUE(waitFor([&] { return layerOf(model)->player()->isReadyToPlay(); }));
    EXPECT_TRUE(launcher().isPlayerShowing());

    // A plain share sends no header lines of its own.
    auto requests = fake.requests("/movie.mkv");
    // Stops here when nothing was requested, because the loop below reads the first request.
    ASSERT_FALSE(requests.empty());
    // Searching backwards from position 0 can match only at the start of the line, so npos means
    // that the line does not begin with this header name.
    for (auto& line : requests[0].headerLines)
        EXPECT_EQ(line.rfind("Authorization", 0), std::string::npos) << line;

    model->dismissPlayer();
    // The test's own strong references are dropped so that they do not keep the closed screen
    // alive while the launcher is asked whether a player is showing.
    nav.reset();
    hosting.reset();
    ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
    MainLoop::runFor(0.2);
    EXPECT_FALSE(launcher().isPlayerShowing()) << "fromVC is still set, but no screen is up";
    // The presenter outlives the player, so a set fromVC must not be taken as a sign that a screen
    // is up.
    EXPECT_TRUE(launcher().fromVC.lock());
}

TEST_F(CoreLaunch_, OpenWithRequestThroughTheRouterPlaysWithItsParametersAndNoTitle) {
    HttpFake fake;
    fake.route("/shared.mkv", HttpFake::Response::file(clip("launch-openwith")));
    AppURLRouter router;
    std::string target = fake.url("/shared.mkv");
    // The target goes into the query with a second parameter behind it. The checks below compare
    // the playable's URL with the target alone, so "&sub=" and what follows must have been split
    // off.
    router.route(
        {*URL::string("open-lumora://x-callback-url/open?url=" + target + "&sub=" + fake.url("/s.srt"))});
    auto model = waitForPlayingModel();
    ASSERT_TRUE(model);
    auto options = launcher().currentCXOptions.lock();
    // The launcher holds the options weakly, so the lock can come back empty and is checked before
    // use.
    ASSERT_TRUE(options && options->playableMediaItem);
    EXPECT_EQ(options->playableMediaItem->url.absoluteString(), target);
    EXPECT_EQ(options->playableMediaItem->title, "");
    ASSERT_TRUE(options->playableMediaItem->openWithInfo);
    EXPECT_EQ(options->playableMediaItem->openWithInfo->urlString, target);
}

TEST_F(CoreLaunch_, DownloadStartsAtItsResumePointAlsoAfterTheContainerMoved) {
    // With 1 the playback resumes without asking; the prompt test below uses 0 to get the
    // question.
    CXDefaults::set(int64_t(1), "resumePlaySetType");
    URL stored = storedDownload("resume.mkv", 0.5);
    // The same file as an earlier installation's container named it.
    URL oldContainer = URL::fileURLWithPath("/var/old-container/Documents/Lumora_Downloads/resume.mkv");
    // The order matters. The stored URL goes first, while the library still holds the 0.5 written
    // above; closing that playback records a new position, so the second pass starts from wherever
    // the first one stopped.
    for (const URL& url : {stored, oldContainer}) {
        launcher().startPlayURL(from, false, URLPlayRequest(url));
        auto model = waitForPlayingModel();
        ASSERT_TRUE(model) << url.path();
        EXPECT_EQ(model->url.get()->path(), stored.path()) << "rebuilt under the current Documents";
        double first = firstFrameTime();
        EXPECT_GE(first, 0);
        // Only the first pass has a known resume point, so the exact times are checked there
        // alone; the second pass proves the rebuilt path and that a frame appears.
        if (url.path() == stored.path()) {
            EXPECT_DOUBLE_EQ(launcher().currentCXOptions.lock()->startAtTime.get(), 2.0);
            // Key frames are 0.2 seconds apart, so even a start from the key frame before 2.0
            // shows about 1.8 and passes, while a start from the beginning fails. The upper bound
            // rules out a jump to the end of the 4-second clip.
            EXPECT_GE(first, 1.75) << "the first frame is the resume point";
            EXPECT_LT(first, 3.9);
        }
        model->dismissPlayer();
        // The closed screen has to be gone before the next pass, which expects to present a new
        // one from the same place.
        ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
        MainLoop::runFor(0.2);
    }
}

TEST_F(CoreLaunch_, DeletedDownloadAndRefusedFileEndInTheirAlertsAndOKClosesThePlayer) {
    URL stored = storedDownload("deleted.mkv", 0);
    // Removing the file after storing it leaves a library entry that points to nothing, which is
    // what separates this case from the never-stored one and earns it a different message.
    std::filesystem::remove(stored.path());
    struct Case {
        URL url;
        std::string message;
    };
    const Case cases[] = {
        {stored, localized("DownloadManager.UI.alert.FileNotExist")},
        // Never stored and not on disk: the library gives no item.
        {URL::fileURLWithPath("/nowhere/never-stored.mkv"), localized("Player.Playback.Failed")},
    };
    for (auto& c : cases) {
        // Set by hand so that the later check for false proves that closing the player cleared the
        // flag, not that it was never set.
        isPlayerPresented = true;
        launcher().startPlayURL(from, false, URLPlayRequest(c.url));
        ASSERT_TRUE(waitFor([&] { return coreScreenUp() && alertShowing(c.message); })) << c.message;
        // The alert is one shared object reused by both cases, so its fields are read only after
        // the wait has seen this case's message.
        auto alert = CXAlert::shared();
        EXPECT_TRUE(alert->cancelBtn->isHidden());
        EXPECT_EQ(alert->titleLabel->text(), localized("Alert.Title.Error"));
        // With the cancel button hidden, confirm is the only way out, and it must take the player
        // screen with it, not just the alert.
        tap(*alert->confirmBtn);
        ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); })) << c.message;
        EXPECT_FALSE(isPlayerPresented);
        MainLoop::runFor(0.3);
    }
}

TEST_F(CoreLaunch_, ResumePromptAnswers) {
    // With 0 the launcher asks before resuming, so each case below has to answer the prompt before
    // anything plays.
    CXDefaults::set(int64_t(0), "resumePlaySetType");
    URL stored = storedDownload("ask.mkv", 0.5);
    struct Case {
        std::string action;
        std::optional<double> start; // none: the player closes
    };
    // The resume label contains the time it would start from: half of the 4-second clip is 2
    // seconds, shown as 00:02. Replay must start at 0.0 although the file is half watched.
    const Case cases[] = {
        {localized("ResumePlayAlert.Action.Resume") + " (00:02)", 2.0},
        {localized("ResumePlayAlert.Action.Replay"), 0.0},
        {localized("ResumePlayAlert.Action.Cancel"), std::nullopt},
    };
    for (auto& c : cases) {
        // Each closed playback records where it stopped: start every case half watched again.
        storedDownload("ask.mkv", 0.5);
        launcher().startPlayURL(from, false, URLPlayRequest(stored));
        std::shared_ptr<UIAlertController> prompt;
        // The prompt sits on top of the core screen, two presentations above the root. Waiting
        // until it is visible, not merely present, ensures there is a button to tap.
        ASSERT_TRUE(waitFor([&] {
            auto screen = rootNav->presentedViewController();
            prompt = screen ? std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController())
                            : nullptr;
            return prompt && prompt->isVisible();
        })) << c.action;
        EXPECT_EQ(prompt->message, localized("ResumePlayAlert.Title"));
        ASSERT_EQ(prompt->actions().size(), 3u);
        std::shared_ptr<UIAlertAction> chosen;
        // Actions are matched by title, not by position, so their order in the prompt does not
        // matter to the test.
        for (auto& action : prompt->actions())
            if (action->title == c.action) chosen = action;
        ASSERT_TRUE(chosen) << c.action << " / " << prompt->actions()[0]->title;
        // Locking the launcher's weak pointer keeps the model alive past the closing of the
        // screen, so its URL can still be read at the end of the case.
        auto model = launcher().playViewModel.lock();
        ASSERT_TRUE(model);
        EXPECT_FALSE(model->url.get()) << "nothing is handed over before the answer";
        tap(*prompt->buttonForAction(*chosen));
        // Resume and replay open the file and the test closes the player itself; after cancel the
        // screen has to close with no further help.
        if (c.start) {
            ASSERT_TRUE(waitFor([&] { return model->url.get().has_value(); }));
            EXPECT_DOUBLE_EQ(launcher().currentCXOptions.lock()->startAtTime.get(), *c.start);
            model->dismissPlayer();
        }
        ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); })) << c.action;
        // This can fail only for the cancel case; the other two have a start value and are
        // expected to have a URL.
        EXPECT_FALSE(model->url.get() && !c.start) << "a cancelled prompt hands nothing over";
        MainLoop::runFor(0.3);
    }
}

TEST_F(CoreLaunch_, ItemResolvedAfterTheScreenClosedIsDropped) {
    MediaServerItem item;
    item.id = "m1";
    item.originalTitle = "Original";
    // This entry presents the screen; its resolution is still to come, so nothing else happens.
    launcher().startPlayMediaServerItem(from, false, item, std::nullopt, nullptr, nullptr, {});
    ASSERT_TRUE(waitFor([&] { return coreScreenUp(); }));
    // Held strongly so that the model can be examined after its screen has closed and the late
    // item has been offered.
    auto model = launcher().playViewModel.lock();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title.get(), "Original");
    model->dismissPlayer();
    ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
    // Capture has to begin before the late launch, since the refusal is printed there. No ASSERT
    // stands between here and the end of the capture, because its early return would leave the
    // output captured for later tests.
    testing::internal::CaptureStdout();
    // Plays the part of a resolution that finishes too late by calling the second stage directly.
    // Names under .invalid never resolve, so no real host could be reached even if the item were
    // accepted.
    launcher().launchWith2_0(from,
                             CoreLaunch(PlayableMediaItem(*URL::string("https://host.invalid/late.mkv"))));
    MainLoop::runFor(0.3);
    std::string out = testing::internal::GetCapturedStdout();
    // An empty URL alone could also mean that nothing had happened yet; the message shows that the
    // launch was really considered and turned down.
    EXPECT_NE(
        out.find("[PlayLauncher] the presentingViewController has disappear, not allow launch 2.0 play"),
        std::string::npos)
        << out;
    EXPECT_FALSE(model->url.get());
}

TEST_F(CoreLaunch_, PresenterOutsideANavigationControllerShowsNoScreen) {
    // Presented on its own, this controller has no navigation controller around it, which is the
    // condition under test.
    auto bare = UIViewController::make();
    rootNav->present(bare, false);
    MainLoop::runFor(0.2);
    MediaItem mediaItem;
    launcher().startPlayMediaServerItem(bare, false, MediaServerItem{}, std::nullopt, nullptr, nullptr, {});
    MainLoop::runFor(0.3);
    EXPECT_FALSE(bare->presentedViewController());
    // The launcher's pointer is weak, so finding it empty shows that no other owner still holds a
    // model for the screen that never appeared.
    EXPECT_FALSE(launcher().playViewModel.lock()) << "nothing keeps the unshown screen";
    bare->dismiss(false);
}

TEST_F(CoreLaunch_, NavigationReusesTheOpenScreenAndItsOptions) {
    HttpFake fake;
    fake.route("/a.mkv", HttpFake::Response::file(clip("launch-nav-a")));
    fake.route("/b.mkv", HttpFake::Response::file(clip("launch-nav-b")));
    launcher().startPlayURL(from, false, URLPlayRequest(*URL::string(fake.url("/a.mkv"))));
    auto model = waitForPlayingModel();
    ASSERT_TRUE(model);
    // Options and screen are taken before the second start so that the comparisons below test
    // identity. Holding them strongly also means that a new object cannot turn up at a freed
    // address and pass as the old one.
    auto options = launcher().currentCXOptions.lock();
    auto screen = rootNav->presentedViewController();
    launcher().startPlayURL(from, true, URLPlayRequest(*URL::string(fake.url("/b.mkv"))));
    // Waiting on the first model is part of the check: the second address has to arrive in the
    // model that is already open.
    ASSERT_TRUE(waitFor([&] { return model->url.get()->absoluteString() == fake.url("/b.mkv"); }));
    EXPECT_EQ(launcher().currentCXOptions.lock(), options);
    EXPECT_EQ(rootNav->presentedViewController(), screen);
    EXPECT_EQ(launcher().playViewModel.lock(), model);
}

} // namespace

namespace {

// A file handed to the app (from the command line) in a folder that holds another film and its
// subtitle plays without that subtitle; its own same-name subtitle is chosen.
TEST_F(CoreLaunch_, AHandedOverFileGetsOnlyASubtitleNamedLikeIt) {
    for (bool ownSubtitle : {false, true}) {
        SCOPED_TRACE(ownSubtitle ? "with its own subtitle" : "only another film's subtitle");
        // A new folder for each pass keeps the subtitle copied in one pass from being found in the
        // other, and gives the library a path it has not seen.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("lumora-handed-" + UUID().uuidString());
        std::filesystem::create_directories(folder);
        // Cleans up in a destructor so that the folder goes even when an ASSERT returns early. The
        // error_code overload keeps a failed removal from throwing out of the destructor.
        struct Remove {
            std::filesystem::path folder;
            ~Remove() {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        } remove{folder};
        std::filesystem::copy_file(clip("handed-small"), folder / "Small.540x960.mp4");
        std::filesystem::copy_file(MediaFixtures::h264AacMkv(), folder / "The.Matrix.1999.1080p.mkv");
        std::filesystem::copy_file(MediaFixtures::srtFile(), folder / "The.Matrix.1999.1080p.srt");
        if (ownSubtitle) std::filesystem::copy_file(MediaFixtures::srtFile(), folder / "Small.540x960.srt");

        sharedScrapperProxy(); // the store scrapes the new file, at the proxy fake
        AppURLRouter router;
        // The router gets only the film's path, so any subtitle offered later must have been found
        // by looking in the folder.
        router.route({URL::fileURLWithPath((folder / "Small.540x960.mp4").string())});
        auto model = waitForPlayingModel();
        ASSERT_TRUE(model);
        auto layer = layerOf(model);
        ASSERT_TRUE(waitFor([&] { return layer->player()->isReadyToPlay(); }));
        std::vector<std::string> offered;
        std::string chosen;
        // The side subtitles come after the start: wait for the folder's to be offered (and the
        // file's own chosen), however slowly a busy machine gets there.
        const bool settled = waitFor([&] {
            // Emptied on each poll so that names do not pile up, and so that a failure message
            // shows the state at the last attempt.
            offered.clear();
            for (auto& param : model->subtitles.get())
                offered.push_back(param.url.lastPathComponent());
            auto selected = layer->subManager()->selectedSubInfo();
            chosen = selected ? selected->name() : "";
            // Seeing the other film's subtitle in the list proves that the folder was read.
            // Without that, an empty choice in the first pass would say nothing, as the search
            // might not have run yet.
            const bool listed =
                std::find(offered.begin(), offered.end(), "The.Matrix.1999.1080p.srt") != offered.end();
            // The second pass must also wait for the selection, which may follow the listing; the
            // first has no selection to wait for.
            return listed && (!ownSubtitle || chosen == "Small.540x960.srt");
        });
        EXPECT_TRUE(settled) << "the folder's subtitles are offered, as with the Files list; offered "
                             << ::testing::PrintToString(offered) << ", chosen " << chosen;
        if (ownSubtitle)
            EXPECT_EQ(chosen, "Small.540x960.srt") << ::testing::PrintToString(offered);
        else
            EXPECT_EQ(chosen, "") << "another film's subtitle was chosen; offered "
                                  << ::testing::PrintToString(offered);
        model->dismissPlayer();
        ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
        MainLoop::runFor(0.2);
    }
}

} // namespace
