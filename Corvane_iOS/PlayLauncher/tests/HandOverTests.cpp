// Handing a resolved item to the open core screen: what the view model shows, which versions
// it offers; and the cellular prompt, driven by the network detector over a path double.

#include "Corvane_iOS/App/Foundation/tests/NetworkDetectorDouble.h"
#include "Corvane_iOS/PlayLauncher/PlayerListItems.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Platform/Network/NWPathSource.h"
#include "tests/support/MediaFixtures.h"

namespace {

using T = FileSourceProviderType;

// openScreen() brings up the core screen through a media-server entry and keeps its view model and
// options; handOver() then passes a CoreLaunch to launchWith2_0() and waits until the model shows
// its url. Tests put versions on the shared `options` before handing over, and afterwards read the
// model and the launcher's index markers. openScreen() has to come first, since handOver() reads
// `model`.
class HandOver : public LauncherTest {
protected:
    // An owning reference, while the launcher's is weak, so the model can still be used after its
    // screen has closed. Each openScreen() replaces it.
    std::shared_ptr<KZPlayerViewModel> model;
    std::shared_ptr<CXOptions> options;

    // The core screen as an entry opens it, before any item is known.
    void openScreen() {
        MediaServerItem item;
        item.id = "screen";
        launcher().startPlayMediaServerItem(from, false, item, std::nullopt, nullptr, nullptr, {});
        ASSERT_TRUE(waitFor([&] { return coreScreenUp() && launcher().playViewModel.lock(); }));
        model = launcher().playViewModel.lock();
        options = launcher().currentCXOptions.lock();
        ASSERT_TRUE(options);
    }
    static std::string fixture() {
        FixtureSpec fixture;
        fixture.name = "handover";
        fixture.duration = 4;
        fixture.audio = {AudioTrackSpec()};
        return MediaFixtures::path(fixture);
    }
    PlayableMediaItem localItem() {
        PlayableMediaItem item(URL::fileURLWithPath(fixture()));
        // Differs from the title so that a test can tell which of the two reached which field.
        item.subtitleSearchName = "Search Name";
        item.title = "Shown title";
        return item;
    }
    // Hands `launch` over and waits until the view model shows its url.
    void handOver(CoreLaunch launch) {
        // Copied before `launch` is moved from on the next line.
        auto url = launch.item.url.absoluteString();
        launcher().launchWith2_0(from, std::move(launch));
        // The url is the only signal waited for. Handing over the url already shown would satisfy
        // this at once, so tests that hand over several items add a different fragment to each.
        ASSERT_TRUE(waitFor([&] { return model->url.get() && model->url.get()->absoluteString() == url; }));
    }
    // The id also serves as the name and as the last part of the url.
    static CloudDriveMediaSource source(const std::string& id, bool original = false) {
        CloudDriveMediaSource s(id, URL::string("https://drive.invalid/" + id), id, std::nullopt,
                                std::nullopt, CloudDriveStatus::finished, CloudDriveMediaSourceDrive::aliyun,
                                std::nullopt, false);
        s.isOriginal = original;
        return s;
    }
};

TEST_F(HandOver, ViewModelShowsTheItemItsPlaceAndItsDetails) {
    openScreen();
    auto item = localItem();
    item.introTime = 12.0;
    item.endCreditTime = 1300.0;
    item.overview = "About";
    item.backdropImage = URL::string("https://img.invalid/b.jpg");
    CoreLaunch launch(item);
    // Counts from zero, so 1 means "b.mkv" in the list below.
    launch.index = 1;
    launch.list = {
        std::make_shared<FileObjectListItem>(std::make_shared<FileObject>(std::nullopt, "a.mkv", "/a.mkv")),
        std::make_shared<FileObjectListItem>(std::make_shared<FileObject>(std::nullopt, "b.mkv", "/b.mkv"))};
    launch.sameFolderSubtitleList = {"/subs/b.srt"};
    handOver(std::move(launch));
    EXPECT_EQ(model->title.get(), "Shown title") << "the title as the library shows it, not the search name";
    EXPECT_EQ(model->searchText.get(), "Search Name");
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 1);
    EXPECT_EQ(launcher().launcherSetPlayIndex, -1) << "the launcher's own index came back and was let go";
    EXPECT_EQ(model->playlistItems.get().size(), 2u);
    EXPECT_EQ(model->mediaItemIntroTime, 12.0);
    EXPECT_EQ(model->mediaItemEndCreditTime, 1300.0);
    EXPECT_EQ(model->overview.get(), std::optional<std::string>("About"));
    EXPECT_EQ(model->posterImage.get()->absoluteString(), "https://img.invalid/b.jpg");
    ASSERT_TRUE(options->playableMediaItem);
    EXPECT_EQ(options->sameFolderSubtitleList, std::vector<std::string>{"/subs/b.srt"});
    // The screen really opens the published item with these options.
    ASSERT_TRUE(waitFor([&] { return layerOf(model) && layerOf(model)->player()->isReadyToPlay(); }));
    // Compares pointers: the layer must use the very options object the launcher made, not an
    // equal copy.
    EXPECT_EQ(layerOf(model)->options(), options);
}

TEST_F(HandOver, VersionsArePublishedOnlyForDrivesThatOfferThem) {
    openScreen();
    options->cloudMediaSourceList = {source("Original", true), source("M3U8_AUTO_720")};
    // Built separately from the listed one, so it can only be matched by its contents. It is
    // second in the list, hence the version index 1 below.
    options->selectedCloudMediaSource = source("M3U8_AUTO_720");
    auto item = localItem();
    item.fileSourceType = T::AliyunDrive;
    handOver(CoreLaunch(item));
    EXPECT_EQ(model->playItemVersions.get().size(), 2u);
    EXPECT_EQ(model->currentPlayListItemVersionIndex.get(), 1);
    EXPECT_EQ(launcher().launcherSetPlayVersionIndex, -1) << "the launcher's own version index came back";

    // A Baidu item publishes none, even with sources held, and the previous versions go.
    auto baidu = localItem();
    // The fragment changes the url that handOver() waits for, while the path still leads to the
    // same clip.
    baidu.url = *URL::string(baidu.url.absoluteString() + "#baidu");
    baidu.fileSourceType = T::BaiduDrive;
    handOver(CoreLaunch(baidu));
    EXPECT_TRUE(model->playItemVersions.get().empty());
    EXPECT_EQ(model->currentPlayListItemVersionIndex.get(), -1);
    // The two indexes part here: the model shows -1 because nothing is published, while the
    // launcher's marker is 1, the place of "M3U8_AUTO_720" among the sources still held.
    EXPECT_EQ(launcher().launcherSetPlayVersionIndex, 1) << "the marker still names the held source";

    // No sources at all.
    options->cloudMediaSourceList.clear();
    options->selectedCloudMediaSource.reset();
    auto plain = localItem();
    plain.url = *URL::string(plain.url.absoluteString() + "#plain");
    handOver(CoreLaunch(plain));
    EXPECT_EQ(launcher().launcherSetPlayVersionIndex, -1);

    // A media-server version without an id matches the first listed one without an id.
    MediaServerMediaSource named;
    named.id = "v1";
    // The ids are "v1", none, none. A selection without an id matches places 1 and 2, and the
    // first of them is expected.
    options->mediaServerMediaSourceList = {named, MediaServerMediaSource(), MediaServerMediaSource()};
    options->selectedMediaServerMediaSource = MediaServerMediaSource();
    auto server = localItem();
    server.url = *URL::string(server.url.absoluteString() + "#server");
    handOver(CoreLaunch(server));
    EXPECT_EQ(model->currentPlayListItemVersionIndex.get(), 1);
    EXPECT_EQ(model->playItemVersions.get().size(), 3u);
    EXPECT_EQ(model->playItemVersions.get()[0]->versionType(), KZPlayerItemVersionType::mediaServer);
}

TEST_F(HandOver, CloudDriveResourceFlagFollowsTheSourceKind) {
    openScreen();
    // An item with no source kind counts as a cloud resource, just like WebDAV; of the kinds
    // tried, only Local and SMB don't.
    const std::pair<std::optional<T>, bool> cases[] = {
        {T::WebDAV, true}, {std::nullopt, true}, {T::Local, false}, {T::SMB, false}, {T::AliyunDrive, true}};
    int n = 0;
    for (auto& [kind, cloud] : cases) {
        auto item = localItem();
        // Numbers the urls "#1" to "#5", so each handover waits for its own item; `n` also names
        // the case in a failure message.
        item.url = *URL::string(item.url.absoluteString() + "#" + std::to_string(++n));
        item.fileSourceType = kind;
        handOver(CoreLaunch(item));
        EXPECT_EQ(model->playingCloudDriveResource, cloud) << n;
    }
}

TEST_F(HandOver, CellularPromptPausesAsksAndWifiResumes) {
    NetworkDetectorDouble network;
    // Makes the launcher read the network state from the double, so that push() decides what it
    // sees.
    launcher().networkStatus = [&] { return network.detector->storedStatusType(); };
    MainLoop::runFor(0.2);
    struct Case {
        std::optional<T> kind;
        std::optional<bool> setting;
        bool asks;
    };
    // SMB asks while the setting is unset, so the prompt is on by default; Local doesn't ask under
    // the same setting; WebDAV stays quiet because the setting is false.
    const Case cases[] = {
        {T::SMB, std::nullopt, true}, {T::Local, std::nullopt, false}, {T::WebDAV, false, false}};
    for (auto& c : cases) {
        if (c.setting)
            CXDefaults::set(*c.setting, "enableCellularSwitchoverAlert");
        else
            CXDefaults::set(std::nullopt, "enableCellularSwitchoverAlert");
        openScreen();
        auto item = localItem();
        item.fileSourceType = c.kind;
        handOver(CoreLaunch(item));
        ASSERT_TRUE(
            waitFor([&] { return layerOf(model) && layerOf(model)->player()->isReadyToPlay(); }));
        // Playback must be running before the network changes, or the "paused" check below would
        // prove nothing.
        ASSERT_TRUE(waitFor([&] { return layerOf(model)->player()->isPlaying(); }));

        network.push(NWInterface::InterfaceType::cellular);
        std::string message = localized("Alert.UseCellularData.Message");
        if (!c.asks) {
            // There is no event to wait for when nothing should happen, so the loop runs for a
            // while before the absence is checked.
            MainLoop::runFor(0.5);
            EXPECT_FALSE(alertShowing(message));
            EXPECT_FALSE(launcher().cellularAlert);
            EXPECT_TRUE(layerOf(model)->player()->isPlaying());
        } else {
            ASSERT_TRUE(waitFor([&] { return alertShowing(message); }));
            auto alert = CXAlert::shared();
            EXPECT_EQ(alert->titleLabel->text(), localized("Alert.Title.Warning"));
            EXPECT_EQ(alert->confirmBtn->currentTitle(), localized("Alert.UseCellularData.Button"));
            EXPECT_FALSE(alert->cancelBtn->isHidden());
            EXPECT_EQ(launcher().cellularAlert, alert);
            EXPECT_TRUE(waitFor([&] { return !layerOf(model)->player()->isPlaying(); })) << "paused";
            // Back on Wi-Fi: the prompt goes and playback resumes.
            network.push(NWInterface::InterfaceType::wifi);
            // The launcher lets go of its alert when the prompt ends, so an empty pointer marks
            // the end of the first round before the second push.
            ASSERT_TRUE(waitFor([&] { return !launcher().cellularAlert; }));
            EXPECT_TRUE(waitFor([&] { return layerOf(model)->player()->isPlaying(); }));
            // Cellular again, and Cancel closes the player.
            network.push(NWInterface::InterfaceType::cellular);
            // Waits for the message and for the launcher's own reference, so that Cancel is tapped
            // on a prompt the launcher is tracking.
            ASSERT_TRUE(waitFor([&] { return alertShowing(message) && launcher().cellularAlert; }));
            tap(*CXAlert::shared()->cancelBtn);
            EXPECT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
            EXPECT_FALSE(launcher().cellularAlert);
        }
        // Puts the network back on Wi-Fi so that the push to cellular in the next case is a change
        // again.
        network.push(NWInterface::InterfaceType::wifi);
        // Needed for the cases that don't ask, where the player is still open; after Cancel it has
        // already closed, and the wait below is met at once.
        model->dismissPlayer();
        ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
        MainLoop::runFor(0.3);
    }
}

} // namespace
