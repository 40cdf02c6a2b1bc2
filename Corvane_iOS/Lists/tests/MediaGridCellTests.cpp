// The grid tile on its own: covers (poster from the image host, cached thumbnail, placeholder),
// name and second line, the person tile, a reused tile never taking its earlier item's late
// lookup, and the selection look in and out of edit mode.
#include "Corvane_iOS/Home/tests/HomeTileFixture.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Corvane_iOS/Lists/ListsInterfaceFiles.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Platform/UIKit/UIWindow.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"

namespace {

using namespace hometiles;

// Puts one grid tile, loaded from its interface file, into a headless window and hands it items or
// persons. Setting an item starts an asynchronous lookup, counted by lookupsInFlight, and the
// cover and second line follow from its answer; the tests therefore check what holds at once, run
// the main loop until the count is zero, and check again. Image requests go through routes, whose
// log shows what was asked for. The same tile is set repeatedly within a test, so reuse is
// exercised as well.
class GridTile : public ::testing::Test {
protected:
    void SetUp() override {
        Peers::requireNginx();
        registerListsInterfaceFiles();
        // Set up before the tile exists, so that no image request can start outside these routes.
        artwork.emplace(routes);
        static std::once_flag published;
        // The two pictures are the same for every test, so they are written once per process.
        std::call_once(published, [] {
            const std::string root = Peers::publishDirectory();
            writeJPEG("red", root + "/t/p/w400/tile-poster.jpg", "120x180");
            writeJPEG("blue", root + "/t/p/w400/tile-profile.jpg", "120x180");
        });
        // The cast gives null when the first top-level object is of another class, and the check
        // below then ends the set-up.
        cell = std::dynamic_pointer_cast<MediaGridCell>(UINib::instantiate(MediaGridCell::className).front());
        ASSERT_TRUE(cell);
        cell->setFrame({0, 0, 104, 198});
        cell->layoutIfNeeded();
        host.window()->addSubview(cell);
    }
    void TearDown() override {
        // GoogleTest calls this even after a fatal failure in SetUp, when there may be no tile.
        // Lookups are waited for first, so that a late answer does not start a load after the
        // artwork scope has ended.
        if (cell) MainLoop::runUntil([&] { return cell->lookupsInFlight() == 0; }, kWait);
        artwork.reset();
    }
    void cacheThumbnail(const std::string& path, const std::string& colour) {
        // The qualification is needed: the member hides the free function of the same name.
        hometiles::cacheThumbnail(path, std::nullopt, colour);
    }
    static DisplayMediaItem item(MediaType type, std::optional<std::string> title, std::optional<std::string> path,
                                 bool poster) {
        DisplayMediaItem d;
        d.type = type;
        d.title = std::move(title);
        d.path = path;
        // For "/media/tile-0.mkv" the last slash is at 6, so the name starts at 7: "tile-0.mkv".
        // Without a slash npos + 1 wraps to 0 and the whole path is the name.
        if (path) d.fileName = path->substr(path->rfind('/') + 1);
        if (poster) d.posterImage = ModelSupport::bareImageURL("/tile-poster.jpg");
        if (type == MediaType::Movie) d.releaseDate = yearMonthDayDate("2001-04-25");
        return d;
    }
    bool settled() { return cell->lookupsInFlight() == 0; }
    std::shared_ptr<UIImageView> cover() { return cell->mediaCoverImgView.lock(); }

    // Members are destroyed from the last to the first, so the tile goes before the artwork scope
    // and routes, and the host goes last.
    HeadlessHost host;
    std::shared_ptr<ArtworkRoutes> routes = std::make_shared<ArtworkRoutes>();
    std::optional<ArtworkScope> artwork;
    std::shared_ptr<MediaGridCell> cell;
};

// Reuses one tile for all rows, so each row also shows that the cover of the row before is
// replaced by the placeholder at once.
TEST_F(GridTile, CoversFollowTheItemsKindPosterAndCachedThumbnail) {
    struct Case {
        const char* name;
        MediaType type;
        bool poster, thumbnail;
        std::optional<UIColor> shows;  // none: the placeholder
    };
    const Case cases[] = {
        {"video with a thumbnail", MediaType::Video, true, true, kGreen},
        {"video without one", MediaType::Video, true, false, std::nullopt},
        {"movie with a poster", MediaType::Movie, true, true, kRed},
        {"movie with only a thumbnail", MediaType::Movie, false, true, kGreen},
        {"movie with neither", MediaType::Movie, false, false, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each row, tile-0 to tile-4, keeps a row from finding the thumbnail
        // cached for another.
        const std::string path = "/media/tile-" + std::to_string(n++) + ".mkv";
        if (c.thumbnail) cacheThumbnail(path, "green");
        const auto before = routes->asked().size();
        cell->setDisplayMediaItem(item(c.type, "Title", path, c.poster));
        // The placeholder at once.
        EXPECT_EQ(cover()->image(), UIImage::named("ic_media_default"));
        // The picture may come later than the lookup, so both are waited for together. Where no
        // cover is expected, the end of the lookup is the moment to check that the placeholder has
        // stayed.
        if (c.shows)
            EXPECT_TRUE(MainLoop::runUntil([&] { return settled() && showsColour(cover(), *c.shows); }, kWait))
                << (routes->asked().empty() ? "nothing asked" : routes->asked().back()) << " " << Peers::publishDirectoryURL();
        else {
            ASSERT_TRUE(MainLoop::runUntil([&] { return settled(); }, kWait));
            EXPECT_EQ(cover()->image(), UIImage::named("ic_media_default"));
        }
        // Both video rows do carry a poster, so an unchanged log means it was passed over, not
        // that there was none.
        if (c.type == MediaType::Video) EXPECT_EQ(routes->asked().size(), before) << "a video's poster is never loaded";
        EXPECT_TRUE(cell->progressIndicator.lock()->isHidden());
    }
}

TEST_F(GridTile, TheSecondLineComesWithTheLookupAndAMissingTitleIsEmpty) {
    auto movie = item(MediaType::Movie, std::nullopt, std::string("/media/untitled.mkv"), false);
    // A planted text makes the two steps visible: the name is set within the call, while this line
    // stays until the lookup answers.
    cell->detailLabel.lock()->setText("stale");
    cell->setDisplayMediaItem(movie);
    EXPECT_EQ(cell->nameLabel.lock()->text(), "");
    EXPECT_EQ(cell->detailLabel.lock()->text(), "stale") << "filled only once the lookup is back";
    ASSERT_TRUE(MainLoop::runUntil([&] { return settled(); }, kWait));
    EXPECT_EQ(cell->detailLabel.lock()->text(), movie.detailText().value_or(""));
    EXPECT_FALSE(cell->detailLabel.lock()->text().empty());
}

// Decided: a late lookup for a tile given something else meanwhile is dropped.
TEST_F(GridTile, AReusedTileNeverTakesItsEarlierItemsLateLookup) {
    // The earlier item has a cached frame and a poster, so a late answer would have something to
    // show if it were taken.
    cacheThumbnail("/media/earlier.mkv", "green");
    cell->setDisplayMediaItem(item(MediaType::Movie, "Earlier", std::string("/media/earlier.mkv"), true));
    // Reused for a person before the lookup's answer reached the main queue.
    MediaItemPersonInfo person;
    person.name = "Ada Vale";
    // The main loop does not run between the two calls, so the first lookup's answer cannot have
    // been applied yet.
    cell->setMediaItemPersonInfo(person);
    ASSERT_TRUE(MainLoop::runUntil([&] { return settled(); }, kWait));
    host.drain();
    EXPECT_EQ(cell->nameLabel.lock()->text(), "Ada Vale");
    EXPECT_TRUE(cell->detailLabel.lock()->isHidden());
    EXPECT_EQ(cell->detailLabel.lock()->text(), "");
    EXPECT_EQ(cover()->image(), UIImage::named("ic_media_default"));
    // Even with the placeholder on screen, a request for the poster would show that the dropped
    // answer had been acted on.
    for (const auto& asked : routes->asked()) EXPECT_EQ(asked.find("tile-poster"), std::string::npos) << asked;
}

// An empty person comes first, giving an empty name and the placeholder; a full one on the same
// tile must then replace both.
TEST_F(GridTile, APersonTileShowsTheNameAndPicture) {
    MediaItemPersonInfo nobody;
    cell->setMediaItemPersonInfo(nobody);
    EXPECT_EQ(cell->nameLabel.lock()->text(), "");
    EXPECT_EQ(cover()->image(), UIImage::named("ic_media_default"));
    EXPECT_TRUE(cell->detailLabel.lock()->isHidden());
    EXPECT_TRUE(cell->progressIndicator.lock()->isHidden());
    MediaItemPersonInfo ada;
    ada.name = "Ada Vale";
    ada.profileImage = ModelSupport::bareImageURL("/tile-profile.jpg");
    cell->setMediaItemPersonInfo(ada);
    EXPECT_EQ(cell->nameLabel.lock()->text(), "Ada Vale");
    EXPECT_TRUE(MainLoop::runUntil([&] { return showsColour(cover(), kBlue); }, kWait));
}

TEST_F(GridTile, TheSelectionLookShowsOnlyInEditMode) {
    struct Case {
        bool editing, selected, frame;
        const char* check;
    };
    for (const auto& c : {Case{false, false, false, "ic_unselected"}, Case{false, true, false, "ic_unselected"},
                          Case{true, false, false, "ic_unselected"}, Case{true, true, true, "ic_selected"}}) {
        // Traces as two digits, editing then selected: "10" is an unselected tile in edit mode.
        SCOPED_TRACE(std::to_string(c.editing) + std::to_string(c.selected));
        cell->isEditing = c.editing;
        // Setting the opposite first makes the next call a real change, even where the tile
        // already has the wanted state.
        cell->setSelected(!c.selected);
        cell->setSelected(c.selected);
        EXPECT_EQ(!cell->selectedView.lock()->isHidden(), c.frame);
        EXPECT_EQ(cell->selectedImgView.lock()->image(), UIImage::named(c.check));
    }
    auto frame = cell->selectedView.lock();
    EXPECT_EQ(frame->layer().borderWidth, 2);
    EXPECT_EQ(frame->layer().cornerRadius, 6);
}

} // namespace
