#include "ArdoFileProvider/Local/LocalFileMonitor.h"
#include "LocalTestSupport.h"

#include <thread>

namespace {
// Makes a change while a watcher of its own looks at `path`, and returns once that watcher
// has been told: a monitor still alive would have seen the change by then too.
void expectNoCallAfter(const std::string& path, const std::function<void()>& change) {
    auto seen = std::make_shared<std::atomic<bool>>(false);
    auto witness = LocalFileMonitor::make(path, [seen] { *seen = true; });
    ASSERT_TRUE(witness.ok());
    change();
    EXPECT_TRUE(MainLoop::runUntil([&] { return seen->load(); }, 10));
    witness->reset();
}
} // namespace

TEST_F(LocalFolderTest, SearchesByPredicate) {
    writeFile("/Show/S01/Show.S01E01.mkv", "aaaa");
    writeFile("/Show/S01/Show.S01E02.mkv", "aa");
    writeFile("/Show/show.nfo");
    writeFile("/Other.mkv");
    auto query = FilePredicate::format("name ENDSWITH[c] '.MKV' AND fileSize >= 2");
    ASSERT_TRUE(query.ok());
    std::vector<std::string> found;
    auto result = awaitValue<Listing>([&](auto done) {
        provider->searchFiles(
            "/Show", true, *query, [&](auto f) { found.push_back(f->path()); },
            [done](auto files, auto error) {
                done({files, error});
            });
    });
    ASSERT_FALSE(result.second);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"/Show/S01/Show.S01E01.mkv", "/Show/S01/Show.S01E02.mkv"}));

    auto shallow = awaitValue<Listing>([&](auto done) {
        provider->searchFiles("/", false, std::string("oth"), nullptr, [done](auto f, auto e) {
            done({f, e});
        });
    });
    EXPECT_EQ(names(shallow.first), (std::vector<std::string>{"Other.mkv"}));

    auto missing = awaitValue<Listing>([&](auto done) {
        provider->searchFiles("/none", true, *query, nullptr, [done](auto f, auto e) { done({f, e}); });
    });
    EXPECT_TRUE(missing.second);
}

TEST_F(LocalFolderTest, VideoSearchReportsLibraryFilesAndSkipsHidden) {
    writeFile("/Movies/Film/Film.mkv");
    writeFile("/Movies/Film/Film.nfo");
    writeFile("/Movies/Film/Film-fanart.jpg");
    writeFile("/Movies/Film/Film.srt");
    writeFile("/Movies/Film/readme.txt");
    writeFile("/Movies/.trash/Old.mkv");
    writeFile("/Movies/.hidden.mp4");
    std::vector<std::string> found;
    std::mutex mutex;
    auto error = awaitValue<std::optional<NSError>>([&](auto done) {
        provider->searchVideos(
            "/Movies", std::nullopt,
            [&](auto f) {
                std::lock_guard lock(mutex);
                found.push_back(f->path());
            },
            [done](auto e) { done(e); });
    });
    EXPECT_FALSE(error);
    EXPECT_FALSE(provider->isSearchVideo());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"/Movies/Film/Film-fanart.jpg", "/Movies/Film/Film.mkv",
                                               "/Movies/Film/Film.nfo"}));
}

TEST_F(LocalFolderTest, VideoSearchStops) {
    for (int i = 0; i < 200; ++i)
        writeFile("/many/v" + std::to_string(i) + ".mkv");
    std::atomic<int> seen{0};
    auto error = awaitValue<std::optional<NSError>>([&](auto done) {
        provider->searchVideos(
            "/many", std::nullopt,
            [&](auto) {
                if (++seen == 5) provider->stopSearchingVideos();
            },
            [done](auto e) { done(e); });
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSUserCancelledError);
    EXPECT_EQ(seen.load(), 5);
    EXPECT_FALSE(provider->isSearchVideo());
}

TEST_F(LocalFolderTest, MonitorsAFolder) {
    std::filesystem::create_directories(root + "/watched");
    std::atomic<int> calls{0}, running{0};
    provider->registerPath("/watched", [&] {
        ++running;
        ++calls;
        --running;
    });
    EXPECT_TRUE(provider->isRegistered("/watched"));
    EXPECT_FALSE(provider->isRegistered("/other"));

    writeFile("/watched/new.mkv");
    EXPECT_TRUE(MainLoop::runUntil([&] { return calls.load() > 0; }, 10));
    int before = calls.load();
    std::filesystem::rename(root + "/watched/new.mkv", root + "/watched/renamed.mkv");
    EXPECT_TRUE(MainLoop::runUntil([&] { return calls.load() > before; }, 10));

    provider->unregister("/watched");
    EXPECT_FALSE(provider->isRegistered("/watched"));
    // A call under way at the stop ends; none starts after it. A second watcher on the same
    // folder shows when the next change has been seen.
    EXPECT_TRUE(MainLoop::runUntil([&] { return running.load() == 0; }, 10));
    int stopped = calls.load();
    expectNoCallAfter(root + "/watched", [&] { writeFile("/watched/after.mkv"); });
    EXPECT_EQ(calls.load(), stopped);
}

TEST_F(LocalFolderTest, MonitorOfMissingItemIsNotRegistered) {
    provider->registerPath("/nowhere", [] {});
    EXPECT_FALSE(provider->isRegistered("/nowhere"));
    auto made = LocalFileMonitor::make(root + "/nowhere", [] {});
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code, NSFileNoSuchFileError);
}

TEST_F(LocalFolderTest, MonitorsAFile) {
    writeFile("/file.txt", "a");
    std::atomic<int> calls{0}, running{0};
    provider->registerPath("file.txt", [&] {
        ++running;
        ++calls;
        --running;
    });
    EXPECT_TRUE(provider->isRegistered("/file.txt"));
    writeFile("/file.txt", "changed");
    EXPECT_TRUE(MainLoop::runUntil([&] { return calls.load() > 0; }, 10));
    // Releasing the provider stops its monitors.
    provider.reset();
    EXPECT_TRUE(MainLoop::runUntil([&] { return running.load() == 0; }, 10));
    int stopped = calls.load();
    expectNoCallAfter(root + "/file.txt", [&] { writeFile("/file.txt", "again"); });
    EXPECT_EQ(calls.load(), stopped);
}
