// The group tile: masks by position, greyscale category and playlist artwork, playlist
// thumbnails in colour, the count texts, and a category count that never lands on a tile
// filled again meanwhile.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Home/HomeMediaTypeCell.h"
#include "Corvane_iOS/Home/tests/HomeTileFixture.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <atomic>

namespace hometiles {
namespace {

using HomeGroupTile = HomeTileTest;

// Builds the expected text from the app's own localized format, so it holds in whatever language
// is loaded. A format without "%d" fails the expectation but does not stop the helper, so the npos
// check keeps replace from throwing and hands back the bare format.
std::string countText(const char* key, int64_t count) {
    std::string format = localized(key);
    auto at = format.find("%d");
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? format : format.replace(at, 2, std::to_string(count));
}

DisplayMediaItemGroup group(const std::string& name, int64_t count, std::optional<std::string> image = std::nullopt) {
    DisplayMediaItemGroup g;
    g.name = name;
    g.count = count;
    if (image) g.backgroundImage = URL::string(*image);
    return g;
}

TEST_F(HomeGroupTile, MasksFollowTheTilesPosition) {
    struct Case {
        int64_t section, index;
        int mask;
    };
    // The expected mask is (section + index) % 8 + 1. Section 0, index 7 gives 8 and index 8 wraps
    // to 1; section 7, index 14 sums to 21, remainder 5, mask 6. The rows with a section above 0
    // fail if only the index is counted.
    const std::vector<Case> cases = {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6},
                                     {0, 6, 7}, {0, 7, 8}, {0, 8, 1}, {1, 0, 2}, {7, 1, 1}, {7, 14, 6}};
    auto cell = tile<HomeMediaTypeCell>();
    ASSERT_TRUE(cell);
    for (const auto& c : cases) {
        // Section and index go in before the fill, because the mask is expected to be right as
        // soon as the setter returns.
        cell->section = c.section;
        cell->index = c.index;
        cell->setDisplayMediaItemGroup(group("Drama", 3));
        const std::string name = "ic_group_type_mask_" + std::to_string(c.mask);
        auto image = UIImage::named(name);
        // Without this check a missing asset would compare null with null, and a tile with no mask
        // would pass.
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(cell->backgroundMaskImageView.lock()->image(), image) << c.section << "/" << c.index;
    }
    // A playlist tile picks its mask the same way.
    cell->section = 1;
    cell->index = 0;
    Playlist empty;
    empty.name = "Empty";
    // Gives the playlist an empty list of entries, which is not the same as leaving the optional
    // unset.
    empty.mediaItems.emplace();
    cell->setMediaItemPlaylist(empty);
    EXPECT_EQ(cell->backgroundMaskImageView.lock()->image(), UIImage::named("ic_group_type_mask_2"));
}

TEST_F(HomeGroupTile, CategoryCountsUseTheSingleFormForOneOnly) {
    auto cell = tile<HomeMediaTypeCell>();
    ASSERT_TRUE(cell);
    struct Case {
        int64_t count;
        const char* text;
    };
    // Zero takes the plural form, so a rule such as "less than two is single" would fail on the
    // first row.
    for (const auto& c : std::vector<Case>{{0, "0 Items"}, {1, "1 Item"}, {2, "2 Items"}, {15, "15 Items"}}) {
        cell->setDisplayMediaItemGroup(group("Drama", c.count));
        EXPECT_EQ(cell->typeNameLabel.lock()->text(), "Drama");
        // Empty until the count comes back.
        EXPECT_EQ(cell->totalCountLabel.lock()->text(), "");
        EXPECT_TRUE(waitFor([&] { return cell->totalCountLabel.lock()->text() == c.text; }))
            << c.count << ": " << cell->totalCountLabel.lock()->text();
    }
}

// A hop through the global queue and back, behind the counts' hops started before it.
void afterCountHops() {
    // Each pass waits for its round trip before the next begins, so the four run one after
    // another. A count that the first trip overtakes still has the later ones in which to land.
    for (int i = 0; i < 4; ++i) {
        // The flag is shared with the queued blocks by value: if the wait times out and this
        // function returns, a block that runs later still writes to live memory.
        auto back = std::make_shared<std::atomic<bool>>(false);
        DispatchQueue::global()->async([back] { DispatchQueue::main()->async([back] { *back = true; }); });
        ASSERT_TRUE(MainLoop::runUntil([&] { return back->load(); }, kWait));
    }
}

TEST_F(HomeGroupTile, ACountReadForAnEarlierGroupNeverLandsOnTheReusedTile) {
    auto cell = tile<HomeMediaTypeCell>();
    ASSERT_TRUE(cell);
    // Refilled before the first count is back: only the latest group's count shows, whichever
    // hop comes back first.
    const std::string one = countText("Home.Title.MediaType.Count.Single", 1);
    // The order in which the two counts come back can differ from run to run, so the same refill
    // is repeated to give a wrong order many chances to show.
    for (int round = 0; round < 20; ++round) {
        cell->setDisplayMediaItemGroup(group("Drama", 7));
        cell->setDisplayMediaItemGroup(group("Action", 1));
        // Relies on each fill emptying the label at once; otherwise the "1 Item" left from the
        // round before would end this wait too early.
        ASSERT_TRUE(waitFor([&] { return !cell->totalCountLabel.lock()->text().empty(); }));
        // The right count may be the first to land. Waiting on gives the count of 7 time to arrive
        // and overwrite it, which the next check would then catch.
        afterCountHops();
        ASSERT_EQ(cell->totalCountLabel.lock()->text(), one) << round;
        ASSERT_EQ(cell->typeNameLabel.lock()->text(), "Action");
    }
    // Reused for a playlist, whose count shows at once: the category's comes back later.
    cell->setDisplayMediaItemGroup(group("Drama", 7));
    Playlist empty;
    empty.name = "Empty";
    empty.mediaItems.emplace();
    cell->setMediaItemPlaylist(empty);
    const std::string zero = "0 Items";
    // Read without running the main loop, so the playlist's count must be set inside the setter
    // itself. The same check after the hops shows that the pending category count did not replace
    // it.
    EXPECT_EQ(cell->totalCountLabel.lock()->text(), zero);
    afterCountHops();
    EXPECT_EQ(cell->totalCountLabel.lock()->text(), zero);
    EXPECT_EQ(cell->typeNameLabel.lock()->text(), "Empty");

    // The count's hop holds the tile weakly: a tile let go is gone at once, and its count then
    // finds nothing to land on.
    std::weak_ptr<HomeMediaTypeCell> gone = cell;
    cell->setDisplayMediaItemGroup(group("Drama", 7));
    // The main loop does not run between the fill and this reset, so the count has not been
    // delivered yet. A strong reference held by its hop would keep the tile alive and fail the
    // expiry check.
    cell.reset();
    EXPECT_TRUE(gone.expired());
    afterCountHops();
}

TEST_F(HomeGroupTile, CategoryPicturesAreGreyAtTheChosenSize) {
    struct Case {
        bool small;
        std::string asked;
    };
    for (const auto& c : std::vector<Case>{{false, "/t/p/original/group.jpg"}, {true, "/t/p/w400/group.jpg"}}) {
        SCOPED_TRACE(c.asked);
        // Memory and disk are both emptied, since a picture cached earlier would be shown without
        // a request and the count of requests below would not rise.
        ImageDownloader::shared().clearMemoryCache();
        std::filesystem::remove_all(FileManager::defaultManager().cachesDirectory() + "/com.lumora.ImageCache");
        auto cell = tile<HomeMediaTypeCell>();
        ASSERT_TRUE(cell);
        cell->showSmallImage = c.small;
        const size_t before = routes->asked().size();
        cell->setDisplayMediaItemGroup(group("Drama", 2, "/group.jpg"));
        auto picture = cell->backgroundImageView.lock();
        ASSERT_TRUE(waitFor([&] { return picture->image() != nullptr; }));
        auto c0 = centre(picture);
        ASSERT_TRUE(c0);
        // Equal channels alone do not prove the right conversion: copying red into all three would
        // be grey too. Orange (255, 165, 0) has a luma of about 0.299 + 0.380 = 0.679, while its
        // red is 1.0, far outside the tolerance of 0.06.
        EXPECT_TRUE(isGrey(*c0)) << c0->red << " " << c0->green << " " << c0->blue;
        // Orange's luma, not its red.
        EXPECT_NEAR(c0->red, 0.299 + 0.587 * 165 / 255.0, 0.06);
        auto asked = routes->asked();
        // One fill makes exactly one request, counted from before the fill because the log of
        // routes keeps growing.
        ASSERT_EQ(asked.size(), before + 1);
        EXPECT_EQ(asked.back(), c.asked);
    }
    // Without a picture the mask lies over nothing.
    auto bare = tile<HomeMediaTypeCell>();
    ASSERT_TRUE(bare);
    const size_t before = routes->asked().size();
    bare->setDisplayMediaItemGroup(group("Comedy", 1));
    // Nothing is expected to happen here, so the test gives a stray download time to start before
    // it checks that none did.
    settle();
    EXPECT_FALSE(bare->backgroundImageView.lock()->image());
    EXPECT_TRUE(bare->backgroundMaskImageView.lock()->image());
    EXPECT_EQ(routes->asked().size(), before);
}

class HomePlaylistTile : public HomeTileTest {
protected:
    // A stored playlist holding these seeded files, read back with its entries.
    Playlist storedPlaylist(const std::string& name, const std::vector<std::string>& fileNames) {
        auto added = manager->addPlaylist(name);
        EXPECT_TRUE(added.ok() && added.value());
        std::vector<DisplayMediaItem> tiles;
        // The tiles keep the order of the names given, which the tests rely on when they take the
        // front or back entry as a particular file.
        for (const auto& file : fileNames) tiles.push_back(recentlyPlayed(file, 0.1));
        // An add of nothing stores nothing and says so: an empty playlist is one never added to.
        EXPECT_EQ(manager->addToPlaylist(tiles, **added), !tiles.empty());
        auto read = manager->fetchPlaylist((*added)->id);
        EXPECT_TRUE(read.ok() && read.value() && read.value()->mediaItems);
        // A helper that returns a value cannot use the ASSERT macros, so a failed read is reported
        // above and a blank playlist is returned in its place.
        return read.ok() && read.value() ? **read : Playlist{};
    }
};

TEST_F(HomePlaylistTile, TheFirstBackdropShowsGreyAndTheCountFollowsTheSortSettings) {
    Playlist list = storedPlaylist("Weekend", {"Heat2.mkv", "holiday.mp4"});
    ASSERT_EQ(list.mediaItems->size(), 2u);
    // Only this copy in memory changes, not the stored playlist. With the sole backdrop on the
    // last entry, the tile has to look past the first one to find it.
    for (auto& entry : *list.mediaItems) entry.backdropImage.reset();
    list.mediaItems->back().backdropImage = URL::string("/list.jpg");
    auto cell = tile<HomeMediaTypeCell>();
    ASSERT_TRUE(cell);
    cell->showSmallImage = false;
    cell->setMediaItemPlaylist(list);
    EXPECT_EQ(cell->typeNameLabel.lock()->text(), "Weekend");
    // The same query with the current sort settings must give two entries, which ties the literal
    // 2 in the expected count text to what the manager returns.
    auto expected = manager->displayMediaItems(list, CXSettings::mediaSortType(), CXSettings::mediaSortOrderType());
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->size(), 2u);
    EXPECT_EQ(cell->totalCountLabel.lock()->text(), countText("Home.Title.MediaType.Count.Multiple", 2));
    auto picture = cell->backgroundImageView.lock();
    ASSERT_TRUE(waitFor([&] { return picture->image() != nullptr; }));
    auto c = centre(picture);
    ASSERT_TRUE(c);
    EXPECT_TRUE(isGrey(*c));
    EXPECT_NEAR(c->red, 0.299 + 0.587, 0.06); // yellow's luma
    EXPECT_EQ(routes->asked().back(), "/t/p/original/list.jpg");
}

TEST_F(HomePlaylistTile, WithoutBackdropsAVideosThumbnailShowsInColour) {
    Playlist list = storedPlaylist("Clips", {"Heat2.mkv", "holiday.mp4"});
    for (auto& entry : *list.mediaItems) entry.backdropImage.reset();
    // Only the video's file has a thumbnail; the movie's entry comes first and has none.
    const auto& video = list.mediaItems->back();
    ASSERT_TRUE(video.mediaItemPath);
    // Cached under the entry's own path and cloud file ID before the tile is filled, so the
    // picture can come from the cache. The unchanged request count below confirms that nothing was
    // downloaded.
    cacheThumbnail(*video.mediaItemPath, video.cloudDriveFileID, "green");
    auto cell = tile<HomeMediaTypeCell>();
    ASSERT_TRUE(cell);
    const size_t before = routes->asked().size();
    cell->setMediaItemPlaylist(list);
    EXPECT_TRUE(showsColour(cell->backgroundImageView.lock(), kGreen));
    settle();
    EXPECT_EQ(routes->asked().size(), before);

    // An empty playlist: no picture, count 0.
    auto empty = storedPlaylist("Nothing", {});
    ASSERT_TRUE(empty.mediaItems && empty.mediaItems->empty());
    cell->setMediaItemPlaylist(empty);
    // Checked straight after the setter, with no wait: the green thumbnail of the previous
    // playlist must be cleared during the fill, or a reused tile would show another list's
    // picture.
    EXPECT_FALSE(cell->backgroundImageView.lock()->image());
    EXPECT_EQ(cell->totalCountLabel.lock()->text(), "0 Items");

    // None keeps name and count, clears the picture and recomputes the mask.
    cell->setMediaItemPlaylist(list);
    cell->index = 3;
    cell->setMediaItemPlaylist(std::nullopt);
    EXPECT_EQ(cell->typeNameLabel.lock()->text(), "Clips");
    EXPECT_EQ(cell->totalCountLabel.lock()->text(), countText("Home.Title.MediaType.Count.Multiple", 2));
    EXPECT_FALSE(cell->backgroundImageView.lock()->image());
    EXPECT_EQ(cell->backgroundMaskImageView.lock()->image(), UIImage::named("ic_group_type_mask_4"));
}

TEST_F(HomePlaylistTile, Screenshot) {
    auto root = screen->view();
    root->setBackgroundColor(UIColor::systemBackground());
    Playlist list = storedPlaylist("Weekend", {"Heat2.mkv", "holiday.mp4"});
    for (auto& entry : *list.mediaItems) entry.backdropImage.reset();
    list.mediaItems->front().backdropImage = URL::string("/list.jpg");
    Playlist clips = storedPlaylist("Clips", {"holiday.mp4"});
    for (auto& entry : *clips.mediaItems) entry.backdropImage.reset();
    cacheThumbnail(*clips.mediaItems->front().mediaItemPath, clips.mediaItems->front().cloudDriveFileID, "teal");

    std::vector<std::shared_ptr<HomeMediaTypeCell>> cells;
    double y = 60;
    for (int i = 0; i < 4; ++i) {
        auto cell = tile<HomeMediaTypeCell>();
        ASSERT_TRUE(cell);
        // Two columns and two rows: tile 3 sits at x = 16 + 184 = 200 and y = 60 + 120 = 180,
        // leaving gaps of 14 across and 20 down.
        cell->setFrame({16 + (i % 2) * 184, y + (i / 2) * 120, 170, 100});
        cell->section = 0;
        cell->index = i;
        cell->showSmallImage = false;
        root->addSubview(cell);
        cells.push_back(cell);
    }
    cells[0]->setDisplayMediaItemGroup(group("Drama", 12, "/group.jpg"));
    cells[1]->setDisplayMediaItemGroup(group("Comedy", 1));
    cells[2]->setMediaItemPlaylist(list);
    cells[3]->setMediaItemPlaylist(clips);
    // Downloaded pictures and category counts arrive after the setters return, so a snapshot taken
    // at once would catch tiles half filled.
    ASSERT_TRUE(waitFor([&] {
        return cells[0]->backgroundImageView.lock()->image() && cells[2]->backgroundImageView.lock()->image() &&
               !cells[0]->totalCountLabel.lock()->text().empty();
    }));
    // The call returns an error text on failure and nullopt on success, so comparing the two
    // prints the reason when saving fails.
    ASSERT_EQ(host.saveSnapshot(screenshotPath("home-group-tiles-light")), std::nullopt);
    // The tiles are not filled again for the dark picture, so it shows how tiles already on screen
    // follow a change of appearance.
    host.setDarkAppearance(true);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("home-group-tiles-dark")), std::nullopt);
}

} // namespace
} // namespace hometiles
