// A Local source's folder in the browser: the loading state once, then the listing in the order
// and subset the stored view settings give; the failed, empty and no-match states.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserListCell.h"
#include "Corvane_iOS/Files/Sources/CXBookMark.h"
#include "Corvane_iOS/Files/tests/FilesBrowserTestSupport.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Platform/Foundation/URLBookmark.h"
#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/UIImage.h"

namespace {

// Fills the source's folder with a small tree whose names, sizes and ages are chosen so that each
// sort and filter gives a different, predictable list. The expected lists below follow from these
// values, so a changed age or size changes them too.
class FolderListing : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        // Ages in hours: the newest first by default.
        folder("Season 1", 30);
        folder("Private", 5);
        // The numbers are size and age. poster.jpg is the largest at 9000 but no video, which lets
        // the size sort show that kind counts before size. Episode 10 and Episode 2 tell numeric
        // order from plain text order.
        file("Episode 10.mkv", 3000, 1);
        file("Episode 2.mkv", 1000, 2);
        file("The Matrix.mp4", 5000, 3);
        file("Episode 2.srt", 400, 4);
        file("Episode 2.sub", 2000, 6);
        file("movie.nfo", 100, 7);
        file("poster.jpg", 9000, 8);
        // With age 0 it would head a newest-first list, so its absence and its later appearance
        // are both easy to see.
        file(".hidden.mkv", 10, 0);
    }
};

// Follows one screen from its first load to the scraper: loading state, listing, queued scrapes,
// stored library items, and last the effect of the hidden files setting.
TEST_F(FolderListing, TheFirstLoadShowsTheLoadingStateThenTheNewestFirstWithoutHiddenFiles) {
    auto source = storeLocalSource();
    auto screen = FilesBrowserVC::make(source, account, nullptr, true);
    screen->loadViewIfNeeded();
    auto empty = screen->listTableView->emptyStateView();
    // Before the first answer: the spinning loading image, no button.
    if (screen->isLoading) {
        EXPECT_EQ(empty->detailLabel()->text(), localized("EmptyView.Loading"));
        EXPECT_EQ(empty->imageView()->image(), UIImage::named("ic_loading"));
        EXPECT_TRUE(empty->button()->isHidden());
    }
    ASSERT_TRUE(MainLoop::runUntil([&] { return !screen->isLoading; }, kWait));
    EXPECT_FALSE(screen->loadFailed);
    // By age this is 1, 2, 3, 4, 5, 6, 7, 8 and 30 hours. Private, at 5, stands between the two
    // subtitles, so folders are not put first by default.
    EXPECT_EQ(names(screen->fileObjects),
              (std::vector<std::string>{"Episode 10.mkv", "Episode 2.mkv", "The Matrix.mp4", "Episode 2.srt",
                                        "Private", "Episode 2.sub", "movie.nfo", "poster.jpg", "Season 1"}));
    EXPECT_EQ(screen->navigationItem.title, "Tree");
    // Every successful listing of a source goes to the scraper: its videos without a library
    // item wait for their scrapes.
    const std::vector<std::string> videos{"Episode 10.mkv", "Episode 2.mkv", "The Matrix.mp4"};
    // The scrapes are held in the queue here, so the three names can be compared before any of
    // them runs. Subtitles, the other files and the folders are not queued.
    ASSERT_TRUE(MainLoop::runUntil([&] { return ScrapperWatch::queued(source.id) == videos; }, kWait))
        << testing::PrintToString(ScrapperWatch::queued(source.id));
    EXPECT_EQ(scrapper.starts(), 0) << "a folder's scrape is no scan";
    // Let go, the scrapes store each video once (the proxy fake knows none of them).
    ScrapperWatch::release();
    // The scrapes finish in the background, so the library is asked until each video has an item.
    // A fetch can succeed and still find nothing, hence the two tests on the result.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            for (const auto& video : videos) {
                auto item = LocalDBManager::shared().fetchMediaItemAtPath(source.id, (root / video).string());
                if (!item.ok() || !*item) return false;
            }
            return true;
        },
        kWait));

    CXDefaults::set(true, "showHiddenFiles");
    ASSERT_TRUE(relist(*screen));
    EXPECT_EQ(screen->fileObjects.front()->name(), ".hidden.mkv");
}

// Relists one screen under each combination of stored settings and compares the whole order, not
// just the first entry.
TEST_F(FolderListing, EachSortTypeAndOrderGivesItsOrder) {
    // One folder only: folders of equal size keep the provider's order, which is the disk's.
    fs::remove_all(root / "Season 1");
    auto screen = open(storeLocalSource());
    // An unset type or order removes the stored setting, so the case shows what the default does.
    struct Case {
        std::optional<int> type;
        std::optional<int> order;
        bool directoriesFirst;
        std::vector<std::string> expected;
    };
    // Order 0 is ascending: by date the first case runs from poster.jpg at 8 hours to Episode 10
    // at 1. Size descending gives the videos at 5000, 3000 and 1000, then 9000, 2000, 400 and 100,
    // then Private. By name, The Matrix sorts under M, ahead of movie.nfo.
    const std::vector<Case> cases = {
        {0,
         0,
         false,
         {"poster.jpg", "movie.nfo", "Episode 2.sub", "Private", "Episode 2.srt", "The Matrix.mp4",
          "Episode 2.mkv", "Episode 10.mkv"}},
        // Date added orders by the modification date too, as does an unknown type.
        {1,
         1,
         true,
         {"Private", "Episode 10.mkv", "Episode 2.mkv", "The Matrix.mp4", "Episode 2.srt", "Episode 2.sub",
          "movie.nfo", "poster.jpg"}},
        {7,
         std::nullopt,
         false,
         {"Episode 10.mkv", "Episode 2.mkv", "The Matrix.mp4", "Episode 2.srt", "Private", "Episode 2.sub",
          "movie.nfo", "poster.jpg"}},
        // Size, descending: videos first, then the other files, then the folders.
        {2,
         1,
         false,
         {"The Matrix.mp4", "Episode 10.mkv", "Episode 2.mkv", "poster.jpg", "Episode 2.sub", "Episode 2.srt",
          "movie.nfo", "Private"}},
        {2,
         1,
         true,
         {"Private", "The Matrix.mp4", "Episode 10.mkv", "Episode 2.mkv", "poster.jpg", "Episode 2.sub",
          "Episode 2.srt", "movie.nfo"}},
        // Name: "The " is dropped and numbers compare by value.
        {4,
         0,
         false,
         {"Episode 2.mkv", "Episode 2.srt", "Episode 2.sub", "Episode 10.mkv", "The Matrix.mp4", "movie.nfo",
          "poster.jpg", "Private"}},
    };
    // The settings are stored before the relist, as a listing applies the values it finds at that
    // time; the same screen serves all the cases.
    for (const auto& c : cases) {
        CXDefaults::set(c.type ? std::optional<int64_t>(*c.type) : std::nullopt, "fileSortType");
        CXDefaults::set(c.order ? std::optional<int64_t>(*c.order) : std::nullopt, "fileSortOrderType");
        CXDefaults::set(c.directoriesFirst, "sortDirectoryFirst");
        ASSERT_TRUE(relist(*screen));
        EXPECT_EQ(names(screen->fileObjects), c.expected)
            << "type " << c.type.value_or(-1) << " order " << c.order.value_or(-1) << " folders first "
            << c.directoriesFirst;
    }
}

// Sorting by name with folders first is fixed for all cases, so the lists differ through the
// filter and the search alone.
TEST_F(FolderListing, TypeFiltersAndTheSearchKeepTheirSubsets) {
    CXDefaults::set(4, "fileSortType");
    CXDefaults::set(0, "fileSortOrderType");
    CXDefaults::set(true, "sortDirectoryFirst");
    auto screen = open(storeLocalSource());
    struct Case {
        FileFilterType filter;
        std::optional<std::string> search;
        std::vector<std::string> expected;
    };
    // A type filter keeps the folders, but a search drops those whose names do not match. "
    // EPISODE 2 " is trimmed and matched in any case, giving three files and not Episode 10. A key
    // of blanks counts as no search.
    const std::vector<Case> cases = {
        {FileFilterType::video,
         std::nullopt,
         {"Private", "Season 1", "Episode 2.mkv", "Episode 10.mkv", "The Matrix.mp4"}},
        {FileFilterType::subtitle, std::nullopt, {"Private", "Season 1", "Episode 2.srt", "Episode 2.sub"}},
        {FileFilterType::others, std::nullopt, {"Private", "Season 1", "movie.nfo", "poster.jpg"}},
        {FileFilterType::all,
         std::string("  EPISODE 2 "),
         {"Episode 2.mkv", "Episode 2.srt", "Episode 2.sub"}},
        {FileFilterType::video, std::string("matrix"), {"The Matrix.mp4"}},
        {FileFilterType::all,
         std::string("   "),
         {"Private", "Season 1", "Episode 2.mkv", "Episode 2.srt", "Episode 2.sub", "Episode 10.mkv",
          "The Matrix.mp4", "movie.nfo", "poster.jpg"}},
    };
    for (const auto& c : cases) {
        screen->fileFilterType = c.filter;
        screen->searchKey = c.search;
        ASSERT_TRUE(relist(*screen));
        EXPECT_EQ(names(screen->fileObjects), c.expected) << int(c.filter) << " " << c.search.value_or("");
    }
}

// Lists the same source twice, first with privacy folders hidden and then shown, when the icon
// alone sets them apart.
TEST_F(FolderListing, PrivacyFoldersAreHiddenOrMarkedByTheirIcon) {
    auto source = storeLocalSource();
    // Stored as an absolute path; compared below Documents.
    ASSERT_TRUE(LocalDBManager::shared()
                    .addPrivacyFolder((root / "Private").string(), std::nullopt, source.id, account.id,
                                      FileSourceProviderType::Local, std::nullopt)
                    .ok());
    CXDefaults::set(false, "showPrivacyFolders");
    auto screen = open(source);
    auto shown = names(screen->fileObjects);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Private"), 0);
    // Season 1 must remain, which shows that the one marked folder was left out and not folders in
    // general.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Season 1"), 1);

    CXDefaults::set(true, "showPrivacyFolders");
    // Name order with folders first puts Private in row 0 and Season 1 in row 1, so the icons can
    // be checked by row number.
    CXDefaults::set(4, "fileSortType");
    CXDefaults::set(0, "fileSortOrderType");
    CXDefaults::set(true, "sortDirectoryFirst");
    ASSERT_TRUE(relist(*screen));
    ASSERT_EQ(names(screen->fileObjects)[0], "Private");
    host.drain();
    // A row without a cell gives a null image, so a missing row is reported as a wrong icon and
    // not dereferenced.
    auto icon = [&](int row) {
        auto cell = std::dynamic_pointer_cast<FilesBrowserListCell>(
            screen->listTableView->cellForRow(IndexPath(row, 0)));
        return cell ? cell->typeImgView->image() : nullptr;
    };
    EXPECT_EQ(icon(0), UIImage::named("ic_privacy_folder_list"));
    EXPECT_EQ(icon(1), UIImage::named("ic_filesource_list"));
}

// Goes through three outcomes on one screen: a load that fails, a folder that is empty, and a
// search that matches nothing.
TEST_F(FolderListing, AFailedLoadKeepsTheItemsAndAnEmptyFolderOrSearchSaysSo) {
    auto screen = open(storeLocalSource());
    auto before = names(screen->fileObjects);
    fs::remove_all(root);
    // The counter rises when a load starts, not when it answers. The wait therefore needs both a
    // higher count and the failed flag.
    auto loads = screen->loadGeneration();
    screen->refreshContent();
    ASSERT_TRUE(
        MainLoop::runUntil([&] { return screen->loadGeneration() > loads && screen->loadFailed; }, kWait));
    // The folder is gone from disk, yet the earlier items stay listed: a failure does not clear
    // them.
    EXPECT_EQ(names(screen->fileObjects), before);

    fs::create_directories(root);
    ASSERT_TRUE(relist(*screen));
    host.drain();
    // The list and the grid each have an empty state of their own, and both must be updated
    // whichever one is in use. The spin of the loading state must have been removed.
    for (const auto& empty :
         {screen->listTableView->emptyStateView(), screen->listCollectionView->emptyStateView()}) {
        EXPECT_EQ(empty->titleLabel()->text(), localized("FileSource.File.EmptyFolder"));
        EXPECT_TRUE(empty->button()->isHidden());
        EXPECT_FALSE(empty->imageView()->layer().animation("loading.spin"));
    }
    EXPECT_TRUE(screen->listTableView->isShowingEmptyState());
    EXPECT_FALSE(screen->listTableView->isScrollEnabled);

    // With one file in the folder, an empty result can come from the search alone, which has a
    // title different from that of an empty folder.
    file("a.mkv", 1, 1);
    screen->searchKey = "zzz";
    ASSERT_TRUE(relist(*screen));
    EXPECT_EQ(screen->listTableView->emptyStateView()->titleLabel()->text(),
              localized("DownloadManager.UI.alert.FileNotExist"));
    EXPECT_EQ(screen->listTableView->emptyStateView()->detailLabel()->text(),
              localized("FileSource.File.EmptyFolder.Detail"));
}

// The folder gone is never created below the root, so the very first load fails and there are no
// earlier items to keep.
TEST_F(FolderListing, AMissingSourceFolderShowsTheFailedStateWithTheReAddButton) {
    auto screen = open(storeLocalSource((root / "gone").string()));
    EXPECT_TRUE(screen->loadFailed);
    host.drain();
    auto empty = screen->listTableView->emptyStateView();
    EXPECT_EQ(empty->titleLabel()->text(), localized("FileSourceProvider.LoadFailed"));
    EXPECT_EQ(empty->imageView()->image(), UIImage::named("ic_filesource_failed"));
    EXPECT_FALSE(empty->button()->isHidden());
    EXPECT_EQ(empty->button()->titleLabel()->text(), localized("FileSourceProvider.Readd"));
    // Fatal, since the next two lines read through this pointer.
    ASSERT_TRUE(empty->buttonBackground());
    EXPECT_EQ(empty->buttonBackground()->capInsets, (UIEdgeInsets{0, 14, 0, 14}));
    EXPECT_DOUBLE_EQ(empty->buttonBackground()->alignmentInsets.left, -0.24 * 390);
}

// The keys fall at 0, 0.2 and 0.4 seconds and the loop ends at 0.6. A delay counted from the first
// key would have fired at 0.5, inside the loop, and raised the counter. At 1.0, 0.6 after the last
// key, exactly one load has started.
TEST_F(FolderListing, TypingSearchesOnceHalfASecondAfterTheLastKey) {
    // Stands beside the fixture's movie.nfo, so the last text typed, MOVIE.MK, matches this file
    // alone.
    file("movie.mkv", 10, 1);
    auto screen = open(storeLocalSource());
    auto loads = screen->loadGeneration();
    auto field = screen->searchController()->searchBar->searchTextField();
    for (const char* text : {"m", "mov", "MOVIE.MK"}) {
        field->setText(std::string(text));
        // Setting the text in code sends no editing event in UIKit, so the event a key press would
        // cause is sent by hand.
        field->sendActions(UIControlEvents::editingChanged);
        host.advance(0.2);
    }
    EXPECT_EQ(screen->loadGeneration(), loads);
    host.advance(0.4);
    EXPECT_EQ(screen->loadGeneration(), loads + 1);
    ASSERT_TRUE(MainLoop::runUntil([&] { return screen->fileObjects.size() == 1; }, kWait));
    EXPECT_EQ(screen->fileObjects[0]->name(), "movie.mkv");
    // The key is stored as typed; case is ignored in the matching.
    EXPECT_EQ(screen->searchKey, "MOVIE.MK");
}

// Uses the scrape queue as a counter of applied listings. The scrapes are held back, so the videos
// stay without library items and each applied answer adds three more entries.
TEST_F(FolderListing, AnOlderSlowerListingNeverReplacesANewerOne) {
    auto source = storeLocalSource();
    auto screen = open(source);
    // Pairs of overlapping loads: the listings run concurrently, so the older one often answers
    // last. Each applied answer queues the folder's three new videos once; only the newer of a
    // pair may apply.
    auto scrapes = [&] { return ScrapperWatch::queued(source.id).size(); };
    // The first listing's own three entries must be in before the pairs start, or they would be
    // counted as part of the first pair.
    ASSERT_TRUE(MainLoop::runUntil([&] { return scrapes() == 3; }, kWait));
    size_t expected = scrapes();
    for (int pair = 0; pair < 10; ++pair) {
        const auto first = screen->loadGeneration();
        screen->loadFileObjects();
        screen->loadFileObjects();
        EXPECT_EQ(screen->loadGeneration(), first + 2);
        // Two loads, but one set of three: after ten pairs the count should be 3 + 30 = 33. If
        // both answers of each pair applied, it would reach 63.
        expected += 3;
        ASSERT_TRUE(MainLoop::runUntil([&] { return scrapes() >= expected; }, kWait));
    }
    // The waits in the loop accept a count that is too high, so the exact check comes last.
    // Draining the main loop first lets late answers arrive; the empty block then waits behind the
    // work they queued.
    MainLoop::drain();
    MediaScrapper::shared().searchAllMediaItemFilesQueue->sync([] {});
    EXPECT_EQ(scrapes(), expected);
}

// The picked folder lies beside the app's home, which LUMORA_HOME must name, and its random name
// keeps runs apart. The source points to Clips while the bookmark is for the parent, so access to
// the parent has to cover the folder inside it.
TEST_F(FolderListing, ALocalSourceOutsideDocumentsListsThroughItsBookmark) {
    const fs::path outside =
        fs::path(std::getenv("LUMORA_HOME")).parent_path() / ("picked-" + UUID().uuidString());
    fs::create_directories(outside / "Clips");
    std::ofstream(outside / "Clips" / "clip.mkv") << "x";
    // Removes the folder on leaving the test, also when a fatal assertion returns early.
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{outside};
    // As the account form does: access first, then the bookmark.
    ASSERT_TRUE(startAccessingSecurityScopedResource(URL::fileURLWithPath(outside.string(), true)));
    CXBookMark::shared().saveBookMarks({URL::fileURLWithPath(outside.string(), true)});
    // A newly made object is asked instead of the shared one, so the bookmark must have come from
    // storage and not from memory.
    EXPECT_TRUE(CXBookMark().currentBookMarks.count(outside.string())); // kept for the next run
    auto screen = open(storeLocalSource((outside / "Clips").string(), outside.string()));
    EXPECT_FALSE(screen->loadFailed);
    EXPECT_EQ(names(screen->fileObjects), std::vector<std::string>{"clip.mkv"});
    CXBookMark::shared().removeBookMark(outside.string());
}

} // namespace
