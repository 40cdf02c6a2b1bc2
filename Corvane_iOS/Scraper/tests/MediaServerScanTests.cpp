// The library scan of a media-server folder: the real client against the loopback fake, handed
// to the scanner as the source's provider and walked through the provider interface alone.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Scraper/tests/LibraryScanTestSupport.h"
#include "tests/support/MediaServerFake.h"

namespace {

class MediaServerScan : public LibraryScanTest {
protected:
    MediaServerFake fake;
    std::shared_ptr<MediaServerFileProvider> client;

    void SetUp() override {
        LibraryScanTest::SetUp();
        ASSERT_TRUE(fake.ready());
        fake.addUser({"ann", "secret", "u1", "tok-1"});
        client = MediaServerFileProvider::make(*URL::string(fake.baseURL()), std::nullopt, "Lumora_iOS", "iPhone",
                                               "dev-1", "2.3", "tok-1", "u1");
        fake.edit([](MediaServerFake::State& state) {
            state.items = {
                {{"Name", "Heat.1995.mkv"}, {"Id", "h"}, {"ParentId", "lib"}, {"MediaType", "Video"},
                 {"Path", "/media/Heat.1995.mkv"}},
                {{"Name", "Dark"}, {"Id", "d"}, {"ParentId", "lib"}, {"IsFolder", true}, {"Path", "/media/Dark"}},
                // A video only by its extension.
                {{"Name", "Dark.S01E03.mkv"}, {"Id", "d3"}, {"ParentId", "d"}, {"Path", "/media/Dark/Dark.S01E03.mkv"}},
                {{"Name", "notes.txt"}, {"Id", "n"}, {"ParentId", "lib"}, {"Path", "/media/notes.txt"}},
            };
        });
    }
    void TearDown() override {
        LibraryScanTest::TearDown();
        fake.reportProtocolFailures();
    }
    // The scanner knows no media-server kind of source: the account is a generic one.
    static FileSource serverSource() {
        FileSourceProvider account(UUID(), "Media server", FileSourceProviderType::otherDrives);
        auto& store = LocalDBManager::shared();
        bool ok = false;
        store.managedContext()->performAndWait([&] {
            store.managedContext()->insertNew<FileSourceProviderEntity>()->fill(account);
            ok = store.coreDataStack().saveContext();
        });
        EXPECT_TRUE(ok);
        auto made = store.addFileSource("Films", "lib", account, std::nullopt);
        EXPECT_TRUE(made.ok());
        return *made;
    }
};

TEST_F(MediaServerScan, AServerFolderIsWalkedAndItsNewVideosQueued) {
    auto source = serverSource();
    holdScrapes(true);
    MediaScrapper::shared().startSearchAllMediaFiles(client, source, "lib");
    // The start is posted before the walk is listed: wait for its page to have been asked.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return !fake.requests("Items").empty() && walkDone(source, "lib"); }, kScanWait));
    EXPECT_EQ(count(kScrapperStart), 1);
    auto& scrapper = MediaScrapper::shared();
    EXPECT_EQ(queuedNames(scrapper.movieScrapeQueue()), std::vector<std::string>{"Heat.1995.mkv"});
    EXPECT_EQ(queuedNames(scrapper.tvScrapeQueue()), std::vector<std::string>{"Dark.S01E03.mkv"});
    EXPECT_EQ(fake.requests("Items").size(), 1u);
    holdScrapes(false);
    ASSERT_TRUE(waitFinished());
    EXPECT_FALSE(client->isSearchVideo());
}

TEST_F(MediaServerScan, ARefusingServerQueuesNothingAndTheScanEnds) {
    auto source = serverSource();
    fake.inject("Items", MediaServerFake::Answer::text("Forbidden", 403));
    MediaScrapper::shared().startSearchAllMediaFiles(client, source, "lib");
    ASSERT_TRUE(waitFinished());
    EXPECT_EQ(MediaScrapper::shared().movieScrapeQueue()->operationCount(), 0);
    EXPECT_EQ(fake.requests("Items").size(), 1u);
    // The walk failed rather than came back empty.
    EXPECT_TRUE(logged("get all media files error from MediaServer"));
}

} // namespace
