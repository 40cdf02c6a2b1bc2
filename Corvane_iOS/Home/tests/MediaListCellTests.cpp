// The detailed list row: which elements each kind of item shows and how they read, that a
// reused row keeps nothing of its earlier item but the genres line and the owner's progress
// bar, the poster rule on the loopback image host, and the row's look.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Home/LibraryViewInterfaceFiles.h"
#include "Corvane_iOS/Home/EditInfoUseRawDataCell.h"
#include "Corvane_iOS/Home/MediaDetailBottomInfoView.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Platform/UIKit/UITableView.h"
#include "Corvane_iOS/Home/tests/HomeTileFixture.h"
#include "Corvane_iOS/Model/ModelSupport.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

namespace hometiles {
namespace {

// Fills list rows from display items and checks which elements appear, what they read, which cover
// they get and how they are laid out. row() puts a cell on the fixture's screen,
// setDisplayMediaItem fills it, and shown() turns its labels into plain values that a table of
// cases can be compared with. Time zone and locale are set for the whole process, so they are
// fixed before each test and released after it. The screenshot fixture at the end builds on this
// one and serves as the table's data source, filling its rows the same way.
class MediaListRow : public HomeTileTest {
protected:
    void SetUp() override {
        HomeTileTest::SetUp();
        registerLibraryViewInterfaceFiles();
        // Fixes what the expected texts depend on, so the release date and the spelled-out
        // durations read the same whatever the machine is set to.
        TimeZone::setCurrent(TimeZone::withIdentifier("America/New_York"));
        Locale::setCurrent(Locale("en_US"));
    }
    void TearDown() override {
        // Both overrides are set through static calls and would otherwise reach later tests in the
        // same process.
        TimeZone::setCurrent(std::nullopt);
        Locale::setCurrent(std::nullopt);
        HomeTileTest::TearDown();
    }
    std::shared_ptr<MediaListCell> row() {
        auto cell = tile<MediaListCell>();
        // A cell that could not be made is returned as null, which the callers assert on. The
        // width of 375 is also the one the height checks measure with.
        if (cell) {
            cell->setFrame({0, 0, 375, 132});
            screen->view()->addSubview(cell);
        }
        return cell;
    }
};

// Fills the numbers into the localized text in order, so {3, 5} gives "S3 E5". The expected texts
// use the same string table as the app, so the cases check which key and numbers a row picks, not
// the wording.
std::string format(const char* key, const std::vector<int64_t>& numbers) {
    return ModelSupport::formatted(localized(key), numbers);
}

// What one row shows: none for a hidden element, else its text.
struct Shown {
    std::string name;
    // The cases fill these fields by position, with {} or a left-out tail meaning hidden. A field
    // inserted in the middle would shift the expected values of the cases, and as the types are
    // alike the compiler would not object.
    std::optional<std::string> rating, duration, resolution, releaseDate, certification, count, country, overview;
};

// None stands for a hidden label; a visible label with no text gives "" and so fails a case that
// expects it hidden. A label that is gone also gives none but records a failure, with EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::optional<std::string> textIfShown(const std::weak_ptr<UILabel>& weak) {
    auto label = weak.lock();
    EXPECT_TRUE(label);
    if (!label || label->isHidden()) return std::nullopt;
    return label->text();
}

Shown shown(const MediaListCell& cell) {
    Shown s;
    s.name = cell.mediaNameLabel.lock()->text();
    // The rating is shown or hidden as a whole stack, so the stack's flag decides and not the
    // label's own.
    if (!cell.ratingStackView.lock()->isHidden()) s.rating = cell.ratingLabel.lock()->text();
    s.duration = textIfShown(cell.durationLabel);
    s.resolution = textIfShown(cell.resolutionLabel);
    s.releaseDate = textIfShown(cell.releaseDateLabel);
    // The badge and its text show and hide together.
    EXPECT_EQ(cell.certificationView.lock()->isHidden(), cell.certificationLabel.lock()->isHidden());
    if (!cell.certificationView.lock()->isHidden()) s.certification = cell.certificationLabel.lock()->text();
    s.count = textIfShown(cell.countLabel);
    s.country = textIfShown(cell.countryLabel);
    s.overview = textIfShown(cell.overviewLabel);
    return s;
}

// Leaves the other fields at their defaults, so a case shows only what it sets itself.
DisplayMediaItem listItem(MediaType type, const char* title) {
    DisplayMediaItem i;
    i.type = type;
    i.title = title;
    return i;
}

TEST_F(MediaListRow, EachKindOfItemShowsHidesAndFormatsItsElements) {
    // 2024-05-01 02:00 UTC: still April 30th on the device's New York clock.
    const Date lateEvening(1714528800);
    DisplayMediaItem film = listItem(MediaType::Movie, "Heat");
    // A whole number still gets one decimal, "7.0".
    film.rating = 7;
    // 3720 seconds are 3600 + 120, one hour and two minutes.
    film.duration = 3720;
    film.resolution = "1080P";
    film.releaseDate = lateEvening;
    film.certification = "R";
    film.country = "US";
    film.overview = "A crew of thieves.";
    DisplayMediaItem unrated = listItem(MediaType::Movie, "Unrated");
    // Zeros and empty texts are set on purpose: they must hide an element just as a missing value
    // does, so this row shows nothing but its name.
    unrated.rating = 0;
    unrated.duration = 0;
    unrated.certification = "";
    unrated.country = "";
    unrated.overview = "";
    unrated.resolution = "";
    DisplayMediaItem clip = listItem(MediaType::Video, "clip.mp4");
    clip.duration = 45;
    // Tells rounding from cutting off: 8.26 has to read "8.3", not "8.2".
    clip.rating = 8.26;
    DisplayMediaItem collection = listItem(MediaType::MovieCollection, "Saga");
    collection.moviesCount = 2;
    DisplayMediaItem oneSeason = listItem(MediaType::TV, "Show");
    // One season uses the key ending in Detail, three use the one ending in Details, so both forms
    // need a case.
    oneSeason.seasonsCount = 1;
    DisplayMediaItem threeSeasons = listItem(MediaType::TV, "Show");
    threeSeasons.seasonsCount = 3;
    DisplayMediaItem specials = listItem(MediaType::TVSeason, "Show");
    // Season 0 takes the word "Specials" in place of a season number, while the count line still
    // gives its 4 episodes.
    specials.seasonNumber = 0;
    specials.episodeCount = 4;
    DisplayMediaItem seasonTwo = listItem(MediaType::TVSeason, "Show");
    seasonTwo.seasonNumber = 2;
    seasonTwo.episodeCount = 10;
    DisplayMediaItem specialEpisode = listItem(MediaType::TVEpisode, "Show");
    // An episode of season 0 is formatted from its episode number alone, {5}, where an ordinary
    // one takes season and episode, {3, 5}.
    specialEpisode.seasonNumber = 0;
    specialEpisode.episodeNumber = 5;
    DisplayMediaItem episode = listItem(MediaType::TVEpisode, "Show");
    episode.seasonNumber = 3;
    episode.episodeNumber = 5;
    DisplayMediaItem untitled = listItem(MediaType::TVEpisode, "");
    // Replaces the empty title with none. The name keeps the space that joins title and number, so
    // it starts with a blank: " S1 E2".
    untitled.title.reset();
    untitled.seasonNumber = 1;
    untitled.episodeNumber = 2;

    struct Case {
        const char* what;
        DisplayMediaItem item;
        Shown shows;
    };
    // The movie with everything comes first and the one with zeros and empty texts right after it,
    // the pair most likely to expose an element left over from the earlier filling.
    const std::vector<Case> cases = {
        {"movie with everything", film,
         {"Heat", "7.0", "1 hour, 2 minutes", "1080P", "2024-04-30", "R", std::nullopt, "US", "A crew of thieves."}},
        {"movie with zero rating, zero duration and empty texts", unrated, {"Unrated"}},
        {"short video", clip, {"clip.mp4", "8.3", "45 seconds"}},
        {"collection", collection,
         {"Saga", {}, {}, {}, {}, {}, format("Corvane.DisplayMediaItem.MovieCollection.Detail", {2})}},
        {"show with one season", oneSeason, {"Show", {}, {}, {}, {}, {}, format("Corvane.DisplayMediaItem.TV.Detail", {1})}},
        {"show with three seasons", threeSeasons,
         {"Show", {}, {}, {}, {}, {}, format("Corvane.DisplayMediaItem.TV.Details", {3})}},
        {"specials", specials,
         {"Show Specials", {}, {}, {}, {}, {},
          format("Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail", {4})}},
        {"season two", seasonTwo,
         {"Show " + format("Corvane.DisplayMediaItem.TVSeason.Detail", {2}), {}, {}, {}, {}, {},
          format("Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail", {10})}},
        {"special episode", specialEpisode,
         {"Show " + format("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail.Special", {5})}},
        {"episode", episode, {"Show " + format("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail", {3, 5})}},
        {"episode without a title", untitled, {" " + format("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail", {1, 2})}},
    };
    // The keys are in the string table, so the formats above are real texts.
    ASSERT_EQ(format("Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail", {4}), "4 Episodes");
    ASSERT_EQ(format("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail", {3, 5}), "S3 E5");

    // One row refilled through the table, so each case also shows that nothing of the one
    // before survives.
    auto cell = row();
    ASSERT_TRUE(cell);
    for (const auto& c : cases) {
        // Puts the case's name on each failure below, also on those recorded inside shown() and
        // textIfShown(), which do not know the case.
        SCOPED_TRACE(c.what);
        cell->setDisplayMediaItem(c.item);
        const Shown s = shown(*cell);
        EXPECT_EQ(s.name, c.shows.name);
        EXPECT_EQ(s.rating, c.shows.rating);
        EXPECT_EQ(s.duration, c.shows.duration);
        EXPECT_EQ(s.resolution, c.shows.resolution);
        EXPECT_EQ(s.releaseDate, c.shows.releaseDate);
        EXPECT_EQ(s.certification, c.shows.certification);
        EXPECT_EQ(s.count, c.shows.count);
        EXPECT_EQ(s.country, c.shows.country);
        EXPECT_EQ(s.overview, c.shows.overview);
    }
}

TEST_F(MediaListRow, AReusedRowKeepsOnlyTheGenresLineAndTheOwnersProgressBar) {
    auto cell = row();
    ASSERT_TRUE(cell);
    DisplayMediaItem film = listItem(MediaType::Movie, "Heat");
    film.rating = 7.5;
    film.duration = 600;
    film.certification = "R";
    // 601 characters with one space in the middle, enough to run over several lines and make the
    // full row clearly taller than the bare one.
    film.overview = std::string(300, 'o') + " " + std::string(300, 'p');
    film.country = "US";
    film.resolution = "4K";
    cell->setDisplayMediaItem(film);
    cell->layoutIfNeeded();
    // Measured before the genres text is written. That line is hidden again before the second
    // measurement, so it cannot add height there.
    const double fullHeight = cell->sizeThatFits({375, 0}).height;

    // What the owner did meanwhile: a progress bar shown, a genres text written.
    auto bar = cell->progressIndicator.lock();
    // The row's own value and the bar's are set separately because a filling treats them
    // differently: it hides the bar and leaves `progress` at 0.4.
    cell->progress = 0.4;
    bar->setProgress(0.4f);
    bar->setHidden(false);
    auto genres = cell->genresLabel.lock();
    genres->setText("Crime");
    genres->setHidden(false);

    // None leaves the row as it is.
    cell->setDisplayMediaItem(std::nullopt);
    EXPECT_EQ(cell->mediaNameLabel.lock()->text(), "Heat");
    // A filling would have hidden the bar, so a visible bar shows that none took place.
    EXPECT_FALSE(bar->isHidden());

    cell->setDisplayMediaItem(listItem(MediaType::Video, "bare.mkv"));
    EXPECT_EQ(cell->mediaNameLabel.lock()->text(), "bare.mkv");
    EXPECT_TRUE(cell->ratingStackView.lock()->isHidden());
    EXPECT_TRUE(cell->durationLabel.lock()->isHidden());
    EXPECT_TRUE(cell->certificationView.lock()->isHidden());
    EXPECT_TRUE(cell->overviewLabel.lock()->isHidden());
    EXPECT_TRUE(cell->countryLabel.lock()->isHidden());
    EXPECT_TRUE(cell->resolutionLabel.lock()->isHidden());
    // Hiding is not enough for the overview: the long text itself has to go as well.
    EXPECT_EQ(cell->overviewLabel.lock()->text(), "");
    // Each filling hides the bar; the owner shows it again where it wants it.
    EXPECT_TRUE(bar->isHidden());
    EXPECT_DOUBLE_EQ(cell->progress, 0.4);
    EXPECT_EQ(genres->text(), "Crime");
    EXPECT_FALSE(genres->isHidden());

    // Hidden elements take no room: the bare row is the poster's height, the full one taller.
    genres->setHidden(true);
    cell->layoutIfNeeded();
    EXPECT_LT(cell->sizeThatFits({375, 0}).height, fullHeight);
}

TEST_F(MediaListRow, HiddenElementsLeaveNoGapInTheTextColumn) {
    auto cell = row();
    ASSERT_TRUE(cell);
    DisplayMediaItem show = listItem(MediaType::TV, "Show");
    // With just a count and an overview set, the lines that belong between the name and the count
    // are hidden, which is the gap measured below.
    show.seasonsCount = 2;
    show.overview = "Overview";
    cell->setDisplayMediaItem(show);
    // layoutIfNeeded does nothing unless a layout is pending, so one is requested first; the
    // frames read below are then those of this item.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    // A frame is given in its superview's coordinates, so the differences below are real gaps only
    // as long as the three labels share one superview.
    const CGRect name = cell->mediaNameLabel.lock()->frame();
    const CGRect count = cell->countLabel.lock()->frame();
    const CGRect overview = cell->overviewLabel.lock()->frame();
    // No rating, time or date line between the name and the count.
    EXPECT_GE(count.minY(), name.maxY());
    // A hidden line that kept its place would push the count 10 points or more below the name. The
    // comparison above it rules out the opposite, an overlap.
    EXPECT_LT(count.minY() - name.maxY(), 10);
    EXPECT_GE(overview.minY(), count.maxY());
    EXPECT_LT(overview.minY() - count.maxY(), 10);
    // The text column sits right of the poster.
    EXPECT_GE(name.minX(), cell->posterImgView.lock()->frame().maxX());
}

TEST_F(MediaListRow, PostersFollowTheCoverRule) {
    const auto fallback = UIImage::named("ic_media_default");
    ASSERT_TRUE(fallback);
    struct Case {
        const char* what;
        MediaType type;
        std::optional<std::string> poster;
        bool thumbnail;
        std::optional<UIColor> shows; // none: the default picture
        std::optional<std::string> download;
    };
    // The covers differ in colour, so each case tells which source won. A video ignores its poster
    // path and asks for nothing, even without a thumbnail. A movie takes the poster, red, over the
    // cached thumbnail, green. An episode without a poster falls back to the thumbnail. A poster
    // that is asked for but missing ends at the default picture.
    const std::vector<Case> cases = {
        {"video with thumbnail", MediaType::Video, "/poster.jpg", true, kGreen, std::nullopt},
        {"video without thumbnail", MediaType::Video, "/poster.jpg", false, std::nullopt, std::nullopt},
        {"movie with poster", MediaType::Movie, "/poster.jpg", true, kRed, "/t/p/w400/poster.jpg"},
        {"episode without poster, thumbnail", MediaType::TVEpisode, std::nullopt, true, kGreen, std::nullopt},
        {"show whose poster is missing", MediaType::TV, "/gone.jpg", false, std::nullopt, "/t/p/w400/gone.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path and one file id, so the thumbnail cached for the first would
        // otherwise be found by the second, which expects none.
        std::filesystem::remove_all(FFmpegThumbnailManager::shared().thumbnailDirectory().path());
        DisplayMediaItem shown = listItem(c.type, "Title");
        shown.path = "/lib/Heat2.mkv";
        shown.cloudDriveFileID = "cloud-1";
        if (c.poster) shown.posterImage = URL::string(*c.poster);
        // Cached before the row is filled, since the filling is what picks the cover.
        if (c.thumbnail) cacheThumbnail(*shown.path, shown.cloudDriveFileID);
        // Remembers how many requests were already made, so that those of earlier cases are not
        // counted for this one.
        const size_t before = routes->asked().size();
        auto cell = row();
        ASSERT_TRUE(cell);
        cell->setDisplayMediaItem(shown);
        auto poster = cell->posterImgView.lock();
        // Read right after the filling: a load is bound exactly when a download is expected. The
        // wait below ends when the load is no longer bound, which has to happen for the missing
        // poster too.
        ASSERT_EQ(poster->hasBoundLoad(), c.download.has_value());
        ASSERT_TRUE(waitFor([&] { return !poster->hasBoundLoad(); }));
        expectCover(poster, before, c.download, c.shows, fallback);
    }
}

TEST_F(MediaListRow, TheRowsLookSelectionAndEditingReport) {
    auto cell = row();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->contentView()->layer().cornerRadius, 6);
    EXPECT_EQ(cell->posterBgView.lock()->layer().cornerRadius, 4);
    EXPECT_EQ(cell->posterImgView.lock()->layer().cornerRadius, 4);
    // The reference stays good after the locked pointer is gone because the cell, held by this
    // test, keeps its badge.
    const CALayer& badge = cell->certificationView.lock()->layer();
    EXPECT_EQ(badge.cornerRadius, 2);
    EXPECT_EQ(badge.borderWidth, 1);
    // The named colour is an optional, so it is checked before it is dereferenced in the next
    // comparison.
    ASSERT_TRUE(UIColor::named("SecondTextColor"));
    EXPECT_EQ(badge.borderColor, *UIColor::named("SecondTextColor"));

    auto background = cell->selectedBackgroundView();
    ASSERT_TRUE(background);
    cell->setSelected(true, false);
    EXPECT_EQ(background->backgroundColor(), UIColor::named("CellSelectedColorForEdit"));
    cell->setSelected(false, false);
    // Deselecting makes the same background view clear instead of removing it, so the view fetched
    // above serves both checks.
    EXPECT_EQ(background->backgroundColor(), UIColor::clear());

    // Editing goes on and then off, so both texts are seen. The output must match to the
    // character, with its quotes and line break; anything else printed during setEditing would
    // fail the test.
    for (bool editing : {true, false}) {
        ::testing::internal::CaptureStdout();
        cell->setEditing(editing, false);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  std::string("\"MediaListCell editing: ") + (editing ? "true" : "false") + "\"\n");
        EXPECT_EQ(cell->isEditing(), editing);
    }
}

} // namespace
} // namespace hometiles

namespace hometiles {
namespace {

// A list of rows of every kind, with the detail footer and the raw-data row under them, as a
// person sees them; light, then dark.
class SharedViewsScreen : public MediaListRow, public UITableViewDataSource, public UITableViewDelegate {
protected:
    std::vector<DisplayMediaItem> items;
    // The two extra rows are the raw-data rows. With the six items below, rows 0 to 5 are items
    // and rows 6 and 7 the raw-data pair.
    int numberOfRowsInSection(UITableView&, int) override { return int(items.size()) + 2; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, const IndexPath& i) override {
        const size_t r = size_t(i.row());
        if (r < items.size()) {
            auto cell = std::dynamic_pointer_cast<MediaListCell>(table.dequeueReusableCell("MediaListCell"));
            // Has to come before the bar is shown, because each filling hides the bar. For the
            // same reason a cell reused from row 0 needs no clearing here.
            cell->setDisplayMediaItem(items[r]);
            if (r == 0) {
                // The recently played list shows the watched part.
                auto bar = cell->progressIndicator.lock();
                bar->setProgress(0.4f);
                bar->setHidden(false);
            }
            return cell;
        }
        auto raw = std::dynamic_pointer_cast<EditInfoUseRawDataCell>(table.dequeueReusableCell("EditInfoUseRawDataCell"));
        // Only the first of the pair is selected, so the pictures show both states.
        raw->setSelection(r == items.size());
        raw->updateSelectionAppearance();
        return raw;
    }
};

TEST_F(SharedViewsScreen, ListRowsOfEveryKindTheFooterAndTheRawDataRows) {
    // Takes the item by value, lets `f` change that copy and returns it, so the whole list can be
    // written as one initializer.
    auto with = [](DisplayMediaItem i, std::function<void(DisplayMediaItem&)> f) {
        f(i);
        return i;
    };
    items = {
        with(listItem(MediaType::Movie, "Heat"),
             [](DisplayMediaItem& i) {
                 i.rating = 8.3;
                 i.duration = 10200;
                 i.resolution = "4K";
                 i.releaseDate = Date(818035200);
                 i.certification = "R";
                 i.country = "US";
                 i.overview = "A group of high-end professional thieves start to feel the heat from the LAPD when they "
                              "unknowingly leave a clue at their latest heist.";
                 i.posterImage = URL::string("/poster.jpg");
             }),
        with(listItem(MediaType::MovieCollection, "The Saga Collection"),
             [](DisplayMediaItem& i) {
                 i.moviesCount = 3;
                 i.rating = 7.1;
             }),
        with(listItem(MediaType::TV, "Harbour Lights"),
             [](DisplayMediaItem& i) {
                 i.seasonsCount = 3;
                 i.country = "GB";
                 i.certification = "TV-14";
                 i.overview = "A coastal town and the people who keep its lighthouse burning.";
             }),
        with(listItem(MediaType::TVSeason, "Harbour Lights"),
             [](DisplayMediaItem& i) {
                 i.seasonNumber = 2;
                 i.episodeCount = 8;
             }),
        with(listItem(MediaType::TVEpisode, "Harbour Lights"),
             [](DisplayMediaItem& i) {
                 i.seasonNumber = 2;
                 i.episodeNumber = 5;
                 i.duration = 2880;
             }),
        with(listItem(MediaType::Video, "holiday.mp4"),
             [](DisplayMediaItem& i) {
                 i.path = "/lib/holiday.mp4";
                 i.duration = 45;
                 i.resolution = "1080P";
             }),
    };
    // Stored under the video item's path and without a file id, as that item sets none, and before
    // the table makes its rows.
    cacheThumbnail("/lib/holiday.mp4", std::nullopt);
    auto root = screen->view();
    auto table = std::make_shared<UITableView>(root->bounds());
    // The names have to match those cellForRowAt dequeues with, since it uses the cells without a
    // null check.
    table->registerNib("MediaListCell", "MediaListCell");
    table->registerNib("EditInfoUseRawDataCell", "EditInfoUseRawDataCell");
    // GoogleTest owns the fixture, so this pointer gets a deleter that does nothing; the usual one
    // would delete the object a second time.
    auto self = std::shared_ptr<SharedViewsScreen>(this, [](SharedViewsScreen*) {});
    table->dataSource = std::static_pointer_cast<UITableViewDataSource>(self);
    table->delegate = std::static_pointer_cast<UITableViewDelegate>(self);
    table->setBackgroundColor(UIColor::systemBackground());
    root->addSubview(table);
    auto footer = std::dynamic_pointer_cast<MediaDetailBottomInfoView>(UINib::instantiate("MediaDetailBottomInfoView").front());
    footer->fileNameLabel.lock()->setText("Heat.1995.2160p.UHD.BluRay.x265.mkv");
    footer->detailInfoLabel.lock()->setText("3840×2160 · HEVC · DTS-HD MA 5.1 · 58.2 GB");
    root->addSubview(footer);
    const CGRect b = root->bounds();
    // Measured first because both frames depend on it. On a screen 844 high with a footer of 60,
    // the table gets 844 - 47 - 34 - 60 = 703 and ends at 750, where the footer starts.
    const double footerHeight = footer->sizeThatFits({b.width(), 0}).height;
    table->setFrame({0, 47, b.width(), b.height() - 47 - 34 - footerHeight});
    footer->setFrame({0, b.height() - 34 - footerHeight, b.width(), footerHeight});
    host.drain();
    // This layout makes the visible rows and so starts the movie's poster load, which is why
    // settling comes after it and before the first picture.
    table->layoutIfNeeded();
    settle();
    host.drain();
    // None means the picture was saved. It is not compared with an earlier one, so a change in
    // looks does not fail here and has to be seen by eye.
    ASSERT_EQ(host.saveSnapshot(screenshotPath("list-rows-footer-raw-data-light")), std::nullopt);
    host.setDarkAppearance(true);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("list-rows-footer-raw-data-dark")), std::nullopt);
    // The end of the list: the video with its frame thumbnail and both raw-data rows.
    table->setContentOffset({0, std::max(0.0, table->contentSize().height - table->bounds().height())});
    // Makes the rows the new offset brought into view. The offset is kept from going below 0:
    // content of 700 in a table of 703 would otherwise give -3.
    table->layoutIfNeeded();
    host.drain();
    ASSERT_EQ(host.saveSnapshot(screenshotPath("list-rows-end-dark")), std::nullopt);
    // The end of the list is taken dark first because the screen already is, and the test finishes
    // in light appearance again.
    host.setDarkAppearance(false);
    ASSERT_EQ(host.saveSnapshot(screenshotPath("list-rows-end-light")), std::nullopt);
    // The table stays in the screen's view tree after the body ends, so it lets go of the fixture
    // here and cannot ask it for rows later.
    table->dataSource.reset();
    table->delegate.reset();
}

} // namespace
} // namespace hometiles
