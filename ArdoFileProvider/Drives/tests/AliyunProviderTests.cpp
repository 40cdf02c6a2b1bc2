/*
 * Checks how the provider lists folders, reads item attributes and scans for videos, and how it
 * behaves without a token or when several providers belong to one user. Records go into the fake
 * drive, the provider is called, and both the reported items and the logged requests are compared,
 * since many of the rules concern which requests are sent and how often. Scans report finds
 * through one handler while they run and their end through another, so the finds are complete once
 * the end has come. Where order matters, an answer is held at the fake until the test releases it.
 */
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "Platform/Foundation/URLError.h"

#include <set>

using nlohmann::json;
using Listing = Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>;

namespace {

// Both the empty path and "/" mean the top level, which is built from the drive list alone. Item
// paths have the form id@drive, so the root of drive b is "root@b".
TEST_F(AliyunFixture, TopLevelListsTheDrivesAsFolders) {
    auto provider = makeProvider();
    for (const char* top : {"", "/"}) {
        Listing listing;
        provider->contentsOfDirectory(top, listing.handler());
        auto [items, error] = listing.wait();
        EXPECT_FALSE(error) << top;
        ASSERT_EQ(items.size(), 2u) << top;
        EXPECT_EQ(items[0]->path(), "root@b");
        EXPECT_TRUE(items[0]->isDirectory());
        EXPECT_EQ(items[0]->driveDisk(), AliyunDriveDisk(AliyunDriveType::BackUp, "b"));
        EXPECT_EQ(items[1]->path(), "root@r");
        EXPECT_EQ(items[1]->driveDisk(), AliyunDriveDisk(AliyunDriveType::Resource, "r"));
        EXPECT_EQ(items[1]->name(), "") << "the browser labels drive folders by their type";
    }
    // Two listings by one provider cost a single request, because the second uses the list from
    // the first.
    EXPECT_EQ(fake->requestCount(AliyunDriveFakeAPI::driveInfoPath), 1u) << "the drive list is kept";
    auto request = fake->requests(AliyunDriveFakeAPI::driveInfoPath).front();
    EXPECT_EQ(request.header("Authorization"), "Bearer token-a");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_TRUE(request.body.empty());

    // With nothing but a default drive, that drive appears as the backup drive. A second provider
    // is needed to see this, as the first would go on using the list it has.
    api->setDriveInfo({{"default_drive_id", "d0"}});
    Listing single;
    auto second = makeProvider();
    second->contentsOfDirectory("/", single.handler());
    auto [items, error] = single.wait();
    EXPECT_FALSE(error);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->path(), "root@d0");
    EXPECT_EQ(items[0]->driveDisk()->type, AliyunDriveType::BackUp);
}

TEST_F(AliyunFixture, AFolderPagesThroughInTheDrivesOrder) {
    api->addFiles("b", "root", "m", 250);
    // These three files sit in another folder and must not appear among the 250.
    api->addFiles("b", "other", "x", 3);
    auto provider = makeProvider();
    Listing listing;
    provider->contentsOfDirectory("root@b", listing.handler());
    auto [items, error] = listing.wait();
    EXPECT_FALSE(error);
    ASSERT_EQ(items.size(), 250u);
    // Names are padded to four digits, so index 7 is m0007 and index 249 is m0249. Comparing by
    // index also proves that pages are joined in order.
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(items[i]->path(), "m" + std::string(i < 10 ? "000" : i < 100 ? "00" : "0") + std::to_string(i) + "@b");
    EXPECT_EQ(items[7]->size(), 1007);

    // With a limit of 100, the 250 files arrive as 100, 100 and 50, and the third answer ends the
    // listing without a fourth request.
    auto pages = bodies(AliyunDriveFakeAPI::listPath);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], (json{{"drive_id", "b"}, {"limit", 100}, {"parent_file_id", "root"}, {"fields", "*"},
                              {"video_thumbnail_width", 1280}}));
    // The first request leaves the marker out altogether instead of sending an empty one.
    EXPECT_FALSE(pages[0].contains("marker"));
    // The marker is the server's own text and not the name of a file: the file at this position is
    // called m0100.
    EXPECT_EQ(pages[1]["marker"], "m100");
    EXPECT_EQ(pages[2]["marker"], "m200");
}

TEST_F(AliyunFixture, PathsChooseTheirDrive) {
    api->add(fileRecord("f1", "folder1", "a.mkv"));
    // The extra field replaces the default drive b, so folder1 exists under the same id on both
    // drives with different content.
    api->add(fileRecord("g1", "folder1", "b.mkv", {{"drive_id", "r"}}));
    auto provider = makeProvider();

    Listing plain;
    provider->contentsOfDirectory("folder1", plain.handler());
    auto [onBackup, error] = plain.wait();
    EXPECT_FALSE(error);
    EXPECT_EQ(paths(onBackup), (std::vector<std::string>{"f1@b"})) << "no drive: the backup drive";

    Listing resource;
    provider->contentsOfDirectory("folder1@r", resource.handler());
    EXPECT_EQ(paths(std::get<0>(resource.wait())), (std::vector<std::string>{"g1@r"}));

    // The earlier listings are cleared from the log, so the count below belongs to the unknown
    // drive alone.
    fake->clearLog();
    Listing unknown;
    provider->contentsOfDirectory("folder1@elsewhere", unknown.handler());
    auto [none, noError] = unknown.wait();
    // A drive that is not in the list gives an empty folder without an error, and no listing
    // request is sent for it.
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(noError);
    EXPECT_EQ(fake->requestCount(AliyunDriveFakeAPI::listPath), 0u);

    // There is no backup_drive_id now, but there is a resource drive. A path without a drive then
    // goes to r, not to the default d0, which the result g1@r shows.
    api->setDriveInfo({{"default_drive_id", "d0"}, {"resource_drive_id", "r"}});
    Listing noBackup;
    auto third = makeProvider();
    third->contentsOfDirectory("folder1", noBackup.handler());
    EXPECT_EQ(paths(std::get<0>(noBackup.wait())), (std::vector<std::string>{"g1@r"}));
}

TEST_F(AliyunFixture, HiddenItemsListOnlyWhenAsked) {
    api->add(fileRecord("f1", "root", "a.mkv"));
    api->add(fileRecord("f2", "root", ".b.mkv"));
    auto provider = makeProvider();
    Listing hiding;
    provider->contentsOfDirectory("root@b", hiding.handler());
    EXPECT_EQ(paths(std::get<0>(hiding.wait())), (std::vector<std::string>{"f1@b"}));
    // The setting takes effect on the next listing of the same provider. Hidden here means a name
    // that begins with a dot.
    provider->setShowHiddenFiles(true);
    Listing showing;
    provider->contentsOfDirectory("root@b", showing.handler());
    EXPECT_EQ(paths(std::get<0>(showing.wait())), (std::vector<std::string>{"f1@b", "f2@b"}));
}

// Failures of the drive list and of listings come to the caller as errors, once.
TEST_F(AliyunFixture, ListingFailuresReachTheCaller) {
    struct Case {
        const char* label;
        const char* path;
        DriveFake::Response answer;
        std::string domain;
        long code;
    };
    auto notJSON = DriveFake::Response::text("<html>busy</html>");
    const std::vector<Case> cases{
        {"refused drive list", AliyunDriveFakeAPI::driveInfoPath,
         DriveFake::Response::json(R"({"code":"AccessTokenExpired","message":"The token expired."})", 401),
         "FileProviderAliyunDriveError", 401},
        {"unreadable drive list", AliyunDriveFakeAPI::driveInfoPath, notJSON, NSURLErrorDomain,
         NSURLErrorBadServerResponse},
        {"dropped drive list", AliyunDriveFakeAPI::driveInfoPath, DriveFake::Response::dropped(), NSURLErrorDomain, 0},
        {"failed page", AliyunDriveFakeAPI::listPath, DriveFake::Response::withStatus(502, "bad gateway"), "root", 502},
        {"unreadable page", AliyunDriveFakeAPI::listPath, notJSON, NSURLErrorDomain, NSURLErrorBadServerResponse},
    };
    for (const auto& c : cases) {
        fake->script("POST", c.path, {c.answer});
        // A new provider for each case has no drive list yet, so the cases that spoil that list
        // really reach the request.
        auto provider = makeProvider();
        Listing listing;
        provider->contentsOfDirectory("root@b", listing.handler());
        auto [items, error] = listing.wait();
        ASSERT_TRUE(error) << c.label;
        EXPECT_EQ(error->domain, c.domain) << c.label;
        // A code of 0 marks a case where the domain alone is fixed. The failed page is the odd one
        // out, as its domain is the folder id "root".
        if (c.code != 0) {
            EXPECT_EQ(error->code, c.code) << c.label;
        }
        if (c.code == 401) {
            auto record = FileProviderHTTPError::from(*error);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->serverDescription, "The token expired.");
        }
        // A failed drive list is not kept: the next call asks again and lists.
        Listing again;
        // The top level needs just the drive list, so this call also succeeds after the cases in
        // which a page failed.
        provider->contentsOfDirectory("/", again.handler());
        EXPECT_EQ(std::get<0>(again.wait()).size(), 2u) << c.label;
        // The count is read after a second full round trip, which gives a repeated completion of
        // the first listing time to show up.
        EXPECT_EQ(listing.count(), 1u) << c.label;
    }
}

TEST_F(AliyunFixture, AttributesOfAnItem) {
    api->add(folderRecord("p1", "root", "Movies"));
    api->add(fileRecord("f1", "p1", "a.mkv", {{"video_media_metadata", {{"width", 1280}, {"height", 720}}}}));
    auto provider = makeProvider();
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> attributes;
    provider->attributesOfItem("f1@b", attributes.handler());
    auto [item, error] = attributes.wait();
    EXPECT_FALSE(error);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->path(), "f1@b");
    // The readable path is built from folder names, while path and parent are made of ids with the
    // drive attached.
    EXPECT_EQ(item->realPath(), "/Movies/a.mkv");
    EXPECT_EQ(item->idPath(), "root:/f1");
    EXPECT_EQ(item->parent(), "p1@b");
    EXPECT_TRUE(item->isVideo());
    EXPECT_EQ(item->videoWidth(), 1280);
    // The id and name paths must be asked for by name in "fields".
    EXPECT_EQ(bodies(AliyunDriveFakeAPI::getPath).front(),
              (json{{"drive_id", "b"}, {"file_id", "f1"}, {"video_thumbnail_width", 1280}, {"fields", "id_path,name_path"}}));

    // Too many requests gets a domain of its own, so a caller can tell being throttled from other
    // refusals and try later.
    fake->script("POST", AliyunDriveFakeAPI::getPath, {DriveFake::Response::withStatus(429, "{}")});
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> busy;
    provider->attributesOfItem("f1@b", busy.handler());
    auto [none, tooMany] = busy.wait();
    EXPECT_EQ(none, nullptr);
    ASSERT_TRUE(tooMany);
    EXPECT_EQ(tooMany->domain, AliyunDriveFileProvider::tooManyRequestsDomain);
    EXPECT_EQ(tooMany->code, 429);

    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> missing;
    // No record has this id, so the fake answers 404, and the error record keeps the full path
    // including its drive.
    provider->attributesOfItem("nothing@b", missing.handler());
    auto [gone, notFound] = missing.wait();
    ASSERT_TRUE(notFound);
    auto record = FileProviderHTTPError::from(*notFound);
    ASSERT_TRUE(record);
    EXPECT_EQ(rawValue(record->code), 404);
    EXPECT_EQ(record->path, "nothing@b");
    // The description is optional and is tested first, so an absent one fails the check without
    // being dereferenced.
    EXPECT_TRUE(record->serverDescription && record->serverDescription->find("cannot be found") != std::string::npos);

    // The answer has a success status but is not JSON, so it is reported as a bad server response.
    fake->script("POST", AliyunDriveFakeAPI::getPath, {DriveFake::Response::text("maintenance")});
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> unreadable;
    provider->attributesOfItem("f1@b", unreadable.handler());
    auto [nothing, bad] = unreadable.wait();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->code, NSURLErrorBadServerResponse);
}

// A tree with finds, side files, hidden items and a hidden folder, on both drives.
void layTree(AliyunDriveFakeAPI& api) {
    // Six of these records are finds: a.mkv, a.nfo, poster.jpg, clip.bin, b.mp4 and c.avi. The
    // scan tests count on this number, so a new record here may change their expected results.
    api.add(folderRecord("movies", "root", "Movies"));
    api.add(fileRecord("a", "movies", "a.mkv"));
    api.add(fileRecord("a-nfo", "movies", "a.nfo"));
    api.add(fileRecord("poster", "movies", "poster.jpg"));
    api.add(fileRecord("hidden", "movies", ".a.mkv"));
    api.add(fileRecord("notes", "movies", "notes.txt"));
    // The extension says nothing about video; the drive's category is what makes this a find.
    api.add(fileRecord("clip", "movies", "clip.bin", {{"category", "video"}}));
    // The folder is hidden but is still walked, so b.mp4 inside it is found, whereas the hidden
    // file .a.mkv beside it is skipped.
    api.add(folderRecord("secret", "movies", ".secret"));
    api.add(fileRecord("b", "secret", "b.mp4"));
    api.add(folderRecord("shows", "root", "Shows", "r"));
    api.add(fileRecord("c", "shows", "c.avi", {{"drive_id", "r"}}));
}

// Collects the paths a scan reports, under a lock because the handler may run on another thread.
// The handler points back at this object, so unlike a Calls object it must outlive the scan; the
// tests wait for the scan's end before it goes away.
struct Finds {
    std::mutex mutex;
    std::vector<std::string> realPaths;
    FoundItemHandler handler() {
        return [this](std::shared_ptr<FileObject> item) {
            std::lock_guard lock(mutex);
            realPaths.push_back(item->realPath());
        };
    }
    // Returns a copy made under the lock. The multiset ignores the order of finds but keeps
    // duplicates, so a file reported twice breaks the comparison.
    std::multiset<std::string> all() {
        std::lock_guard lock(mutex);
        return {realPaths.begin(), realPaths.end()};
    }
};

TEST_F(AliyunFixture, ADriveScanReportsEveryFindOnce) {
    layTree(*api);
    std::mutex logMutex;
    std::vector<std::pair<std::string, bool>> lines;
    // The hook refers to local variables of this test, so it has to be removed before they go out
    // of scope.
    setProviderLogHook([&](ProviderLogLevel level, std::string_view text, bool sensitive) {
        std::lock_guard lock(logMutex);
        if (level == ProviderLogLevel::debug) lines.emplace_back(std::string(text), sensitive);
    });
    auto provider = makeProvider();
    Finds finds;
    Calls<std::optional<NSError>> done;
    provider->searchVideos("/", std::nullopt, finds.handler(), done.handler());
    auto [error] = done.wait();
    // Removed right after the scan ends and before the first check, so nothing that follows can
    // leave it in place.
    setProviderLogHook({});
    EXPECT_FALSE(error);
    // Left out are notes.txt, which is neither video nor side file, and the hidden .a.mkv.
    EXPECT_EQ(finds.all(), (std::multiset<std::string>{"/Movies/a.mkv", "/Movies/a.nfo", "/Movies/poster.jpg",
                                                       "/Movies/clip.bin", "/Movies/.secret/b.mp4", "/Shows/c.avi"}));
    // The flag is already down when the end of the scan has been reported.
    EXPECT_FALSE(provider->isSearchVideo());
    // One search per folder: the two drive roots, Movies, .secret and Shows.
    std::multiset<std::string> asked;
    for (const auto& body : bodies(AliyunDriveFakeAPI::searchPath))
        asked.insert(body["drive_id"].get<std::string>() + " " + body["query"].get<std::string>());
    EXPECT_EQ(asked, (std::multiset<std::string>{"b parent_file_id = 'root'", "r parent_file_id = 'root'",
                                                 "b parent_file_id = 'movies'", "b parent_file_id = 'secret'",
                                                 "r parent_file_id = 'shows'"}));
    std::lock_guard lock(logMutex);
    // The second value is the sensitive mark, so a line with the right text but without that mark
    // does not count.
    bool logged = std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.first == "get contents of aliyun drive folder: movies" && line.second;
    });
    EXPECT_TRUE(logged) << "folder ids go to the module log as sensitive debug lines";
}

// The real path of the start folder may be given or left open. When left open it is looked up,
// since an id such as "movies" does not tell the folder's name.
TEST_F(AliyunFixture, AScanFromAFolderPlacesFindsUnderItsRealPath) {
    layTree(*api);
    auto provider = makeProvider();
    Finds named;
    Calls<std::optional<NSError>> first;
    provider->searchVideos("movies@b", std::nullopt, named.handler(), first.handler());
    EXPECT_FALSE(std::get<0>(first.wait()));
    EXPECT_EQ(named.all().count("/Movies/a.mkv"), 1u) << "the start folder's name comes from its attributes";

    Finds given;
    Calls<std::optional<NSError>> second;
    // The given path is used as it is: the folder really lies at /Movies/.secret, but its file is
    // reported as /Films/Hidden/b.mp4.
    provider->searchVideos("secret@b", std::string("/Films/Hidden"), given.handler(), second.handler());
    EXPECT_FALSE(std::get<0>(second.wait()));
    EXPECT_EQ(given.all(), (std::multiset<std::string>{"/Films/Hidden/b.mp4"}));
}

TEST_F(AliyunFixture, AScanPagesThroughLargeFolders) {
    api->add(folderRecord("season", "root", "Season 1"));
    api->addFiles("b", "season", "e", 250);
    auto provider = makeProvider();
    Finds finds;
    Calls<std::optional<NSError>> done;
    provider->searchVideos("root@b", std::nullopt, finds.handler(), done.handler());
    EXPECT_FALSE(std::get<0>(done.wait()));
    auto all = finds.all();
    EXPECT_EQ(all.size(), 250u);
    // The file e0249 is the last one and comes with the third page, below a folder that was itself
    // found by the scan.
    EXPECT_EQ(all.count("/Season 1/e0249.mkv"), 1u);
    // A request without a marker is read as an empty string, so the expected list begins with ""
    // for the first page.
    std::vector<std::string> markers;
    for (const auto& body : bodies(AliyunDriveFakeAPI::searchPath))
        if (body["query"] == "parent_file_id = 'season'") markers.push_back(body.value("marker", ""));
    EXPECT_EQ(markers, (std::vector<std::string>{"", "m100", "m200"}));
}

// A drive answer that lists a folder inside its own subfolder and another inside itself: each
// folder is searched once, each video reported once, and the scan ends.
TEST_F(AliyunFixture, FoldersInsideEachOtherAreWalkedOnce) {
    // The root holds a, and a holds b. The later records list a again inside b, and b inside
    // itself, so a walk that did not remember visited ids would go round forever.
    api->add(folderRecord("a", "root", "A"));
    api->add(folderRecord("b", "a", "B"));
    api->add(fileRecord("va", "a", "a.mkv"));
    api->add(fileRecord("vb", "b", "b.mkv"));
    api->add(folderRecord("a", "b", "A"));
    api->add(folderRecord("b", "b", "B"));
    auto provider = makeProvider();
    Finds finds;
    Calls<std::optional<NSError>> done;
    provider->searchVideos("root@b", std::nullopt, finds.handler(), done.handler());
    EXPECT_FALSE(std::get<0>(done.wait()));
    // The first way to a folder fixes its path: a.mkv is /A/a.mkv and does not turn up again as
    // /A/B/A/a.mkv.
    EXPECT_EQ(finds.all(), (std::multiset<std::string>{"/A/B/b.mkv", "/A/a.mkv"}));
    std::multiset<std::string> asked;
    for (const auto& body : bodies(AliyunDriveFakeAPI::searchPath))
        asked.insert(body["query"].get<std::string>());
    EXPECT_EQ(asked, (std::multiset<std::string>{"parent_file_id = 'root'", "parent_file_id = 'a'",
                                                 "parent_file_id = 'b'"}));
    EXPECT_FALSE(provider->isSearchVideo());
}

TEST_F(AliyunFixture, AScanReportsAFolderThatFailedAfterTheOthers) {
    layTree(*api);
    // Only the hidden folder fails, so its b.mp4 is lost: of the six finds of this tree, five
    // remain.
    api->failFolder("secret", 500);
    auto provider = makeProvider();
    Finds finds;
    Calls<std::optional<NSError>> done;
    provider->searchVideos("/", std::nullopt, finds.handler(), done.handler());
    auto [error] = done.wait();
    ASSERT_TRUE(error) << "a scan that missed a folder does not look complete";
    EXPECT_EQ(error->code, 500);
    EXPECT_EQ(finds.all().size(), 5u) << "the other folders were walked";
    // The error is handed over once, at the end, and not at the moment the folder fails.
    EXPECT_EQ(done.count(), 1u);
}

TEST_F(AliyunFixture, AStoppedScanStartsNoFurtherFolder) {
    // A chain of folders, each holding a video before its subfolder.
    std::string parent = "root";
    // Level 0 puts its video and its subfolder in the root, level 1 puts them in level0, and so
    // on. That makes six videos, one per folder from the root down to level4, while level5 stays
    // empty.
    for (int level = 0; level < 6; ++level) {
        std::string id = "level" + std::to_string(level);
        api->add(fileRecord("v" + std::to_string(level), parent, "v.mkv"));
        api->add(folderRecord(id, parent, id));
        parent = id;
    }
    auto provider = makeProvider();
    std::atomic<int> found{0};
    Calls<std::optional<NSError>> done;
    provider->searchVideos("root@b", std::nullopt,
                           [&, weak = std::weak_ptr(provider)](std::shared_ptr<FileObject>) {
                               // The stop is called from inside the handler, at the first find.
                               // The handler holds the provider weakly, so that it does not keep
                               // the provider alive.
                               if (++found == 1)
                                   if (auto p = weak.lock()) p->stopSearchingVideos();
                           },
                           done.handler());
    auto [error] = done.wait();
    // Stopping is the caller's own choice and ends the scan without an error.
    EXPECT_FALSE(error);
    // The root is one search; one more is allowed because the next folder may already be on its
    // way when the stop arrives. A full walk would need seven.
    EXPECT_LE(fake->requestCount(AliyunDriveFakeAPI::searchPath), 2u);
    EXPECT_LE(found.load(), 2);
    EXPECT_EQ(done.count(), 1u);

    // A second scan is not cut short by the first one's stop or end.
    Calls<std::optional<NSError>> again;
    std::atomic<int> all{0};
    provider->searchVideos("root@b", std::nullopt, [&](std::shared_ptr<FileObject>) { ++all; }, again.handler());
    EXPECT_FALSE(std::get<0>(again.wait()));
    // All six videos are found by the same provider, so the earlier stop left nothing behind.
    EXPECT_EQ(all.load(), 6);
}

TEST_F(AliyunFixture, OneScanEndingDoesNotCutAnotherShort) {
    api->add(folderRecord("inner", "first", "Inner"));
    api->add(fileRecord("deep", "inner", "deep.mkv"));
    api->add(fileRecord("other", "second", "other.mkv"));
    // The first scan's first page is held while a second scan runs to its end.
    auto held = DriveFake::Response::json(
        json{{"items", json::array({folderRecord("inner", "first", "Inner")})}, {"next_marker", ""}}.dump());
    // The answer stays at the fake until it is released, which keeps the first scan running for as
    // long as the test needs.
    held.stallUntilReleased = true;
    fake->script("POST", AliyunDriveFakeAPI::searchPath, {held});
    auto provider = makeProvider();
    Finds first, second;
    Calls<std::optional<NSError>> firstDone, secondDone;
    provider->searchVideos("first@b", std::string("/First"), first.handler(), firstDone.handler());
    // The held answer goes to whichever search arrives first, so the first scan's request must be
    // in before the second scan starts.
    ASSERT_TRUE(fake->waitForRequests(AliyunDriveFakeAPI::searchPath, 1, std::chrono::seconds(30)));
    provider->searchVideos("second@b", std::string("/Second"), second.handler(), secondDone.handler());
    EXPECT_FALSE(std::get<0>(secondDone.wait()));
    EXPECT_EQ(second.all(), (std::multiset<std::string>{"/Second/other.mkv"}));
    // The flag covers all scans of the provider and falls when the last one ends, so a single
    // on/off value cleared by the second scan would fail here.
    EXPECT_TRUE(provider->isSearchVideo()) << "the first scan still runs";

    fake->releaseStalled();
    EXPECT_FALSE(std::get<0>(firstDone.wait()));
    // The first scan still enters Inner after the release. Had the second scan's end stopped it,
    // deep.mkv would be absent.
    EXPECT_EQ(first.all(), (std::multiset<std::string>{"/First/Inner/deep.mkv"}));
    EXPECT_FALSE(provider->isSearchVideo());
}

TEST_F(AliyunFixture, AProviderReleasedDuringAListingEndsItOnce) {
    api->addFiles("b", "root", "m", 150);
    // The first page is held until the provider is gone.
    auto first = DriveFake::Response::json(
        json{{"items", json::array({fileRecord("m0000", "root", "m0000.mkv")})}, {"next_marker", "m1"}}.dump());
    // The held page names a further marker, so the listing still has work to do at the moment the
    // provider goes away.
    first.stallUntilReleased = true;
    fake->script("POST", AliyunDriveFakeAPI::listPath, {first});
    auto provider = makeProvider();
    Listing listing;
    provider->contentsOfDirectory("root@b", listing.handler());
    // The request must have reached the fake before the release, or the test would cover a listing
    // that had not yet begun.
    ASSERT_TRUE(fake->waitForRequests(AliyunDriveFakeAPI::listPath, 1, std::chrono::seconds(30)));
    // Gives up the test's own reference while the answer is outstanding.
    provider.reset();
    fake->releaseStalled();
    auto [items, error] = listing.wait();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, NSURLErrorDomain);
    // The caller gets a cancellation and not the single item of the first page, which would look
    // like a complete folder.
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    EXPECT_EQ(listing.count(), 1u);
}

TEST_F(AliyunFixture, AProviderWithoutTokenSendsNothing) {
    auto archived = makeProvider()->encode();
    EXPECT_EQ(archived.count("credential") ? std::get<std::string>(archived.at("credential")) : "", "")
        << "the token stays out of the archive";
    // The decoded provider has no token, because the archive carries none. It must refuse by
    // itself instead of sending a request without authorization.
    auto provider = AliyunDriveFileProvider::decode(archived);
    fake->clearLog();
    Listing listing;
    provider->contentsOfDirectory("/", listing.handler());
    auto [items, error] = listing.wait();
    ASSERT_TRUE(error);
    // The same code comes from the listing and from the membership call below, so both check for
    // the token before they send.
    EXPECT_EQ(error->code, NSURLErrorUserAuthenticationRequired);
    Calls<std::optional<AliyunVipInfo>, std::optional<NSError>> vip;
    provider->getVipInfo(vip.handler());
    EXPECT_EQ(std::get<1>(vip.wait())->code, NSURLErrorUserAuthenticationRequired);
    EXPECT_TRUE(fake->requests().empty());
    // The provider that was archived had a user of its own, yet the decoded one has the global key
    // and with it the global limiter.
    EXPECT_EQ(provider->userId(), AliYunQPSFactory::globalKey);
    EXPECT_EQ(provider->relatedQpsFactory(), AliYunQPSFactory::forUser(AliYunQPSFactory::globalKey));
}

// Permits are counted per user, not per provider, so two providers of one user cannot together
// exceed that user's limit.
TEST_F(AliyunFixture, ProvidersOfOneUserShareALimiter) {
    auto credential = URLCredential(std::string(), std::string(token), URLCredential::Persistence::none);
    auto a = AliyunDriveFileProvider::make(credential, std::string("shared-user"));
    auto b = AliyunDriveFileProvider::make(credential, std::string("shared-user"));
    auto c = AliyunDriveFileProvider::make(credential, std::string("other-user"));
    auto global = AliyunDriveFileProvider::make(credential);
    EXPECT_EQ(a->relatedQpsFactory(), b->relatedQpsFactory());
    EXPECT_NE(a->relatedQpsFactory(), c->relatedQpsFactory());
    EXPECT_EQ(global->userId(), AliYunQPSFactory::globalKey);
    EXPECT_EQ(global->relatedQpsFactory(), AliYunQPSFactory::forUser(AliYunQPSFactory::globalKey));
    // A raw pointer is taken on purpose, as a shared one would keep the limiter alive and make the
    // check below prove nothing.
    auto kept = a->relatedQpsFactory().get();
    a.reset();
    b.reset();
    // The limiter outlasts the providers that used it. Otherwise, releasing a provider and making
    // a new one would hand the user a fresh set of permits.
    EXPECT_EQ(AliyunDriveFileProvider::make(credential, std::string("shared-user"))->relatedQpsFactory().get(), kept);
}

} // namespace
