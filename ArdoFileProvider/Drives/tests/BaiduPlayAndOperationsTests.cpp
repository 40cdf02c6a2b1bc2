/*
 * Runs a BaiduDriveFileProvider against the fixture's fake drive and checks both what the caller
 * gets and what was sent. A test plants files or scripted answers, makes a provider, starts a call
 * with a collector's handler and waits on that collector, and only then reads the fake's request
 * log. Links and playlists are also opened with curl and ffprobe, with nginx serving the actual
 * bytes. File operations pass a limiter shared by the process, so a call may have to wait for its
 * permit. The last tests check that error texts lose the access token but keep the rest.
 */
#include "ArdoFileProvider/Core/FileProviderHTTPError.h"
#include "ArdoFileProvider/Drives/BaiduClientUserAgent.h"
#include "ArdoFileProvider/Drives/BaiduDriveAnswer.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProviderDetail.h"
#include "ArdoFileProvider/Drives/DriveQPSFactory.h"
#include "ArdoFileProvider/Drives/FileProviderBaiduDriveError.h"
#include "ArdoFileProvider/Drives/tests/BaiduFixture.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/URLError.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using nlohmann::json;
using Link = Calls<std::optional<URL>, std::optional<NSError>>;
using Sources = Calls<std::vector<CloudDriveMediaSource>>;
using Done = Calls<std::optional<NSError>>;
using Listing = Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>;

namespace {

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The local file behind an address of this process's nginx folder.
std::string nginxFile(const std::string& url) {
    // The address must begin with Peers::nginxURL(), because the prefix is cut off by its length
    // alone.
    return Peers::nginxRoot() + url.substr(Peers::nginxURL().size());
}

// The default type is the one the provider accepts as a playlist. Tests for refused types pass
// their own.
DriveFake::Response playlist(const std::string& body, const std::string& type = "application/x-mpegURL") {
    auto response = DriveFake::Response::text(body);
    response.contentType = type;
    return response;
}

TEST_F(BaiduFixture, TheShareLinkOpensTheFileOnlyWithTheToken) {
    Peers::requireNginx();
    auto local = std::filesystem::temp_directory_path() / "baidu-share.bin";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before publish() needs its contents.
    std::ofstream(local, std::ios::binary) << "baidu bytes " << std::string(5000, 'x');
    auto target = Peers::publish(local.string(), "baidu-share.bin");
    auto id = api->addFile("/Films/a.mkv");
    api->setDownload("/Films/a.mkv", target);
    auto provider = makeProvider();

    Link link;
    provider->shareLink(std::to_string(id), link.handler());
    auto [url, error] = link.wait();
    EXPECT_FALSE(error);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->absoluteString().ends_with(std::string("&access_token=") + token));
    // The certificate file lets curl accept the loopback server while its checks stay on, and -L
    // follows a redirect should the drive answer with one.
    auto opened = Subprocess::run(
        {"curl", "-sS", "-L", "--cacert", DriveFake::caCertificateFile(), url->absoluteString()});
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.out, fileText(local.string()));
    // The token is the last parameter, as checked above, so cutting from there leaves the rest of
    // the link unchanged.
    auto bare = url->absoluteString().substr(0, url->absoluteString().find("&access_token="));
    // Without -f curl also exits with 0 on a 403, so the status is printed through -w and
    // compared. The body goes to /dev/null to leave nothing else in the output.
    auto refused = Subprocess::run({"curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "--cacert",
                                    DriveFake::caCertificateFile(), bare});
    EXPECT_EQ(refused.out, "403") << "the drive's link opens only with the token";

    // No "dlink": no link and no error; an unknown id: the drive's error.
    auto plain = api->addFile("/Films/b.mkv");
    Link none;
    provider->shareLink(std::to_string(plain), none.handler());
    auto [noURL, noError] = none.wait();
    EXPECT_FALSE(noURL);
    EXPECT_FALSE(noError);
    Link unknown;
    provider->shareLink("424242", unknown.handler());
    auto [missingURL, missingError] = unknown.wait();
    EXPECT_FALSE(missingURL);
    ASSERT_TRUE(missingError);
    EXPECT_EQ(missingError->domain, BaiduDriveAnswer::apiErrorDomain);
}

TEST_F(BaiduFixture, TheStreamingRequestCarriesTheHostAndTheClientAgent) {
    // The plus and the space in the name matter: in a query a bare "+" can be read as a space, so
    // they have to arrive as %2B and %20. The slashes stay as they are.
    api->addFile("/TV/a+b c.mkv");
    api->setExpectedUserAgent(baiduClientUserAgent());
    api->setStreaming("/TV/a+b c.mkv", "M3U8_AUTO_720", playlist("#EXTM3U\n#EXT-X-ENDLIST\n"));
    auto provider = makeProvider();
    Link stream;
    provider->getStreamingURL("/TV/a+b c.mkv", "M3U8_AUTO_720", std::nullopt, stream.handler());
    auto [url, error] = stream.wait();
    EXPECT_FALSE(error);
    ASSERT_TRUE(url);
    // at() throws when no such request was logged, which fails the test instead of reading past
    // the end.
    auto request = calls(BaiduDriveFakeAPI::filePath, "streaming").at(0);
    EXPECT_EQ(url->absoluteString(), fake->url(BaiduDriveFakeAPI::filePath) + "?" + request.query)
        << "the play URL is the request's own";
    // Pins the order of the parameters as well as their encoding.
    EXPECT_EQ(request.query, std::string("method=streaming&access_token=") + token +
                                 "&path=/TV/a%2Bb%20c.mkv&type=M3U8_AUTO_720");
    EXPECT_EQ(request.header("Host"), provider->panHost());
    EXPECT_EQ(request.header("User-Agent"), baiduClientUserAgent());
    // The rest of the agent depends on the system the test runs on, so only the fixed beginning is
    // compared here. The next line passes a version and can compare the whole text.
    EXPECT_TRUE(baiduClientUserAgent().starts_with("xpanvideo;lumora;1.0.0;macOS;"));
    EXPECT_EQ(baiduClientUserAgent({6, 1, 0}), "xpanvideo;lumora;1.0.0;macOS;6.1.0;ts");

    Link withAd;
    provider->getStreamingURL("/TV/a+b c.mkv", "M3U8_AUTO_720", std::string("ad-1"), withAd.handler());
    EXPECT_TRUE(std::get<0>(withAd.wait()));
    // The log still holds the first request, so the one with the ad token is at index 1. The token
    // is added after the type, at the very end.
    EXPECT_TRUE(calls(BaiduDriveFakeAPI::filePath, "streaming").at(1).query.ends_with("&adToken=ad-1"));
}

TEST_F(BaiduFixture, StreamingAnswersThatAreNoPlaylistFail) {
    struct Case {
        const char* label;
        DriveFake::Response answer;
        std::string domain;
        long code;
    };
    // The error tells where the answer failed. A bad HTTP status goes to the stream domain with
    // that status as its code, and an errno in the body goes to the API domain with that number.
    // Everything else is unknown with -1. The content type is compared exactly, so even an added
    // charset makes a playlist unacceptable.
    std::vector<Case> cases{
        {"status", DriveFake::Response::withStatus(502, "bad gateway"), BaiduDriveAnswer::streamErrorDomain,
         502},
        {"errno", DriveFake::Response::json(R"({"errno":31341,"request_id":1})"),
         BaiduDriveAnswer::apiErrorDomain, 31341},
        {"object without errno", DriveFake::Response::json(R"({"ok":true})"),
         BaiduDriveAnswer::unknownErrorDomain, -1},
        {"playlist with a charset", playlist("#EXTM3U\n", "application/x-mpegURL; charset=utf-8"),
         BaiduDriveAnswer::unknownErrorDomain, -1},
        {"another playlist type", playlist("#EXTM3U\n", "audio/mpegurl"),
         BaiduDriveAnswer::unknownErrorDomain, -1},
        {"dropped", DriveFake::Response::dropped(), BaiduDriveAnswer::unknownErrorDomain, -1},
    };
    api->addFile("/a.mkv");
    auto provider = makeProvider();
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each round scripts a new answer for the same path and quality, so the cases need no
        // files of their own.
        api->setStreaming("/a.mkv", "M3U8_AUTO_1080", c.answer);
        Link stream;
        provider->getStreamingURL("/a.mkv", "M3U8_AUTO_1080", std::nullopt, stream.handler());
        auto [url, error] = stream.wait();
        EXPECT_FALSE(url);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, c.domain);
        EXPECT_EQ(error->code, c.code);
        // These errors carry no further texts, so the play address and the token in it cannot get
        // out through them.
        EXPECT_TRUE(error->userInfo.empty());
    }
}

TEST_F(BaiduFixture, PlaySourcesComeLargestFirstAndFFmpegOpensThem) {
    Peers::requireNginx();
    auto hls = Peers::publishHlsPlaylist("baidu-hls", 4, 1);
    // The fake serves this playlist while nginx holds the segments. Relative segment names would
    // be looked up on the fake, so the playlist has to name them by full address.
    auto body = BaiduDriveFakeAPI::absolutePlaylist(nginxFile(hls), hls);
    ASSERT_NE(body.find(".ts"), std::string::npos);
    api->setExpectedUserAgent(baiduClientUserAgent());
    auto provider = makeProvider();

    // Answers come in the order 480, 1080, 720.
    auto slow = [&](int ms) {
        // The delay is what separates arrival order from size order: at 0, 300 and 600 ms, a list
        // filled as answers arrive would read SD, FHD, HD and fail the comparison below.
        auto answer = playlist(body);
        answer.delay = std::chrono::milliseconds(ms);
        return answer;
    };
    api->setStreaming("/all.mkv", "M3U8_AUTO_480", slow(0));
    api->setStreaming("/all.mkv", "M3U8_AUTO_1080", slow(300));
    api->setStreaming("/all.mkv", "M3U8_AUTO_720", slow(600));
    Sources all;
    provider->getMediaSources("/all.mkv", all.handler());
    auto [sources] = all.wait();
    ASSERT_EQ(sources.size(), 3u);
    std::vector<std::string> names;
    for (const auto& s : sources)
        names.push_back(s.name.value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"FHD", "HD", "SD"}));
    EXPECT_EQ(sources[0].id, "M3U8_AUTO_1080");
    EXPECT_EQ(sources[2].width, 854);
    EXPECT_EQ(sources[1].drive, CloudDriveMediaSourceDrive::baidudrive);
    EXPECT_EQ(sources[1].status, CloudDriveStatus::finished);
    EXPECT_FALSE(sources[1].isOriginal || sources[1].isNeedThirdPartyVIP || sources[1].needDrive115VIP);

    // ffprobe sends the client agent that the fake was told to expect. FFmpeg does not verify
    // certificates unless asked, hence -tls_verify 1 together with the certificate file.
    auto probe = Subprocess::run({"ffprobe", "-v", "error", "-user_agent", baiduClientUserAgent(), "-ca_file",
                                  DriveFake::caCertificateFile(), "-tls_verify", "1", "-show_entries",
                                  "stream=codec_type", "-of", "csv=p=0", sources[0].url->absoluteString()});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("video"), std::string::npos) << probe.out;

    // Only 720 streams; none streams.
    api->setStreaming("/one.mkv", "M3U8_AUTO_720", playlist(body));
    // Nothing is scripted for 480 and 1080 here. Their failures are left out of the list and do
    // not spoil the quality that works.
    Sources one;
    provider->getMediaSources("/one.mkv", one.handler());
    auto [single] = one.wait();
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].name, "HD");
    EXPECT_EQ(single[0].width, 1280);
    EXPECT_EQ(single[0].height, 720);
    Sources none;
    // The handler takes no error, so a file without any stream shows up only as an empty list.
    provider->getMediaSources("/none.mkv", none.handler());
    EXPECT_TRUE(std::get<0>(none.wait()).empty());

    // A provider gone before the lookup starts gives an empty list.
    auto queue = provider->getMediaSourcesQueue();
    // The semaphore is shared with the block, which keeps it alive until the block has finished
    // with it.
    auto hold = std::make_shared<DispatchSemaphore>(0);
    // Parks the lookup queue so that the next lookup cannot start before the provider is gone. The
    // order below matters: queue the lookup, drop the provider, then signal. Signalling earlier
    // would let the lookup run with a living provider.
    queue->async([hold] { hold->wait(); });
    Sources gone;
    provider->getMediaSources("/all.mkv", gone.handler());
    // Forgets the requests of the lookups above, so the final count of 0 speaks for this lookup
    // alone.
    fake->clearLog();
    provider.reset();
    hold->signal();
    // The handler must be called even though the provider is gone, otherwise a caller would wait
    // forever.
    EXPECT_TRUE(std::get<0>(gone.wait()).empty());
    EXPECT_EQ(fake->requestCount(BaiduDriveFakeAPI::filePath), 0u);
}

TEST_F(BaiduFixture, RemoveAndRenameSendTheFormBody) {
    api->addFile("/a.mkv");
    api->addFolder("/Films");
    api->addFile("/Films/old.mkv");
    auto provider = makeProvider();

    Done removal;
    // The path is given without its leading slash on purpose; the body below must name "/a.mkv".
    provider->removeItem("a.mkv", removal.handler());
    EXPECT_FALSE(std::get<0>(removal.wait()));
    auto sent = calls(BaiduDriveFakeAPI::filePath, "filemanager").at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.query, std::string("method=filemanager&access_token=") + token + "&opera=delete");
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
    // Decoded, the list reads ["/a.mkv"]: %5B and %5D are the brackets, %22 the quotes and %2F the
    // slash.
    EXPECT_EQ(sent.body, "async=0&ondup=fail&filelist=%5B%22%2Fa.mkv%22%5D") << "the slash is put in front";
    EXPECT_TRUE(api->entry("/a.mkv").is_null());

    // Holds the characters that a form body gives a meaning of its own: "+", "&", "=", "%" and the
    // space. Any one left bare would change the name or split the field.
    const std::string name = "new+name & a=b 100%.mkv";
    Done rename;
    provider->moveItem("/Films/old.mkv", name, true, rename.handler());
    EXPECT_FALSE(std::get<0>(rename.wait(90)));
    sent = calls(BaiduDriveFakeAPI::filePath, "filemanager").at(1);
    // Takes the last parameter of the query. A move to a new name is sent as a rename, with the
    // folder left as it was.
    EXPECT_EQ(sent.query.substr(sent.query.rfind('&')), "&opera=rename");
    // The true passed to moveItem becomes ondup=overwrite, where the removal above sent fail. The
    // encoded beginning stands for [{" since a rename sends objects and a removal plain paths.
    EXPECT_TRUE(sent.body.starts_with("async=0&ondup=overwrite&filelist=%5B%7B%22"));
    EXPECT_NE(sent.body.find("%2B"), std::string::npos);
    // Form decoding turns "+" into a space, so neither the plus nor the spaces of the name may be
    // sent as "+".
    EXPECT_EQ(sent.body.find('+'), std::string::npos);
    EXPECT_TRUE(api->entry("/Films/old.mkv").is_null());
    EXPECT_EQ(api->entry("/Films/" + name).value("server_filename", ""), name)
        << "the drive's form decoding names exactly that item";

    // Checks the body without sending it. In the JSON newname stands before path, and the second
    // argument, false, gives ondup=fail.
    EXPECT_EQ(BaiduDriveFileProvider::formBody(FileOperationType::move("/x", "y"), false),
              "async=0&ondup=fail&filelist=" +
                  BaiduDriveFileProvider::formEncoded(R"([{"newname":"y","path":"/x"}])"));
    EXPECT_EQ(BaiduDriveFileProvider::formBody(FileOperationType::remove(std::string("/bad\xff")), false),
              "async=0&ondup=fail&filelist=%5B%5D")
        << "a name that is no UTF-8 writes an empty list";
    // Letters, digits and "-._~" stay, and all else is encoded byte by byte, so "é" becomes the
    // two groups %C3%A9. The slash is encoded too, unlike in the path of a streaming request.
    EXPECT_EQ(BaiduDriveFileProvider::formEncoded("aZ09-._~ +&=%/é"), "aZ09-._~%20%2B%26%3D%25%2F%C3%A9");
}

TEST_F(BaiduFixture, RefusalsByStatusAndByErrorNumberFailTheOperation) {
    api->addFile("/keep.mkv");
    auto provider = makeProvider();
    // The refusal is given by the error number in the answer, so the provider has to read the body
    // to notice it.
    api->refuseFileManager(-7);
    Done refused;
    provider->removeItem("/keep.mkv", refused.handler());
    auto [byNumber] = refused.wait(90);
    ASSERT_TRUE(byNumber) << "the drive kept the item: the user must not be told it went";
    EXPECT_EQ(byNumber->domain, BaiduDriveAnswer::apiErrorDomain);
    EXPECT_EQ(byNumber->code, -7);
    EXPECT_FALSE(api->entry("/keep.mkv").is_null());

    // This answer has both a failing status and an errno. The status is judged first: the error
    // comes from the HTTP error domain with code 401, not from the API domain with -6, and the
    // body's message is kept as the server's description.
    fake->script("POST", BaiduDriveFakeAPI::filePath,
                 {DriveFake::Response::json(R"({"errno":-6,"message":"token expired"})", 401)});
    Done byStatus;
    provider->moveItem("/keep.mkv", "other.mkv", false, byStatus.handler());
    auto [statusError] = byStatus.wait(90);
    ASSERT_TRUE(statusError);
    auto record = FileProviderHTTPError::from(*statusError);
    ASSERT_TRUE(record);
    EXPECT_EQ(statusError->domain, FileProviderBaiduDriveError::domain);
    EXPECT_EQ(static_cast<int>(record->code), 401);
    EXPECT_EQ(record->path, "/keep.mkv");
    EXPECT_EQ(record->serverDescription, "token expired");
}

TEST_F(BaiduFixture, OperationsGoAtTheLimitersPaceWithoutBlockingTheCaller) {
    for (int i = 0; i < 3; ++i)
        api->addFile("/p" + std::to_string(i) + ".mkv");
    auto provider = makeProvider();
    std::vector<Done> done(3);
    // Taken before the first call, so the time measured can only be too long, never too short. If
    // the next refill comes 0.1 s after the calls, the second request leaves at about 0.1 s and
    // the third at about 1.1 s, which is why only about one second is certain and not two.
    const auto calledAt = std::chrono::steady_clock::now();
    // From the main queue, as the file browser does.
    for (int i = 0; i < 3; ++i)
        provider->removeItem("/p" + std::to_string(i) + ".mkv", done[i].handler());
    // One permit a tick: had a call waited for its own permit, none would be owed now.
    EXPECT_GE(BaiduDriveQPSFactory::shared().waiting(BaiduDriveQPSType::fileMove), 1u)
        << "the calls returned before their permits came";
    // All three have to finish before the log is read, or the count below could come too early.
    for (auto& d : done) {
        auto [error] = d.wait(90);
        // GoogleTest evaluates the streamed text only when the expectation fails, so error is
        // dereferenced only when there is one.
        EXPECT_FALSE(error) << error->domain << " " << error->code << " " << error->localizedDescription();
    }
    auto sent = calls(BaiduDriveFakeAPI::filePath, "filemanager");
    ASSERT_EQ(sent.size(), 3u);
    // Looks for the latest arrival by its time and does not rely on the order of the log.
    auto last = std::max_element(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    // The third permit comes with the second refill after the calls, a second or more after
    // them. Measured from the calls, not from the first arrival: a request's way to the server
    // can take most of a second on a loaded machine.
    EXPECT_GE(last->time - calledAt, std::chrono::milliseconds(950))
        << "three requests on one permit a second wait for two refills";
}

TEST_F(BaiduFixture, ReachabilityNameAndMembership) {
    auto provider = makeProvider();
    // An empty answer leaves the fake to reply in its own way, and an empty recordCode means that
    // no error is expected.
    struct Reach {
        const char* label;
        std::optional<DriveFake::Response> answer;
        bool reachable;
        std::optional<int> recordCode;
        std::optional<std::string> description;
    };
    // Only a 200 counts as reachable. A 204 is not reachable but gives no error either, so callers
    // have to look at the flag and not just at the error. A dropped connection has no status of
    // its own and is reported as 400.
    std::vector<Reach> reach{
        {"200", std::nullopt, true, std::nullopt, std::nullopt},
        {"204", DriveFake::Response::withStatus(204), false, std::nullopt, std::nullopt},
        {"401", DriveFake::Response::text("token expired", 401), false, 401, "token expired"},
        {"dropped", DriveFake::Response::dropped(), false, 400, std::nullopt},
    };
    for (auto& c : reach) {
        SCOPED_TRACE(c.label);
        // Scripts one answer for the one probe of this round; the first case leaves the script
        // empty.
        if (c.answer) fake->script("GET", BaiduDriveFakeAPI::quotaPath, {*c.answer});
        Calls<bool, std::optional<NSError>> probe;
        provider->isReachable(probe.handler());
        auto [reachable, error] = probe.wait();
        EXPECT_EQ(reachable, c.reachable);
        if (!c.recordCode) {
            EXPECT_FALSE(error);
            continue;
        }
        ASSERT_TRUE(error);
        auto record = FileProviderHTTPError::from(*error);
        ASSERT_TRUE(record);
        EXPECT_EQ(static_cast<int>(record->code), *c.recordCode);
        // The probe concerns the drive as a whole, so its error names no item.
        EXPECT_EQ(record->path, "");
        EXPECT_EQ(record->serverDescription, c.description);
        EXPECT_EQ(allTexts(*error).find(token), std::string::npos) << allTexts(*error);
    }
    EXPECT_EQ(fake->requests(BaiduDriveFakeAPI::quotaPath).at(0).query, std::string("access_token=") + token);

    struct Account {
        json answer;
        std::optional<std::string> name;
        std::optional<BaiduVipType> vip;
    };
    // The number 2 maps to SVIP and 0 to Member, while 3, -1 and the text "1" give no type. An
    // errno in the body does not prevent a user info; it just has no name in it.
    std::vector<Account> accounts{
        {{{"baidu_name", "pan user"}, {"vip_type", 2}}, "pan user", BaiduVipType::SVIP},
        {{{"baidu_name", "m"}, {"vip_type", 0}}, "m", BaiduVipType::Member},
        {{{"errno", -6}, {"vip_type", 3}}, std::nullopt, std::nullopt},
        {{{"vip_type", -1}}, std::nullopt, std::nullopt},
        {{{"vip_type", "1"}}, std::nullopt, std::nullopt},
    };
    for (const auto& a : accounts) {
        SCOPED_TRACE(a.answer.dump());
        api->setUserInfo(a.answer);
        Calls<std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>> user;
        provider->getUserInfo(user.handler());
        auto [info, userError] = user.wait();
        EXPECT_FALSE(userError);
        ASSERT_TRUE(info) << "a JSON object always gives a user info";
        EXPECT_EQ(info->name, a.name);
        EXPECT_FALSE(info->email);
        Calls<std::optional<BaiduVipType>, std::optional<NSError>> vip;
        provider->getVipType(vip.handler());
        auto [type, vipError] = vip.wait();
        EXPECT_EQ(type, a.vip);
        // An unknown type comes back without an error, so callers must allow for both being empty.
        EXPECT_FALSE(vipError);
    }
    // A body that is no JSON gives neither an info nor an error, unlike the objects above.
    fake->script("GET", BaiduDriveFakeAPI::nasPath, {DriveFake::Response::text("not json")});
    Calls<std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>> broken;
    provider->getUserInfo(broken.handler());
    auto [none, noError] = broken.wait();
    EXPECT_FALSE(none);
    EXPECT_FALSE(noError);
    auto uinfo = fake->requests(BaiduDriveFakeAPI::nasPath).at(0);
    EXPECT_EQ(uinfo.query, std::string("method=uinfo&access_token=") + token);
}

TEST_F(BaiduFixture, ErrorsPassedOnCarryNoToken) {
    // A transport failure names the failing URL, which holds the token.
    UserDefaults::standard()->set("https://127.0.0.1:1", BaiduDriveFileProvider::hostSettingKey);
    auto provider = makeProvider();
    // The provider was made while the setting pointed at a port that refuses, and the setting is
    // put back before the first request. The calls below still fail, which means the host is taken
    // when the provider is made and not for each request.
    UserDefaults::standard()->set(fake->baseURL().c_str(), BaiduDriveFileProvider::hostSettingKey);
    Listing listing;
    provider->contentsOfDirectory("/", listing.handler());
    auto [items, error] = listing.wait();
    ASSERT_TRUE(error);
    auto texts = allTexts(*error);
    EXPECT_EQ(texts.find(token), std::string::npos) << texts;
    EXPECT_EQ(texts.find("access_token"), std::string::npos) << texts;
    EXPECT_NE(texts.find("/rest/2.0/xpan/file"), std::string::npos) << "the address stays: " << texts;
    Calls<std::shared_ptr<FileObject>, std::optional<NSError>> item;
    // Repeats the check on a second kind of call, since each one has to clean its own errors.
    provider->attributesOfItem("1", item.handler());
    auto [file, itemError] = item.wait();
    ASSERT_TRUE(itemError);
    EXPECT_EQ(allTexts(*itemError).find(token), std::string::npos) << allTexts(*itemError);
}

TEST(BaiduDriveTokens, TextsLoseTheTokenAndKeepTheRest) {
    const std::string token = "tok-123456789";
    // In a query the whole access_token parameter goes, whatever its value, together with one
    // separator so that the rest stays a valid address. As the first of several it takes the "&"
    // after it, as the last the "&" before it, and when it stands alone the "?" remains. Outside
    // such a parameter the token's own text is replaced by <token>.
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"https://h/f?method=list&access_token=tok-123456789&dir=/", "https://h/f?method=list&dir=/"},
        {"https://h/f?access_token=tok-123456789&dir=/", "https://h/f?dir=/"},
        {"https://h/f?method=x&access_token=tok-123456789", "https://h/f?method=x"},
        {"https://h/f?access_token=tok-123456789#frag", "https://h/f?#frag"},
        {"https://d/file?fid=1&access_token=a&access_token=b", "https://d/file?fid=1"},
        {"refused tok-123456789 twice: tok-123456789", "refused <token> twice: <token>"},
        {"no secret here", "no secret here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BaiduDriveDetail::withoutToken(c.text, token), c.expected) << c.text;
    // The token sits at two depths: in the outer error's address, and in the inner error under a
    // key that has nothing to do with addresses. The values of every key have to be cleaned, not
    // just those known to hold one.
    NSError nested(
        NSURLErrorDomain, -1004, {{NSURLErrorFailingURLStringErrorKey, "https://h/?access_token=" + token}},
        std::make_shared<const NSError>("inner", 1, std::map<std::string, std::string>{{"url", token}}));
    // The inner error is shared and const, so it cannot be edited in place and the result has to
    // carry a cleaned copy.
    auto clean = BaiduDriveDetail::scrubbed(nested, token);
    EXPECT_EQ(clean.userInfo[NSURLErrorFailingURLStringErrorKey], "https://h/?");
    EXPECT_EQ(clean.underlyingError->userInfo.at("url"), "<token>");
    // Only texts change; the code stays, so callers can still tell errors apart by it.
    EXPECT_EQ(clean.code, -1004);
}

} // namespace
