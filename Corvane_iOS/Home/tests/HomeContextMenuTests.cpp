// The tiles' long-press menus: the entries each row and item type offers, and what each action
// does to the store, the scraper, the launcher, the playlist, match and download screens and the
// Trakt call, with its confirmations, HUDs and notices.
#include "Corvane_iOS/Home/tests/HomeLiveTestSupport.h"

#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/Match/EditMediaInfoVC.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/SharedUI/AddToPlaylistVC.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIContextMenuInteraction.h"
#include "Platform/UIKit/UINavigationController.h"
#include "tests/support/ScreenDownloads.h"
#include "tests/support/seed/ListLibrarySeed.h"

#include <mutex>

namespace {

using enum MediaDisplayType;

// Puts recorders in place of the folder refresh and the Trakt call, so that the tests can see what
// an action asked for without a folder being walked or a request being sent.
class HomeMenus : public HomeLiveTest {
protected:
    void SetUp() override {
        HomeLiveTest::SetUp();
        LibraryItemActions::folderRefresher() = [this](const FileSource& source, std::optional<std::string> path,
                                           std::optional<std::string> namePath) {
            // The actions do their work on a global queue, so the recorded lists are guarded here
            // and wherever a test reads them.
            std::lock_guard guard(lock);
            // Written as source id, path and name path with colons between; a missing part leaves
            // its place empty.
            walks.push_back(source.id.uuidString() + ":" + path.value_or("") + ":" + namePath.value_or(""));
        };
        LibraryItemActions::traktWatchedSync() = [this](bool watched, MediaType, const std::vector<int64_t>& ids) {
            std::lock_guard guard(lock);
            trakt.push_back({watched, ids});
        };
        library = seedHomeLibrary(LocalDBManager::shared());
    }
    void TearDown() override {
        // Both hooks outlive the fixture and their closures point to it, so they are cleared
        // before it goes.
        LibraryItemActions::folderRefresher() = nullptr;
        LibraryItemActions::traktWatchedSync() = nullptr;
        HomeLiveTest::TearDown();
    }
    // Finds the tile by its title, or by its file name when it has no title, and asks the home
    // screen for its menu directly, without a long press. The first match in the row wins. A
    // missing tile is reported here and gives null, on which run() then stops.
    std::shared_ptr<UIMenu> menuFor(MediaDisplayType row, const std::string& name) {
        for (const auto& section : home->displaySectionList()) {
            if (section.displayType != row) continue;
            for (size_t i = 0; i < section.items.size(); ++i)
                if (auto* d = std::any_cast<DisplayMediaItem>(&section.items[i]))
                    if ((d->title ? *d->title : d->fileName.value_or("")) == name)
                        return home->mediaItemMenu(row, section.items, IndexPath(static_cast<int>(i), sectionOf(row)), *d);
        }
        ADD_FAILURE() << "no tile " << name;
        return nullptr;
    }
    // Runs the first entry whose text is the translation of the key. A failed check leaves only
    // this helper, not the test that called it.
    void run(const std::shared_ptr<UIMenu>& menu, const std::string& key) {
        ASSERT_TRUE(menu);
        for (const auto& action : menu->allActions())
            if (action->title == localized(key)) {
                action->handler(*action);
                return;
            }
        FAIL() << "no entry " << key;
    }
    // Waits until the global-queue actions have handed their row refreshes to the screen.
    void settleActions(const std::function<bool()>& done) {
        // The condition shows that the action has done its part; settle() then lets the home
        // screen catch up, so that the rows can be read afterwards.
        EXPECT_TRUE(MainLoop::runUntil(done, kHomeWait));
        settle();
    }
    std::vector<std::string> keys(const UIMenu& menu) {
        // Turns the shown texts back into their keys, so that a failure reads the same in any
        // language. This needs each key to have a text of its own: two with the same translation
        // would both come out as the later key.
        std::map<std::string, std::string> byText;
        for (const char* key : {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.RemoveFromFav", "Menu.EditInfo",
                                "Menu.MarkAsWatched", "Menu.MarkAsUnwatched", "Menu.Download", "Home.Action.Refresh",
                                "Menu.RemoveFromCorvane", "Menu.RemoveFromRecentlyPlayed"})
            byText[localized(key)] = key;
        std::vector<std::string> out;
        // An entry that is not in the table keeps its shown text and so appears in the failure
        // instead of being dropped.
        for (const auto& a : menu.allActions()) out.push_back(byText.count(a->title) ? byText[a->title] : a->title);
        return out;
    }

    std::mutex lock;
    std::vector<std::string> walks;
    std::vector<std::pair<bool, std::vector<int64_t>>> trakt;
};

TEST_F(HomeMenus, EachRowAndItemTypeOffersItsEntriesInOrder) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(),
                              onlyRows({recentlyPlayed, allMovies, allTVShows, unwatched, favorite, others})));
    show();
    struct Case {
        MediaDisplayType row;
        std::string tile;
        std::vector<std::string> entries;
    };
    // The removal goes with the row: library rows offer to remove from the library, recently
    // played only from that row, and favourites have the favourite entry for it. The series has
    // neither match editing nor download. Where both marks appear, either one would change the
    // item, as its progress is at neither end.
    const std::vector<Case> cases = {
        // The marks that change something: Dune was never played, Quiet Fields is watched.
        {allMovies, "Dune",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.EditInfo",
          "Menu.Download", "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {unwatched, "Amelie",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.EditInfo", "Menu.Download",
          "Home.Action.Refresh", "Menu.RemoveFromCorvane"}},
        {allTVShows, "Quiet Fields",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsUnwatched", "Home.Action.Refresh",
          "Menu.RemoveFromCorvane"}},
        {recentlyPlayed, "holiday.mp4",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.AddToFav", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
          "Menu.EditInfo", "Menu.Download", "Menu.RemoveFromRecentlyPlayed"}},
        {favorite, "Heat",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.RemoveFromFav", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
          "Menu.EditInfo", "Menu.Download", "Home.Action.Refresh"}},
        {favorite, "birthday.mov",
         {"Menu.Play", "Menu.AddToPlaylist", "Menu.RemoveFromFav", "Menu.MarkAsWatched", "Menu.EditInfo",
          "Menu.Download"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        // A missing tile is noted and skipped, so that the remaining cases are still checked.
        if (!tile(c.row, c.tile)) {
            ADD_FAILURE() << "tile missing from its row";
            continue;
        }
        auto menu = menuFor(c.row, c.tile);
        ASSERT_TRUE(menu);
        EXPECT_EQ(keys(*menu), c.entries);
        // The expected flag is worked out for each entry, so an entry wrongly marked destructive
        // fails just as a removal that is not marked.
        for (const auto& a : menu->allActions())
            EXPECT_EQ(a->isDestructive(), a->title == localized("Menu.RemoveFromCorvane") ||
                                              a->title == localized("Menu.RemoveFromRecentlyPlayed"));
    }
}

TEST_F(HomeMenus, APressOnATileAsksTheScreenAndGroupTilesHaveNoMenu) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({allMovies, playlists, byGenres})));
    show();
    auto& collection = *home->mediaCollectionView;
    // An empty first entry stands for a tile that must have no menu at all.
    struct Case {
        MediaDisplayType row;
        std::optional<std::string> first;
    };
    for (const auto& c : std::vector<Case>{{allMovies, localized("Menu.Play")},
                                           {playlists, localized("Menu.Playlist.Rename")},
                                           {byGenres, std::nullopt}}) {
        SCOPED_TRACE(title(c.row));
        const int s = sectionOf(c.row);
        auto frame = collection.frameForItem(IndexPath(0, s));
        ASSERT_TRUE(frame);
        // Scrolls the tile to 40 points below the top, but not past the end of the content. With a
        // tile at 900, content of 1400 and a height of 667, the wish is 860 and the limit 733, so
        // 733 is used. Content shorter than the view would give a negative limit, which is raised
        // to 0.
        collection.setContentOffset({0, std::max(0.0, std::min(frame->minY() - 40, collection.contentSize().height -
                                                                                     collection.bounds().height()))});
        collection.layoutIfNeeded();
        auto cell = collection.cellForItem(IndexPath(0, s));
        ASSERT_TRUE(cell);
        std::shared_ptr<UIMenu> opened;
        // The interaction may sit on the cell or on any view inside it, so the whole tree is
        // searched. It is a std::function because the closure has to call itself by name.
        std::function<void(UIView&)> find = [&](UIView& view) {
            for (auto& interaction : UIContextMenuInteraction::interactions(view))
                opened = interaction->open({view.bounds().midX(), view.bounds().midY()});
            for (auto& sub : view.subviews()) find(*sub);
        };
        find(*cell);
        if (!c.first) {
            // The search has gone through the whole cell by now, so an empty result means that no
            // view in it opened a menu.
            EXPECT_FALSE(opened);
            continue;
        }
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->allActions().front()->title, *c.first);
    }
}

TEST_F(HomeMenus, TheFavouriteEntryConfirmsAndAnnouncesOnlyAWriteTheStoreMade) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({allMovies, favorite})));
    show();
    std::atomic<int> notices{0};
    auto token = NotificationCenter::defaultCenter()->addObserver(kFavItemChanged, nullptr, nullptr,
                                                                  [&](const Notification&) { ++notices; });
    struct Case {
        std::string name;
        bool addedMeanwhile; // another screen made it a favourite after the menu opened
        ProgressHUD::Form form;
        std::optional<std::string> text;
        int notices;
    };
    const std::vector<Case> cases = {
        {"added", false, ProgressHUD::Form::success, localized("ProgressHUD.AddedToFavorites"), 1},
        {"refused", true, ProgressHUD::Form::error, localized("ProgressHUD.FavoriteFailed"), 0},
    };
    // Each case gets a film of its own: the first makes Dune a favourite, after which its menu
    // would no longer offer to add it.
    const std::vector<std::string> names = {"Dune", "Arrival"};
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // The menu is built before the other write, so it still offers to add an item that the
        // store already has as a favourite. Built after it, the menu would offer removal and the
        // entry would not be found.
        auto menu = menuFor(allMovies, names[i]);
        if (c.addedMeanwhile) ASSERT_TRUE(LocalDBManager::shared().addFavorite({*tile(allMovies, names[i])}));
        // Cleared after the direct write and just before the action, so that only what the action
        // posts is counted.
        notices = 0;
        run(menu, "Menu.AddToFav");
        host->drain();
        EXPECT_EQ(ProgressHUD::currentForm(), c.form);
        EXPECT_EQ(ProgressHUD::currentText(), c.text);
        host->advance(1.1);
        // Counted after the time has been moved on by 1.1 seconds, so that a delayed notice is
        // included, and a wrong one in the refused case would be caught too.
        EXPECT_EQ(notices.load(), c.notices);
        EXPECT_TRUE(LocalDBManager::shared().isFavorite({*tile(allMovies, names[i])}));
        // The HUD is shared, so it is cleared before the next case reads its form and text.
        ProgressHUD::dismiss();
        host->drain();
    }
    // The closure refers to the local counter and must not outlive it.
    NotificationCenter::defaultCenter()->removeObserver(token);
    settle();
    auto favourites = tileTitles(favorite);
    EXPECT_NE(std::find(favourites.begin(), favourites.end(), "Dune"), favourites.end());
}

// Marks a season as watched from one of its episodes, then checks the stored progress, the single
// Trakt call and the HUD.
TEST_F(HomeMenus, SeasonAndSeriesMarksSetProgressOnTheShowsFilesAndSendTheirEpisodesToTrakt) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyPlayed, allTVShows})));
    show();
    auto episode = tile(recentlyPlayed, "Harbor Lights");
    ASSERT_TRUE(episode);
    ASSERT_EQ(episode->type, MediaType::TVEpisode);
    run(menuFor(recentlyPlayed, "Harbor Lights"), "Menu.MarkAsWatched");
    host->drain();
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(home->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle, localized("Menu.MarkAsWatched"));
    ASSERT_EQ(sheet->actions().size(), 4u);
    // Lets the sheet finish opening, so that its button is in place for the tap.
    host->advance(0.6);
    // Depends on the order of the sheet's four choices, where index 1 stands for the season.
    auto seasonButton = sheet->buttonForAction(*sheet->actions()[1]);
    ASSERT_TRUE(seasonButton);
    ASSERT_TRUE(host->tap(*seasonButton));
    settleActions([&] {
        std::lock_guard guard(lock);
        return !trakt.empty();
    });
    // With no episode number the fetch covers the whole season, so the check reaches files beyond
    // the episode whose menu was used.
    auto season = LocalDBManager::shared().fetchMediaItemsTVID(*episode->tvID, episode->seasonNumber, std::nullopt);
    ASSERT_TRUE(season.ok());
    for (const auto& file : *season) EXPECT_DOUBLE_EQ(file.progress, 1.0) << file.fileName.value_or("");
    {
        std::lock_guard guard(lock);
        // The episodes go out together in one call, not in one call each.
        ASSERT_EQ(trakt.size(), 1u);
        EXPECT_TRUE(trakt[0].first);
        EXPECT_EQ(trakt[0].second.size(), 3u); // season 1 of the seeded show has three episodes
    }
    // Waited for rather than read at once, since the action runs in the background and its HUD may
    // come after the Trakt call.
    EXPECT_TRUE(MainLoop::runUntil([] { return ProgressHUD::currentForm() == ProgressHUD::Form::success; }, kHomeWait));
}

TEST_F(HomeMenus, DownloadQueuesASingleVersionAndReportsARefusal) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({allMovies})));
    show();
    ScreenDownloads downloads;
    // The stored file is changed before each case: the manager refuses one of the app's own
    // storage with its message, and one without its account silently.
    struct Case {
        std::string name;
        std::string change;
        ProgressHUD::Form form;
        std::string text;
        size_t queued;
    };
    // The changes build on one another, as the store is not seeded again between cases. The second
    // leaves the file marked 'Local', so the third has to set 'SMB' again besides clearing the
    // account; otherwise it would meet the second case's refusal.
    const std::vector<Case> cases = {
        {"queued", "", ProgressHUD::Form::success, localized("DownloadCenter.Added.Title"), 1},
        {"refused with a message", "\"fileSourceProviderType\" = 'Local'", ProgressHUD::Form::error,
         localized("DownloadManager.UI.alert.FileExist"), 0},
        {"refused without one", "\"fileSourceProviderType\" = 'SMB', \"fileSourceProviderID\" = NULL",
         ProgressHUD::Form::error, localized("DownloadCenter.Add.Failed"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the queue, so that the download added by the first case is not counted in the
        // refused ones.
        ScreenDownloads::clear();
        if (!c.change.empty())
            ASSERT_TRUE(execOnStore(storeFilePath(LocalDBManager::shared()),
                                    "UPDATE \"MediaItemEntity\" SET " + c.change + " WHERE \"fileName\" = 'Dune.2021.mkv'"));
        // The HUD of the case before may still be the current one. Waiting for the count to rise
        // makes sure that the form and text read below belong to this download.
        const int shown = ProgressHUD::showCount();
        run(menuFor(allMovies, "Dune"), "Menu.Download");
        EXPECT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > shown; }, kHomeWait));
        host->drain();
        EXPECT_EQ(ProgressHUD::currentForm(), c.form);
        EXPECT_EQ(ProgressHUD::currentText(), c.text);
        EXPECT_EQ(ScreenDownloads::mediaItemIDs().size(), c.queued);
    }
}

TEST_F(HomeMenus, RescanWalksEachFolderOfTheTitleOnce) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({allTVShows})));
    show();
    run(menuFor(allTVShows, "Harbor Lights"), "Home.Action.Refresh");
    settleActions([&] {
        // The wait ends at the first recorded walk; settleActions then settles the screen as well,
        // which gives a second walk the chance to be recorded and to fail the check.
        std::lock_guard guard(lock);
        return !walks.empty();
    });
    // Every episode of the show lies in /media: one walk of that folder.
    std::lock_guard guard(lock);
    // The text ends in a colon because no name path is passed; comparing the whole list also rules
    // out a repeated walk.
    EXPECT_EQ(walks, std::vector<std::string>{library.share.id.uuidString() + ":/media:"});
}

TEST_F(HomeMenus, RemovalsLeaveTheRowAsTheirEntrySays) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyPlayed, others})));
    show();
    auto& store = LocalDBManager::shared();
    // From recently played: the loose file's record goes, a file of the share only leaves the row.
    for (const std::string name : {"downloaded-clip.mp4", "holiday.mp4"}) {
        SCOPED_TRACE(name);
        run(menuFor(recentlyPlayed, name), "Menu.RemoveFromRecentlyPlayed");
        settleActions([&] {
            auto titles = tileTitles(recentlyPlayed);
            return std::find(titles.begin(), titles.end(), name) == titles.end();
        });
        // Looked up by the id remembered from seeding, since the tile that carried it has just
        // left the row.
        auto record = store.fetchMediaItem(library.itemIDs.at(name), false);
        ASSERT_TRUE(record.ok());
        // True for holiday.mp4 alone: its record stays, and that of downloaded-clip.mp4 must be
        // gone.
        EXPECT_EQ(record->has_value(), name == "holiday.mp4");
    }
    // From the library, after confirming; cancelling changes nothing.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        std::atomic<int> notices{0};
        // A new counter and observer for each round, so the confirmed removal starts from zero.
        auto token = NotificationCenter::defaultCenter()->addObserver(kMediaItemUpdated, nullptr, nullptr,
                                                                      [&](const Notification&) { ++notices; });
        run(menuFor(others, "screen-capture.mkv"), "Menu.RemoveFromCorvane");
        host->drain();
        auto alert = CXAlert::shared();
        ASSERT_TRUE(alert->superview());
        ASSERT_TRUE(host->tap(confirm ? *alert->confirmBtn : *alert->cancelBtn));
        // Only the confirmed removal posts something to wait for. After a cancel, the fixed half
        // second and the settling below give an unwanted removal time to show itself.
        if (confirm) EXPECT_TRUE(MainLoop::runUntil([&] { return notices.load() > 0; }, kHomeWait));
        host->advance(0.5);
        settle();
        // Removed within the round, because the counter it refers to ends with it.
        NotificationCenter::defaultCenter()->removeObserver(token);
        auto record = store.fetchMediaItem(library.itemIDs.at("screen-capture.mkv"), false);
        ASSERT_TRUE(record.ok());
        EXPECT_EQ(record->has_value(), !confirm);
        EXPECT_EQ(notices.load(), confirm ? 1 : 0);
    }
}

TEST_F(HomeMenus, PlayAddToPlaylistAndEditOpenTheirScreens) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyPlayed})));
    show();
    run(menuFor(recentlyPlayed, "Harbor Lights"), "Menu.Play");
    // Play hands the item to the launcher and puts no screen in the way, so the next entry can be
    // run straight after it.
    EXPECT_EQ(launched.size(), 1u);
    run(menuFor(recentlyPlayed, "Harbor Lights"), "Menu.AddToPlaylist");
    host->advance(0.6);
    auto add = std::dynamic_pointer_cast<AddToPlaylistVC>(home->presentedViewController());
    ASSERT_TRUE(add);
    ASSERT_EQ(add->displayMediaItems.size(), 1u);
    auto episode = *tile(recentlyPlayed, "Harbor Lights");
    // An episode is announced by its show's title followed by its detail text, since the title
    // alone would be the same for the whole show.
    EXPECT_EQ(add->titleName, "Harbor Lights " + episode.detailText().value_or(""));
    // The playlist screen is closed first, so that the editor does not have to open over it.
    home->dismiss(false);
    host->drain();
    run(menuFor(recentlyPlayed, "Harbor Lights"), "Menu.EditInfo");
    host->advance(0.6);
    // Looked for on the navigation controller, whereas the playlist screen above was found on the
    // home screen.
    auto edit = std::dynamic_pointer_cast<EditMediaInfoVC>(nav->presentedViewController());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->displayMediaItem, episode);
}

TEST_F(HomeMenus, DeletingAPlaylistAsksFirstThenAnnouncesIt) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({playlists})));
    show();
    std::optional<Playlist> weekend;
    // Kept as a copy, so the pointers taken into its items stay valid during the search. With one
    // row enabled, the first section is the playlists row.
    const auto rows = home->displaySectionList();
    for (const auto& item : rows.front().items)
        if (auto* p = std::any_cast<Playlist>(&item); p && p->name == "Weekend") weekend = *p;
    ASSERT_TRUE(weekend);
    auto menu = home->playlistMenu(*weekend);
    ASSERT_EQ(titles(*menu), (std::vector<std::string>{localized("Menu.Playlist.Rename"), localized("Menu.Playlist.Delete")}));
    run(menu, "Menu.Playlist.Delete");
    host->drain();
    // The alert is up, so at this point the deletion is waiting for an answer.
    ASSERT_TRUE(CXAlert::shared()->superview());
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("PlaylistEdit.DeleteAlert.Title"));
    ASSERT_TRUE(host->tap(*CXAlert::shared()->confirmBtn));
    host->advance(0.5);
    settle();
    // Only the chosen playlist is gone, the empty one remains, and the others keep their order.
    EXPECT_EQ(tileTitles(playlists), (std::vector<std::string>{"Home Videos", "Empty"}));
}

} // namespace
