// The cache rows on a real container: the Caches tree (nested and hidden files, the transfer
// folder, failed replies, the logs, image caches) and Documents (top-level and nested subtitle
// folders, the downloads folder), measured and cleared through the rows as the user does.
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Settings/CacheClearCell.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"

#include "tests/support/MediaFixtures.h"
#include "tests/support/ScreenDownloads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Fixture that starts each test with empty Caches and Documents folders, so that the sizes and
// names expected below are exact. The tests fill the folders through the helpers and read the
// result back from disk, from the rows' labels or from the download manager's answer.
class CacheRows : public ::testing::Test {
protected:
    void SetUp() override {
        caches = FileManager::defaultManager().cachesDirectory();
        documents = FileManager::defaultManager().documentsDirectory();
        // Only the entries inside the two roots are removed. The roots themselves must stay, since
        // iterating a missing directory throws.
        for (const auto& root : {caches, documents})
            for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
        downloads = std::make_unique<ScreenDownloads>();
    }
    void TearDown() override { downloads.reset(); }
    // A download manager of the test's own, over an empty stored list.
    std::unique_ptr<ScreenDownloads> downloads;

    // Makes the missing parent folders and writes exactly `bytes` characters. The temporary stream
    // closes at the end of its statement, so the full size is on disk when a measurement follows.
    static void write(const std::string& path, size_t bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    }
    // Counted: 100 + 200 + 300 + 400 + 500; hidden and transfer files are not.
    void fillCaches() {
        write(caches + "/top.bin", 100);
        write(caches + "/images/a/b/poster.jpg", 200);
        write(caches + "/Failed_Json/reply.json", 300);
        write(caches + "/Logs/Lumora.log", 400);
        write(caches + "/images/thumb.png", 500);
        // Each of these three files is larger than the counted 1500 bytes together, so one counted
        // by mistake shows at once: with this one the sum would be 8500.
        write(caches + "/.hidden", 7000);
        write(caches + "/.hiddenFolder/inner.bin", 8000);
        write(caches + "/lumora-transfer-service/session/part.tmp", 90000);
    }
    // Counted: 10 + 20 + 40 (the last one lies in a nested "_Subs" folder).
    void fillDocuments() {
        write(documents + "/Local_Subs/a.srt", 10);
        write(documents + "/Online_Subs/b.ass", 20);
        write(documents + "/Movies/Extra_Subs/c.srt", 40);
        write(documents + "/Lumora_Downloads/film.mkv", 5000);
        // Here the file's own name carries "_Subs", not a folder. Measuring therefore adds its
        // 3000 bytes to the 70 above, while clearing, which goes by top-level folders, leaves it
        // in place.
        write(documents + "/Lumora_Downloads/film_Subs.srt", 3000);
        write(documents + "/notes.txt", 1);
    }
    // Sets just the driver and the status, the two values that decide whether a task counts as an
    // active background transfer.
    static CXDownloadTaskInfo task(CXBackgroundTaskDriverType driver, DownloadTaskStatus status) {
        CXDownloadTaskInfo info;
        info.driverType = driver;
        info.status = status;
        return info;
    }
    // Names of the direct children, hidden ones included. They are sorted because a directory is
    // iterated in no particular order and the tests compare whole lists.
    std::vector<std::string> topLevel(const std::string& root) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string caches, documents;
};

TEST_F(CacheRows, MeasuringCountsVisibleRegularFilesAndPassesOverTheTransferFolder) {
    fillCaches();
    fillDocuments();
    // The second argument names a folder to pass over, the third a text the path must hold.
    // Without a third argument's text every visible file outside the transfer folder counts: 100 +
    // 200 + 300 + 400 + 500.
    EXPECT_EQ(CacheFolders::measure(caches, CacheFolders::transferServiceName, {}), 1500u);
    // 10 + 20 + 40 from the subtitle folders plus 3000 for `film_Subs.srt`; `film.mkv` and
    // `notes.txt` have no "_Subs" in their paths.
    EXPECT_EQ(CacheFolders::measure(documents, {}, "_Subs"), 70u + 3000u)
        << "any path holding _Subs counts, the downloads folder's file name included";
}

TEST_F(CacheRows, ClearingKeepsTheTransferFolderOnlyWhileADownloadOtherThanSMBIsActive) {
    struct Case {
        const char* name;
        std::vector<CXDownloadTaskInfo> tasks;
        bool kept;
    };
    using D = CXBackgroundTaskDriverType;
    using S = DownloadTaskStatus;
    // One task is enough to keep the folder if its driver is not SMB and it is downloading,
    // preparing, resuming or suspended. Finished and failed tasks don't keep it, and an SMB task
    // beside an active drive download changes nothing.
    const Case cases[] = {
        {"no downloads", {}, false},
        {"a drive download running", {task(D::AliyunDrive, S::downloading)}, true},
        {"a drive download paused", {task(D::GoogleDrive, S::suspended)}, true},
        {"a WebDAV download preparing", {task(D::WebDAV, S::preparing)}, true},
        {"a drive download resuming", {task(D::Dropbox, S::resuming)}, true},
        {"only an SMB download running", {task(D::SMB, S::downloading)}, false},
        {"finished and failed drive downloads", {task(D::OneDrive, S::finished), task(D::OneDrive, S::failed)}, false},
        {"SMB running beside a paused drive download", {task(D::SMB, S::downloading), task(D::BaiduDrive, S::suspended)},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has cleared the tree, so each case starts from an emptied and newly
        // filled one.
        for (const auto& entry : fs::directory_iterator(caches)) fs::remove_all(entry.path());
        fillCaches();
        ASSERT_TRUE(CacheFolders::clearCaches(caches, CacheFolders::backgroundTransferActive(c.tasks)));
        // This test configures no logger, so the "Logs" folder goes with the rest; with a running
        // session it stays, as TheRunningSessionsLogSurvivesAClearing shows.
        EXPECT_EQ(topLevel(caches), c.kept ? std::vector<std::string>{"lumora-transfer-service"}
                                           : std::vector<std::string>{})
            << "hidden entries go too";
    }
}

TEST_F(CacheRows, SubtitleClearingRemovesOnlyTopLevelSubtitleFolders) {
    fillDocuments();
    ASSERT_TRUE(CacheFolders::clearSubtitleFolders(documents));
    // `Local_Subs` and `Online_Subs` are gone. The sort goes by character code, which puts the
    // capital letters before "notes.txt".
    EXPECT_EQ(topLevel(documents), (std::vector<std::string>{"Lumora_Downloads", "Movies", "notes.txt"}));
    EXPECT_TRUE(fs::exists(documents + "/Movies/Extra_Subs/c.srt")) << "counted, but not a top-level folder";
    EXPECT_TRUE(fs::exists(documents + "/Lumora_Downloads/film_Subs.srt"));
    EXPECT_TRUE(fs::exists(documents + "/Lumora_Downloads/film.mkv"));
}

TEST_F(CacheRows, TheRowsShowTheSizeAndClearAfterTheWarningThenMeasureAgain) {
    fillCaches();
    fillDocuments();
    auto cacheRow = std::make_shared<CacheClearCell>();
    auto subRow = std::make_shared<CacheClearSubCell>();
    cacheRow->updateCacheSize();
    subRow->updateSubtitleCacheSize();
    // The sizes arrive later through the main loop. The count goes up with each finished
    // measurement, so waiting for 1 here and for 2 after a clearing tells a new result from the
    // old text.
    ASSERT_TRUE(MainLoop::runUntil([&] { return cacheRow->measuredCount() == 1 && subRow->measuredCount() == 1; }, 30));
    const auto label = cacheRow->cacheDataLabel.lock();
    EXPECT_EQ(label->text(), filledFormat(localized("Preferences.Resource.OnlineData"), CacheFolders::sizeText(1500)));
    EXPECT_EQ(subRow->cacheSubDataLabel.lock()->text(),
              filledFormat(localized("Preferences.Resource.OnlineSub"), CacheFolders::sizeText(3070)));

    // Cancel clears nothing.
    cacheRow->clearButton->sendActions(UIControlEvents::touchUpInside);
    EXPECT_EQ(CXAlert::shared()->messageLabel->text(), localized("ClearCacheAlert.Title"));
    // The alert is one shared object, so it has to be answered before the next tap asks again.
    CXAlert::shared()->cancelAction();
    EXPECT_TRUE(fs::exists(caches + "/top.bin"));

    cacheRow->clearButton->sendActions(UIControlEvents::touchUpInside);
    CXAlert::shared()->confirmAction();
    // Checked without a wait: the files must be gone when `confirmAction` returns. Only the new
    // measurement takes further turns of the main loop.
    EXPECT_EQ(topLevel(caches), std::vector<std::string>{});
    ASSERT_TRUE(MainLoop::runUntil([&] { return cacheRow->measuredCount() == 2; }, 30));
    EXPECT_EQ(label->text(), filledFormat(localized("Preferences.Resource.OnlineData"), CacheFolders::sizeText(0)));

    subRow->clearButton->sendActions(UIControlEvents::touchUpInside);
    CXAlert::shared()->confirmAction();
    ASSERT_TRUE(MainLoop::runUntil([&] { return subRow->measuredCount() == 2; }, 30));
    // 3070 less the 10 and 20 bytes of the two top-level folders. The nested `c.srt` with 40 and
    // `film_Subs.srt` with 3000 are still counted, so the row does not fall to zero.
    EXPECT_EQ(subRow->cacheSubDataLabel.lock()->text(),
              filledFormat(localized("Preferences.Resource.OnlineSub"), CacheFolders::sizeText(3040)));
}

// The log files are no cache: the running session's file and the lines in it stay, the size
// shown leaves them out, and the app logs on into the same file.
TEST_F(CacheRows, TheRunningSessionsLogSurvivesAClearing) {
    fillCaches();
    CXLogger::configure();
    CXLogger::info("before the clearing");
    // Flushing writes the line out before the clearing, so the later search tests what the
    // clearing left and not what was still waiting to be written.
    CXLogger::flush();
    ASSERT_TRUE(fs::exists(caches + "/Logs"));
    EXPECT_EQ(CacheFolders::clearableSize(caches), 1500u - 400u) << "the logs are not counted";
    // With false the transfer folder is not kept, so "Logs" is the one entry that may remain.
    ASSERT_TRUE(CacheFolders::clearCaches(caches, false));
    EXPECT_EQ(topLevel(caches), std::vector<std::string>{"Logs"});
    CXLogger::info("after the clearing");
    CXLogger::flush();
    std::string all;
    // All files of the folder are joined, so the search doesn't depend on the name of the
    // session's file.
    for (const auto& entry : fs::directory_iterator(caches + "/Logs")) {
        std::ifstream in(entry.path());
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(all.find("before the clearing"), std::string::npos);
    EXPECT_NE(all.find("after the clearing"), std::string::npos);
    CXLogger::reset();
}

// The library's tiles show video frames kept in Caches: a clearing through the row grabs the
// frame of an item without artwork again, so its tile does not stay grey.
TEST_F(CacheRows, AClearingGrabsTheLibrarysVideoFramesAgain) {
    FixtureSpec fixture;
    fixture.name = "cache-frames";
    fixture.duration = 2;
    // The random part of the name keeps this folder apart from others in Documents.
    const std::string folder = documents + "/Frames-" + UUID().uuidString();
    fs::create_directories(folder);
    fs::copy_file(MediaFixtures::path(fixture), folder + "/clip.mkv");
    auto& store = LocalDBManager::shared();
    // The account comes first because the source is made from it, and the item below then carries
    // the ids of both.
    auto account = store.addFileSourceProvider(FileSourceProviderType::Local, "Documents", documents, std::nullopt);
    ASSERT_TRUE(account.ok());
    auto source = store.addFileSource("Frames", folder, *account, std::nullopt);
    ASSERT_TRUE(source.ok());
    MediaItem item;
    item.path = "/clip.mkv";
    item.realPath = item.path;
    item.fileName = "clip.mkv";
    item.fileSourceID = source->id;
    item.fileSourceProviderID = source->providerId;
    item.fileSourceProviderType = FileSourceProviderType::Local;
    item.type = MediaType::Video;
    ASSERT_TRUE(store.saveNewMediaItem(item, std::nullopt, std::nullopt, true).ok());
    // Asks the thumbnail cache by the item's path; there is a value only once a frame is stored.
    auto frame = [&] { return FFmpegThumbnailManager::shared().cachedThumbnailURL(item.path, std::nullopt); };
    // Any frame already there is removed after the item is saved. The frame found at the end must
    // then come from the clearing.
    fs::remove_all(caches + "/Thumbnails");
    ASSERT_FALSE(frame());

    auto row = std::make_shared<CacheClearCell>();
    row->clearButton->sendActions(UIControlEvents::touchUpInside);
    CXAlert::shared()->confirmAction();
    EXPECT_TRUE(MainLoop::runUntil([&] { return frame().has_value(); }, 60)) << "the frame is grabbed again";
    // The store is shared by the whole process, so the source, its account and the folder are
    // taken out again.
    store.deleteFileSource(source->id);
    store.deleteFileSourceProvider(account->id);
    fs::remove_all(folder);
}

// The app's own manager is what the clearing asks: a paused drive download restored from the
// stored list keeps the transfer folder.
TEST_F(CacheRows, TheDownloadManagersTasksDecideWhetherTheTransferFolderStays) {
    // Without an argument the function asks the shared download manager instead of a list passed
    // in.
    EXPECT_FALSE(CacheFolders::backgroundTransferActive()) << "no downloads";
    auto paused = task(CXBackgroundTaskDriverType::GoogleDrive, DownloadTaskStatus::suspended);
    paused.fileName = "film.mkv";
    paused.startTime = Date::now();
    paused.taskIdentifier = makeDownloadTaskIdentifier();
    // The list must be stored before the new manager is made, since the manager takes its tasks
    // from it.
    saveDownloadTaskInfos({paused});
    CXDataTaskManager::replaceShared(CXDataTaskManager::make({"org.lumora.tests.cache-rows", {}}));
    // Makes sure that the paused task was restored, so that a failure below points to the decision
    // and not to the loading.
    ASSERT_EQ(CXDataTaskManager::shared()->taskInfos().size(), 1u);
    EXPECT_TRUE(CacheFolders::backgroundTransferActive());
}

} // namespace
