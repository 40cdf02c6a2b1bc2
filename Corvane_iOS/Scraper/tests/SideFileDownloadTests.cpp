// Copies of drive side files fetched over http and https: what a failed load leaves behind,
// where the drive's token goes, what the error log shows, and two walks reaching one file.
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileObject.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Scraper/LocalScrapperDownload.h"
#include "Corvane_iOS/Scraper/LocalScrapperNFO.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFake115.h"
#include "tests/support/DriveFakeDropbox.h"
#include "tests/support/DriveFakeOneDrive.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kToken = "drive-token-7f3a";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SideFileDownload : public ::testing::Test {
protected:
    void SetUp() override {
        folder = freshFolder(std::string("download-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        CXLogger::configure({systemLog, folder + "/logs"});
        // Roomy for loads that should succeed on a busy machine; the stall cases shorten it.
        UserDefaults::standard()->set(30.0, kLocalScrapperDownloadTimeoutKey);
    }
    void TearDown() override {
        UserDefaults::standard()->removeObject(kLocalScrapperDownloadTimeoutKey);
        for (const char* key : {GoogleDriveFileProvider::apiHostSettingKey, OneDriveFileProvider::serviceRootSettingKey,
                                DropboxFileProvider::apiHostSettingKey, DropboxFileProvider::contentHostSettingKey})
            UserDefaults::standard()->removeObject(key);
        CXLogger::flush();
        CXLogger::reset();
    }
    std::shared_ptr<FileObject> driveFile(const std::string& address, const std::string& name = "movie.nfo") {
        auto file = GoogleDriveFileObject::make(nlohmann::json{{"name", name}, {"id", "id-" + name}},
                                                *URL::string("https://www.googleapis.com/drive/v3/files"),
                                                "/Films");
        file->setDownloadURL(address);
        return file;
    }
    // Runs the download off the main queue, as the recording queue does.
    std::optional<std::string> download(const std::shared_ptr<FileObject>& file, const UUID& source) {
        auto provider = GoogleDriveFileProvider::make(URLCredential(std::string(), std::string(kToken)));
        auto task = Task<std::optional<std::string>>::detached(
            [=] { return downloadFileToLocal(source, FileSourceProviderType::GoogleDrive, file, provider); });
        EXPECT_TRUE(task.waitFor(120));
        return task.value();
    }
    std::optional<std::string> download(const std::string& address) { return download(driveFile(address), source); }
    std::vector<std::string> filesOfSource() {
        std::vector<std::string> found;
        auto root = CXUtils::documentsDirectory().path() + "/LocalScrapper/" + source.uuidString();
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file()) found.push_back(it->path().string());
        return found;
    }
    std::string logText() {
        CXLogger::flush();
        return systemLog->text();
    }

    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    std::string folder;
    UUID source;
};

std::string published(const std::string& name, const std::string& contents) {
    auto local = freshFolder("download-published") + "/" + name;
    std::ofstream(local, std::ios::binary) << contents;
    return Peers::publish(local, name);
}

std::string overHttps(const std::string& httpURL) {
    return Peers::nginxHttpsURL() + httpURL.substr(Peers::nginxURL().size());
}

// The line an nginx log has for this request path and query, waited for: nginx writes it as
// the answer goes out, so it can trail the client by a moment.
std::optional<std::string> loggedRequest(const std::string& log, const std::string& pathAndQuery) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line))
            if (line.starts_with(pathAndQuery + " ")) return line;
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::string portOf(const std::string& base) { return base.substr(base.rfind(':') + 1); }

TEST_F(SideFileDownload, AFailedLoadLeavesNoCopyAndNoPartialFile) {
    Peers::requireNginx();
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(Peers::testCertificateAuthority()));
    const std::string body(4000, 'n');
    HttpFake fake;
    auto cut = HttpFake::Response::bytes(body);
    cut.dropAfter = 1000;
    fake.route("/cut.nfo", cut);
    auto stalled = HttpFake::Response::bytes(body);
    stalled.stall = std::chrono::seconds(60);
    stalled.stallAt = 500;
    fake.route("/stall.nfo", stalled);
    fake.route("/error.nfo", HttpFake::Response::withStatus(500, "<html>oops</html>"));
    struct Case {
        const char* what;
        std::string address;
    };
    const Case cases[] = {
        {"cut-short body", fake.url("/cut.nfo")},
        {"stall past the time-out", fake.url("/stall.nfo")},
        {"500", fake.url("/error.nfo")},
        {"404 over http", Peers::nginxURL() + "/no-such-side-file.nfo"},
        {"404 over https", Peers::nginxHttpsURL() + "/no-such-side-file.nfo"},
    };
    UserDefaults::standard()->set(2.0, kLocalScrapperDownloadTimeoutKey);
    for (const auto& c : cases) {
        source = UUID();
        EXPECT_EQ(download(c.address), std::nullopt) << c.what;
        EXPECT_TRUE(filesOfSource().empty()) << c.what;
    }
    // The same source then copies a good answer whole, and only that file.
    UserDefaults::standard()->set(30.0, kLocalScrapperDownloadTimeoutKey);
    auto good = published("good.nfo", body);
    for (const auto& address : {good, overHttps(good)}) {
        source = UUID();
        auto copy = download(address);
        ASSERT_TRUE(copy) << address;
        EXPECT_EQ(readAll(*copy), body);
        EXPECT_EQ(filesOfSource(), std::vector<std::string>{*copy});
    }
}

TEST_F(SideFileDownload, ARedirectToAnotherLoopbackHostIsFollowedWithoutTheToken) {
    HttpFake first, second("127.0.0.2");
    second.route("/real.nfo", HttpFake::Response::bytes("<movie/>"));
    first.route("/link.nfo", HttpFake::Response::redirect(second.url("/real.nfo")));
    // Even with the redirecting host named as the drive's, the token never leaves it.
    UserDefaults::standard()->set(first.baseURL().c_str(), GoogleDriveFileProvider::apiHostSettingKey);
    auto copy = download(first.url("/link.nfo"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(readAll(*copy), "<movie/>");
    ASSERT_EQ(second.requestCount("/real.nfo"), 1u);
    EXPECT_EQ(second.requests("/real.nfo")[0].header("Authorization"), "");
}

TEST_F(SideFileDownload, TheTokenGoesOnlyOverHttpsToTheDrivesOwnHost) {
    Peers::requireNginx();
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(Peers::testCertificateAuthority()));
    auto file = published("token.nfo", "<tvshow/>");
    auto name = file.substr(Peers::nginxURL().size());
    auto httpsLogHas = [&](const std::string& query, const std::string& what) {
        std::string line;
        std::ifstream log(Peers::nginxHttpsLog());
        bool seen = false;
        while (std::getline(log, line))
            if (line.starts_with(name + "?" + query + " ")) seen = seen || line.find(what) != std::string::npos;
        return seen;
    };
    struct Case {
        const char* what;
        std::string apiHost;  // empty: the setting's default
        std::string address;
        bool sendsToken;
    };
    HttpFake plain;
    plain.route(name, HttpFake::Response::bytes("<tvshow/>"));
    const Case cases[] = {
        {"https on the drive's host", Peers::nginxHttpsURL(), overHttps(file) + "?case=own", true},
        {"https elsewhere (default host)", "", overHttps(file) + "?case=default", false},
        {"http on the drive's host and port", plain.baseURL(), plain.url(name) + "?case=http", false},
    };
    for (const auto& c : cases) {
        source = UUID();
        if (c.apiHost.empty())
            UserDefaults::standard()->removeObject(GoogleDriveFileProvider::apiHostSettingKey);
        else
            UserDefaults::standard()->set(c.apiHost.c_str(), GoogleDriveFileProvider::apiHostSettingKey);
        ASSERT_TRUE(download(c.address)) << c.what;
    }
    EXPECT_TRUE(httpsLogHas("case=own", std::string("auth=\"Bearer ") + kToken + "\""));
    EXPECT_TRUE(httpsLogHas("case=default", "auth=\"-\""));
    EXPECT_FALSE(httpsLogHas("case=default", kToken));
    ASSERT_EQ(plain.requestCount(name), 1u);
    EXPECT_EQ(plain.requests(name)[0].header("Authorization"), "");
}

TEST_F(SideFileDownload, TheErrorLineShowsTheAddressWithoutQueryOrLogin) {
    HttpFake fake;
    auto stalled = HttpFake::Response::bytes("never");
    stalled.stall = std::chrono::seconds(60);
    fake.route("/stall.nfo", stalled);
    auto address = "http://someone:pass-9c1e@127.0.0.1:" + std::to_string(fake.port()) +
                   "/stall.nfo?signature=sig-55d2";
    UserDefaults::standard()->set(2.0, kLocalScrapperDownloadTimeoutKey);
    EXPECT_EQ(download(address), std::nullopt);
    auto log = logText();
    EXPECT_NE(log.find("Failed to download scrapper file with http error: "), std::string::npos) << log;
    EXPECT_NE(log.find("(http://127.0.0.1:" + std::to_string(fake.port()) + "/stall.nfo)"), std::string::npos)
        << log;
    for (const char* secret : {"sig-55d2", "pass-9c1e", "someone"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(SideFileDownload, TwoWalksReachingOneFileFetchItOnce) {
    HttpFake fake;
    auto slow = HttpFake::Response::bytes(std::string(2000, 'x'));
    slow.bytesPerSecond = 1000;
    fake.route("/shared.nfo", slow);
    auto file = driveFile(fake.url("/shared.nfo"));
    auto provider = GoogleDriveFileProvider::make(URLCredential(std::string(), std::string(kToken)));
    auto run = [&] {
        return Task<std::optional<std::string>>::detached(
            [=, id = source] { return downloadFileToLocal(id, FileSourceProviderType::GoogleDrive, file, provider); });
    };
    auto first = run();
    ASSERT_TRUE(fake.waitForRequests("/shared.nfo", 1, std::chrono::seconds(30)));
    // The second walk arrives while the first body is still stalled.
    auto second = run();
    ASSERT_TRUE(first.waitFor(60) && second.waitFor(60));
    ASSERT_TRUE(first.value() && second.value()) << logText();
    EXPECT_EQ(*first.value(), *second.value());
    EXPECT_EQ(fake.requestCount("/shared.nfo"), 1u);
    EXPECT_EQ(readAll(*first.value()), std::string(2000, 'x'));
    EXPECT_EQ(filesOfSource().size(), 1u);
}

// Through the drive's own link request: the media answers only the app's User-Agent.
TEST_F(SideFileDownload, A115FileIsFetchedThroughItsLinkWithTheAppsAgent) {
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    UserDefaults::standard()->set(fake.baseURL().c_str(), Drive115FileProvider::apiRootSettingKey);
    Drive115QPSFactory::resetShared();
    Drive115FakeAPI api(fake, "token-115");
    api.addFile("Alien.nfo", "0", "<movie><title>Alien</title></movie>");
    auto provider = Drive115FileProvider::make(
        URLCredential(std::string(), std::string("token-115"), URLCredential::Persistence::none));
    auto task = Task<std::optional<std::string>>::detached([&]() -> std::optional<std::string> {
        auto files = awaitCompletion<std::vector<std::shared_ptr<FileObject>>>(
            [&](std::function<void(std::vector<std::shared_ptr<FileObject>>)> resume) {
                provider->contentsOfDirectory("/", [resume](auto files, auto) { resume(std::move(files)); });
            });
        if (files.size() != 1) return std::nullopt;
        return downloadFileToLocal(source, FileSourceProviderType::Drive115, files[0], provider);
    });
    ASSERT_TRUE(task.waitFor(120));
    UserDefaults::standard()->set(std::nullopt, Drive115FileProvider::apiRootSettingKey);
    ASSERT_TRUE(task.value()) << logText();
    EXPECT_EQ(readAll(*task.value()), "<movie><title>Alien</title></movie>");
    std::vector<std::string> agents;
    for (const auto& request : fake.requests())
        if (request.path.starts_with("/media/")) agents.push_back(request.header("User-Agent"));
    EXPECT_EQ(agents, std::vector<std::string>{"Lumora/" + SharedUtils::appVersion()});
}

// Listed, then removed on the server before it is read: no copy, nothing left, and the
// file beside it still copies.
// A WebDAV share on nginx and an SMB share on smbd, each with a fresh folder, as a walk lists them.
struct ShareCase {
    const char* what;
    FileSourceProviderType kind;
    std::shared_ptr<FileProviderBasic> provider;
    std::string folderPath;  // as the provider lists it
    std::string local;       // the same folder on this machine
};

std::vector<ShareCase> shareCases(const std::string& prefix) {
    std::vector<ShareCase> cases;
    {
        auto served = fs::path(Peers::publishDirectory()) / (prefix + "-" + UUID().uuidString());
        fs::create_directories(served);
        auto base = Peers::nginxAuthURL() + "/" + fs::path(Peers::publishDirectory()).filename().string() + "/" +
                    served.filename().string();
        cases.push_back({"WebDAV", FileSourceProviderType::WebDAV,
                         WebDAVFileProvider::make(*URL::string(base),
                                                  URLCredential(Peers::davUser(), Peers::davPassword())),
                         "/", served.string()});
    }
    auto smb = SMBFileProvider::make(*URL::string(SmbPeer::url()), URLCredential(SmbPeer::user(), SmbPeer::password()));
    EXPECT_TRUE(smb);
    if (!smb) return cases;
    auto connected = Task<bool>::detached([&] {
        return awaitCompletion<bool>([&](std::function<void(bool)> resume) {
            smb->connectShare("media", [resume](bool ok, std::optional<NSError>) { resume(ok); });
        });
    });
    EXPECT_TRUE(connected.waitFor(60) && connected.value());
    auto folder = SmbPeer::makeFolder();
    cases.push_back({"SMB", FileSourceProviderType::SMB, smb, folder.path, folder.local});
    return cases;
}

// The folder's files as the provider lists them, off the main queue.
std::vector<std::shared_ptr<FileObject>> listed(const ShareCase& share) {
    auto task = Task<std::vector<std::shared_ptr<FileObject>>>::detached([=] {
        return awaitCompletion<std::vector<std::shared_ptr<FileObject>>>(
            [&](std::function<void(std::vector<std::shared_ptr<FileObject>>)> resume) {
                share.provider->contentsOfDirectory(share.folderPath,
                                                    [resume](auto files, auto) { resume(std::move(files)); });
            });
    });
    EXPECT_TRUE(task.waitFor(60)) << share.what;
    return task.value();
}

TEST_F(SideFileDownload, AShareFileThatVanishesAfterListingLeavesNoCopy) {
    Peers::requireNginx();
    SmbPeer::require();
    SmbPeer::isolateHome();
    auto cases = shareCases("vanish");
    for (const auto& c : cases) {
        ASSERT_TRUE(c.provider) << c.what;
        std::ofstream(c.local + "/gone.nfo") << "<movie/>";
        std::ofstream(c.local + "/kept.nfo") << "<movie><title>Kept</title></movie>";
        source = UUID();
        auto provider = c.provider;
        auto kind = c.kind;
        auto path = c.folderPath;
        auto local = c.local;
        auto id = source;
        struct Outcome {
            size_t listed = 0;
            std::optional<std::string> gone, kept;
        };
        auto task = Task<Outcome>::detached([=] {
            auto files = awaitCompletion<std::vector<std::shared_ptr<FileObject>>>(
                [&](std::function<void(std::vector<std::shared_ptr<FileObject>>)> resume) {
                    provider->contentsOfDirectory(path, [resume](auto files, auto) { resume(std::move(files)); });
                });
            Outcome outcome;
            std::error_code ignored;
            fs::remove(local + "/gone.nfo", ignored);
            for (const auto& file : files) {
                if (file->name() == "gone.nfo") ++outcome.listed, outcome.gone = downloadFileToLocal(id, kind, file, provider);
                if (file->name() == "kept.nfo") ++outcome.listed, outcome.kept = downloadFileToLocal(id, kind, file, provider);
            }
            return outcome;
        });
        ASSERT_TRUE(task.waitFor(120)) << c.what;
        auto outcome = task.value();
        EXPECT_EQ(outcome.listed, 2u) << c.what;
        EXPECT_EQ(outcome.gone, std::nullopt) << c.what;
        ASSERT_TRUE(outcome.kept) << c.what;
        EXPECT_EQ(readAll(*outcome.kept), "<movie><title>Kept</title></movie>") << c.what;
        EXPECT_EQ(filesOfSource(), std::vector<std::string>{*outcome.kept}) << c.what;
    }
}

// Side files past their kind's bound (sparse here) are refused from the listed size before any
// read; artwork of several pieces is copied whole, and its bound follows the setting.
TEST_F(SideFileDownload, ShareSideFilesPastTheirKindsBoundAreRefusedBeforeAnyRead) {
    Peers::requireNginx();
    SmbPeer::require();
    SmbPeer::isolateHome();
    std::string poster((3 << 20) + 123, '\0');
    for (size_t i = 0; i < poster.size(); ++i) poster[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    for (const auto& c : shareCases("bounds")) {
        ASSERT_TRUE(c.provider) << c.what;
        auto sparse = [&](const std::string& name, uintmax_t size) {
            std::ofstream(c.local + "/" + name) << "<";
            fs::resize_file(c.local + "/" + name, size);
        };
        sparse("film.nfo", kMaxNFOBytes + 1);
        sparse("huge-poster.jpg", uintmax_t(kLocalScrapperDefaultImageLimit) + 1);
        std::ofstream(c.local + "/poster.jpg", std::ios::binary) << poster;
        auto copyAll = [&] {
            auto files = listed(c);
            auto id = source;
            auto task = Task<std::map<std::string, std::optional<std::string>>>::detached([=] {
                std::map<std::string, std::optional<std::string>> copies;
                for (const auto& file : files) copies[file->name()] = downloadFileToLocal(id, c.kind, file, c.provider);
                return copies;
            });
            EXPECT_TRUE(task.waitFor(120)) << c.what;
            return task.value();
        };
        source = UUID();
        auto copies = copyAll();
        ASSERT_EQ(copies.size(), 3u) << c.what;
        EXPECT_FALSE(copies["film.nfo"]) << c.what;
        EXPECT_FALSE(copies["huge-poster.jpg"]) << c.what;
        ASSERT_TRUE(copies["poster.jpg"]) << c.what;
        EXPECT_TRUE(readAll(*copies["poster.jpg"]) == poster) << c.what;
        EXPECT_EQ(filesOfSource(), std::vector<std::string>{*copies["poster.jpg"]}) << c.what;
        auto log = logText();
        EXPECT_NE(log.find("larger than its bound of " + std::to_string(kMaxNFOBytes)), std::string::npos) << log;
        EXPECT_NE(log.find("larger than its bound of " + std::to_string(kLocalScrapperDefaultImageLimit)),
                  std::string::npos)
            << log;

        UserDefaults::standard()->set(int64_t(1) << 20, kLocalScrapperImageLimitKey);
        source = UUID();
        copies = copyAll();
        UserDefaults::standard()->removeObject(kLocalScrapperImageLimitKey);
        EXPECT_FALSE(copies["poster.jpg"]) << c.what << ": past the artwork setting";
        EXPECT_TRUE(filesOfSource().empty()) << c.what;
    }
}

// A drive's answer past the kind's bound: refused from the listed size without a request, and
// when no size is listed, stopped once the bound is reached, never held whole.
TEST_F(SideFileDownload, ADriveSideFilePastItsKindsBoundIsRefused) {
    HttpFake fake;
    auto endless = HttpFake::Response::bytes(std::string(1 << 20, 'n'));
    endless.framing = HttpFake::Framing::chunked;
    endless.repeat = 64;
    fake.route("/huge.nfo", endless);
    auto listedLarge = driveFile(fake.url("/huge.nfo"));
    listedLarge->setSize(int64_t(kMaxNFOBytes) + 1);
    source = UUID();
    EXPECT_EQ(download(listedLarge, source), std::nullopt);
    EXPECT_EQ(fake.requestCount("/huge.nfo"), 0u) << "refused from its listed size";

    EXPECT_EQ(download(fake.url("/huge.nfo")), std::nullopt);
    EXPECT_TRUE(filesOfSource().empty());
    EXPECT_LT(fake.bytesSent("/huge.nfo"), size_t(32) << 20) << "the rest of the answer is not read";
    auto log = logText();
    EXPECT_NE(log.find(std::to_string(kMaxNFOBytes) + " bytes"), std::string::npos) << log;
}

// The drive's token follows a redirect only while it stays on the drive's https origin.
TEST_F(SideFileDownload, ARedirectKeepsTheTokenOnlyOnTheDrivesOwnHttpsOrigin) {
    Peers::requireNginx();
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(Peers::testCertificateAuthority()));
    const std::string body = "<movie><title>Moved</title></movie>";
    auto file = published("redirected.nfo", body);
    auto name = file.substr(Peers::nginxURL().size());
    HttpFake elsewhere("127.0.0.2");
    elsewhere.route(name, HttpFake::Response::bytes(body));
    UserDefaults::standard()->set(Peers::nginxHttpsURL().c_str(), GoogleDriveFileProvider::apiHostSettingKey);
    const std::string bearer = std::string("auth=\"Bearer ") + kToken + "\"";
    struct Case {
        const char* what;
        std::string hop;     // the redirecting path on the https listener
        std::string query;
        std::function<std::optional<std::string>()> arrival;  // what reached the target: its auth field
    };
    const Case cases[] = {
        {"same https host and port", "/redirect-here" + name, "case=here",
         [&]() -> std::optional<std::string> {
             auto line = loggedRequest(Peers::nginxHttpsLog(), name + "?case=here");
             if (!line) return std::nullopt;
             return line->substr(line->find("auth="), line->find(" agent=") - line->find("auth="));
         }},
        {"the same listener by another name, over https", "/redirect-localhost" + name, "case=name",
         [&]() -> std::optional<std::string> {
             auto line = loggedRequest(Peers::nginxHttpsLog(), name + "?case=name");
             if (!line) return std::nullopt;
             return line->substr(line->find("auth="), line->find(" agent=") - line->find("auth="));
         }},
        {"another loopback host", "/redirect-to/127.0.0.2/" + std::to_string(elsewhere.port()) + name,
         "case=host",
         [&]() -> std::optional<std::string> {
             if (elsewhere.requestCount(name) != 1) return std::nullopt;
             return "auth=\"" + elsewhere.requests(name)[0].header("Authorization") + "\"";
         }},
        {"same host, another port over http", "/redirect-to/127.0.0.1/" + portOf(Peers::nginxSecondURL()) + name,
         "case=port",
         [&]() -> std::optional<std::string> {
             auto line = loggedRequest(Peers::nginxSecondLog(), name + "?case=port");
             if (!line) return std::nullopt;
             return line->substr(line->find("auth="), line->find(" agent=") - line->find("auth="));
         }},
    };
    const std::map<std::string, std::string> expected = {
        {"case=here", bearer}, {"case=name", "auth=\"-\""}, {"case=host", "auth=\"\""}, {"case=port", "auth=\"-\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        source = UUID();
        auto copy = download(Peers::nginxHttpsURL() + c.hop + "?" + c.query);
        ASSERT_TRUE(copy) << logText();
        EXPECT_EQ(readAll(*copy), body);
        // The first hop went to the drive's host and carried the token.
        auto first = loggedRequest(Peers::nginxHttpsLog(), c.hop + "?" + c.query);
        ASSERT_TRUE(first);
        EXPECT_NE(first->find(bearer), std::string::npos) << *first;
        EXPECT_EQ(c.arrival(), std::optional<std::string>(expected.at(c.query)));
    }
}

// Two more drives: OneDrive's listed link (pointed at nginx over https) and Dropbox's link
// request. Neither drive's token goes with the file's own request.
TEST_F(SideFileDownload, OtherDrivesFetchThroughTheirOwnLinksWithoutTheirTokens) {
    Peers::requireNginx();
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(Peers::testCertificateAuthority()));
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    const std::string body = "<movie><title>Elsewhere</title></movie>";
    auto served = overHttps(published("onedrive.nfo", body));
    auto servedPath = served.substr(Peers::nginxHttpsURL().size());

    DriveFake graph;
    ASSERT_TRUE(graph.ready());
    OneDriveFakeAPI onedrive(graph, "token-onedrive");
    onedrive.addFolder("/Films");
    onedrive.addFile("/Films/movie.nfo", "not this copy",
                     {{"@microsoft.graph.downloadUrl", served + "?case=onedrive"}});
    UserDefaults::standard()->set(graph.baseURL().c_str(), OneDriveFileProvider::serviceRootSettingKey);

    DriveFake api, content;
    ASSERT_TRUE(api.ready() && content.ready());
    DropboxFakeAPI dropbox(api, content, "token-dropbox");
    dropbox.addFolder("/Films");
    dropbox.addFile("/Films/movie.nfo", body);
    UserDefaults::standard()->set(api.baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
    UserDefaults::standard()->set(content.baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);

    struct Case {
        const char* what;
        FileSourceProviderType kind;
        std::shared_ptr<FileProviderBasic> provider;
        std::function<std::vector<std::string>()> fileRequestAuth;  // Authorization of each file request
    };
    const Case cases[] = {
        {"OneDrive", FileSourceProviderType::OneDrive,
         OneDriveFileProvider::make(URLCredential(std::string(), std::string("token-onedrive"))),
         [&] {
             auto line = loggedRequest(Peers::nginxHttpsLog(), servedPath + "?case=onedrive");
             if (!line) return std::vector<std::string>{};
             return std::vector<std::string>{line->substr(line->find("auth="), line->find(" agent=") - line->find("auth="))};
         }},
        {"Dropbox", FileSourceProviderType::Dropbox,
         DropboxFileProvider::make(URLCredential(std::string(), std::string("token-dropbox"))),
         [&] {
             std::vector<std::string> auth;
             for (const auto& request : api.requests())
                 if (request.path == "/media") auth.push_back("auth=\"" + request.header("Authorization") + "\"");
             return auth;
         }},
    };
    const std::map<std::string, std::string> fileAuth = {{"OneDrive", "auth=\"-\""}, {"Dropbox", "auth=\"\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        source = UUID();
        auto provider = c.provider;
        auto kind = c.kind;
        auto id = source;
        auto task = Task<std::optional<std::string>>::detached([=]() -> std::optional<std::string> {
            auto files = awaitCompletion<std::vector<std::shared_ptr<FileObject>>>(
                [&](std::function<void(std::vector<std::shared_ptr<FileObject>>)> resume) {
                    provider->contentsOfDirectory("/Films", [resume](auto files, auto) { resume(std::move(files)); });
                });
            if (files.size() != 1) return std::nullopt;
            return downloadFileToLocal(id, kind, files[0], provider);
        });
        ASSERT_TRUE(task.waitFor(120));
        ASSERT_TRUE(task.value()) << logText();
        EXPECT_EQ(readAll(*task.value()), body);
        EXPECT_EQ(filesOfSource(), std::vector<std::string>{*task.value()});
        EXPECT_NE(task.value()->find("/" + source.uuidString() + "/Films/movie.nfo"), std::string::npos)
            << *task.value();
        EXPECT_EQ(c.fileRequestAuth(), std::vector<std::string>{fileAuth.at(c.what)});
    }

    // Dropbox lists no real path: two shows' tvshow.nfo still get a copy each.
    dropbox.addFolder("/Shows");
    for (const char* show : {"A", "B"}) {
        dropbox.addFolder(std::string("/Shows/") + show);
        dropbox.addFile(std::string("/Shows/") + show + "/tvshow.nfo", std::string("<tvshow><title>") + show +
                                                                           "</title></tvshow>");
    }
    source = UUID();
    auto provider = cases[1].provider;
    auto id = source;
    auto task = Task<std::vector<std::string>>::detached([=] {
        std::vector<std::string> copies;
        for (const char* folder : {"/Shows/A", "/Shows/B"}) {
            auto files = awaitCompletion<std::vector<std::shared_ptr<FileObject>>>(
                [&](std::function<void(std::vector<std::shared_ptr<FileObject>>)> resume) {
                    provider->contentsOfDirectory(folder, [resume](auto files, auto) { resume(std::move(files)); });
                });
            for (const auto& file : files)
                if (auto copy = downloadFileToLocal(id, FileSourceProviderType::Dropbox, file, provider))
                    copies.push_back(readAll(*copy));
        }
        return copies;
    });
    ASSERT_TRUE(task.waitFor(120));
    EXPECT_EQ(task.value(), (std::vector<std::string>{"<tvshow><title>A</title></tvshow>",
                                                     "<tvshow><title>B</title></tvshow>"}));
    EXPECT_EQ(filesOfSource().size(), 2u);
}

} // namespace
