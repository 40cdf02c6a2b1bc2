// The resource screen over the app's real store: accounts with folders get sections, a folder
// switch goes through the store without reloading the table under the finger, the statistics
// follow, and the busy rows follow the scraper's and sync's flags on their notices.
#include "Corvane_iOS/Settings/tests/SettingsTestSupport.h"

#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Settings/CacheClearCell.h"
#include "Corvane_iOS/Settings/RefreshCorvaneCell.h"
#include "Corvane_iOS/Settings/ResourceSettingsCells.h"
#include "Corvane_iOS/Settings/ResourceSettingsVC.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/MainLoop.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace {

// Drives the resource screen against the shared store, which is emptied before a test runs so that
// the section and row counts are exact. The provider() and source() helpers write through the
// store manager's own calls, while item() and movie() insert rows straight into the managed
// context, where they stay pending until save(). Tests then push the screen and reach its rows by
// index path through cell(). Screen updates arrive over the main loop after store calls and
// notices, so tests wait with MainLoop::runUntil before they read the labels.
class ResourceSettings : public SettingsScreenTest {
protected:
    void SetUp() override {
        SettingsScreenTest::SetUp();
        auto& store = LocalDBManager::shared();
        ctx = store.managedContext();
        ctx->performAndWait([&] {
            // A failed ASSERT here leaves the lambda, not SetUp(), but it still counts as a fatal
            // failure, and gtest then skips the test body.
            for (const auto& entity : ctx->model().entities())
                ASSERT_TRUE(ctx->execute(NSBatchDeleteRequest(NSFetchRequest(entity.name))).ok());
            // A batch delete works on the stored rows and bypasses objects already loaded in the
            // context, so these are refreshed afterwards. Without that, rows of an earlier test
            // could still be seen through ctx.
            ctx->refreshAllObjects();
        });
        // The statistics test expects a date to appear from adding its sources; a date left from
        // an earlier run would satisfy it without any change being recorded.
        CXDefaults::set(std::nullopt, SharedSettings::lastCorvaneUpdateDateKey);
        CXDefaults::set(std::nullopt, "hasShowRescanFilesTutorialAlert");
    }
    void TearDown() override {
        // These flags live in singletons that outlast the test. An ASSERT that fails halfway
        // through the busy-row cases returns with a flag still raised, and the next test would
        // start with disabled buttons.
        SyncEngine::shared().syncingItemCount_ = 0;
        MediaScrapper::shared().isScrapping = false;
        MediaScrapper::shared().isRefreshTmdbInfo = false;
        CXDefaults::set(std::nullopt, "hasShowRescanFilesTutorialAlert");
        SettingsScreenTest::TearDown();
    }
    // The returned value carries the id that source() and later fetches need. EXPECT is used
    // because gtest's ASSERT macros need a function that returns void.
    FileSourceProvider provider(FileSourceProviderType type, const std::string& name) {
        auto added = LocalDBManager::shared().addFileSourceProvider(type, name, std::nullopt, std::nullopt);
        EXPECT_TRUE(added.ok());
        return *added;
    }
    // The folder path is derived from the name: "Films" is stored as "/Films", and item() builds
    // "/Films/Heat.1080p.mkv" from it.
    FileSource source(const FileSourceProvider& owner, const std::string& name) {
        auto added = LocalDBManager::shared().addFileSource(name, "/" + name, owner, std::nullopt);
        EXPECT_TRUE(added.ok());
        return *added;
    }
    // An enabled item of the folder; a movie when `movie` is given.
    void item(const FileSource& folder, const std::string& name, std::shared_ptr<MovieInfoEntity> movie,
              bool privacy = false) {
        // Without a movie the row becomes a plain "Video". The provider type is written as SMB
        // whatever account owns the folder, so items belong in folders of an SMB account, as in
        // the statistics test.
        ctx->performAndWait([&] {
            auto row = ctx->insertNew<MediaItemEntity>();
            row->setId(UUID());
            row->setType(std::string(movie ? "Movie" : "Video"));
            row->setFileName(name);
            row->setPath(folder.path + "/" + name);
            row->setFileSourceID(folder.id);
            row->setFileSourceProviderType(std::string("SMB"));
            row->setIsEnable(true);
            row->setIsPrivacy(privacy);
            if (movie) row->setMovieInfo(movie);
        });
    }
    std::shared_ptr<MovieInfoEntity> movie(const std::string& name) {
        std::shared_ptr<MovieInfoEntity> m;
        // performAndWait blocks until the lambda has run, so m can be captured by reference and is
        // set by the time it is returned.
        ctx->performAndWait([&] {
            m = ctx->insertNew<MovieInfoEntity>();
            m->setId(UUID());
            // The id comes from the length of the name: "Heat" gives 4 * 7 = 28 and "Alien" 5 * 7
            // = 35. Two names of equal length would share an id, so pick names of different
            // lengths for different movies.
            m->setTmdbID(int64_t(name.size()) * 7);
            m->setName(name);
        });
        return m;
    }
    // Makes the rows from item() and movie() part of the store. Call it after the last insert and
    // before the screen is pushed.
    void save() { ASSERT_TRUE(LocalDBManager::shared().coreDataStack().saveContext()); }
    static std::string text(const std::weak_ptr<UILabel>& label) { return label.lock()->text(); }
    template <class Cell>
    std::shared_ptr<Cell> cell(ResourceSettingsVC& screen, int row, int section = 0) {
        // Gives null both when the table has no cell at that place and when the cell is of another
        // class, so callers assert the result before using it.
        return std::dynamic_pointer_cast<Cell>(screen.tableView()->cellForRow(IndexPath::forRow(row, section)));
    }

    std::shared_ptr<NSManagedObjectContext> ctx;
};

// Covers the two reasons an account gets no section: it has no folders, or it is switched off. The
// empty store comes first, in its own scope, for the footer text of a library without accounts.
TEST_F(ResourceSettings, OnlyEnabledAccountsWithFoldersGetSectionsAndTheFooterSaysWhetherThereAreAny) {
    {
        auto screen = push<ResourceSettingsVC>("ResourceSettingsVC");
        ASSERT_TRUE(screen);
        EXPECT_EQ(rowCounts(*screen), std::vector<int>{5});
        auto table = screen->tableView();
        EXPECT_EQ(screen->titleForFooterInSection(*table, 0), localized("Preferences.Resource.NoFileResources"));
    }
    auto nas = provider(FileSourceProviderType::SMB, "NAS");
    provider(FileSourceProviderType::WebDAV, "Empty");
    auto off = provider(FileSourceProviderType::WebDAV, "Off");
    source(nas, "Films");
    source(nas, "Series");
    source(off, "Old");
    // Changes the local copy; the account in the store stays enabled until the update call on the
    // next line.
    off.isEnable = false;
    ASSERT_TRUE(LocalDBManager::shared().updateFileSourceProvider(off));

    auto screen = push<ResourceSettingsVC>("ResourceSettingsVC");
    ASSERT_TRUE(screen);
    // Section 0 holds the five fixed rows and section 1 the two NAS folders. "Empty" has no folder
    // and "Off" is disabled although it has one, so neither adds a section.
    EXPECT_EQ(rowCounts(*screen), (std::vector<int>{5, 2}));
    auto table = screen->tableView();
    EXPECT_EQ(screen->titleForFooterInSection(*table, 0), localized("Preferences.Resource.File"));
    auto header = std::dynamic_pointer_cast<FileSourceSettingsHeaderView>(screen->viewForHeaderInSection(*table, 1));
    ASSERT_TRUE(header);
    EXPECT_EQ(text(header->fileProvideNameLabel), "NAS");
    EXPECT_EQ(screen->viewForHeaderInSection(*table, 0), nullptr);
}

// Five items are set up so that each counting rule changes a number: a movie with two files, a
// movie with one, a plain video and a private one.
TEST_F(ResourceSettings, AFolderSwitchStoresWithoutReloadingAndTheStatisticsFollow) {
    auto nas = provider(FileSourceProviderType::SMB, "NAS");
    auto films = source(nas, "Films");
    auto other = source(nas, "Other");
    auto heat = movie("Heat");
    item(films, "Heat.1080p.mkv", heat);
    item(films, "Heat.720p.mkv", heat);
    item(other, "Alien.mkv", movie("Alien"));
    item(other, "holiday.mp4", nullptr);
    item(other, "secret.mp4", nullptr, true);
    save();

    auto screen = push<ResourceSettingsVC>("ResourceSettingsVC");
    ASSERT_TRUE(screen);
    auto stats = cell<MediaInfoSettingsCell>(*screen, 0);
    ASSERT_TRUE(stats);
    // The count labels hold the number, a line break and more text, so the part before the break
    // is compared. Without a break, find() returns npos and the whole text is compared.
    auto count = [&](const std::weak_ptr<UILabel>& label) { return text(label).substr(0, text(label).find('\n')); };
    EXPECT_EQ(count(stats->movieCountLabel), "2") << "two files of one movie count once";
    EXPECT_EQ(count(stats->othersCountLabel), "1") << "the private video is not counted";
    // Files are counted here, not movies: two of Heat, one of Alien and the holiday video make 4,
    // with the private video left out.
    EXPECT_EQ(text(stats->totalCountLabel), filledFormat(localized("Preferences.Resource.TotalFiles"), "4"));
    // The sources just added are the library's last change.
    const auto updated = SharedSettings::lastCorvaneUpdateDate();
    ASSERT_TRUE(updated);
    EXPECT_EQ(text(stats->updateDateLabel),
              filledFormat(localized("Corvane.Home.LastUpdate"), dateAndTimeString(*updated, " ")));

    auto row = cell<FileSourceSettingsCell>(*screen, 0, 1);
    ASSERT_TRUE(row);
    EXPECT_EQ(text(row->providerNameLabel), "Films");
    auto button = row->selectedBtn.lock();
    EXPECT_TRUE(button->isSelected());
    // Taken before the tap, so the later comparison covers any reload between the tap and the end
    // of the store calls.
    const int loads = screen->providerLoads();
    button->sendActions(UIControlEvents::touchUpInside);
    EXPECT_FALSE(button->isSelected());
    EXPECT_FALSE(button->isEnabled()) << "disabled until the store calls end";
    // Waits on the screen's own count of finished switches; the selected state flips at once on
    // the tap and says nothing about the store.
    ASSERT_TRUE(MainLoop::runUntil([&] { return screen->finishedSwitches() == 1; }, 30));
    settle();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(screen->providerLoads(), loads) << "its own change does not reload under the finger";
    // The same cell object is still at that place, which a reload could have replaced. The test
    // also keeps reading the earlier stats cell further down.
    EXPECT_EQ(cell<FileSourceSettingsCell>(*screen, 0, 1), row);

    auto stored = LocalDBManager::shared().fetchFileSources(nas.id);
    ASSERT_TRUE(stored.ok());
    ASSERT_EQ(stored->size(), 2u);
    // The fetch returns the folders in the order they were added, so index 0 is Films, now off,
    // and index 1 is Other, which must be untouched.
    EXPECT_FALSE(stored->at(0).isEnable);
    EXPECT_TRUE(stored->at(1).isEnable);
    // With Films off, both Heat files drop out: Alien is the one movie left, and Alien plus the
    // holiday video make a total of 2. The labels change some time after the switch has finished,
    // hence a second wait.
    ASSERT_TRUE(MainLoop::runUntil([&] { return count(stats->movieCountLabel) == "1"; }, 30))
        << "the folder's items no longer count";
    EXPECT_EQ(text(stats->totalCountLabel), filledFormat(localized("Preferences.Resource.TotalFiles"), "2"));

    // A change made elsewhere reloads the accounts.
    source(provider(FileSourceProviderType::WebDAV, "Web"), "Clips");
    ASSERT_TRUE(MainLoop::runUntil([&] { return screen->providerLoads() > loads; }, 30));
    // The new Web account with its one folder comes before NAS. NAS still shows 2 rows, so a
    // folder that is switched off keeps its row and can be switched on again.
    EXPECT_EQ(rowCounts(*screen), (std::vector<int>{5, 1, 2})) << "the newest account first";
}

TEST_F(ResourceSettings, TheBusyRowsFollowTheFlagsOnTheirNotices) {
    auto screen = push<ResourceSettingsVC>("ResourceSettingsVC");
    ASSERT_TRUE(screen);
    auto rescan = cell<RefreshCorvaneCell>(*screen, 1);
    auto online = cell<RefreshOnlineDataCell>(*screen, 2);
    ASSERT_TRUE(rescan && online);
    EXPECT_TRUE(rescan->refreshBtn.lock()->isEnabled());

    // One kind of background work: the notice that announces it, the setter for its flag, and
    // which of the two rows must look busy meanwhile.
    struct Case {
        const char* notice;
        std::function<void(bool)> flag;
        bool rescanBusy, onlineBusy;
    };
    // Sync and scraping both occupy the rescan row, while the refresh of online data occupies its
    // own row and leaves rescan usable.
    const Case cases[] = {
        {kCloudSyncStart, [](bool on) { SyncEngine::shared().syncingItemCount_ = on ? 2 : 0; }, true, false},
        {kScrapperStart, [](bool on) { MediaScrapper::shared().isScrapping = on; }, true, false},
        {kScrapperRefreshTmdbInfoStart, [](bool on) { MediaScrapper::shared().isRefreshTmdbInfo = on; }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        // The flag goes up before the notice is posted, because the notice carries no state and
        // the rows read the flag when it arrives. In the other order they could read the old
        // value.
        c.flag(true);
        NotificationCenter::defaultCenter()->post(c.notice);
        // For the sync case this waits until rescan is disabled while online stays enabled. Both
        // are checked together, so a row that goes busy by mistake fails the case as well.
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                return rescan->refreshBtn.lock()->isEnabled() == !c.rescanBusy &&
                       online->refreshBtn.lock()->isEnabled() == !c.onlineBusy;
            },
            30));
        EXPECT_EQ(rescan->progressIndicator.lock()->isAnimating(), c.rescanBusy);
        EXPECT_EQ(online->progressIndicator.lock()->isAnimating(), c.onlineBusy);
        c.flag(false);
        // The same finish notice closes all three cases, whichever flag was raised, so a row has
        // to look at the scraper's flags on the sync notice too.
        NotificationCenter::defaultCenter()->post(kCloudSyncFinished);
        // Both rows must be idle again before the next case; otherwise its wait could end on the
        // state left by this one.
        ASSERT_TRUE(MainLoop::runUntil(
            [&] { return rescan->refreshBtn.lock()->isEnabled() && online->refreshBtn.lock()->isEnabled(); }, 30));
    }
}

// The explanation is tied to a stored flag that SetUp() clears, so the first tap here really is
// the first. LUMORA_HOME must be set in the environment, since the scanned directory is created
// below it.
TEST_F(ResourceSettings, TheFirstRescanTapOnlyExplainsAndTheNextRescansAtOnce) {
    // An empty Local folder: its walk finds nothing to scrape.
    const std::string root = std::string(std::getenv("LUMORA_HOME")) + "/rescan-root";
    std::filesystem::create_directories(root);
    // The account and folder are built by hand because source() would store "/" plus the name as
    // path, and this walk needs a real directory on disk.
    FileSourceProvider account(UUID(), "Documents", FileSourceProviderType::Local);
    account.path = root;
    FileSource folder;
    folder.id = UUID();
    folder.name = "Local";
    folder.path = root;
    folder.providerId = account.id;
    folder.providerType = FileSourceProviderType::Local;
    ctx->performAndWait([&] {
        ctx->insertNew<FileSourceProviderEntity>()->fill(account);
        ctx->insertNew<FileSourceEntity>()->fill(folder);
    });
    save();
    auto screen = push<ResourceSettingsVC>("ResourceSettingsVC");
    ASSERT_TRUE(screen);
    auto rescan = cell<RefreshCorvaneCell>(*screen, 1);
    ASSERT_TRUE(rescan);
    rescan->refreshBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("LumoraTurorial.RescanFile.Title"));
    // Checked while the alert is still open, so the flag is stored when the explanation is shown
    // and does not depend on the answer.
    EXPECT_TRUE(CXDefaults::boolForKey("hasShowRescanFilesTutorialAlert", false)) << "stored whatever is chosen";
    CXAlert::shared()->cancelAction();
    EXPECT_TRUE(MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty()) << "cancel scans nothing";

    // No failed videos: the folder walks start at once.
    std::atomic<int> refreshStarts{0};
    // With no queue given, the block runs on whichever thread posts the notice, hence the atomic
    // counter. The guard is declared after the counter, so it is destroyed first and the block's
    // reference stays valid.
    ObserverGuard guard(NotificationCenter::defaultCenter(),
                        NotificationCenter::defaultCenter()->addObserver(
                            kScrapperRefreshFileStart, nullptr, nullptr, [&](const Notification&) { ++refreshStarts; }));
    // The alert is shared and keeps its last title. Blanking it makes a second explanation visible
    // as a change of text.
    CXAlert::shared()->titleLabel->setText("");
    rescan->refreshBtn.lock()->sendActions(UIControlEvents::touchUpInside);
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), "") << "no second explanation";
    // The start has to be seen first: the target list is also empty before the walk begins, so
    // waiting on the list alone could end at once.
    ASSERT_TRUE(MainLoop::runUntil([&] { return refreshStarts > 0; }, 30));
    // Lets the walk finish inside this test, so that it does not run on into the next one, which
    // empties the same store.
    ASSERT_TRUE(MainLoop::runUntil([] { return MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty(); }, 60));
}

} // namespace
