/*
 * Drives one provider against the loopback drive and checks links, play information, file
 * operations, account calls and the request limiter. A test puts records or scripted answers into
 * the fake, calls the provider with a Calls handler, waits for the completion while the main loop
 * runs, and then compares the result with the request bodies the fake logged. The fake keeps its
 * log for the whole test, so checks take the last body, the first one or a count. The two limiter
 * tests also replace the clock, so that permits and timeouts move when the test advances it.
 */
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/Peers.h"

#include <filesystem>
#include <fstream>

using nlohmann::json;
using Link = Calls<std::optional<URL>, std::shared_ptr<FileObject>, std::optional<Date>, std::optional<NSError>>;
using PlayInfo = Calls<std::vector<CloudDriveMediaSource>, std::vector<CloudDriveSubtitle>, std::optional<NSError>>;
using Done = Calls<std::optional<NSError>>;

namespace {

// The bytes of a range of `url`, read as the player would.
std::string rangeOf(const URL& url, const std::string& range) {
    // Both ends of the range count, as in HTTP: "2-5" asks for four bytes.
    URLRequest request(url);
    request.setValue("bytes=" + range, "Range");
    Calls<std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError>> answer;
    URLSession::shared()->dataTask(request, answer.handler())->resume();
    auto [data, response, error] = answer.wait();
    EXPECT_FALSE(error);
    // Status 206 shows that the server honoured the range; a 200 would mean it sent the whole
    // file. A lost response counts as status 0, so it fails here instead of being dereferenced.
    EXPECT_EQ(response ? response->statusCode : 0, 206);
    return data ? data->toString() : std::string();
}

// The link is followed to real bytes and not just compared as text. The file is published on a
// peer server, and the fake hands out that address as the download link of f1.
TEST_F(AliyunFixture, TheDownloadLinkOpensTheFile) {
    auto local = std::filesystem::temp_directory_path() / "aliyun-link-a.mkv";
    std::ofstream(local) << "0123456789abcdef";
    std::string onNginx = Peers::publish(local.string(), "aliyun-link-a.mkv");
    api->add(fileRecord("f1", "root", "a.mkv"));
    api->setDownloadLink("f1", onNginx);
    auto provider = makeProvider();

    Link link;
    provider->getDownloadUrl("f1@b", link.handler());
    auto [url, file, expiry, error] = link.wait();
    EXPECT_FALSE(error);
    // The handler has slots for a file object and an expiry date, but this provider fills neither:
    // success is a URL with the other three empty.
    EXPECT_EQ(file, nullptr);
    EXPECT_FALSE(expiry);
    ASSERT_TRUE(url);
    // The file holds "0123456789abcdef", so offsets 2 to 5 are the characters 2, 3, 4 and 5.
    EXPECT_EQ(rangeOf(*url, "2-5"), "2345");
    // The link is requested for 115200 seconds, which is 32 hours.
    EXPECT_EQ(bodies(AliyunDriveFakeAPI::downloadUrlPath).back(),
              (json{{"drive_id", "b"}, {"file_id", "f1"}, {"expire_sec", 115200}}));

    // A path without its drive takes the backup drive; the share link is the same call.
    Calls<std::optional<URL>, std::optional<NSError>> shared;
    provider->shareLink("f1", shared.handler());
    EXPECT_EQ(std::get<0>(shared.wait())->absoluteString(), url->absoluteString());
    EXPECT_EQ(bodies(AliyunDriveFakeAPI::downloadUrlPath).back()["drive_id"], "b");
}

// Refusals with an HTTP status carry the drive's own error domain and that status as code. Answers
// that cannot be read become a bad server response in the URL error domain, even though their HTTP
// status was a success.
TEST_F(AliyunFixture, LinkAndPlayFailuresReachTheCaller) {
    api->add(fileRecord("f1", "root", "a.mkv"));
    auto provider = makeProvider();
    struct Case {
        const char* label;
        const char* path;
        DriveFake::Response answer;
        std::string domain;
        long code;
    };
    // A code of 0 means that just the domain is compared, as for the dropped connection. The first
    // unreadable link answer is valid JSON that has an expiration but no URL, so parsing alone
    // does not make it a usable link.
    const std::vector<Case> cases{
        {"link refused", AliyunDriveFakeAPI::downloadUrlPath,
         DriveFake::Response::json(R"({"code":"ForbiddenFileInTheRecycleBin","message":"In the bin."})", 403),
         "FileProviderAliyunDriveError", 403},
        {"link unreadable", AliyunDriveFakeAPI::downloadUrlPath, DriveFake::Response::json(R"({"expiration":"x"})"),
         NSURLErrorDomain, NSURLErrorBadServerResponse},
        {"link dropped", AliyunDriveFakeAPI::downloadUrlPath, DriveFake::Response::dropped(), NSURLErrorDomain, 0},
        {"play refused", AliyunDriveFakeAPI::playInfoPath, DriveFake::Response::withStatus(500, "oops"),
         "FileProviderAliyunDriveError", 500},
        {"play unreadable", AliyunDriveFakeAPI::playInfoPath, DriveFake::Response::text("not json"), NSURLErrorDomain,
         NSURLErrorBadServerResponse},
    };
    for (const auto& c : cases) {
        // The scripted answer serves one request, so it has to be set again for each case before
        // the provider is called.
        fake->script("POST", c.path, {c.answer});
        std::optional<NSError> error;
        // The two completions differ in shape: the error is the fourth value for a link and the
        // third for play information. Both branches also check that no partial result comes with
        // the failure.
        if (std::string(c.path) == AliyunDriveFakeAPI::downloadUrlPath) {
            Link link;
            provider->getDownloadUrl("f1@b", link.handler());
            auto result = link.wait();
            EXPECT_FALSE(std::get<0>(result)) << c.label;
            error = std::get<3>(result);
        } else {
            PlayInfo play;
            provider->getVideoPreviewPlayInfo("f1@b", play.handler());
            auto result = play.wait();
            EXPECT_TRUE(std::get<0>(result).empty()) << c.label;
            error = std::get<2>(result);
        }
        // This has to stop the test, because the lines below dereference the error.
        ASSERT_TRUE(error) << c.label;
        EXPECT_EQ(error->domain, c.domain) << c.label;
        if (c.code) {
            EXPECT_EQ(error->code, c.code) << c.label;
        }
    }
}

// The task's status decides what is reported, for videos and subtitles alike, and a finished task
// without a URL is still passed on.
TEST_F(AliyunFixture, FinishedTranscodingsComeWithTheirSubtitles) {
    api->add(fileRecord("f1", "root", "a.mkv"));
    std::string base = fake->url("/media/");
    api->setPlayInfo("f1", {{"video_preview_play_info",
                             {{"live_transcoding_task_list",
                               {{{"template_id", "LD"}, {"status", "finished"}, {"url", base + "ld.m3u8"},
                                 {"template_width", 640}, {"template_height", 360}},
                                {{"template_id", "SD"}, {"status", "finished"}, {"url", base + "sd.m3u8"}},
                                {{"template_id", "HD"}, {"status", "running"}},
                                {{"template_id", "FHD"}, {"status", "finished"}, {"description", "For members"}}}},
                              {"live_transcoding_subtitle_task_list",
                               {{{"language", "chi"}, {"status", "finished"}, {"url", base + "chi.vtt"}},
                                {{"language", "eng"}, {"status", "running"}, {"url", base + "eng.vtt"}}}}}}});
    auto provider = makeProvider();
    PlayInfo play;
    provider->getVideoPreviewPlayInfo("f1@b", play.handler());
    auto [sources, subtitles, error] = play.wait();
    EXPECT_FALSE(error);
    // Four tasks go in and three sources come out: HD is still running and is left out, while the
    // order of the others is kept.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].id, "LD");
    EXPECT_EQ(sources[0].url->absoluteString(), base + "ld.m3u8");
    EXPECT_EQ(sources[0].width, 640);
    EXPECT_EQ(sources[1].id, "SD");
    EXPECT_EQ(sources[2].id, "FHD");
    // FHD is finished but has a description in place of a URL. It stays in the list with this flag
    // set, so a caller must check for a URL before playing a source.
    EXPECT_TRUE(sources[2].isNeedThirdPartyVIP);
    // The eng subtitle already has a URL but is still running, so chi alone is left.
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(subtitles[0].language, "chi");
    // Play addresses are requested for 14400 seconds, or four hours, a shorter life than the
    // 115200 seconds of a download link.
    EXPECT_EQ(bodies(AliyunDriveFakeAPI::playInfoPath).front(),
              (json{{"drive_id", "b"}, {"file_id", "f1"}, {"category", "live_transcoding"}, {"url_expire_sec", 14400}}));

    // This answer lacks the whole video_preview_play_info object, which must read as an empty list
    // and not as an unreadable answer.
    api->setPlayInfo("f2", json{{"domain_id", "x"}});
    api->add(fileRecord("f2", "root", "b.mkv"));
    PlayInfo none;
    provider->getVideoPreviewPlayInfo("f2@b", none.handler());
    auto [noSources, noSubtitles, noError] = none.wait();
    EXPECT_TRUE(noSources.empty());
    EXPECT_FALSE(noError) << "nothing transcoded yet is no failure";
}

TEST_F(AliyunFixture, RenameTrashAndDeleteSendTheirBodies) {
    api->add(fileRecord("f1", "root", "a.mkv"));
    api->add(fileRecord("f2", "root", "taken.mkv"));
    api->add(fileRecord("f3", "root", "c.mkv"));
    auto provider = makeProvider();

    Done rename;
    // A started operation returns something that tests true; a declined one returns null.
    ASSERT_TRUE(provider->moveItem("f1@b", "new name.mkv", false, rename.handler()));
    EXPECT_FALSE(std::get<0>(rename.wait()));
    EXPECT_EQ(api->record("b", "f1")["name"], "new name.mkv");
    // The "refuse" mode makes a name clash an error, which the next step provokes.
    EXPECT_EQ(bodies(AliyunDriveFakeAPI::updatePath).back(),
              (json{{"drive_id", "b"}, {"file_id", "f1"}, {"name", "new name.mkv"}, {"check_name_mode", "refuse"}}));
    EXPECT_EQ(fake->requestCount(AliyunDriveFakeAPI::driveInfoPath), 0u) << "a path with its drive needs no list";

    Done refused;
    // The record f2 already has this name in the same folder, so the drive answers with a
    // conflict.
    provider->moveItem("f1@b", "taken.mkv", false, refused.handler());
    auto [error] = refused.wait();
    ASSERT_TRUE(error);
    // The general NSError can be turned back into the HTTP error record, which keeps the path as
    // the caller wrote it, with its drive, and the server's message.
    auto record = FileProviderHTTPError::from(*error);
    ASSERT_TRUE(record);
    EXPECT_EQ(rawValue(record->code), 409);
    EXPECT_EQ(record->path, "f1@b");
    EXPECT_EQ(record->serverDescription, "The resource file has already existed.");

    Done trash;
    // Removing goes to the trash endpoint, while deleteItem further down uses the delete endpoint.
    // Mixing them up would turn a recoverable removal into a final one.
    provider->removeItem("f1@b", trash.handler());
    EXPECT_FALSE(std::get<0>(trash.wait()));
    EXPECT_EQ(bodies(AliyunDriveFakeAPI::trashPath).back(), (json{{"drive_id", "b"}, {"file_id", "f1"}}));
    EXPECT_FALSE(api->contains("b", "f1"));

    // Without its drive: the drive list is fetched first, then the first drive is used.
    Done remove;
    provider->deleteItem("f3", remove.handler());
    EXPECT_FALSE(std::get<0>(remove.wait()));
    EXPECT_EQ(bodies(AliyunDriveFakeAPI::deletePath).back(), (json{{"drive_id", "b"}, {"file_id", "f3"}}));
    EXPECT_FALSE(api->contains("b", "f3"));
}

// The delegate's refusal has to come before any network work, including the lookup of the drive.
TEST_F(AliyunFixture, ADeclinedOperationSendsNothing) {
    struct Decline : FileOperationDelegate {
        bool fileProviderShouldDo(std::shared_ptr<FileProviderOperations>, const FileOperationType&) override {
            return false;
        }
        bool fileProviderShouldProceed(std::shared_ptr<FileProviderOperations>, const NSError&,
                                       const FileOperationType&) override {
            return false;
        }
    };
    api->add(fileRecord("f1", "root", "a.mkv"));
    // The test keeps its own reference to the delegate, so the delegate lives through the whole
    // test whoever else holds it.
    auto decline = std::make_shared<Decline>();
    auto provider = makeProvider();
    provider->setFileOperationDelegate(decline);
    Done never;
    // The null return is the sole sign that the operation was declined, since its completion is
    // not called.
    EXPECT_EQ(provider->deleteItem("f1", never.handler()), nullptr);
    // A request sent after it is answered after it: none of the delete came before.
    Calls<std::optional<AliyunVipInfo>, std::optional<NSError>> vip;
    provider->getVipInfo(vip.handler());
    vip.wait();
    EXPECT_EQ(fake->requestCount(AliyunDriveFakeAPI::deletePath), 0u);
    // The path "f1" names no drive, so a delete that went ahead would have started with the drive
    // list. A count of zero shows that not even this first step ran.
    EXPECT_EQ(fake->requestCount(AliyunDriveFakeAPI::driveInfoPath), 0u);
    EXPECT_TRUE(api->contains("b", "f1"));
    EXPECT_EQ(never.count(), 0u);
}

// Unsupported operations still call their completion, with NSFeatureUnsupportedError, so a caller
// waiting for the answer does not hang.
TEST_F(AliyunFixture, CallsWithoutARequestSendNothing) {
    auto provider = makeProvider();
    // Sizing the vector constructs six separate elements, each with its own state. Filling it with
    // copies of one Done would share a single state, and one completion would then satisfy all six
    // waits.
    std::vector<Done> done(6);
    provider->create("New", "root@b", done[0].handler());
    provider->copyItem("f1@b", "f2@b", false, done[1].handler());
    provider->copyItem(URL::fileURLWithPath("/tmp/x.mkv"), "root@b", false, done[2].handler());
    provider->copyItem("f1@b", URL::fileURLWithPath("/tmp/x.mkv"), done[3].handler());
    provider->writeContents("f1@b", Data(std::string("x")), false, false, done[4].handler());
    provider->contents("f1@b", 0, 10, nullptr, nullptr, done[5].handler());
    for (auto& call : done) {
        auto [error] = call.wait();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, NSFeatureUnsupportedError);
    }
    Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> search;
    provider->searchFiles("/", true, "a", nullptr, search.handler());
    EXPECT_EQ(std::get<1>(search.wait())->code, NSFeatureUnsupportedError);
    EXPECT_EQ(provider->copy(), nullptr);
    // Asked without a path, the log covers all endpoints, so a stray drive list request would show
    // up here too.
    EXPECT_TRUE(fake->requests().empty());
}

// Only status 200 counts as reachable among these cases. A false result may come without an error,
// as for 204 and 599, so callers must look at the flag and not just at the error.
TEST_F(AliyunFixture, Reachability) {
    struct Case {
        int status;
        bool reachable;
        std::optional<long> code; // of the error record
    };
    const std::vector<Case> cases{{200, true, std::nullopt}, {204, false, std::nullopt}, {401, false, 401},
                                  {599, false, std::nullopt}};
    auto provider = makeProvider();
    for (const auto& c : cases) {
        // The 401 body is plain text, not JSON, and is expected back unchanged as the server
        // description.
        fake->script("POST", AliyunDriveFakeAPI::spaceInfoPath,
                     {DriveFake::Response::withStatus(c.status, c.status == 401   ? "expired"
                                                                : c.status == 204 ? ""
                                                                                  : "{}")});
        Calls<bool, std::optional<NSError>> reach;
        provider->isReachable(reach.handler());
        auto [reachable, error] = reach.wait();
        EXPECT_EQ(reachable, c.reachable) << c.status;
        // This compares presence alone, so an error that appears for 204 or 599 fails just as a
        // lacking one for 401 does.
        EXPECT_EQ(error.has_value(), c.code.has_value()) << c.status;
        if (c.code && error) {
            auto record = FileProviderHTTPError::from(*error);
            ASSERT_TRUE(record);
            EXPECT_EQ(rawValue(record->code), *c.code);
            // The check concerns the whole account and no item, so the record's path is empty.
            EXPECT_EQ(record->path, "");
            EXPECT_EQ(record->serverDescription, "expired");
        }
    }
}

TEST_F(AliyunFixture, AccountUserSpaceAndMembership) {
    api->setUserInfo({{"id", "user-42"}, {"name", "Someone"}});
    api->setSpaceInfo({{"personal_space_info", {{"total_size", 1000}, {"used_size", 400}}}});
    api->setVipInfo({{"identity", "svip"}, {"thirdPartyVip", true}, {"thirdPartyVipExpire", 1700000000}});
    auto provider = makeProvider();

    Calls<std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>> user;
    provider->getUserInfo(user.handler());
    auto [info, userError] = user.wait();
    ASSERT_TRUE(info);
    // The name comes from the "id" field, although the answer also has a "name" of "Someone".
    EXPECT_EQ(info->name, "user-42");
    EXPECT_FALSE(info->email);
    // User information is read with GET, unlike the scripted calls in these tests, which are POST.
    EXPECT_EQ(fake->requests(AliyunDriveFakeAPI::userInfoPath).front().method, "GET");

    Calls<std::optional<int64_t>, std::optional<int64_t>, std::optional<NSError>> space;
    provider->getSpaceInfo(space.handler());
    auto [total, used, spaceError] = space.wait();
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(used, 400);
    EXPECT_FALSE(spaceError);

    Calls<std::optional<AliyunVipInfo>, std::optional<NSError>> vip;
    provider->getVipInfo(vip.handler());
    auto [membership, vipError] = vip.wait();
    ASSERT_TRUE(membership);
    EXPECT_EQ(membership->identity, AliyunVipType::SVIP);
    EXPECT_EQ(membership->thirdPartyVip, true);
    // The expiry is read as seconds since 1970, so the number from the answer comes back
    // unchanged.
    EXPECT_DOUBLE_EQ(membership->thirdPartyVipExpire->secondsSince1970, 1700000000);

    // An identity outside the known ones gives no membership at all, instead of a guessed level.
    api->setVipInfo({{"identity", "platinum"}});
    Calls<std::optional<AliyunVipInfo>, std::optional<NSError>> unknown;
    provider->getVipInfo(unknown.handler());
    EXPECT_FALSE(std::get<0>(unknown.wait()));
}

// Calls made on the main queue while the limiter is spent return at once; the request goes out
// when the next tick hands a permit. The link takes none.
TEST_F(AliyunFixture, ASpentLimiterHoldsRequestsWithoutBlockingTheCaller) {
    // Time stands still from here, so no new permits arrive until the test advances the clock.
    ScopedManualClock clock(0);
    api->add(fileRecord("f1", "root", "a.mkv"));
    api->setDownloadLink("f1", "https://127.0.0.1/a.mkv");
    api->setVipInfo({{"identity", "vip"}});
    auto provider = makeProvider();
    Calls<std::vector<AliyunDriveDisk>, std::optional<NSError>> drives;
    provider->getDriveInfo(drives.handler());
    ASSERT_EQ(std::get<0>(drives.wait()).size(), 2u);
    auto limiter = provider->relatedQpsFactory();
    ASSERT_TRUE(limiter);
    Calls<int> spent;
    // Twelve takes bring this kind of permit to zero, as the assert below confirms. One take too
    // many would itself wait and upset the count of one waiting request further down, so a change
    // to the limit needs a change here.
    for (int i = 0; i < 12; ++i)
        limiter->consume(AliYunQPSType::others, [handler = spent.handler()] { handler(0); });
    ASSERT_EQ(limiter->signal(AliYunQPSType::others), 0);

    // The checks below mean something only on the main thread: a call that blocked here for its
    // permit would stop the very loop that delivers completions.
    ASSERT_TRUE(DispatchQueue::isMainThread());
    Calls<std::optional<AliyunVipInfo>, std::optional<NSError>> vip;
    provider->getVipInfo(vip.handler());
    EXPECT_EQ(limiter->waiting(AliYunQPSType::others), 1u) << "parked, and this thread goes on";

    Link link;
    provider->getDownloadUrl("f1@b", link.handler());
    // The clock has not moved, so this answer cannot owe its arrival to a fresh permit.
    EXPECT_TRUE(std::get<0>(link.wait())) << "the link goes out while the others wait";
    // The count at the server shows that the request was held before sending, and not merely that
    // its answer is late.
    EXPECT_EQ(fake->requestCount(AliyunDriveFakeAPI::vipInfoPath), 0u);
    EXPECT_EQ(vip.count(), 0u);

    // One second brings the next tick, which releases the parked request; the wait then needs real
    // time just for the network.
    clock.advance(1);
    auto [membership, error] = vip.wait();
    ASSERT_TRUE(membership);
    EXPECT_EQ(membership->identity, AliyunVipType::VIP);
}

TEST(DrivePermits, ARequestGoesOutAfterThirtySecondsWithoutItsPermit) {
    ScopedManualClock clock(0);
    auto queue = DispatchQueue::make("permit-test");
    std::function<void()> parked;
    // The work runs on the queue while the test reads the count from its own thread, hence the
    // atomic.
    std::atomic<int> ran{0};
    // The permit source stores the callback instead of calling it, so the timeout is the one thing
    // that can start the work.
    afterPermit([&](std::function<void()> resume) { parked = std::move(resume); }, queue, [&] { ++ran; });
    // At 29 seconds the timeout must not have fired. The empty sync lets work already on the queue
    // finish, so a run that came too early would be seen.
    clock.advance(29);
    queue->sync([] {});
    EXPECT_EQ(ran.load(), 0);
    // The total is now 29 + 1 = 30 seconds, exactly the limit.
    clock.advance(1);
    EXPECT_TRUE(MainLoop::runUntil([&] { return ran.load() == 1; }, 30));
    parked(); // the late permit is spent, and nothing runs twice
    // A second run would also go through the queue, so the queue is drained before the count is
    // read again.
    queue->sync([] {});
    EXPECT_EQ(ran.load(), 1);
}

} // namespace
