// The 115 provider against its loopback API: records, pages at the drive's pace, item reads,
// links that open only for this client, reachability and the calls it does not serve.

#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/tests/Drive115Fixture.h"
#include "Platform/Foundation/CocoaError.h"

#include <algorithm>

using nlohmann::json;

// Checks the 115 provider from both ends: what its callbacks report and what reached the loopback
// server. The record test builds file objects straight from JSON and needs no server. The other
// tests use the fixture, where `api` fills the drive and `fake` plays scripted answers and logs
// requests. Callbacks are collected in Calls objects and waited for, so the request log is read
// after the answers are in. The limiter lets through one listing or link request a second, which
// is why several tests measure time or order as well as results.
TEST(Drive115Records, MembersAreReadShortOrLongFirstMatchWins) {
    struct Case {
        const char* label;
        json record;
        const char* name;
        const char* path;
        bool folder;
        // An empty optional here means that the getter itself must return nothing; a date of zero
        // or an empty parent would fail the comparison.
        std::optional<double> created, modified;
        std::optional<std::string> parent;
        bool video, subtitle, textSubtitle, xml;
    };
    // The detail item's parent is the `file_id` of the last `paths` entry, so 0 then 42 gives 42.
    // Times are read from numbers and from strings made of digits alone: "300" gives 300, while
    // "12a" gives no date instead of 12. The folder mark is the string "0"; the number 0 in the
    // last case is ignored, so that record is a file with an empty name and path.
    std::vector<Case> cases{
        {"a listing item",
         json{{"fn", "Movie.MKV"}, {"fid", "11"}, {"fc", "1"}, {"uppt", 100}, {"upt", 200}, {"pid", "7"}},
         "Movie.MKV", "11", false, 100, 200, "7", true, false, false, false},
        {"a detail item",
         json{{"file_name", "sub.SRT"},
              {"file_id", "12"},
              {"file_category", "1"},
              {"ptime", "300"},
              {"utime", 400},
              {"paths", json::array({json{{"file_id", "0"}}, json{{"file_id", "42"}}})}},
         "sub.SRT", "12", false, 300, 400, "42", false, true, true, false},
        {"short names win", json{{"fn", "a.mkv"}, {"file_name", "b.mkv"}, {"fid", "1"}, {"file_id", "2"}},
         "a.mkv", "1", false, std::nullopt, std::nullopt, std::nullopt, true, false, false, false},
        {"letters are no time", json{{"fn", "notes.xml"}, {"fid", "3"}, {"ptime", "soon"}, {"utime", "12a"}},
         "notes.xml", "3", false, std::nullopt, std::nullopt, std::nullopt, false, false, false, true},
        {"a folder named like a video", json{{"fn", "a.mkv"}, {"fid", "4"}, {"fc", "0"}}, "a.mkv", "4", true,
         std::nullopt, std::nullopt, std::nullopt, false, false, false, false},
        {"no dot: the whole name is the extension", json{{"fn", "mkv"}, {"fid", "5"}, {"fc", "x"}}, "mkv",
         "5", false, std::nullopt, std::nullopt, std::nullopt, true, false, false, false},
        {"mistyped members count as absent", json{{"fn", 5}, {"fid", 6}, {"fc", 0}, {"fs", "9"}, {"pid", 3}},
         "", "", false, std::nullopt, std::nullopt, std::nullopt, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto file = Drive115FileObject::make(c.record, "/Films");
        EXPECT_TRUE(file->isFromCloudDrive());
        EXPECT_EQ(file->name(), c.name);
        EXPECT_EQ(file->path(), c.path);
        EXPECT_EQ(file->isDirectory(), c.folder);
        EXPECT_EQ(file->realPath(), std::string("/Films/") + c.name);
        // Turns a date into seconds but keeps a missing one missing, so that an absent date cannot
        // pass for the epoch.
        auto seconds = [](const std::optional<Date>& d) {
            return d ? std::optional<double>(d->timeIntervalSince1970()) : std::nullopt;
        };
        EXPECT_EQ(seconds(file->creationDate()), c.created);
        EXPECT_EQ(seconds(file->modifiedDate()), c.modified);
        EXPECT_EQ(file->parent(), c.parent);
        EXPECT_EQ(file->isVideo(), c.video);
        EXPECT_EQ(file->isSubtitle(), c.subtitle);
        EXPECT_EQ(file->isTextSubtitle(), c.textSubtitle);
        EXPECT_EQ(file->isXML(), c.xml);
    }
    // Made without a parent path, so the real path is just a slash and the name. The size is above
    // 4294967295, the largest 32-bit value, so narrowing it anywhere on the way would change the
    // number.
    auto full = Drive115FileObject::make(
        json{{"fn", ".hidden.mkv"}, {"fid", "9"}, {"pc", "pc9"}, {"fs", 5000000000}, {"sha1", "ABC"}});
    EXPECT_TRUE(full->isHidden());
    EXPECT_EQ(full->realPath(), "/.hidden.mkv");
    EXPECT_EQ(full->pickCode115(), "pc9");
    EXPECT_EQ(full->size(), 5000000000);
    EXPECT_EQ(full->contentHash(), "ABC");
    EXPECT_EQ(full->resourceIdentifier(), "9");
}

TEST_F(Drive115, FoldersPageByHundredsAtOneListingASecond) {
    auto films = api->addFolder("Films");
    // Together with the two entries below this makes 200: 198 clips, one hidden file and one
    // string where an object belongs. Page arithmetic runs on all 200, while the result holds only
    // the 198.
    api->addFiles(films, "clip", 198);
    api->addFile(".secret.mkv", films);
    api->addRawEntry(films, json("not an object"));
    // Taken before the listing starts, so any wait for a permit falls inside the measured span.
    const auto start = std::chrono::steady_clock::now();
    auto [items, error] = list(films);
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(items.size(), 198u) << "hidden and malformed entries are left out";
    // `list` hands back items as the base type; the cast proves that the provider made its own
    // kind of record.
    EXPECT_TRUE(dynamic_cast<Drive115FileObject*>(items.front().get()));
    EXPECT_EQ(items.front()->name(), "clip0000.mkv");
    EXPECT_EQ(items.back()->name(), "clip0197.mkv");
    auto pages = fake->requests(Drive115FakeAPI::filesPath);
    ASSERT_EQ(pages.size(), 3u) << "two full pages (hidden and malformed entries count), then the rest";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].query,
                  "cid=" + films + "&limit=100&offset=" + std::to_string(i * 100) + "&show_dir=1");
        EXPECT_EQ(pages[i].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(pages[i].header("Authorization"), std::string("Bearer ") + token);
    }
    // Measured from the start: a loaded machine may delay the first page's arrival but never
    // brings the last one earlier.
    EXPECT_GE(pages.back().time - start, std::chrono::milliseconds(1500))
        << "three pages take at least two refills of one permit a second";

    // The setting is applied to a provider that has already listed this folder and must count from
    // the next listing on. One more item appears, 199 in place of 198; the malformed entry stays
    // out because it has no record to show.
    provider->setShowHiddenFiles(true);
    auto [all, again] = list(films);
    ASSERT_FALSE(again);
    ASSERT_EQ(all.size(), 199u);
    EXPECT_TRUE(all.back()->isHidden());
}

TEST_F(Drive115, TheRootIsAnEmptyCidAndAFullLastPageAsksOnceMore) {
    // The same root has two spellings here: the fake files these under "0", while the provider
    // asks for "/" as an empty `cid`. Both must lead to the same 100 files.
    api->addFiles("0", "top", 100);
    auto [items, error] = list("/");
    ASSERT_FALSE(error);
    EXPECT_EQ(items.size(), 100u);
    auto pages = fake->requests(Drive115FakeAPI::filesPath);
    ASSERT_EQ(pages.size(), 2u) << "a page of exactly 100 is followed by one more, which is empty";
    EXPECT_EQ(pages[0].queryItem("cid"), "");
    EXPECT_EQ(pages[1].queryItem("offset"), "100");
}

TEST_F(Drive115, AFailedPageEndsTheListingOnceWithWhatCameBefore) {
    auto films = api->addFolder("Films");
    api->addFiles(films, "clip", 150);
    struct Case {
        const char* label;
        DriveFake::Response second;
        // Zero means that any error will do: the code of a broken connection is left to the
        // transport and is not pinned here.
        long code;
    };
    // An HTTP error status is kept as the error's code, so the 401 arrives as 401. A refusal or an
    // unusable body inside a 200 becomes NSURLErrorBadServerResponse instead, and the API's own
    // 40140126 does not show up as the code.
    std::vector<Case> cases{
        {"a refusal inside a 200",
         DriveFake::Response::json(R"({"state":false,"code":40140126,"message":"expired"})"),
         NSURLErrorBadServerResponse},
        {"a body that is not JSON", DriveFake::Response::html("<html>busy</html>"),
         NSURLErrorBadServerResponse},
        {"data that is no array", DriveFake::Response::json(R"({"code":0,"data":{}})"),
         NSURLErrorBadServerResponse},
        {"a 401", DriveFake::Response::withStatus(401, "{}"), 401},
        {"a dropped answer", DriveFake::Response::dropped(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Only the request at offset 100 gets the case's answer; the page at offset 0 is served
        // from the 150 files. The folder needs more than 100 of them, or the provider would have
        // no reason to ask for a second page.
        api->answerFolder(films, c.second, 100);
        auto [items, error] = list(films);
        ASSERT_TRUE(error);
        if (c.code) {
            EXPECT_EQ(error->code, c.code);
        }
        // Items and error arrive together, so a caller that sees an error may still hold a usable
        // part of the folder.
        EXPECT_EQ(items.size(), 100u) << "the first page stands";
    }
}

TEST_F(Drive115, AttributesComeFromTheDetailsOrTheAPIsRefusal) {
    auto films = api->addFolder("Films");
    // The content is three bytes long, which is where the size of 3 checked below comes from.
    auto movie = api->addFile("a.mkv", films, "abc");
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> found;
    provider->attributesOfItem(movie, found.handler());
    auto [file, error] = found.wait();
    // The message reads `error` only if there is one, since a failed call may come back with
    // neither a file nor an error.
    ASSERT_TRUE(file) << (error ? error->localizedDescription() : "");
    EXPECT_FALSE(error);
    EXPECT_EQ(file->name(), "a.mkv");
    EXPECT_EQ(file->parent(), films) << "from the last folder of the item's place";
    EXPECT_EQ(file->pickCode115(), Drive115FakeAPI::pickCode(movie));
    EXPECT_EQ(file->size(), 3);
    EXPECT_EQ(fake->requests(Drive115FakeAPI::infoPath).back().query, "file_id=" + movie);

    // "404" is just an item id that the drive does not hold, not an HTTP status. The API's refusal
    // is passed on as it came: its message becomes the error's domain and its code the error's
    // code.
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> missing;
    provider->attributesOfItem("404", missing.handler());
    auto [none, refusal] = missing.wait();
    EXPECT_FALSE(none);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain, "file not found");
    EXPECT_EQ(refusal->code, 70005);

    // HTML sent with a success status leaves the callback with neither file nor error. Callers
    // therefore cannot take a missing error as proof that there is a file.
    fake->script("GET", Drive115FakeAPI::infoPath, {DriveFake::Response::html("<p>gateway</p>")});
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> garbled;
    provider->attributesOfItem(movie, garbled.handler());
    auto [nothing, noError] = garbled.wait();
    EXPECT_FALSE(nothing);
    EXPECT_FALSE(noError) << "only the transport's error, and the transport succeeded";
}

TEST_F(Drive115, TheLinkOfAPickCodeOpensOnlyForThisClient) {
    auto movie = api->addFile("a.mkv", "0", "movie bytes");
    // Read before the request, so the measured lifetime can only come out longer than the real
    // one, by the time the call took. The expected 14400 seconds are four hours, and the 60
    // seconds of tolerance cover that delay.
    auto before = Date::now();
    auto got = link(Drive115FakeAPI::pickCode(movie));
    ASSERT_TRUE(got.link) << (got.error ? got.error->localizedDescription() : "no link and no error");
    EXPECT_FALSE(got.error);
    EXPECT_EQ(got.link->absoluteString(), fake->url(std::string(Drive115FakeAPI::mediaPath) + movie))
        << "the file is the answer's first member, not a later one";
    ASSERT_TRUE(got.file);
    EXPECT_EQ(got.file->name(), "a.mkv");
    EXPECT_EQ(got.file->pickCode115(), Drive115FakeAPI::pickCode(movie));
    ASSERT_TRUE(got.expiry);
    EXPECT_NEAR(got.expiry->timeIntervalSince1970() - before.timeIntervalSince1970(), 14400, 60);

    // The link is bound to the User-Agent of the request that asked for it. The provider must
    // therefore send the same string that `userAgent()` gives to whoever opens the link later.
    auto sent = fake->requests(Drive115FakeAPI::linkPath).back();
    EXPECT_EQ(sent.body, "pick_code=" + Drive115FakeAPI::pickCode(movie));
    EXPECT_EQ(sent.header("User-Agent"), Drive115FileProvider::userAgent());
    EXPECT_TRUE(Drive115FileProvider::userAgent().starts_with("Lumora/"));

    // Opens the link outside the provider, with an agent of the test's choosing, so that the agent
    // is the only difference between the two fetches below.
    auto fetch = [&](std::optional<std::string> agent) {
        URLRequest request(*got.link);
        if (agent) request.setValue(*agent, "User-Agent");
        return URLSession::shared()->synchronousDataTask(request, 60);
    };
    auto opened = fetch(Drive115FileProvider::userAgent());
    ASSERT_TRUE(opened.response);
    EXPECT_EQ(opened.response->statusCode, 200);
    EXPECT_EQ(opened.data->toString(), "movie bytes");
    // The same URL with another agent gets a 403: a player that is handed the link without the
    // provider's agent cannot open it.
    auto refused = fetch("curl/8");
    ASSERT_TRUE(refused.response);
    EXPECT_EQ(refused.response->statusCode, 403);
}

TEST_F(Drive115, LinkAnswersWithoutALinkSayWhy) {
    struct Case {
        const char* label;
        DriveFake::Response answer;
        // No domain means that no error may be reported at all, which differs from an error whose
        // domain is the empty string.
        std::optional<std::string> domain;
        long code;
    };
    // What decides is whether `data` is an object. With code 0 and `[]` the answer counts as a
    // refusal and gives an error with code 0; with code 0 and `{}` it is accepted but holds no
    // file, so link and error are both empty. An error code of 0 therefore does not mean success.
    std::vector<Case> cases{
        {"a refusal", DriveFake::Response::json(R"({"state":false,"code":50003,"message":"no such file"})"),
         "no such file", 50003},
        {"a refusal without words", DriveFake::Response::json(R"({"code":7})"), "", 7},
        {"code 0 with data of another kind", DriveFake::Response::json(R"({"code":0,"data":[]})"), "", 0},
        {"code 0 and an empty data object", DriveFake::Response::json(R"({"code":0,"data":{}})"),
         std::nullopt, 0},
        {"a body that is not JSON", DriveFake::Response::html("<b>busy</b>"), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fake->script("POST", Drive115FakeAPI::linkPath, {c.answer});
        // The drive holds no file with this pick code, which does not matter because the answer is
        // scripted.
        auto got = link("pc1");
        EXPECT_FALSE(got.link);
        EXPECT_FALSE(got.file);
        EXPECT_FALSE(got.expiry);
        // Has to stop the test on a mismatch, because the checks below read the error without
        // looking again whether it is there.
        ASSERT_EQ(got.error.has_value(), c.domain.has_value());
        if (c.domain) {
            EXPECT_EQ(got.error->domain, *c.domain);
            EXPECT_EQ(got.error->code, c.code);
        }
    }
    // Kept out of the table because the transport chooses the domain and code of this error; only
    // its presence is checked.
    fake->script("POST", Drive115FakeAPI::linkPath, {DriveFake::Response::dropped()});
    auto dropped = link("pc1");
    EXPECT_FALSE(dropped.link);
    EXPECT_TRUE(dropped.error) << "a dropped answer is the transport's error";
}

TEST_F(Drive115, LinkRequestsGoInTheOrderAskedAtOneASecond) {
    std::vector<std::string> ids;
    for (const char* name : {"a.mkv", "b.mkv", "c.mkv"})
        ids.push_back(api->addFile(name, "0", name));
    // Sized up front, so no element moves once its handler has been given to the provider.
    std::vector<Calls<std::optional<URL>, std::shared_ptr<Drive115FileObject>, std::optional<Date>,
                      std::optional<NSError>>>
        done(3);
    // All three are asked for without waiting in between. Waiting for each answer would never
    // leave two callers parked, and their order would prove nothing.
    for (std::size_t i = 0; i < ids.size(); ++i)
        provider->getDownloadURL(Drive115FakeAPI::pickCode(ids[i]), done[i].handler());
    // One permit a second lets the first request go and parks the other two. Asking for at least
    // one waiter instead of two leaves room for a loop slow enough to meet a refill.
    EXPECT_GE(Drive115QPSFactory::shared()->waiting(Drive115QPSType::download_info), 1u)
        << "the calls returned before their permits came";
    // All answers must be in before the log is read, or the count of three could be taken too
    // early.
    for (auto& d : done)
        EXPECT_TRUE(std::get<0>(d.wait(90)));
    auto sent = fake->requests(Drive115FakeAPI::linkPath);
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::string> bodies, asked;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        bodies.push_back(sent[i].body);
        asked.push_back("pick_code=" + Drive115FakeAPI::pickCode(ids[i]));
    }
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer on a loaded machine can slow the first request's TLS handshake past the next
    // permit, so the fake may see them out of the order they were sent in: each is sent once,
    // and the order is checked in the plain build.
    std::sort(bodies.begin(), bodies.end());
    std::sort(asked.begin(), asked.end());
#endif
    EXPECT_EQ(bodies, asked) << "parked callers keep their order";
}

TEST_F(Drive115, ReachabilityIsTheStatusAlone) {
    struct Case {
        const char* label;
        std::optional<DriveFake::Response> answer;
        bool reachable;
        // Empty when no HTTP record is expected. The call may then have ended without an error or
        // with one that carries no record; both pass.
        std::optional<int> recordCode;
        std::optional<std::string> description;
    };
    // Only the status 200 makes the drive reachable: a refusal in its body does not matter, and
    // even a 204 counts as unreachable. The 401 keeps the whole body as its description. The 599
    // yields no record, while a dropped connection is reported as a 400 without server text.
    std::vector<Case> cases{
        {"an account that answers", std::nullopt, true, std::nullopt, std::nullopt},
        {"a refusal inside a 200 still answers", DriveFake::Response::json(R"({"code":99,"message":"x"})"),
         true, std::nullopt, std::nullopt},
        {"a 204", DriveFake::Response::withStatus(204, ""), false, std::nullopt, std::nullopt},
        {"a 401", DriveFake::Response::json(R"({"code":40140125})", 401), false, 401, R"({"code":40140125})"},
        {"a status no table knows", DriveFake::Response::withStatus(599, "odd"), false, std::nullopt,
         std::nullopt},
        {"no answer", DriveFake::Response::dropped(), false, 400, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.answer) fake->script("GET", Drive115FakeAPI::userPath, {*c.answer});
        Calls<bool, std::optional<NSError>> done;
        provider->isReachable(done.handler());
        auto [reachable, error] = done.wait();
        EXPECT_EQ(reachable, c.reachable);
        auto record = error ? FileProviderHTTPError::from(*error) : std::nullopt;
        ASSERT_EQ(record.has_value(), c.recordCode.has_value())
            << (error ? error->localizedDescription() : "");
        if (record) {
            EXPECT_EQ(error->domain, FileProvider115DriveError::domain);
            EXPECT_EQ(static_cast<int>(record->code), *c.recordCode);
            // The check concerns the account and no file, so the record's path stays empty.
            EXPECT_EQ(record->path, "");
            EXPECT_EQ(record->serverDescription, c.description);
        }
    }
}

TEST_F(Drive115, CallsTheDriveDoesNotServeSendNothing) {
    // An ASSERT inside a lambda leaves only the lambda. If one operation reports no error the test
    // fails, but the operations after it are still checked.
    auto expectRefusal = [](const std::optional<NSError>& error, const char* name) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, NSFeatureUnsupportedError);
        EXPECT_EQ(error->localizedDescription(), std::string("Unimplemented operation ") + name +
                                                     " in ArdoFileProvider/Drive115FileProvider");
    };
    expectRefusal(operate([&](auto done) { provider->create("new", "0", done); }), "Create");
    expectRefusal(operate([&](auto done) { provider->copyItem("1", "2", false, done); }), "Copy");
    expectRefusal(operate([&](auto done) { provider->deleteItem("1", done); }), "Delete");
    expectRefusal(operate([&](auto done) { provider->writeContents("1", Data("x"), false, false, done); }),
                  "Modify");
    // The log covers the whole test, so this shows that all four refusals were made by the
    // provider itself, without spending a request or a permit.
    EXPECT_TRUE(fake->requests().empty());
}
