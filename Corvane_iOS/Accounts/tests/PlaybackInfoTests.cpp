/*
 * Checks what SharedUtils hands a player for a file on a cloud drive or WebDAV server: the URL,
 * the error, alternative play sources, subtitles and the Basic token. A drive test first sets the
 * fake's answers, then calls run, which blocks until the callback delivers, and finally inspects
 * both the result and the requests the fake recorded. The recorded requests matter as much as the
 * result, since several tests prove that something was not asked. The WebDAV tests serve real
 * files through nginx instead and also call the subtitle download directly.
 */
#include "Corvane_iOS/Accounts/tests/PlayRoadFixture.h"
#include "tests/support/ClockSteps.h"

#include "Corvane_iOS/Accounts/SharedUtils+PlaybackSupport.h"
#include "Platform/Dispatch/Clock.h"

using json = nlohmann::json;
using T = FileSourceProviderType;

namespace {

// One finished transcoding of the drive's play information.
json task(const std::string& templateId, const std::string& url) {
    return json{{"template_id", templateId}, {"status", "finished"}, {"url", url}};
}

// Keeps the order of the sources, so comparing the result with a list checks their sequence as
// well as their content.
std::vector<std::string> ids(const std::vector<CloudDriveMediaSource>& sources) {
    std::vector<std::string> out;
    for (const auto& s : sources)
        out.push_back(s.id);
    return out;
}

class PlaybackInfoRoad : public PlayRoadTest {
protected:
    // Turns the callback into a return value. The promise is shared because the detached thread
    // and the callback both hold it and may outlive this frame. The 60 second wait marks the test
    // failed if no callback has come by then; get() afterwards moves the info out.
    SharedUtils::PlaybackInfo run(std::shared_ptr<FileObject> video,
                                  std::shared_ptr<FileProviderBasic> provider,
                                  std::optional<FileSourceProvider> record) {
        auto got = std::make_shared<std::promise<SharedUtils::PlaybackInfo>>();
        std::thread([=] {
            SharedUtils::getPlaybackInfo(
                video, {}, {}, provider, record,
                [got](SharedUtils::PlaybackInfo info) { got->set_value(std::move(info)); });
        }).detach();
        auto future = got->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return future.get();
    }
};

} // namespace

// The listed file already carries a URL, so that link must come back unchanged and the
// download-link path must stay unrequested. The fake lists the transcodings as LD, SD, HD and the
// sources must come out as HD, SD, LD. The play information is asked for once, by the file's id.
TEST_F(PlaybackInfoRoad, AliyunSourcesComeReversedWithTheDrivesSubtitleTracks) {
    auto video = aliyunFile("play-1", "a.mkv", std::nullopt, {{"url", "https://cdn.example/a.mkv"}});
    aliyunAPI().setPlayInfo(
        "play-1",
        json{{"video_preview_play_info",
              {{"live_transcoding_task_list",
                {task("LD", "https://cdn.example/ld.m3u8"), task("SD", "https://cdn.example/sd.m3u8"),
                 task("HD", "https://cdn.example/hd.m3u8")}},
               {"live_transcoding_subtitle_task_list",
                {{{"language", "chi"}, {"status", "finished"}, {"url", "https://cdn.example/zh.vtt"}}}}}}});
    auto info = run(video, aliyunDrive(), FileSourceProvider(UUID(), "ali", T::AliyunDrive));
    ASSERT_TRUE(info.url);
    EXPECT_EQ(info.url->absoluteString(), "https://cdn.example/a.mkv") << "the listed link, no link request";
    EXPECT_TRUE(fake().requests(AliyunDriveFakeAPI::downloadUrlPath).empty());
    EXPECT_EQ(ids(info.playSources), (std::vector<std::string>{"HD", "SD", "LD"}));
    ASSERT_EQ(info.cloudSubtitles.size(), 1u);
    EXPECT_EQ(info.cloudSubtitles[0].language, "chi");
    auto asked = fake().requests(AliyunDriveFakeAPI::playInfoPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(json::parse(asked[0].body)["file_id"], "play-1");
}

// Two ways to end without a URL. With no provider the result has neither URL nor error; with a
// provider whose download answer is a refusal, the error is set. In the second case the account
// lookup, which would otherwise choose the play sources, must not happen.
TEST_F(PlaybackInfoRoad, NoProviderOrNoURLEndsAtOnceWithTheError) {
    auto video = driveFile<Drive115FileObject>("v", "a.mkv");
    video->setPickCode115("pc");
    auto none = run(video, nullptr, std::nullopt);
    EXPECT_FALSE(none.url);
    EXPECT_FALSE(none.error);

    fake().route("POST", "/115/open/ufile/downurl",
                 DriveFake::Response::json(R"({"state":false,"code":50003,"message":"no such file"})"));
    auto failed =
        run(video, drive<Drive115FileProvider>("/115"), FileSourceProvider(UUID(), "115", T::Drive115));
    EXPECT_FALSE(failed.url);
    EXPECT_TRUE(failed.error);
    EXPECT_TRUE(failed.playSources.empty());
    EXPECT_EQ(fake().requestCount("/115/open/user/info"), 0u) << "nothing asked after a missing URL";
}

// The account's level decides where the sources come from. The fake offers one transcoding
// throughout, but at the base level it is never requested and a single "Upgrade" entry takes its
// place. The download answer is keyed by "v", the id given to the file below, while the play list
// is asked for by pick code.
TEST_F(PlaybackInfoRoad, A115BaseLevelAccountGetsOnlyTheUpgradeSource) {
    fake().route("POST", "/115/open/ufile/downurl",
                 DriveFake::Response::json(
                     json{{"code", 0}, {"data", {{"v", {{"url", {{"url", "https://cdn.example/115.mkv"}}}}}}}}.dump()));
    fake().route("GET", "/115/open/video/play",
                 DriveFake::Response::json(
                     json{{"code", 0},
                          {"data", {{"video_url", {{{"title", "1080P"}, {"url", "https://cdn.example/1080.m3u8"}}}}}}}
                         .dump()));
    // The account's record as the drive gives it, at a membership level.
    auto account = [](const char* level) {
        json detail{{"size", 1}, {"size_format", "1B"}};
        return DriveFake::Response::json(
            json{{"code", 0},
                 {"data",
                  {{"user_id", 7}, {"user_name", "u"}, {"user_face_s", ""}, {"user_face_m", ""}, {"user_face_l", ""},
                   {"rt_space_info", {{"all_total", detail}, {"all_remain", detail}, {"all_use", detail}}},
                   {"vip_info", {{"level_name", level}, {"expire", 0}}}}}}
                .dump());
    };
    auto video = driveFile<Drive115FileObject>("v", "a.mkv");
    video->setPickCode115("pc-9");
    FileSourceProvider record(UUID(), "115", T::Drive115);

    fake().route("GET", "/115/open/user/info", account("原石会员"));
    auto base = run(video, drive<Drive115FileProvider>("/115"), record);
    ASSERT_EQ(base.playSources.size(), 1u);
    EXPECT_EQ(base.playSources[0].id, "Upgrade");
    EXPECT_TRUE(base.playSources[0].needDrive115VIP);
    EXPECT_EQ(base.playSources[0].name, "升级115云盘VIP服务\n解锁播放更多分辨率");
    EXPECT_EQ(fake().requestCount("/115/open/video/play"), 0u);

    // Replacing the route changes the level for the next run. The play list count was 0 after the
    // base run, so exactly 1 here belongs to this run. The only entry in the answer is in first
    // position and so gets the id "1".
    fake().route("GET", "/115/open/user/info", account("VIP"));
    auto member = run(video, drive<Drive115FileProvider>("/115"), record);
    EXPECT_EQ(ids(member.playSources), std::vector<std::string>{"1"}) << "ids are the positions in the answer";
    ASSERT_EQ(fake().requestCount("/115/open/video/play"), 1u);
    EXPECT_EQ(fake().requests("/115/open/video/play")[0].queryItem("pick_code"), "pc-9");

    // No user info at all: the normal play list.
    fake().route("GET", "/115/open/user/info", DriveFake::Response::withStatus(500, "{}"));
    EXPECT_EQ(ids(run(video, drive<Drive115FileProvider>("/115"), record).playSources),
              std::vector<std::string>{"1"});
}

// The file name holds a plus sign and a space on purpose. In the query they must appear as %2B and
// %20, because a bare plus is commonly read back as a space and would name another file; the
// slashes stay as they are.
TEST_F(PlaybackInfoRoad, BaiduAnd123SourcesAreAskedByTheFilesPath) {
    const std::string path = "/Films/play+sources a.mkv";
    auto baidu = baiduFile(path);
    // This link already has a query, so the token has to be joined with an ampersand, which the
    // ends_with check below looks for.
    baiduAPI().setDownload(path, "https://d.example/a?x=1");
    auto playlist = DriveFake::Response::text("#EXTM3U\n#EXT-X-ENDLIST\n");
    playlist.contentType = "application/x-mpegURL";
    baiduAPI().setStreaming(path, "M3U8_AUTO_480", playlist);
    auto info = run(baidu, baiduDrive(), FileSourceProvider(UUID(), "b", T::BaiduDrive));
    ASSERT_TRUE(info.url);
    EXPECT_TRUE(info.url->absoluteString().ends_with("&access_token=tok"));
    EXPECT_EQ(ids(info.playSources), std::vector<std::string>{"M3U8_AUTO_480"});
    auto streams = fake().requests(BaiduDriveFakeAPI::filePath);
    // Three transcodings are requested though only M3U8_AUTO_480 was given a playlist, so the two
    // others must drop out of the sources without failing the call.
    ASSERT_EQ(streams.size(), 3u) << "the three transcodings are asked for";
    for (const auto& stream : streams)
        EXPECT_NE(stream.query.find("&path=/Films/play%2Bsources%20a.mkv&"), std::string::npos) << stream.query;

    fake().route("GET", "/123/api/v1/file/download_info",
                 DriveFake::Response::json(R"({"code":0,"data":{"downloadUrl":"https://d.example/123"}})"));
    fake().route("GET", "/123/api/v1/video/transcode/list",
                 DriveFake::Response::json(
                     R"({"code":0,"data":{"list":[{"url":"https://d.example/720.m3u8","resolution":"720","status":255}]}})"));
    auto info123 = run(driveFile<Drive123FileObject>("id-5", "a.mkv"), drive<Drive123FileProvider>("/123"),
                       FileSourceProvider(UUID(), "123", T::Drive123));
    // On this drive the source's id is the resolution text from the answer, not its position as on
    // the 115 drive.
    EXPECT_EQ(ids(info123.playSources), std::vector<std::string>{"720"});
    EXPECT_EQ(fake().requests("/123/api/v1/video/transcode/list")[0].queryItem("fileId"), "id-5");
}

// Without a pick code the call must stop before any network traffic, so the list of requests is
// checked over every path and no route is set up.
TEST_F(PlaybackInfoRoad, A115FileWithoutPickCodeAsksNothing) {
    auto info = run(driveFile<Drive115FileObject>("v", "a.mkv"), drive<Drive115FileProvider>("/115"),
                    FileSourceProvider(UUID(), "115", T::Drive115));
    EXPECT_FALSE(info.url);
    EXPECT_TRUE(fake().requests().empty());
}

// The provider is rooted at the published "tok" folder, so the files' paths are relative to it,
// while the video's real path also names the folder. The first half shows that the token opens the
// subtitle on its own server, the second half which addresses it may accompany.
TEST_F(PlaybackInfoRoad, TheWebDAVTokenGoesOnlyWithTheServersOwnAddress) {
    Peers::requireNginx();
    std::string dir = Peers::publishDirectory();
    writeFile(dir + "/tok/movie.mp4", std::string(64, 'x'));
    writeFile(dir + "/tok/movie.srt", "1\n00:00:01,000 --> 00:00:02,000\nhi\n");
    std::string base = Peers::nginxAuthURL() + dir.substr(Peers::nginxRoot().size()) + "/tok/";
    auto provider =
        WebDAVFileProvider::make(*URL::string(base), URLCredential(Peers::davUser(), Peers::davPassword()));
    ASSERT_TRUE(provider);
    auto video = std::make_shared<FileObject>(std::nullopt, "movie.mp4", "/movie.mp4");
    auto sub = std::make_shared<FileObject>(std::nullopt, "movie.srt", "/movie.srt");
    video->setRealPath("/tok/movie.mp4");

    // No source record: the subtitle goes through HTTP, and nginx lets it through only with
    // the Basic token, which goes to nginx itself.
    auto got = std::make_shared<std::promise<SharedUtils::PlaybackInfo>>();
    std::thread([=] {
        auto access = SharedUtils::accessURL(video, provider);
        // Read only after accessURL has returned; the assertion on webDavToken further down
        // requires the flag to be on by this point.
        auto token = provider->needUseBasicAccessToken() ? std::optional(provider->webDavBasicAccessToken())
                                                         : std::nullopt;
        SharedUtils::PlaybackInfo info;
        info.webDavToken = token;
        info.url = access.url;
        SharedUtils::downloadSubtitles({sub}, video, std::nullopt, provider, std::nullopt, token,
                                       [got, info](std::vector<std::string> paths) mutable {
                                           info.subtitlePaths = std::move(paths);
                                           got->set_value(std::move(info));
                                       });
    }).detach();
    auto future = got->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto info = future.get();
    ASSERT_TRUE(info.webDavToken);
    EXPECT_EQ(names(info.subtitlePaths), std::vector<std::string>{"movie.srt"});

    // The same token is never handed out with an address on another server.
    auto elsewhere =
        URL::string("http://127.0.0.2:" + std::to_string(*URL::string(base)->port()) + "/movie.mp4");
    // The token needs both the flag and the server's own address. The other address keeps the port
    // and changes the host, so comparing ports alone would not be enough. With the flag off, even
    // the server's own address gets no token.
    provider->setNeedUseBasicAccessToken(true);
    EXPECT_FALSE(SharedUtils::webDAVTokenFor(provider, elsewhere));
    EXPECT_TRUE(SharedUtils::webDAVTokenFor(provider, URL::string(base + "movie.mp4")));
    provider->setNeedUseBasicAccessToken(false);
    EXPECT_FALSE(SharedUtils::webDAVTokenFor(provider, URL::string(base + "movie.mp4")));
}

// Only a known identity together with thirdPartyVip set to true counts as active; a missing field
// gives false, as does a provider of another drive. The last part leaves the request unanswered
// and expects false once the time limit passes.
TEST_F(PlaybackInfoRoad, AliyunMembershipAnswersWithinItsBound) {
    auto aliyun = aliyunDrive();
    struct Case {
        const char* answer;
        bool active;
    } cases[] = {
        {R"({"identity":"member","thirdPartyVip":true})", true},
        {R"({"identity":"member","thirdPartyVip":false})", false},
        {R"({"identity":"member"})", false},
        {R"({"thirdPartyVip":true})", false}, // no known identity: no record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        aliyunAPI().setVipInfo(json::parse(c.answer));
        auto answer = std::async(std::launch::async,
                                 [aliyun] { return SharedUtils::isAliyunThirdPartyVIPActive(aliyun); });
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.active);
    }
    EXPECT_FALSE(SharedUtils::isAliyunThirdPartyVIPActive(
        std::shared_ptr<FileProviderBasic>(baiduDrive())));

    // The manual clock is in place before the call starts, so the time limit can be run out by
    // stepping instead of really waiting. The stalled reply is let go in TearDown.
    ScopedManualClock clock(50);
    fake().script("POST", AliyunDriveFakeAPI::vipInfoPath, {DriveFake::Response::stalled()});
    auto late =
        std::async(std::launch::async, [aliyun] { return SharedUtils::isAliyunThirdPartyVIPActive(aliyun); });
    // The four cases above made one request each, so the fifth is the stalled one. Waiting for it
    // first ensures the clock moves while the request is pending.
    ASSERT_TRUE(fake().waitForRequests(AliyunDriveFakeAPI::vipInfoPath, 5, std::chrono::seconds(30)));
    ASSERT_TRUE(stepClockUntil(clock, 11, [&] {
        return late.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_FALSE(late.get());
    // A failed answer would also give false; the log line shows that it was the time limit that
    // ended the call.
    EXPECT_TRUE(logged("Get aliyun third party status timeout"));
}

// The first server asks for the login and redirects to a second one. The resulting URL is the
// address after the redirect, so the info must carry no token for it.
TEST_F(PlaybackInfoRoad, TheBasicTokenNeverFollowsARedirectToAnotherServer) {
    Peers::requireNginx();
    std::string second = Peers::nginxSecondURL();
    std::string dir = Peers::publishDirectory();
    std::string relative = dir.substr(Peers::nginxRoot().size());
    writeFile(dir + "/redir/movie.mp4", std::string(64, 'x'));
    writeFile(dir + "/redir/movie.srt", "1\n00:00:01,000 --> 00:00:02,000\nhi\n");
    std::string base = Peers::nginxAuthRedirectURL() + relative + "/redir/";
    auto provider =
        WebDAVFileProvider::make(*URL::string(base), URLCredential(Peers::davUser(), Peers::davPassword()));
    ASSERT_TRUE(provider);
    auto video = std::make_shared<FileObject>(std::nullopt, "movie.mp4", "/movie.mp4");
    video->setRealPath("/redir/movie.mp4");
    auto sub = std::make_shared<FileObject>(std::nullopt, "movie.srt", "/movie.srt");

    auto info = run(video, provider, FileSourceProvider(UUID(), "dav", T::WebDAV));
    ASSERT_TRUE(info.url);
    EXPECT_EQ(info.url->absoluteString(), second + relative + "/redir/movie.mp4")
        << "the URL after the redirect";
    EXPECT_FALSE(info.webDavToken) << "no token for an address on another server";

    // A caller holding the token still never sends it to the redirect's target.
    std::promise<std::vector<std::string>> copied;
    // Passes the token explicitly, bypassing the check that withheld it above, so the download
    // itself has to drop it at the redirect. The subtitle must still arrive.
    std::thread([&] {
        SharedUtils::downloadSubtitles({sub}, video, std::nullopt, provider, std::nullopt,
                                       provider->webDavBasicAccessToken(),
                                       [&](std::vector<std::string> paths) { copied.set_value(paths); });
    }).detach();
    auto future = copied.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(names(future.get()), std::vector<std::string>{"movie.srt"});
    // Lines for other paths are skipped, so only this test's folder counts. The loop would pass on
    // an empty log, hence the count: at least two matching lines must have been examined.
    int seen = 0;
    for (const auto& line : splitLines(readText(Peers::nginxSecondLog()))) {
        if (line.find(relative + "/redir/") == std::string::npos) continue;
        ++seen;
        EXPECT_EQ(line.find("Basic"), std::string::npos) << "the second server saw the Basic token: " << line;
    }
    EXPECT_GE(seen, 2) << "the probe of the video and the fetch of the subtitle reached the second server";
}
