// The detail page's loading on the Emby-family fake: the request sequence per opened kind, the
// current season, episode and version, redraws after partial answers, the season change and
// its failure, version answers that arrive late, reloads and the not-found state.
#include "Corvane_iOS/MediaServer/tests/ItemDetailTestSupport.h"

#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <thread>

namespace {

using T = MediaServerItemType;
using D = MediaDetailType;

// Runs the page's loader against a fake server and checks both sides: the routes the server was
// asked for, in order, and the season, episode, version and header the page ends up with. Answers
// can be replaced, failed or held before the request that will meet them, which lets a test stop a
// load halfway and look at the page in between. A held answer stays out until releaseStalled, so
// such tests wait for a condition first and for idleness only after the release. Actions run on
// the shared page, and reload repeats the load on a page already open.
class ItemDetailLoading : public ItemDetailTest {
protected:
    void SetUp() override {
        ItemDetailTest::SetUp();
        addDetailLibrary();
    }
    // A reload as the page's actions run it: the loader off the main queue, then a forced redraw.
    void reload() {
        // The worker gets only a weak pointer, so handing it over does not by itself keep the page
        // alive.
        std::weak_ptr<MediaServerItemDetailVC> weak = page;
        std::atomic<bool> done = false;
        std::thread worker([weak, &done] {
            // The locked pointer keeps the page for both calls. If the page is already gone
            // nothing is loaded, but done is still set, so the wait below ends.
            if (auto p = weak.lock()) {
                // With false the loader does not ask for next-up and keeps the current season and
                // episode. It returns when the data is in, so the redraw that follows sees the
                // finished result.
                p->loadDetail(false);
                p->reloadUI(true);
            }
            done = true;
        });
        // The calling thread waits by polling instead of joining at once, and joins when the
        // worker has nothing left to do but return.
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        worker.join();
        ASSERT_TRUE(waitIdle());
        settleLayout();
    }
};

TEST_F(ItemDetailLoading, EachKindSendsItsRequestsOneAfterAnotherAndPicksItsCurrentEntries) {
    struct Case {
        const char* name;
        MediaServerItem opened;
        std::vector<std::string> routes;
        std::optional<std::string> season, episode;
    };
    // Next-up comes before the detail because it decides the season whose episodes are listed
    // last.
    const std::vector<std::string> series = {"Users/{userId}", "Shows/NextUp", "Users/{userId}/Items/{itemId}",
                                             "Shows/{seriesId}/Seasons", "Shows/{seriesId}/Episodes"};
    // The current episode's version refresh follows the load.
    auto withRefresh = [](std::vector<std::string> r) {
        // This is the same route as the detail's, so it appears twice in a run with different ids:
        // first s1, then e3. The list is taken by value, so series itself stays as it is for the
        // next case.
        r.push_back("Users/{userId}/Items/{itemId}");
        return r;
    };
    // Next-up names e3 of season 2, and that overrules even an opened season 1. An opened episode
    // skips next-up and brings its own season, so e2 leads to se1. Films and videos have neither
    // season nor episode.
    const std::vector<Case> cases = {
        {"series: next-up names season 2", item("s1", T::Series), withRefresh(series), "se2", "e3"},
        {"season 1: next-up moves to season 2", item("se1", T::Season, "s1"), withRefresh(series), "se2", "e3"},
        {"episode: no next-up, its own season", item("e2", T::Episode, "s1", "se1"),
         withRefresh({"Users/{userId}", "Users/{userId}/Items/{itemId}", "Shows/{seriesId}/Seasons",
                      "Shows/{seriesId}/Episodes"}),
         "se1", "e2"},
        {"film", item("m1", T::Movie), {"Users/{userId}", "Users/{userId}/Items/{itemId}"}, std::nullopt, std::nullopt},
        {"two-part video asks for its parts", item("v1", T::Video),
         {"Users/{userId}", "Users/{userId}/Items/{itemId}", "Videos/{itemId}/AdditionalParts"}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request log keeps growing through all the cases, so each one compares only what was
        // added after this mark.
        const size_t before = fake.requests().size();
        openAndSettle(c.opened);
        EXPECT_EQ(detailRoutes(before), c.routes);
        EXPECT_EQ(page->currentSeasonId, c.season);
        EXPECT_EQ(page->currentEpisodeId, c.episode);
        EXPECT_FALSE(page->currentMovieId);
        ASSERT_TRUE(page->mediaServerItemDetail);
        EXPECT_TRUE(shown(page->topView));
        EXPECT_FALSE(shown(page->notFoundStackView));
        // Lets go of this case's page before the next case opens its own.
        page.reset();
    }
}

TEST_F(ItemDetailLoading, AnItemWithoutATypeIsLoadedAsItself) {
    MediaServerItem untyped;
    // Only the id is set. The page sends the same two requests as for an item marked as a film,
    // and the name comes from the answer.
    untyped.id = "m1";
    openAndSettle(untyped);
    EXPECT_EQ(detailRoutes(), (std::vector<std::string>{"Users/{userId}", "Users/{userId}/Items/{itemId}"}));
    ASSERT_TRUE(page->mediaServerItemDetail);
    EXPECT_EQ(page->mediaServerItemDetail->name, "Arrival");
}

TEST_F(ItemDetailLoading, ASeasonWithoutShowsEpisodesListsItsOwnChildren) {
    openAndSettle(item("se3", T::Season, "s1"));
    // Next-up still names e3 of season 2; choosing season 3 takes the fallback listing.
    page->selectSeason(2);
    // The choice above is by position in the season list, counted from 0, so 2 means se3.
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(page->currentSeasonId, "se3");
    EXPECT_EQ(episodeIds(), (std::vector<std::string>{"e4"}));
    // The route without an item id is the fallback listing. Exactly one request in the whole test
    // means that opening on season 2 did not need it.
    EXPECT_EQ(fake.requests("Users/{userId}/Items").size(), 1u);
}

TEST_F(ItemDetailLoading, WithoutNextUpTheSeriesShowsItsFirstSeasonAndNoEpisodeOrFooter) {
    // Has to be in place before the page is opened, because next-up is among the first requests.
    // An empty list is a valid answer, not a failure.
    fake.inject("Shows/NextUp", MediaServerFake::Answer::json({{"Items", json::array()}}));
    openAndSettle(item("s1", T::Series));
    EXPECT_EQ(page->currentSeasonId, "se1");
    EXPECT_FALSE(page->currentEpisodeId);
    EXPECT_EQ(episodeIds(), (std::vector<std::string>{"e1", "e2"}));
    // The name ends after the season, since no episode is chosen.
    EXPECT_EQ(text(page->nameLabel), "Dark Season 1");
    EXPECT_TRUE(page->mediaServerMediaSourceList.empty()) << "the series itself never fills the versions";
    auto collection = page->contentCollectionView.lock();
    // The footer belongs to the last section, whatever its kind, so the index is taken from the
    // count.
    const int last = collection->numberOfSections() - 1;
    EXPECT_FALSE(collection->frameForSupplementaryElement(UICollectionElementKindSectionFooter, last))
        << "a series without a current episode has no footer";
    // Choosing an episode adds the footer under the last section.
    page->didSelectItemAt(*collection, IndexPath(1, 0));
    ASSERT_TRUE(waitIdle());
    // The frame of the new footer can be read only after the layout has run.
    settleLayout();
    EXPECT_EQ(page->currentEpisodeId, "e2");
    // The count is read again because choosing e2 can add sections, which moves the last index.
    EXPECT_TRUE(collection->frameForSupplementaryElement(UICollectionElementKindSectionFooter,
                                                         collection->numberOfSections() - 1));
}

TEST_F(ItemDetailLoading, AFirstLoadRedrawsAfterEachAnswerSoTheHeaderComesBeforeTheEpisodes) {
    // The episodes answer is held until the test lets it go.
    auto held = MediaServerFake::Answer::json(
        {{"Items", json::array({{{"Id", "e3"}, {"Name", "Ghosts"}, {"Type", "Episode"}, {"SeriesId", "s1"},
                                 {"SeasonId", "se2"}, {"SeasonName", "Season 2"}, {"SeriesName", "Dark"},
                                 {"IndexNumber", 1}}})}});
    // The answer is complete but is not delivered until releaseStalled is called below.
    held.stall = true;
    fake.injectNext("Shows/{seriesId}/Episodes", held);
    // Opened without settling: the load cannot come to rest while its episodes are held.
    open(item("s1", T::Series));
    // Both conditions are needed, because the request can reach the server before the redraw that
    // shows the season's name has run.
    ASSERT_TRUE(waitFor([&] {
        return fake.requests("Shows/{seriesId}/Episodes").size() == 1 && text(page->nameLabel) == "Dark Season 2";
    }));
    EXPECT_TRUE(shown(page->topView));
    EXPECT_EQ(page->seasonsList.size(), 3u);
    // The season is already known from next-up while its list is still empty, so there is no
    // episodes section yet and the name carries no episode.
    EXPECT_TRUE(page->episodesList.empty());
    EXPECT_EQ(sectionKinds(), (std::vector<D>{D::casts})) << "cast of the series while its episodes are on the way";
    fake.releaseStalled();
    ASSERT_TRUE(waitIdle());
    settleLayout();
    EXPECT_EQ(episodeIds(), (std::vector<std::string>{"e3"}));
    EXPECT_EQ(sectionKinds(), (std::vector<D>{D::tvEpisodes, D::casts, D::mediaStreams}));
    auto collection = page->contentCollectionView.lock();
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{IndexPath(0, 0)}))
        << "the current episode is selected once its row is there";
}

TEST_F(ItemDetailLoading, ChoosingASeasonListsItsEpisodesAndAFailedChoicePutsTheShownSeasonBack) {
    openAndSettle(item("s1", T::Series));
    ASSERT_EQ(page->currentSeasonId, "se2");
    // Moves away from season 2, so the page has a shown season to return to when the later choice
    // fails.
    page->selectSeason(0);
    ASSERT_TRUE(waitIdle());
    settleLayout();
    EXPECT_EQ(page->currentSeasonId, "se1");
    EXPECT_EQ(episodeIds(), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_FALSE(page->currentEpisodeId) << "a new season has no episode chosen";
    EXPECT_TRUE(page->mediaServerMediaSourceList.empty());
    EXPECT_FALSE(page->lastSeasonId) << "a one-shot mark, cleared by the next batch update";
    EXPECT_EQ(text(page->nameLabel), "Dark Season 1");

    // The server fails the next season's listing: the page keeps showing season 1, named so.
    fake.injectNext("Shows/{seriesId}/Episodes", MediaServerFake::Answer::text("boom", 500));
    // The failure applies to the next listing only. It was set after season 1 had been answered,
    // so it meets the request made by this choice.
    page->selectSeason(1);
    ASSERT_TRUE(waitIdle());
    settleLayout();
    EXPECT_EQ(page->currentSeasonId, "se1");
    EXPECT_EQ(episodeIds(), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(text(page->nameLabel), "Dark Season 1");
    // The failed choice must not leave a progress display on the screen.
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::none);

    // Out of range: nothing is asked.
    const size_t before = fake.requests().size();
    // Three seasons allow the indexes 0 to 2, so 3 is the first one too high and -1 the first one
    // too low.
    page->selectSeason(3);
    page->selectSeason(-1);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(ItemDetailLoading, AnEpisodesVersionsAnswerThatArrivesAfterALaterTapIsDropped) {
    openAndSettle(item("s1", T::Series));
    page->selectSeason(0);
    ASSERT_TRUE(waitIdle());
    auto collection = page->contentCollectionView.lock();
    // e1's full item is held; e2 is tapped and answered first; e1's answer then arrives last.
    fake.injectNext("Users/{userId}/Items/{itemId}", MediaServerFake::Answer::stalled());
    page->didSelectItemAt(*collection, IndexPath(0, 0));
    // The request count shows that e1's request has taken the held answer. If e2 were tapped
    // earlier, its request could take that answer instead and the order under test would not
    // arise.
    ASSERT_TRUE(waitFor([&] {
        hostOrPhone().drain();
        return fake.requests("Users/{userId}/Items/{itemId}").size() == 3; // series, e3, then e1 held
    }));
    page->didSelectItemAt(*collection, IndexPath(1, 0));
    // Waits for e2's version to be in place before the older answer is let go, so that answer is
    // certain to come last.
    ASSERT_TRUE(waitFor([&] {
        hostOrPhone().drain();
        return page->mediaServerMediaSourceList.size() == 1 && page->mediaServerMediaSourceList.front().id == "e2-a";
    }));
    fake.releaseStalled();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(page->currentEpisodeId, "e2");
    // The late answer must neither replace nor add to the list, and the chosen version must still
    // come from that list.
    ASSERT_EQ(page->mediaServerMediaSourceList.size(), 1u);
    EXPECT_EQ(page->mediaServerMediaSourceList.front().id, "e2-a");
    ASSERT_TRUE(page->selectedMediaSource);
    EXPECT_EQ(page->selectedMediaSource->id, "e2-a");
}

TEST_F(ItemDetailLoading, TheVersionRowAndItsMenuFollowTheChoiceWithOneCheckMark) {
    openAndSettle(item("m1", T::Movie));
    ASSERT_TRUE(page->selectedMediaSource);
    EXPECT_EQ(page->selectedMediaSource->id, "ms-a");
    auto button = page->mediaSourceBtn.lock();
    EXPECT_TRUE(shown(page->mediaSourceView));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->alpha(), 1.0);
    EXPECT_EQ(button->title(UIControlState::normal), "1080p");
    ASSERT_TRUE(button->menu);
    EXPECT_TRUE(button->showsMenuAsPrimaryAction);
    // Reads the menu through the button at each call, so the result is right even if a choice
    // gives the button a new menu.
    auto checks = [&] {
        std::vector<bool> on;
        for (const auto& a : button->menu->children) on.push_back(a->state == UIAction::State::on);
        return on;
    };
    EXPECT_EQ(checks(), (std::vector<bool>{true, false}));
    EXPECT_EQ(sectionItems<MediaServerMediaStream>(D::mediaStreams).size(), 3u)
        << "video, audio and the embedded subtitle of the chosen version";

    // Runs the second entry's action as picking it from the menu would.
    button->menu->children[1]->perform();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(page->selectedMediaSource->id, "ms-b");
    EXPECT_EQ(button->title(UIControlState::normal), "4K");
    EXPECT_EQ(checks(), (std::vector<bool>{false, true}));
    EXPECT_EQ(page->bottomInfoTexts().first, "Arrival.4K.mkv") << "a user who is not an administrator sees the file name";
    auto streams = sectionItems<MediaServerMediaStream>(D::mediaStreams);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams.front().displayTitle, "2160p HEVC");

    // A reload keeps the chosen version while the server still lists its id.
    reload();
    EXPECT_EQ(page->selectedMediaSource->id, "ms-b");
    // ... and falls back to the first version once it is gone.
    fake.edit([](MediaServerFake::State& state) {
        // The versions are counted from 0, so erasing index 1 removes ms-b, the chosen one, and
        // leaves ms-a alone.
        for (auto& i : state.items)
            if (i["Id"] == "m1") i["MediaSources"].erase(1);
    });
    reload();
    EXPECT_EQ(page->selectedMediaSource->id, "ms-a");
    EXPECT_FALSE(shown(page->mediaSourceView)) << "one version: no row";
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->alpha(), 0.5);
}

TEST_F(ItemDetailLoading, AReloadKeepsTheSelectionAndTheNotFoundStateShowsOnlyForAMissingDetail) {
    openAndSettle(item("s1", T::Series));
    page->selectSeason(0);
    ASSERT_TRUE(waitIdle());
    page->didSelectItemAt(*page->contentCollectionView.lock(), IndexPath(1, 0));
    ASSERT_TRUE(waitIdle());
    // Taken after e2 has settled, so the list below holds the reload's own requests only.
    const size_t before = fake.requests().size();
    reload();
    // The last entry is the version refresh for the kept episode e2. The earlier request on that
    // route is for the series.
    EXPECT_EQ(detailRoutes(before),
              (std::vector<std::string>{"Users/{userId}", "Users/{userId}/Items/{itemId}", "Shows/{seriesId}/Seasons",
                                        "Shows/{seriesId}/Episodes", "Users/{userId}/Items/{itemId}"}))
        << "no next-up on a reload; the kept season's episodes";
    EXPECT_EQ(page->currentSeasonId, "se1");
    EXPECT_EQ(page->currentEpisodeId, "e2");
    EXPECT_EQ(episodeIds(), (std::vector<std::string>{"e1", "e2"}));

    // The series request fails: not found, with the opaque bar.
    fake.injectNext("Users/{userId}/Items/{itemId}", MediaServerFake::Answer::text("not json", 200));
    // The injected body is not JSON although its status is 200, so the failure arises when it is
    // read. It meets the series' own request, the first on that route in a reload, and is used up
    // by it, which is why the following reload succeeds.
    reload();
    EXPECT_FALSE(page->mediaServerItemDetail);
    EXPECT_TRUE(shown(page->notFoundStackView));
    EXPECT_FALSE(shown(page->contentScrollView));
    EXPECT_FALSE(page->navigationBarHidden);
    // Without a detail both texts are empty. The "--" stands only for a loaded item that has no
    // file name.
    EXPECT_EQ(page->bottomInfoTexts(), (std::pair<std::string, std::string>{"", ""}));
    // The next reload finds it again, and the content comes back.
    reload();
    ASSERT_TRUE(page->mediaServerItemDetail);
    EXPECT_FALSE(shown(page->notFoundStackView));
    EXPECT_TRUE(shown(page->contentScrollView));
    EXPECT_TRUE(shown(page->contentCollectionView));
    EXPECT_EQ(sectionKinds(), (std::vector<D>{D::tvEpisodes, D::casts, D::mediaStreams}));
}

TEST_F(ItemDetailLoading, AnUnknownItemShowsNotFoundAndAStalledUserRecordHoldsTheLoad) {
    fake.injectNext("Users/{userId}", MediaServerFake::Answer::stalled());
    open(item("gone", T::Movie));
    // Proves that the load has reached the user record and is waiting there. The drain that
    // follows runs whatever is queued, so a request or a redraw made too early would show up in
    // the checks.
    ASSERT_TRUE(waitFor([&] { return fake.requests("Users/{userId}").size() == 1; }));
    hostOrPhone().drain();
    EXPECT_TRUE(fake.requests("Users/{userId}/Items/{itemId}").empty()) << "one request at a time";
    EXPECT_FALSE(shown(page->notFoundStackView)) << "nothing decided before the detail's answer";
    // Play is disabled while the load runs. It comes back when the load ends, even if the item was
    // not found.
    EXPECT_FALSE(page->playBtn.lock()->isEnabled());
    fake.releaseStalled();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(shown(page->notFoundStackView));
    EXPECT_FALSE(shown(page->contentCollectionView));
    EXPECT_TRUE(page->playBtn.lock()->isEnabled());
}

TEST_F(ItemDetailLoading, ProgressNoticesUpdateTheMatchingEntryOnly) {
    openAndSettle(item("s1", T::Series));
    auto post = [&](std::map<std::string, std::any> info) {
        // As the players post it.
        NotificationCenter::defaultCenter()->post("kNotificationMediaServerProgressChanged", nullptr, std::move(info));
        ASSERT_TRUE(waitIdle());
    };
    // The starting count for the check at the end, where the four notices must add exactly four
    // renders.
    const int renders = page->completedRenderCount();
    // The id is wrapped in std::string because std::any would store a bare literal as a char
    // pointer, which a cast to std::string does not match.
    post({{"progress", 0.5}, {"mediaServerItemId", std::string("e3")}});
    EXPECT_EQ(page->episodesList.front().progress, 0.5);
    EXPECT_TRUE(page->mediaResumeable());
    EXPECT_EQ(page->playBtn.lock()->title(UIControlState::normal), localized("MediaItemDetail.Btn.Resume"));
    post({{"progress", 1.0}, {"mediaServerItemId", std::string("e3")}});
    // A progress of 1.0 means finished: it is stored as 0 together with the played mark, so the
    // title goes back to Play instead of offering to resume at the end.
    EXPECT_EQ(page->episodesList.front().progress, 0.0);
    EXPECT_EQ(page->episodesList.front().isPlayed, true);
    EXPECT_TRUE(shown(page->watchedStackView));
    EXPECT_FALSE(page->mediaResumeable());
    EXPECT_EQ(page->playBtn.lock()->title(UIControlState::normal), localized("MediaItemDetail.Btn.Play"));
    // A copy, so the comparison below still has the old values if the list is changed.
    const auto kept = page->episodesList;
    post({{"progress", 0.3}, {"mediaServerItemId", std::string("elsewhere")}});
    // The id matches but the progress is text instead of a number, so the entry keeps its value.
    // The page is redrawn all the same.
    post({{"progress", std::string("0.3")}, {"mediaServerItemId", std::string("e3")}});
    EXPECT_EQ(page->episodesList.front().progress, kept.front().progress);
    EXPECT_EQ(page->completedRenderCount(), renders + 4) << "each notice redraws the page";
}

TEST_F(ItemDetailLoading, TheResumeTitleFollowsTheResumeSetting) {
    // Set before the page is opened, so the first title is already worked out under this setting.
    CXDefaults::set(int64_t(2), "resumePlaySetType");
    openAndSettle(item("s1", T::Series));
    // The page still counts as resumable. The setting changes only the title, so the two have to
    // be checked separately.
    EXPECT_TRUE(page->mediaResumeable()) << "e3 is a quarter played";
    EXPECT_EQ(page->playBtn.lock()->title(UIControlState::normal), localized("MediaItemDetail.Btn.Play"));
    UserDefaults::standard()->removeObject("resumePlaySetType");
    // The value is the one the page already has. The call is made so that the title is worked out
    // again, now without the stored setting.
    page->setMediaResumeable(true);
    EXPECT_EQ(page->playBtn.lock()->title(UIControlState::normal), localized("MediaItemDetail.Btn.Resume"));
}

} // namespace
