// Recording side files through the coordinator's recording queue: a Local tree read in place,
// and a WebDAV share (nginx) copied into Documents/LocalScrapper, hostile names refused.
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Scraper/LocalScrapperDownload.h"
#include "Corvane_iOS/Scraper/LocalScrapperOperations.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFakeDropbox.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// Each test saves one file source, pushes side files through record(), then checks the stored
// rows, the files on disk and the log. Rows and folders are keyed by source.id, because the
// database, the Documents directory and the recording queue are shared by the whole process.
class SideFileRecording : public ::testing::Test {
protected:
    // The folder carries the running test's name, so each test gets its own log directory. The
    // logger is configured before anything is recorded, with the same systemLog object that
    // logText() reads.
    void SetUp() override {
        folder = freshFolder(std::string("recording-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        CXLogger::configure({systemLog, folder + "/logs"});
        store = &LocalDBManager::shared();
    }
    void TearDown() override {
        CXLogger::flush();
        CXLogger::reset();
    }
    // Fills in the fixture's source and stores it as an entity, so its id is in the database
    // before files are recorded under it. The insert runs inside performAndWait on the managed
    // context and has finished when saveContext() is called.
    void addSource(FileSourceProviderType kind) {
        source.name = "S";
        source.path = "/";
        source.providerType = kind;
        store->managedContext()->performAndWait(
            [&] { store->managedContext()->insertNew<FileSourceEntity>()->fill(source); });
        ASSERT_TRUE(store->coreDataStack().saveContext());
    }
    // Records the files one after another on the full scan's recording queue.
    void record(const std::vector<std::pair<std::shared_ptr<FileObject>, std::optional<std::string>>>& files,
                const std::shared_ptr<FileProviderBasic>& provider) {
        // This is the shared queue that the scraper itself uses, not one made for the test.
        // Waiting for it to empty makes record() synchronous, so callers can check rows and files
        // on the next line.
        auto queue = MediaScrapper::shared().localScrapeFileInfoQueue();
        for (const auto& [file, access] : files)
            queue->addOperation(
                std::make_shared<LocalScrapeFileInfoOperation>(file, source, provider, access));
        queue->waitUntilAllOperationsAreFinished();
    }
    std::vector<LocalScrapperFileInfoWithPath> recorded() {
        // Only rows of this test's source are fetched, so the counts in the tests are not affected
        // by other sources in the shared store.
        auto rows = store->fetchLocalScrapperFileInfoWithPaths(source.id, std::nullopt, std::nullopt);
        EXPECT_TRUE(rows.ok());
        // A failed fetch is reported by the EXPECT and then yields an empty list. ASSERT cannot be
        // used here because the function returns a value.
        return rows.ok() ? *rows : std::vector<LocalScrapperFileInfoWithPath>{};
    }
    std::string logText() {
        // Flushing first brings lines that are still pending in the logger into the captured text.
        CXLogger::flush();
        return systemLog->text();
    }

    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    std::string folder;
    // Borrowed from the process-wide instance in SetUp, never freed here.
    LocalDBManager* store = nullptr;
    FileSource source;
};

TEST_F(SideFileRecording, ALocalSideFileIsRecordedInPlaceOnlyWhenItsFileExists) {
    addSource(FileSourceProviderType::Local);
    // The tree lies under Documents in a folder named after the source, which is why the record
    // can hold a path relative to Documents.
    auto tree = CXUtils::documentsDirectory().path() + "/Local-" + source.id.uuidString();
    fs::create_directories(tree + "/Movies");
    std::ofstream(tree + "/Movies/Alien.nfo") << "<movie><title>Alien</title></movie>";
    std::ofstream(tree + "/Movies/Alien-poster.jpg") << "jpg";
    auto nfo = LocalFileObject::make(URL::fileURLWithPath(tree + "/Movies/Alien.nfo", false));
    auto poster = LocalFileObject::make(URL::fileURLWithPath(tree + "/Movies/Alien-poster.jpg", false));
    ASSERT_TRUE(nfo && poster);
    // The poster exists on disk, yet neither of its entries gives a row: one has no access path
    // and the other names a missing file. What counts is the access path passed in, not the
    // FileObject. No provider is needed for files read in place.
    record({{nfo, tree + "/Movies/Alien.nfo"},
            {poster, std::nullopt},                      // no access path
            {poster, tree + "/Movies/Gone-poster.jpg"}}, // points at no file
           nullptr);
    auto rows = recorded();
    ASSERT_EQ(rows.size(), 1u);
    // path and realPath keep the absolute location, while localPath below drops the Documents
    // prefix: <Documents>/Local-<id>/Movies/Alien.nfo is stored as /Local-<id>/Movies/Alien.nfo.
    EXPECT_EQ(rows[0].path, tree + "/Movies/Alien.nfo");
    EXPECT_EQ(rows[0].realPath, tree + "/Movies/Alien.nfo");
    auto info = store->fetchLocalScrapperFileInfo(source.id, tree + "/Movies/Alien.nfo");
    ASSERT_TRUE(info && *info);
    EXPECT_EQ((*info)->localPath,
              std::optional<std::string>("/Local-" + source.id.uuidString() + "/Movies/Alien.nfo"));
    EXPECT_FALSE((*info)->hasMatched);
    EXPECT_EQ((*info)->fileType, LocalInfoFileType::nfo);
    EXPECT_FALSE(
        fs::exists(CXUtils::documentsDirectory().path() + "/LocalScrapper/" + source.id.uuidString()))
        << "a file on the device is not copied";
}

TEST_F(SideFileRecording, AShareFileIsCopiedOnceAndAHostileNameIsRefused) {
    Peers::requireNginx();
    addSource(FileSourceProviderType::WebDAV);
    auto shareName = "share-" + source.id.uuidString();
    // The same folder is seen from two sides: the test writes to it on disk, and the provider
    // reads it through the base URL built below from the publish directory's name and the share
    // name.
    auto served = fs::path(Peers::publishDirectory()) / shareName;
    fs::create_directories(served / "Movies");
    std::ofstream(served / "Movies/Alien.nfo") << "<movie><title>Alien</title></movie>";
    std::ofstream(served / "Movies/Alien-poster.jpg") << "jpeg bytes";
    auto base = Peers::nginxAuthURL() + "/" + fs::path(Peers::publishDirectory()).filename().string() + "/" +
                shareName;
    auto provider =
        WebDAVFileProvider::make(*URL::string(base), URLCredential(Peers::davUser(), Peers::davPassword()));
    ASSERT_TRUE(provider);
    // Builds the listing entry by hand, so path and name can disagree or contain climbing steps.
    auto listed = [](const std::string& path, const std::string& name) {
        auto file = std::make_shared<FileObject>(std::nullopt, name, path);
        file->setType(URLFileResourceType::regular);
        file->setRealPath(path);
        return file;
    };
    auto nfo = listed("/Movies/Alien.nfo", "Alien.nfo");
    // Two good files, then three that must leave no row. The third entry climbs through its path;
    // the fourth has a harmless path but a climbing name, so both values have to be checked. The
    // last is well formed but was never written to the share, so its copy fails.
    record({{nfo, std::nullopt},
            {listed("/Movies/Alien-poster.jpg", "Alien-poster.jpg"), std::nullopt},
            {listed("/Movies/../../../../escape-poster.jpg", "escape-poster.jpg"), std::nullopt},
            {listed("/Movies/x.nfo", "../x.nfo"), std::nullopt},
            {listed("/Movies/Missing.nfo", "Missing.nfo"), std::nullopt}},
           provider);

    const auto copies = CXUtils::documentsDirectory().path() + "/LocalScrapper/" + source.id.uuidString();
    EXPECT_EQ(readText(copies + "/Movies/Alien.nfo"), "<movie><title>Alien</title></movie>");
    EXPECT_EQ(readText(copies + "/Movies/Alien-poster.jpg"), "jpeg bytes");
    auto rows = recorded();
    // A set makes the comparison independent of row order. It would also merge duplicate rows,
    // which the size check after the second recording would show.
    std::set<std::string> paths;
    for (const auto& row : rows)
        paths.insert(row.path);
    EXPECT_EQ(paths, (std::set<std::string>{"/Movies/Alien.nfo", "/Movies/Alien-poster.jpg"}))
        << "refused names and a failed copy leave no record";
    auto info = store->fetchLocalScrapperFileInfo(source.id, "/Movies/Alien.nfo");
    ASSERT_TRUE(info && *info);
    // localPath points at the copy, relative to Documents, while realPath stays the path on the
    // share.
    EXPECT_EQ((*info)->localPath,
              std::optional<std::string>("/LocalScrapper/" + source.id.uuidString() + "/Movies/Alien.nfo"));
    EXPECT_EQ((*info)->realPath, std::optional<std::string>("/Movies/Alien.nfo"));
    EXPECT_TRUE(logText().find("[LocalScrapper] Side file refused") != std::string::npos) << logText();
    for (const auto& entry : fs::recursive_directory_iterator(CXUtils::documentsDirectory().path()))
        EXPECT_EQ(entry.path().filename().string().find("escape"), std::string::npos) << entry.path();

    // Recorded already: not copied again, one info line names the record.
    std::ofstream(served / "Movies/Alien.nfo") << "changed";
    // The served file now reads "changed", so a second download would show in the copy. The row
    // count stays at 2, and the log must name the id read from the first recording, which proves
    // the old row was found and not replaced.
    record({{nfo, std::nullopt}}, provider);
    EXPECT_EQ(recorded().size(), 2u);
    EXPECT_TRUE(logText().find("LocalScrapperFileInfo already existed " + (*info)->id.uuidString()) !=
                std::string::npos);
    EXPECT_EQ(readText(copies + "/Movies/Alien.nfo"), "<movie><title>Alien</title></movie>");
}

TEST_F(SideFileRecording, ADriveFileIsFetchedThroughItsLinkOnce) {
    // The certificate authority has to be trusted before the provider's first request to the
    // fakes.
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    DriveFake api, content;
    ASSERT_TRUE(api.ready() && content.ready());
    // The provider is pointed at the two fakes through process-wide defaults, set before it is
    // made and removed at the end of the test.
    UserDefaults::standard()->set(api.baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
    UserDefaults::standard()->set(content.baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);
    DropboxFakeAPI drive(api, content, "dropbox-token");
    drive.addFolder("/Films");
    drive.addFile("/Films/Heat.nfo", "<movie><title>Heat</title></movie>");
    auto provider = DropboxFileProvider::make(URLCredential(std::string(), std::string("dropbox-token")));
    addSource(FileSourceProviderType::Dropbox);
    // The side file as the drive lists it (off the main queue, as a walk gets it).
    auto listing = Task<std::vector<std::shared_ptr<FileObject>>>::detached([&] {
        // Turns the callback into a return value for the task. The callback's second argument is
        // dropped, so a listing that brings no files is noticed by the size check below.
        return awaitCompletion<std::vector<std::shared_ptr<FileObject>>>(
            [&](std::function<void(std::vector<std::shared_ptr<FileObject>>)> resume) {
                provider->contentsOfDirectory("/Films",
                                              [resume](auto files, auto) { resume(std::move(files)); });
            });
    });
    ASSERT_TRUE(listing.waitFor(60));
    auto files = listing.value();
    ASSERT_EQ(files.size(), 1u);
    record({{files[0], std::nullopt}}, provider);

    // The drive lists no real path: the copy's folder follows the listed path instead, so
    // same-named files of two folders never share a copy.
    EXPECT_EQ(files[0]->realPath(), "");
    const auto copy =
        CXUtils::documentsDirectory().path() + "/LocalScrapper/" + source.id.uuidString() + "/Films/Heat.nfo";
    // The path helper is asked directly and must agree with where the operation put the file:
    // /Films/Heat.nfo ends up as <copies>/Films/Heat.nfo.
    EXPECT_EQ(localScrapperCopyPath(source.id, files[0]->path(), files[0]->name()),
              std::optional<std::string>(copy));
    EXPECT_EQ(readText(copy), "<movie><title>Heat</title></movie>");
    auto info = store->fetchLocalScrapperFileInfo(source.id, files[0]->path());
    ASSERT_TRUE(info && *info);
    EXPECT_EQ((*info)->localPath, std::optional<std::string>(relativePathToDocuments(copy)));
    // The drive's own identifier is kept in the record beside the path.
    EXPECT_EQ((*info)->cloudDriveFileID, files[0]->resourceIdentifier());
    EXPECT_EQ((*info)->fileSourceProviderType, FileSourceProviderType::Dropbox);
    // Counts the download requests seen by the api fake, recognised by a path that starts with
    // /media. It reads the request list anew on each call, so it serves before and after the
    // second recording.
    auto fetches = [&] {
        size_t n = 0;
        for (const auto& request : api.requests())
            n += request.path.starts_with("/media");
        return n;
    };
    EXPECT_EQ(fetches(), 1u) << "fetched through its temporary link";
    // Taken as a baseline: the check after the second recording asks only that no link request was
    // added, whatever number the first one needed.
    const auto links = api.requests("/2/files/get_temporary_link").size();

    // Recorded already: no second link or fetch.
    record({{files[0], std::nullopt}}, provider);
    EXPECT_EQ(api.requests("/2/files/get_temporary_link").size(), links);
    EXPECT_EQ(fetches(), 1u);
    EXPECT_EQ(recorded().size(), 1u);
    UserDefaults::standard()->removeObject(DropboxFileProvider::apiHostSettingKey);
    UserDefaults::standard()->removeObject(DropboxFileProvider::contentHostSettingKey);
}

} // namespace
