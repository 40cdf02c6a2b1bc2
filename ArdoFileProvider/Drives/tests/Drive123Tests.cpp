// The 123 provider against its loopback API: records, pages at the drive's pace, item reads,
// links and play sources, the account, rename, trash and delete with refusals surfaced, and the
// video walk.

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/tests/Drive123Fixture.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

using nlohmann::json;

// Checks the 123 provider through its callbacks and through the requests and records kept by the
// loopback server. The record test needs no server but sets the current time zone and locale,
// which it puts back at the end. The fixture tests then cover paged listings, links, play sources,
// the account, changes to files and the video walk. The last two look at behaviour over time: a
// walk stopped while its first page is held back, and two providers working at once under one
// shared limiter.
TEST(Drive123Records, ItemsReadLooselyWithDatesInTheDevicesZone) {
    // The drive's dates carry no zone and are read in the device's, so the zone is fixed here;
    // otherwise the expected timestamp would depend on the machine.
    TimeZone::setCurrent(TimeZone::withIdentifier("Asia/Shanghai"));
    Locale::setCurrent(Locale("ar_SA")); // another calendar and digits must not change the reading
    struct Case {
        const char* label;
        json record;
        const char* name;
        const char* path;
        const char* parent;
        bool folder, trashed, video, subtitle, xml;
        int64_t size;
    };
    std::vector<Case> cases{
        {"a video",
         json{{"filename", "Movie.MKV"}, {"fileId", 11}, {"parentFileId", 7}, {"size", 5}, {"type", 0}},
         "Movie.MKV", "11", "7", false, false, true, false, false, 5},
        {"a folder keeps no flags", json{{"filename", "a.mkv"}, {"fileID", 12}, {"type", 1}, {"trashed", 1}},
         "a.mkv", "12", "0", true, true, false, false, false, -1},
        {"a subtitle", json{{"filename", "a.srt"}, {"fileId", 13.0}, {"parentFileID", 9}}, "a.srt", "13", "9",
         false, false, false, true, false, -1},
        {"an XML file", json{{"filename", "info.xml"}, {"fileId", 14}, {"type", "1"}}, "info.xml", "14", "0",
         false, false, false, false, true, -1},
        {"no ids", json{{"filename", "mkv"}}, "mkv", "", "0", false, false, true, false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto file = Drive123FileObject::make(c.record, "/Films");
        EXPECT_TRUE(file->isFromCloudDrive());
        EXPECT_EQ(file->name(), c.name);
        EXPECT_EQ(file->path(), c.path);
        EXPECT_EQ(file->parent(), c.parent);
        EXPECT_EQ(file->realPath(), std::string("/Films/") + c.name);
        EXPECT_EQ(file->isDirectory(), c.folder);
        EXPECT_EQ(file->trashed(), c.trashed);
        EXPECT_EQ(file->isVideo(), c.video);
        EXPECT_EQ(file->isSubtitle(), c.subtitle);
        EXPECT_EQ(file->isXML(), c.xml);
        EXPECT_EQ(file->size(), c.size);
    }
    // Only the form with a space between day and time is read. The same moment written with a T
    // leaves the modification date empty and does not fail the record.
    auto dated = Drive123FileObject::make(json{
        {"filename", ".a.mkv"}, {"createAt", "2024-05-01 08:30:00"}, {"updateAt", "2024-05-01T08:30:00"}});
    ASSERT_TRUE(dated->creationDate());
    EXPECT_EQ(dated->creationDate()->timeIntervalSince1970(), 1714523400) << "08:30 in Shanghai is 00:30 GMT";
    EXPECT_FALSE(dated->modifiedDate());
    EXPECT_TRUE(dated->isHidden());
    EXPECT_EQ(dated->realPath(), "/.a.mkv");
    // Both settings outlive this test, so they are cleared for the ones that run after it.
    Locale::setCurrent(std::nullopt);
    TimeZone::setCurrent(std::nullopt);
}

TEST_F(Drive123, FoldersPageByLastFileIdWithoutTrashedOrHiddenItems) {
    auto films = api->addFolder("Films");
    // With the three entries below the folder holds 233, which makes pages of 100, 100 and 33. The
    // filtered entries take up places on a page but do not reach the result.
    api->addFiles(films, "clip", 230);
    api->addFile("gone.mkv", films, "", json{{"trashed", 1}});
    api->addFile(".secret.mkv", films);
    // A number where an object belongs: the entry must be skipped without ending the listing.
    api->addRawEntry(films, json(17));
    auto [items, error] = list(id(films));
    ASSERT_FALSE(error) << error->localizedDescription();
    ASSERT_EQ(items.size(), 230u);
    EXPECT_TRUE(dynamic_cast<Drive123FileObject*>(items.front().get()));
    EXPECT_EQ(items.back()->name(), "clip0229.mkv");
    auto pages = fake->requests(Drive123FakeAPI::listPath);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].query, "limit=100&parentFileId=" + id(films));
    // The fake gives out ids in sequence, so the clips start at `films + 1` and the hundredth is
    // `films + 100`. Each further page is asked for by the last id already seen and not by an
    // offset.
    EXPECT_EQ(pages[1].query, "limit=100&parentFileId=" + id(films) + "&lastFileId=" + id(films + 100));
    for (const auto& page : pages) {
        EXPECT_EQ(page.header("Platform"), "open_platform");
        EXPECT_EQ(page.header("Content-Type"), "application/json");
    }
    // The dot file joins the 230 clips to make 231; the trashed one is left out whatever the
    // setting says.
    provider->setShowHiddenFiles(true);
    EXPECT_EQ(list(id(films)).first.size(), 231u) << "hidden items with the setting, trashed ones never";

    // The path "/" is sent as parent 0, unlike the 115 drive, where the root is an empty id. The
    // one item found there is the folder made above.
    auto [top, topError] = list("/");
    ASSERT_FALSE(topError);
    EXPECT_EQ(fake->requests(Drive123FakeAPI::listPath).back().queryItem("parentFileId"), "0");
    EXPECT_EQ(top.size(), 1u);
}

TEST_F(Drive123, AFailedPageEndsTheListingOnceWithWhatCameBefore) {
    auto films = api->addFolder("Films");
    api->addFiles(films, "clip", 150);
    struct Case {
        const char* label;
        DriveFake::Response second;
        // With 0 any error passes, since the code of a broken connection belongs to the transport.
        long code;
    };
    // The 401 in the first case is a member of the body, not the HTTP status, so it is reported as
    // a bad server response like the other unusable answers. An answer with code 0 also fails the
    // page when its `data` has no `fileList`; it is not read as an empty folder.
    std::vector<Case> cases{
        {"a refusal inside a 200", DriveFake::Response::json(R"({"code":401,"message":"token expired"})"),
         NSURLErrorBadServerResponse},
        {"a body that is not JSON", DriveFake::Response::html("<p>busy</p>"), NSURLErrorBadServerResponse},
        {"no file list", DriveFake::Response::json(R"({"code":0,"data":{"lastFileId":-1}})"),
         NSURLErrorBadServerResponse},
        {"a dropped answer", DriveFake::Response::dropped(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The third argument is the `lastFileId` that the second request carries, so the first
        // page is still served from the folder's real files.
        api->answerFolder(films, c.second, films + 100);
        auto [items, error] = list(id(films));
        ASSERT_TRUE(error);
        if (c.code) {
            EXPECT_EQ(error->code, c.code);
        }
        EXPECT_EQ(items.size(), 100u) << "the first page stands";
    }
}

TEST_F(Drive123, ItemsLinksAndPlaySources) {
    auto movie = api->addFile("a.mkv", 0, "movie bytes");
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> detail;
    provider->attributesOfItem(id(movie), detail.handler());
    auto [file, error] = detail.wait();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), "a.mkv");
    EXPECT_EQ(fake->requests(Drive123FakeAPI::detailPath).back().query, "fileID=" + id(movie));
    // No item has this id. The 115 provider turns such a refusal into an error, but this one
    // returns neither file nor error, so callers must test the file itself.
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> missing;
    provider->attributesOfItem("1", missing.handler());
    auto [none, noError] = missing.wait();
    EXPECT_FALSE(none);
    EXPECT_FALSE(noError) << "a refusal in the answer is an empty result";

    Calls<std::optional<URL>, std::shared_ptr<FileObject>, std::optional<Date>, std::optional<NSError>>
        linked;
    // Taken before the call so that the four hours of lifetime, 14400 seconds, are measured from a
    // moment no later than the answer.
    auto before = Date::now();
    provider->getDownloadInfo(id(movie), linked.handler());
    auto [link, noFile, expiry, linkError] = linked.wait();
    ASSERT_TRUE(link);
    // The callback has a place for a file, but the link answer of this drive does not fill it; the
    // item's details need a call of their own.
    EXPECT_FALSE(noFile);
    EXPECT_FALSE(linkError);
    ASSERT_TRUE(expiry);
    EXPECT_NEAR(expiry->timeIntervalSince1970() - before.timeIntervalSince1970(), 14400, 60);
    // A plain request without a chosen User-Agent is enough here, unlike with the links of the 115
    // drive.
    auto opened = URLSession::shared()->synchronousDataTask(URLRequest(*link), 60);
    ASSERT_TRUE(opened.data);
    EXPECT_EQ(opened.data->toString(), "movie bytes");

    struct Case {
        const char* label;
        DriveFake::Response answer;
        std::optional<std::string> domain;
        long code;
    };
    // Without a `data` member even code 0 gives an error, with the message as its domain: "odd"
    // and 0. With an empty `data` object there is no link and no error either, as with a body that
    // is not JSON. A caller has to check the link, not just the error.
    std::vector<Case> cases{
        {"a refusal", DriveFake::Response::json(R"({"code":5066,"message":"file not found"})"),
         "file not found", 5066},
        {"code 0 without data", DriveFake::Response::json(R"({"code":0,"message":"odd"})"), "odd", 0},
        {"code 0 without a link", DriveFake::Response::json(R"({"code":0,"data":{}})"), std::nullopt, 0},
        {"not JSON", DriveFake::Response::html("<p/>"), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fake->script("GET", Drive123FakeAPI::linkPath, {c.answer});
        Calls<std::optional<URL>, std::shared_ptr<FileObject>, std::optional<Date>, std::optional<NSError>>
            done;
        provider->getDownloadInfo(id(movie), done.handler());
        auto [noLink, nothing, noExpiry, why] = done.wait();
        EXPECT_FALSE(noLink);
        EXPECT_FALSE(noExpiry);
        // The error is compared in presence first, so that the lines below read a domain only
        // where the case names one.
        ASSERT_EQ(why.has_value(), c.domain.has_value());
        if (why) {
            EXPECT_EQ(why->domain, *c.domain);
            EXPECT_EQ(why->code, c.code);
        }
    }

    // Two of the four entries survive. The 720P one falls out by its status and the 480P one by
    // its empty URL. The 360P one has a height that is no number, which costs it the height but
    // not its place in the list.
    api->setTranscodes(
        movie,
        json::array({json{{"url", "https://v.example/1080.m3u8"},
                          {"resolution", "1080P"},
                          {"status", 255},
                          {"height", 1080}},
                     json{{"url", "https://v.example/720.m3u8"}, {"resolution", "720P"}, {"status", 100}},
                     json{{"url", ""}, {"resolution", "480P"}, {"status", 255}},
                     json{{"url", "https://v.example/360.m3u8"},
                          {"resolution", "360P"},
                          {"status", 255},
                          {"height", "low"}}}));
    Calls<std::vector<CloudDriveMediaSource>, std::optional<NSError>> sources;
    provider->getMediaSources(id(movie), sources.handler());
    // From here to the end of the test `list` means these sources and hides the fixture's listing
    // helper of the same name.
    auto [list, sourcesError] = sources.wait();
    EXPECT_FALSE(sourcesError);
    ASSERT_EQ(list.size(), 2u) << "only finished transcodings with a link";
    EXPECT_EQ(list[0].id, "1080P");
    EXPECT_EQ(list[0].height, 1080);
    EXPECT_EQ(list[1].id, "360P");
    EXPECT_EQ(list[1].height, std::nullopt);
    EXPECT_EQ(list[0].drive, CloudDriveMediaSourceDrive::drive123);
    fake->script("GET", Drive123FakeAPI::transcodePath,
                 {DriveFake::Response::json(R"({"code":7,"message":"no"})")});
    // Here a refusal does come back as an error, beside an empty list, so a file without
    // transcodings can be told from a request that was turned down.
    Calls<std::vector<CloudDriveMediaSource>, std::optional<NSError>> refused;
    provider->getMediaSources(id(movie), refused.handler());
    auto [empty, refusal] = refused.wait();
    EXPECT_TRUE(empty.empty());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain, "no");
    EXPECT_EQ(refusal->code, 7);
}

TEST_F(Drive123, TheAccountAndReachability) {
    Calls<std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>> user;
    provider->getUserInfo(user.handler());
    auto [info, error] = user.wait();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "1814435971");
    EXPECT_FALSE(info->email);

    struct Case {
        const char* label;
        std::optional<DriveFake::Response> answer;
        bool reachable;
        std::optional<int> recordCode;
    };
    // Reachability follows the HTTP status: the same code 401 leaves the drive reachable inside a
    // 200 and makes it unreachable as the status itself. A dropped connection is reported as a
    // record with code 400.
    std::vector<Case> cases{
        {"an account that answers", std::nullopt, true, std::nullopt},
        {"a refusal inside a 200 still answers", DriveFake::Response::json(R"({"code":401,"message":"x"})"),
         true, std::nullopt},
        {"a 401", DriveFake::Response::json(R"({"code":401})", 401), false, 401},
        {"no answer", DriveFake::Response::dropped(), false, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.answer) fake->script("GET", Drive123FakeAPI::userPath, {*c.answer});
        Calls<bool, std::optional<NSError>> done;
        provider->isReachable(done.handler());
        auto [reachable, why] = done.wait();
        EXPECT_EQ(reachable, c.reachable);
        // An error need not carry an HTTP record, so this can be empty even when `why` is set.
        auto record = why ? FileProviderHTTPError::from(*why) : std::nullopt;
        ASSERT_EQ(record.has_value(), c.recordCode.has_value());
        if (record) {
            EXPECT_EQ(why->domain, FileProvider123DriveError::domain);
            EXPECT_EQ(static_cast<int>(record->code), *c.recordCode);
        }
    }
    // Set after the loop, because the first case there relies on the account's usual answer.
    // `getUserInfo` reports this refusal as neither info nor error.
    api->setUserInfo(DriveFake::Response::json(R"({"code":1,"message":"no"})"));
    Calls<std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>> refused;
    provider->getUserInfo(refused.handler());
    auto [noInfo, noError] = refused.wait();
    EXPECT_FALSE(noInfo);
    EXPECT_FALSE(noError);
}

TEST_F(Drive123, RenameTrashAndDeleteSendTheirBodiesAndReportRefusals) {
    auto a = api->addFile("a.mkv");
    auto b = api->addFile("b.mkv");
    // The target is a whole path, but only its last part is sent as the new name, and the folder
    // `/Movies` is dropped. The ampersand and the quotes show that the name survives being written
    // into the JSON body.
    EXPECT_FALSE(
        operate([&](auto done) { provider->moveItem(id(a), "/Movies/New & \"odd\".mkv", false, done); }));
    EXPECT_EQ(api->record(a)["filename"], "New & \"odd\".mkv");
    // Several ids may be given in one string, split at the commas. They travel as one array in one
    // request, which is why only three bodies are counted below for changes to two files.
    EXPECT_FALSE(operate([&](auto done) { provider->removeItem(id(a) + "," + id(b), done); }));
    EXPECT_EQ(api->record(a)["trashed"], 1);
    EXPECT_EQ(api->record(b)["trashed"], 1);
    // Deleting takes the record away, while trashing above only marked it. `b` has to be in the
    // trash check first, since nothing is left of it to look at afterwards.
    EXPECT_FALSE(operate([&](auto done) { provider->deleteItem(id(b), done); }));
    EXPECT_TRUE(api->record(b).is_null());
    auto bodies = api->operationBodies();
    ASSERT_EQ(bodies.size(), 3u);
    // The rename sends the id as a string although the drive's own records hold it as a number.
    EXPECT_EQ(bodies[0], (json{{"fileId", id(a)}, {"fileName", "New & \"odd\".mkv"}}));
    // Two plain strings in braces become a JSON array, the list of ids, and not a name with its
    // value.
    EXPECT_EQ(bodies[1], (json{{"fileIDs", {id(a), id(b)}}}));
    EXPECT_EQ(fake->requests(Drive123FakeAPI::renamePath).back().method, "PUT");

    // The refusal is injected, so it does not depend on the name really being taken; `b.mkv` was
    // deleted a few lines above.
    api->refuseNextOperation(5113, "file name exists");
    auto refused = operate([&](auto done) { provider->moveItem(id(a), "b.mkv", false, done); });
    ASSERT_TRUE(refused) << "a refusal inside a 200 answer is no success";
    auto record = FileProviderHTTPError::from(*refused);
    ASSERT_TRUE(record);
    EXPECT_EQ(refused->domain, FileProvider123DriveError::domain);
    EXPECT_EQ(record->serverDescription, "file name exists");
    // The error names the item the operation was meant for, by its id and not by the new name.
    EXPECT_EQ(record->path, id(a));

    // The same kind of refusal, this time with an HTTP error status. The description is still the
    // `message` from the body, so both ways of refusing give the user the same sort of text.
    fake->script("POST", Drive123FakeAPI::trashPath,
                 {DriveFake::Response::json(R"({"code":401,"message":"expired"})", 401)});
    auto byStatus = operate([&](auto done) { provider->removeItem(id(a), done); });
    ASSERT_TRUE(byStatus);
    EXPECT_EQ(FileProviderHTTPError::from(*byStatus)->serverDescription, "expired");

    auto unserved = operate([&](auto done) { provider->create("x", "0", done); });
    ASSERT_TRUE(unserved);
    EXPECT_EQ(unserved->localizedDescription(),
              "Unimplemented operation Create in ArdoFileProvider/Drive123FileProvider");
}

TEST_F(Drive123, TheWalkSkipsHiddenAndTrashedFindsButDescendsEveryFolder) {
    auto films = api->addFolder("Films");
    api->addFile("a.mkv", films);
    api->addFile("b.mp4", films);
    api->addFile(".clip.mkv", films);
    // This file and the hidden one above must be missing from the finds, while the files inside
    // the hidden and the trashed folder below must be present: the filter applies to files found,
    // not to folders entered.
    api->addFile("old.mkv", films, "", json{{"trashed", 1}});
    api->addFile("movie.nfo", films);
    api->addFile("poster.jpg", films);
    auto extras = api->addFolder(".extras", films);
    api->addFile("e.mkv", extras);
    auto binned = api->addFolder("Binned", films, json{{"trashed", 1}});
    api->addFile("c.mkv", binned);
    auto found = walk(id(films));
    EXPECT_FALSE(found.error);
    // The finds are not limited to videos: the `.nfo` and the `.jpg` beside them are reported too.
    // The expected paths stand in byte order, with the dot before capitals and capitals before
    // small letters.
    EXPECT_EQ(found.found,
              (std::vector<std::string>{"/Films/.extras/e.mkv", "/Films/Binned/c.mkv", "/Films/a.mkv",
                                        "/Films/b.mp4", "/Films/movie.nfo", "/Films/poster.jpg"}));

    // Added after the first walk so that the two can be compared. The refused folder adds an error
    // at the end but must not cost any of the six finds.
    auto broken = api->addFolder("Broken", films);
    api->answerFolder(broken, DriveFake::Response::json(R"({"code":1,"message":"busy"})"));
    auto partial = walk(id(films));
    EXPECT_EQ(partial.found.size(), 6u) << "the sibling folders are still searched";
    ASSERT_TRUE(partial.error);
    EXPECT_EQ(partial.error->code, NSURLErrorBadServerResponse);
}

TEST_F(Drive123, StoppingAWalkStartsNoNewFolderAndEndsOnce) {
    auto root = api->addFolder("Root");
    // Collects the records of the real folders for the scripted answer, so that a walk which
    // wrongly went on would find folders it can list, and its requests would be counted.
    json page = json::array();
    for (int i = 0; i < 4; ++i) {
        auto folder = api->addFolder("F" + std::to_string(i), root);
        api->addFile("v.mkv", folder);
        page.push_back(api->record(folder));
    }
    // The root's page, with its four folders, is held: the walk is listing when it is stopped.
    auto held = DriveFake::Response::json(
        json{{"code", 0}, {"message", "ok"}, {"data", {{"lastFileId", -1}, {"fileList", page}}}}.dump());
    held.stallUntilReleased = true;
    api->answerFolder(root, held);
    Calls<std::optional<NSError>> done;
    provider->searchVideos(id(root), std::nullopt, {}, done.handler());
    // The stop must come while the first listing is under way. Without this wait the walk could be
    // stopped before it had sent anything, and the test would say nothing about folders learned
    // afterwards.
    ASSERT_TRUE(fake->waitForRequests(Drive123FakeAPI::listPath, 1, std::chrono::seconds(60)));
    EXPECT_TRUE(provider->isSearchVideo());
    // Stopping comes before the release, so the page with its four folders reaches a walk that
    // already knows it has been stopped.
    provider->stopSearchingVideos();
    fake->releaseStalled();
    done.wait();
    // The held listing still ends after the stop, and both could report the end; the handler must
    // run for only one of them.
    EXPECT_EQ(done.count(), 1u);
    EXPECT_FALSE(provider->isSearchVideo());
    // The single request is the root's own page. Any higher number would mean that one of the four
    // folders was begun.
    EXPECT_EQ(fake->requestCount(Drive123FakeAPI::listPath), 1u) << "no folder starts after the stop";
}

TEST_F(Drive123, BrowsingLinksOperationsAndWalksAtOnceStayWithinTheBudget) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Requests paced at the budget reach the fake bunched when a sanitizer slows their TLS
    // connections by seconds on a loaded machine (seven links within 0.3 s, seen); the pace is
    // checked at arrival in the plain build.
    GTEST_SKIP() << "arrival pacing is not measurable under a sanitizer";
#endif
    auto films = api->addFolder("Films");
    // 400 entries at 100 a page keep both listings asking for pages while the other calls are
    // being queued.
    api->addFiles(films, "clip", 400);
    auto tree = api->addFolder("Tree");
    for (int i = 0; i < 30; ++i)
        api->addFile("v.mkv", api->addFolder("F" + std::to_string(i), tree));
    std::vector<int64_t> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(api->addFile("m" + std::to_string(i) + ".mkv", 0, "m"));
    // A second provider with the same token draws on the same process limiter. If each had its
    // own, the two together could exceed what the drive allows.
    auto second = makeProvider();

    Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> listed, listedToo;
    provider->contentsOfDirectory(id(films), listed.handler());
    second->contentsOfDirectory(id(films), listedToo.handler());
    Calls<std::optional<NSError>> walked;
    provider->searchVideos(id(tree), std::nullopt, {}, walked.handler());
    // Taken before the first link is asked for, though after the listings and the walk have begun,
    // so it bounds the time of the links from below.
    const auto start = std::chrono::steady_clock::now();
    std::vector<Calls<std::optional<NSError>>> renamed(8);
    std::vector<
        Calls<std::optional<URL>, std::shared_ptr<FileObject>, std::optional<Date>, std::optional<NSError>>>
        linked(8);
    // The two providers trade roles on each turn: with an even number the first renames and the
    // second asks for the link, with an odd number the reverse. Each file is thus renamed and
    // linked by different providers at the same time.
    for (int i = 0; i < 8; ++i) {
        (i % 2 ? second : provider)
            ->moveItem(id(files[i]), "n" + std::to_string(i) + ".mkv", false, renamed[i].handler());
        (i % 2 ? provider : second)->getDownloadInfo(id(files[i]), linked[i].handler());
    }
    EXPECT_EQ(std::get<0>(listed.wait(120)).size(), 400u);
    EXPECT_EQ(std::get<0>(listedToo.wait(120)).size(), 400u);
    EXPECT_FALSE(std::get<0>(walked.wait(120)));
    for (auto& r : renamed) {
        auto [error] = r.wait(120);
        // The message reads `error` without a check, which holds because it is evaluated only when
        // the expectation fails, and it fails only when there is an error.
        EXPECT_FALSE(error) << error->domain << " " << error->code << " " << error->localizedDescription();
    }
    for (auto& l : linked) {
        auto [url, file, expiry, error] = l.wait(120);
        EXPECT_TRUE(url) << (error ? error->domain + " " + std::to_string(error->code) + " " +
                                         error->localizedDescription()
                                   : std::string("no error"));
    }
    // Read after every link callback has been waited for, so all eight requests are in the log.
    auto links = fake->requests(Drive123FakeAPI::linkPath);
    ASSERT_EQ(links.size(), 8u);
    // Eight links at three a second wait for at least two refills, the first within a second of
    // the start. Measured from the start: a loaded machine may delay the first link's arrival
    // but never brings the last one earlier.
    EXPECT_GT(links.back().time - start, std::chrono::seconds(1))
        << "eight links at three a second take at least two refills";
    // TearDown checks that no family went over its budget in any second.
}
