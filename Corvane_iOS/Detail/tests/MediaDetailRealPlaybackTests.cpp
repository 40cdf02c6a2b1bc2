// Play on the page through the real launcher and player core: a generated clip in the app's
// documents, stored as a two-file movie, plays the chosen version with the movie's versions.
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"

#include "Corvane_iOS/Detail/MediaDetailVC.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/seed/HomeLibrarySeed.h"

#include <cstdlib>

namespace {

// Plays a real clip end to end: the fixture writes a file to disk and stores a movie record for
// it, and the test opens the page on the first of two such files, chooses the second and taps
// play. It then reads the launcher's current options and waits for a first frame. Both records
// must be stored before the tile is fetched and the page pushed.
class DetailRealPlayback : public LauncherTest {
protected:
    MediaItem stored(const FileSource& source, const std::string& name) {
        const std::string documents = FileManager::defaultManager().documentsDirectory();
        // Three seconds at 25 frames a second give 75 frames. The -y flag overwrites a clip left
        // by an earlier run, and -nostdin keeps ffmpeg from waiting on input. The quotes let the
        // documents path contain spaces.
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x180:rate=25 -t 3 "
                                    "-pix_fmt yuv420p '" + documents + "/" + name + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        MediaItem item;
        item.path = "/" + name;
        item.realPath = documents + "/" + name;
        item.fileName = name;
        item.fileParent = "/";
        item.fileSourceID = source.id;
        item.fileSourceProviderID = source.providerId;
        item.fileSourceProviderType = FileSourceProviderType::Local;
        item.type = MediaType::Movie;
        MediaItemMovieInfo movie;
        // Both files get the same movie id and name, and the test relies on the page listing them
        // as two sources of one movie.
        movie.tmdbID = 11;
        movie.name = "Test Pattern";
        item.movieInfo = movie;
        auto& store = LocalDBManager::shared();
        EXPECT_TRUE(store.saveNewMediaItem(item, std::nullopt, std::nullopt, true).ok());
        auto back = store.fetchMediaItemAtPath(source.id, item.path);
        EXPECT_TRUE(back.ok() && *back);
        // The stored record is returned because the test needs its id. ASSERT macros cannot be
        // used in a function that returns a value, so a failed read is recorded and the unsaved
        // item is handed back.
        return back.ok() && *back ? **back : item;
    }
};

TEST_F(DetailRealPlayback, PlayOnThePageStartsTheChosenVersionInThePlayer) {
    auto& store = LocalDBManager::shared();
    // The store is shared, so it is emptied first; records left in it could change the count of
    // two sources.
    ASSERT_TRUE(emptyStore(store));
    registerMediaDetailInterfaceFiles();
    const std::string documents = FileManager::defaultManager().documentsDirectory();
    auto account = store.addFileSourceProvider(FileSourceProviderType::Local, "This Device", documents, std::nullopt);
    ASSERT_TRUE(account.ok());
    auto source = store.addFileSource("Documents", documents, *account, std::nullopt);
    ASSERT_TRUE(source.ok());
    auto first = stored(*source, "pattern-a.mp4");
    auto second = stored(*source, "pattern-b.mp4");
    auto tile = store.fetchDisplayMediaItem(first.id, false, MediaType::TVEpisode);

    auto page = std::dynamic_pointer_cast<MediaDetailVC>(UIStoryboard::named("Home")->instantiateViewController("MediaDetailVC"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(tile.ok() && *tile);
    page->displayMediaItem = **tile;
    rootNav->pushViewController(page, false);
    ASSERT_TRUE(waitFor([&] { return page->completedRefreshCount() > 0 && page->pendingLoadCount() == 0; }));
    ASSERT_TRUE(page->displayMediaItemDetail && page->displayMediaItemDetail->movieMediaItem);
    ASSERT_EQ(page->displayMediaItemDetail->movieMediaItem->relatedMediaItemSources.size(), 2u);
    MediaItemSource chosen;
    chosen.mediaItemId = second.id;
    page->selectMediaItemSource(chosen);
    // Opening the page already counted one refresh, so only a count above 1 shows that the choice
    // was followed by another.
    ASSERT_TRUE(waitFor([&] { return page->completedRefreshCount() > 1; }));

    tap(*page->playBtn.lock());
    auto model = waitForPlayingModel();
    ASSERT_TRUE(model);
    auto options = launcher().currentCXOptions.lock();
    ASSERT_TRUE(options && options->playableMediaItem);
    EXPECT_EQ(options->playableMediaItem->relatedMediaItemSources.size(), 2u);
    // The page was opened on pattern-a.mp4, so finding pattern-b.mp4 here proves that the choice
    // reached the launcher.
    EXPECT_NE(options->playableMediaItem->url.path().find("pattern-b.mp4"), std::string::npos);
    ASSERT_TRUE(waitFor([] { return FirstFrameStamp::latest() && FirstFrameStamp::latest()->first(); }))
        << "the player showed no frame of the clip";
    // The player has to be gone before the page under it is popped; the last drain runs what is
    // still queued while the fixture exists.
    model->dismissPlayer();
    ASSERT_TRUE(waitFor([&] { return !rootNav->presentedViewController(); }));
    rootNav->popViewController(false);
    MainLoop::drain();
}

} // namespace
