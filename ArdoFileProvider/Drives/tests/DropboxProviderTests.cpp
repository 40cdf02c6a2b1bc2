// The Dropbox provider against the loopback drive fake: what it sends and what it makes of the
// answers.

#include "ArdoFileProvider/Drives/tests/DropboxFixture.h"

namespace {

using namespace dropbox_test;

// One slash is taken from the end and a missing one is put in front, so "Movies" and "/Movies/"
// meet in "/Movies". Only a single trailing slash goes, which is why "//" gives "/". Paths that
// begin with "id:" or "rev:" stay as they are, even with a slash at the end.
TEST(DropboxPaths, AreNormalizedAsTheDriveExpects) {
    struct Case {
        std::string in, out;
    } cases[] = {{"", ""},
                 {"/", ""},
                 {"/Movies/", "/Movies"},
                 {"Movies", "/Movies"},
                 {"//", "/"},
                 {"id:abc/", "id:abc/"},
                 {"rev:0f", "rev:0f"},
                 {"/a b/c.mkv", "/a b/c.mkv"}};
    for (const auto& c : cases)
        EXPECT_EQ(DropboxFileProvider::normalizedPath(c.in), c.out) << c.in;
}

// A record needs a text name and a path_display, or make returns nothing. Other fields are
// optional, and a size that is missing or of the wrong type reads as -1.
TEST(DropboxRecords, AreReadWithTypeChecks) {
    auto file =
        DropboxFileObject::make(json::parse(R"({".tag":"file","name":"a.mkv","path_display":"/F/a.mkv",
        "size":123,"id":"id:1","rev":"r1","is_downloadable":true,"content_hash":"h",
        "client_modified":"2024-03-01T10:00:00Z","server_modified":"2024-03-02T11:00:00Z",
        "sharing_info":{"read_only":true},
        "media_info":{".tag":"metadata","metadata":{"duration":61999,"dimensions":{"width":1920,"height":1080}}}})"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path(), "/F/a.mkv");
    EXPECT_EQ(file->size(), 123);
    EXPECT_EQ(file->resourceIdentifier(), "id:1");
    EXPECT_EQ(file->rev(), "r1");
    EXPECT_TRUE(file->serverDate());
    EXPECT_TRUE(file->modifiedDate());
    EXPECT_TRUE(file->isReadOnly());
    // The record holds milliseconds and the object whole seconds, cut off and not rounded: 61999
    // gives 61, where rounding would give 62.
    EXPECT_EQ(file->videoDuration(), 61);
    EXPECT_EQ(file->videoWidth(), 1920);
    EXPECT_EQ(file->videoHeight(), 1080);
    EXPECT_TRUE(file->isFromCloudDrive());

    auto folder = DropboxFileObject::make(json::parse(R"({".tag":"folder","name":"F","path_display":"/F"})"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory());
    EXPECT_EQ(folder->size(), -1);
    auto deleted =
        DropboxFileObject::make(json::parse(R"({".tag":"deleted","name":"d","path_display":"/d"})"));
    // A deleted entry still makes an object, so a caller cannot take a non-null result as proof
    // that the item exists.
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(deleted->isDirectory());
    // A search match carries its record under "metadata"; a size as text counts as absent.
    auto match =
        DropboxFileObject::make(json::parse(R"({"metadata":{"name":"m","path_display":"/m","size":"9"}})"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->size(), -1);
    // The first record lacks path_display and the second has a number as its name; either one is
    // enough to refuse the whole record.
    EXPECT_FALSE(DropboxFileObject::make(json::parse(R"({"name":"x"})")));
    EXPECT_FALSE(DropboxFileObject::make(json::parse(R"({"name":5,"path_display":"/x"})")));
}

TEST_F(Dropbox, ListsTheRootAcrossCursorPagesWithoutHiddenOrBrokenEntries) {
    // The root gets five entries, so pages of two come as 2, 2 and 1: one list_folder call and two
    // continue calls, the counts checked below.
    drive->setPageSize(2);
    drive->addFolder("/Films");
    drive->addFile("/a.mkv", "aaaa");
    drive->addFile("/.hidden", "h");
    drive->add("/broken", json{{"name", "broken"}}); // no path_display
    drive->addFile("/b.mkv", "bb");
    auto [items, error] = list("/");
    EXPECT_FALSE(error);
    // Two of the five entries drop out, and neither ends the listing: the hidden file by its name,
    // the broken one because no object can be made from it.
    EXPECT_EQ(names(items), (std::vector<std::string>{"Films", "a.mkv", "b.mkv"}));
    auto calls = api->requests("/2/files/list_folder");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(DropboxFakeAPI::body(calls[0]), (json{{"path", ""}, {"recursive", false}}));
    EXPECT_EQ(calls[0].header("Authorization"), std::string("Bearer ") + token);
    EXPECT_EQ(calls[0].header("Content-Type"), "application/json");
    auto more = api->requests("/2/files/list_folder/continue");
    ASSERT_EQ(more.size(), 2u);
    // The first cursor stands after two entries, the size of the page just read.
    EXPECT_EQ(DropboxFakeAPI::body(more[0])["cursor"], DropboxFakeAPI::cursorOf("", false, 2));

    provider->setShowHiddenFiles(true);
    // With hidden files shown, .hidden joins the three from before. The broken entry stays out, as
    // the setting has no bearing on it.
    EXPECT_EQ(list("/").first.size(), 4u);
}

// With pages of one, the first page brings a.mkv and the scripted answer takes the place of the
// second. The listing must end for a bad status, an unreadable body, a missing entries list and a
// lost connection alike.
TEST_F(Dropbox, AFailedOrUnreadablePageEndsTheListingWithAnError) {
    drive->setPageSize(1);
    drive->addFile("/a.mkv", "a");
    drive->addFile("/b.mkv", "b");
    struct Case {
        const char* name;
        DriveFake::Response answer;
    } cases[] = {
        {"expired token", DriveFake::Response::json(R"({"error":{".tag":"expired_access_token"}})", 401)},
        {"not JSON", DriveFake::Response::text("<html>busy</html>")},
        {"no entries", DriveFake::Response::json(R"({"has_more":false})")},
        {"dropped", DriveFake::Response::dropped()},
        {"unknown status", DriveFake::Response::json("{}", 599)}};
    for (auto& c : cases) {
        // One answer is queued per case and used up by the listing that follows, so the cases do
        // not affect each other.
        api->script("POST", "/2/files/list_folder/continue", {c.answer});
        auto [items, error] = list("");
        // The error does not discard earlier pages: the caller gets a.mkv together with the error,
        // so a non-empty list alone does not mean the listing is complete.
        EXPECT_TRUE(error) << c.name;
        EXPECT_EQ(names(items), (std::vector<std::string>{"a.mkv"})) << c.name;
    }
}

// The search has two stages: the drive gets the predicate's text as its query, then the provider
// applies the predicate to each match. The drive matches more loosely than a prefix test, so the
// second stage is needed.
TEST_F(Dropbox, SearchesByNamePrefixAndFiltersWithThePredicate) {
    drive->setPageSize(1);
    drive->addFolder("/F");
    drive->addFile("/F/Alien.mkv", "1");
    drive->addFile("/F/Aliens.mkv", "2");
    drive->addFile("/F/the alien.mkv", "3"); // matched by the drive, not by the prefix
    // The [c] makes the comparison ignore case, so "ali" fits "Alien.mkv" and "Aliens.mkv".
    auto predicate = FilePredicate::format("name BEGINSWITH[c] %@", {ResourceValue(std::string("ali"))});
    ASSERT_TRUE(predicate);
    std::promise<std::vector<std::shared_ptr<FileObject>>> done;
    // Filled by the per-file handler and read only after the future is ready, so the promise
    // orders the writes before the read.
    std::vector<std::string> seen;
    provider->searchFiles(
        "/F/", true, *predicate, [&](std::shared_ptr<FileObject> f) { seen.push_back(f->name()); },
        [&](auto items, auto error) {
            EXPECT_FALSE(error);
            done.set_value(items);
        });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The final list and the files reported one by one must agree; the predicate applies to both.
    EXPECT_EQ(names(future.get()), (std::vector<std::string>{"Alien.mkv", "Aliens.mkv"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"Alien.mkv", "Aliens.mkv"}));
    auto calls = api->requests("/2/files/search");
    // The drive matches three files and gives one per page, so three calls are made. The match
    // dropped by the predicate still takes up a page.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(DropboxFakeAPI::body(calls[0]), (json{{"path", "/F"}, {"query", "ali"}, {"start", 0}}));
    // The start value moves on by the number of matches received: 0, then 1.
    EXPECT_EQ(DropboxFakeAPI::body(calls[1])["start"], 1);
}

TEST_F(Dropbox, ReadsAnItemAndReportsAMissingOneAsThePathError) {
    drive->addFile("/F/a.mkv", "abc", json{{"media_info", {{"metadata", {{"duration", 5000}}}}}});
    // A promise takes a value once, so each of the three lookups has its own.
    std::promise<std::pair<std::shared_ptr<FileObject>, std::optional<NSError>>> found, missing, odd;
    // The path lacks its leading slash on purpose; the request body below must show it as
    // "/F/a.mkv".
    provider->attributesOfItem("F/a.mkv", [&](auto file, auto error) { found.set_value({file, error}); });
    auto [file, error] = found.get_future().get();
    ASSERT_TRUE(file);
    EXPECT_FALSE(error);
    // The drive's 5000 milliseconds become 5 seconds.
    EXPECT_EQ(file->videoDuration(), 5);
    EXPECT_EQ(DropboxFakeAPI::body(api->requests("/2/files/get_metadata").back()),
              (json{{"path", "/F/a.mkv"}, {"include_media_info", true}}));

    provider->attributesOfItem("/F/none.mkv", [&](auto file, auto error) {
        missing.set_value({file, error});
    });
    auto [none, refusal] = missing.get_future().get();
    EXPECT_FALSE(none);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain, FileProviderDropboxError::domain);
    // The error's code is the HTTP status, and the drive's own tag is found in the texts of the
    // error.
    EXPECT_EQ(refusal->code, 409);
    EXPECT_NE(allTexts(*refusal).find("path"), std::string::npos);

    // A status outside the code table still fails.
    api->script("POST", "/2/files/get_metadata",
                {DriveFake::Response::json(R"({"name":"x","path_display":"/x"})", 599)});
    // The scripted body would make a valid record, so it is the 599 status alone that has to turn
    // this answer into an error.
    provider->attributesOfItem("/x", [&](auto file, auto error) { odd.set_value({file, error}); });
    auto [oddFile, oddError] = odd.get_future().get();
    EXPECT_FALSE(oddFile);
    ASSERT_TRUE(oddError);
    EXPECT_EQ(oddError->code, 599);
}

TEST_F(Dropbox, TheTemporaryLinkServesTheFileWithRanges) {
    drive->addFile("/F/a.mkv", "0123456789");
    std::promise<std::tuple<std::optional<URL>, std::shared_ptr<DropboxFileObject>, std::optional<Date>,
                            std::optional<NSError>>>
        done;
    // Taken before the request, as the lower bound. The link is expected to last 14400 seconds,
    // four hours, counted from some moment between this one and the check, so the expiry must lie
    // between the two times plus 14400.
    auto before = Date::now().secondsSince1970;
    provider->temporaryLink("/F/a.mkv", [&](auto link, auto file, auto expiry, auto error) {
        done.set_value({link, file, expiry, error});
    });
    auto [link, file, expiry, error] = done.get_future().get();
    ASSERT_TRUE(link);
    EXPECT_FALSE(error);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path(), "/F/a.mkv");
    ASSERT_TRUE(expiry);
    EXPECT_GE(expiry->secondsSince1970, before + 14400);
    EXPECT_LE(expiry->secondsSince1970, Date::now().secondsSince1970 + 14400);

    URLRequest ranged(*link);
    // Both ends of a byte range are included, so 2-5 asks for four bytes: "2345" out of
    // "0123456789".
    ranged.setValue("bytes=2-5", "Range");
    std::promise<std::pair<std::optional<Data>, int>> body;
    URLSession::shared()
        ->dataTask(ranged,
                   [&](auto data, auto response, auto) {
                       // A failed transfer may come without a response; 0 then makes the status
                       // check fail instead of reading through a null pointer.
                       body.set_value({data, response ? response->statusCode : 0});
                   })
        ->resume();
    auto [data, status] = body.get_future().get();
    // 206 is Partial Content. A server that ignored the range would answer 200 with all ten bytes.
    EXPECT_EQ(status, 206);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->toString(), "2345");

    std::promise<std::pair<std::optional<URL>, std::optional<NSError>>> missing;
    // The path was not added to the drive, so the call must give the drive's 409 as its error and
    // no URL.
    provider->shareLink("/nothing", [&](auto url, auto error) { missing.set_value({url, error}); });
    auto [none, refusal] = missing.get_future().get();
    EXPECT_FALSE(none);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, 409);
}

TEST_F(Dropbox, SpaceComesOnlyFromAnAnswerOf200) {
    // Asks once and waits for the answer; a null volume stands for any failure, as this callback
    // carries no error.
    auto space = [&] {
        std::promise<std::shared_ptr<VolumeObject>> done;
        provider->storageProperties([&](auto volume) { done.set_value(volume); });
        return done.get_future().get();
    };
    auto volume = space();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->totalCapacity(), 1000);
    EXPECT_EQ(volume->availableCapacity(), 900);
    // The answer now has a used amount but no allocation.
    drive->setSpaceUsage(json{{"used", 100}});
    volume = space();
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->totalCapacity(), -1);
    // An unknown total reads as -1, but the free space is worked out with 0 in its place: 0 - 100
    // = -100, not -101. A negative value here therefore means that the total is unknown.
    EXPECT_EQ(volume->availableCapacity(), -100);
    // An expired token's JSON error is no volume, so the probe does not count it as reachable.
    api->script("POST", "/2/users/get_space_usage",
                {DriveFake::Response::json(R"({"error":{".tag":"expired_access_token"}})", 401)});
    EXPECT_FALSE(space());
    // This call takes no arguments, and its request must have no body at all, not even an empty
    // JSON object.
    EXPECT_TRUE(api->requests("/2/users/get_space_usage").back().body.empty());

    auto reachable = [&] {
        std::promise<std::pair<bool, std::optional<NSError>>> done;
        provider->isReachable([&](bool up, std::optional<NSError> error) { done.set_value({up, error}); });
        return done.get_future().get();
    };
    // The scripted 401 was used up by the call before, so the drive answers again. A volume with
    // an unknown total is enough to count as reachable.
    EXPECT_TRUE(reachable().first);
    // With the token expired, the probe falls back to the root listing, which is refused too.
    auto expired = DriveFake::Response::json(R"({"error":{".tag":"expired_access_token"}})", 401);
    // Both calls need the refusal, because a root listing that succeeds would count as reachable
    // on its own.
    api->script("POST", "/2/users/get_space_usage", {expired});
    api->script("POST", "/2/files/list_folder", {expired});
    EXPECT_FALSE(reachable().first);
}

TEST_F(Dropbox, TheAccountGivesNameAndMailOrNeither) {
    auto ask = [&] {
        std::promise<std::optional<ThirdPartyCloudUserInfo>> done;
        provider->getUserInfo([&](auto info, auto) { done.set_value(info); });
        return done.get_future().get();
    };
    auto info = ask();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Kim Dropbox");
    EXPECT_EQ(info->email, "kim@example.org");
    api->script("POST", "/2/users/get_current_account", {DriveFake::Response::text("not json")});
    info = ask();
    // An unreadable answer may come back as no info or as an info with neither field set; both
    // pass, but a half-filled one does not.
    EXPECT_FALSE(info && (info->name || info->email));
}

TEST_F(Dropbox, FileOperationsSendTheDrivesCallsAndChangeTheDrive) {
    drive->addFolder("/Movies");
    drive->addFile("/a.mkv", "x");
    // Hands a completion to the given operation and waits for its result. The completion refers to
    // the local promise, so it must not be called again after run has returned.
    auto run = [&](auto start) {
        std::promise<std::optional<NSError>> done;
        start([&](std::optional<NSError> error) { done.set_value(error); });
        auto future = done.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return future.get();
    };
    // The folder's name and its parent come separately and are joined into one path for the drive.
    EXPECT_FALSE(run([&](auto c) { provider->create("New", "/Movies", c); }));
    EXPECT_EQ(DropboxFakeAPI::body(api->requests("/2/files/create_folder_v2").back()),
              (json{{"path", "/Movies/New"}}));
    EXPECT_TRUE(drive->exists("/Movies/New"));
    EXPECT_FALSE(run([&](auto c) { provider->moveItem("/a.mkv", "/Movies/a.mkv", false, c); }));
    // Both the request and the drive's state are checked: the body shows what was asked, and
    // exists shows that the drive acted on it.
    EXPECT_EQ(DropboxFakeAPI::body(api->requests("/2/files/move_v2").back()),
              (json{{"from_path", "/a.mkv"}, {"to_path", "/Movies/a.mkv"}, {"allow_shared_folder", true}}));
    EXPECT_TRUE(drive->exists("/Movies/a.mkv"));
    EXPECT_FALSE(run([&](auto c) { provider->copyItem("/Movies/a.mkv", "/b.mkv", false, c); }));
    EXPECT_TRUE(drive->exists("/b.mkv"));
    EXPECT_FALSE(run([&](auto c) { provider->removeItem("/b.mkv", c); }));
    EXPECT_EQ(DropboxFakeAPI::body(api->requests("/2/files/delete_v2").back()), (json{{"path", "/b.mkv"}}));
    EXPECT_FALSE(drive->exists("/b.mkv"));
    // A refusal (the path is taken) is the provider's error record.
    auto taken = run([&](auto c) { provider->create("New", "/Movies", c); });
    // The folder was made earlier in this test, so the same call now meets a taken path.
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->code, 409);
    // Unlike removeItem, which took /b.mkv off the drive above, deleteItem is expected to end with
    // an error, even for a folder that exists.
    EXPECT_TRUE(run([&](auto c) { provider->deleteItem("/Movies", c); }));
}

TEST_F(Dropbox, WritesAndReadsThroughTheContentHost) {
    std::promise<std::optional<NSError>> written;
    provider->writeContents("/été.txt", Data(std::string("hello")), false, false,
                            [&](auto error) { written.set_value(error); });
    EXPECT_FALSE(written.get_future().get());
    // The upload is looked up in the content fake's log, since file bytes go to that host while
    // the other calls go to the API host.
    auto upload = content->requests("/2/files/upload");
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(upload[0].header("Dropbox-API-Arg"), R"({"mode":"add","path":"/\u00e9t\u00e9.txt"})");
    // The drive has turned the escapes back into the real name and kept the body as it was.
    EXPECT_EQ(drive->contents("/été.txt"), "hello");

    std::promise<Result<Data>> read;
    provider->contents("/été.txt", [&](Result<Data> contents) { read.set_value(contents); });
    auto data = read.get_future().get();
    ASSERT_TRUE(data) << data.error().localizedDescription();
    EXPECT_EQ(data->toString(), "hello");
    // The argument is compared as JSON, so here the way é is written does not matter, only the
    // path it stands for.
    EXPECT_EQ(DropboxFakeAPI::argument(content->requests("/2/files/download").back()),
              (json{{"path", "/été.txt"}}));
}

} // namespace
