// The episode tile of the detail page, for library and media-server episodes: titles, the
// picture rule (still, cached frame thumbnail, the show's backdrop, the placeholder), progress
// and watched mark, the selection look, and the double tap that only the selected tile hears.
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Detail/MediaDetailEpisodeCell.h"
#include "Corvane_iOS/Detail/MediaDetailTileInterfaceFiles.h"
#include "Corvane_iOS/Home/tests/HomeTileFixture.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/Bundle.h"

#include <fstream>
#include "Platform/UIKit/UICollectionView.h"
#include "Platform/UIKit/UICollectionViewCompositionalLayout.h"
#include "Platform/UIKit/UIWindow.h"

namespace hometiles {
namespace {

// Routes every picture request to nginx's folder, keeping the query, and remembers the
// addresses asked for as they were before the route.
class Recorder : public ImageDownloadRequestModifier {
public:
    // Notes the address first and rewrites it afterwards, so tests compare what the tile really
    // asked for and not where the picture was fetched from. A request without an address passes
    // through unrecorded and leaves the counts alone.
    std::optional<URLRequest> modified(const URLRequest& request) const override {
        URLRequest copy = request;
        if (!copy.url) return copy;
        std::lock_guard lock(mutex_);
        asked_.push_back(copy.url->absoluteString());
        // Addresses on nginx already (media-server pictures) go there as they are.
        if (copy.url->absoluteString().starts_with(Peers::nginxURL())) return copy;
        // Only path and query survive the rewrite; scheme and host are dropped. An address ending
        // in /t/p/w400/still.jpg is read from that same path below the publish folder. The
        // question mark is added only when there is a query.
        const auto query = copy.url->query();
        copy.url = URL::string(Peers::publishDirectoryURL() + copy.url->path() + (query ? "?" + *query : ""));
        return copy;
    }
    // Returns a copy made under the lock, so a caller can go through the list while later requests
    // are still being added to it.
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    // The modifier's method is const, so the lock and the list it fills have to be mutable.
    mutable std::mutex mutex_;
    mutable std::vector<std::string> asked_;
};

// Shared ground of the tile tests: pictures of known colours on the local server, a recorder for
// the requests, and short builders for episodes and files.
class EpisodeTile : public HomeTileTest {
protected:
    void SetUp() override {
        HomeTileTest::SetUp();
        registerMediaDetailTileInterfaceFiles();
        ImageDownloader::shared().setDefaultRequestModifier(recorder);
        static std::once_flag published;
        // The pictures are written once per process. Their folders mirror the paths of the
        // requested addresses, which is how a rewritten request finds them, and each has a colour
        // of its own, so the colour on screen tells which source won. There is no gone.jpg, which
        // the missing-still case relies on.
        std::call_once(published, [] {
            const std::string root = Peers::publishDirectory();
            writeJPEG("red", root + "/t/p/w400/still.jpg", "160x90");
            writeJPEG("blue", root + "/t/p/w400/backdrop.jpg", "160x90");
            writeJPEG("yellow", root + "/Items/7/Images/Primary.jpg", "160x90");
            writeJPEG("orange", root + "/Items/show/Images/Backdrop.jpg", "160x90");
        });
    }

    // The default path is the same for each caller that names none, so those items also share one
    // thumbnail file name.
    static MediaItem file(double progress, bool watched, const std::string& path = "/lib/Show/S01E05.mkv") {
        MediaItem item;
        item.path = path;
        item.progress = progress;
        item.watched = watched;
        return item;
    }
    // A still is given here as a bare path such as "/still.jpg"; the full address with host and
    // width is what the tests expect the tile to form. Without a still, stillImage stays unset.
    static MediaItemTVEpisodeInfo episode(int64_t number, std::optional<std::string> name,
                                          std::optional<MediaItem> item = std::nullopt,
                                          std::optional<std::string> still = std::nullopt) {
        MediaItemTVEpisodeInfo e;
        e.episodeNumber = number;
        e.name = std::move(name);
        e.mediaItem = std::move(item);
        if (still) e.stillImage = URL::string(*still);
        return e;
    }
    std::shared_ptr<MediaDetailEpisodeCell> cell() { return tile<MediaDetailEpisodeCell>(); }

    // Created with the fixture, before SetUp hands it to the shared downloader. Each test has its
    // own fixture object, so its list starts empty.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Expected title of an episode without a name, built from the localized format and the number.
std::string episodeFormat(int64_t n) {
    return ModelSupport::formatted(Bundle::main().localizedString("Corvane.DisplayMediaItem.TVEpisode.Detail"), {n});
}

TEST_F(EpisodeTile, TitlesOfLibraryAndMediaServerEpisodes) {
    // Pins the format to real words. Without this, a key that has no text could make the later
    // comparisons agree on a meaningless string.
    ASSERT_EQ(episodeFormat(5), "Episode 5") << "the key has a text of its own";
    auto tile = cell();
    ASSERT_TRUE(tile);
    auto title = tile->episodeTitleTextField.lock();
    tile->setEpisodeInfo(episode(5, "Pilot"));
    EXPECT_EQ(title->text(), "5. Pilot");
    tile->setEpisodeInfo(episode(5, std::nullopt));
    EXPECT_EQ(title->text(), episodeFormat(5));
    // Depends on the call before it: the title must still be the one that the nameless episode 5
    // left behind.
    tile->setEpisodeInfo(std::nullopt);
    EXPECT_EQ(title->text(), episodeFormat(5)) << "no episode changes nothing";

    struct Case {
        std::optional<int64_t> index;
        std::string name, shows;
    };
    // An empty name counts as no name. Number and name give "12. Finale", a number alone gives the
    // format, a name alone stands by itself, and with neither the title is empty.
    for (const auto& c : std::vector<Case>{{3, "", episodeFormat(3)}, {std::nullopt, "Extras", "Extras"},
                                           {std::nullopt, "", ""}, {12, "Finale", "12. Finale"}}) {
        MediaServerItem item;
        item.indexNumber = c.index;
        item.name = c.name;
        auto serverTile = cell();
        serverTile->setMediaServerEpisodeInfo(item);
        EXPECT_EQ(serverTile->episodeTitleTextField.lock()->text(), c.shows) << c.name;
    }
}

TEST_F(EpisodeTile, LibraryPicturesFollowTheRule) {
    const auto placeholder = UIImage::named("ic_media_detail_default");
    // The placeholder cases compare images for equality, so a picture that failed to load here
    // would let two nulls pass as a match.
    ASSERT_TRUE(placeholder);
    const std::string backdrop = "/backdrop.jpg";
    // An empty download means that no request may go out at all, not merely that its address is of
    // no interest.
    struct Case {
        const char* what;
        MediaItemTVEpisodeInfo episode;
        bool thumbnail, unreadableThumbnail;
        std::optional<std::string> background;
        std::optional<UIColor> shows; // none: the placeholder
        std::optional<std::string> download;
    };
    const std::string host = "https://" + tmdbImageHost();
    // The source is picked once and not revised when it fails. The unreadable thumbnail still wins
    // over the backdrop, so nothing is downloaded and the placeholder stays. In the same way the
    // missing still falls back neither to the thumbnail, which exists in that case, nor to the
    // backdrop.
    const std::vector<Case> cases = {
        {"still first", episode(1, "A", file(0, false), "/still.jpg"), true, false, backdrop, kRed,
         host + "/t/p/w400/still.jpg"},
        {"thumbnail before the backdrop", episode(2, "B", file(0, false)), true, false, backdrop, kGreen, std::nullopt},
        {"an unreadable thumbnail keeps the placeholder", episode(3, "C", file(0, false)), true, true, backdrop,
         std::nullopt, std::nullopt},
        {"backdrop without still or thumbnail", episode(4, "D", file(0, false)), false, false, backdrop, kBlue,
         host + "/t/p/w400/backdrop.jpg"},
        {"no file, no still: backdrop", episode(5, "E"), false, false, backdrop, kBlue,
         host + "/t/p/w400/backdrop.jpg"},
        {"nothing at all", episode(6, "F"), false, false, std::nullopt, std::nullopt, std::nullopt},
        {"a missing still keeps the placeholder", episode(7, "G", file(0, false), "/gone.jpg"), true, false, backdrop,
         std::nullopt, host + "/t/p/w400/gone.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Memory and disk cache both go before each case. Two cases ask for the same backdrop, and
        // a cached copy would answer the second one without the request that is counted below.
        ImageDownloader::shared().clearMemoryCache();
        std::filesystem::remove_all(FileManager::defaultManager().cachesDirectory() + "/com.lumora.ImageCache");
        // The cases share one media path, so a thumbnail left by an earlier case would be found
        // again and would win over the backdrop.
        std::filesystem::remove_all(FFmpegThumbnailManager::shared().thumbnailDirectory().path());
        if (c.thumbnail && c.episode.mediaItem) {
            const std::string name = FFmpegThumbnailManager::shared().thumbnailDirectory().path() + "/" +
                                     FFmpegThumbnailManager::cacheFileName(c.episode.mediaItem->path, std::nullopt);
            if (c.unreadableThumbnail) {
                // The whole thumbnail folder was removed just above, and an output stream does not
                // create missing directories.
                std::filesystem::create_directories(std::filesystem::path(name).parent_path());
                std::ofstream(name) << "not a picture";
            } else {
                cacheThumbnail(c.episode.mediaItem->path, std::nullopt);
            }
        }
        // The recorder keeps its list through all cases of the test, so each case counts from
        // where the one before it stopped.
        const size_t before = recorder->asked().size();
        auto tile = cell();
        // The backdrop has to be in place before the episode is set, because setting the episode
        // chooses the picture and starts the load at once.
        tile->backgroundImage = c.background ? std::optional<std::string>(*c.background) : std::nullopt;
        tile->setEpisodeInfo(c.episode);
        auto poster = tile->posterImgView.lock();
        // Checked with no wait in between: a download is bound to the view before setEpisodeInfo
        // returns, while a thumbnail or the placeholder binds none.
        ASSERT_EQ(poster->hasBoundLoad(), c.download.has_value());
        // A load that fails ends the binding too, so this also returns for the missing still. With
        // nothing bound it is met straight away.
        ASSERT_TRUE(waitFor([&] { return !poster->hasBoundLoad(); }));
        const auto asked = recorder->asked();
        // Exactly one request or none. A second one would mean that the tile tried another source
        // after a failure. The fatal check also ensures that there is a last entry to read below.
        ASSERT_EQ(asked.size(), before + (c.download ? 1 : 0));
        if (c.download) {
            EXPECT_EQ(asked.back(), *c.download);
        }
        if (c.shows)
            EXPECT_TRUE(showsColour(poster, *c.shows));
        else
            EXPECT_EQ(poster->image(), placeholder);
    }
}

TEST_F(EpisodeTile, MediaServerPicturesAppendTheWidthToTheirQuery) {
    const std::string base = Peers::publishDirectoryURL();
    struct Case {
        const char* what;
        std::optional<std::string> primary, background;
        std::optional<UIColor> shows;
        std::optional<std::string> download;
    };
    const std::vector<Case> cases = {
        {"primary image", base + "/Items/7/Images/Primary.jpg?tag=ab", base + "/Items/show/Images/Backdrop.jpg?tag=c", kYellow,
         base + "/Items/7/Images/Primary.jpg?tag=ab&maxWidth=400"},
        {"backdrop without a primary", std::nullopt, base + "/Items/show/Images/Backdrop.jpg?tag=c", kOrange,
         base + "/Items/show/Images/Backdrop.jpg?tag=c&maxWidth=400"},
        {"no address forms", std::string("http://[broken"), std::nullopt, std::nullopt, std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageDownloader::shared().clearMemoryCache();
        const size_t before = recorder->asked().size();
        MediaServerItem item;
        item.name = "Pilot";
        item.indexNumber = 1;
        item.primaryImage = c.primary;
        auto tile = cell();
        tile->backgroundImage = c.background;
        tile->setMediaServerEpisodeInfo(item);
        auto poster = tile->posterImgView.lock();
        ASSERT_TRUE(waitFor([&] { return !poster->hasBoundLoad(); }));
        const auto asked = recorder->asked();
        ASSERT_EQ(asked.size(), before + (c.download ? 1 : 0));
        if (c.download) {
            EXPECT_EQ(asked.back(), *c.download);
        }
        if (c.shows)
            EXPECT_TRUE(showsColour(poster, *c.shows));
        else
            EXPECT_EQ(poster->image(), UIImage::named("ic_media_detail_default"));
    }
}

TEST_F(EpisodeTile, ProgressAndWatchedMarkFollowTheEpisodeAndTheSelection) {
    // Each case fills either library or server. The progress value is compared only where a bar is
    // expected, so the zeros in the other rows say nothing about the bar's value.
    struct Case {
        const char* what;
        std::optional<MediaItemTVEpisodeInfo> library;
        std::optional<MediaServerItem> server;
        bool bar, mark;
        float progress;
        bool barWhenDeselected;
    };
    // Both values are optional because a server may leave them out; absent must look the same as
    // not started and not played.
    auto server = [](std::optional<double> progress, std::optional<bool> played) {
        MediaServerItem item;
        item.name = "S";
        item.progress = progress;
        item.isPlayed = played;
        return item;
    };
    // The two sources differ when an item is watched but has progress left: a library file at 0.4
    // shows the mark without a bar, a server item at 0.3 shows both.
    const std::vector<Case> cases = {
        {"library, 40 % watched", episode(1, "A", file(0.4, false)), std::nullopt, true, false, 0.4f, true},
        {"library, watched at the end", episode(1, "A", file(1, true)), std::nullopt, false, true, 0, false},
        {"library, watched with progress left", episode(1, "A", file(0.4, true)), std::nullopt, false, true, 0, false},
        {"library, not started", episode(1, "A", file(0, false)), std::nullopt, false, false, 0, false},
        {"server, half played", std::nullopt, server(0.5, false), true, false, 0.5f, true},
        // The bar does not look at isPlayed.
        {"server, played with progress", std::nullopt, server(0.3, true), true, true, 0.3f, true},
        {"server, nothing said", std::nullopt, server(std::nullopt, std::nullopt), false, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tile = cell();
        if (c.library) {
            tile->setEpisodeInfo(*c.library);
        }
        if (c.server) {
            tile->setMediaServerEpisodeInfo(*c.server);
        }
        auto bar = tile->progressBar.lock();
        auto mark = tile->watchedImgView.lock();
        EXPECT_EQ(!bar->isHidden(), c.bar);
        EXPECT_EQ(!mark->isHidden(), c.mark);
        if (c.bar) {
            EXPECT_NEAR(bar->progress(), c.progress, 1e-6);
        }

        // Selecting hides the bar whatever the episode says. Deselecting must decide anew and not
        // simply reveal it: the file watched at 0.4 has no bar before the selection and must have
        // none after it.
        tile->setSelected(true);
        EXPECT_FALSE(tile->selectedView.lock()->isHidden());
        EXPECT_TRUE(bar->isHidden()) << "a selected tile hides its bar";
        EXPECT_EQ(tile->episodeTitleTextField.lock()->textColor, *UIColor::named("MainTintColor"));
        tile->setSelected(false);
        EXPECT_TRUE(tile->selectedView.lock()->isHidden());
        EXPECT_EQ(!bar->isHidden(), c.barWhenDeselected);
        if (c.barWhenDeselected) {
            EXPECT_NEAR(bar->progress(), c.progress, 1e-6) << "the bar keeps its value";
        }
        EXPECT_EQ(tile->episodeTitleTextField.lock()->textColor, *UIColor::named("TextColor"));
    }
}

TEST_F(EpisodeTile, AReusedTileShowsNoMarksOfItsEarlierEpisode) {
    // One tile takes all three episodes in turn, as a reused cell would. Each step starts from the
    // marks of the step before: first a bar, then the watched mark, then neither.
    auto tile = cell();
    tile->setEpisodeInfo(episode(1, "A", file(0.6, false)));
    ASSERT_FALSE(tile->progressBar.lock()->isHidden());
    tile->setEpisodeInfo(episode(2, "B", file(1, true)));
    EXPECT_TRUE(tile->progressBar.lock()->isHidden());
    EXPECT_FALSE(tile->watchedImgView.lock()->isHidden());
    // An episode without a file has no play state: neither bar nor mark stays from before.
    tile->setEpisodeInfo(episode(3, "C"));
    EXPECT_TRUE(tile->progressBar.lock()->isHidden());
    EXPECT_TRUE(tile->watchedImgView.lock()->isHidden());
    // Deselecting is the step that can bring a bar back, so it must not revive the 0.6 of the
    // first episode.
    tile->setSelected(false);
    EXPECT_TRUE(tile->progressBar.lock()->isHidden());
}

TEST_F(EpisodeTile, StylingOfTheInterfaceFile) {
    auto tile = cell();
    auto cover = tile->mediaCoverBgView.lock();
    EXPECT_EQ(cover->layer().cornerRadius, 6);
    EXPECT_EQ(cover->layer().borderWidth, 1);
    EXPECT_EQ(cover->layer().borderColor, *UIColor::named("CellBorderColor"));
    auto body = tile->bgView.lock();
    EXPECT_FALSE(body->layer().masksToBounds);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(body->layer().shadowOffset, (CGSize{0, 2}));
    EXPECT_EQ(body->layer().shadowRadius, 4);
    EXPECT_EQ(body->layer().shadowOpacity, 1);
    auto frame = tile->selectedView.lock();
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(frame->layer().cornerRadius, 9);
    EXPECT_EQ(frame->layer().borderWidth, 2);
    // The recogniser sits on the selection frame, which is hidden until the tile is selected. A
    // hidden view receives no touches, and this alone limits the double tap to the selected tile.
    auto tap = tile->doubleTapRecognizer();
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->numberOfTapsRequired, 2);
    // Touches are held back while a second tap is still possible. A lone tap therefore reaches the
    // collection view late, and a completed double tap does not reach it at all.
    EXPECT_TRUE(tap->delaysTouchesBegan);
    EXPECT_EQ(tap->view(), frame.get());
}

// A row of episode tiles in a real collection view in the window; a tap selects, as the page's
// delegate does.
struct EpisodeRow : UICollectionViewDataSource, UICollectionViewDelegate {
    int plays = 0;
    // Logs each selection in order, repeats included, so a second tap on the same tile shows up as
    // a second entry.
    std::vector<int> selections;
    int numberOfSections(UICollectionView&) override { return 1; }
    int numberOfItemsInSection(UICollectionView&, int) override { return 5; }
    // Item 0 is watched and item 1 is at 40 %, so the row shows both marks. Numbers and names
    // count from one, the file paths from zero.
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& cv, const IndexPath& ip) override {
        auto cell = std::dynamic_pointer_cast<MediaDetailEpisodeCell>(cv.dequeueReusableCell("MediaDetailEpisodeCell", ip));
        MediaItemTVEpisodeInfo e;
        e.episodeNumber = ip.item + 1;
        e.name = "Episode name " + std::to_string(ip.item + 1);
        MediaItem item;
        item.path = "/lib/e" + std::to_string(ip.item) + ".mkv";
        item.progress = ip.item == 1 ? 0.4 : 0;
        item.watched = ip.item == 0;
        e.mediaItem = item;
        cell->setEpisodeInfo(e);
        // The closure holds a bare pointer to the row, which has to be alive whenever a tile can
        // still be double tapped.
        cell->doubleClick = [this] { ++plays; };
        return cell;
    }
    void didSelectItemAt(UICollectionView&, const IndexPath& ip) override { selections.push_back(ip.item); }
};

TEST_F(EpisodeTile, OnlyADoubleTapOnTheSelectedTileReachesThePlayAction) {
    auto row = std::make_shared<EpisodeRow>();
    auto cv = std::make_shared<UICollectionView>(CGRect{0, 100, 390, 200}, nullptr);
    // Registration has to come before the first dequeue, under the same identifier that
    // cellForItemAt asks for.
    cv->registerNib(MediaDetailEpisodeCell::className, MediaDetailEpisodeCell::className);
    cv->dataSource = row;
    cv->delegate = row;
    using Dim = NSCollectionLayoutDimension;
    cv->setCollectionViewLayout(std::make_shared<UICollectionViewCompositionalLayout>([](int) {
        auto item = NSCollectionLayoutItem::make({Dim::fractionalWidth(1), Dim::fractionalHeight(1)});
        // Both sides are fractions of the width, so the tiles keep a shape of 35 to 24 in any
        // window. For an available width of 336 a tile is 140 wide and 96 high, and 2.4 tiles
        // would fit side by side without the spacing.
        auto group = NSCollectionLayoutGroup::horizontal(
            {Dim::fractionalWidth(1 / 2.4), Dim::fractionalWidth(24.0 / 35 / 2.4)}, {item});
        auto s = NSCollectionLayoutSection::make(group);
        s->contentInsets = {0, 16, 10, 16};
        s->interGroupSpacing = 12;
        s->orthogonalScrollingBehavior = UICollectionLayoutSectionOrthogonalScrollingBehavior::continuous;
        return s;
    }));
    screen->view()->addSubview(cv);
    // Lets the layout run, since centreOf finds a cell only once it is on screen.
    host.drain();
    // Gives a point in window coordinates, centred across the tile but 30 points below its top
    // edge. The check for the cell is not fatal, because a fatal one cannot stand in a function
    // that returns a value; an empty frame takes the cell's place.
    auto centreOf = [&](int item) {
        auto cell = cv->cellForItem({item, 0});
        EXPECT_TRUE(cell);
        CGRect f = cell ? cell->convert(cell->bounds(), nullptr) : CGRect{};
        return CGPoint{f.midX(), f.minY() + 30};
    };

    // A double tap on a tile not yet selected: the first tap selects it, nothing plays.
    host.tap(centreOf(1));
    // A tenth of a second keeps the two taps close enough for a double tap. The full second
    // afterwards lets the recogniser give up waiting and pass on a lone tap before the counts are
    // read.
    host.advance(0.1);
    host.tap(centreOf(1));
    host.advance(1);
    EXPECT_EQ(row->plays, 0);
    // The second tap met the frame the first one showed: the frame's recogniser saw one tap,
    // and the collection view got it once that tap stayed alone.
    EXPECT_EQ(row->selections, (std::vector<int>{1, 1}));
    auto tile = std::dynamic_pointer_cast<MediaDetailEpisodeCell>(cv->cellForItem({1, 0}));
    ASSERT_TRUE(tile && tile->isSelected());

    // On the selected tile: a single tap selects again and does not play, a double tap plays
    // and is no selection.
    host.tap(centreOf(1));
    host.advance(1);
    EXPECT_EQ(row->plays, 0);
    EXPECT_EQ(row->selections, (std::vector<int>{1, 1, 1}));
    host.tap(centreOf(1));
    host.advance(0.1);
    host.tap(centreOf(1));
    host.advance(1);
    EXPECT_EQ(row->plays, 1);
    EXPECT_EQ(row->selections, (std::vector<int>{1, 1, 1}));

    // Another tile double tapped: it is selected, and only that.
    host.tap(centreOf(0));
    // By now tile 1 is the selected one, so the first of these taps finds the frame of tile 0
    // still hidden.
    host.advance(0.1);
    host.tap(centreOf(0));
    host.advance(1);
    EXPECT_EQ(row->plays, 1);
    EXPECT_EQ(row->selections.back(), 0);

    for (bool dark : {false, true}) {
        // The appearance change is drained before the picture is taken, so the snapshot shows the
        // tiles in the new colours.
        host.setDarkAppearance(dark);
        host.drain();
        ASSERT_FALSE(host.saveSnapshot(screenshotPath(std::string("DetailEpisodeTiles-") + (dark ? "dark" : "light"))));
    }
}

} // namespace
} // namespace hometiles
