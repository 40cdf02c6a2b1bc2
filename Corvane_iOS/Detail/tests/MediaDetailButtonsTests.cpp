// The watched, favourite, playlist and expand buttons: their state from the store, what a tap
// writes (every file and version, Trakt ids, favourite tiles), the picker, and the notices.
#include "Corvane_iOS/Detail/tests/DetailActionsTestSupport.h"

#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"

namespace {

using DetailButtons = DetailActionsTest;

// The store is changed directly, without a tap, and the page is opened again. The buttons can
// therefore have their state from nowhere but the store.
TEST_F(DetailButtons, TheButtonsShowTheStoresState) {
    auto& store = LocalDBManager::shared();
    open(library.tiles.at("movie"));
    EXPECT_FALSE(page->addFavoriteBtn.lock()->isSelected());
    EXPECT_FALSE(page->addPlaylistBtn.lock()->isSelected());
    EXPECT_FALSE(page->addFlagBtn.lock()->isSelected());
    EXPECT_FALSE(visible(page->watchedStackView));

    ASSERT_TRUE(store.addFavorite({library.tiles.at("movie")}));
    auto playlist = store.addPlaylist("Weekend");
    // The result can fail, and on success can still be empty. Both are checked here because the
    // next line dereferences twice.
    ASSERT_TRUE(playlist.ok() && *playlist);
    ASSERT_TRUE(store.addToPlaylist({library.tiles.at("movie")}, **playlist));
    // A progress of 1.0 is what counts as watched.
    ASSERT_TRUE(store.updateMediaItemsProgress({id("Heat.1995.1080p.mkv")}, 1.0));
    open(library.tiles.at("movie"));
    EXPECT_TRUE(page->addFavoriteBtn.lock()->isSelected());
    EXPECT_TRUE(page->addPlaylistBtn.lock()->isSelected());
    EXPECT_TRUE(page->addFlagBtn.lock()->isSelected());
    EXPECT_TRUE(visible(page->watchedStackView));

    // A season is watched only when every file in it is.
    open(library.tiles.at("S1E1"));
    // Choosing the season clears the highlighted episode, so the button now speaks for the season
    // as a whole.
    page->selectSeason(1);
    settle();
    EXPECT_FALSE(page->addFlagBtn.lock()->isSelected());
    ASSERT_TRUE(store.updateMediaItemsProgress({id("Harbor.Lights.S01E01.mkv"), id("Harbor.Lights.S01E02.mkv")}, 1.0));
    // The store was written behind the page's back; choosing the season again makes the button
    // reflect it.
    page->selectSeason(1);
    settle();
    EXPECT_TRUE(page->addFlagBtn.lock()->isSelected());
}

TEST_F(DetailButtons, WatchedMarksEveryVersionOfTheChosenItemsSendsTheirIdsAndAnnouncesIt) {
    auto& store = LocalDBManager::shared();
    auto progressOf = [&](const std::string& file) { return stored(file).progress; };
    // Three versions of one film. The tap has to write all of them, not just the file the page
    // would play.
    const std::vector<std::string> heatFiles = {"Heat.1995.1080p.mkv", "Heat.1995.2160p.mkv", "Heat.1995.720p.mkv"};
    open(library.tiles.at("movie"));
    tap(page->addFlagBtn);
    for (const auto& f : heatFiles) EXPECT_DOUBLE_EQ(progressOf(f), 1.0) << f;
    ASSERT_EQ(trakt.size(), 1u);
    EXPECT_TRUE(trakt[0].watched);
    EXPECT_EQ(trakt[0].type, MediaType::Movie);
    EXPECT_EQ(trakt[0].ids, std::vector<int64_t>{949});
    // The notice must arrive on the main thread and without user info.
    auto posts = notices(kRecentlyPlayedUpdated);
    ASSERT_FALSE(posts.empty());
    EXPECT_TRUE(posts[0].onMain);
    EXPECT_TRUE(posts[0].userInfo.empty());
    // The mark may appear after the tap has returned, so it is waited for before the second tap is
    // made.
    ASSERT_TRUE(MainLoop::runUntil([&] { return visible(page->watchedStackView); }, kDetailWait));
    EXPECT_TRUE(page->addFlagBtn.lock()->isSelected());
    // The same button takes the mark back: progress goes from 1.0 to 0.0 in all three files, and a
    // second Trakt entry says unwatched.
    tap(page->addFlagBtn);
    for (const auto& f : heatFiles) EXPECT_DOUBLE_EQ(progressOf(f), 0.0) << f;
    ASSERT_EQ(trakt.size(), 2u);
    EXPECT_FALSE(trakt[1].watched);

    // A season without a highlight: every file of it, and every episode's id, with or without a file.
    trakt.clear();
    open(library.tiles.at("S1E1"));
    // Opening S1E1 highlights that episode. Without this step the tap would mark the one episode
    // and not the season, which is why the missing highlight is asserted below.
    page->selectSeason(1);
    settle();
    ASSERT_FALSE(page->selectedEpisodeIndex);
    // Episode 3 has no file to write, so it can show up only in the ids sent to Trakt: three ids
    // for two episodes with files.
    addEpisodeWithoutFile(3, "Low Tide", 710010103, 2);
    tap(page->addFlagBtn);
    for (const char* f : {"Harbor.Lights.S01E01.mkv", "Harbor.Lights.S01E02.mkv", "Harbor.Lights.S01E02.x265.mkv"})
        EXPECT_DOUBLE_EQ(progressOf(f), 1.0) << f;
    // Season 2 belongs to the same show and must stay untouched.
    EXPECT_FALSE(stored("Harbor.Lights.S02E01.mkv").watched);
    ASSERT_EQ(trakt.size(), 1u);
    EXPECT_EQ(trakt[0].type, page->displayMediaItemDetail->type);
    EXPECT_EQ(trakt[0].ids, (std::vector<int64_t>{710010101, 710010102, 710010103}));

    // A highlighted collection movie alone.
    trakt.clear();
    open(library.tiles.at("collection"));
    // Item 2 is Aliens, after Alien and Alien 3. Both of its versions are written, while the first
    // film keeps 0.0 and a single id is sent.
    tapTile(MediaDetailType::collectionItems, 2);
    tap(page->addFlagBtn);
    EXPECT_DOUBLE_EQ(progressOf("Aliens.1986.mkv"), 1.0);
    EXPECT_DOUBLE_EQ(progressOf("Aliens.1986.x265.mkv"), 1.0);
    EXPECT_DOUBLE_EQ(progressOf("Alien.1979.mkv"), 0.0);
    ASSERT_EQ(trakt.size(), 1u);
    EXPECT_EQ(trakt[0].ids, std::vector<int64_t>{679});
    (void)store;
}

TEST_F(DetailButtons, TheWatchedMarkIsAFactNotALooseIconAmongTheButtons) {
    open(library.tiles.at("movie"));
    tap(page->addFlagBtn);
    ASSERT_TRUE(MainLoop::runUntil([&] { return visible(page->watchedStackView); }, kDetailWait));
    settle();
    auto flag = page->addFlagBtn.lock();
    // The row is taken from the button's own parent, so the check follows the button if the layout
    // moves it.
    auto* buttonRow = flag->superview();
    ASSERT_TRUE(buttonRow);
    // Every icon shown in the button row is a control (or the version pull-down holding one).
    for (const auto& view : buttonRow->subviews()) {
        if (view->isHidden()) continue;
        // A view passes if it is a control itself or has one among its direct children; anything
        // nested deeper does not count.
        const bool control = std::dynamic_pointer_cast<UIControl>(view) ||
                             std::any_of(view->subviews().begin(), view->subviews().end(),
                                         [](const auto& v) { return std::dynamic_pointer_cast<UIControl>(v) != nullptr; });
        EXPECT_TRUE(control) << "a view without a button behind it in the button row";
    }
    auto mark = page->watchedStackView.lock();
    // Climbs from the mark to the top of the view tree, so that it cannot sit in the button row at
    // any depth.
    for (UIView* up = mark->superview(); up; up = up->superview()) EXPECT_NE(up, buttonRow);
    // It says what it marks, and lies above the buttons, not beside them.
    auto words = mark->arrangedSubviews();
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const auto& v) {
        auto label = std::dynamic_pointer_cast<UILabel>(v);
        return label && label->text() == localized("Home.Title.MediaType.Watched");
    }));
    // Converting to a null view gives window coordinates, which makes the two frames comparable
    // although their parents differ.
    const auto markFrame = mark->convert(mark->bounds(), nullptr);
    const auto rowFrame = buttonRow->convert(buttonRow->bounds(), nullptr);
    // The mark has to end where the row begins or higher. The width check after it keeps a
    // collapsed, empty mark from passing.
    EXPECT_LE(markFrame.maxY(), rowFrame.minY());
    EXPECT_GT(markFrame.width(), 0);
}

TEST_F(DetailButtons, ARefusedWatchedWriteSendsNoMarkAndNoNotice) {
    open(library.tiles.at("movie"));
    // SQLite now aborts every update of this table, while reads go on working. The trigger is
    // created after the page has opened, so just the tap's write meets it.
    ASSERT_TRUE(exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON \"MediaItemEntity\" BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Drops what opening the page may have posted, so that the notices counted below come from the
    // tap.
    clearNotices();
    tap(page->addFlagBtn);
    EXPECT_TRUE(trakt.empty()) << "Trakt must not hear of a mark the library did not take";
    EXPECT_TRUE(notices(kRecentlyPlayedUpdated).empty());
    EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::failed);
    EXPECT_EQ(ProgressHUD::currentText(), localized("ProgressHUD.WatchedStateFailed"));
    EXPECT_FALSE(page->addFlagBtn.lock()->isSelected()) << "the button follows the store again";
    EXPECT_DOUBLE_EQ(stored("Heat.1995.1080p.mkv").progress, 0.0);
}

TEST_F(DetailButtons, FavouriteAddsAndRemovesTheChosenTilesAndAnnouncesEachTap) {
    auto& store = LocalDBManager::shared();
    // Builds the tile the page should have used from the stored file and the show's record. The
    // type is passed in because the same file can stand for an episode or for its season.
    auto episodeTile = [&](const std::string& file, MediaType type) {
        auto detail = store.fetchDisplayMediaItemDetail(library.tiles.at("S1E1"));
        return DisplayMediaItem::fromMediaItem(stored(file), detail.tvInfo, false, type);
    };
    // The expected tile is a function because it is built from the store after the page is open
    // and arranged, not when the table is set up.
    struct Case {
        std::string name;
        std::string tile;
        std::function<void()> arrange;
        std::function<DisplayMediaItem()> expected;
    };
    // A season without a highlight is represented by its first episode's file with the season
    // type. A collection without a highlight is represented by its own tile, not by its films.
    const std::vector<Case> cases = {
        {"highlighted episode", "S1E2", [] {}, [&] { return episodeTile("Harbor.Lights.S01E02.mkv", MediaType::TVEpisode); }},
        {"season without a highlight", "S1E1", [&] { page->selectSeason(1); settle(); },
         [&] { return episodeTile("Harbor.Lights.S01E01.mkv", MediaType::TVSeason); }},
        {"collection without a highlight", "collection", [] {}, [&] { return library.tiles.at("collection"); }},
        {"highlighted collection movie", "collection", [&] { tapTile(MediaDetailType::collectionItems, 1); },
         [&] { return DisplayMediaItem::fromMediaItem(stored("Alien.3.1992.mkv"), std::nullopt, false, MediaType::TV); }},
        {"movie", "movie", [] {}, [&] { return library.tiles.at("movie"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(library.tiles.at(c.tile));
        c.arrange();
        const auto expected = c.expected();
        // The tile must not be a favourite yet, or the first tap would remove it. The second tap
        // undoes the first, so no case leaves a favourite behind for the next.
        ASSERT_FALSE(store.isFavorite({expected}));
        clearNotices();
        tap(page->addFavoriteBtn);
        EXPECT_TRUE(store.isFavorite({expected}));
        EXPECT_TRUE(page->addFavoriteBtn.lock()->isSelected());
        tap(page->addFavoriteBtn);
        EXPECT_FALSE(store.isFavorite({expected}));
        EXPECT_FALSE(page->addFavoriteBtn.lock()->isSelected());
        const auto posts = notices(kFavItemChanged);
        // One notice for adding and one for removing.
        EXPECT_EQ(posts.size(), 2u);
        for (const auto& post : posts) {
            EXPECT_TRUE(post.onMain);
            EXPECT_TRUE(post.userInfo.empty());
        }
    }
}

TEST_F(DetailButtons, PlaylistOpensThePickerWithTheChosenTilesAndThePageTitle) {
    struct Case {
        std::string name;
        std::string tile;
        std::function<void()> arrange;
        std::vector<std::string> files;
    };
    // The lists are in the order the picker must hold them, with one file for each title: episode
    // 2 appears once although it has an x265 version, and the film comes as its 1080p file.
    const std::vector<Case> cases = {
        {"season without a highlight", "S1E1", [&] { page->selectSeason(1); settle(); },
         {"Harbor.Lights.S01E01.mkv", "Harbor.Lights.S01E02.mkv"}},
        {"highlighted episode", "S1E2", [] {}, {"Harbor.Lights.S01E02.mkv"}},
        {"collection", "collection", [] {}, {"Alien.1979.mkv", "Alien.3.1992.mkv", "Aliens.1986.mkv"}},
        {"highlighted collection movie", "collection", [&] { tapTile(MediaDetailType::collectionItems, 0); },
         {"Alien.1979.mkv"}},
        {"movie", "movie", [] {}, {"Heat.1995.1080p.mkv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(library.tiles.at(c.tile));
        c.arrange();
        tap(page->addPlaylistBtn);
        // The cast gives null both when nothing was presented and when another controller was.
        auto picker = std::dynamic_pointer_cast<AddToPlaylistVC>(page->presentedViewController());
        ASSERT_TRUE(picker);
        std::vector<UUID> got, want;
        for (const auto& t : picker->displayMediaItems) got.push_back(t.mediaItemID);
        for (const auto& f : c.files) want.push_back(id(f));
        // Vectors compare element by element, so a wrong order fails as well as a wrong choice.
        EXPECT_EQ(got, want);
        EXPECT_EQ(picker->titleName, shown(page->mediaNameLabel));
        // The picker has to be gone before the next case, which would otherwise find this one.
        page->dismiss(false);
        host->drain();
    }
}

TEST_F(DetailButtons, ExpandShowsEveryLineOfTheOverviewAndCollapseShowsThree) {
    open(library.tiles.at("movie"));
    auto overview = page->overviewLabel.lock();
    std::string text;
    for (int i = 0; i < 7; ++i) text += "A line of the overview that is long enough to fill the label's width. ";
    overview->setText(text);
    // Measured before the first tap. The text must need more lines than the collapsed label
    // allows, or expanding would change nothing and the test would prove nothing.
    const int needed = requiredLineCount(*overview);
    ASSERT_GT(needed, page->kMaxOverviewLines);
    auto expand = page->overviewExpandBtn.lock();
    tap(page->overviewExpandBtn);
    EXPECT_TRUE(expand->isSelected());
    // Expanding sets the measured number of lines itself, not the zero that UIKit takes as no
    // limit.
    EXPECT_EQ(overview->numberOfLines(), needed);
    tap(page->overviewExpandBtn);
    EXPECT_FALSE(expand->isSelected());
    EXPECT_EQ(overview->numberOfLines(), page->kMaxOverviewLines);
}

} // namespace
