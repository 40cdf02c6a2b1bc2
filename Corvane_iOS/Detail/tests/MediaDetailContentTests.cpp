// The header each kind of record gives: title line, facts, counts, overview, progress and the
// play button's title under the resume settings.
#include "Corvane_iOS/Detail/tests/DetailPageTestSupport.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIStackView.h"

using DetailContent = DetailPageTest;

namespace {

// Formats the expected duration with the app's own helper, so the tests hold whatever the
// language. The "?" stands in when there is no text, so the comparison fails visibly instead of
// reading an empty optional.
std::string fullDuration(double seconds) {
    return durationString(seconds, DateComponentsFormatter::UnitsStyle::full).value_or("?");
}

// A show of one season with `found` of its episodes in the library.
DisplayMediaItemDetail showRecord(int64_t season, int found, int64_t total, int64_t currentEpisode) {
    DisplayMediaItemDetail detail;
    detail.type = MediaType::TVEpisode;
    MediaItemTVInfo show;
    show.name = "Show";
    show.overview = "The show.";
    auto s = MediaItemTVSeasonInfo::fromSeasonNumber(season);
    // Creates the list even when no episode is found: zero found means an empty list, not a
    // missing one.
    s.episodeInfoList.emplace();
    for (int e = 1; e <= found; ++e) {
        auto episode = MediaItemTVEpisodeInfo::fromEpisodeNumber(e);
        // Episode 3 has a name, and so has special 2. The others have none, which lets the title
        // tests see where the " - Pilot" ending comes from.
        if (e == 3 || (season == 0 && e == 2)) episode.name = "Pilot";
        s.episodeInfoList->push_back(episode);
    }
    show.seasonInfoList = std::vector{s};
    detail.tvInfo = show;
    detail.currentSeasonNumber = season;
    // The highlight is given by episode number; -1 matches no episode and so means none is
    // highlighted.
    detail.currentEpisodeNumber = currentEpisode;
    detail.currentSeasonTotalEpisodesCount = total;
    return detail;
}

} // namespace

TEST_F(DetailContent, AMovieShowsItsFactsFromItsRecordAndFile) {
    open(library.tiles.at("movie"));
    EXPECT_EQ(shown(page->mediaNameLabel), "Heat");
    EXPECT_TRUE(visible(page->ratingStackView));
    EXPECT_EQ(shown(page->ratingLabel), "8.2"); // 8.25 as "%.1f" gives it
    EXPECT_EQ(shown(page->releaseDateLabel), yearMonthDayString(Date(818985600)));
    EXPECT_EQ(shown(page->genresLabel), "Crime,Drama");
    EXPECT_TRUE(visible(page->certificationView));
    EXPECT_EQ(page->certificationLabel.lock()->text(), "R");
    EXPECT_EQ(shown(page->countryLabel), "US");
    // 5400 seconds, an hour and a half.
    EXPECT_EQ(shown(page->durationLabel), fullDuration(5400));
    EXPECT_EQ(shown(page->resolutionLabel), "1080P HDR");
    EXPECT_EQ(shown(page->overviewLabel), "A crew of thieves and the detective who hunts them.");
    // The helper gives this text for a label that is not on show, so one comparison covers both
    // wording and visibility.
    EXPECT_EQ(shown(page->countLabel), "<hidden>");
    EXPECT_FALSE(visible(page->progressView));
    EXPECT_TRUE(page->mediaEditable);
    // The bar shows the page's button once the page may act on the item.
    EXPECT_EQ(page->navigationItem.rightBarButtonItems.size(), 1u);
}

TEST_F(DetailContent, ACollectionShowsItselfUntilAMovieIsChosen) {
    open(library.tiles.at("collection"));
    EXPECT_EQ(shown(page->mediaNameLabel), "Alien Collection");
    EXPECT_EQ(shown(page->overviewLabel), "The whole saga.");
    // The count is of the three films in the collection.
    EXPECT_EQ(shown(page->countLabel), fill("Corvane.DisplayMediaItem.MovieCollection.Detail", {3}));
    EXPECT_FALSE(visible(page->ratingStackView));
    EXPECT_EQ(shown(page->durationLabel), "<hidden>");
    // There is no single file to resume until a film is chosen.
    EXPECT_FALSE(page->mediaResumeable());

    auto movies = row(MediaDetailType::collectionItems);
    ASSERT_TRUE(movies);
    // Stays -1 if the title is missing, and the assertion after the loop stops the test before an
    // invalid index path is built. Searching by title keeps the test independent of the row's
    // order.
    int aliens = -1;
    for (size_t i = 0; i < movies->items.size(); ++i)
        if (std::any_cast<DisplayMediaItem>(movies->items[i]).title == "Aliens") aliens = static_cast<int>(i);
    ASSERT_GE(aliens, 0);
    page->contentCollectionView.lock()->selectItemByUser(IndexPath(aliens, sectionOf(MediaDetailType::collectionItems)));
    settle();
    EXPECT_EQ(shown(page->mediaNameLabel), "Aliens");
    EXPECT_EQ(shown(page->countLabel), "<hidden>");
    EXPECT_EQ(shown(page->durationLabel), fullDuration(5400));
    // The chosen film must be the one highlighted item in the row.
    EXPECT_EQ(selectedItems(MediaDetailType::collectionItems), std::vector{aliens});
}

TEST_F(DetailContent, APlainVideoShowsItsFileAndItsCachedFrame) {
    open(library.tiles.at("video"));
    // A plain video has no record of its own to name it, so its file name serves as the title.
    EXPECT_EQ(shown(page->mediaNameLabel), "holiday.mp4");
    EXPECT_EQ(shown(page->durationLabel), fullDuration(45));
    EXPECT_EQ(shown(page->resolutionLabel), "1080P");
    EXPECT_FALSE(visible(page->ratingStackView));
    EXPECT_EQ(shown(page->overviewLabel), "<hidden>");
    auto picture = page->posterImgView.lock()->image();
    ASSERT_TRUE(picture);
    EXPECT_DOUBLE_EQ(picture->size().width, 320) << "the cached 320x180 frame, not the placeholder";
}

TEST_F(DetailContent, TheShowsTitleLineNamesSeasonAndEpisode) {
    struct Case {
        const char* name;
        int64_t season;
        int64_t episode; // -1: none highlighted
        std::string expected;
    };
    // An ordinary season takes its number and then the episode's; season 0 uses the texts for
    // specials, which take the episode alone or no number at all. A season the record does not
    // hold leaves just the show's name.
    const std::vector<Case> cases = {
        {"season 1 episode 3", 1, 3, "Show " + fill("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail", {1, 3}) + " - Pilot"},
        {"special 2", 0, 2, "Show " + fill("Corvane.DisplayMediaItem.TVSeasonEpisode.Detail.Special", {2}) + " - Pilot"},
        {"season, no episode", 1, -1, "Show " + fill("Corvane.DisplayMediaItem.TVSeason.Detail", {1})},
        {"specials, no episode", 0, -1, "Show " + localized("Corvane.DisplayMediaItem.TVSeason.Detail.Special")},
        {"no such season", 7, 1, "Show"},
    };
    // The pages below are built directly, without opening them from the library, so the
    // environment must be in place first.
    hostOrPhone();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = makePage();
        // The labels come with the view, so it must be loaded before content is written into them.
        p->loadViewIfNeeded();
        // For the case of season 7 the record is built with season 1, and the line below then
        // points it at 7. The current season is thus one that the list does not contain.
        auto record = showRecord(c.season == 7 ? 1 : c.season, 3, 3, c.episode);
        record.currentSeasonNumber = c.season;
        p->displayMediaItemDetail = record;
        p->updateContent();
        EXPECT_EQ(shown(p->mediaNameLabel), c.expected);
    }
}

TEST_F(DetailContent, TheEpisodeCountSaysHowManyOfTheSeasonAreFound) {
    struct Case {
        int found;
        int64_t total;
        std::string expected;
    };
    // The total comes first and the found number second: 5 of 10 is filled as 10, 5. One found
    // episode has a text of its own. When at least the total is found a single number is shown,
    // and it is the found one: 12 of 10 gives 12.
    const std::vector<Case> cases = {
        {5, 10, fill("Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail.FoundEpisodes", {10, 5})},
        {1, 10, fill("Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail.FoundEpisode", {10, 1})},
        {10, 10, fill("Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail", {10})},
        {12, 10, fill("Corvane.DisplayMediaItem.TVSeasonEpisodes.Detail", {12})},
        {0, 10, "<hidden>"},
    };
    hostOrPhone();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        auto p = makePage();
        p->loadViewIfNeeded();
        p->displayMediaItemDetail = showRecord(1, c.found, c.total, -1);
        p->updateContent();
        EXPECT_EQ(shown(p->countLabel), c.expected);
    }
}

// An episode's plot and rating are its own: one without them shows none rather than the
// show's, which would read as the episode's. The page of the show, no episode chosen, keeps the
// season's plot and the show's rating.
TEST_F(DetailContent, AnEpisodeShowsOnlyItsOwnOverviewAndRating) {
    struct Case {
        const char* tile;
        bool wholeShow;
        std::string overview, rating;
    };
    for (const auto& c :
         {Case{"S1E1", false, "The lighthouse goes dark.", "<hidden>"},
          Case{"S1E2", false, "<hidden>", "<hidden>"}, Case{"S0E1", false, "<hidden>", "<hidden>"},
          Case{"S1E1", true, "The first winter.", "8.6"}}) {
        SCOPED_TRACE(std::string(c.tile) + (c.wholeShow ? " as the show" : ""));
        auto tile = library.tiles.at(c.tile);
        // Turns the episode's tile into the show's: the type changes, and -1 in both numbers means
        // that no season or episode is named.
        if (c.wholeShow) {
            tile.type = MediaType::TV;
            tile.seasonNumber = -1;
            tile.episodeNumber = -1;
        }
        open(tile);
        EXPECT_EQ(shown(page->overviewLabel), c.overview);
        // The rating's label sits in a stack that is hidden as a whole, so the stack is asked
        // before the label is read.
        EXPECT_EQ(visible(page->ratingStackView) ? shown(page->ratingLabel) : "<hidden>", c.rating);
        EXPECT_EQ(shown(page->countryLabel), "GB") << "the show's own facts stay";
        if (!c.wholeShow) {
            EXPECT_EQ(shown(page->durationLabel), fullDuration(5400));
        }
    }
}

TEST_F(DetailContent, ThePlayButtonSaysResumeOnlyWhenTheSettingsAndTheProgressAllowIt) {
    struct Case {
        const char* name;
        double progress;
        std::optional<bool> resumeEnabled;
        std::optional<int64_t> resumeType;
        const char* title;
    };
    // An empty optional leaves the setting unset, so its default applies. Started at 0.4, the film
    // offers to resume by default, but not with resuming switched off or with the type set to 2.
    // At 0.0 and 1.0 there is nothing to resume.
    const std::vector<Case> cases = {
        {"started, defaults", 0.4, {}, {}, "MediaItemDetail.Btn.Resume"},
        {"resume off", 0.4, false, {}, "MediaItemDetail.Btn.Play"},
        {"always replay", 0.4, {}, 2, "MediaItemDetail.Btn.Play"},
        {"finished", 1.0, {}, {}, "MediaItemDetail.Btn.Play"},
        {"never started", 0.0, {}, {}, "MediaItemDetail.Btn.Play"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = library.itemIDs.at("Heat.1995.1080p.mkv");
        // Written in every case, since the store keeps the progress of the case before.
        ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({id}, c.progress));
        // Settings outlast a case too: without the removal, resuming switched off in the second
        // case would still hold in the third. The keys must be spelled the same here and where
        // they are set.
        CXDefaults::defaults()->removeObject("enableResumeLastPlaybackPostion");
        CXDefaults::defaults()->removeObject("resumePlaySetType");
        if (c.resumeEnabled) CXDefaults::set(*c.resumeEnabled, "enableResumeLastPlaybackPostion");
        if (c.resumeType) CXDefaults::set(*c.resumeType, "resumePlaySetType");
        open(library.tiles.at("movie"));
        EXPECT_EQ(page->playBtn.lock()->title(UIControlState::normal), localized(c.title));
        // The bar follows the progress alone. At 0.4 with resuming off, the button says play and
        // the bar is still shown.
        EXPECT_EQ(visible(page->progressView), c.progress > 0 && c.progress < 1);
    }
}

TEST_F(DetailContent, AChosenVersionGivesItsProgressAndFormat) {
    open(library.tiles.at("movie"));
    // The version the page opens with has not been started, so the change to resume further down
    // can come only from the chosen one.
    ASSERT_EQ(page->playBtn.lock()->title(UIControlState::normal), localized("MediaItemDetail.Btn.Play"));
    const auto version = library.itemIDs.at("Heat.1995.2160p.mkv");
    ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({version}, 0.4));
    MediaItemSource source;
    source.mediaItemId = version; // stale values: the page reads the version afresh
    // The version is set on the page directly, so the refresh has to be asked for.
    page->selectedMediaItemSource = source;
    page->refreshPage();
    settle();
    auto bar = page->progressView.lock();
    EXPECT_TRUE(visible(page->progressView));
    // 0.4 has no exact binary form, so it is compared with a small tolerance.
    EXPECT_NEAR(bar->progress(), 0.4, 1e-6);
    EXPECT_EQ(page->playBtn.lock()->title(UIControlState::normal), localized("MediaItemDetail.Btn.Resume"));
    EXPECT_EQ(shown(page->resolutionLabel), "2160P Dolby Vision");
}

TEST_F(DetailContent, TheExpandButtonShowsFromTheFourthLineOfOverview) {
    hostOrPhone();
    // Three lines are the most the collapsed label shows, so 3 and 4 test both sides of the limit.
    for (int lines : {1, 3, 4, 6}) {
        SCOPED_TRACE(lines);
        auto p = makePage();
        p->loadViewIfNeeded();
        // One season with one episode, and that episode highlighted, so the overview written into
        // it is the one the page shows.
        auto record = showRecord(1, 1, 1, 1);
        std::string overview = "Line";
        // Starts at 1 because the first line is already there: 4 lines add three breaks.
        for (int i = 1; i < lines; ++i) overview += "\nLine";
        record.tvInfo->seasonInfoList->front().episodeInfoList->front().overview = overview;
        p->displayMediaItemDetail = record;
        // How many lines a text needs depends on the label's width, so the layout must be done
        // before the content is updated.
        p->view()->layoutIfNeeded();
        p->updateContent();
        EXPECT_EQ(visible(p->overviewExpandBtn), lines >= 4);
    }
}

// Each fact keeps its own width: the last one shown (the age-rating badge of a record without
// a country) is not stretched across the page.
TEST_F(DetailContent, TheFactsKeepTheirWidthsWhateverComesLast) {
    open(library.tiles.at("movie"));
    auto badge = page->certificationView.lock();
    auto rating = page->ratingStackView.lock();
    ASSERT_TRUE(badge && rating && rating->superview());
    for (bool withCountry : {true, false}) {
        SCOPED_TRACE(withCountry);
        // Hides the label itself rather than loading another record, which leaves the badge as the
        // last fact shown.
        page->countryLabel.lock()->setHidden(!withCountry);
        // Both the row and the page are marked for layout; otherwise the widths of the round
        // before could be measured again.
        rating->superview()->setNeedsLayout();
        page->view()->setNeedsLayout();
        page->view()->layoutIfNeeded();
        rating->superview()->layoutIfNeeded();
        // The badge may exceed its text by less than 40 points: a text 12 wide allows a badge
        // under 52. The rating has no such margin and gets one point for rounding.
        EXPECT_LT(badge->bounds().width(), page->certificationLabel.lock()->intrinsicContentSize().width + 40);
        EXPECT_LT(rating->bounds().width(), rating->intrinsicContentSize().width + 1);
    }
}
