// The detail page's drawing: the header from the shown and focus items, the sections in order
// and their batch updates, the footer texts, the section sizes per device and the bar that fades
// in with the scroll; screenshots of a film and a series in light and dark mode.
#include "Corvane_iOS/MediaServer/tests/ItemDetailTestSupport.h"


namespace {

using T = MediaServerItemType;
using D = MediaDetailType;

// Opens the detail page on a prepared library and compares what its labels, sections, footer,
// layout and navigation bar hold with literal texts and numbers. A test first opens an item with
// openAndSettle, then reads the shared page or acts on it by a tap, a scroll or a direct write to
// its fields. Work started that way finishes later, so waitIdle, drain or settleLayout comes
// between an action and the checks that depend on it. Changes to the server's records go through
// fake and must come before the page is opened.
class ItemDetailDrawing : public ItemDetailTest {
protected:
    void SetUp() override {
        ItemDetailTest::SetUp();
        addDetailLibrary();
    }
};

TEST_F(ItemDetailDrawing, ASeriesHeaderFollowsItsCurrentEpisodeAndItsSectionsComeInOrder) {
    openAndSettle(item("s1", T::Series));
    // The name joins the series, the season and the focus episode: "Dark", "Season 2", then
    // "Episode 1 - Ghosts" for e3. Without an episode only "Dark Season 2" is left, as the second
    // half of this test shows.
    EXPECT_EQ(text(page->nameLabel), "Dark Season 2 Episode 1 - Ghosts");
    EXPECT_EQ(text(page->metaInfoLabel), "2017 - 2020  Wiedemann  3 Seasons");
    EXPECT_EQ(text(page->genersLabel), "Drama,Mystery");
    EXPECT_EQ(text(page->ratingLabel), "8.7");
    EXPECT_TRUE(shown(page->rottenTomatoStackView));
    EXPECT_EQ(text(page->rottenTomatoLabel), "61%");
    EXPECT_EQ(text(page->certificationLabel), "TV-MA");
    EXPECT_EQ(text(page->overviewLabel), "Jonas returns.") << "the episode's overview replaces the series'";
    EXPECT_TRUE(shown(page->spoilerView));
    EXPECT_FALSE(shown(page->watchedStackView));
    auto bar = page->progressBar.lock();
    EXPECT_TRUE(shown(page->progressBar));
    EXPECT_NEAR(bar->progress(), 0.25, 1e-6);
    EXPECT_TRUE(shown(page->mediaSourceView)) << "e3 has two versions";

    EXPECT_EQ(sectionKinds(), (std::vector<D>{D::tvEpisodes, D::casts, D::mediaStreams}));
    auto cast = sectionItems<MediaServerPeople>(D::casts);
    // ASSERT ends the test on a mismatch, so front() below is never called on an empty list.
    ASSERT_EQ(cast.size(), 1u);
    EXPECT_EQ(cast.front().name, "Eve") << "the focus episode's people";

    // With no episode chosen, the series' own people, directors first in their order.
    page->currentEpisodeId.reset();
    // The chosen version and the version list belong to the episode, so they are cleared together
    // with its id. Choosing another season likewise leaves no episode and an empty version list.
    page->selectedMediaSource.reset();
    page->mediaServerMediaSourceList.clear();
    // The fields were written directly, so the test asks for the forced redraw itself and waits
    // for it before it reads the sections.
    page->reloadUI(true);
    ASSERT_TRUE(waitIdle());
    std::vector<std::string> names;
    for (const auto& p : sectionItems<MediaServerPeople>(D::casts)) names.push_back(p.name.value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"Bo", "Di", "Ann", "Cy"}));
    EXPECT_EQ(text(page->nameLabel), "Dark Season 2");
    EXPECT_EQ(text(page->overviewLabel), "A missing child sets four families on a hunt.");
    EXPECT_FALSE(shown(page->progressBar));
}

TEST_F(ItemDetailDrawing, TappingAnotherEpisodeKeepsTheEpisodesRowAndReloadsItsCastAndStreams) {
    openAndSettle(item("s1", T::Series));
    // Season index 0 lists e1 and e2. Two tiles are needed, because season 2, on which the page
    // opens, has e3 alone.
    page->selectSeason(0);
    ASSERT_TRUE(waitIdle());
    settleLayout();
    auto collection = page->contentCollectionView.lock();
    // The user's tap selects the tile first, as the collection view does.
    collection->selectItemByUser(IndexPath(1, 0));
    ASSERT_TRUE(waitIdle());
    settleLayout();
    EXPECT_EQ(page->currentEpisodeId, "e2");
    auto row = collection->cellForItem(IndexPath(0, 0));
    // Without this check two missing cells would compare equal further down, and the test for an
    // untouched row would pass with no row at all.
    ASSERT_TRUE(row);
    // Counted after the first tap has settled, so that only the second tap can raise the number.
    const int batches = page->appliedBatchCount();
    collection->selectItemByUser(IndexPath(0, 0));
    ASSERT_TRUE(waitIdle());
    settleLayout();
    EXPECT_EQ(page->currentEpisodeId, "e1");
    EXPECT_GT(page->appliedBatchCount(), batches) << "taps redraw by batch updates";
    EXPECT_EQ(collection->cellForItem(IndexPath(0, 0)), row) << "the episodes row was not reloaded";
    // IndexPath takes the item first and the section second. The tile of e2, at (1, 0), must have
    // lost its selection when e1 was tapped.
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{IndexPath(0, 0)}));
    EXPECT_EQ(sectionKinds(), (std::vector<D>{D::tvEpisodes, D::casts})) << "e1 has no versions or streams";
}

TEST_F(ItemDetailDrawing, AFilmShowsItsFactsVersionStreamsAndFooter) {
    openAndSettle(item("m1", T::Movie));
    EXPECT_EQ(text(page->nameLabel), "Arrival");
    EXPECT_EQ(text(page->metaInfoLabel), "2016  1 hour, 1 minute  1080p H264") << "duration of the chosen version";
    EXPECT_EQ(text(page->genersLabel), "Sci-Fi,Drama");
    EXPECT_FALSE(shown(page->ratingStackView));
    EXPECT_FALSE(shown(page->rottenTomatoStackView));
    EXPECT_FALSE(shown(page->cerificationView));
    EXPECT_EQ(sectionKinds(), (std::vector<D>{D::mediaStreams}));
    const auto [file, detail] = page->bottomInfoTexts();
    EXPECT_EQ(file, "Arrival.1080p.mkv");
    EXPECT_EQ(detail, "1 hour, 1 minute 2.50 GB 1080p H264");
    auto collection = page->contentCollectionView.lock();
    // The streams are the film's only section, so section 0 is also the last one, under which the
    // footer lies. The frame is empty when there is no such element.
    EXPECT_TRUE(collection->frameForSupplementaryElement(UICollectionElementKindSectionFooter, 0))
        << "a film always has its footer";
    EXPECT_GT(page->collectionHeightConstraint->constant(), 0) << "sized to its content";
}

TEST_F(ItemDetailDrawing, AnAdministratorSeesThePathAndQueryOthersTheFileName) {
    // The page asks for the user record at the start of its load, so the policy is changed before
    // opening. Every user is changed, which makes it irrelevant which of them the page asks for.
    fake.edit([](MediaServerFake::State& state) {
        for (auto& user : state.users) user.record["Policy"]["IsAdministrator"] = true;
    });
    openAndSettle(item("m1", T::Movie));
    EXPECT_TRUE(page->isAdministrator);
    EXPECT_EQ(page->bottomInfoTexts().first, "/media/Arrival.1080p.mkv?token=1");
}

TEST_F(ItemDetailDrawing, FooterTextsFromTheFocusItemWithoutAVersion) {
    openAndSettle(item("m1", T::Movie));
    struct Case {
        const char* name;
        std::optional<std::string> path, fileName;
        std::optional<int64_t> duration, size;
        std::string file, detail;
    };
    // The path is preferred to the file name, and "--" stands in when both are absent. 59 stays in
    // seconds while 60 becomes "1 minute", and 1500 bytes round up to "2 KB". A size of 0 adds no
    // text but leaves two spaces before "1080p H264"; with neither duration nor size there is no
    // leading space.
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "--", "1080p H264"},
        {"file name, 59 s", std::nullopt, "a.mkv", 59, 0, "a.mkv", "59 seconds  1080p H264"},
        {"path wins, 60 s", "/m/b.mkv", "b.mkv", 60, 1500, "/m/b.mkv", "1 minute 2 KB 1080p H264"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A chosen version would supply the texts instead of the detail item. bottomInfoTexts
        // works them out when it is called, so no redraw is needed between the cases.
        page->selectedMediaSource.reset();
        page->mediaServerItemDetail->path = c.path;
        page->mediaServerItemDetail->fileName = c.fileName;
        page->mediaServerItemDetail->duration = c.duration;
        page->mediaServerItemDetail->size = c.size;
        EXPECT_EQ(page->bottomInfoTexts(), (std::pair<std::string, std::string>{c.file, c.detail}));
    }
}

TEST_F(ItemDetailDrawing, AMultiPartVideoListsItsPartsAndAPartOpensItsOwnPage) {
    openAndSettle(item("v1", T::Video));
    EXPECT_EQ(text(page->nameLabel), "Wedding");
    EXPECT_EQ(sectionKinds(), (std::vector<D>{D::additionalParts}));
    // Holds the opened page while the fixture's pointer moves to the pushed one, and serves to put
    // that pointer back at the end.
    auto first = page;
    page->didSelectItemAt(*page->contentCollectionView.lock(), IndexPath(0, 0));
    hostOrPhone().drain();
    auto pushed = std::dynamic_pointer_cast<MediaServerItemDetailVC>(nav->topViewController());
    ASSERT_TRUE(pushed);
    // Both pages have the same type, so the cast above would also succeed if nothing had been
    // pushed. Only this comparison proves that there is a new page.
    ASSERT_NE(pushed, first);
    EXPECT_EQ(pushed->mediaServerItem->id, "v1-2");
    EXPECT_TRUE(pushed->mediaServerFileProvider);
    EXPECT_FALSE(pushed->stateChanged);
    page = pushed;
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(page->navigationBarHidden) << "the new page's bar starts transparent";
    EXPECT_TRUE(page->additionalPartsItems.empty());
    page = first;
}

TEST_F(ItemDetailDrawing, CastAndViewAllPushTheBrowser) {
    openAndSettle(item("s1", T::Series));
    auto collection = page->contentCollectionView.lock();
    // Item 0 of section 1, which is the cast row: the sections of this series are episodes, cast
    // and streams, in that order.
    page->didSelectItemAt(*collection, IndexPath(0, 1));
    hostOrPhone().drain();
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(browser);
    ASSERT_TRUE(browser->people);
    EXPECT_EQ(browser->people->name, "Eve");
    // The detail page must be on top again, or the next look at the top controller could find the
    // cast browser instead of the one opened by showAllEpisodes.
    nav->popViewController(false);
    hostOrPhone().drain();
    page->showAllEpisodes();
    hostOrPhone().drain();
    browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(nav->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->titleName, "Dark Season 2");
    ASSERT_EQ(browser->subMediaServerItems.size(), 1u);
    EXPECT_EQ(browser->subMediaServerItems.front().id, "e3");
    EXPECT_TRUE(browser->mediaServerFileProvider);
    // Streams and out-of-range taps do nothing.
    nav->popViewController(false);
    hostOrPhone().drain();
    const auto depth = nav->viewControllers().size();
    // The three taps are a stream, a tenth episode where the season has one, and a section beyond
    // the three that exist. None of them may change the depth of the stack.
    page->didSelectItemAt(*collection, IndexPath(0, 2));
    page->didSelectItemAt(*collection, IndexPath(9, 0));
    page->didSelectItemAt(*collection, IndexPath(0, 7));
    hostOrPhone().drain();
    EXPECT_EQ(nav->viewControllers().size(), depth);
}

TEST_F(ItemDetailDrawing, SectionSizesFollowKindDeviceOrientationAndSplit) {
    struct Case {
        std::optional<D> kind;
        bool pad, landscape;
        double ratio, divisor, height;
    };
    // The divisor shrinks with the share of the screen the window has, so tiles keep their width:
    // on a pad 1280 wide, 1280 / 6.4 and, at half width, 640 / 3.2 both give 200. Without a kind
    // the divisor stays 1 even at ratio 0.5.
    const std::vector<Case> cases = {
        {D::tvEpisodes, false, false, 1, 2.4, 24.0 / 35.0},  {D::tvEpisodes, true, true, 1, 6.4, 24.0 / 35.0},
        {D::tvEpisodes, true, true, 0.5, 3.2, 24.0 / 35.0},  {D::casts, true, false, 1, 12, 125.0 / 66.0},
        {D::collectionItems, false, true, 1, 4, 20.0 / 11.0}, {D::mediaStreams, false, false, 1, 1.6, 1.6},
        {D::mediaStreams, true, false, 1, 4, 1.85},          {D::mediaStreams, true, true, 1, 6, 2.0},
        {D::additionalParts, true, true, 1, 6, 24.0 / 35.0}, {std::nullopt, true, true, 0.5, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(MediaServerItemDetailVC::sectionDivisor(c.kind, c.pad, c.landscape, c.ratio), c.divisor);
        EXPECT_DOUBLE_EQ(MediaServerItemDetailVC::sectionHeightFactor(c.kind, c.pad, c.landscape), c.height);
    }
    // On the phone a stream card is 62.5 % of the width, as tall as the section is wide.
    openAndSettle(item("m1", T::Movie));
    auto layout = page->sectionLayout(0);
    const CGSize container{400, 800};
    // The width is 400 / 1.6 = 250 and the height is that width times 1.6, which is 400 again. The
    // container's height of 800 plays no part.
    const CGSize group = layout->group->layoutSize.resolved(container);
    EXPECT_DOUBLE_EQ(group.width, 250);
    EXPECT_DOUBLE_EQ(group.height, 400);
    EXPECT_EQ(layout->interGroupSpacing, 10);
    // Must hold before the footer is read at index 1.
    ASSERT_EQ(layout->boundarySupplementaryItems.size(), 2u) << "header and footer";
    EXPECT_EQ(layout->boundarySupplementaryItems[1]->alignment, NSRectAlignment::bottomLeading);
}

TEST_F(ItemDetailDrawing, TheBarFadesInWithTheScrollAndIsOpaqueUnderAPushedScreen) {
    openAndSettle(item("m1", T::Movie));
    auto scroll = page->contentScrollView.lock();
    // Returns -1 when the bar has no appearance or no background colour, so that a missing colour
    // is not mistaken for a transparent one.
    auto barAlpha = [&] {
        const auto& look = nav->navigationBar()->standardAppearance();
        return look && look->backgroundColor ? look->backgroundColor->alpha : -1.0;
    };
    EXPECT_FALSE(nav->isNavigationBarHidden()) << "the page shows the bar";
    // The page's own flag stands for the transparent state. It is true here although the
    // navigation controller does not hide its bar.
    EXPECT_TRUE(page->navigationBarHidden);
    EXPECT_EQ(page->preferredStatusBarStyle(), UIStatusBarStyle::lightContent);
    scroll->setContentOffset({0, 50});
    EXPECT_FALSE(page->navigationBarHidden);
    EXPECT_NEAR(barAlpha(), 0.5, 1e-9);
    EXPECT_EQ(page->navigationItem.title, "Arrival");
    scroll->setContentOffset({0, 150});
    // Only a lower bound, so a value above 1 passes as well.
    EXPECT_GE(barAlpha(), 1.0);
    scroll->setContentOffset({0, 0});
    EXPECT_TRUE(page->navigationBarHidden);
    EXPECT_EQ(barAlpha(), 0.0);
    EXPECT_EQ(page->navigationItem.title, "");
    // A screen pushed over the page starts with the opaque bar.
    page->didSelectItemAt(*page->contentCollectionView.lock(), IndexPath(0, 0)); // a stream: nothing
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    hostOrPhone().drain();
    // The page and the pushed screen share one navigation bar, so the page's transparent look has
    // to be replaced on the way out and restored on return.
    EXPECT_EQ(barAlpha(), 1.0);
    nav->popViewController(false);
    hostOrPhone().drain();
    EXPECT_TRUE(page->navigationBarHidden);
    EXPECT_EQ(barAlpha(), 0.0) << "back at the top: transparent again";
}

TEST_F(ItemDetailDrawing, ScreenshotsOfAFilmAndASeriesInLightAndDark) {
    for (auto style : {UIUserInterfaceStyle::light, UIUserInterfaceStyle::dark}) {
        // The style is set on the window before the page is opened, and cleared after the loop so
        // that it does not carry over to whatever uses the window next.
        hostOrPhone().window()->setOverrideUserInterfaceStyle(style);
        const std::string mode = style == UIUserInterfaceStyle::dark ? "dark" : "light";
        for (auto [id, type, name] : {std::tuple{"m1", T::Movie, "film"}, std::tuple{"s1", T::Series, "series"}}) {
            openAndSettle(item(id, type));
            settleLayout();
            // Makes sure the item was loaded, so the image does not show the not-found state.
            ASSERT_TRUE(page->mediaServerItemDetail);
            auto image = hostOrPhone().window()->renderImage(1);
            ASSERT_TRUE(image);
            // writePNG returns a value only on failure. The names come out as
            // "mediaserver-detail-film-light" and so on, one for each pairing of item and mode.
            EXPECT_FALSE(image->writePNG(screenshotPath("mediaserver-detail-" + std::string(name) + "-" + mode)).has_value());
            waitIdle();
        }
    }
    hostOrPhone().window()->setOverrideUserInterfaceStyle(UIUserInterfaceStyle::unspecified);
}

} // namespace
