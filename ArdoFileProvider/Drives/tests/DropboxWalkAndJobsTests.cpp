// The Dropbox provider's video walk, batch moves with their job, and the server-side saves.

#include "ArdoFileProvider/Drives/tests/DropboxFixture.h"

#include "Platform/Foundation/UUID.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

using namespace dropbox_test;

// What one walk reports. The mutex guards the names and the count, as the handlers may run on
// another thread than the test; the promise carries the first completion's error, and the count
// reveals any further one.
struct Walk {
    std::mutex mutex;
    std::vector<std::string> found;
    std::promise<std::optional<NSError>> done;
    int completions = 0;
};

// Starts a walk and returns at once. The handlers share ownership of the state, so a late call
// still has something to write to. The provider is taken by reference and not kept, which lets a
// test release it while the walk runs.
std::shared_ptr<Walk> walk(DropboxFileProvider& provider, const std::string& path,
                           std::shared_ptr<Progress>* progress = nullptr) {
    auto state = std::make_shared<Walk>();
    auto started = provider.searchVideos(
        path, std::nullopt,
        [state](std::shared_ptr<FileObject> file) {
            std::lock_guard lock(state->mutex);
            state->found.push_back(file->name());
        },
        [state](std::optional<NSError> error) {
            std::lock_guard lock(state->mutex);
            // A second set_value would throw, so only the first completion sets the promise; later
            // ones just raise the count for the test to see.
            if (++state->completions == 1) state->done.set_value(error);
        });
    if (progress) *progress = started;
    return state;
}

// Call once per walk: a promise gives out its future a single time.
std::optional<NSError> finished(const std::shared_ptr<Walk>& state) {
    auto future = state->done.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return future.get();
}

TEST_F(Dropbox, TheWalkReportsExactlyTheConfirmedVideosNFOsAndArtwork) {
    // Ten entries lie below /Lib, so pages of three take several continue calls and the finds are
    // spread over them.
    drive->setPageSize(3);
    drive->addFolder("/Lib");
    drive->addFolder("/Lib/Show");
    for (const char* name :
         {"a.mkv", "a.nfo", "poster.jpg", "a-fanart.png", "notes.txt", "types.d.ts", ".b.mp4"})
        drive->addFile(std::string("/Lib/") + name, "x");
    drive->addFile("/Lib/Show/e1.mp4", "x");
    drive->addFile("/Lib/Show/gone.mkv", "x");
    // The drive lists it, but no longer confirms it.
    api->route("POST", "/2/files/get_metadata", [&](const DriveFake::Request& r) {
        // Refuses one path and confirms the others. The walk thus has to drop a file that has a
        // video's name and is in the listing.
        if (DropboxFakeAPI::body(r)["path"] == "/Lib/Show/gone.mkv")
            return DriveFake::Response::json(R"({"error":{".tag":"path"}})", 409);
        return DriveFake::Response::json(
            json{{"name", "ok"}, {"path_display", DropboxFakeAPI::body(r)["path"]}}.dump());
    });
    provider->setShowHiddenFiles(true); // hidden items are never finds, whatever this says
    auto state = walk(*provider, "/Lib/");
    EXPECT_FALSE(finished(state));
    // Runs what is still queued before the count is read, so a second completion would show up in
    // it.
    MainLoop::drain();
    std::lock_guard lock(state->mutex);
    auto found = state->found;
    std::sort(found.begin(), found.end());
    // Of the nine files, notes.txt and types.d.ts are no finds by name, although the latter ends
    // in .ts; .b.mp4 is hidden and gone.mkv was refused. Sorting takes the order of the
    // confirmations out of the comparison.
    EXPECT_EQ(found, (std::vector<std::string>{"a-fanart.png", "a.mkv", "a.nfo", "e1.mp4", "poster.jpg"}));
    EXPECT_EQ(state->completions, 1);
    // Five reported files and gone.mkv make six. The files ruled out by name cost no request.
    EXPECT_EQ(api->requests("/2/files/get_metadata").size(), 6u);
    EXPECT_EQ(DropboxFakeAPI::body(api->requests("/2/files/list_folder").front()),
              (json{{"path", "/Lib"}, {"recursive", true}}));
    EXPECT_GE(api->requests("/2/files/list_folder/continue").size(), 2u);
    EXPECT_FALSE(provider->isSearchVideo());
}

// The name is what follows the last slash: "/A/B/b.mkv" gives "b.mkv". The id is passed
// separately, so one item can appear under several paths.
json entry(const std::string& tag, const std::string& id, const std::string& path) {
    return {{".tag", tag}, {"id", id}, {"name", path.substr(path.rfind('/') + 1)}, {"path_display", path}};
}

// Each such page says that more follows, so a walk over these pages has to find its own reason to
// stop.
DriveFake::Response page(json entries, const std::string& cursor) {
    return DriveFake::Response::json(
        json{{"entries", entries}, {"has_more", true}, {"cursor", cursor}}.dump());
}

// The drive walks the tree itself. An answer whose walk comes back through a folder into its own
// subfolder repeats what it listed, with fresh cursors; another hands out a cursor it gave
// before. The walk ends after the first page that brings nothing new or the repeated cursor, and
// reports each video once.
TEST_F(Dropbox, FoldersInsideEachOtherAreWalkedOnce) {
    // Confirms whatever is asked, so the finds depend only on how the walk goes through the pages.
    api->route("POST", "/2/files/get_metadata", [](const DriveFake::Request& r) {
        return DriveFake::Response::json(
            json{{"name", "ok"}, {"path_display", DropboxFakeAPI::body(r)["path"]}}.dump());
    });
    // The last entry has the id of the first at a deeper path: folder A turns up again inside its
    // own subfolder B.
    json first = json::array({entry("folder", "id:A", "/A"), entry("file", "id:a", "/A/a.mkv"),
                              entry("folder", "id:B", "/A/B"), entry("file", "id:b", "/A/B/b.mkv"),
                              entry("folder", "id:A", "/A/B/A")});
    std::vector<DriveFake::Response> looped, recursor;
    std::string deeper = "/A/B/A";
    // Builds twenty pages for each case, far more than the walk may ask for. The looped pages have
    // new paths and new cursors, c2 to c21, but only ids already seen. The recursor pages each
    // bring a new file but hand out c1 again.
    for (int k = 2; k < 22; ++k) {
        looped.push_back(
            page(json::array(
                     {entry("file", "id:a", deeper + "/a.mkv"), entry("folder", "id:B", deeper + "/B"),
                      entry("file", "id:b", deeper + "/B/b.mkv"), entry("folder", "id:A", deeper + "/B/A")}),
                 "c" + std::to_string(k)));
        // Goes one round deeper: "/A/B/A" becomes "/A/B/A/B/A", so no path repeats and only the
        // ids can show that the items are known.
        deeper += "/B/A";
        std::string name = "c" + std::to_string(k) + ".mkv";
        recursor.push_back(page(json::array({entry("file", "id:" + name, "/A/" + name)}), "c1"));
    }
    // In the first case the page after c1 has nothing new, which leaves a.mkv and b.mkv. In the
    // second that page adds c2.mkv, but its cursor is the c1 just used, so the walk ends there
    // with three finds.
    struct Case {
        const char* label;
        std::vector<DriveFake::Response> following;
        std::vector<std::string> found;
    } cases[] = {{"the walk comes back through a folder", looped, {"a.mkv", "b.mkv"}},
                 {"a cursor handed out again", recursor, {"a.mkv", "b.mkv", "c2.mkv"}}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Pages the case before did not ask for go first; every page here is scripted.
        api->removeRoute("POST", "/2/files/list_folder/continue");
        // The counts below are per case, so the requests of the case before must be gone.
        api->clearLog();
        api->script("POST", "/2/files/list_folder", {page(first, "c1")});
        api->script("POST", "/2/files/list_folder/continue", c.following);
        auto state = walk(*provider, "/A");
        EXPECT_FALSE(finished(state));
        MainLoop::drain();
        std::lock_guard lock(state->mutex);
        auto found = state->found;
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
        // Twenty pages were on offer and one was fetched. Without either stopping rule the walk
        // would go on to the next.
        EXPECT_EQ(api->requests("/2/files/list_folder/continue").size(), 1u);
        EXPECT_EQ(api->requests("/2/files/get_metadata").size(), c.found.size())
            << "each find confirmed once";
        EXPECT_FALSE(provider->isSearchVideo());
    }
}

// Pages of one put a.mkv on the first page and the bad answer in place of the second. The find
// made before the failure is still reported, and the search flag must be down afterwards so that
// the provider does not look busy.
TEST_F(Dropbox, AWalkWithAnUnreadablePageEndsOnceWithItsError) {
    drive->setPageSize(1);
    drive->addFile("/a.mkv", "x");
    drive->addFile("/b.mkv", "x");
    struct Case {
        const char* name;
        DriveFake::Response answer;
    } cases[] = {{"not JSON", DriveFake::Response::text("<html>oops</html>")},
                 {"expired", DriveFake::Response::json(R"({"error":{".tag":"expired_access_token"}})", 401)},
                 {"dropped", DriveFake::Response::dropped()}};
    for (auto& c : cases) {
        api->script("POST", "/2/files/list_folder/continue", {c.answer});
        auto state = walk(*provider, "");
        EXPECT_TRUE(finished(state)) << c.name;
        MainLoop::drain();
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->completions, 1) << c.name;
        EXPECT_EQ(state->found, (std::vector<std::string>{"a.mkv"})) << c.name;
        EXPECT_FALSE(provider->isSearchVideo()) << c.name;
    }
}

TEST_F(Dropbox, AStoppedWalkSendsNoFurtherPageAndCompletesOnce) {
    drive->setPageSize(1);
    for (int i = 0; i < 5; ++i)
        drive->addFile("/v" + std::to_string(i) + ".mkv", "x");
    // Holds the second page back, so the walk is sure to be waiting for it when it is stopped.
    api->script("POST", "/2/files/list_folder/continue", {DriveFake::Response::stalled()});
    auto state = walk(*provider, "");
    // Without this wait the stop could come before the request was sent, and the test would cover
    // another case.
    ASSERT_TRUE(api->waitForRequests("/2/files/list_folder/continue", 1, std::chrono::seconds(30)));
    EXPECT_TRUE(provider->isSearchVideo());
    provider->stopSearchingVideos();
    // The flag falls with the stop itself, while the held request is still open.
    EXPECT_FALSE(provider->isSearchVideo());
    api->releaseStalled();
    // Only the fact that the walk ends matters here; whether it ends with an error is left open.
    finished(state);
    MainLoop::drain();
    // Five files with pages of one would need more pages; the count stays at the one request
    // already sent when the walk was stopped.
    EXPECT_EQ(api->requests("/2/files/list_folder/continue").size(), 1u);
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->completions, 1);
}

// The provider goes while the walk waits for a page, or for an item's confirmation: the walk
// ends once, cancelled, whatever the held answer brings afterwards.
TEST_F(Dropbox, AWalkWhoseProviderIsReleasedMidwayCompletesOnceCancelled) {
    drive->setPageSize(1);
    for (int i = 0; i < 4; ++i)
        drive->addFile("/v" + std::to_string(i) + ".mkv", "x");
    // Holds each of the two kinds of request a walk can wait for after its first page: the next
    // page, and the confirmation of an item.
    for (const char* held : {"/2/files/list_folder/continue", "/2/files/get_metadata"}) {
        SCOPED_TRACE(held);
        api->script("POST", held, {DriveFake::Response::stalled()});
        auto state = walk(*provider, "");
        ASSERT_TRUE(api->waitForRequests(held, 1, std::chrono::seconds(30)));
        // A weak pointer shows when the last owner lets go without itself keeping the provider
        // alive; reset below gives up only the fixture's share.
        std::weak_ptr<DropboxFileProvider> gone = provider;
        provider.reset();
        // A block of the provider's queue may hold it a moment longer; the held answer comes
        // only once it has really gone.
        ASSERT_TRUE(MainLoop::runUntil([&] { return gone.expired(); }, 30));
        api->releaseStalled();
        auto error = finished(state);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, NSURLErrorCancelled);
        // Nothing late: no second completion.
        MainLoop::drain();
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->completions, 1);
        // The next case needs a live provider, as this one was released.
        provider = DropboxFileProvider::make(URLCredential(std::string(), std::string(token)));
    }
}

// Moves from[i] to to[i] and waits for the result. The counter is shared with the handler because
// a late second call may come after this function has returned; such a call touches only the
// counter and not the local promise.
std::optional<NSError> runBatch(DropboxFileProvider& provider, std::vector<std::string> from,
                                std::vector<std::string> to) {
    std::promise<std::optional<NSError>> done;
    auto calls = std::make_shared<std::atomic<int>>(0);
    provider.moveBatch(from, to, [&done, calls](std::optional<NSError> error) {
        if (calls->fetch_add(1) == 0) done.set_value(error);
    });
    auto future = done.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return future.get();
}

TEST_F(Dropbox, ABatchRenameWaitsForItsJobBetweenChecks) {
    provider->setJobWait({0.05, 0.2, 60});
    drive->addFile("/a.mkv", "x");
    drive->addFile("/b.mkv", "x");
    // The job reports itself unfinished three times and complete on the fourth check, hence the
    // four checks expected below.
    drive->setBatchJob(3, "complete");
    // The second source has no leading slash; the request must carry it as "/b.mkv", in the same
    // order as the targets.
    EXPECT_FALSE(runBatch(*provider, {"/a.mkv", "b.mkv"}, {"/x.mkv", "/y.mkv"}));
    EXPECT_EQ(DropboxFakeAPI::body(api->requests("/2/files/move_batch_v2").back()),
              (json{{"entries",
                     {{{"from_path", "/a.mkv"}, {"to_path", "/x.mkv"}},
                      {{"from_path", "/b.mkv"}, {"to_path", "/y.mkv"}}}}}));
    auto checks = api->requests("/2/files/move_batch/check_v2");
    ASSERT_EQ(checks.size(), 4u);
    EXPECT_EQ(DropboxFakeAPI::body(checks[0])["async_job_id"], "job-1");
    // The checks are spaced, never sent back to back.
    for (std::size_t i = 1; i < checks.size(); ++i)
        EXPECT_GE(checks[i].time - checks[i - 1].time, std::chrono::milliseconds(45)) << i;
    EXPECT_TRUE(drive->exists("/x.mkv"));
    EXPECT_TRUE(drive->exists("/y.mkv"));
    EXPECT_FALSE(drive->exists("/a.mkv"));
}

TEST_F(Dropbox, AFailedJobOrARefusedBatchEndsInOneError) {
    provider->setJobWait({0.01, 0.02, 60});
    drive->addFile("/a.mkv", "x");
    drive->setBatchJob(1, "failed");
    auto failed = runBatch(*provider, {"/a.mkv"}, {"/A.mkv"});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->domain, FileProviderDropboxError::domain);
    // The job's outcome arrives in an answer with a good HTTP status, so the test looks for the
    // drive's own word in the error's texts.
    EXPECT_NE(allTexts(*failed).find("failed"), std::string::npos);
    EXPECT_TRUE(drive->exists("/a.mkv"));

    // The code is the HTTP status of the answer that ended the batch. Two cases therefore expect
    // 200: the request went through, but its body had no usable state. A caller must go by the
    // presence of an error, not by its code.
    struct Case {
        const char* name;
        const char* path;
        DriveFake::Response answer;
        long code;
    } cases[] = {
        {"conflict", "/2/files/move_batch_v2",
         DriveFake::Response::json(R"({"error":{".tag":"too_many"}})", 409), 409},
        {"unknown status", "/2/files/move_batch_v2", DriveFake::Response::json("{}", 599), 599},
        {"no tag in the check", "/2/files/move_batch/check_v2", DriveFake::Response::json("{}"), 200},
        {"check not JSON", "/2/files/move_batch/check_v2", DriveFake::Response::text("<html/>"), 200},
        {"check refused", "/2/files/move_batch/check_v2", DriveFake::Response::json("{}", 500), 500},
    };
    // The drive would now complete the job at once, so an error can come only from the answer
    // scripted in each case.
    drive->setBatchJob(0, "complete");
    for (auto& c : cases) {
        api->script("POST", c.path, {c.answer});
        auto error = runBatch(*provider, {"/a.mkv"}, {"/A.mkv"});
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code, c.code) << c.name;
    }
    // A lost connection has no HTTP status, so only the presence of an error is checked.
    api->script("POST", "/2/files/move_batch_v2", {DriveFake::Response::dropped()});
    EXPECT_TRUE(runBatch(*provider, {"/a.mkv"}, {"/A.mkv"}));
}

TEST_F(Dropbox, AJobThatNeverEndsIsGivenUp) {
    // The last value is 0.5 here and 60 in the other tests. The job would need a million checks to
    // finish, so the time limit is reached first and the batch ends with a timeout error.
    provider->setJobWait({0.01, 0.05, 0.5});
    drive->addFile("/a.mkv", "x");
    drive->setBatchJob(1000000, "complete");
    auto error = runBatch(*provider, {"/a.mkv"}, {"/A.mkv"});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorTimedOut);
}

TEST_F(Dropbox, AProviderReleasedDuringAJobCompletesItOnceWithAnError) {
    // With waits of 0.2 s and a job that stays unfinished, the provider is released between checks
    // or during one. Either way the caller must still get its completion.
    provider->setJobWait({0.2, 0.2, 60});
    drive->addFile("/a.mkv", "x");
    drive->setBatchJob(1000000, "complete");
    std::promise<std::optional<NSError>> done;
    auto calls = std::make_shared<std::atomic<int>>(0);
    provider->moveBatch({"/a.mkv"}, {"/A.mkv"}, [&done, calls](std::optional<NSError> error) {
        if (calls->fetch_add(1) == 0) done.set_value(error);
    });
    // The first check proves that the drive accepted the batch and the job is being followed
    // before the provider is released.
    ASSERT_TRUE(api->waitForRequests("/2/files/move_batch/check_v2", 1, std::chrono::seconds(30)));
    provider.reset();
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto error = future.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    MainLoop::drain();
    // Read after the drain, so a second completion still queued would be counted.
    EXPECT_EQ(calls->load(), 1);
}

TEST_F(Dropbox, SavesFromAURLAndACopyReference) {
    std::promise<
        std::tuple<std::optional<std::string>, std::shared_ptr<DropboxFileObject>, std::optional<NSError>>>
        saved, local;
    // The target's trailing slash is dropped on the way: "/In/" is sent as "/In".
    provider->saveURL(*URL::string("https://example.org/a.mkv"), "/In/",
                      [&](auto job, auto file, auto error) {
                          saved.set_value({job, file, error});
                      });
    auto [job, file, error] = saved.get_future().get();
    EXPECT_FALSE(error);
    EXPECT_TRUE(job);
    ASSERT_TRUE(file);
    EXPECT_EQ(DropboxFakeAPI::body(api->requests("/2/files/save_url").back()),
              (json{{"path", "/In"}, {"url", "https://example.org/a.mkv"}}));

    provider->saveURL(*URL::string("file:///etc/passwd"), "/In", [&](auto job, auto file, auto error) {
        local.set_value({job, file, error});
    });
    auto [noJob, noFile, refused] = local.get_future().get();
    ASSERT_TRUE(refused);
    // A file URL names something on this device that the drive cannot fetch. It fails with a bad
    // URL error, and the log still holds just the one request from the first save.
    EXPECT_EQ(refused->code, NSURLErrorBadURL);
    EXPECT_EQ(api->requests("/2/files/save_url").size(), 1u);

    std::promise<std::optional<NSError>> copied, bad;
    provider->saveCopyReference("ref-1", "/In/b.mkv", [&](auto error) { copied.set_value(error); });
    EXPECT_FALSE(copied.get_future().get());
    provider->saveCopyReference("", "/In/b.mkv", [&](auto error) { bad.set_value(error); });
    auto badError = bad.get_future().get();
    ASSERT_TRUE(badError);
    EXPECT_EQ(badError->code, 409);
}

TEST_F(Dropbox, UploadsAboveTheLimitAreRefusedWithoutARequest) {
    // The UUID gives each run its own directory, so runs side by side do not share or delete each
    // other's file.
    auto dir = std::filesystem::temp_directory_path() / ("dropbox-" + UUID().uuidString());
    std::filesystem::create_directories(dir);
    auto big = dir / "big.bin";
    {
        // The inner scope closes the stream, so the file has its full size before the provider
        // looks at it.
        std::ofstream out(big, std::ios::binary);
        // 157286400 is 150 * 1024 * 1024. Writing one byte at that offset makes the file 157286401
        // bytes long, the smallest size over the limit.
        out.seekp(157286400);
        out.put('x'); // one byte over the limit, sparse
    }
    std::promise<std::optional<NSError>> done;
    provider->copyItem(*URL::string("file://" + big.string()), "/big.bin", false,
                       [&](std::optional<NSError> error) { done.set_value(error); });
    auto error = done.get_future().get();
    ASSERT_TRUE(error);
    // The code is that of HTTP's "content too large", but no server sent it: the provider sets it
    // itself, as the empty upload log below shows.
    EXPECT_EQ(error->code, 413);
    EXPECT_EQ(content->requests("/2/files/upload").size(), 0u);
    std::filesystem::remove_all(dir);
}

} // namespace
