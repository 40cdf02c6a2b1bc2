// A tapped video reaches the launcher with the folder's name-ordered videos and the subtitles
// the engine takes; a browser popped meanwhile gets nothing.
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UILabel.h"
#include "tests/support/InMemoryFileProvider.h"

namespace {

// The folder holds three videos, two subtitles for one of them and a text file. They are created
// with b before a, so an order by date and an order by name give different lists and a test can
// tell which one was used.
class OpeningFiles : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        registerAppInterfaceFiles();
        VideoPlayerVC::registerInterfaceFile();
        CXDefaults::set(false, "use2_0Core"); // the classic screen, whose controller shows what was handed over
        CXDefaults::set(0, "fileSortType");   // displayed by date: the play list is still by name
        file("b.mkv", 10, 1);
        file("a.mkv", 10, 2);
        file("c.mp4", 10, 3);
        file("a.srt", 10, 4);
        file("a.sub", 10, 5);
        file("notes.txt", 10, 6);
    }
    void TearDown() override {
        // The player is presented over the navigation, so it is dismissed and the main loop
        // drained before the base fixture takes the rest down.
        if (navigation && navigation->presentedViewController()) navigation->dismiss(false);
        MainLoop::drain();
        BrowserTest::TearDown();
    }
    // The player screen once its controller is loading the handed-over file.
    std::shared_ptr<VideoPlayerVC> handedOver(FilesBrowserVC& screen) {
        // Returns null when no player has a current item after 600 steps, which is 30 s of host
        // time. Each check looks the player up afresh, so the last one before the return decides
        // both the result and the pointer handed back.
        std::shared_ptr<VideoPlayerVC> player;
        auto arrived = [&] {
            player = std::dynamic_pointer_cast<VideoPlayerVC>(screen.presentedViewController());
            return player && player->playerManager()->currentPlayableMediaItem;
        };
        // The resolution runs on real threads; the presentation's animation on the host's clock.
        for (int step = 0; step < 600 && !arrived(); ++step) {
            MainLoop::runUntil(arrived, 0.05);
            host.advance(0.05);
        }
        return arrived() ? player : nullptr;
    }
    // Searches the files that the browser shows; a file hidden by a filter or missing gives null.
    std::shared_ptr<FileObject> named(FilesBrowserVC& screen, const std::string& name) {
        for (const auto& item : screen.fileObjects)
            if (item->name() == name) return item;
        return nullptr;
    }
};

// Keeps what follows the last slash. A path without one comes back whole: rfind then gives npos,
// and adding 1 wraps it to 0.
std::vector<std::string> lastComponents(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths)
        out.push_back(path.substr(path.rfind('/') + 1));
    return out;
}

TEST_F(OpeningFiles, AVideoGoesToTheLauncherWithTheFoldersVideosAndEverySubtitleOnTheMpvEngine) {
    auto screen = open(storeLocalSource());
    // Secures the premise of the test: the screen shows b.mkv first, so the play list beginning
    // with a.mkv below cannot be a copy of the shown order.
    ASSERT_EQ(screen->fileObjects.front()->name(), "b.mkv");
    screen->playFileObject(named(*screen, "b.mkv"));
    auto player = handedOver(*screen);
    ASSERT_TRUE(player);
    auto& manager = *player->playerManager();
    EXPECT_EQ(manager.currentPlayableMediaItem->url.path(), (root / "b.mkv").string());
    EXPECT_EQ(names(manager.playableFileObjectList), (std::vector<std::string>{"a.mkv", "b.mkv", "c.mp4"}));
    EXPECT_EQ(player->playlistPopoverVC()->selectedFileName, "b.mkv");
    ASSERT_TRUE(manager.fileSource);
    EXPECT_EQ(manager.fileSource->name, "Tree");
    // Both pointers are brought to the same base type to compare them: the player must use the
    // browser's own provider, not a second one for the same account.
    EXPECT_EQ(std::static_pointer_cast<FileProviderBasic>(manager.fileProvider),
              std::static_pointer_cast<FileProviderBasic>(screen->fileProvider));
    // Local files need no copies: the subtitles of the folder are handed over as they are.
    auto subtitles = lastComponents(manager.sameFolderSubtitleList);
    // The order of the subtitles is not part of what is checked, so they are sorted first;
    // notes.txt must not be among them.
    std::sort(subtitles.begin(), subtitles.end());
    EXPECT_EQ(subtitles, (std::vector<std::string>{"a.srt", "a.sub"}));
}

TEST_F(OpeningFiles, WithATypeFilterOnlyTheShownFilesTakePart) {
    auto screen = open(storeLocalSource());
    screen->fileFilterType = FileFilterType::video;
    // The filter takes effect with a new listing, so the files are listed again before one is
    // opened.
    ASSERT_TRUE(relist(*screen));
    screen->playFileObject(named(*screen, "a.mkv"));
    auto player = handedOver(*screen);
    ASSERT_TRUE(player);
    EXPECT_EQ(names(player->playerManager()->playableFileObjectList),
              (std::vector<std::string>{"a.mkv", "b.mkv", "c.mp4"}));
    // Both subtitles are still in the folder. They are missing here because the filter hides them,
    // and the launcher receives only what is shown.
    EXPECT_TRUE(player->playerManager()->sameFolderSubtitleList.empty());
}

TEST_F(OpeningFiles, NoAddressAndNoErrorShowsTheNotExistAlert) {
    auto source = storeLocalSource();
    // A provider the address resolution does not know: it answers neither an address nor an error.
    auto provider = InMemoryFileProvider::make();
    provider->put("/Clips", true);
    provider->put("/Clips/v.mkv");
    auto clips = std::make_shared<FileObject>(std::nullopt, "Clips", "/Clips");
    clips->setType(URLFileResourceType::directory);
    auto screen = FilesBrowserVC::make(source, account, clips, false);
    // Replaced before the screen is put into the host, so its first listing already comes from
    // memory.
    screen->fileProvider = provider;
    navigation = std::make_shared<UINavigationController>(screen);
    host.setRoot(navigation);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !screen->isLoading; }, kWait));
    ASSERT_EQ(names(screen->fileObjects), std::vector<std::string>{"v.mkv"});
    auto alert = CXAlert::shared();
    // The alert is shared and may still hold a message from before; emptied, it cannot end the
    // wait below too early.
    if (alert && alert->messageLabel) alert->messageLabel->setText("");
    screen->playFileObject(screen->fileObjects[0]);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            alert = CXAlert::shared();
            return alert && alert->messageLabel &&
                   alert->messageLabel->text() == localized("Player.Playback.Failed.NotExist");
        },
        kWait));
    EXPECT_FALSE(screen->presentedViewController());
    // The shared alert outlives this test, so it is taken down here.
    alert->dismiss();
}

TEST_F(OpeningFiles, ABrowserPoppedBeforeTheAnswerShowsNothing) {
    auto screen = open(storeLocalSource());
    auto provider = InMemoryFileProvider::make();
    provider->put("/Clips", true);
    provider->put("/Clips/v.mkv");
    auto clips = std::make_shared<FileObject>(std::nullopt, "Clips", "/Clips");
    clips->setType(URLFileResourceType::directory);
    auto popped = FilesBrowserVC::make(screen->selectedFileSource, account, clips, false);
    popped->fileProvider = provider; // answers no address: a browser still in its stack would alert
    navigation->pushViewController(popped, false);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !popped->isLoading; }, kWait));
    // The test's own pointer keeps the popped browser alive, so a file can still be opened on it
    // after it has left the stack.
    navigation->popViewController(false);
    host.drain();
    auto alert = CXAlert::shared();
    if (alert && alert->messageLabel) alert->messageLabel->setText("");
    CXDefaults::set(true, "use2_0Core"); // its HUD marks the road's end
    popped->playFileObject(popped->fileObjects.at(0));
    // The HUD is also absent before it is first shown, so the work queued by the call is run
    // before the wait looks for its end.
    MainLoop::drain();
    ASSERT_TRUE(
        MainLoop::runUntil([] { return ProgressHUD::currentForm() == ProgressHUD::Form::none; }, kWait));
    alert = CXAlert::shared();
    // The whole condition is negated, so having no alert passes just as well as an alert with
    // another message.
    EXPECT_FALSE(alert && alert->messageLabel &&
                 alert->messageLabel->text() == localized("Player.Playback.Failed.NotExist"));
    EXPECT_FALSE(popped->presentedViewController());
}

TEST_F(OpeningFiles, WithoutAnAccountNothingHappens) {
    auto screen = open(storeLocalSource());
    screen->fileSourceProvider.reset();
    // Shows are counted because a HUD that came and went would leave nothing to see afterwards.
    // The core engine is chosen below as the one whose HUD would appear.
    const int shows = ProgressHUD::showCount();
    CXDefaults::set(true, "use2_0Core");
    screen->playFileObject(named(*screen, "a.mkv"));
    MainLoop::drain();
    EXPECT_EQ(ProgressHUD::showCount(), shows);
    EXPECT_FALSE(screen->presentedViewController());
}

} // namespace

namespace {

// A click on a sound file of the folder plays it, as a video's does, rather than doing nothing.
TEST_F(OpeningFiles, AClickOnASoundFileOfTheFolderPlaysIt) {
    file("song.mp3", 10, 7);
    // The capitals in the extension and the space in the name make sure that neither keeps a file
    // from being taken for sound.
    file("Track 02.FLAC", 10, 8);
    auto screen = open(storeLocalSource());
    for (const char* name : {"song.mp3", "Track 02.FLAC"}) {
        SCOPED_TRACE(name);
        // The list is ordered by date, so the row to click is searched by name.
        size_t row = 0;
        while (row < screen->fileObjects.size() && screen->fileObjects[row]->name() != name)
            ++row;
        ASSERT_LT(row, screen->fileObjects.size());
        // Goes through the row's click, where the choice by kind of file is made, and not straight
        // to playFileObject as the tests above do.
        screen->openItem(IndexPath(int(row), 0), false);
        auto player = handedOver(*screen);
        ASSERT_TRUE(player) << "the click did nothing";
        EXPECT_EQ(player->playerManager()->currentPlayableMediaItem->url.path(), (root / name).string());
        // The first player must be gone before the second round: handedOver looks at the presented
        // screen and would otherwise find the old player, with its old file, at once.
        player->playerManager()->stop(false);
        navigation->dismiss(false);
        MainLoop::drain();
        host.advance(0.5);
    }
}

} // namespace
