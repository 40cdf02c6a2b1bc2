// The page's bar menu: its entries per page state, the editor it opens, the metadata switch,
// the rescan and the removals with what they post and where the page goes.
#include "Corvane_iOS/Detail/tests/DetailPageTestSupport.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/Home/HomeVC.h"
#include "Corvane_iOS/Match/EditMediaInfoVC.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindow.h"

#include <SDL.h>
#include <sqlite3.h>

#include <mutex>

namespace {

// Opens detail pages on a prepared library, runs entries of the bar menu and checks what the
// store, the navigation stack and the notifications show afterwards. SetUp replaces the folder
// refresher with a recorder and counts library updates; both write under one lock, and tests read
// them through the same lock. Tests reach entries by localization key through run(), answer the
// removal question through confirmAlert(), and use sql() to change the store's file from outside.
// Reloads are recognised by comparing completedRefreshCount() with a value taken beforehand, so
// that value has to be read before the step that triggers the reload.
class DetailMenu : public DetailPageTest {
protected:
    void SetUp() override {
        DetailPageTest::SetUp();
        // With the recorder in place a refresh only notes what it was asked to walk, so no source
        // is read. The hook is global and captures this fixture, which is why TearDown has to
        // clear it.
        LibraryItemActions::folderRefresher() = [this](const FileSource& source, std::optional<std::string> path,
                                           std::optional<std::string> namePath) {
            std::lock_guard guard(lock);
            // An entry is source, path and name path joined by colons: source "Media" with path
            // "/media" and no name path gives "Media:/media:". A missing path and an empty one
            // look the same here.
            walks.push_back(source.name + ":" + path.value_or("") + ":" + namePath.value_or(""));
        };
        token = NotificationCenter::defaultCenter()->addObserver(kMediaItemUpdated, nullptr, nullptr,
                                                                 [this](const Notification&) {
                                                                     std::lock_guard guard(lock);
                                                                     ++updates;
                                                                 });
    }
    // Undoes the global state before the base fixture goes: the refresher hook and the observer
    // both hold this object, and an alert or progress display left up would show in the next test.
    void TearDown() override {
        LibraryItemActions::folderRefresher() = nullptr;
        NotificationCenter::defaultCenter()->removeObserver(token);
        if (CXAlert::shared()->superview()) CXAlert::shared()->removeFromSuperview();
        ProgressHUD::dismiss();
        // The trigger is stored in the database file and outlives the connection that made it, so
        // it has to be dropped explicitly. IF EXISTS covers a test that failed before creating it.
        if (!refusal.empty()) sql("DROP TRIGGER IF EXISTS refuse_delete");
        DetailPageTest::TearDown();
    }
    // Translates the menu's titles back to their keys so expectations don't depend on the
    // language. A title missing from the table is returned as it stands, so an unexpected entry
    // shows up in the comparison instead of vanishing. Two keys with the same text would collapse
    // into the later one.
    std::vector<std::string> keys() {
        std::map<std::string, std::string> byText;
        for (const char* key : {"Menu.EditInfo", "Menu.Download", "Menu.MarkAsWatched", "Menu.MarkAsUnwatched",
                                "Menu.UseLocalMetadata", "Menu.UseOnlineMetadata", "Menu.Share",
                                "Home.Action.Refresh", "Menu.RemoveFromCorvane"})
            byText[localized(key)] = key;
        std::vector<std::string> out;
        const auto menu = page->moreMenu();
        for (const auto& a : menu->children) out.push_back(byText.count(a->title) ? byText[a->title] : a->title);
        return out;
    }
    // Builds the menu anew and performs the first entry with the key's title, so changes made to
    // the page just before are taken into account. A missing entry fails the test but only leaves
    // this helper; the caller carries on.
    void run(const std::string& key) {
        const auto menu = page->moreMenu();
        for (const auto& a : menu->children)
            if (a->title == localized(key)) return a->perform();
        FAIL() << "no entry " << key;
    }
    // Waits out the presentation before looking. The editor is looked for on the navigation
    // controller, not on the page, and the result is null when something else or nothing is
    // presented.
    std::shared_ptr<EditMediaInfoVC> editor() {
        host->advance(0.6);
        return std::dynamic_pointer_cast<EditMediaInfoVC>(nav->presentedViewController());
    }
    // The question names what the removal takes, never a whole source.
    void confirmAlert(const char* question) {
        ASSERT_TRUE(CXAlert::shared()->superview());
        EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized(question));
        EXPECT_NE(CXAlert::shared()->messageLabel->text(), localized("FileSourceProvider.Delete.Msg"));
        // Confirmed only after the wording was checked. The drain runs what the confirmation put
        // on the main queue; work done elsewhere still has to be awaited by the caller.
        CXAlert::shared()->confirmAction();
        host->drain();
    }
    static std::string storeFile() {
        return FileManager::defaultManager().applicationSupportDirectory() + "/" + AppConstants::coreDataModelName +
               ".sqlite";
    }
    // Runs a statement on a separate connection to the store's file, bypassing LocalDBManager, so
    // the page hears nothing of the change until something makes it read again.
    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &db), SQLITE_OK);
        // The message is taken while the connection is still open, since it belongs to that
        // connection.
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // True as soon as another controller is on top, so it reads a pop correctly only while nothing
    // has been pushed over the page.
    bool pagePopped() const { return nav->topViewController() != page; }
    // Copies the count under the lock, because the tests poll it while the observer may be writing
    // it.
    int updatesNow() {
        std::lock_guard guard(lock);
        return updates;
    }

    // Guards walks and updates, the two fields written from callbacks.
    std::mutex lock;
    std::vector<std::string> walks;
    int updates = 0;
    NotificationToken token;
    // Only whether it is empty matters: any text tells TearDown that the refuse_delete trigger may
    // be in the store.
    std::string refusal;
};

} // namespace

TEST_F(DetailMenu, EntriesFollowTheMetadataThePageHas) {
    open(library.tiles.at("movie"));
    EXPECT_EQ(keys(),
              (std::vector<std::string>{"Menu.EditInfo", "Menu.Download", "Menu.MarkAsWatched", "Menu.Share",
                                        "Home.Action.Refresh", "Menu.RemoveFromCorvane"}));
    EXPECT_TRUE(page->moreMenu()->children.back()->isDestructive());
    // Set on the loaded record directly. The next keys() call builds the menu again and picks it
    // up without a reload.
    page->displayMediaItemDetail->hasLocalScrapperInfo = true;
    EXPECT_EQ(keys().size(), 7u);
    // Index 3 follows edit, download and the single watched mark of a film never played. With both
    // marks offered the switch would stand one place later.
    EXPECT_EQ(keys()[3], "Menu.UseLocalMetadata");
    page->displayMediaItemDetail->useLocalScrapperInfo = true;
    EXPECT_EQ(keys()[3], "Menu.UseOnlineMetadata");
    // The bar button carries the menu, which a plain tap opens.
    auto item = page->moreMenuItem();
    ASSERT_TRUE(item->menu);
    EXPECT_EQ(item->menu->children.size(), 7u);
    EXPECT_EQ(item->image, UIImage::named("ic_menu_item"));
}

// As the tiles' menus: a mark is offered only where it changes the film's files, and the bar's
// menu follows a mark made from it.
TEST_F(DetailMenu, TheWatchedMarksOfferedAreThoseThatChangeTheFilesState) {
    open(library.tiles.at("movie"));
    const std::vector<UUID> files{library.itemIDs.at("Heat.1995.1080p.mkv"),
                                  library.itemIDs.at("Heat.1995.2160p.mkv")};
    // Keeps only the two watched marks, in menu order, so the other entries can change without
    // touching these expectations.
    auto marks = [&](const std::vector<std::string>& entries) {
        std::vector<std::string> out;
        for (const auto& key : entries)
            if (key == "Menu.MarkAsWatched" || key == "Menu.MarkAsUnwatched") out.push_back(key);
        return out;
    };
    struct State {
        const char* what;
        double progress;
        std::vector<std::string> offered;
    };
    // A half-played film can go either way: 0.5 can rise to watched or fall back to unplayed, so
    // both marks are offered. At 0.0 and 1.0 one of them would change nothing and is left out.
    const State states[] = {
        {"never played", 0.0, {"Menu.MarkAsWatched"}},
        {"half played", 0.5, {"Menu.MarkAsWatched", "Menu.MarkAsUnwatched"}},
        {"watched", 1.0, {"Menu.MarkAsUnwatched"}},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.what);
        // The page isn't reopened between states, so the menu has to follow the progress written
        // to the store after the page was loaded.
        ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress(files, state.progress));
        EXPECT_EQ(marks(keys()), state.offered);
    }

    // The loop ends with the files watched; without this reset the bar would offer the wrong mark
    // to start from.
    ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress(files, 0.0));
    // Reads the menu attached to the bar button, unlike keys(), which asks for a fresh one. Only
    // this shows whether the page renewed the attached menu. Without a button or menu the list is
    // empty, so the next assertion stops the test before front() is used.
    auto barMarks = [&] {
        std::vector<std::string> out;
        const auto& items = page->navigationItem.rightBarButtonItems;
        if (items.empty() || !items.front()->menu) return out;
        for (const auto& a : items.front()->menu->children)
            for (const char* key : {"Menu.MarkAsWatched", "Menu.MarkAsUnwatched"})
                if (a->title == localized(key)) out.push_back(key);
        return out;
    };
    ASSERT_EQ(barMarks(), std::vector<std::string>{"Menu.MarkAsWatched"});
    for (const auto& a : page->navigationItem.rightBarButtonItems.front()->menu->children)
        if (a->title == localized("Menu.MarkAsWatched")) a->perform();
    host->drain();
    EXPECT_EQ(barMarks(), std::vector<std::string>{"Menu.MarkAsUnwatched"})
        << "the bar's menu after marking it watched";

    // A show's page opened on an episode never played, another episode watched: its sheet marks
    // seasons too, so both marks change something.
    ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress(
        {library.itemIDs.at("Harbor.Lights.S01E02.mkv")}, 1.0));
    open(library.tiles.at("S1E1"));
    EXPECT_EQ(marks(keys()), (std::vector<std::string>{"Menu.MarkAsWatched", "Menu.MarkAsUnwatched"}));
}

TEST_F(DetailMenu, EditInfoOpensTheEditorOnThePagesFile) {
    // The file is null where the expected name is taken from the loaded record. A selected index
    // counts from zero, so 1 on the season means its second episode, S01E02.
    struct Case {
        const char* tile;
        std::optional<int> selected;
        const char* file;
    };
    // The collection's own order decides which movie an index names.
    for (const auto& c : {Case{"movie", std::nullopt, nullptr}, Case{"collection", std::nullopt, nullptr},
                          Case{"collection", 1, nullptr}, Case{"video", std::nullopt, "holiday.mp4"},
                          Case{"S1E1", 1, "Harbor.Lights.S01E02.mkv"}}) {
        SCOPED_TRACE(std::string(c.tile) + (c.selected ? "+" + std::to_string(*c.selected) : ""));
        open(library.tiles.at(c.tile));
        // Collections and seasons keep their highlight in separate fields; an index put in the
        // wrong one would leave the page on its default file.
        if (std::string(c.tile) == "collection") page->selectedCollectionMovieIndex = c.selected;
        else if (c.selected) page->selectedEpisodeIndex = c.selected;
        run("Menu.EditInfo");
        auto edit = editor();
        ASSERT_TRUE(edit);
        ASSERT_TRUE(edit->displayMediaItem);
        const auto& detail = *page->displayMediaItemDetail;
        std::string expected = c.file ? c.file : "";
        if (detail.type == MediaType::Movie) expected = *detail.movieMediaItem->fileName;
        // Without a highlight the collection's first movie is expected, hence the fallback to 0;
        // index 1 expects the second.
        if (detail.type == MediaType::MovieCollection)
            expected = *detail.movieCollectionInfo->mediaItems->at(size_t(c.selected.value_or(0))).fileName;
        EXPECT_EQ(edit->displayMediaItem->fileName, expected);
        // The editor has to go before the next case opens, or editor() could find the previous
        // one.
        nav->dismiss(false);
        host->drain();
    }
}

TEST_F(DetailMenu, TheMetadataSwitchStoresTheOtherSourceAndReloads) {
    open(library.tiles.at("video"));
    page->displayMediaItemDetail->hasLocalScrapperInfo = true;
    page->displayMediaItemDetail->useLocalScrapperInfo = false;
    // Taken before the entry runs, so a reload that finishes quickly is still counted.
    const int loads = page->completedRefreshCount();
    run("Menu.UseLocalMetadata");
    const UUID id = library.itemIDs.at("holiday.mp4");
    // The choice is written asynchronously, so the store is polled. A failed fetch or a missing
    // item counts as not yet there and is never dereferenced.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            auto item = LocalDBManager::shared().fetchMediaItem(id, false);
            return item.ok() && *item && (*item)->scrapperInfoType == ScrapperInfoType::local;
        },
        kDetailWait));
    host->advance(0.25);
    EXPECT_TRUE(MainLoop::runUntil([&] { return page->completedRefreshCount() > loads; }, kDetailWait));
}

TEST_F(DetailMenu, RefreshAsksOncePerSourceAndFolder) {
    open(library.tiles.at("S1E1"));
    run("Home.Action.Refresh");
    ASSERT_TRUE(MainLoop::runUntil([&] { std::lock_guard g(lock); return !walks.empty(); }, kDetailWait));
    // The show's four files share one folder of one source.
    std::lock_guard guard(lock);
    EXPECT_EQ(walks, std::vector<std::string>{"Media:/media:"});
}

// What the refresh reads again reaches the open page: the library's update after the page's
// Refresh reloads it, and the plot shown is the one stored now.
TEST_F(DetailMenu, AfterRefreshTheLibrarysUpdateReloadsThePage) {
    open(library.tiles.at("movie"));
    auto overview = page->overviewLabel.lock();
    ASSERT_TRUE(overview);
    const std::string before = overview->text();
    run("Home.Action.Refresh");
    ASSERT_TRUE(MainLoop::runUntil([&] { std::lock_guard g(lock); return !walks.empty(); }, kDetailWait));
    // The recorder walked nothing, so the new plot is written by hand in place of what a real walk
    // would have stored. The post below then plays the part of the library's update.
    sql("UPDATE \"MovieInfoEntity\" SET \"overview\" = 'A plot read again.'");
    const int loads = page->completedRefreshCount();
    NotificationCenter::defaultCenter()->post(kMediaItemUpdated);
    // Time is advanced on each poll so a delayed reload can start. Requiring no pending load as
    // well keeps the label from being read while a further load is under way.
    auto reloaded = [&] {
        host->advance(0.25);
        return page->completedRefreshCount() > loads && page->pendingLoadCount() == 0;
    };
    ASSERT_TRUE(MainLoop::runUntil(reloaded, kDetailWait));
    // Shows that the stored plot differed at first, so the match below can't come from unchanged
    // data.
    EXPECT_NE(overview->text(), before);
    EXPECT_EQ(overview->text(), "A plot read again.");
}

TEST_F(DetailMenu, RemovingAMoviePopsThePageAndPostsTheChange) {
    open(library.tiles.at("video"));
    run("Menu.RemoveFromCorvane");
    host->drain();
    confirmAlert("Library.Remove.Video.Msg");
    host->advance(0.6);
    EXPECT_TRUE(pagePopped());
    ASSERT_TRUE(MainLoop::runUntil([&] { return updatesNow() == 1; }, kDetailWait));
    auto gone = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at("holiday.mp4"), false);
    // A successful fetch with an empty value means the item is gone; a failed fetch would prove
    // nothing, so the two are checked separately.
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(*gone);
}

TEST_F(DetailMenu, ARefusedRemovalPostsNothingAndShowsTheFailure) {
    open(library.tiles.at("video"));
    // Set before the trigger is created, so TearDown cleans up whatever happens next.
    refusal = "DELETE";
    // Aborting before the delete makes SQLite reject the statement and keep the row, which gives
    // the removal a genuine store error to report.
    sql(R"(CREATE TRIGGER refuse_delete BEFORE DELETE ON "MediaItemEntity" BEGIN SELECT RAISE(ABORT, 'refused'); END)");
    run("Menu.RemoveFromCorvane");
    host->drain();
    confirmAlert("Library.Remove.Video.Msg");
    ASSERT_TRUE(MainLoop::runUntil([] { return ProgressHUD::currentForm() == ProgressHUD::Form::failed; }, kDetailWait));
    EXPECT_EQ(ProgressHUD::currentText(), localized("Menu.Remove.Failed"));
    // Read after the failure is on screen, when the removal has already reported its outcome.
    EXPECT_EQ(updatesNow(), 0);
    auto kept = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at("holiday.mp4"), false);
    ASSERT_TRUE(kept.ok());
    EXPECT_TRUE(*kept);
}

TEST_F(DetailMenu, RemovingOneMovieOfACollectionKeepsThePage) {
    open(library.tiles.at("collection"));
    page->selectedCollectionMovieIndex = 1;
    // A copy, because the reload after the removal can replace the page's record while the ids are
    // still needed below.
    const auto movies = *page->displayMediaItemDetail->movieCollectionInfo->mediaItems;
    ASSERT_EQ(movies.size(), 3u);
    const int loads = page->completedRefreshCount();
    run("Menu.RemoveFromCorvane");
    host->drain();
    confirmAlert("Library.Remove.Movie.Msg");
    ASSERT_TRUE(MainLoop::runUntil([&] { return updatesNow() == 1; }, kDetailWait));
    host->advance(0.6);
    EXPECT_TRUE(MainLoop::runUntil([&] { return page->completedRefreshCount() > loads; }, kDetailWait));
    EXPECT_FALSE(pagePopped());
    auto& store = LocalDBManager::shared();
    // Index 1 was highlighted, so only movies[1] may go; its neighbours on both sides must remain.
    EXPECT_FALSE(*store.fetchMediaItem(movies[1].id, false));
    EXPECT_TRUE(*store.fetchMediaItem(movies[0].id, false));
    EXPECT_TRUE(*store.fetchMediaItem(movies[2].id, false));
}

TEST_F(DetailMenu, RemovingASeasonOfAShowWithOthersReloadsAtNoSeason) {
    open(library.tiles.at("S1E1"));
    // With a single season there would be nothing left for the page to reopen on.
    ASSERT_GE(page->displayMediaItemDetail->seasonNumberList.size(), 2u);
    run("Menu.RemoveFromCorvane");
    host->advance(0.6);
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(page->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->actions().size(), 3u);
    EXPECT_EQ(sheet->actions()[0]->title, localized("Menu.Mark.Season"));
    EXPECT_EQ(sheet->actions()[1]->title, localized("Menu.Mark.Series"));
    EXPECT_EQ(sheet->actions()[2]->style, UIAlertAction::Style::cancel);
    // The first choice removes the season, and the question confirmed next must name a season as
    // well.
    ASSERT_TRUE(host->tap(*sheet->buttonForAction(*sheet->actions()[0])));
    host->advance(0.6);
    confirmAlert("Library.Remove.TVSeason.Msg");
    const int loads = page->completedRefreshCount();
    ASSERT_TRUE(MainLoop::runUntil([&] { return updatesNow() == 1; }, kDetailWait));
    host->advance(0.6);
    // Reloaded without a season, so it opens on a season that is still there.
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->completedRefreshCount() > loads; }, kDetailWait));
    EXPECT_FALSE(pagePopped());
    EXPECT_NE(page->displayMediaItemDetail->currentSeasonNumber, 1);
    auto& store = LocalDBManager::shared();
    // The page was opened on episode 1, yet episode 2 is gone too: the whole season is removed,
    // while season 2 keeps its file.
    EXPECT_FALSE(*store.fetchMediaItem(library.itemIDs.at("Harbor.Lights.S01E02.mkv"), false));
    EXPECT_TRUE(*store.fetchMediaItem(library.itemIDs.at("Harbor.Lights.S02E01.mkv"), false));
}

TEST_F(DetailMenu, ShareOffersTheTitleThePictureAndTheAppsPageForTheRegion) {
    struct Case {
        std::optional<const char*> locale;
        const char* link;
    };
    // "de_DE" carries a region and leads to the German page; plain "en" has none and falls back to
    // the US one.
    for (const auto& c : {Case{"de_DE", "https://lumora.app/de/download?ref=share"},
                          Case{"en", "https://lumora.app/us/download?ref=share"}}) {
        SCOPED_TRACE(*c.locale);
        Locale::setCurrent(Locale(*c.locale));
        auto video = library.tiles.at("video");
        // The percent sign is deliberate data: the title has to reach the shared text unchanged
        // and not be read as part of a format.
        video.title = "Holiday 50% off";
        video.posterImage.reset();
        open(video);
        run("Menu.Share");
        std::shared_ptr<UIActivityViewController> sheet;
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                host->drain();
                sheet = std::dynamic_pointer_cast<UIActivityViewController>(page->presentedViewController());
                return sheet != nullptr;
            },
            kDetailWait));
        Locale::setCurrent(std::nullopt);
        std::string text = localized("ShareApp.Title");
        // Only the first placeholder is replaced, two characters long. If the localized text had
        // none, replace() would throw.
        text.replace(text.find("%@"), 2, "Holiday 50% off");
        EXPECT_EQ(sheet->sharedText(), text);
        // Without a poster the app's icon is shared.
        EXPECT_EQ(sheet->sharedImage(), UIImage::named("app_icon_clear"));
        ASSERT_TRUE(sheet->sharedLink());
        EXPECT_EQ(sheet->sharedLink()->absoluteString(), c.link);
        EXPECT_EQ(sheet->excludedActivityTypes.size(), 8u);
        EXPECT_EQ(ProgressHUD::currentForm(), ProgressHUD::Form::none);
        // Copying the link puts it on the clipboard and closes the sheet.
        std::vector<std::string> copied;
        // The writer refers to this iteration's local vector, so it has to be replaced again
        // before the iteration ends.
        UIActivityViewController::clipboardWriter() = [&](const std::string& t) { copied.push_back(t); };
        host->advance(0.6);
        // Layout gives the copy button its frame, which the tap needs to hit it.
        sheet->view()->layoutIfNeeded();
        ASSERT_TRUE(host->tap(*sheet->view()->viewWithIdentifier("share.copyLink")));
        host->advance(0.6);
        UIActivityViewController::clipboardWriter() = [](const std::string& t) { SDL_SetClipboardText(t.c_str()); };
        EXPECT_EQ(copied, std::vector<std::string>{c.link});
        EXPECT_FALSE(page->presentedViewController());
    }
}

TEST_F(DetailMenu, ScreenshotOfTheMenuOnATablet) {
    // The host is replaced before the page opens, so the page is built for the tablet from the
    // start. The screen's bounds are set to the same size to keep both in agreement.
    host = std::make_unique<HeadlessHost>(UIUserInterfaceIdiom::pad, CGSize{1180, 820});
    UIScreen::main()->setBounds({1180, 820});
    auto show = library.tiles.at("S1E1");
    open(show);
    page->displayMediaItemDetail->hasLocalScrapperInfo = true;
    // Anchored near the right edge of the 1180-point window, 56 points down, about where the bar
    // button sits.
    auto menu = UIMenuView::present(page->moreMenu(), *host->window(), {1150, 56});
    ASSERT_TRUE(menu);
    host->drain();
    ASSERT_TRUE(menu->row(localized("Menu.UseLocalMetadata")));
    // An empty result means the picture was saved.
    ASSERT_FALSE(host->saveSnapshot(screenshotPath("detail-tablet-menu")).has_value());
    menu->dismiss();
    host->drain();
}
