// The OneDrive provider's name search, video walk, file operations and upload sessions against
// the loopback Graph fake.

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/tests/OneDriveFixture.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/TemporaryFile.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace onedrive_test;

// A 64-bit type, so sizes multiplied from it are 64-bit too.
constexpr int64_t MiB = 1024 * 1024;

// Makes lower-case letters that step by 7, with an extra shift by one every 4096 bytes. A plain
// step of 7 would repeat every 26 bytes; with the shift, the byte at 10 MiB is 's' while the first
// is 'a', so sending the first chunk twice gives different contents.
std::string pattern(int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (int64_t i = 0; i < size; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}

// A local file that goes away with the test, also when it fails.
struct LocalFile {
    std::filesystem::path path;
    explicit LocalFile(const std::string& contents) {
        // The process id keeps test programs running side by side apart, and the counter does so
        // for several files within one of them.
        path = std::filesystem::temp_directory_path() /
               ("lumora-onedrive-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before an upload opens the file.
        std::ofstream(path, std::ios::binary) << contents;
    }
    ~LocalFile() {
        // With an error code passed in, remove() reports a failure there instead of throwing,
        // which a destructor must not do. One test deletes the file itself first, so finding
        // nothing is normal.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    URL url() const { return URL::fileURLWithPath(path.string()); }
    static int& counter() {
        static int next = 0;
        return next;
    }
};

// The search covers the whole drive even though /Films is passed as the folder: the match that
// lies directly in the root is expected too.
TEST_F(OneDrive, SearchesTheWholeDriveByNameAndDoublesQuotes) {
    // One item a page, so the matches can be gathered only by following next links.
    drive->setPageSize(1);
    drive->addFolder("/Films");
    drive->addFile("/Films/abc one.mkv", "1");
    drive->addFile("/abc two.mkv", "2");
    drive->addFile("/.abc hidden.mkv", "3");
    Gathered reported;
    Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
    provider->searchFiles(
        "/Films", true, "abc", [&](std::shared_ptr<FileObject> f) { reported.add(f->name()); },
        done.handler());
    auto [matches, error] = done.wait();
    EXPECT_FALSE(error);
    // The hidden match is missing from the final list and from the finds reported along the way;
    // the two must agree.
    EXPECT_EQ(names(matches), (std::vector<std::string>{"abc one.mkv", "abc two.mkv"}));
    EXPECT_EQ(reported.sorted(), (std::vector<std::string>{"abc one.mkv", "abc two.mkv"}));
    EXPECT_EQ(fake->requests().front().path, "/v1.0/me/drive/root/search(q='abc')");
    EXPECT_GE(fake->requests().size(), 3u) << "the next pages follow the links";

    drive->addFile("/Kim's film.mkv", "k");
    Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> quoted;
    provider->searchFiles("/", false, "kim's", nullptr, quoted.handler());
    EXPECT_EQ(names(std::get<0>(quoted.wait())), (std::vector<std::string>{"Kim's film.mkv"}));
    // In the query a quote inside the text is written twice, so kim's becomes 'kim''s'. A single
    // one would end the text early.
    EXPECT_EQ(fake->requests().back().path, "/v1.0/me/drive/root/search(q='kim''s')");
}

// Besides videos, the walk reports the .nfo and .jpg files that go with them. It leaves out the
// hidden file and also app.d.ts, although that name ends in the video extension .ts.
TEST_F(OneDrive, TheWalkReportsFindsWithThumbnailsAndSkipsEmptyFolders) {
    drive->addFolder("/Shows");
    drive->addFolder("/Shows/S1");
    drive->addFile("/Shows/S1/e1.mkv", "e");
    drive->addFile("/Shows/S1/tvshow.nfo", "n");
    drive->addFile("/Shows/poster.jpg", "p");
    drive->addFile("/Shows/app.d.ts", "t");
    drive->addFile("/Shows/.secret.mkv", "s");
    drive->addFolder("/Shows/Empty");
    Gathered found, thumbs;
    Calls<std::optional<NSError>> done;
    provider->searchVideos(
        "/Shows", std::nullopt,
        [&](std::shared_ptr<FileObject> file) {
            found.add(file->path());
            // Finds without a link are recorded as "none", so each find leaves one entry.
            thumbs.add(file->thumbnailLink().value_or("none"));
        },
        done.handler());
    EXPECT_FALSE(finished(done));
    EXPECT_EQ(found.sorted(),
              (std::vector<std::string>{"/Shows/S1/e1.mkv", "/Shows/S1/tvshow.nfo", "/Shows/poster.jpg"}));
    // "https" sorts before "none", so the front entry is a link as soon as one find has one.
    EXPECT_EQ(thumbs.sorted().front(), "https://thumbs.example/" + drive->idOf("/Shows/S1/e1.mkv"));
    // The folder's record already says that it has no children, which saves a request for an empty
    // list.
    EXPECT_EQ(fake->requestCount("/v1.0/me/drive/root:/Shows/Empty:/children"), 0u);
    auto thumbnail =
        fake->requests("/v1.0/me/drive/items/" + drive->idOf("/Shows/poster.jpg") + "/thumbnails");
    ASSERT_EQ(thumbnail.size(), 1u);
    EXPECT_EQ(thumbnail[0].query, "select=large");
    EXPECT_FALSE(provider->isSearchVideo());
    EXPECT_EQ(done.count(), 1u);
}

// A drive answer that names a folder again inside its own subfolder, by its path or by its id:
// each folder is listed once, each video reported once, and the walk ends.
TEST_F(OneDrive, FoldersInsideEachOtherAreWalkedOnce) {
    struct Case {
        const char* label;
        // A function rather than a ready record, because the ids are known only once the folders
        // of that case's drive exist.
        std::function<json(OneDriveFakeAPI&)> loop; // the record of /A/B/up
    } cases[] = {
        {"named back by its path",
         [](OneDriveFakeAPI&) {
             // The record keeps its own id but claims the name A below the root, so its path works
             // out as /A, a folder already walked.
             return json{{"name", "A"}, {"parentReference", {{"path", "/drive/root:"}}}};
         }},
        {"named by its id",
         [](OneDriveFakeAPI& d) {
             // Here the id is A's, so a comparison by path alone would not notice the return.
             return json{{"id", d.idOf("/A")}};
         }},
        {"named by its id alone",
         [](OneDriveFakeAPI& d) {
             // An empty parentReference leaves no path to build, so the folder can be recognised
             // by its id alone.
             return json{{"id", d.idOf("/A")}, {"parentReference", json::object()}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh drive per case.
        provider.reset();
        drive.reset();
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        // The new fake has its own address, so the setting must be written again before the next
        // provider is made.
        UserDefaults::standard()->set(fake->baseURL().c_str(), OneDriveFileProvider::serviceRootSettingKey);
        drive = std::make_unique<OneDriveFakeAPI>(*fake, token);
        provider = OneDriveFileProvider::make(URLCredential(std::string(), std::string(token)));
        drive->addFolder("/A");
        drive->addFolder("/A/B");
        drive->addFile("/A/a.mkv", "a");
        drive->addFile("/A/B/b.mkv", "b");
        drive->addFolder("/A/B/up", c.loop(*drive));
        drive->addFile("/A/B/up/inside.txt", "i"); // the loop's folder counts a child
        Gathered found;
        Calls<std::optional<NSError>> done;
        provider->searchVideos(
            "/", std::nullopt, [&](auto file) { found.add(file->path()); }, done.handler());
        EXPECT_FALSE(finished(done));
        EXPECT_EQ(found.sorted(), (std::vector<std::string>{"/A/B/b.mkv", "/A/a.mkv"}));
        std::size_t listings = 0;
        // Counts the requests that list a folder, whether it is addressed by path or by id, so a
        // second visit shows up in either form.
        for (const auto& request : fake->requests())
            listings += request.path.ends_with("/children");
        EXPECT_EQ(listings, 3u) << "the root, A and B, each once";
        EXPECT_EQ(fake->requestCount("/v1.0/me/drive/root:/A:/children"), 1u);
        EXPECT_FALSE(provider->isSearchVideo());
    }
}

TEST_F(OneDrive, AFailedFolderEndsTheWalkWithItsErrorAfterTheOthersAreReported) {
    drive->addFolder("/A");
    drive->addFolder("/B");
    drive->addFile("/A/a.mkv", "a");
    drive->addFile("/B/b.mkv", "b");
    // Replaces the answer for /B with text that cannot be parsed. The listings of the root and of
    // /A are left as they are.
    fake->script("GET", "/v1.0/me/drive/root:/B:/children", {DriveFake::Response::text("not json")});
    Gathered found;
    Calls<std::optional<NSError>> done;
    provider->searchVideos(
        "/", std::nullopt, [&](auto file) { found.add(file->path()); }, done.handler());
    auto error = finished(done);
    ASSERT_TRUE(error);
    // The error is kept until the end of the walk: /A's video is still reported, and /B's is not.
    EXPECT_EQ(error->code, NSURLErrorBadServerResponse);
    EXPECT_EQ(found.sorted(), (std::vector<std::string>{"/A/a.mkv"}));
}

// Two rounds on one provider. First a quick walk starts and ends while a slow one is held, and the
// slow one must still finish. Then a walk is stopped while held, and it must not go any deeper.
TEST_F(OneDrive, StoppingOneOfTwoWalksLeavesTheOtherWhole) {
    drive->addFolder("/Slow");
    drive->addFolder("/Slow/Deep");
    drive->addFile("/Slow/Deep/deep.mkv", "d");
    drive->addFolder("/Quick");
    drive->addFile("/Quick/q.mkv", "q");
    drive->holdNextAnswer("/v1.0/me/drive/root:/Slow:/children");

    Gathered slowFinds;
    Calls<std::optional<NSError>> slow, quick;
    provider->searchVideos(
        "/Slow", std::nullopt, [&](auto file) { slowFinds.add(file->path()); }, slow.handler());
    // Makes sure that the slow walk is under way, and held, before the quick one starts.
    ASSERT_TRUE(fake->waitForRequests("/v1.0/me/drive/root:/Slow:/children", 1, std::chrono::seconds(30)));
    provider->searchVideos("/Quick", std::nullopt, nullptr, quick.handler());
    EXPECT_FALSE(finished(quick));
    // The quick walk's end does not cut the slow one short.
    fake->releaseStalled();
    EXPECT_FALSE(finished(slow));
    EXPECT_EQ(slowFinds.sorted(), (std::vector<std::string>{"/Slow/Deep/deep.mkv"}));

    drive->holdNextAnswer("/v1.0/me/drive/root:/Slow:/children");
    Calls<std::optional<NSError>> stopped;
    provider->searchVideos("/Slow", std::nullopt, nullptr, stopped.handler());
    // The log still holds the first round's request for this folder, so the new walk's request is
    // the second one.
    ASSERT_TRUE(fake->waitForRequests("/v1.0/me/drive/root:/Slow:/children", 2, std::chrono::seconds(30)));
    provider->stopSearchingVideos();
    fake->releaseStalled();
    EXPECT_FALSE(finished(stopped));
    // The one listing of Deep belongs to the first round; a 2 would mean that the stopped walk
    // went on after its held answer came in.
    EXPECT_EQ(fake->requestCount("/v1.0/me/drive/root:/Slow/Deep:/children"), 1u)
        << "no folder after the stop";
}

// Runs create, move, copy, partial read and remove in a row on one drive. Each step relies on the
// one before: the copy takes the moved file and puts it into the created folder, and the last
// create fails because that folder is still there.
TEST_F(OneDrive, FileOperationsSendGraphsRequests) {
    drive->addFolder("/Movies");
    drive->addFile("/a.mkv", "0123456789");
    Calls<std::optional<NSError>> created, moved, copied, removed;
    provider->create("New", "/Movies", created.handler());
    EXPECT_FALSE(finished(created));
    auto create = fake->requests("/v1.0/me/drive/root:/Movies:/children").back();
    EXPECT_EQ(create.method, "POST");
    EXPECT_EQ(
        json::parse(create.body),
        (json{{"name", "New"}, {"folder", json::object()}, {"@microsoft.graph.conflictBehavior", "fail"}}));
    EXPECT_EQ(create.header("Content-Type"), "application/json");
    EXPECT_TRUE(drive->exists("/Movies/New"));

    provider->moveItem("/a.mkv", "/Movies/b.mkv", false, moved.handler());
    EXPECT_FALSE(finished(moved));
    auto move = fake->requests("/v1.0/me/drive/root:/a.mkv").back();
    EXPECT_EQ(move.method, "PATCH");
    // A move is a change to the item's record: a new parent, and a new name in the same request.
    EXPECT_EQ(json::parse(move.body),
              (json{{"parentReference", {{"path", "/drive/root:/Movies"}}}, {"name", "b.mkv"}}));
    EXPECT_EQ(move.header("Content-Type"), "application/json;charset=utf-8");
    EXPECT_TRUE(drive->exists("/Movies/b.mkv"));

    // The target may name its folder by id with the new name after it. The part before the slash
    // becomes the parent's id, and c.mkv the name.
    provider->copyItem("/Movies/b.mkv", "id:" + drive->idOf("/Movies/New") + "/c.mkv", false,
                       copied.handler());
    EXPECT_FALSE(finished(copied));
    auto copy = fake->requests("/v1.0/me/drive/root:/Movies/b.mkv:/copy").back();
    EXPECT_EQ(json::parse(copy.body)["parentReference"], (json{{"id", drive->idOf("/Movies/New")}}));
    EXPECT_EQ(drive->contents("/Movies/New/c.mkv"), "0123456789");

    Calls<std::optional<std::string>> read;
    // Offset 2 and length 4 ask for bytes 2 to 5, because both ends of an HTTP range are included;
    // from 0123456789 that is 2345.
    provider->contents("/Movies/b.mkv", 2, 4, [handler = read.handler()](Result<Data> bytes) {
        handler(bytes ? std::optional(bytes->toString()) : std::nullopt);
    });
    EXPECT_EQ(std::get<0>(read.wait()), "2345");
    auto fetch = fake->requests("/v1.0/me/drive/root:/Movies/b.mkv:/content").back();
    EXPECT_EQ(fetch.header("Range"), "bytes=2-5");
    EXPECT_EQ(fetch.header("Accept-Encoding"), "deflate,identity");

    provider->removeItem("/Movies/b.mkv", removed.handler());
    EXPECT_FALSE(finished(removed));
    EXPECT_FALSE(drive->exists("/Movies/b.mkv"));

    Calls<std::optional<NSError>> taken;
    // The name is taken by the folder made at the start. New folders are sent with the "fail"
    // behaviour, so the server answers 409 rather than renaming or merging.
    provider->create("New", "/Movies", taken.handler());
    auto conflict = finished(taken);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->domain, FileProviderOneDriveError::domain);
    EXPECT_EQ(conflict->code, 409);
    EXPECT_EQ(conflict->userInfo.at(FileProviderHTTPError::serverDescriptionKey), "Name already exists");
}

// On a drive route a parent given by id needs the drive's id beside it. On the "me" route the id
// alone is sent, as the copy in the test above shows.
TEST_F(OneDrive, PlacementsNameTheDriveOnADriveRoute) {
    auto id = *UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    auto routed = OneDriveFileProvider::make(URLCredential(std::string(), std::string(token)), std::nullopt,
                                             OneDriveRoute::drive(id));
    // Builds the request without sending it, so the made-up parent id does not have to exist on
    // the fake.
    auto request = routed->request(FileOperationType::move("/a.mkv", "id:01PARENT/b.mkv"), false, {});
    ASSERT_TRUE(request.httpBody);
    EXPECT_EQ(
        json::parse(request.httpBody->toString()),
        (json{{"parentReference", {{"id", "01PARENT"}, {"driveId", id.uuidString()}}}, {"name", "b.mkv"}}));
    EXPECT_EQ(request.url->absoluteString(), fake->url("/v1.0/drives/" + id.uuidString() + "/root:/a.mkv"));
}

TEST_F(OneDrive, ShareLinksAndUnsupportedOperations) {
    drive->addFile("/a.mkv", "a");
    Calls<std::optional<URL>, std::optional<NSError>> shared;
    provider->shareLink("/a.mkv", shared.handler());
    auto [link, error] = shared.wait();
    EXPECT_FALSE(error);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->absoluteString(), "https://1drv.example/" + drive->idOf("/a.mkv"));
    EXPECT_EQ(json::parse(fake->requests("/v1.0/me/drive/root:/a.mkv:/createLink").back().body),
              (json{{"type", "view"}}));

    // Empties the log so that the check at the end sees nothing but what deleteItem() sends.
    fake->clearLog();
    Calls<std::optional<NSError>> deleted;
    // Unlike removeItem(), this operation is not offered: it ends with an error and without a
    // request.
    provider->deleteItem("/a.mkv", deleted.handler());
    auto refusal = finished(deleted);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->localizedDescription(),
              "Unimplemented operation Delete in ArdoFileProvider/OneDriveFileProvider");
    EXPECT_TRUE(fake->requests().empty());
}

// A chunk holds at most 10 MiB, or 10485760 bytes. Exactly 10 MiB is one chunk with no empty one
// after it; 15 MiB is one full chunk and a second of 5 MiB. The end of a range is included, so the
// first stops at 10485759 and the next starts at 10485760.
TEST_F(OneDrive, UploadsGoInChunksWithoutTheTokenAndNeverWholeInMemory) {
    struct Case {
        int64_t size;
        std::vector<std::string> ranges;
    } cases[] = {
        {10 * MiB, {"bytes 0-10485759/10485760"}},
        {15 * MiB, {"bytes 0-10485759/15728640", "bytes 10485760-15728639/15728640"}},
    };
    for (const auto& c : cases) {
        // Each size goes through both ways in, copying a local file and writing bytes from memory,
        // and both must send the same requests.
        for (bool fromFile : {true, false}) {
            SCOPED_TRACE(std::to_string(c.size) + (fromFile ? " bytes from a file" : " bytes in memory"));
            fake->clearLog();
            std::string contents = pattern(c.size);
            LocalFile local(contents);
            // A name for each round, because these uploads fail on a conflict and a second one to
            // the same name would be refused.
            std::string target = "/up-" + std::to_string(c.size) + (fromFile ? "-file" : "-data") + ".bin";
            Calls<std::optional<NSError>> done;
            auto progress = fromFile ? provider->copyItem(local.url(), target, false, done.handler())
                                     : provider->writeContents(target, Data(std::string_view(contents)),
                                                               false, false, done.handler());
            ASSERT_TRUE(progress);
            auto error = finished(done);
            EXPECT_FALSE(error);
            // Compared by hand, so that a mismatch does not print megabytes of text.
            EXPECT_TRUE(drive->contents(target) == contents) << "the drive holds other bytes than the file";
            std::vector<std::string> ranges;
            for (const auto& chunk : fake->requests()) {
                // The upload addresses are the server's own and lie outside /v1.0/, so this leaves
                // out the request that opened the session.
                if (!chunk.path.starts_with("/upload/")) continue;
                ranges.push_back(chunk.header("Content-Range"));
                EXPECT_EQ(chunk.header("Authorization"), "")
                    << "the token went to the server-given upload URL";
            }
            EXPECT_EQ(ranges, c.ranges);
            auto session = fake->requests("/v1.0/me/drive/root:" + target + ":/createUploadSession");
            ASSERT_EQ(session.size(), 1u);
            EXPECT_EQ(json::parse(session[0].body),
                      (json{{"item", {{"@microsoft.graph.conflictBehavior", "fail"}}}}));
            // Progress must end on the full size, which shows that the chunks are added up and not
            // counted twice.
            EXPECT_EQ(progress->completedUnitCount(), c.size);
        }
    }
}

// The last flag picks the conflict behaviour sent with the session: false gives "fail", and the
// old text stays; true gives "replace".
TEST_F(OneDrive, WrittenContentsReplaceOrFailOnAConflict) {
    drive->addFile("/notes.txt", "old");
    Calls<std::optional<NSError>> failed;
    provider->writeContents("/notes.txt", Data(std::string_view("new text")), false, false, failed.handler());
    auto conflict = finished(failed);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->code, 409);
    EXPECT_EQ(drive->contents("/notes.txt"), "old");

    Calls<std::optional<NSError>> replaced;
    provider->writeContents("/notes.txt", Data(std::string_view("new text")), false, true,
                            replaced.handler());
    EXPECT_FALSE(finished(replaced));
    EXPECT_EQ(drive->contents("/notes.txt"), "new text");
    EXPECT_EQ(json::parse(fake->requests("/v1.0/me/drive/root:/notes.txt:/createUploadSession").back().body),
              (json{{"item", {{"@microsoft.graph.conflictBehavior", "replace"}}}}));

    Calls<std::optional<NSError>> empty;
    // Empty contents have no byte range to name in a chunk, so they go up in a single PUT to the
    // item's content, with no session.
    provider->writeContents("/empty.txt", Data(), false, false, empty.handler());
    EXPECT_FALSE(finished(empty));
    EXPECT_TRUE(drive->exists("/empty.txt"));
    EXPECT_EQ(fake->requests("/v1.0/me/drive/root:/empty.txt:/content").back().method, "PUT");
}

// A refusal keeps its HTTP status as the code. An answer with a success status that makes no
// sense, such as a session with no address or a chunk answer of unknown form, becomes a bad server
// response.
TEST_F(OneDrive, EveryBrokenUploadEndsOnceWithAnError) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        long code;
    } cases[] = {
        {"session without uploadUrl",
         [&] { drive->answerNextSession(DriveFake::Response::json(R"({"x":1})")); },
         NSURLErrorBadServerResponse},
        {"session refused",
         [&] { drive->answerNextSession(DriveFake::Response::json(R"({"error":{"message":"no"}})", 403)); },
         403},
        {"chunk error",
         [&] { drive->answerNextChunk(DriveFake::Response::json(R"({"error":{"message":"bad"}})", 400)); },
         400},
        {"chunk of no known form",
         [&] { drive->answerNextChunk(DriveFake::Response::json(R"({"odd":true})", 202)); },
         NSURLErrorBadServerResponse},
        {"range past the end",
         [&] {
             // The contents are seven bytes long, so a server that wants to go on at byte 99999999
             // asks for something that does not exist.
             drive->answerNextChunk(
                 DriveFake::Response::json(R"({"nextExpectedRanges":["99999999-"]})", 202));
         },
         NSURLErrorBadServerResponse},
        {"chunk not JSON", [&] { drive->answerNextChunk(DriveFake::Response::text("<html>", 200)); },
         NSURLErrorBadServerResponse},
    };
    for (const auto& c : cases) {
        // Must come before the upload starts, since it sets up the next answer of its kind.
        c.arrange();
        Calls<std::optional<NSError>> done;
        provider->writeContents(std::string("/broken-") + c.name, Data(std::string_view("payload")), false,
                                true, done.handler());
        auto error = finished(done);
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code, c.code) << c.name;
        EXPECT_EQ(done.count(), 1u) << c.name;
    }

    drive->answerNextChunk(DriveFake::Response::dropped());
    Calls<std::optional<NSError>> dropped;
    provider->writeContents("/dropped.bin", Data(std::string_view("payload")), false, true,
                            dropped.handler());
    // For a dropped connection the test asks for an error but does not fix its code.
    EXPECT_TRUE(finished(dropped));
    // Dropping the session is a request of its own that may arrive after the completion has run,
    // so the test waits for it instead of checking at once.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return !drive->sessions().empty() && drive->sessions().back().deleted; }, 30))
        << "a failed transfer drops its upload session";

    // Making the file and then removing it gives a path that is known to be free.
    LocalFile missing("x");
    std::filesystem::remove(missing.path);
    Calls<std::optional<NSError>> unreadable;
    // No transfer starts, so there is no progress to return, but the completion must still run
    // with the error.
    EXPECT_TRUE(provider->copyItem(missing.url(), "/missing.bin", false, unreadable.handler()) == nullptr);
    // A missing file is reported with the same code as a folder, which the next case covers.
    EXPECT_EQ(finished(unreadable)->code, NSURLErrorFileIsDirectory);

    Calls<std::optional<NSError>> folder;
    provider->copyItem(URL::fileURLWithPath(std::filesystem::temp_directory_path().string(), true), "/dir",
                       false, folder.handler());
    EXPECT_EQ(finished(folder)->code, NSURLErrorFileIsDirectory);
}

// 25 MiB make three chunks, of 10, 10 and 5 MiB. The second one is held by the fake, so the cancel
// arrives with one chunk done, one on its way and one not yet sent.
TEST_F(OneDrive, CancellingDuringTheSecondChunkDropsTheSessionAndSendsNoThird) {
    drive->stallChunk(2);
    std::string contents = pattern(25 * MiB);
    LocalFile local(contents);
    Calls<std::optional<NSError>> done;
    auto progress = provider->copyItem(local.url(), "/big.bin", false, done.handler());
    ASSERT_TRUE(progress);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            std::size_t chunks = 0;
            for (const auto& request : fake->requests())
                chunks += request.path.starts_with("/upload/") && request.method == "PUT";
            return chunks == 2;
        },
        60));
    progress->cancel();
    auto error = finished(done);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    // The session must go while the second chunk is still held, so dropping it cannot depend on
    // that chunk's answer.
    ASSERT_TRUE(MainLoop::runUntil([&] { return drive->sessions().at(0).deleted; }, 30));
    // From here the held chunk may be answered. The count is taken again afterwards, and a third
    // PUT would mean that the upload carried on despite the cancel.
    fake->releaseStalled();
    std::size_t chunks = 0;
    for (const auto& request : fake->requests())
        chunks += request.path.starts_with("/upload/") && request.method == "PUT";
    EXPECT_EQ(chunks, 2u);
    // With the last part never sent, no file may appear on the drive, not even a shortened one.
    EXPECT_FALSE(drive->exists("/big.bin"));
}

} // namespace
