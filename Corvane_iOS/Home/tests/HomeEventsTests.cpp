// The library's notices reaching the home screen from other threads: which rows each re-reads,
// the source reload and its notice, counts and busy state, and the version choice, search and
// add-source buttons.
#include "Corvane_iOS/Home/tests/HomeLiveTestSupport.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Files/Setup/FileProvidersVC.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Search/HomeSearchVC.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UINavigationController.h"
#include "tests/support/ScreenDownloads.h"

#include <mutex>

namespace {

using enum MediaDisplayType;

// Drives an open Home screen by changing the local store or the scraper flag, posting notices from
// a second thread, and comparing rows, labels and log with the store. Rows are stored before
// show() wherever a test needs a particular set. In tests that post a notice, settle() must follow
// it, because the update queue and the main loop finish the work after the post has returned. Log
// counts start at the last markLog(), so the mark goes after any setup that itself re-reads rows.
// The later tests press buttons instead and wait for the screen they present or push.
class HomeEvents : public HomeLiveTest {
protected:
    // Adds both outcomes of a row's re-read, the row already on screen and the row not there yet,
    // so the sum doesn't depend on which rows had items. Only lines logged since the last
    // markLog() count.
    size_t reReads() { return logLines("[HomeVC] Current section already exist").size() + logLines("[HomeVC] Current section not exists").size(); }
};

TEST_F(HomeEvents, ALibraryChangeReReadsEveryRowButPlaylistsAndUpdatesTheCounts) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({recentlyAdd, favorite, playlists, allMovies})));
    show();
    // Scrolled to the end, so that the footer exists.
    auto& collection = *home->mediaCollectionView;
    // The offset that shows the end is content height minus visible height. With content of 500 in
    // a view of 800 that is -300, which max() turns into 0, so short content stays at the top.
    collection.setContentOffset({0, std::max(0.0, collection.contentSize().height - collection.bounds().height())});
    collection.layoutIfNeeded();
    ASSERT_TRUE(home->bottomFooterView);
    // Stored once Home is already open, so the count checks below run against a library that has
    // changed under the screen.
    addMovie("Counted", 4.0e9);
    markLog();
    struct Case {
        std::string name;
        std::map<std::string, std::any> userInfo;
        bool reloads;
    };
    const UUID source = library.share.id;
    // The second case has both keys but a string and an int as their values, so it must behave
    // like the empty one: three re-reads, no reload and no source notice.
    const std::vector<Case> cases = {
        {"no user info", {}, false},
        {"a value of another type counts as absent", {{"newDisplayMediaItem", std::string("x")}, {"fileSourceID", 7}},
         false},
        {"a file source", {{"fileSourceID", source}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The observer is given no queue, so it may run on whichever thread posts; the lock guards
        // the vector it fills.
        std::mutex lock;
        std::vector<UUID> changed;
        auto token = NotificationCenter::defaultCenter()->addObserver(
            kFileSourceChanged, nullptr, nullptr, [&](const Notification& n) {
                std::lock_guard guard(lock);
                // The pointer form of any_cast gives null for a value of another type instead of
                // throwing, so such a notice is passed over.
                if (auto it = n.userInfo.find("fileSourceID"); it != n.userInfo.end())
                    if (auto* id = std::any_cast<UUID>(&it->second)) changed.push_back(*id);
            });
        markLog();
        postFromBackground(kMediaItemUpdated, c.userInfo);
        settle();
        // Removed after settle(), so a notice sent during the reload is still collected, and
        // before the iteration ends, since the lambda refers to this iteration's lock and vector.
        NotificationCenter::defaultCenter()->removeObserver(token);
        // Recently added, all movies and favourites; playlists change only by their own notice.
        EXPECT_EQ(reReads(), 3u);
        EXPECT_EQ(logLines("[HomeVC] Enter Main Thread: reload collection").size(), c.reloads ? 1u : 0u);
        // Comparing whole vectors also fails on a second notice for the same source, not only on a
        // missing one.
        EXPECT_EQ(changed, c.reloads ? std::vector<UUID>{source} : std::vector<UUID>{});
        EXPECT_EQ(home->mediaTypeCount[MediaType::Movie], LocalDBManager::shared().getDisplayMediaItemCount()[MediaType::Movie]);
        // The line above ties Home's count to the store and this one ties the label to Home's
        // count, so all three must agree.
        EXPECT_EQ(home->bottomFooterView->movieCountLabel.lock()->text(),
                  std::to_string(home->mediaTypeCount[MediaType::Movie]));
    }
}

// A favourite video whose side-file record and poster come later (its NFO matched by a scan):
// the favourites row shows it as every other row does, by the record's title with its poster.
TEST_F(HomeEvents, AFavouriteFollowsItsItemsNewRecordAsTheOtherRowsDo) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({favorite, recentlyAdd})));
    show();
    // Without a title tile() falls back to the file name, which is why the video is found as
    // birthday.mov here and by its record's name later.
    ASSERT_TRUE(tile(favorite, "birthday.mov"));
    auto& store = LocalDBManager::shared();
    store.managedContext()->performAndWait([&] {
        auto ctx = store.managedContext();
        auto row = store.fetchMediaItemEntity(library.itemIDs.at("birthday.mov"), false);
        ASSERT_TRUE(row && *row);
        auto movie = ctx->insertNew<LocalMovieInfoEntity>();
        movie->setId(UUID());
        movie->setName(std::string("Night Ferry"));
        (*row)->setLocalMovieInfo(movie);
        (*row)->setScrapperInfoType(std::string("local"));
        auto poster = ctx->insertNew<LocalScrapperFileInfoEntity>();
        poster->setId(UUID());
        poster->setFileType(std::string("image"));
        poster->setImageType(std::string("poster"));
        poster->setLocalPath(std::string("posters/night-ferry.jpg"));
        (*row)->addLocalImagesListObject(poster);
    });
    // Saved before the notice goes out, so the re-read it sets off finds the record and poster in
    // the store.
    ASSERT_TRUE(store.coreDataStack().saveContext());
    postFromBackground(kMediaItemUpdated);
    settle();
    auto favourite = tile(favorite, "Night Ferry");
    auto added = tile(recentlyAdd, "Night Ferry");
    ASSERT_TRUE(added) << "the other rows follow";
    ASSERT_TRUE(favourite) << "the favourites row follows too";
    EXPECT_FALSE(tile(favorite, "birthday.mov"));
    // Checked first because two missing posters would also compare equal on the next line.
    EXPECT_TRUE(favourite->posterImage);
    EXPECT_EQ(favourite->posterImage, added->posterImage);
}

TEST_F(HomeEvents, EachNoticeReReadsOnlyItsOwnRows) {
    library = seedHomeLibrary(LocalDBManager::shared());
    struct Case {
        std::string name;
        HomeRowList rows;
        const char* notice;
        size_t reReads;
    };
    // The last number is how many rows must be re-read. The first case stores four rows and
    // expects 3, since favourites don't follow play state; a notice whose row isn't stored expects
    // 0.
    const std::vector<Case> cases = {
        {"play state: its three rows", onlyRows({recentlyPlayed, unwatched, watched, favorite}), kRecentlyPlayedUpdated, 3},
        {"favourites without their row", onlyRows({recentlyPlayed, playlists}), kFavItemChanged, 0},
        {"favourites with their row", onlyRows({recentlyPlayed, favorite}), kFavItemChanged, 1},
        {"playlists without their row", onlyRows({favorite}), kPlaylistItemChanged, 0},
        {"playlists with their row", onlyRows({playlists}), kPlaylistItemChanged, 1},
        {"no rows: counts only", onlyRows({}), kMediaItemUpdated, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), c.rows));
        // One Home serves all the cases: the first opens it, and later ones make it take up the
        // newly stored rows.
        if (home) home->refreshAllData();
        else show();
        // Lets the opening or refresh finish before the log is marked; otherwise its own re-reads
        // would be added to the notice's.
        settle();
        markLog();
        postFromBackground(c.notice);
        settle();
        EXPECT_EQ(reReads(), c.reReads);
    }
}

TEST_F(HomeEvents, BusyStateChangesReachTheMenuTheAnimationTheEmptyViewAndTheFooter) {
    // No library is seeded here, so every row is empty and the empty view is what Home starts
    // with.
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
    show();
    ASSERT_FALSE(home->emptyStackView->isHidden());
    // Set before the post, so whatever handles the notice already sees the new state; the same
    // order holds for the finish below.
    MediaScrapper::shared().isScrapping = true;
    postFromBackground(kScrapperStart);
    settle();
    EXPECT_EQ(titles(*home->actionMenuBtn->menu).front(), localized("Home.Action.Refreshing"));
    EXPECT_FALSE(home->refreshView->isHidden());
    EXPECT_TRUE(home->logoView->isHidden());
    // The library is still empty, yet during a scan the searching label stands in for the empty
    // view. The two swap back once the scan ends.
    EXPECT_TRUE(home->emptyStackView->isHidden());
    EXPECT_FALSE(home->searchingLabel->isHidden());
    MediaScrapper::shared().isScrapping = false;
    postFromBackground(kScrapperFinished);
    settle();
    EXPECT_EQ(titles(*home->actionMenuBtn->menu).front(), localized("Home.Action.Refresh"));
    EXPECT_TRUE(home->refreshView->isHidden());
    EXPECT_FALSE(home->emptyStackView->isHidden());
    EXPECT_TRUE(home->searchingLabel->isHidden());
}

// A source added or deleted changes the library as a scan does: the footer's "Last updated"
// moves on screen, without leaving Home.
TEST_F(HomeEvents, TheLastUpdateMovesWhenASourceIsAddedOrDeleted) {
    library = seedHomeLibrary(LocalDBManager::shared());
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), onlyRows({allMovies})));
    const Date longAgo(1.0e9); // September 2001
    // Stored before show(), so the footer's first text is known exactly and any later change can
    // be told from it.
    SharedSettings::setLastCorvaneUpdateDate(longAgo);
    show();
    auto& collection = *home->mediaCollectionView;
    collection.setContentOffset(
        {0, std::max(0.0, collection.contentSize().height - collection.bounds().height())});
    collection.layoutIfNeeded();
    ASSERT_TRUE(home->bottomFooterView);
    // Locked once and held, so both steps watch the same label.
    auto label = home->bottomFooterView->updateDateLabel.lock();
    ASSERT_TRUE(label);
    const std::string old = "Last updated: " + dateAndTimeString(longAgo, " ");
    ASSERT_EQ(label->text(), old);

    auto& store = LocalDBManager::shared();
    auto provider = store.fetchFileSourceProvider(library.share.providerId);
    ASSERT_TRUE(provider.ok() && *provider);
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"a source added",
         [&] { ASSERT_TRUE(store.addFileSource("Films", "/films", **provider, std::nullopt).ok()); }},
        {"a source deleted", [&] { store.deleteFileSource(library.share.id); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The previous step moved the date, so it is put back and the footer redrawn. Without this
        // the second wait would succeed at once on the first step's text.
        SharedSettings::setLastCorvaneUpdateDate(longAgo);
        home->bottomFooterView->updateBottomState();
        ASSERT_EQ(label->text(), old);
        const Date before = Date::now();
        // join() only means the store call has returned; the label changes on the main loop, so
        // the next line keeps that loop running until the text differs.
        std::thread(step.change).join();
        EXPECT_TRUE(MainLoop::runUntil([&] { return label->text() != old; }, kHomeWait)) << label->text();
        auto stored = SharedSettings::lastCorvaneUpdateDate();
        ASSERT_TRUE(stored);
        // Allows one second of slack: with a start of 100.7, a stored 100.0 still passes, while
        // the old date is far below.
        EXPECT_GE(stored->timeIntervalSince1970(), before.timeIntervalSince1970() - 1);
        EXPECT_EQ(label->text(), "Last updated: " + dateAndTimeString(*stored, " "));
    }
}

TEST_F(HomeEvents, TheVersionChoiceQueuesThePickedVersionAndIgnoresOneThatIsGone) {
    library = seedHomeLibrary(LocalDBManager::shared());
    show();
    ScreenDownloads downloads;
    auto kept = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at("Dune.2021.mkv"), false);
    ASSERT_TRUE(kept.ok() && *kept);
    MediaItem movie = **kept;
    // The copy offers two versions, one with the stored movie's id and one with a fresh id that no
    // stored item has.
    movie.relatedMediaItemSources = {{library.itemIDs.at("Dune.2021.mkv"), std::string("1080p")},
                                     {UUID(), std::string("gone")}};
    struct Case {
        std::string name;
        std::string pick;
        std::vector<UUID> queued;
    };
    for (const auto& c : std::vector<Case>{{"a version gone from the library", "gone", {}},
                                           {"a stored version", "1080p", {library.itemIDs.at("Dune.2021.mkv")}}}) {
        SCOPED_TRACE(c.name);
        ScreenDownloads::clear();
        // The count runs on across cases, so each case compares with its own starting value.
        const int hudsBefore = ProgressHUD::showCount();
        home->selectVersionToDownload(movie);
        host->drain();
        auto alert = std::dynamic_pointer_cast<UIAlertController>(home->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle, localized("DownloadManager.UI.alert.VersionSelect"));
        // Two versions plus cancel, so the vanished version is still offered and is only dropped
        // after it is picked.
        ASSERT_EQ(alert->actions().size(), 3u);
        EXPECT_EQ(alert->actions().back()->style, UIAlertAction::Style::cancel);
        for (const auto& action : alert->actions())
            if (action->title == c.pick) ASSERT_TRUE(host->tap(*alert->buttonForAction(*action)));
        host->advance(0.5);
        EXPECT_TRUE(MainLoop::runUntil([&] { return !home->presentedViewController(); }, kHomeWait));
        host->drain();
        EXPECT_EQ(ScreenDownloads::mediaItemIDs(), c.queued);
        if (!c.queued.empty()) {
            // A queued pick must raise a new HUD, which may come after the alert has gone, hence
            // the wait; the vanished pick must leave the count as it was.
            EXPECT_TRUE(MainLoop::runUntil([&] { return ProgressHUD::showCount() > hudsBefore; }, kHomeWait));
            EXPECT_EQ(ProgressHUD::currentText(), localized("DownloadCenter.Added.Title"));
        } else {
            EXPECT_EQ(ProgressHUD::showCount(), hudsBefore);
        }
    }
}

TEST_F(HomeEvents, TheSearchAndAddSourceButtonsOpenTheirScreens) {
    ASSERT_TRUE(storeHomeRows(LocalDBManager::shared(), allHomeRows()));
    show();
    auto search = std::dynamic_pointer_cast<UIButton>(home->navigationItem.rightBarButtonItems.back()->customView);
    ASSERT_TRUE(search);
    search->sendActions(UIControlEvents::touchUpInside);
    host->advance(0.6);
    auto pushed = std::dynamic_pointer_cast<HomeSearchVC>(nav->topViewController());
    ASSERT_TRUE(pushed);
    EXPECT_TRUE(pushed->hidesBottomBarWhenPushed);
    // Back to Home without animation, then a wait for its rebuild, so the empty view is read in
    // its final state.
    nav->popViewController(false);
    host->drain();
    waitForRebuild();
    // The empty library offers the add-source button.
    ASSERT_FALSE(home->emptyStackView->isHidden());
    std::shared_ptr<UIButton> add;
    // Looks only at direct subviews and keeps the last button found.
    for (const auto& view : home->emptyStackView->subviews())
        if (auto button = std::dynamic_pointer_cast<UIButton>(view)) add = button;
    ASSERT_TRUE(add);
    ASSERT_TRUE(host->tap(*add));
    host->advance(0.6);
    EXPECT_TRUE(std::dynamic_pointer_cast<FileProvidersVC>(nav->topViewController()));
}

} // namespace
