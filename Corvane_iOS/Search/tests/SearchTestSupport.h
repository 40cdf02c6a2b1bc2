/*
 * Seeds the store with names that strain a text search, then gives tests a fixture that opens the
 * screen, runs a query and reads what came back. SetUp() does the seeding and keeps the returned
 * ids in names. A test calls open() first, since search(), settle(), press() and the result
 * readers go through screen. search() ends with settle(), so what is read afterwards belongs to
 * the finished query. Playback and rescan requests are recorded in played and rescans instead of
 * being carried out.
 */
#pragma once
// The search screen on the headless host, pushed over a plain root page, on the app's shared
// store seeded afresh for each test: the home library, its people, the items no list may show,
// and names for the search (several scripts, diacritics, mixed case, a collection, wildcard
// characters and quotes, a file without a creation date).

#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Home/MediaListCell.h"
#include "Corvane_iOS/Lists/LibraryItemActions.h"
#include "Corvane_iOS/Lists/MediaGridCell.h"
#include "Corvane_iOS/Lists/tests/LibraryScreenTestSupport.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/SharedUI/SelectedCountTitleLabel.h"
#include "Corvane_iOS/Model/LocalMovieInfo.h"
#include "Corvane_iOS/Model/LocalTVInfo.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Search/HomeSearchVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/seed/HomeLibrarySeed.h"
#include "tests/support/seed/ListLibrarySeed.h"
#include "tests/support/ScreenDownloads.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

inline constexpr double kSearchWait = 60;

// The names the search is tried on, beside the home library's.
struct SearchNames {
    std::vector<std::string> hidden;  // disabled source, private folder
    UUID localMovieFile, localShowFile; // files matched only by their side files' records
};

// gtest's ASSERT macros need a void function and this one returns the ids, so a refused row is
// reported by throwing.
inline SearchNames seedSearchNames(LocalDBManager& manager, const FileSource& share) {
    int count = 0;
    // Shares count by reference: a dated file moves the next date on by an hour, an undated one
    // leaves it alone. creme.mkv gets 1.0e9, sen.mkv 1.0e9 + 3600, and nfo-film.mkv, after eight
    // dated files, 1.0e9 + 28800.
    auto save = [&](const std::string& file, std::optional<std::string> movieName,
                    std::optional<MediaItemMovieCollectionInfo> collection, bool dated) {
        MediaItem item;
        item.fileName = file;
        item.path = "/media/search/" + file;
        item.realPath = item.path;
        item.fileParent = "/media/search";
        item.fileSourceID = share.id;
        item.fileSourceProviderID = share.providerId;
        item.fileSourceProviderType = FileSourceProviderType::SMB;
        // Older than the home library's files, an hour apart; or no date at all.
        if (dated) item.fileCreateDate = Date(1.0e9 + 3600.0 * count++);
        item.createDate = Date(1.0e9);
        item.updateDate = item.createDate;
        // The two local-metadata files pass no movie name, so they are stored as plain videos, and
        // their titles exist only in the records linked further down.
        item.type = movieName ? MediaType::Movie : MediaType::Video;
        if (movieName) {
            MediaItemMovieInfo movie;
            // A distinct id for each seeded movie, from its turn and the length of its file name.
            // count has already moved on here: creme.mkv gets 880000 + 7 + 9 = 880016, sen.mkv
            // 880000 + 14 + 7 = 880021.
            movie.tmdbID = 880000 + count * 7 + int64_t(file.size());
            movie.name = *movieName;
            movie.collectionInfo = collection;
            item.movieInfo = movie;
        }
        auto tile = manager.saveNewMediaItem(item, std::nullopt, std::nullopt, true);
        if (!tile.ok() || !*tile) throw std::runtime_error("seedSearchNames: the store did not take " + file);
        return item.id;
    };
    MediaItemMovieCollectionInfo galaxy;
    galaxy.name = "Galaxy Saga";
    galaxy.tmdbID = 770001;
    // The file name already contains "creme", so "brulee" is the query that depends on folding the
    // accents of the title.
    save("creme.mkv", "Crème Brûlée", std::nullopt, true);
    save("sen.mkv", "千と千尋の神隠し", std::nullopt, true);
    save("moskva.mkv", "Москва", std::nullopt, true);
    // In SQL LIKE, % matches any run of characters and _ any single one, so an unescaped "50_50"
    // would also accept "50x50"; a bare quote would end a string literal. The file names hold none
    // of these characters, which leaves the title as the thing matched.
    save("pure.mkv", "100% Pure", std::nullopt, true);
    save("fifty.mkv", "50_50", std::nullopt, true);
    save("oceans.mkv", "Ocean's Eleven", std::nullopt, true);
    // Only the collection ties this movie to the word "Galaxy"; the next one has it in title, file
    // name and collection, so it can match by several routes at once.
    save("star.voyage.mkv", "Star Voyage", galaxy, true);
    save("galaxy.returns.mkv", "Galaxy Saga Returns", galaxy, true);
    save("undated-clip.mp4", std::nullopt, std::nullopt, false);
    // Local metadata, as side files give it: a movie and a show known only by those records.
    SearchNames names;
    names.localMovieFile = save("nfo-film.mkv", std::nullopt, std::nullopt, true);
    names.localShowFile = save("nfo-series.S01E01.mkv", std::nullopt, std::nullopt, true);
    auto ctx = manager.managedContext();
    bool linked = false;
    // The call blocks until the block has run, so locals can be captured by reference and linked
    // read afterwards. An early return leaves only the block, with linked still false, and the
    // check below then throws.
    ctx->performAndWait([&] {
        auto film = manager.fetchMediaItemEntity(names.localMovieFile, false);
        auto series = manager.fetchMediaItemEntity(names.localShowFile, false);
        if (!film.ok() || !*film || !series.ok() || !*series) return;
        LocalMovieInfo movie;
        movie.name = "Wintersonne";
        movie.originalName = "Soleil d'hiver";
        auto movieRow = ctx->insertNew<LocalMovieInfoEntity>();
        movieRow->fill(movie);
        (*film)->setLocalMovieInfo(movieRow);
        LocalTVInfo show;
        show.name = "Küstenwache";
        auto showRow = ctx->insertNew<LocalTVInfoEntity>();
        showRow->fill(show);
        (*series)->setLocalTVInfo(showRow);
        linked = true;
    });
    // linked is tested first, so no save is tried when a file was not found.
    if (!linked || !manager.coreDataStack().saveContext())
        throw std::runtime_error("seedSearchNames: the local records were refused");
    names.hidden = seedHiddenListItems(manager, share);
    return names;
}

class SearchScreenTest : public LibraryScreenTest {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        // Has to precede the seeding, which uses library.share.
        LibraryScreenTest::SetUp();
        writeListSettings({.mediaListDisplayType = int64_t{1}});
        names = seedSearchNames(LocalDBManager::shared(), library.share);
        // This hook and the next capture the fixture but are held outside it, so TearDown() must
        // empty them before the object goes.
        LibraryItemActions::playbackStarter() = [this](const std::shared_ptr<UIViewController>& from,
                                                       const DisplayMediaItem& item,
                                                       std::vector<PlaylistPlayableMediaItem> upNext) {
            played.push_back({from.get(), item, upNext.size()});
        };
        LibraryItemActions::folderRefresher() = [this](const FileSource&, std::optional<std::string> path,
                                                       std::optional<std::string>) {
            // A test that reads rescans while work may still be running takes the same mutex.
            std::lock_guard lock(mutex);
            rescans.push_back(path.value_or(""));
        };
        LibraryItemActions::traktWatchedSync() = nullptr;
        screenDownloads = std::make_unique<ScreenDownloads>();
    }
    std::unique_ptr<ScreenDownloads> screenDownloads;
    // Running work is waited for before the screen is dropped and the base class tears down. The
    // checks on screen and host let a test that opened nothing pass through.
    void TearDown() override {
        screenDownloads.reset();
        HomeSearchVC::sortWillRun() = nullptr;
        closeOverlays();
        if (screen) MainLoop::runUntil([&] { return screen->workInFlight() == 0; }, kSearchWait);
        if (host) host->drain();
        screen.reset();
        LibraryScreenTest::TearDown();
        LibraryItemActions::playbackStarter() = nullptr;
        LibraryItemActions::folderRefresher() = nullptr;
    }

    // The search pushed over a root page, on screen with the keyboard up.
    std::shared_ptr<HomeSearchVC> open() {
        showRoot();
        screen = std::make_shared<HomeSearchVC>();
        // UIKit reads this flag at the push, so it is set before.
        screen->hidesBottomBarWhenPushed = true;
        nav->pushViewController(screen, false);
        host->drain();
        screen->view()->layoutIfNeeded();
        return screen;
    }
    // Types nothing: the field takes `key` and editing ends, as Return does.
    void search(const std::string& key) {
        // Resigning ends an edit only if the field has the focus, so it takes it first.
        screen->searchTextField->becomeFirstResponder();
        screen->searchTextField->setText(key);
        screen->searchTextField->resignFirstResponder();
        settle();
    }
    void settle() {
        // On a timeout the assertion marks the test failed and leaves settle() alone; the caller
        // carries on.
        ASSERT_TRUE(MainLoop::runUntil([&] { return screen->workInFlight() == 0; }, kSearchWait));
        host->drain();
        screen->view()->layoutIfNeeded();
        for (const auto& list : {screen->listCollectionView, screen->castsListCollectionView}) list->layoutIfNeeded();
        screen->listTableView->layoutIfNeeded();
    }
    // The file name stands in only for an absent title; a title that is present but empty is
    // returned as it is.
    static std::string nameOf(const DisplayMediaItem& item) {
        return item.title ? *item.title : item.fileName.value_or("");
    }
    std::vector<std::string> results() const {
        std::vector<std::string> out;
        for (const auto& item : screen->searchMediaResults) out.push_back(nameOf(item));
        return out;
    }
    // Order and duplicates are lost here, so both are checked on results().
    std::set<std::string> resultSet() const {
        auto r = results();
        return {r.begin(), r.end()};
    }
    std::vector<std::string> people_() const {
        std::vector<std::string> out;
        for (const auto& p : screen->searchCastsResults) out.push_back(p.name.value_or(""));
        return out;
    }
    // The first of several equal names wins. A miss records a failure without stopping the test,
    // and 0 is returned.
    size_t rowOf(const std::string& name) const {
        for (size_t k = 0; k < screen->searchMediaResults.size(); ++k)
            if (nameOf(screen->searchMediaResults[k]) == name) return k;
        ADD_FAILURE() << "no result " << name;
        return 0;
    }
    // A long press on the result's row or tile: the menu it opens, or none.
    std::shared_ptr<UIMenu> press(size_t row) {
        return pressItem(*screen->listTableView, *screen->listCollectionView, HomeSearchVC::showsGrid(), row);
    }
    void choose(size_t row, const char* key) {
        chooseItemEntry(*screen->listTableView, *screen->listCollectionView, HomeSearchVC::showsGrid(), row, key);
    }

    struct Played {
        // Does not keep the controller alive: good for comparing identity, not for use after the
        // screen is gone.
        UIViewController* from;
        DisplayMediaItem item;
        size_t upNext;
    };
    SearchNames names;
    std::vector<Played> played;
    std::mutex mutex;
    std::vector<std::string> rescans;
    std::shared_ptr<HomeSearchVC> screen;
};
