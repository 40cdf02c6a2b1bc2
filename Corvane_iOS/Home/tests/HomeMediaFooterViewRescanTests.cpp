// The footer's refresh button on the app's own store (emptied for each test) with the real
// scraper: the rescan tutorial once, then the rescan at once; the rescan clears the Local
// sources whose folder is gone and walks every available source again.
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Home/HomeMediaFooterView.h"
#include "Corvane_iOS/Home/tests/HomeViewsTestSupport.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/CoreData/NSBatchRequests.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Bundle.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A ceiling in seconds for the waits on the main loop, not a fixed delay: each wait that uses it
// ends as soon as its condition holds.
constexpr double kWait = 60;

// Idle needs all three signals at once: no scraping flag, no source listed as being walked, and no
// operation left in the film or TV queue. One signal alone can be clear while another still shows
// work.
bool scrapperIdle() {
    auto& s = MediaScrapper::shared();
    return !s.isScrapping && s.refreshingFileSourceTargetList->isEmpty() &&
           s.addNewScrapeMovieQueue()->operationCount() == 0 &&
           s.addNewScrapeTvQueue()->operationCount() == 0;
}

// The English table with one text replaced, over a copy of the resource root made of links.
class ReplacedText {
public:
    ReplacedText(const std::string& key, const std::string& text) {
        const fs::path source = Bundle::main().resourcePath();
        root_ = freshFolder("resources-with-replaced-text");
        // Plain files at the top level go through the same call as folders, which works because
        // POSIX makes no difference between a link to a file and a link to a directory.
        for (const auto& entry : fs::directory_iterator(source))
            if (entry.path().filename() != "Strings")
                fs::create_directory_symlink(entry.path(), root_ / entry.path().filename());
        // Strings is a real folder rather than a link. Writing en.json through a linked folder
        // would change the original resources.
        fs::create_directories(root_ / "Strings");
        for (const auto& entry : fs::directory_iterator(source / "Strings"))
            if (entry.path().filename() != "en.json")
                fs::create_symlink(entry.path(), root_ / "Strings" / entry.path().filename());
        auto table = nlohmann::json::parse(readText((source / "Strings" / "en.json").string()));
        table[key] = text;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the bundle reads it.
        std::ofstream(root_ / "Strings" / "en.json") << table.dump();
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        // The optional keeps "was not set" apart from "was set to an empty text".
        if (const char* before = std::getenv("LUMORA_RESOURCES")) before_ = before;
        setenv("LUMORA_RESOURCES", root_.c_str(), 1);
        Bundle::main().reload();
    }
    // Puts the variable back first and reloads afterwards, so later tests read the usual texts. As
    // a local object's destructor it also runs when an ASSERT leaves the test early.
    ~ReplacedText() {
        if (before_)
            setenv("LUMORA_RESOURCES", before_->c_str(), 1);
        else
            unsetenv("LUMORA_RESOURCES");
        Bundle::main().reload();
    }

private:
    fs::path root_;
    std::optional<std::string> before_;
};

// Gives each test two Local sources: one whose folder exists but lacks one recorded file, and one
// whose folder is gone. What remains of them in the store tells whether a rescan ran.
class FooterRescan : public HomeViewsTest {
protected:
    void SetUp() override {
        HomeViewsTest::SetUp();
        // The scraper is shared by all tests, so work left from an earlier one must end before the
        // store is emptied, or it could write rows into the fresh fixture.
        ASSERT_TRUE(MainLoop::runUntil(scrapperIdle, kWait));
        auto& store = LocalDBManager::shared();
        auto ctx = store.managedContext();
        ctx->performAndWait([&] {
            // Goes through the model's own entity list, so an entity added later is emptied too
            // without a change here.
            for (const auto& entity : ctx->model().entities())
                ASSERT_TRUE(ctx->execute(NSBatchDeleteRequest(NSFetchRequest(entity.name))).ok());
            // Batch deletes act on the store and bypass the objects a context already holds.
            // Refreshing makes the context drop that stale state.
            ctx->refreshAllObjects();
        });
        root = freshFolder("footer-rescan-kept");
        vanishedRoot = freshFolder("footer-rescan-vanished");
        // Only kept.mkv is written to disk. The row for gone.mkv below never has a file, so a walk
        // of this source should keep the first item and remove the second.
        std::ofstream(root + "/kept.mkv") << "x";
        kept = localSource("Kept", root);
        vanished = localSource("Vanished", vanishedRoot);
        keptItem = stored(kept, root + "/kept.mkv");
        goneItem = stored(kept, root + "/gone.mkv");
        stored(vanished, vanishedRoot + "/lost.mkv");
        // Removed only after the source and its item are stored, which leaves records that point
        // to a folder no longer there.
        fs::remove_all(vanishedRoot);

        footer = load<HomeMediaFooterView>({0, 300, 390, 104});
        ASSERT_TRUE(footer);
        button = footer->refreshBtn.lock();
        ASSERT_TRUE(button);
    }
    // Waits for the scraper before anything is torn down, then takes the shared alert off screen,
    // because it would otherwise still be showing when the next test starts.
    void TearDown() override {
        EXPECT_TRUE(MainLoop::runUntil(scrapperIdle, kWait)) << "the rescan never ended";
        // The empty block works as a barrier: it returns only after the context has finished the
        // blocks queued before it.
        LocalDBManager::shared().managedContext()->performAndWait([] {});
        if (CXAlert::shared()->superview()) CXAlert::shared()->dismiss();
        host.advance(0.5);
        HomeViewsTest::TearDown();
    }

    // Adds the account first because the source is created from it. Both get the same name and
    // path.
    FileSource localSource(const std::string& name, const std::string& path) {
        auto& store = LocalDBManager::shared();
        auto account = store.addFileSourceProvider(FileSourceProviderType::Local, name, path, std::nullopt);
        EXPECT_TRUE(account.ok());
        auto source = store.addFileSource(name, path, *account, std::nullopt);
        EXPECT_TRUE(source.ok());
        return *source;
    }
    // A stored item of the source for the file at `path` (there or not).
    UUID stored(const FileSource& source, const std::string& path) {
        UUID id;
        auto ctx = LocalDBManager::shared().managedContext();
        ctx->performAndWait([&] {
            auto row = ctx->insertNew<MediaItemEntity>();
            row->setId(id);
            row->setType(std::string("Video"));
            row->setFileName(fs::path(path).filename().string());
            row->setPath(path);
            row->setRealPath(path);
            row->setFileSourceID(source.id);
            row->setFileSourceProviderID(source.providerId);
            row->setFileSourceProviderType(std::string("Local"));
            row->setIsEnable(true);
            row->setFileCreateDate(Date::now());
            row->setTmdbSearchYear(-1);
            row->setRelatedTmdbTVID(-1);
            row->setSeasonNumber(-1);
            row->setEpisodeNumber(-1);
        });
        // Inserting only changes the context. The save carries the row to the store, where the
        // rescan and the fetches below can find it.
        EXPECT_TRUE(LocalDBManager::shared().coreDataStack().saveContext());
        return id;
    }
    // A failed fetch gives the same answer as a missing row: false.
    static bool storedItem(const UUID& id) {
        auto item = LocalDBManager::shared().fetchMediaItem(id, false);
        return item.ok() && item->has_value();
    }
    static bool storedSource(const UUID& id) {
        auto sources = LocalDBManager::shared().fetchAllFileSources();
        if (!sources.ok()) return false;
        for (const auto& source : *sources)
            if (source.id == id) return true;
        return false;
    }
    // Both stages ran: the vanished source was cleared and the kept one walked.
    bool rescanned() {
        // The missing item belongs to the kept source, so its removal shows that this folder was
        // walked, while the vanished source's removal shows the clearing. Idleness is part of the
        // condition because both removals can come before the work has ended.
        return MainLoop::runUntil(
            [&] { return !storedSource(vanished.id) && !storedItem(goneItem) && scrapperIdle(); }, kWait);
    }
    // Nothing of a rescan started: a walk is listed the moment it is asked for.
    void expectNoRescan() {
        EXPECT_TRUE(MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty());
        // Lets changes already queued on the context run before the store is read, so a deletion
        // on its way would be noticed.
        LocalDBManager::shared().managedContext()->performAndWait([] {});
        EXPECT_TRUE(storedSource(vanished.id));
        EXPECT_TRUE(storedItem(goneItem));
    }
    // The alert is one shared object, so it counts as shown only when it is both attached to a
    // view and not hidden.
    bool alertShown() { return CXAlert::shared()->superview() != nullptr && !CXAlert::shared()->isHidden(); }

    std::string root, vanishedRoot;
    FileSource kept, vanished;
    UUID keptItem, goneItem;
    std::shared_ptr<HomeMediaFooterView> footer;
    std::shared_ptr<RoundCornerButton> button;
};

// Takes the first tap through the alert and Cancel, then taps again. The second tap must start the
// rescan with no alert in between.
TEST_F(FooterRescan, TheTutorialComesOnceAndLaterTapsRescanAtOnce) {
    ASSERT_TRUE(host.tap(*button));
    host.advance(0.3);
    ASSERT_TRUE(alertShown());
    auto alert = CXAlert::shared();
    EXPECT_EQ(alert->titleLabel->text(), "Rescan the Library");
    EXPECT_EQ(alert->messageLabel->text(), localized("LumoraTurorial.RescanFile.Msg"));
    EXPECT_EQ(alert->confirmBtn->currentTitle(), "Scan");
    EXPECT_EQ(alert->cancelBtn->currentTitle(), "Cancel");
    EXPECT_EQ(alert->viewBtn->currentTitle(), "View Tutorial");
    EXPECT_FALSE(alert->cancelBtn->isHidden());
    // The flag is already set while the alert is still open, so it does not depend on the answer:
    // Cancel uses up the one showing as well.
    EXPECT_TRUE(CXDefaults::boolForKey("hasShowRescanFilesTutorialAlert", false)) << "stored when shown";
    expectNoRescan();

    ASSERT_TRUE(host.tap(*alert->cancelBtn));
    host.advance(0.5);
    EXPECT_FALSE(alertShown());
    expectNoRescan();
    EXPECT_TRUE(opened.empty());

    ASSERT_TRUE(host.tap(*button));
    host.advance(0.3);
    EXPECT_FALSE(alertShown()) << "shown once only";
    ASSERT_TRUE(rescanned());
    // The walk removes rows by whether their file exists, so the item with a file on disk stays,
    // and so does its source.
    EXPECT_TRUE(storedItem(keptItem));
    EXPECT_TRUE(storedSource(kept.id));
}

TEST_F(FooterRescan, ScanInTheTutorialRescans) {
    ASSERT_TRUE(host.tap(*button));
    host.advance(0.3);
    ASSERT_TRUE(alertShown());
    ASSERT_TRUE(host.tap(*CXAlert::shared()->confirmBtn));
    host.advance(0.5);
    EXPECT_FALSE(alertShown());
    ASSERT_TRUE(rescanned());
    EXPECT_TRUE(storedItem(keptItem));
}

TEST_F(FooterRescan, TheHomeScreensTutorialCountsForTheFooterToo) {
    // The same stored key decides for both screens. Setting it beforehand stands for the tutorial
    // having been shown elsewhere.
    CXDefaults::set(true, "hasShowRescanFilesTutorialAlert");
    ASSERT_TRUE(host.tap(*button));
    host.advance(0.3);
    EXPECT_FALSE(alertShown());
    ASSERT_TRUE(rescanned());
}

TEST_F(FooterRescan, ViewTutorialOpensTheRescanPage) {
    ASSERT_TRUE(host.tap(*button));
    host.advance(0.3);
    ASSERT_TRUE(host.tap(*CXAlert::shared()->viewBtn));
    host.advance(0.5);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), localized("LumoraTurorial.FileSource.RescanURL"));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(opened.front().rfind("https://", 0), 0u) << opened.front();
    expectNoRescan();
}

TEST_F(FooterRescan, ATutorialAddressThatIsNoURLOpensNothing) {
    // Lives until the end of the test body, so the normal texts are back before TearDown runs.
    ReplacedText badAddress("LumoraTurorial.FileSource.RescanURL", "see the help pages");
    // Checks the test's own premise: the replaced text is in use and does not parse as a URL.
    // Without this, an empty list of opened pages could have another cause.
    ASSERT_FALSE(URL::string(localized("LumoraTurorial.FileSource.RescanURL")));
    ASSERT_TRUE(host.tap(*button));
    host.advance(0.3);
    ASSERT_TRUE(alertShown());
    ASSERT_TRUE(host.tap(*CXAlert::shared()->viewBtn));
    host.advance(0.5);
    EXPECT_TRUE(opened.empty());
}

TEST_F(FooterRescan, TheButtonCannotBeTappedWhileTheLibraryIsBusy) {
    // Sets the busy state by hand, so no scrape has to run. The footer picks it up through
    // updateBottomState, which disables the button.
    MediaScrapper::shared().isScrapping = true;
    footer->updateBottomState();
    host.tap(*button);
    host.advance(0.3);
    EXPECT_FALSE(alertShown());
    // A tap on the disabled button must not use up the tutorial either.
    EXPECT_FALSE(CXDefaults::boolForKey("hasShowRescanFilesTutorialAlert", false));
    MediaScrapper::shared().isScrapping = false;
    expectNoRescan();

    SyncEngine::shared().syncingItemCount_ = 1;
    // With the tutorial marked as shown, a tap that got through would rescan at once. The disabled
    // button is then the only thing that holds it back.
    CXDefaults::set(true, "hasShowRescanFilesTutorialAlert");
    footer->updateBottomState();
    host.tap(*button);
    host.advance(0.3);
    expectNoRescan();
    SyncEngine::shared().syncingItemCount_ = 0;
    // Clearing the count alone does not touch the button; this call enables it again for the tap
    // that follows.
    footer->updateBottomState();
    ASSERT_TRUE(host.tap(*button));
    ASSERT_TRUE(rescanned());
}

TEST_F(FooterRescan, TheCompletionAloneClearsAndWalksWithoutAnOwner) {
    // Drops the fixture's footer before the static completion is called, so the rescan cannot rely
    // on this pointer.
    footer.reset();
    HomeMediaFooterView::didFinishScrapeFailedVideoFiles();
    ASSERT_TRUE(rescanned());
    EXPECT_TRUE(storedItem(keptItem));
}

// Films and their NFOs added to two sources while the app runs: the rescan walks both at once,
// and each NFO is matched with its film, as a refresh of its source alone does.
TEST_F(FooterRescan, TheRescanMatchesTheNewSideFilesOfEverySource) {
    auto& cache = DNSResolver::shared().resolvedCached;
    // Sends the scraper's host name to the loopback address, so its requests reach the local
    // proxy. It must be in place before the rescan asks for anything.
    cache->set(sharedScrapperProxy().hostName(), std::string("127.0.0.1"));
    const std::string otherRoot = freshFolder("footer-rescan-other");
    auto other = localSource("Other", otherRoot);
    // These files get no rows in the store, so only a walk of each folder can discover them.
    std::ofstream(root + "/Heat.Wave.1995.mkv") << "x";
    std::ofstream(root + "/Heat.Wave.1995.nfo") << "<movie><title>Heat Wave</title></movie>";
    std::ofstream(otherRoot + "/Night.Ferry.2011.mkv") << "x";
    std::ofstream(otherRoot + "/Night.Ferry.2011.nfo") << "<movie><title>Night Ferry</title></movie>";

    CXDefaults::set(true, "hasShowRescanFilesTutorialAlert");
    ASSERT_TRUE(host.tap(*button));
    ASSERT_TRUE(rescanned());
    // True only when the fetch worked, a record for the NFO exists and that record is marked as
    // matched.
    auto matched = [](const FileSource& source, const std::string& nfo) {
        auto recorded = LocalDBManager::shared().fetchLocalScrapperFileInfo(source.id, nfo);
        return recorded.ok() && recorded->has_value() && (*recorded)->hasMatched;
    };
    // Polled rather than read once, so a match recorded after the scraper has gone idle still
    // counts.
    EXPECT_TRUE(MainLoop::runUntil([&] { return matched(kept, root + "/Heat.Wave.1995.nfo"); }, kWait));
    EXPECT_TRUE(
        MainLoop::runUntil([&] { return matched(other, otherRoot + "/Night.Ferry.2011.nfo"); }, kWait));
}

// The second stage waits for the first: while a failed video's rescrape is held at the proxy,
// nothing is cleared or walked.
TEST_F(FooterRescan, TheSourcesAreWalkedOnlyAfterTheFailedVideosAreRescraped) {
    auto& proxy = sharedScrapperProxy();
    auto& cache = DNSResolver::shared().resolvedCached;
    cache->set(proxy.hostName(), std::string("127.0.0.1"));
    // The answer is "no match" and is held back until releaseStalled, which keeps the first stage
    // open for as long as the checks need.
    proxy.serveFile("scrape/movie", "Stalled.Film.2004",
                    ScrapperProxyFake::slow(ScrapperProxyFake::noMatch()));
    std::ofstream(root + "/Stalled.Film.2004.mkv") << "x";
    auto failed = stored(kept, root + "/Stalled.Film.2004.mkv");
    auto ctx = LocalDBManager::shared().managedContext();
    ctx->performAndWait([&] {
        auto request = MediaItemEntity::fetchRequest();
        auto rows = ctx->fetchAs<MediaItemEntity>(request);
        ASSERT_TRUE(rows.ok());
        // Marks just the one new row as failed. That flag puts it in the first stage of the
        // rescan.
        for (const auto& row : *rows)
            if (row->id() == failed) row->setIsScrapedFailed(true);
    });
    ASSERT_TRUE(LocalDBManager::shared().coreDataStack().saveContext());
    // The proxy is shared and may already hold requests from earlier tests. With 2 counted here,
    // the wait below needs a third.
    const size_t asked = proxy.requests("scrape/movie").size();

    CXDefaults::set(true, "hasShowRescanFilesTutorialAlert");
    ASSERT_TRUE(host.tap(*button));
    ASSERT_TRUE(MainLoop::runUntil([&] { return proxy.requests("scrape/movie").size() > asked; }, kWait));
    EXPECT_TRUE(MediaScrapper::shared().isScrapping.load());
    // The first stage is now known to be running, so the vanished source and the missing item must
    // both still be stored.
    expectNoRescan();
    footer->updateBottomState();
    EXPECT_FALSE(button->isEnabled()) << "busy while the rescrape runs";

    proxy.releaseStalled();
    ASSERT_TRUE(rescanned());
    EXPECT_TRUE(storedItem(keptItem));
    // A second failed scrape does not cost the item its row, since its file is still in the
    // folder.
    EXPECT_TRUE(storedItem(failed));
    footer->updateBottomState();
    EXPECT_TRUE(button->isEnabled());
}

} // namespace
