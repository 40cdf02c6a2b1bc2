// The open core screen's choices coming back to the launcher: another entry or version restarts
// that item in the same screen (the launcher's own index writes are ignored once), track
// choices and a manual pause reach the options, rotation requests reach the window scene.

#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Corvane_iOS/PlayLauncher/PlayerListItems.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "Platform/Foundation/FileManager.h"
#include "tests/support/MediaFixtures.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Starts videos stored in the library, then changes the open screen's model as a user's choice
// would. The playing method finds the model and records the file names it publishes; restarts
// counts them.
class Navigation : public LauncherTest {
protected:
    std::optional<FileSource> source;
    std::optional<FileSourceProvider> account;
    std::vector<std::string> written;
    std::shared_ptr<KZPlayerViewModel> model;
    std::vector<std::string> urlsPublished;
    AnyCancellable urlWatch;

    void SetUp() override {
        LauncherTest::SetUp();
        auto& store = LocalDBManager::shared();
        std::string documents = FileManager::defaultManager().documentsDirectory();
        // The account has to exist before the folder that refers to it. The random part of the
        // name keeps it apart from accounts that earlier tests have added.
        auto added = store.addFileSourceProvider(FileSourceProviderType::Local, "nav-" + UUID().uuidString(),
                                                 documents, std::nullopt);
        ASSERT_TRUE(added.ok());
        account = *added;
        auto folder = store.addFileSource("Documents", documents, *added, std::nullopt);
        ASSERT_TRUE(folder.ok());
        source = *folder;
    }
    void TearDown() override {
        // The subscription's closure uses this fixture, so it ends before anything is taken down.
        // The files are removed only after the base class has finished, since a player may be
        // reading them until then.
        urlWatch.cancel();
        LauncherTest::TearDown();
        for (auto& path : written)
            fs::remove(path);
        // The rotation test lowers this number and may stop at a failed assertion before restoring
        // it, so it is restored here in any case.
        UIDevice::current().systemMajorVersion = UIDevice::currentSystemMajor;
    }
    // A video in Documents under `name`, long enough to be still playing when a test's last step
    // comes on a busy machine: at its end the screen closes and takes no more picks.
    std::string video(const std::string& name) {
        // Each call describes the same fixture, which is then copied under the name asked for. The
        // two audio tracks and the subtitle are there for the track test, which selects the second
        // audio track and the first subtitle.
        FixtureSpec fixture;
        fixture.name = "nav-long";
        fixture.width = 160;
        fixture.height = 120;
        fixture.fps = 10;
        fixture.duration = 60;
        fixture.audio = {AudioTrackSpec("aac", "stereo", "eng"), AudioTrackSpec("aac", "stereo", "jpn")};
        fixture.subtitles = {SubtitleTrackSpec("srt", "eng")};
        std::string path = FileManager::defaultManager().documentsDirectory() + "/" + name;
        fs::copy_file(MediaFixtures::path(fixture), path, fs::copy_options::overwrite_existing);
        written.push_back(path);
        return path;
    }
    // Copies the video, saves a library row for it and reads the row back by its path, so that the
    // test works with the item as the library holds it. The path is relative to the Documents
    // folder. If saving or reading fails, the failure is recorded and the unsaved item is
    // returned.
    MediaItem stored(const std::string& name) {
        video(name);
        MediaItem item;
        item.path = "/" + name;
        item.realPath = item.path;
        item.fileName = name;
        item.fileSourceID = source->id;
        item.fileSourceProviderID = source->providerId;
        item.fileSourceProviderType = FileSourceProviderType::Local;
        item.type = MediaType::Video;
        auto& store = LocalDBManager::shared();
        EXPECT_TRUE(store.saveNewMediaItem(item, std::nullopt, std::nullopt, true).ok());
        auto back = store.fetchMediaItemAtPath(source->id, item.path);
        EXPECT_TRUE(back.ok() && *back);
        return back.ok() && *back ? **back : item;
    }
    // Waits until the open screen plays `fileName`; every url the launcher publishes is noted.
    bool playing(const std::string& fileName) {
        return waitFor([&] {
            // The model is picked up once and subscribed to at that moment. Later calls reuse it,
            // so a test can follow only one screen, which suits these tests: restarts are expected
            // to stay in the same screen.
            if (!model) {
                model = launcher().playViewModel.lock();
                if (model)
                    urlWatch = model->url.sink([this](const std::optional<URL>& url) {
                        if (url) urlsPublished.push_back(url->lastPathComponent());
                    });
            }
            return model && model->url.get() && model->url.get()->lastPathComponent() == fileName;
        });
    }
    // Counts every time the name was published, the first start included. A count of 2 therefore
    // means the item was started once and restarted once.
    size_t restarts(const std::string& fileName) const {
        return std::count(urlsPublished.begin(), urlsPublished.end(), fileName);
    }
};

TEST_F(Navigation, ALibraryEntryPickedRestartsInTheOpenScreenAndTheEchoIsIgnoredOnce) {
    auto first = stored("nav-first.mkv");
    auto second = stored("nav-second.mkv");
    std::vector<PlaylistPlayableMediaItem> playlist{PlaylistPlayableMediaItem::fromMediaItem(first),
                                                    PlaylistPlayableMediaItem::fromMediaItem(second)};
    launcher().startPlayMediaItem(from, false, first, playlist, std::nullopt);
    ASSERT_TRUE(playing("nav-first.mkv"));
    auto options = launcher().currentCXOptions.lock();
    auto screen = rootNav->presentedViewController();
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 0);
    EXPECT_EQ(launcher().launcherSetPlayIndex, -1) << "the launcher's own index came back and was let go";

    // Sets the index on the model, the way a pick in the screen's list arrives.
    model->currentPlayListItemIndex.set(1);
    ASSERT_TRUE(playing("nav-second.mkv"));
    EXPECT_EQ(launcher().currentCXOptions.lock(), options) << "the same options serve the next item";
    EXPECT_EQ(rootNav->presentedViewController(), screen);
    ASSERT_TRUE(waitFor([&] { return layerOf(model) && layerOf(model)->player()->isReadyToPlay(); }));
    EXPECT_EQ(layerOf(model)->options(), options);
    EXPECT_EQ(launcher().launcherSetPlayIndex, -1);
    // The restart writes the index itself. Had the launcher taken that write for another pick, the
    // item would have been started again and the count would be 2.
    EXPECT_EQ(restarts("nav-second.mkv"), 1u);

    // The user picks the entry playing now: acted on, not taken for the launcher's echo.
    model->currentPlayListItemIndex.set(1);
    ASSERT_TRUE(waitFor([&] { return restarts("nav-second.mkv") == 2; }));

    // Nothing to do: -1, an index beyond the list, an entry whose library item is gone.
    model->currentPlayListItemIndex.set(-1);
    model->currentPlayListItemIndex.set(7);
    // Index 0 is still within the playlist, but its library row is now deleted, so the lookup
    // finds nothing to start.
    ASSERT_TRUE(LocalDBManager::shared().deleteMediaItems(std::vector<UUID>{first.id}));
    model->currentPlayListItemIndex.set(0);
    MainLoop::runFor(1.5);
    // The one start counted here is the launch at the top of the test; none of the three picks
    // added another.
    EXPECT_EQ(restarts("nav-first.mkv"), 1u);
    EXPECT_EQ(model->url.get()->lastPathComponent(), "nav-second.mkv");
}

TEST_F(Navigation, ACloudVersionRestartsTheFileOfTheSameNameOrElseTheLibraryItem) {
    auto item = stored("nav-version.mkv");
    std::vector<PlaylistPlayableMediaItem> playlist{PlaylistPlayableMediaItem::fromMediaItem(item)};
    launcher().startPlayMediaItem(from, false, item, playlist, std::nullopt);
    ASSERT_TRUE(playing("nav-version.mkv"));
    auto options = launcher().currentCXOptions.lock();
    CloudDriveMediaSource chosen("M3U8_AUTO_720", std::nullopt, "720", std::nullopt, std::nullopt,
                                 CloudDriveStatus::finished, CloudDriveMediaSourceDrive::aliyun, std::nullopt,
                                 false);

    // Played from the library list: the library item restarts with the chosen source.
    launcher().chnagePlayVersion(std::make_shared<CloudDriveVersion>(chosen));
    // The first start counts as 1, so 2 means that the chosen version caused a single restart.
    ASSERT_TRUE(waitFor([&] { return restarts("nav-version.mkv") == 2; }));

    // Played from a folder listing: the file whose name is the library item's restarts, through
    // the folder's provider.
    video("nav-other.mkv");
    auto files = std::vector<std::shared_ptr<FileObject>>{
        std::make_shared<FileObject>(std::nullopt, "nav-other.mkv", "/nav-other.mkv"),
        std::make_shared<FileObject>(std::nullopt, "nav-version.mkv", "/nav-version.mkv")};
    KZPlayerViewModel::ListItems listed;
    for (auto& f : files)
        listed.push_back(std::make_shared<FileObjectListItem>(f));
    // With -1 the launcher is not waiting for any index of its own to come back, so the folder
    // half begins from a known state.
    launcher().launcherSetPlayIndex = -1;
    model->playlistItems.set(listed);
    // Provider, account and folder are set together, so the options now describe a file played
    // from a folder. The version chosen in the first half is cleared, so that choosing it again
    // starts from no selection.
    options->fileProvider = LocalFileProvider::makeForDocuments();
    options->fileSourceProvider = account;
    options->fileSource = source;
    options->selectedCloudMediaSource.reset();
    launcher().chnagePlayVersion(std::make_shared<CloudDriveVersion>(chosen));
    ASSERT_TRUE(waitFor([&] { return restarts("nav-version.mkv") == 3; }));
    EXPECT_EQ(restarts("nav-other.mkv"), 0u);
    // The file is second in the new list, while the library playlist had it at index 0. Reading 1
    // here shows that the index was found in the folder's list.
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 1) << "the restart published the file's place";

    // And a pick in that list restarts the other file.
    model->currentPlayListItemIndex.set(0);
    ASSERT_TRUE(playing("nav-other.mkv"));
}

TEST_F(Navigation, TrackChoicesAndAManualPauseReachTheOptions) {
    auto item = stored("nav-tracks.mkv");
    launcher().startPlayMediaItem(from, false, item, {}, std::nullopt);
    ASSERT_TRUE(playing("nav-tracks.mkv"));
    auto options = launcher().currentCXOptions.lock();
    ASSERT_TRUE(waitFor([&] { return layerOf(model) && layerOf(model)->player()->isReadyToPlay(); }));
    auto audio = layerOf(model)->player()->stream(AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(audio.size(), 2u);

    model->currentSelectedAudioTrack.set(
        SelectedAudioTrack{1, std::dynamic_pointer_cast<KZMediaStream>(audio[1])});
    // The track is chosen by an index that counts from zero but remembered by a number that counts
    // from one: audio index 1 is kept as 2, and subtitle index 0 below as 1.
    EXPECT_EQ(options->playableMediaItem->lastLoadAudioIndex, 2);
    SelectedSubtitleTrack subtitle;
    subtitle.internalSubIndex = 0;
    model->currentSelectedSubtitleTrack.set(subtitle);
    ASSERT_TRUE(options->playableMediaItem->lastLoadMainSubtitle);
    EXPECT_EQ(options->playableMediaItem->lastLoadMainSubtitle->internalId, 1);

    // The library keeps them for the next launch.
    ASSERT_TRUE(waitFor([&] {
        auto back = LocalDBManager::shared().fetchMediaItem(item.id, false);
        return back.ok() && *back && (*back)->lastAudioIndex == 2;
    }));

    // The core's own length of the item is what the fraction is taken of.
    ASSERT_TRUE(waitFor([&] { return options->playableMediaItem->duration.value_or(0) > 0; }));
    // The length is copied so that the pause position and the expected fraction rest on the same
    // number.
    double duration = *options->playableMediaItem->duration;
    model->manualPauseTime.set(-1);
    MainLoop::runFor(0.3);
    // Reads the progress from the library and not from the options. A failed read gives -1, which
    // cannot be mistaken for a stored progress of 0.
    auto progress = [&] {
        auto back = LocalDBManager::shared().fetchMediaItem(item.id, false);
        return back.ok() && *back ? (*back)->progress : -1.0;
    };
    EXPECT_DOUBLE_EQ(progress(), 0.0) << "-1 is no pause";
    // The stored progress is the pause time divided by the length: for a length of 60 s, a pause
    // at 24 s is stored as 0.4.
    model->manualPauseTime.set(duration * 0.4);
    ASSERT_TRUE(waitFor([&] { return std::abs(progress() - 0.4) < 1e-6; }));
}

TEST_F(Navigation, RotationRequestsReachTheWindowSceneOnRecentSystemsOnly) {
    auto item = stored("nav-rotate.mkv");
    launcher().startPlayMediaItem(from, false, item, {}, std::nullopt);
    ASSERT_TRUE(playing("nav-rotate.mkv"));
    auto nav = std::dynamic_pointer_cast<UINavigationController>(model->wrappedNavigationController.lock());
    ASSERT_TRUE(nav && nav->topViewController());
    // The handler accepts any size asked for. The scene starts taller than wide, so a turn to
    // landscape shows up as width exceeding height.
    scene->resizeHandler = [](CGSize) { return true; };
    ASSERT_LT(scene->size().width, scene->size().height);

    // Publishing false is no request, so the count of orientation updates stays at 0.
    model->manuallyChangeToLandscape.set(false);
    MainLoop::drain();
    EXPECT_EQ(nav->supportedOrientationsUpdateCount(), 0);

    // The same request that works below is made here with system version 15, and neither the
    // controller nor the scene reacts.
    UIDevice::current().systemMajorVersion = 15;
    model->manuallyChangeToLandscape.set(true);
    MainLoop::drain();
    EXPECT_EQ(nav->supportedOrientationsUpdateCount(), 0);
    EXPECT_LT(scene->size().width, scene->size().height);

    UIDevice::current().systemMajorVersion = UIDevice::currentSystemMajor;
    model->manuallyChangeToLandscape.set(true);
    EXPECT_EQ(nav->supportedOrientationsUpdateCount(), 0) << "delivered on the main run loop, not at once";
    ASSERT_TRUE(waitFor([&] { return scene->size().width > scene->size().height; }));
    // Both the navigation controller and the controller on top of it are told once that their
    // orientations changed. The earlier requests left no trace in either count.
    EXPECT_EQ(nav->supportedOrientationsUpdateCount(), 1);
    EXPECT_EQ(nav->topViewController()->supportedOrientationsUpdateCount(), 1);

    model->manuallyChangeToPortrait.set(true);
    ASSERT_TRUE(waitFor([&] { return scene->size().width < scene->size().height; }));
    // Turning back to portrait is a request of its own and adds one more update, from 1 to 2.
    EXPECT_EQ(nav->supportedOrientationsUpdateCount(), 2);
}

} // namespace
