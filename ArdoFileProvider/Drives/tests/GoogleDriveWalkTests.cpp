// The Google Drive video walk against the loopback drive fake.

#include "ArdoFileProvider/Drives/tests/GoogleDriveFixture.h"

#include <set>

namespace {

using namespace google_test;

// Hidden names are judged on the file alone: .hidden.mkv is left out, yet .hiddenfolder is entered
// and its inside.mkv reported. The text file is dropped as no video. Starting at "/" puts each
// find under /MyDrive or /Shared, and the expected list is in byte order, so '.' comes before 'F'
// and 'F' before 'm'.
TEST_F(GoogleDrive, AWalkFromTheRootReportsBothTopFoldersUnderTheirDisplayPaths) {
    drive->addFile("m1", "mine.mkv", "root");
    drive->addFolder("f1", "Films", "root");
    drive->addFile("m2", "deep.mp4", "f1");
    drive->addFile("m3", "notes.txt", "f1");
    drive->addFile("s1", "theirs.mkv", GoogleDriveFakeAPI::sharedParent);
    drive->addFile("h1", ".hidden.mkv", "root");
    drive->addFolder("hf", ".hiddenfolder", "root");
    drive->addFile("hv", "inside.mkv", "hf");
    // The shortcut hangs off the root like a real folder but carries its own MIME type. It must
    // give neither a find nor a listing with "sc" as the parent, which the loop over the listings
    // checks.
    drive->add(json{{"id", "sc"},
                    {"name", "Link"},
                    {"mimeType", "application/vnd.google-apps.shortcut"},
                    {"parents", {"root"}}});
    auto [found, error] = walk("/");
    EXPECT_FALSE(error);
    EXPECT_EQ(found, (std::vector<std::string>{"/MyDrive/.hiddenfolder/inside.mkv", "/MyDrive/Films/deep.mp4",
                                               "/MyDrive/mine.mkv", "/Shared/theirs.mkv"}));
    auto listings = fake->requests("/drive/v3/files");
    // Stops the test here when there are fewer than two listings, since the lines below index the
    // first two without a further check.
    ASSERT_GE(listings.size(), 2u);
    // Both top folders are asked for first, at once over two connections: the fake may take
    // either first.
    std::set<std::string> firstTwo{listings[0].queryItem("q").value_or(""), listings[1].queryItem("q").value_or("")};
    EXPECT_EQ(firstTwo, (std::set<std::string>{"trashed=false and 'root' in parents",
                                               "trashed=false and (sharedWithMe=true)"}));
    EXPECT_EQ(listings[0].queryItem("pageSize"), "500");
    EXPECT_EQ(listings[1].queryItem("pageSize"), "500");
    for (const auto& listing : listings)
        EXPECT_NE(GoogleDriveFakeAPI::folderOf(listing.queryItem("q").value_or("")), "sc")
            << "a shortcut is no folder";
    // By the time the walk has completed, the provider must have put its searching state back.
    EXPECT_FALSE(provider->isSearchVideo());
}

// A drive answer that puts two folders inside each other: each is listed once, each video
// reported once.
TEST_F(GoogleDrive, FoldersInsideEachOtherAreWalkedOnce) {
    // The record is written out because A needs two parents, the root and b. With b inside a, the
    // walk meets a, then b, then a again.
    drive->add(json{{"id", "a"},
                    {"name", "A"},
                    {"mimeType", "application/vnd.google-apps.folder"},
                    {"parents", {"root", "b"}}});
    drive->addFolder("b", "B", "a");
    drive->addFile("v1", "a.mkv", "a");
    drive->addFile("v2", "b.mkv", "b");
    // Starting at the virtual folder's own id leaves out the /MyDrive prefix that a walk from "/"
    // adds, so the paths begin at /A.
    auto [found, error] = walk("GoogleDrive_Type_MyDrive");
    EXPECT_FALSE(error);
    EXPECT_EQ(found, (std::vector<std::string>{"/A/B/b.mkv", "/A/a.mkv"}));
    size_t listingsOfA = 0;
    // Each comparison adds 0 or 1, so the sum is the number of listings of folder a. Going in
    // again through b would make it 2.
    for (const auto& listing : fake->requests("/drive/v3/files"))
        listingsOfA += GoogleDriveFakeAPI::folderOf(listing.queryItem("q").value_or("")) == "a";
    EXPECT_EQ(listingsOfA, 1u);
}

// The prefix of a display path has three sources: the start folder's own name, "/" for a virtual
// folder, or a path handed in by the caller. The same two videos are walked with each. Season
// sorts before a.mkv because capitals come first in byte order.
TEST_F(GoogleDrive, TheStartFolderNamesTheDisplayPathsWhenItCanBeRead) {
    drive->addFolder("f1", "Films", "root");
    drive->addFolder("s1", "Season", "f1");
    drive->addFile("v1", "a.mkv", "f1");
    drive->addFile("v2", "b.mkv", "s1");
    EXPECT_EQ(walk("f1").found, (std::vector<std::string>{"/Films/Season/b.mkv", "/Films/a.mkv"}));
    // A virtual folder has no record: its items hang off "/".
    drive->addFile("v3", "top.mkv", "root");
    EXPECT_EQ(walk("GoogleDrive_Type_MyDrive").found,
              (std::vector<std::string>{"/Films/Season/b.mkv", "/Films/a.mkv", "/top.mkv"}));
    // A path given by the caller takes the place of /Films altogether, and subfolders are still
    // appended to it: b.mkv in Season becomes /Given/Season/b.mkv.
    EXPECT_EQ(walk("f1", std::string("/Given")).found,
              (std::vector<std::string>{"/Given/Season/b.mkv", "/Given/a.mkv"}));
}

// Two of three folders fail in different ways, one with a 403 and one with a body that is not
// JSON. The good folder's video must still be reported, and the error must arrive with the
// completion.
TEST_F(GoogleDrive, AFailedFolderEndsTheWalkWithAnErrorAfterTheOthersAreReported) {
    drive->addFolder("ok", "Ok", "root");
    drive->addFolder("bad", "Bad", "root");
    drive->addFolder("odd", "Odd", "root");
    drive->addFile("v1", "a.mkv", "ok");
    drive->addFile("v2", "b.mkv", "bad");
    drive->answerFolder("bad", DriveFake::Response::json(R"({"error":{"code":403}})", 403));
    drive->answerFolder("odd", DriveFake::Response::text("<html>not json</html>"));
    auto [found, error] = walk("GoogleDrive_Type_MyDrive");
    EXPECT_EQ(found, (std::vector<std::string>{"/Ok/a.mkv"}));
    ASSERT_TRUE(error) << "an incomplete walk must not look complete";
    // Two folders fail but one error comes back, and the test does not fix which: the 403 of "bad"
    // or the bad answer of "odd" will do.
    EXPECT_TRUE(error->code == 403 || error->code == NSURLErrorBadServerResponse);
}

TEST_F(GoogleDrive, AStopBeforeTheFirstFolderSendsNoListingAndStillCompletes) {
    drive->addFile("v1", "a.mkv", "root");
    // The start folder's read is held, so the stop comes before any folder is listed.
    fake->script("GET", "/drive/v3/files/GoogleDrive_Type_MyDrive", {DriveFake::Response::stalled()});
    Calls<std::optional<NSError>> done;
    provider->searchVideos("GoogleDrive_Type_MyDrive", std::nullopt, nullptr, done.handler());
    // The stop below must hit a walk that is already under way, so the test first waits until the
    // held read has reached the fake.
    ASSERT_TRUE(
        fake->waitForRequests("/drive/v3/files/GoogleDrive_Type_MyDrive", 1, std::chrono::seconds(30)));
    provider->stopSearchingVideos();
    // Let go only after the stop. The other way round, the walk could go on to its first listing
    // before it was told to stop.
    fake->releaseStalled();
    // A stop is no failure: the completion still runs, with an empty error.
    EXPECT_EQ(done.wait(), std::make_tuple(std::optional<NSError>()));
    EXPECT_EQ(fake->requestCount("/drive/v3/files"), 0u);
}

TEST_F(GoogleDrive, OneWalkEndingDoesNotCutAnOverlappingWalkShort) {
    drive->addFolder("slow", "Slow", "root");
    drive->addFolder("deep", "Deep", "slow");
    drive->addFile("v1", "deep.mkv", "deep");
    drive->addFolder("quick", "Quick", "root");
    drive->addFile("v2", "q.mkv", "quick");
    // The slow walk's first listing waits until the quick walk is over.
    drive->holdNextListing("slow");
    // The find handler captures this by reference, so it has to outlive the slow walk; the wait
    // for the slow completion further down sees to that.
    Gathered slowFinds;
    Calls<std::optional<NSError>> slow;
    provider->searchVideos(
        "slow", std::nullopt, [&](auto file) { slowFinds.add(file->realPath()); }, slow.handler());
    // One listing in the log means the slow walk is now stuck in its first folder, so the quick
    // walk starts and ends wholly inside it.
    ASSERT_TRUE(MainLoop::runUntil([&] { return fake->requestCount("/drive/v3/files") == 1; }, 30));
    EXPECT_EQ(walk("quick").found, (std::vector<std::string>{"/Quick/q.mkv"}));
    fake->releaseStalled();
    EXPECT_EQ(slow.wait(), std::make_tuple(std::optional<NSError>()));
    // deep.mkv lies one folder below the held one. It is found only if the slow walk still goes on
    // to list "deep" after the quick walk has ended and cleared up its own state.
    EXPECT_EQ(slowFinds.sorted(), (std::vector<std::string>{"/Slow/Deep/deep.mkv"}));
}

} // namespace
