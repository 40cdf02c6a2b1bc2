/*
 * Runs the cloud provider against the real "Drive" folder below FileManager's cloud directory and
 * checks each outcome through the provider or directly with std::filesystem. Calls that answer
 * through a callback become plain return values by way of run, list and awaitValue, and an empty
 * optional error means success. The tests share that one folder on disk, so a test that puts items
 * there also has to take them away again.
 */
#include "LocalTestSupport.h"

TEST(CloudFileProvider, ListsTheCloudDriveFolder) {
    auto made = CloudFileProvider::make();
    ASSERT_TRUE(made.ok());
    auto provider = *made;
    std::string drive = FileManager::defaultManager().cloudDirectory() + "/Drive";
    EXPECT_EQ(provider->rootPath(), drive);
    EXPECT_EQ(provider->type(), "iCloudDrive");
    // The iCloud provider is a local provider to every caller that asks.
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalFileProvider>(std::shared_ptr<FileProvider>(provider)));
    EXPECT_TRUE(provider->url("/a.mkv").isFileURL());

    // Surrounding blanks and slashes of a folder path do not matter.
    EXPECT_FALSE(run([&](auto done) { provider->create("Movies", " / ", done); }));
    EXPECT_TRUE(std::filesystem::is_directory(drive + "/Movies"));
    // The blank after the name is dropped as well: the listing below finds "/Movies/clip.mp4".
    EXPECT_FALSE(run(
        [&](auto done) { provider->writeContents("Movies/clip.mp4 ", Data(std::string_view("v")), done); }));
    auto [files, error] = list(*provider, " /Movies/ ");
    ASSERT_FALSE(error);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->path(), "/Movies/clip.mp4");
    EXPECT_TRUE(files[0]->isVideo());

    // A copy has to keep the cloud type and not fall back to the plain local provider.
    auto copy = provider->copy();
    EXPECT_TRUE(std::dynamic_pointer_cast<CloudFileProvider>(copy));
    std::filesystem::remove_all(drive + "/Movies");
}

TEST(CloudFileProvider, ShareLinksAreNotAvailable) {
    auto provider = *CloudFileProvider::make();
    auto answer = awaitValue<std::pair<std::optional<URL>, std::optional<NSError>>>([&](auto done) {
        provider->shareLink("/a.mkv", [done](auto url, auto error) { done({url, error}); });
    });
    EXPECT_FALSE(answer.first);
    ASSERT_TRUE(answer.second);
    EXPECT_EQ(answer.second->code, NSFeatureUnsupportedError);
}

TEST(CloudFileProvider, ChangesAndWatchesItsFolder) {
    auto provider = *CloudFileProvider::make();
    std::string drive = provider->rootPath();
    std::filesystem::create_directories(drive + "/Inbox");
    std::atomic<int> changes{0};
    provider->registerPath("/Inbox/", [&] { ++changes; });
    // Registered as "/Inbox/" and asked for as "Inbox" here and "/Inbox" at the end: all three
    // spellings must name one registration.
    ASSERT_TRUE(provider->isRegistered("Inbox"));

    EXPECT_FALSE(
        run([&](auto done) { provider->writeContents("/Inbox/a.mkv", Data(std::string_view("a")), done); }));
    // The report of a change arrives some time after the write has completed, so the main loop
    // runs until the counter rises. The test asks for at least one report, not for an exact
    // number.
    EXPECT_TRUE(MainLoop::runUntil([&] { return changes.load() > 0; }, 10));
    EXPECT_FALSE(run([&](auto done) { provider->moveItem("/Inbox/a.mkv", "/Inbox/b.mkv", done); }));
    EXPECT_FALSE(run([&](auto done) { provider->copyItem("/Inbox/b.mkv", "/c.mkv", done); }));
    EXPECT_TRUE(std::filesystem::exists(drive + "/Inbox/b.mkv"));
    EXPECT_TRUE(std::filesystem::exists(drive + "/c.mkv"));
    EXPECT_FALSE(run([&](auto done) { provider->removeItem("/Inbox", done); }));
    EXPECT_FALSE(run([&](auto done) { provider->removeItem("c.mkv ", done); }));
    EXPECT_FALSE(std::filesystem::exists(drive + "/Inbox"));
    EXPECT_FALSE(std::filesystem::exists(drive + "/c.mkv"));
    provider->unregister("Inbox");
    EXPECT_FALSE(provider->isRegistered("/Inbox"));
}
