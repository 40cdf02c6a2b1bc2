// The server as a file tree against the loopback fake: listings, the probe and the video walk
// of the library scan, and the file objects read from item dictionaries.
#include "ArdoFileProvider/MediaServer/MediaServerFileObject.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "tests/support/MediaServerFake.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using nlohmann::json;
using MSP = MediaServerFileProvider;
using State = MediaServerFake::State;

namespace {

constexpr auto kWait = 60s;

std::shared_ptr<MSP> client(const std::string& base) {
    return MSP::make(*URL::string(base), std::nullopt, "Lumora_iOS", "iPhone", "dev-1", "2.3", "tok-1", "u1");
}

int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

struct Listing {
    std::vector<std::shared_ptr<FileObject>> files;
    std::optional<NSError> error;
};

Listing list(MSP& provider, const std::string& path) {
    std::promise<Listing> done;
    provider.contentsOfDirectory(path, [&done](auto files, auto error) { done.set_value({files, error}); });
    auto future = done.get_future();
    if (future.wait_for(kWait) != std::future_status::ready) return {{}, NSError("timed out", 0)};
    return future.get();
}

// One walk: what it found and how it ended; calls of the completion are counted.
struct WalkRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> found;
    int completions = 0;
    std::optional<NSError> error;
    std::shared_ptr<Progress> progress;

    void start(MSP& provider, const std::string& folder) {
        progress = provider.searchVideos(
            folder, std::nullopt,
            [this](std::shared_ptr<FileObject> file) {
                EXPECT_TRUE(file->isVideo()) << file->name();
                std::lock_guard lock(mutex);
                found.push_back(file->resourceIdentifier().value_or("?"));
            },
            [this](std::optional<NSError> e) {
                std::lock_guard lock(mutex);
                ++completions;
                error = e;
                changed.notify_all();
            });
    }
    bool waitEnd() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWait, [this] { return completions > 0; });
    }
    std::set<std::string> foundSet() {
        std::lock_guard lock(mutex);
        return {found.begin(), found.end()};
    }
};

template <class Condition> bool waitUntil(Condition condition) {
    auto end = std::chrono::steady_clock::now() + kWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

class FileTree : public MediaServerFakeTest {
protected:
    MediaServerFake fake;
    std::shared_ptr<MSP> provider;
    void SetUp() override {
        watch(fake);
        ASSERT_TRUE(fake.ready());
        fake.addUser({"ann", "secret", "u1", "tok-1"});
        provider = client(fake.baseURL());
    }
};

TEST(MediaServerFileObject, ReadsTheItemDictionary) {
    auto base = *URL::string("http://127.0.0.1:8096/emby/");
    EXPECT_FALSE(MediaServerFileObject::make({{"Id", "1"}}, base));
    EXPECT_FALSE(MediaServerFileObject::make({{"Name", "n"}}, base));
    EXPECT_FALSE(MediaServerFileObject::make({{"Name", "n"}, {"Id", 7}}, base));

    auto bare = MediaServerFileObject::make({{"Name", "Film"}, {"Id", "1"}}, base);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->type(), URLFileResourceType::regular);
    EXPECT_EQ(bare->path(), "");
    EXPECT_EQ(bare->size(), -1);
    EXPECT_FALSE(bare->creationDate());
    EXPECT_FALSE(bare->modifiedDate());
    EXPECT_FALSE(bare->isVideo());
    EXPECT_TRUE(bare->isFromCloudDrive());
    EXPECT_EQ(bare->resourceIdentifier(), "1");

    auto full = MediaServerFileObject::make({{"Name", "Film"},
                                             {"Id", "a b/c"},
                                             {"Path", "/media/Film.mkv"},
                                             {"IsFolder", false},
                                             {"DateCreated", "2024-05-01T10:00:00Z"},
                                             {"Size", 123456789012},
                                             {"MediaType", "VIDEO"},
                                             {"ParentId", "lib"},
                                             {"Width", 1920},
                                             {"Height", 1080},
                                             {"RunTimeTicks", 71234567890},
                                             {"ImageTags", {{"Primary", "t&g=1"}}}},
                                            base);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->path(), "/media/Film.mkv");
    EXPECT_EQ(full->size(), 123456789012);
    ASSERT_TRUE(full->creationDate());
    EXPECT_EQ(full->modifiedDate(), full->creationDate()) << "no DateModified: the creation date";
    EXPECT_TRUE(full->isVideo());
    EXPECT_EQ(full->parent(), "lib");
    EXPECT_EQ(full->videoWidth(), 1920);
    EXPECT_EQ(full->videoHeight(), 1080);
    EXPECT_EQ(full->videoDuration(), 7123);
    // The server's id and tag cannot change the link's path or add a query item.
    EXPECT_EQ(full->thumbnailLink(), "http://127.0.0.1:8096/emby/Items/a%20b%2Fc/Images/Primary?tag=t%26g%3D1");

    auto folder = MediaServerFileObject::make({{"Name", "Films"}, {"Id", "f"}, {"IsFolder", true},
                                               {"MediaType", "Video"}, {"DateModified", "not a date"}},
                                              base);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory());
    EXPECT_FALSE(folder->modifiedDate());
}

TEST_F(FileTree, RootAndFoldersListAsFileObjects) {
    fake.edit([](State& state) {
        state.mediaFolders = {{{"Name", "Movies"}, {"Id", "lib-1"}, {"IsFolder", true}},
                              {{"Name", "Secret"}, {"Id", "lib-2"}, {"IsFolder", true}, {"IsHidden", true}},
                              {{"Id", "no-name"}}};
        state.items = {{{"Name", "Film.mkv"}, {"Id", "i1"}, {"ParentId", "/x"}, {"MediaType", "Video"}},
                       {{"Name", "Extras"}, {"Id", "i2"}, {"ParentId", "/x"}, {"IsFolder", true}}};
    });
    for (const char* root : {"", "/"}) {
        auto listed = list(*provider, root);
        EXPECT_FALSE(listed.error);
        ASSERT_EQ(listed.files.size(), 1u) << root;
        EXPECT_TRUE(dynamic_cast<MediaServerFileObject*>(listed.files[0].get()));
        EXPECT_EQ(listed.files[0]->resourceIdentifier(), "lib-1");
        EXPECT_TRUE(listed.files[0]->isDirectory());
    }
    auto roots = fake.requests("Library/MediaFolders");
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].rawQuery, "IsHidden=false");
    EXPECT_EQ(roots[0].header("Content-Type"), "application/json;charset=utf-8");

    auto children = list(*provider, "/x");
    EXPECT_FALSE(children.error);
    ASSERT_EQ(children.files.size(), 2u);
    EXPECT_EQ(children.files[0]->name(), "Film.mkv");
    EXPECT_TRUE(children.files[0]->isVideo());
    EXPECT_TRUE(children.files[1]->isDirectory());
    auto asked = fake.requests("Items").back().queryItems();
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{
                         {"ParentId", "/x"}, {"Fields", "DateCreated,DateModified,Size,Width,Height,RunTimeTicks,ParentId,Path"}}));
    EXPECT_EQ(fake.requests("Items").back().header("Content-Type"), "application/json");
}

TEST_F(FileTree, RefusedOrUnreadableListingsAreErrors) {
    fake.injectNext("Library/MediaFolders", MediaServerFake::Answer::text("Forbidden", 403));
    auto refused = list(*provider, "/");
    EXPECT_TRUE(refused.files.empty());
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain, MediaServerHTTPErrorDomain);
    EXPECT_EQ(refused.error->code, 403);

    fake.injectNext("Items", MediaServerFake::Answer::text("<html>", 200));
    auto garbled = list(*provider, "lib");
    EXPECT_TRUE(garbled.files.empty());
    EXPECT_TRUE(garbled.error) << "an unreadable answer is no empty folder";
}

TEST_F(FileTree, ProbeTellsReachableFromUnreachable) {
    struct Probe {
        bool reachable;
        std::optional<NSError> error;
    };
    auto probe = [](MSP& p) {
        std::promise<Probe> done;
        p.isReachable([&done](bool reachable, auto error) { done.set_value({reachable, error}); });
        auto future = done.get_future();
        EXPECT_EQ(future.wait_for(kWait), std::future_status::ready);
        return future.get();
    };
    auto up = probe(*provider);
    EXPECT_TRUE(up.reachable);
    EXPECT_FALSE(up.error);
    // The row refuses identity headers, so a signed-in client's probe shows it sent none.
    ASSERT_EQ(fake.requests("Users/Public").size(), 1u);

    auto down = client("http://127.0.0.1:" + std::to_string(closedPort()) + "/emby");
    auto gone = probe(*down);
    EXPECT_FALSE(gone.reachable);
    EXPECT_TRUE(gone.error);

    fake.injectNext("Users/Public", MediaServerFake::Answer::text("starting", 503));
    EXPECT_FALSE(probe(*provider).reachable);
}

// A library folder "lib" of `videos` videos (by media type), spread over subfolders, plus the
// items a walk must pass over; returns the ids the walk must find.
std::set<std::string> walkLibrary(MediaServerFake& fake, int videos) {
    std::set<std::string> expected;
    fake.edit([&](State& state) {
        state.items.push_back({{"Name", "Season 1"}, {"Id", "sub"}, {"ParentId", "lib"}, {"IsFolder", true}});
        for (int i = 0; i < videos; ++i) {
            std::string id = "v" + std::to_string(i);
            state.items.push_back({{"Name", id}, {"Id", id}, {"ParentId", i % 3 ? "lib" : "sub"},
                                   {"MediaType", "Video"}, {"Path", "/m/" + id + ".bin"}});
            expected.insert(id);
        }
        // Videos only by their extension, and what only looks like one.
        state.items.push_back({{"Name", "Movie.MKV"}, {"Id", "ext"}, {"ParentId", "sub"}, {"Path", "/m/Movie.MKV"}});
        state.items.push_back({{"Name", "types.d.ts"}, {"Id", "dts"}, {"ParentId", "sub"}, {"Path", "/src/types.d.ts"}});
        state.items.push_back({{"Name", "Box.mkv"}, {"Id", "dir"}, {"ParentId", "sub"}, {"IsFolder", true},
                               {"Path", "/m/Box.mkv"}});
        state.items.push_back({{"Name", "notes.txt"}, {"Id", "txt"}, {"ParentId", "lib"}, {"Path", "/m/notes.txt"}});
        state.items.push_back({{"Id", "nameless"}, {"ParentId", "lib"}, {"MediaType", "Video"}});
        state.items.push_back({{"Name", "idless"}, {"ParentId", "lib"}, {"MediaType", "Video"}});
        state.items.push_back({{"Name", "Other"}, {"Id", "other-v"}, {"ParentId", "other"}, {"MediaType", "Video"}});
    });
    expected.insert("ext");
    return expected;
}

TEST_F(FileTree, WalkFindsEveryVideoOfAManyPageFolderOnce) {
    // 1,993 videos and 7 other items: exactly two full pages, then an empty third.
    auto expected = walkLibrary(fake, 1993);
    WalkRecord walk;
    walk.start(*provider, "lib");
    ASSERT_TRUE(walk.waitEnd());
    EXPECT_FALSE(walk.error);
    EXPECT_EQ(walk.found.size(), expected.size()) << "each video once";
    EXPECT_EQ(walk.foundSet(), expected);
    auto pages = fake.requests("Items");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].queryItems()[4], (std::pair<std::string, std::string>{"StartIndex", "2000"}));
    EXPECT_EQ(pages[0].queryItems(), (std::vector<std::pair<std::string, std::string>>{
                                         {"ParentId", "lib"},
                                         {"Fields", "DateCreated,DateModified,Size,Width,Height,RunTimeTicks,ParentId,Path"},
                                         {"Recursive", "true"},
                                         {"MediaTypes", "Video"},
                                         {"StartIndex", "0"},
                                         {"Limit", "1000"}}));
    // The progress counted the finds and finished with the walk.
    EXPECT_EQ(walk.progress->completedUnitCount(), static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(walk.progress->isFinished());
    EXPECT_TRUE(waitUntil([&] { return !provider->isSearchVideo(); }));
    EXPECT_EQ(walk.completions, 1);
}

TEST_F(FileTree, FailedPagesFailTheWalksCompletion) {
    auto expected = walkLibrary(fake, 2500);
    fake.edit([](State& state) { state.walkPageAnswers[1000] = MediaServerFake::Answer::text("overloaded", 500); });
    WalkRecord walk;
    walk.start(*provider, "lib");
    ASSERT_TRUE(walk.waitEnd());
    ASSERT_TRUE(walk.error) << "a scan of a refusing server is not complete";
    EXPECT_EQ(walk.error->code, 500);
    EXPECT_FALSE(walk.found.empty()) << "the first page's videos still arrive";
    EXPECT_LT(walk.found.size(), expected.size());
    EXPECT_EQ(walk.completions, 1);

    fake.edit([](State& state) { state.walkPageAnswers.clear(); });
    fake.injectNext("Items", MediaServerFake::Answer::dropped());
    WalkRecord offline;
    offline.start(*provider, "lib");
    ASSERT_TRUE(offline.waitEnd());
    EXPECT_TRUE(offline.error);
    EXPECT_TRUE(offline.found.empty());
}

// The page-0 answer of "lib", held by the fake until released.
MediaServerFake::Answer stalledFirstPage(MediaServerFake& fake) {
    json page{{"Items", json::array()}};
    fake.edit([&](State& state) {
        // As the server pages a recursive query: everything below, in the library's order.
        std::set<std::string> parents{"lib"};
        for (const auto& item : state.items) {
            if (!parents.count(item.value("ParentId", "")) || page["Items"].size() == 1000) continue;
            page["Items"].push_back(item);
            if (item.value("IsFolder", false)) parents.insert(item.value("Id", ""));
        }
    });
    auto answer = MediaServerFake::Answer::json(page);
    answer.stall = true;
    return answer;
}

TEST_F(FileTree, StoppingEndsTheWalkAfterThePagesUnderWay) {
    walkLibrary(fake, 2500);
    auto held = stalledFirstPage(fake);
    fake.edit([&](State& state) { state.walkPageAnswers[0] = held; });
    WalkRecord walk;
    walk.start(*provider, "lib");
    ASSERT_TRUE(waitUntil([&] { return fake.requests("Items").size() == 1; }));
    EXPECT_TRUE(provider->isSearchVideo());
    provider->stopSearchingVideos();
    fake.releaseStalled();
    ASSERT_TRUE(walk.waitEnd());
    EXPECT_EQ(walk.found.size(), 1000u - 1) << "the page under way is still read";
    EXPECT_EQ(fake.requests("Items").size(), 1u) << "no page after the stop";
    EXPECT_EQ(walk.completions, 1);
}

TEST_F(FileTree, TwoWalksOnOneClientNeverCutEachOtherShort) {
    auto expected = walkLibrary(fake, 1500);
    auto held = stalledFirstPage(fake);
    fake.edit([&](State& state) { state.walkPageAnswers[0] = held; });
    WalkRecord slow, quick;
    slow.start(*provider, "lib");
    ASSERT_TRUE(waitUntil([&] { return fake.requests("Items").size() == 1; }));
    // The other folder's walk starts at index 0 too: give it its own answer.
    fake.edit([](State& state) { state.walkPageAnswers.clear(); });
    quick.start(*provider, "other");
    ASSERT_TRUE(quick.waitEnd());
    EXPECT_EQ(quick.foundSet(), (std::set<std::string>{"other-v"}));
    EXPECT_TRUE(provider->isSearchVideo()) << "the slow walk still runs";
    fake.releaseStalled();
    ASSERT_TRUE(slow.waitEnd());
    EXPECT_FALSE(slow.error);
    EXPECT_EQ(slow.foundSet(), expected);
    EXPECT_EQ(slow.completions, 1);

    // Cancelling one walk's progress stops that walk alone.
    fake.holdStalled();
    fake.edit([&](State& state) { state.walkPageAnswers[0] = held; });
    size_t before = fake.requests("Items").size();
    WalkRecord cancelled, kept;
    cancelled.start(*provider, "lib");
    ASSERT_TRUE(waitUntil([&] { return fake.requests("Items").size() == before + 1; }));
    fake.edit([](State& state) { state.walkPageAnswers.clear(); });
    cancelled.progress->cancel();
    kept.start(*provider, "lib");
    fake.releaseStalled();
    ASSERT_TRUE(cancelled.waitEnd());
    ASSERT_TRUE(kept.waitEnd());
    EXPECT_EQ(kept.foundSet(), expected);
    EXPECT_LT(cancelled.found.size(), expected.size());
}

} // namespace
