// The addresses the WebDAV provider hands to the players, opened by both engines: libmpv
// (headless) and the player core. A file that answers its probe plays from its own address with
// the Basic token (also behind nginx's login); one whose probe does not pass plays from its
// credential address, and the password in it reaches no log; a file redirected to another host
// plays from the target, where no token ever arrives; an Alist server's signed direct link plays
// with ranges. Each loads, plays and seeks.

#include "ArdoFileProvider/Web/tests/Await.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "ArdoMPV/Logger.h"
#include "ArdoMPV/tests/EngineTestSupport.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/MediaRelay.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string clip() {
    FixtureSpec fixture;
    fixture.name = "webdav-engines-10";
    fixture.duration = 10;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

std::string basicToken() {
    return "Basic " + Data(Peers::davUser() + ":" + Peers::davPassword()).base64EncodedString();
}

std::optional<URL> playable(WebDAVFileProvider& provider, const std::string& path) {
    Await<std::optional<URL>> done;
    provider.playableURL(path, done.handler());
    auto answer = done.wait(60s);
    return answer ? *answer : std::nullopt;
}

// As the app loads it: a credentialed address through its relay, the engine without the login.
void playsAndSeeksInMpv(const std::string& address, const std::optional<std::string>& authorization) {
    Engine engine;
    MediaRelay::Headers headers;
    if (authorization) headers.emplace_back("Authorization", *authorization);
    std::shared_ptr<MediaRelay> relay;
    if (MediaRelay::needed(address, headers)) {
        relay = MediaRelay::open(address, headers, true);
        ASSERT_TRUE(relay);
        EXPECT_TRUE(relay->engineHeaders().empty());
    }
    engine.manager->setFlag("pause", true);
    engine.load(relay ? relay->address() : address);
    ASSERT_TRUE(engine.delegate->waitFor("loaded"));
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    EXPECT_NEAR(engine.manager->getDouble("duration"), 10.0, 0.3);
    engine.manager->command("seek", {"2.5", "absolute"});
    ASSERT_TRUE(engine.delegate->waitFor("restart", 2));
    EXPECT_NEAR(engine.manager->getDouble("time-pos"), 2.5, 1.0);
    EXPECT_EQ(engine.delegate->indexOf("failed"), SIZE_MAX);
}

void playsAndSeeksInTheCore(const URL& address, const std::optional<std::string>& authorization,
                            bool ownIO = true) {
    auto options = std::make_shared<KZOptions>();
    // Off: FFmpeg's own reader opens the input; on (the default): the core's preload IO.
    options->enableDiskCache.set(ownIO);
    if (authorization) {
        auto format = options->avFmtCtxOptions.get();
        format["headers"] = "Authorization: " + *authorization + "\r\n";
        options->avFmtCtxOptions.set(format);
    }
    EngineRun run(address, options);
    ASSERT_TRUE(run.prepare(60)) << "the media opened";
    EXPECT_NEAR(run.player->duration(), 10.0, 0.3);
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 0.2; }, 60));
    SeekCalls seek;
    run.player->seek(2.5, seek.handler());
    ASSERT_TRUE(seek.waitCalled());
    EXPECT_EQ(*seek.calls, std::vector<bool>{true});
    // A seek leaves the engine paused at its target, as the layer's autoPlay expects.
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 2.6; }, 60))
        << run.player->playheadTime() << " " << ::testing::PrintToString(run.delegate->events());
    EXPECT_TRUE(run.delegate->errors().empty());
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the process writes to its standard output and error while this lives: where our
// loggers, the engine module's log and FFmpeg's messages go.
class CapturedOutput {
public:
    CapturedOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        file_ = std::tmpfile();
        savedOut_ = dup(STDOUT_FILENO);
        savedErr_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedOutput() { stop(); }
    std::string stop() {
        if (file_) {
            std::fflush(stdout);
            std::fflush(stderr);
            dup2(savedOut_, STDOUT_FILENO);
            dup2(savedErr_, STDERR_FILENO);
            close(savedOut_);
            close(savedErr_);
            std::rewind(file_);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
                text_.append(buffer, n);
            std::fclose(file_);
            file_ = nullptr;
        }
        return text_;
    }

private:
    std::FILE* file_ = nullptr;
    int savedOut_ = -1, savedErr_ = -1;
    std::string text_;
};

// One folder per test in nginx's root, published under the plain and the authenticated location.
class NginxEngines : public ::testing::Test {
protected:
    void SetUp() override {
        Peers::requireNginx();
        folder = "engines-" + std::to_string(getpid());
        fs::create_directories(fs::path(Peers::publishDirectory()) / folder);
        fs::copy_file(clip(), fs::path(Peers::publishDirectory()) / folder / "a b.mkv",
                      fs::copy_options::overwrite_existing);
        publishName = fs::path(Peers::publishDirectory()).filename();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(fs::path(Peers::publishDirectory()) / folder, ignored);
    }
    std::shared_ptr<WebDAVFileProvider> provider(const std::string& root) {
        return WebDAVFileProvider::make(*URL::string(root + "/" + publishName + "/" + folder + "/"),
                                        URLCredential(Peers::davUser(), Peers::davPassword()));
    }
    std::string folder, publishName;
};

TEST_F(NginxEngines, AFileThatAnswersItsProbePlaysFromItsOwnAddressWithTheToken) {
    auto webdav = provider(Peers::nginxURL());
    auto address = playable(*webdav, "/a b.mkv");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->user(), std::nullopt) << "no login in the address";
    ASSERT_TRUE(webdav->needUseBasicAccessToken());
    playsAndSeeksInMpv(address->absoluteString(), basicToken());
    playsAndSeeksInTheCore(*address, basicToken());
}

TEST_F(NginxEngines, BehindTheLoginTheTokenOpensTheFile) {
    auto webdav = provider(Peers::nginxAuthURL());
    auto address = playable(*webdav, "/a b.mkv");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->user(), std::nullopt);
    ASSERT_TRUE(webdav->needUseBasicAccessToken());
    playsAndSeeksInMpv(address->absoluteString(), basicToken());
    playsAndSeeksInTheCore(*address, basicToken());
}

// nginx, behind its login, redirects the file to a server on another loopback host: the address
// is the target's without the token, both engines play it from there, and no Authorization
// header ever reaches that host (neither the probe's nor the engines').
TEST_F(NginxEngines, AFileRedirectedToAnotherHostPlaysThereWithoutTheToken) {
    HttpFake elsewhere("127.0.0.2");
    elsewhere.route("/media/a b.mkv", HttpFake::Response::file(clip(), "video/x-matroska"));
    auto webdav = WebDAVFileProvider::make(
        *URL::string(Peers::nginxAuthRedirectToURL("127.0.0.2", elsewhere.port()) + "/media/"),
        URLCredential(Peers::davUser(), Peers::davPassword()));
    webdav->setNeedUseBasicAccessToken(true);
    auto address = playable(*webdav, "/a b.mkv");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->absoluteString(), elsewhere.url("/media/a%20b.mkv"));
    EXPECT_FALSE(webdav->needUseBasicAccessToken()) << "no token for another host";
    ASSERT_GE(elsewhere.requestCount("/media/a b.mkv"), 1u) << "the probe followed the redirect";
    playsAndSeeksInMpv(address->absoluteString(), std::nullopt);
    playsAndSeeksInTheCore(*address, std::nullopt);
    auto arrived = elsewhere.requests("/media/a b.mkv");
    EXPECT_GE(arrived.size(), 3u);
    for (const auto& request : arrived)
        EXPECT_EQ(request.header("Authorization"), "") << request.method << " " << request.range;
}

// The player core handed the login for an address that nginx, behind that login, redirects:
// to a server on another loopback host, which must never see it, whether FFmpeg's reader or
// the core's own IO opens the input; and to its own authenticated location, which still plays
// with it.
TEST_F(NginxEngines, TheCoreCarriesTheLoginThroughRedirectsOnItsServerOnly) {
    HttpFake elsewhere("127.0.0.2");
    elsewhere.route("/media/a b.mkv", HttpFake::Response::file(clip(), "video/x-matroska"));
    const int nginxPort = URL::string(Peers::nginxURL())->port().value_or(80);
    const URL away =
        *URL::string(Peers::nginxAuthRedirectToURL("127.0.0.2", elsewhere.port()) + "/media/a%20b.mkv");
    const URL own = *URL::string(Peers::nginxAuthRedirectToURL("127.0.0.1", nginxPort) + "/auth/" +
                                 publishName + "/" + folder + "/a%20b.mkv");
    for (bool ownIO : {true, false}) {
        SCOPED_TRACE(ownIO ? "the core's IO" : "FFmpeg's reader");
        elsewhere.clearLog();
        playsAndSeeksInTheCore(away, basicToken(), ownIO);
        auto arrived = elsewhere.requests("/media/a b.mkv");
        EXPECT_GE(arrived.size(), 1u) << "played from the other host";
        for (const auto& request : arrived)
            EXPECT_EQ(request.header("Authorization"), "") << request.method << " " << request.range;
        playsAndSeeksInTheCore(own, basicToken(), ownIO);
    }
}

// A probe answered without a content type does not pass: the engines get the address with the
// login in it and answer the server's challenge themselves.
TEST(CredentialAddressEngines, TheLoginInTheAddressAnswersTheChallenge) {
    HttpFake fake;
    auto file = HttpFake::Response::file(clip(), "");
    file.basicUser = "ann";
    file.basicPassword = "p@ss w:rd";
    fake.route("/dav/a b.mkv", file);
    auto webdav = WebDAVFileProvider::make(*URL::string(fake.url("/dav/")), URLCredential("ann", "p@ss w:rd"));
    auto address = playable(*webdav, "/a b.mkv");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->user(), std::optional<std::string>("ann"));
    EXPECT_FALSE(webdav->needUseBasicAccessToken());
    playsAndSeeksInMpv(address->absoluteString(), std::nullopt);
    playsAndSeeksInTheCore(*address, std::nullopt);
}

// Every log at its most detailed while both engines open the credential address: ours, the
// engine module's file, and whatever mpv and FFmpeg print. The password shows in none of them.
TEST(CredentialAddressEngines, ThePasswordInTheAddressReachesNoLog) {
    const std::string password = "Zq7pw" + std::to_string(getpid());
    HttpFake fake;
    auto file = HttpFake::Response::file(clip(), "");
    file.basicUser = "ann";
    file.basicPassword = password;
    fake.route("/dav/a b.mkv", file);
    auto webdav = WebDAVFileProvider::make(*URL::string(fake.url("/dav/")), URLCredential("ann", password));
    auto address = playable(*webdav, "/a b.mkv");
    ASSERT_TRUE(address);
    ASSERT_EQ(address->password(), std::optional<std::string>(password));

    const auto engineLevel = Logger::preferred();
    Logger::setPreferred(Logger::Level::verbose);
    std::vector<std::pair<std::shared_ptr<spdlog::logger>, spdlog::level::level_enum>> coreLevels;
    for (auto category : {KZLogger::Category::playerCore, KZLogger::Category::urlContext,
                          KZLogger::Category::bufferingStatus}) {
        auto handle = KZLogger::handle(category);
        coreLevels.emplace_back(handle, handle->level());
        handle->set_level(spdlog::level::trace);
    }
    const std::string engineLogBefore = fileText(Logger::logFilePath());
    std::string printed;
    {
        CapturedOutput output;
        // What a player writes when it logs the address it opens.
        KZLogger::info("Opening " + address->absoluteString());
        Logger::log("Opening " + address->absoluteString(), Logger::Level::debug);
        playsAndSeeksInMpv(address->absoluteString(), std::nullopt);
        playsAndSeeksInTheCore(*address, std::nullopt);
        printed = output.stop();
    }
    Logger::setPreferred(engineLevel);
    for (auto& [handle, level] : coreLevels)
        handle->set_level(level);
    const std::string engineLog = fileText(Logger::logFilePath()).substr(engineLogBefore.size());

    EXPECT_NE(printed.find("Opening " + fake.url("/dav/a%20b.mkv")), std::string::npos)
        << "the address is logged without its login:\n"
        << printed;
    EXPECT_EQ(printed.find(password), std::string::npos) << printed;
    EXPECT_EQ(engineLog.find(password), std::string::npos) << engineLog;
}

TEST(AlistEngines, TheSignedDirectLinkPlaysAndSeeks) {
    const std::string media = clip();
    HttpFake fake;
    auto json = [](const std::string& text) { return HttpFake::Response::text(text, "application/json"); };
    fake.route("/api/auth/login", [&](const HttpFake::Request&) {
        return json(R"({"code":200,"message":"success","data":{"token":"tok"}})");
    });
    fake.route("/api/me", [&](const HttpFake::Request&) {
        return json(R"({"code":200,"data":{"base_path":"/"}})");
    });
    fake.route("/api/fs/get", [&](const HttpFake::Request&) {
        return json(R"({"code":200,"data":{"raw_url":"http://storage.invalid/raw","sign":"s1"}})");
    });
    fake.route("/d/Movies/a b.mkv", [&](const HttpFake::Request& request) {
        if (request.query != "sign=s1") return HttpFake::Response::withStatus(403);
        return HttpFake::Response::file(media, "video/x-matroska");
    });
    auto alist = WebDAVFileProvider::make(*URL::string(fake.url("/dav/")), URLCredential("ann", "pw"));
    alist->setIsAlistWebDav(true);
    auto address = playable(*alist, "/Movies/a b.mkv");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->absoluteString(), fake.url("/d/Movies/a%20b.mkv?sign=s1"));
    playsAndSeeksInMpv(address->absoluteString(), std::nullopt);
    playsAndSeeksInTheCore(*address, std::nullopt);
    EXPECT_GE(fake.requests("/d/Movies/a b.mkv").size(), 2u) << "read in ranges";
}

} // namespace
