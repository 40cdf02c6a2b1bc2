// The detail page's section header: titles for every section, and the season pull-down for
// library seasons (numbers) and media-server seasons (items), with its checkmark and the choice
// reported to the owner.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Home/MediaDetailHeaderView.h"
#include "Corvane_iOS/Home/tests/HomeViewsTestSupport.h"
#include "Platform/UIKit/UIMenu.h"

namespace {

// Fills one header through both forms of configure and compares its label, its button and the
// button's menu with what is expected. entries() reads the menu attached to the button, while
// choose() goes through real taps on the hosted screen, so one shows what was built and the other
// what a person can reach. A choice runs from the menu action to the header's current season and
// then to the owner's closure. Several tests configure the same header more than once, which shows
// what a reuse replaces and what it keeps.
class MediaDetailHeader : public HomeViewsTest {
protected:
    // The base comes first because the host and load() belong to it. A failed ASSERT here makes
    // GoogleTest skip the test body, which is why the tests use the header and its three outlets
    // without checking them again.
    void SetUp() override {
        HomeViewsTest::SetUp();
        header = load<MediaDetailHeaderView>({0, 100, 390, 44});
        ASSERT_TRUE(header);
        title = header->headerTitleLabel.lock();
        episode = header->episodeBtn.lock();
        viewAll = header->viewAllBtn.lock();
        ASSERT_TRUE(title && episode && viewAll);
    }
    void TearDown() override {
        // The open menu is found through a static call, not through this fixture, so one left over
        // from a choose() that stopped halfway would still be there for the next test. It is
        // dismissed while the base fixture still stands.
        if (auto shown = UIMenuView::current()) shown->dismiss();
        HomeViewsTest::TearDown();
    }

    struct Entry {
        std::string title;
        bool checked;
        // Compares title and checkmark together, so one EXPECT_EQ on two vectors covers the number
        // of entries, their order and the checked one.
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries() const {
        std::vector<Entry> out;
        // A button without a menu gives the same empty list as a menu without entries; a test that
        // must tell them apart checks the menu itself.
        if (!episode->menu) return out;
        for (const auto& action : episode->menu->children)
            out.push_back({action->title, action->state == UIAction::State::on});
        return out;
    }
    // Opens the pull-down with a tap and taps the entry titled `entry`.
    void choose(const std::string& entry) {
        host.drain();
        // A failed ASSERT leaves only choose(), not the test that called it. The test goes on, and
        // its next expectations then fail as well because no choice was made.
        ASSERT_TRUE(host.tap(*episode));
        host.advance(0.3);
        auto shown = UIMenuView::current();
        ASSERT_TRUE(shown) << "a tap opens the season menu at once";
        auto row = shown->row(entry);
        ASSERT_TRUE(row) << entry;
        ASSERT_TRUE(host.tap(*row));
        host.advance(0.3);
    }
    // A missing number and the number 0 are different inputs, hence the optional index.
    static MediaServerItem season(std::string id, std::string name, std::optional<int64_t> index) {
        MediaServerItem item;
        item.id = std::move(id);
        item.name = std::move(name);
        item.indexNumber = index;
        return item;
    }

    std::shared_ptr<MediaDetailHeaderView> header;
    std::shared_ptr<UILabel> title;
    std::shared_ptr<UIButton> episode, viewAll;
};

TEST_F(MediaDetailHeader, StartsEmptyAndItsPullDownOpensOnATap) {
    // For the optionals this checks that no value is present. A current season of 0, the specials,
    // would count as set.
    EXPECT_FALSE(header->mediaDetailType);
    EXPECT_TRUE(header->seasonNumberList.empty());
    EXPECT_FALSE(header->currentSeasonNumber);
    EXPECT_TRUE(header->mediaServerSeasonList.empty());
    EXPECT_FALSE(header->currentMediaServerSeasonId);
    EXPECT_FALSE(header->mediaDetailSelectSeasonAction);
    EXPECT_FALSE(header->viewAllAction);
    // Without this flag UIKit opens a button's menu on a long press, and the single tap in
    // choose() would find no menu.
    EXPECT_TRUE(episode->showsMenuAsPrimaryAction);

    // A header built from a frame alone has none of its outlets, so it is only looked at here and
    // never configured.
    MediaDetailHeaderView plain(CGRect{0, 0, 320, 44});
    EXPECT_FALSE(plain.episodeBtn.lock());
    EXPECT_FALSE(plain.headerTitleLabel.lock());
}

TEST_F(MediaDetailHeader, OtherSectionsShowTheirTitleAndNoPullDown) {
    struct Case {
        MediaDetailType type;
        std::string title;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {MediaDetailType::casts, "", "Cast & Crew"},
        {MediaDetailType::relatedItems, "", "You May Also Like"},
        {MediaDetailType::collectionItems, "Saga", "Saga"},
        {MediaDetailType::mediaStreams, "", "Media Info"},
        {MediaDetailType::additionalParts, "Extras", "Extras"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Seasons are handed to sections that must ignore them. With an empty list the check on
        // seasonNumberList below would pass even if configure stored it.
        header->configure(c.type, c.title, std::vector<int64_t>{1, 2}, std::optional<int64_t>(1));
        EXPECT_EQ(header->mediaDetailType, c.type);
        EXPECT_FALSE(title->isHidden());
        EXPECT_EQ(title->text(), c.shown);
        EXPECT_TRUE(episode->isHidden());
        EXPECT_TRUE(header->seasonNumberList.empty()) << "only the episodes section stores seasons";
    }
}

TEST_F(MediaDetailHeader, LibrarySeasonsListInOrderWithTheCurrentOneChecked) {
    header->configure(MediaDetailType::tvEpisodes, "Season 1", std::vector<int64_t>{0, 1, 2},
                      std::optional<int64_t>(1));
    EXPECT_TRUE(title->isHidden());
    EXPECT_FALSE(episode->isHidden());
    EXPECT_EQ(episode->title(UIControlState::normal), "Season 1");
    ASSERT_TRUE(episode->menu);
    EXPECT_EQ(episode->menu->title, "");
    EXPECT_EQ(entries(), (std::vector<Entry>{{"Specials", false}, {"Season 1", true}, {"Season 2", false}}));
    for (const auto& action : episode->menu->children) {
        EXPECT_TRUE(action->imageName.empty());
        EXPECT_EQ(action->attributes, 0u);
    }

    std::vector<int64_t> chosen;
    // The closure refers to a local vector, yet the header is a fixture member and outlives the
    // test body, so no choice may be made once the body has ended.
    header->mediaDetailSelectSeasonAction = [&](int64_t season) { chosen.push_back(season); };
    choose("Season 2");
    EXPECT_EQ(chosen, std::vector<int64_t>{2});
    EXPECT_EQ(header->currentSeasonNumber, 2);
    // The menu is not rebuilt by a choice: the owner's next configure moves the checkmark.
    EXPECT_EQ(entries()[1], (Entry{"Season 1", true}));
    choose("Specials");
    EXPECT_EQ(chosen, (std::vector<int64_t>{2, 0}));

    // The button's text comes from the title argument: with no current season it still reads
    // "Season 3", and no entry is checked.
    header->configure(MediaDetailType::tvEpisodes, "Season 3", std::vector<int64_t>{1, 3}, std::nullopt);
    EXPECT_EQ(entries(), (std::vector<Entry>{{"Season 1", false}, {"Season 3", false}}))
        << "no current season";
    EXPECT_EQ(episode->title(UIControlState::normal), "Season 3");
}

TEST_F(MediaDetailHeader, AnEmptySeasonListHidesBothTitleAndPullDown) {
    // The element type of the vector picks the form of configure, numbers here and media-server
    // items below. The last argument is nullopt in both calls and could not tell them apart.
    header->configure(MediaDetailType::tvEpisodes, "Season 1", std::vector<int64_t>{}, std::nullopt);
    EXPECT_TRUE(title->isHidden());
    EXPECT_TRUE(episode->isHidden());
    header->configure(MediaDetailType::tvEpisodes, "", std::vector<MediaServerItem>{}, std::nullopt);
    EXPECT_TRUE(title->isHidden());
    EXPECT_TRUE(episode->isHidden());
}

TEST_F(MediaDetailHeader, MediaServerSeasonsAreTitledByNameOrNumberAndReportTheirPosition) {
    // One season for each way to a title: no name with no number or with 0 gives "Specials", no
    // name with 3 gives "Season 3", and a name wins over the number, as with 4.
    const std::vector<MediaServerItem> seasons = {
        season("s-special", "", std::nullopt), season("s-zero", "", 0), season("s3", "", 3),
        season("s-named", "The Final Season", 4), season("S3", "Other Case", 5)};
    header->configure(MediaDetailType::tvEpisodes, "Season 3", seasons, std::optional<std::string>("s3"));
    EXPECT_TRUE(title->isHidden());
    EXPECT_FALSE(episode->isHidden());
    EXPECT_EQ(episode->title(UIControlState::normal), "Season 3");
    ASSERT_EQ(header->mediaServerSeasonList.size(), 5u);
    // The id matches exactly: "S3" is another season than "s3".
    EXPECT_EQ(entries(), (std::vector<Entry>{{"Specials", false},
                                             {"Specials", false},
                                             {"Season 3", true},
                                             {"The Final Season", false},
                                             {"Other Case", false}}));

    std::vector<int64_t> chosen;
    header->mediaDetailSelectSeasonAction = [&](int64_t position) { chosen.push_back(position); };
    choose("The Final Season");
    EXPECT_EQ(chosen, std::vector<int64_t>{3}) << "its position, not its number 4";
    EXPECT_EQ(header->currentMediaServerSeasonId, "s-named");
    // The first entry reports 0 whatever its number.
    episode->menu->children.front()->perform();
    // This season has no number at all, so the 0 can only be its position.
    EXPECT_EQ(chosen, (std::vector<int64_t>{3, 0}));
    // The action was run directly because choose() finds rows by title and two of them read
    // "Specials". The id tells which of the two was chosen.
    EXPECT_EQ(header->currentMediaServerSeasonId, "s-special");
}

TEST_F(MediaDetailHeader, AChoiceWithoutAClosureOnlyMovesTheCurrentSeason) {
    header->configure(MediaDetailType::tvEpisodes, "Season 1", std::vector<int64_t>{1, 2},
                      std::optional<int64_t>(1));
    // No closure is installed, so the handler has to cope with an empty one and still move the
    // current season.
    choose("Season 2");
    EXPECT_EQ(header->currentSeasonNumber, 2);
    // Switches the same header from numbers to items. An entry "B" exists only in the new menu, so
    // the tap below also proves that the old one was replaced.
    header->configure(MediaDetailType::tvEpisodes, "Season 1",
                      std::vector<MediaServerItem>{season("a", "A", 1), season("b", "B", 2)},
                      std::optional<std::string>("a"));
    choose("B");
    EXPECT_EQ(header->currentMediaServerSeasonId, "b");
}

TEST_F(MediaDetailHeader, AHeaderReusedForCastHidesThePullDownButKeepsTheSeasons) {
    header->configure(MediaDetailType::tvEpisodes, "Season 2", std::vector<int64_t>{1, 2},
                      std::optional<int64_t>(2));
    header->configure(MediaDetailType::tvEpisodes, "Season 2",
                      std::vector<MediaServerItem>{season("x", "X", 1)}, std::optional<std::string>("x"));
    auto menuBefore = episode->menu;
    header->configure(MediaDetailType::casts, "", std::vector<int64_t>{}, std::nullopt);
    EXPECT_TRUE(episode->isHidden());
    EXPECT_FALSE(title->isHidden());
    EXPECT_EQ(title->text(), "Cast & Crew");
    // Numbers and items are stored apart: the media-server configure left {1, 2} and season 2
    // alone, and the cast configure did not overwrite them with its empty list and nullopt.
    EXPECT_EQ(header->seasonNumberList, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(header->currentSeasonNumber, 2);
    ASSERT_EQ(header->mediaServerSeasonList.size(), 1u);
    EXPECT_EQ(header->currentMediaServerSeasonId, "x");
    // Compares pointers, so a rebuilt menu with the same entries would fail.
    EXPECT_EQ(episode->menu, menuBefore);
    EXPECT_EQ(header->mediaDetailType, MediaDetailType::casts);
}

TEST_F(MediaDetailHeader, AMenuOutlivingItsHeaderDoesNothing) {
    int calls = 0;
    std::shared_ptr<UIMenu> menu;
    {
        // Uses a header of its own because the fixture's member would keep the other one alive.
        // Both `views` and `lone` end with this block, and only the menu is carried out of it.
        auto views = UINib::instantiate(MediaDetailHeaderView::className);
        auto lone = std::dynamic_pointer_cast<MediaDetailHeaderView>(views.front());
        ASSERT_TRUE(lone);
        lone->configure(MediaDetailType::tvEpisodes, "Season 1", std::vector<int64_t>{1}, std::nullopt);
        lone->mediaDetailSelectSeasonAction = [&calls](int64_t) { ++calls; };
        menu = lone->episodeBtn.lock()->menu;
        ASSERT_TRUE(menu);
        // Shows that the entry works while the header lives; otherwise the silence after the block
        // would prove nothing.
        menu->children.front()->perform();
        EXPECT_EQ(calls, 1);
    }
    menu->children.front()->perform(); // the header is gone
    EXPECT_EQ(calls, 1);
}

TEST_F(MediaDetailHeader, ViewAllRunsTheInstalledClosure) {
    header->configure(MediaDetailType::tvEpisodes, "Season 1", std::vector<int64_t>{1}, std::nullopt);
    host.drain();
    ASSERT_TRUE(host.tap(*viewAll)); // nothing installed
    int taps = 0;
    // Installed after configure and after a first tap, so the button has to look up the closure at
    // each tap.
    header->viewAllAction = [&] { ++taps; };
    ASSERT_TRUE(host.tap(*viewAll));
    EXPECT_EQ(taps, 1);
}

} // namespace
