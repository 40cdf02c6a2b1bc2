// The 189 drive's video walk and its rename, remove and delete: the requests each operation
// sends, refusals the drive writes into a 200, and operations the drive does not serve.

#include "ArdoFileProvider/Drives/tests/Drive189Fixture.h"

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"

namespace {

using namespace drive189_test;

// Three subfolders with the same two file names make sure that each path carries its own folder,
// and that the walk ends only after the last of them.
TEST_F(Drive189, AWalkReportsEveryVideoOfItsSubfoldersAndCompletesOnce) {
    drive->addFolder(10, Cloud189FakeAPI::root, "Movies");
    for (int folder = 0; folder < 3; ++folder) {
        // File ids are derived from the folder id so that none collide: folder 101 holds files
        // 1010 and 1011.
        int64_t id = 100 + folder;
        drive->addFolder(id, 10, "X" + std::to_string(folder));
        drive->addFile(id * 10, id, "a.mp4");
        drive->addFile(id * 10 + 1, id, "b.mkv");
    }
    // No display path is given, so the walk takes the prefix from the start folder's own record,
    // here "/Movies".
    auto named = walk("10");
    EXPECT_FALSE(named.error);
    EXPECT_EQ(named.found, (std::vector<std::string>{"/Movies/X0/a.mp4", "/Movies/X0/b.mkv", "/Movies/X1/a.mp4",
                                                      "/Movies/X1/b.mkv", "/Movies/X2/a.mp4", "/Movies/X2/b.mkv"}));
    // The searching flag is already down again once the completion has been delivered.
    EXPECT_FALSE(provider->isSearchVideo());

    // A given display path replaces the folder's own name as the prefix.
    auto given = walk("10", "/Films");
    EXPECT_EQ(given.found.front(), "/Films/X0/a.mp4");
    // With no display path and no start folder record, paths start at the subfolders.
    auto lost = walk("9999");
    EXPECT_TRUE(lost.found.empty());
    // Folder 9999 itself is still unknown to the drive, only a child of it exists. The listing
    // therefore has content while the start folder's record stays missing, and that must not stop
    // the walk.
    drive->addFolder(20, 9999, "X");
    drive->addFile(21, 20, "a.mp4");
    EXPECT_EQ(walk("9999").found, std::vector<std::string>{"/X/a.mp4"});
}

// Side files such as the nfo and the poster are reported although no visible video lies beside
// them, and the txt file is not. Hiding applies to files only: ".secret.mp4" is left out, but
// ".private" is entered. "folder.mkv" is a folder, so its name does not make it a video.
TEST_F(Drive189, AWalkReportsSideFilesButNeitherHiddenFilesNorOthersAndWalksHiddenFolders) {
    drive->addFile(1, Cloud189FakeAPI::root, "movie.nfo");
    drive->addFile(2, Cloud189FakeAPI::root, "movie-poster.jpg");
    drive->addFile(3, Cloud189FakeAPI::root, "notes.txt");
    drive->addFile(4, Cloud189FakeAPI::root, ".secret.mp4");
    drive->addFolder(5, Cloud189FakeAPI::root, ".private");
    drive->addFile(6, 5, "inside.mkv");
    drive->addFolder(7, Cloud189FakeAPI::root, "folder.mkv");
    EXPECT_EQ(walk("/", "").found,
              (std::vector<std::string>{"/.private/inside.mkv", "/movie-poster.jpg", "/movie.nfo"}));
}

// The 100 folders fill page 1 of the root and push late.mkv to page 2. A walk that counted only
// files, or only reported items, would take page 1 for the last one and miss it.
TEST_F(Drive189, AFullPageOfFoldersLeadsToTheNextPageOfTheSameFolder) {
    for (int i = 0; i < 100; ++i)
        drive->addFolder(1000 + i, Cloud189FakeAPI::root, "f" + std::to_string(i));
    drive->addFile(5000, Cloud189FakeAPI::root, "late.mkv");
    auto result = walk("/", "");
    EXPECT_EQ(result.found, std::vector<std::string>{"/late.mkv"});
    int rootPages = 0;
    // The log also holds the listings of the subfolders, so only requests for the root's id, -11,
    // are counted.
    for (const auto& sent : fake->requests("/open/file/listFiles.action"))
        if (sent.formField("folderId") == "-11") ++rootPages;
    EXPECT_EQ(rootPages, 2);
}

// The walk keeps the error of folder 20, goes on with the rest and hands the error over at the
// end. Found files and an error can therefore come together.
TEST_F(Drive189, AFailedFolderIsReportedAndTheOthersAreStillWalked) {
    drive->addFolder(10, Cloud189FakeAPI::root, "Good");
    drive->addFile(11, 10, "a.mkv");
    drive->addFolder(20, Cloud189FakeAPI::root, "Bad");
    drive->addFile(21, 20, "b.mkv");
    drive->answerFolder(20, DriveFake::Response::text("not json"));
    auto result = walk("/", "");
    EXPECT_EQ(result.found, std::vector<std::string>{"/Good/a.mkv"});
    ASSERT_TRUE(result.error) << "a walk with a lost folder does not look whole";
    EXPECT_EQ(result.error->code, NSURLErrorBadServerResponse);
}

TEST_F(Drive189, StoppingBeforeTheStartFolderAnswersListsNothingAndStillCompletes) {
    drive->addFile(11, Cloud189FakeAPI::root, "a.mkv");
    fake->script("POST", "/open/file/getFileInfo.action", {DriveFake::Response::stalled()});
    Calls<std::optional<NSError>> done;
    // Leaving out the display path matters here: it makes the walk ask for the start folder's
    // record first, and that is the request held back.
    provider->searchVideos("/", std::nullopt, [](std::shared_ptr<FileObject>) { ADD_FAILURE() << "found"; },
                           done.handler());
    // Without this wait the stop could come before the walk had sent anything, and the case of an
    // answer arriving after the stop would go untested.
    ASSERT_TRUE(fake->waitForRequests("/open/file/getFileInfo.action", 1));
    // The stop comes before the held answer is released, so the answer meets a walk that is
    // already stopped. No listing may follow, and the completion comes once and without an error,
    // since stopping is not a failure.
    provider->stopSearchingVideos();
    fake->releaseStalled();
    auto [error] = done.wait();
    EXPECT_FALSE(error);
    EXPECT_EQ(done.count(), 1u);
    EXPECT_EQ(fake->requestCount("/open/file/listFiles.action"), 0u);
    EXPECT_FALSE(provider->isSearchVideo());
}

// The end of one walk must not act as a stop for another on the same provider. If the two shared
// that state, the slow walk would end without entering "Deep".
TEST_F(Drive189, OneWalkEndingDoesNotCutAnOverlappingWalkShort) {
    drive->addFolder(10, Cloud189FakeAPI::root, "Slow");
    drive->addFolder(11, 10, "Deep");
    drive->addFile(12, 11, "deep.mkv");
    drive->addFile(30, Cloud189FakeAPI::root, "quick.mkv");
    // The slow walk's first listing is held until the quick walk has ended.
    drive->holdNextListing(10);
    // The callback holds its own reference to the list, so the list lives as long as the walk may
    // still report to it.
    auto slowFound = std::make_shared<Gathered>();
    Calls<std::optional<NSError>> slow;
    provider->searchVideos("10", "/Slow", [slowFound](auto file) { slowFound->add(file->realPath()); },
                           slow.handler());
    // The quick walk starts at the root and lists folder 10 as well. The slow walk's request must
    // be the one that takes the hold, or the quick walk would be stuck in its place.
    ASSERT_TRUE(fake->waitForRequests("/open/file/listFiles.action", 1));
    auto quick = walk("/", "");
    EXPECT_FALSE(quick.error);
    fake->releaseStalled();
    slow.wait();
    EXPECT_EQ(slow.count(), 1u);
    EXPECT_EQ(slowFound->sorted(), std::vector<std::string>{"/Slow/Deep/deep.mkv"});
}

// Paths have the form "id@kind". The part before "@" is sent as the id, and the part after it
// chooses the file or the folder endpoint.
TEST_F(Drive189, EachOperationGoesToItsEndpointWithItsIdAndName) {
    struct Case {
        std::string label;
        std::function<std::shared_ptr<Progress>(Drive189FileProvider&, OperationCompletion)> run;
        std::string endpoint;
        std::vector<std::pair<std::string, std::optional<std::string>>> fields;
    };
    // Remove goes to the /open endpoints and delete to the /newOpen ones. A field of nullopt must
    // be absent from the form. The move calls pass a bare name and end up as renames. "Holiday &
    // Co = 1+1.mkv" has to be escaped in the form: a raw "&" would end the field after "Holiday ".
    std::vector<Case> cases{
        {"remove folder", [](auto& p, auto done) { return p.removeItem("555@folder", done); },
         "/open/file/deleteFolder.action", {{"folderId", "555"}, {"fileId", std::nullopt}}},
        {"remove file", [](auto& p, auto done) { return p.removeItem("777@file", done); },
         "/open/file/deleteFile.action", {{"fileId", "777"}}},
        {"delete file", [](auto& p, auto done) { return p.deleteItem("778@file", done); },
         "/newOpen/file/deleteFile.action", {{"fileId", "778"}}},
        {"delete folder", [](auto& p, auto done) { return p.deleteItem("556@folder", done); },
         "/newOpen/file/deleteFolder.action", {{"folderId", "556"}}},
        {"rename file", [](auto& p, auto done) { return p.moveItem("779@file", "Holiday & Co = 1+1.mkv", false, done); },
         "/open/file/renameFile.action", {{"fileId", "779"}, {"destFileName", "Holiday & Co = 1+1.mkv"}}},
        {"rename folder", [](auto& p, auto done) { return p.moveItem("557@folder", "Season 1", false, done); },
         "/open/file/renameFolder.action", {{"folderId", "557"}, {"destFolderName", "Season 1"}}},
    };
    // The items must exist, because the drive answers an unknown id with a refusal and the
    // operation would then report an error.
    drive->addFolder(555, Cloud189FakeAPI::root, "a");
    drive->addFolder(556, Cloud189FakeAPI::root, "b");
    drive->addFolder(557, Cloud189FakeAPI::root, "c");
    drive->addFile(777, Cloud189FakeAPI::root, "d.mkv");
    drive->addFile(778, Cloud189FakeAPI::root, "e.mkv");
    drive->addFile(779, Cloud189FakeAPI::root, "f.mkv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(operate([&](auto done) { c.run(*provider, done); }));
        auto sent = fake->requests(c.endpoint);
        ASSERT_EQ(sent.size(), 1u);
        for (const auto& [name, value] : c.fields)
            EXPECT_EQ(sent[0].formField(name), value) << name;
    }
    // The fake's own content is checked too, so a request that looks right but changes nothing
    // does not pass.
    EXPECT_FALSE(drive->contains(555));
    EXPECT_FALSE(drive->contains(778));
    EXPECT_EQ(drive->name(779), "Holiday & Co = 1+1.mkv") << "the name arrives whole";
    EXPECT_EQ(drive->name(557), "Season 1");
}

// The HTTP status alone does not decide success. The body of a 200 has to be read as well, or a
// refused removal would look as if it had been done.
TEST_F(Drive189, ARefusalInsideA200IsAnErrorWithTheDrivesMessage) {
    // A path without "@" names no id: the drive refuses it inside a 200.
    auto error = operate([&](auto done) { provider->removeItem("777", done); });
    auto sent = fake->requests("/open/file/deleteFile.action");
    ASSERT_EQ(sent.size(), 1u);
    // The request is still sent, but without the fileId field. The error's record keeps the path
    // exactly as the caller gave it.
    EXPECT_FALSE(sent[0].formField("fileId"));
    ASSERT_TRUE(error);
    auto record = FileProviderHTTPError::from(*error);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->recordName, FileProvider189DriveError::domain);
    EXPECT_EQ(record->path, "777");
    EXPECT_EQ(record->serverDescription, "FileNotFound");

    // An HTTP refusal is the drive's record with its body's message.
    fake->script("POST", "/open/file/renameFile.action",
                 {DriveFake::Response::json(R"({"code":"x","message":"quota"})", 403)});
    auto forbidden = operate([&](auto done) { provider->moveItem("1@file", "n.mkv", false, done); });
    ASSERT_TRUE(forbidden);
    // The code is the HTTP status, while the description is only the message field of the body,
    // "quota", and not the whole JSON text.
    EXPECT_EQ(forbidden->code, 403);
    EXPECT_EQ(FileProviderHTTPError::from(*forbidden)->serverDescription, "quota");

    fake->script("POST", "/open/file/renameFile.action", {DriveFake::Response::dropped()});
    EXPECT_TRUE(operate([&](auto done) { provider->moveItem("1@file", "n.mkv", false, done); }));
}

// The provider refuses these by itself, yet still calls the completion, so a caller waiting for
// the result is not left hanging.
TEST_F(Drive189, OperationsTheDriveDoesNotServeAreRefusedWithoutARequest) {
    struct Case {
        std::string name;
        std::function<void(Drive189FileProvider&, OperationCompletion)> run;
    };
    // The name is more than a label: it is the word the error text must contain, so writeContents
    // has to be reported as "Modify".
    std::vector<Case> cases{
        {"Create", [](auto& p, auto done) { p.create("new", "/", done); }},
        {"Copy", [](auto& p, auto done) { p.copyItem("1@file", "2", false, done); }},
        {"Modify", [](auto& p, auto done) { p.writeContents("1@file", Data(std::string_view("x")), false, false, done); }},
    };
    fake->clearLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = operate([&](auto done) { c.run(*provider, done); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->localizedDescription(),
                  "Unimplemented operation " + c.name + " in ArdoFileProvider/Drive189FileProvider");
    }
    // The log was cleared before the first case, so an empty log here covers all three operations.
    EXPECT_TRUE(fake->requests().empty());
}

} // namespace
