// The full scan of Local trees: what is queued where, what is left alone, the Blu-ray folder,
// the notifications and counters of a scan from start to finish, and how it ends.
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/LocalScrapperOperations.h"
#include "Corvane_iOS/Scraper/tests/LibraryScanTestSupport.h"

#include <future>

namespace {

using Q = MediaScrapper::ObservedQueue;

// Runs the shared MediaScrapper over small Local trees and follows each scan through its stages:
// the walk lists files, looks videos up in the store, queues scrapes by kind, and the draining
// queues end the scan. Tests steer this by suspending queues, by blocking inside a notification
// hook, or by holding the store's context, and then read the queues, counters and notification
// counts. The scrapper and its counters outlive a test, so what a test leaves behind must be idle
// and reset. Suspended queues have to be released before waiting for an end.
class LocalScan : public LibraryScanTest {
protected:
    // Scans two sources whose walks overlap (the first video reported waits until the other walk
    // has started) and waits for the one end of both.
    void scanTogether(const FileSource& a, const FileSource& b) {
        auto& scrapper = MediaScrapper::shared();
        // The notification counts add up over the whole test, so the end is awaited relative to
        // the count on entry.
        const int finishedBefore = count(kScrapperFinished);
        std::promise<void> bothAsked;
        std::shared_future<void> asked = bothAsked.get_future().share();
        std::atomic<bool> waited{false};
        hook([&, asked](const std::string& name) {
            // The exchange lets only the first report block; later reports, from either walk,
            // return at once.
            if (name != kScrapperChanged || waited.exchange(true)) return;
            // The hook runs inside the post, so waiting here holds the first walk in place until
            // both scans have been asked for.
            asked.wait();
            // An empty sync returns once the work queued before it has had its turn, so the second
            // source's start has run before the first walk moves on.
            scrapper.searchAllMediaItemFilesQueue->sync([] {});
        });
        scrapper.searchMediaFilesInLocalSource(a);
        scrapper.searchMediaFilesInLocalSource(b);
        // Must come before the wait below: the hook stays blocked until this is set, and neither
        // walk could end.
        bothAsked.set_value();
        ASSERT_TRUE(waitFinished(finishedBefore + 1));
        // The hook captures locals of this function by reference and must be gone before they are.
        hook(nullptr);
    }
};

TEST_F(LocalScan, NewVideosAreQueuedByKindAndTheScanRunsFromStartToFinish) {
    auto root = tree();
    write(root / "Movies" / "Heat.1995.mkv");
    write(root / "Movies" / "Alien.1979.mp4");
    write(root / "Shows" / "Dark" / "Season 1" / "Dark.S01E01.mkv");
    write(root / "Shows" / "Dark" / "Season 1" / "Dark.S01E02.mkv");
    write(root / "Movies" / "Heat.1995.nfo", "<movie/>");
    write(root / "Movies" / "poster.jpg", "jpg");
    // A disc: several stream files, one scrape under the disc's name.
    for (const char* stream : {"00001.m2ts", "00002.m2ts", "00003.m2ts"})
        write(root / "Blade Runner" / "BDMV" / "STREAM" / stream,
              std::string(stream[4] == '2' ? 4000 : 100, 'x'));
    // Items already in the library: a hidden one whose file is back, and a visible one.
    write(root / "Movies" / "Back.2001.mkv");
    write(root / "Movies" / "Kept.2002.mkv");
    auto source = localSource(root);
    auto hidden = storeItem(source, (root / "Movies" / "Back.2001.mkv").string());
    // The order of the three calls matters. Disabling without a path covers the source's items
    // stored so far, which is only Back.2001; Kept.2002 is stored afterwards and so stays visible.
    ASSERT_TRUE(LocalDBManager::shared().disableMediaItems(source.id, std::nullopt));
    auto visible = storeItem(source, (root / "Movies" / "Kept.2002.mkv").string());

    auto& scrapper = MediaScrapper::shared();
    // Starts from a known state, so that the timer found disabled later is the scan's doing.
    UIApplication::shared().setIdleTimerDisabled(false);
    // With the scrape queues held, the scan stops between walk and scrapes, and the queued
    // operations can be looked at without racing them.
    holdScrapes(true);
    // The side-file reads are held separately, so that the end of the scrapes and the end of the
    // reads can be told apart further down.
    scrapper.localScrapeFileInfoQueue()->setSuspended(true);
    const double before = Date::now().secondsSince1970;
    scrapper.searchMediaFilesInLocalSource(source);
    // Scraping: the walk is done and its scrapes wait on their queues.
    ASSERT_TRUE(MainLoop::runUntil([&] { return scrapper.hasQueueObserver(Q::movieScrape); }, kScanWait));
    EXPECT_TRUE(scrapper.isScrapping);
    // An empty list means that no walk is left, though the scan itself is still running.
    EXPECT_TRUE(scrapper.scrapeFileSourceList->isEmpty());
    EXPECT_TRUE(MainLoop::runUntil([] { return UIApplication::shared().isIdleTimerDisabled(); }, kScanWait))
        << "the screen stays awake while scanning";
    EXPECT_EQ(queuedNames(scrapper.tvScrapeQueue()),
              (std::vector<std::string>{"Dark.S01E01.mkv", "Dark.S01E02.mkv"}));
    // The names come back sorted by byte value, so the lower-cased disc name follows the
    // capitalised ones. The queue's own order is not checked.
    EXPECT_EQ(queuedNames(scrapper.movieScrapeQueue()),
              (std::vector<std::string>{"Alien.1979.mp4", "Heat.1995.mkv", "blade runner"}));
    // Stream 00002 was written with 4000 bytes and the other two with 100, so it is the one that
    // must stand for the disc.
    auto disc = queued(scrapper.movieScrapeQueue());
    for (const auto& scrape : disc)
        if (scrape->fileObject->name() == "blade runner")
            EXPECT_EQ(fs::path(scrape->fileObject->path()).filename(), "00002.m2ts")
                << "the disc's largest stream";
    // Two films, two episodes and one disc. Back.2001 and Kept.2002 already have items and are not
    // counted.
    EXPECT_EQ(scrapper.foundFileCount, 5);
    std::vector<std::string> sideFiles;
    for (const auto& operation : scrapper.localScrapeFileInfoQueue()->operations())
        if (auto read = std::dynamic_pointer_cast<LocalScrapeFileInfoOperation>(operation)) {
            sideFiles.push_back(read->fileObject->name());
            EXPECT_EQ(read->accessURL, (root / "Movies" / read->fileObject->name()).string())
                << "a file on the device goes with its file-system path";
        }
    std::sort(sideFiles.begin(), sideFiles.end());
    EXPECT_EQ(sideFiles, (std::vector<std::string>{"Heat.1995.nfo", "poster.jpg"}));
    // Three streams give one scrape, which leaves 3 - 1 = 2 counted as finished straight away.
    EXPECT_EQ(scrapper.finishedFileCount, 2) << "the disc's other stream files count as finished";
    EXPECT_EQ(count(kScrapperStart), 1);
    // Five posts for the queued videos and two for the extra streams. The nfo and the jpg were
    // found too, but post nothing.
    EXPECT_EQ(count(kScrapperChanged), 5 + 2);
    EXPECT_EQ(count(kScrapperFinished), 0);

    // Checked while the scrapes are still held, so it is the walk that brings the item back and
    // not a scrape.
    auto back = LocalDBManager::shared().fetchMediaItem(hidden.id, false);
    ASSERT_TRUE(back.ok() && *back);
    EXPECT_TRUE((*back)->isEnable) << "a hidden item whose file is back is shown again";
    auto kept = LocalDBManager::shared().fetchMediaItem(visible.id, false);
    ASSERT_TRUE(kept.ok() && *kept);
    EXPECT_TRUE((*kept)->isEnable);

    holdScrapes(false);
    // The scrapes' end finishes the scan at once; the side files are matched once their reads
    // are done too.
    ASSERT_TRUE(MainLoop::runUntil([&] { return count(kScrapperFinished) == 1; }, kScanWait));
    // The reads are still suspended here, so their observer must have outlived the finish notice.
    EXPECT_TRUE(scrapper.hasQueueObserver(Q::localScrapeFileInfo)) << "the matching waits for the reads";
    scrapper.localScrapeFileInfoQueue()->setSuspended(false);
    // This wait also asks for an idle coordinator, which includes an empty read queue; before the
    // release above it could only time out.
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(
        MainLoop::runUntil([&] { return !scrapper.hasQueueObserver(Q::localScrapeFileInfo); }, kScanWait));
    EXPECT_EQ(count(kScrapperStart), 1);
    EXPECT_EQ(count(kScrapperChanged), 5 + 2 + 5) << "one more per scrape that ended";
    EXPECT_EQ(count(kScrapperFinished), 1);
    EXPECT_FALSE(scrapper.isScrapping);
    // The end of a scan puts both counters back to zero, so the next scan counts from the start.
    EXPECT_EQ(scrapper.foundFileCount, 0);
    EXPECT_EQ(scrapper.finishedFileCount, 0);
    EXPECT_FALSE(scrapper.hasQueueObserver(Q::tvScrape));
    EXPECT_FALSE(scrapper.hasQueueObserver(Q::movieScrape));
    auto finished = SharedSettings::lastCorvaneUpdateDate();
    ASSERT_TRUE(finished);
    EXPECT_GE(finished->secondsSince1970, before);
    EXPECT_TRUE(MainLoop::runUntil([] { return !UIApplication::shared().isIdleTimerDisabled(); }, kScanWait))
        << "the screen may sleep again";
}

TEST_F(LocalScan, EachNewVideoIsStoredOnceAsTheProxyAnswered) {
    auto& proxy = sharedScrapperProxy();
    // Names of this test's own, so that the proxy's per-file answers reach no other test.
    const std::string tag = letterName("t").substr(2, 8);
    const std::string movie = "Heat." + tag + ".1995", show = "Breaking.Bad." + tag;
    proxy.serveFile("scrape/movie", movie, ScrapperProxyFake::movieMatch());
    // Only the first episode gets an answer. The second is expected to take its show from the
    // store, so it needs none. Answers are registered under the file name without its extension.
    proxy.serveFile("scrape/tv", show + ".S01E01", ScrapperProxyFake::showMatch());
    proxy.serveFile("scrape/movie", "Nothing." + tag + ".2003", ScrapperProxyFake::noMatch());
    proxy.serveFile("scrape/movie", "Broken." + tag + ".2004", ScrapperProxyFake::failed());
    // Lower case: the disc's name is its folder's, lower-cased.
    std::string disc = "disc " + letterName("d").substr(2, 8);
    std::transform(disc.begin(), disc.end(), disc.begin(), [](unsigned char c) { return std::tolower(c); });
    proxy.serveFile("scrape/movie", disc, ScrapperProxyFake::noMatch());

    auto root = tree();
    struct Expected {
        fs::path file;
        MediaType type;
        bool failed;
    };
    // No match and a failed request both store a plain Video; only the failed request sets
    // isScrapedFailed.
    const std::vector<Expected> expected = {
        {root / "Movies" / (movie + ".mkv"), MediaType::Movie, false},
        {root / "Shows" / "Season 1" / (show + ".S01E01.mkv"), MediaType::TV, false},
        {root / "Shows" / "Season 1" / (show + ".S01E02.mkv"), MediaType::TV, false},
        {root / "Movies" / ("Nothing." + tag + ".2003.mkv"), MediaType::Video, false},
        {root / "Movies" / ("Broken." + tag + ".2004.mkv"), MediaType::Video, true},
    };
    for (const auto& e : expected)
        write(e.file);
    for (const char* stream : {"00001.m2ts", "00002.m2ts", "00003.m2ts", "00004.m2ts"})
        write(root / disc / "BDMV" / "STREAM" / stream, std::string(stream[4] == '3' ? 5000 : 50, 'x'));
    auto source = localSource(root);
    // The proxy is shared between tests and keeps its requests, so the count below is taken as a
    // difference from here.
    const size_t showRequests = proxy.requests("scrape/tv").size();

    auto& scrapper = MediaScrapper::shared();
    scrapper.searchMediaFilesInLocalSource(source);
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(count(kScrapperStart), 1);
    // Five files and one disc make 6 queued and 6 ended; four streams with one chosen leave 3
    // extra, 15 posts in all.
    EXPECT_EQ(count(kScrapperChanged), 6 + 6 + 3) << "per queued video, per operation, per extra stream";
    EXPECT_EQ(count(kScrapperFinished), 1);
    EXPECT_EQ(scrapper.foundFileCount, 0);
    EXPECT_EQ(scrapper.finishedFileCount, 0);

    auto items = LocalDBManager::shared().fetchMediaItemsSubPath(source.id, "/");
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items->size(), expected.size() + 1) << "each video once, the disc once";
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file.filename().string());
        auto item = LocalDBManager::shared().fetchMediaItemAtPath(source.id, e.file.string());
        ASSERT_TRUE(item.ok() && *item);
        EXPECT_EQ((*item)->type, e.type);
        EXPECT_EQ((*item)->isScrapedFailed.value_or(false), e.failed);
    }
    EXPECT_EQ(proxy.requests("scrape/tv").size() - showRequests, 1u)
        << "the second episode reuses the stored show";
    // The disc: one item, its largest stream, scraped under the disc's name.
    size_t discs = 0;
    for (const auto& item : *items)
        if (item.path.find("/BDMV/STREAM/") != std::string::npos) {
            ++discs;
            EXPECT_EQ(fs::path(item.path).filename(), "00003.m2ts");
            EXPECT_EQ(item.fileName, disc);
        }
    EXPECT_EQ(discs, 1u);
    size_t askedForDisc = 0;
    // Each comparison adds 0 or 1, so this counts the requests that carried the disc's name. A
    // scrape per stream would give 4.
    for (const auto& request : proxy.requests("scrape/movie"))
        askedForDisc += request.item("file_name") == disc;
    EXPECT_EQ(askedForDisc, 1u) << "asked for once, under the disc's name";

    // Scanned again: nothing new is queued, and the scan still ends.
    scrapper.searchMediaFilesInLocalSource(source);
    // Two, because the first scan's notice is still in the count.
    ASSERT_TRUE(waitFinished(2));
    EXPECT_EQ(count(kScrapperStart), 2);
    auto again = LocalDBManager::shared().fetchMediaItemsSubPath(source.id, "/");
    ASSERT_TRUE(again.ok());
    // A rescan may not add a second item for a video or for the disc that is stored already.
    EXPECT_EQ(again->size(), items->size());
}

TEST_F(LocalScan, ScansThatQueueNothingFinishAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool inLibrary; // every video has its item already
    };
    const std::vector<Case> cases = {
        {"no video at all", {"notes.txt"}, false},
        {"only side files", {"movie.nfo", "poster.jpg"}, false},
        {"every video in the library", {"a.mkv", "Show.S01E01.mkv"}, true},
    };
    auto& scrapper = MediaScrapper::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = tree();
        for (const auto& file : c.files)
            write(root / file);
        auto source = localSource(root);
        // The items must exist before the scan starts, since the walk decides by looking each
        // video up in the store.
        if (c.inLibrary)
            for (const auto& file : c.files)
                storeItem(source, (root / file).string());
        // The rows share one fixture and its counts, so each row waits for one notice more than it
        // started with.
        const int finishedBefore = count(kScrapperFinished);
        scrapper.searchMediaFilesInLocalSource(source);
        ASSERT_TRUE(waitFinished(finishedBefore + 1));
        // Runs what is still waiting on the main loop, so that a second finish notice would be
        // counted before the check.
        MainLoop::drain();
        EXPECT_EQ(count(kScrapperFinished), finishedBefore + 1) << "finished once";
        EXPECT_FALSE(scrapper.isScrapping);
        EXPECT_FALSE(scrapper.hasFoundMediaItem);
        EXPECT_EQ(scrapper.foundFileCount, 0);
    }
}

// A walk that found no video ends its scan at once; the rest of its completion runs on, beside a
// scan started on that notice, which only its own walk may end.
TEST_F(LocalScan, AScanStartedAsAnEmptyOneEndsIsEndedByItsOwnWalk) {
    auto& scrapper = MediaScrapper::shared();
    auto empty = tree(), full = tree();
    // No video here, so the first walk takes the path that ends a scan without any scrape.
    write(empty / "notes.txt");
    auto first = localSource(empty, "Empty"), second = localSource(full, "Full");
    // Videos already in the library: the second walk reads each from the store and queues none,
    // and it is still walking when the first walk's completion runs on.
    for (int i = 0; i < 200; ++i) {
        const fs::path file = full / ("Clip " + std::to_string(i) + ".mkv");
        write(file);
        storeItem(second, file.string());
    }
    const int finishedBefore = count(kScrapperFinished);
    // The first flag tells the first scan's notice from the second's; the other records a notice
    // that came too early.
    std::atomic<bool> secondStarted{false}, secondEndedBeforeItsWalk{false};
    hook([&](const std::string& name) {
        if (name != kScrapperFinished) return;
        if (!secondStarted.exchange(true)) {
            // Started from inside the first scan's finish post, so the rest of that scan's
            // completion has yet to run when the second walk begins.
            scrapper.searchMediaFilesInLocalSource(second);
            scrapper.searchAllMediaItemFilesQueue->sync([] {}); // its start has run
            return;
        }
        // The second source still being listed at its own finish notice means something other than
        // its walk ended the scan.
        if (!walkDone(second, "/")) secondEndedBeforeItsWalk = true;
    });
    scrapper.searchMediaFilesInLocalSource(first);
    ASSERT_TRUE(waitFinished(finishedBefore + 2));
    hook(nullptr);
    MainLoop::drain();
    EXPECT_FALSE(secondEndedBeforeItsWalk) << "the first walk's completion ended the second scan";
    EXPECT_EQ(count(kScrapperFinished), finishedBefore + 2);
    EXPECT_FALSE(scrapper.hasFoundMediaItem) << "the second scan's own end never came";
}

// The flag is shared with the rescrape of failed videos: a scan ending while such a run holds
// it finishes (its notice, its counters) but leaves the flag to that run.
TEST_F(LocalScan, AScanEndingDuringAnotherRunLeavesTheFlagSet) {
    auto& scrapper = MediaScrapper::shared();
    auto root = tree();
    write(root / "notes.txt");
    const int finishedBefore = count(kScrapperFinished);
    // Takes the flag as another run would, before the scan starts, so that two runs hold it at
    // once.
    scrapper.beginScrappingRun(); // a rescrape, say
    scrapper.searchMediaFilesInLocalSource(localSource(root));
    // Waits on the count alone: waitFinished also wants an idle coordinator, which cannot come
    // while the other run holds the flag.
    ASSERT_TRUE(MainLoop::runUntil([&] { return count(kScrapperFinished) > finishedBefore; }, kScanWait));
    MainLoop::drain();
    EXPECT_EQ(count(kScrapperFinished), finishedBefore + 1);
    EXPECT_TRUE(scrapper.isScrapping) << "the other run is still under way";
    // With the scan already ended this is the last holder, so the call reports true and the flag
    // clears.
    EXPECT_TRUE(scrapper.endScrappingRun());
    EXPECT_FALSE(scrapper.isScrapping);
}

TEST_F(LocalScan, ADisabledSourceStopsItsWalkAtTheNextVideo) {
    auto root = tree();
    for (int i = 1; i <= 20; ++i)
        write(root / ("Clip " + std::to_string(i) + ".mkv"));
    auto source = localSource(root);
    auto& scrapper = MediaScrapper::shared();
    // Keeps the one queued scrape in place, so that it can be counted after the walk.
    holdScrapes(true);
    // The first enqueue disables the source, inside the walk.
    std::atomic<bool> disabled{false};
    // The hook runs inside the post for the first queued video, so the source is off in the store
    // before the next video is queued.
    hook([&](const std::string& name) {
        if (name == kScrapperChanged && !disabled.exchange(true)) {
            FileSource off = source;
            off.isEnable = false;
            ASSERT_TRUE(LocalDBManager::shared().updateFileSource(off));
        }
    });
    scrapper.searchMediaFilesInLocalSource(source);
    ASSERT_TRUE(MainLoop::runUntil([&] { return scrapper.hasQueueObserver(Q::movieScrape); }, kScanWait));
    // One of twenty: the video whose report switched the source off was queued already and stays.
    EXPECT_EQ(scrapper.movieScrapeQueue()->operationCount(), 1u) << "nothing more from that source";
    EXPECT_EQ(scrapper.foundFileCount, 1);
    // The walk lists on while its videos wait for their look-up, so a tree this small may have
    // been listed whole before the source was found off (a longer walk ends cancelled); its end
    // waits for the look-ups either way.
    hook(nullptr);
    holdScrapes(false);
    ASSERT_TRUE(waitFinished());
    auto stored = LocalDBManager::shared().fetchMediaItemsSubPath(source.id, "");
    ASSERT_TRUE(stored.ok());
    EXPECT_TRUE(stored->empty()) << "the one queued scrape stores nothing for a source turned off";
}

TEST_F(LocalScan, TheWalkGoesOnWhileTheStoreIsBusy) {
    // While the scrapes' saves keep the store's context busy, the walk still lists the whole tree
    // (a walk that waited for the context at each video reached its later folders, the shows of a
    // library, only when most of its movies had been scraped).
    auto root = tree();
    for (int i = 1; i <= 5; ++i) {
        // Each film has a folder of its own, as with "Film 1/Film.2001.mkv", so reaching all five
        // side files proves that the walk entered all five folders.
        write(root / ("Film " + std::to_string(i)) / ("Film." + std::to_string(2000 + i) + ".mkv"));
        write(root / ("Film " + std::to_string(i)) / ("Film." + std::to_string(2000 + i) + ".nfo"),
              "<movie/>");
    }
    auto source = localSource(root);
    auto& scrapper = MediaScrapper::shared();
    holdScrapes(true);
    // The reads pile up on the suspended queue, which lets its operation count stand for the side
    // files found so far.
    scrapper.localScrapeFileInfoQueue()->setSuspended(true);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Occupies the store's context until the promise is set. The future is captured by value, so
    // the block holds its own copy.
    LocalDBManager::shared().managedContext()->perform([released] { released.wait(); });
    scrapper.searchMediaFilesInLocalSource(source);
    EXPECT_TRUE(MainLoop::runUntil([&] { return scrapper.localScrapeFileInfoQueue()->operationCount() == 5; },
                                   kScanWait))
        << "every folder's side file is found while the store is held";
    // Look-ups need the held context, so the walk can be past all five videos while none is
    // counted.
    EXPECT_EQ(scrapper.foundFileCount, 0) << "no video is queued before its look-up";
    // Has to come before the next wait: until the context is free no look-up runs, no video is
    // queued and the movie observer is not installed.
    release.set_value();
    ASSERT_TRUE(MainLoop::runUntil([&] { return scrapper.hasQueueObserver(Q::movieScrape); }, kScanWait));
    EXPECT_EQ(queuedNames(scrapper.movieScrapeQueue()),
              (std::vector<std::string>{"Film.2001.mkv", "Film.2002.mkv", "Film.2003.mkv", "Film.2004.mkv",
                                        "Film.2005.mkv"}));
    EXPECT_EQ(scrapper.foundFileCount, 5);
    holdScrapes(false);
    scrapper.localScrapeFileInfoQueue()->setSuspended(false);
    ASSERT_TRUE(waitFinished());
}

TEST_F(LocalScan, ASecondScanOfASourceBeingWalkedIsRefused) {
    auto root = tree();
    for (int i = 1; i <= 5; ++i)
        write(root / ("Film " + std::to_string(i) + ".mkv"));
    auto source = localSource(root);
    auto& scrapper = MediaScrapper::shared();
    holdScrapes(true);
    // While the first walk reports its first video, a second scan of the same source starts.
    std::atomic<bool> asked{false};
    // Asks once, from inside the first walk's report, when that walk's target is sure to be on the
    // list still.
    hook([&](const std::string& name) {
        if (name != kScrapperChanged || asked.exchange(true)) return;
        scrapper.searchMediaFilesInLocalSource(source);
        scrapper.searchAllMediaItemFilesQueue->sync([] {}); // its start has run
    });
    scrapper.searchMediaFilesInLocalSource(source);
    ASSERT_TRUE(MainLoop::runUntil([&] { return scrapper.hasQueueObserver(Q::movieScrape); }, kScanWait));
    hook(nullptr);
    // The refused scan posts no start notice, and further down no finish notice of its own.
    EXPECT_EQ(count(kScrapperStart), 1);
    EXPECT_EQ(scrapper.movieScrapeQueue()->operationCount(), 5u) << "each video queued once";
    EXPECT_TRUE(logged("searchAllMediaFiles - " + MediaScrapper::scanTarget(source, "/") +
                       " is being walked already, the scan is not started again"));
    holdScrapes(false);
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(count(kScrapperFinished), 1);
}

TEST_F(LocalScan, TwoSourcesScannedTogetherEndOnceWhenTheLastWalkEnds) {
    auto& scrapper = MediaScrapper::shared();
    // Rounds with scrapes that end at once: the queues drain while walks still end and
    // observers are installed, and each round must still end exactly once.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto first = tree(), second = tree();
        // Films go to the movie queue and S01E01 to S01E06 to the TV queue, so each round has two
        // walks and two queues that can end in any order.
        for (int i = 0; i < 6; ++i) {
            write(first / ("Movie " + std::to_string(i) + ".mkv"));
            write(second / ("Show.S01E0" + std::to_string(i + 1) + ".mkv"));
        }
        auto a = localSource(first, "A"), b = localSource(second, "B");
        const int finishedBefore = count(kScrapperFinished);
        // A fatal failure inside the helper returns only from the helper; this wrapper makes it
        // stop the test as well.
        ASSERT_NO_FATAL_FAILURE(scanTogether(a, b));
        MainLoop::drain();
        // Exactly one more per round: two would mean that each walk, or each queue, ended the scan
        // for itself.
        EXPECT_EQ(count(kScrapperFinished), finishedBefore + 1);
        EXPECT_EQ(scrapper.foundFileCount, 0);
    }
}

// Sources scanned together each get their side files matched, not only the one whose walk ended
// last.
TEST_F(LocalScan, SourcesScannedTogetherEachMatchTheirSideFiles) {
    auto first = tree(), second = tree();
    write(first / "Heat.Wave.1995.mkv");
    write(first / "Heat.Wave.1995.nfo", "<movie><title>Heat Wave</title></movie>");
    write(second / "Night.Ferry.2011.mkv");
    write(second / "Night.Ferry.2011.nfo", "<movie><title>Night Ferry</title></movie>");
    auto a = localSource(first, "A"), b = localSource(second, "B");
    ASSERT_NO_FATAL_FAILURE(scanTogether(a, b));
    // False while the nfo has no record yet as well as while it is unmatched, so it can be polled
    // from the start.
    auto matched = [&](const FileSource& source, const fs::path& nfo) {
        auto recorded = LocalDBManager::shared().fetchLocalScrapperFileInfo(source.id, nfo.string());
        return recorded.ok() && recorded->has_value() && (*recorded)->hasMatched;
    };
    // Polled, because the matching of side files may still be going on after the finish notice
    // that scanTogether waited for.
    EXPECT_TRUE(MainLoop::runUntil([&] { return matched(a, first / "Heat.Wave.1995.nfo"); }, 30));
    EXPECT_TRUE(MainLoop::runUntil([&] { return matched(b, second / "Night.Ferry.2011.nfo"); }, 30));
}

TEST_F(LocalScan, QueuesDrainingTogetherFinishTheScanOnce) {
    auto& scrapper = MediaScrapper::shared();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto root = tree();
        // One film and one episode put a single scrape on each queue, so both queues empty at
        // nearly the same moment.
        write(root / "Film.2010.mkv");
        write(root / "Show.S01E01.mkv");
        auto source = localSource(root);
        const int finishedBefore = count(kScrapperFinished);
        holdScrapes(true);
        scrapper.searchMediaFilesInLocalSource(source);
        // The queues are released only after the walk is over and the observer is in place, which
        // leaves the end of the scan to the two observers.
        ASSERT_TRUE(MainLoop::runUntil([&] { return scrapper.hasQueueObserver(Q::movieScrape); }, kScanWait));
        holdScrapes(false); // both observers see 0 at about the same time
        ASSERT_TRUE(waitFinished(finishedBefore + 1));
        MainLoop::drain();
        // Whichever observer comes second must find the scan already ended and post nothing.
        EXPECT_EQ(count(kScrapperFinished), finishedBefore + 1);
    }
}

TEST_F(LocalScan, FolderScrapesQueueOnlyVideosWithoutItems) {
    auto root = tree();
    write(root / "New.2020.mkv");
    write(root / "Old.2000.mkv");
    write(root / "New.2020.nfo");
    auto source = localSource(root);
    storeItem(source, (root / "Old.2000.mkv").string());
    auto provider = *LocalFileProvider::make(URL::fileURLWithPath(root.string(), true));
    std::vector<std::shared_ptr<FileObject>> listed;
    std::atomic<bool> done{false};
    // The listing arrives through a callback that writes to locals by reference, so the test waits
    // for the flag before it reads them.
    provider->contentsOfDirectory(
        "/", [&](std::vector<std::shared_ptr<FileObject>> files, std::optional<NSError>) {
            listed = std::move(files);
            done = true;
        });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done.load(); }, kScanWait));
    ASSERT_EQ(listed.size(), 3u);

    auto& scrapper = MediaScrapper::shared();
    holdScrapes(true);
    struct Case {
        const char* name;
        bool enabled;
        bool withVideos;
        std::vector<std::string> queued;
    };
    // The row that queues something comes last: the held queue keeps its operations between rows,
    // so an earlier one would show up in the rows after it.
    const std::vector<Case> cases = {
        {"a disabled source", false, true, {}},
        {"no videos in the list", true, false, {}},
        {"videos of an enabled source", true, true, {"New.2020.mkv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileSource current = source;
        current.isEnable = c.enabled;
        ASSERT_TRUE(LocalDBManager::shared().updateFileSource(current));
        std::vector<std::shared_ptr<FileObject>> files;
        // Without videos only New.2020.nfo is left, so the list handed over is not empty in that
        // row.
        for (const auto& file : listed)
            if (c.withVideos || !file->isVideo()) files.push_back(file);
        // The call gets the unchanged `source`, while the switch is made only in the store. The
        // disabled row therefore passes only if the scraper reads the stored state again.
        scrapper.scrapeFileObjects(files, source, provider);
        // Waits for the work queued by the call; the queue would otherwise be read before anything
        // was added.
        scrapper.searchAllMediaItemFilesQueue->sync([] {});
        // Old.2000.mkv has an item from the start and is left out even when the source is enabled.
        EXPECT_EQ(queuedNames(scrapper.movieScrapeQueue()), c.queued);
    }
    EXPECT_EQ(count(kScrapperStart), 0) << "a folder scrape is no scan";
    EXPECT_FALSE(scrapper.isScrapping);
    holdScrapes(false);
    ASSERT_TRUE(MainLoop::runUntil([&] { return idle(); }, kScanWait));
    EXPECT_EQ(count(kScrapperFinished), 0);
    // Counted by the enqueue and the operation; no scan ends to reset them.
    scrapper.foundFileCount = 0;
    scrapper.finishedFileCount = 0;
}

struct EnqueueCase {
    const char* name;
    bool episode;
};

TEST_F(LocalScan, TheEpisodeNumberAloneSendsAFileToTheTVQueue) {
    // A season without an episode, as in "Show.S02.mkv", goes to the movie queue, in line with the
    // extracted record, which is TV only with both numbers. A name that yields neither goes there
    // too.
    const std::vector<EnqueueCase> cases = {
        {"Show.S01E02.mkv", true},
        {"Movie.2019.mkv", false},
        {"Show.S02.mkv", false},
        {"zzqx.mkv", false},
    };
    auto& scrapper = MediaScrapper::shared();
    // An empty source and a null provider are enough, because the operations are only queued and
    // inspected: all four queues are suspended before the first one is added.
    FileSource source;
    holdScrapes(true);
    scrapper.addNewScrapeTvQueue()->setSuspended(true);
    scrapper.addNewScrapeMovieQueue()->setSuspended(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = std::make_shared<FileObject>(std::nullopt, c.name, std::string("/") + c.name);
        // Taken afresh for each name, since the counters and the queues keep growing through the
        // loop.
        const int64_t found = scrapper.foundFileCount;
        const int changed = count(kScrapperChanged);
        scrapper.enqueueMediaMetadataOperation(file, nullptr, source);
        EXPECT_EQ(scrapper.foundFileCount, found + 1);
        scrapper.enqueueAddNewMediaMetadataOperation(file, nullptr, source);
        EXPECT_EQ(scrapper.foundFileCount, found + 1) << "a refresh's file is counted by the refresh";
        // Both ways of queueing post one change notice each, though only the first one raises the
        // found count.
        EXPECT_EQ(count(kScrapperChanged), changed + 2);
        // Looks for this file's name among the queued ones, because the names of earlier rows are
        // still on the queues.
        auto in = [&](const std::shared_ptr<OperationQueue>& queue) {
            auto names = queuedNames(queue);
            return std::find(names.begin(), names.end(), c.name) != names.end();
        };
        EXPECT_EQ(in(scrapper.tvScrapeQueue()), c.episode);
        EXPECT_EQ(in(scrapper.movieScrapeQueue()), !c.episode);
        EXPECT_EQ(in(scrapper.addNewScrapeTvQueue()), c.episode);
        EXPECT_EQ(in(scrapper.addNewScrapeMovieQueue()), !c.episode);
    }
    for (auto queue : {scrapper.tvScrapeQueue(), scrapper.movieScrapeQueue(), scrapper.addNewScrapeTvQueue(),
                       scrapper.addNewScrapeMovieQueue()}) {
        // Cancel before resuming: the other way round, operations with a null provider could start
        // to run.
        queue->cancelAllOperations();
        queue->setSuspended(false);
    }
    ASSERT_TRUE(MainLoop::runUntil([&] { return idle(); }, kScanWait));
    // The direct enqueues raised the counters of the shared scrapper and no scan ends to reset
    // them, so later tests would start from the wrong numbers.
    scrapper.foundFileCount = 0;
    scrapper.finishedFileCount = 0;
}

} // namespace
