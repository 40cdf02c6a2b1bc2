// The source refresh's connection step against real servers: smbd and nginx WebDAV from the
// peers, the Dropbox fake in-process, a port that accepts and never answers, and the manual
// clock for the 30-second bound.
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Scraper/RefreshConnection.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "tests/support/ClockSteps.h"
#include "tests/support/DriveFakeDropbox.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

namespace {

using T = FileSourceProviderType;
using Kind = std::function<bool(const std::shared_ptr<FileProvider>&)>;

template <class P> Kind is() {
    return [](const std::shared_ptr<FileProvider>& p) { return std::dynamic_pointer_cast<P>(p) != nullptr; };
}

// A loopback port that takes connections and never says a word.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

class RefreshConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        logs = freshFolder(std::string("refresh-connection-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        CXLogger::configure({systemLog, logs});
        refreshing = ThreadSafeArray<std::string>::make();
    }
    void TearDown() override {
        CXLogger::flush();
        CXLogger::reset();
    }

    std::vector<std::string> errorLines() {
        CXLogger::flush();
        std::vector<std::string> out;
        for (const auto& line : systemLog->lines())
            if (line.find("refreshAllMediaItemFiles - ") != std::string::npos) out.push_back(line);
        return out;
    }
    // Lists the target as the walk start does, then connects.
    RefreshConnection::Outcome connect(const FileSourceProvider& account, const FileSource& source,
                                       std::optional<std::string> folder = std::nullopt, bool hasItems = false) {
        target = source.id.uuidString() + folder.value_or("");
        refreshing->append(target);
        return RefreshConnection::connect({account, source, target, folder, hasItems}, refreshing);
    }
    bool targetListed() const { return refreshing->contains(target); }

    static FileSourceProvider account(T type, std::optional<std::string> server = std::nullopt) {
        FileSourceProvider p(UUID(), "account " + rawValue(type), type);
        p.server = std::move(server);
        return p;
    }
    static FileSource source(const FileSourceProvider& account, std::string path = "/",
                             std::optional<std::string> share = std::nullopt) {
        FileSource s;
        s.name = "source";
        s.path = std::move(path);
        s.share = std::move(share);
        s.providerId = account.id;
        s.providerType = account.type;
        return s;
    }

    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    std::string logs;
    std::shared_ptr<ThreadSafeArray<std::string>> refreshing;
    std::string target;
};

TEST_F(RefreshConnectionTest, LocalSourcesTakeTheirFolderAndKeepTheirTargetWhileTheLibraryHoldsSomething) {
    std::string folder = freshFolder("refresh-local-source");
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> folderPath;
        bool hasItems;
        std::string searchPath;
        bool targetKept;
    };
    const Case cases[] = {
        {"whole source", folder, std::nullopt, false, "/", true},
        {"one folder", folder, "/Films", false, "/Films", true},
        {"gone, nothing stored", folder + "/gone", std::nullopt, false, "/", false},
        {"gone, items stored", folder + "/gone", std::nullopt, true, "/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto local = account(T::Local);
        auto outcome = connect(local, source(local, c.path), c.folderPath, c.hasItems);
        auto provider = std::dynamic_pointer_cast<LocalFileProvider>(outcome.provider);
        ASSERT_TRUE(provider) << "the walk starts whether or not the folder is there";
        EXPECT_EQ(provider->rootPath(), c.path);
        EXPECT_EQ(outcome.searchPath, c.searchPath);
        EXPECT_EQ(targetListed(), c.targetKept);
    }
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(RefreshConnectionTest, SharesAndWebDAVConnectOrLogWhyNot) {
    SmbPeer::require();
    Peers::requireNginx();
    SmbPeer::isolateHome();
    auto smb = [](std::optional<std::string> server, std::optional<std::string> share, std::string password) {
        auto p = account(T::SMB, std::move(server));
        p.username = aesEncrypted(SmbPeer::user());
        p.password = aesEncrypted(password);
        p.domain = std::string("WORKGROUP");
        return std::pair{p, source(p, "/", std::move(share))};
    };
    auto webDAV = [](std::optional<int64_t> port, std::optional<SchemaType> scheme) {
        auto p = account(T::WebDAV, std::string("127.0.0.1"));
        p.httpPort = port;
        p.httpScheme = scheme;
        p.path = std::string("/");
        return std::pair{p, source(p)};
    };
    int nginxPort = URL::string(Peers::nginxURL())->port().value_or(0);
    struct Case {
        const char* name;
        std::pair<FileSourceProvider, FileSource> setup;
        Kind connected; // none: no provider
        std::string logged;
    };
    const Case cases[] = {
        {"smb share", smb(SmbPeer::url(), "media", SmbPeer::password()), is<SMBFileProvider>(), ""},
        {"smb without a share", smb(SmbPeer::url(), std::nullopt, SmbPeer::password()), nullptr,
         "Failed to get smb file source config info: "},
        {"smb without a server", smb(std::nullopt, "media", SmbPeer::password()), nullptr,
         "Failed to get smb file source config info: "},
        {"smb wrong share", smb(SmbPeer::url(), "nosuchshare", SmbPeer::password()), nullptr,
         "Failed to connect smb share: nosuchshare, "},
        {"smb wrong password", smb(SmbPeer::url(), "media", "wrong-password"), nullptr,
         "Failed to connect smb share: media, "},
        {"webdav", webDAV(nginxPort, SchemaType::http), is<WebDAVFileProvider>(), ""},
        {"webdav without a port", webDAV(std::nullopt, SchemaType::http), nullptr,
         "Failed to get web dav file source config info: "},
        {"webdav without a scheme", webDAV(nginxPort, std::nullopt), nullptr,
         "Failed to get web dav file source config info: "},
        {"webdav, nothing listening", webDAV(1, SchemaType::http), nullptr, "Failed to connect webdav:  "},
        {"other drives", {account(T::otherDrives), source(account(T::otherDrives))}, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = errorLines().size();
        auto outcome = connect(c.setup.first, c.setup.second);
        auto lines = errorLines();
        if (c.connected) {
            EXPECT_TRUE(c.connected(outcome.provider));
            EXPECT_TRUE(targetListed());
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        EXPECT_FALSE(outcome.provider);
        EXPECT_FALSE(targetListed());
        if (c.logged.empty()) {
            EXPECT_EQ(lines.size(), before) << "nothing to say of a kind without a provider";
            continue;
        }
        ASSERT_EQ(lines.size(), before + 1);
        const auto& line = lines.back();
        EXPECT_NE(line.find("refreshAllMediaItemFiles - " + c.logged), std::string::npos) << line;
        // The account is named by kind and id; none of its enciphered fields is printed.
        EXPECT_NE(line.find(RefreshConnection::safeDescription(c.setup.first)), std::string::npos) << line;
        for (const auto& secret : {c.setup.first.username, c.setup.first.password})
            if (secret) EXPECT_EQ(line.find(*secret), std::string::npos) << line;
        EXPECT_EQ(line.find(SmbPeer::password()), std::string::npos) << line;
    }
}

class RefreshDriveConnection : public RefreshConnectionTest {
protected:
    void SetUp() override {
        RefreshConnectionTest::SetUp();
        ASSERT_TRUE(api.ready() && content.ready());
        URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        CXDefaults::set(std::optional<std::string>(api.baseURL()), DropboxFileProvider::apiHostSettingKey);
        CXDefaults::set(std::optional<std::string>(content.baseURL()), DropboxFileProvider::contentHostSettingKey);
        // The token renewal goes to the same host.
        api.route("POST", "/oauth2/token", DriveFake::Response::json(
                                               R"({"access_token":"token-d","expires_in":14400,"token_type":"bearer"})"));
    }
    void TearDown() override {
        CXDefaults::set(std::optional<std::string>(), DropboxFileProvider::apiHostSettingKey);
        CXDefaults::set(std::optional<std::string>(), DropboxFileProvider::contentHostSettingKey);
        RefreshConnectionTest::TearDown();
    }
    static FileSourceProvider dropbox(std::string token, std::optional<std::string> email,
                                      std::optional<Date> expiry = Date::now() + 86400) {
        auto p = account(T::Dropbox);
        p.username = std::string("someone");
        p.token = aesEncrypted(token);
        p.refreshToken = aesEncrypted("refresh-d");
        p.email = std::move(email);
        p.tokenExpireDate = expiry;
        return p;
    }

    DriveFake api, content;
    DropboxFakeAPI drive{api, content, "token-d"};
};

TEST_F(RefreshDriveConnection, DrivesRenewTheirTokenThenAnswerOrLogWhyNot) {
    struct Case {
        const char* name;
        FileSourceProvider account;
        bool connected;
        std::string logged;
        size_t renewals;
    };
    const Case cases[] = {
        {"a current token", dropbox("token-d", "a@example.org"), true, "", 0},
        {"an expired token, renewed first", dropbox("stale", "a@example.org", Date::now() - 60), true, "", 1},
        {"no e-mail", dropbox("token-d", std::nullopt), false, "Failed to get dropbox file source config info: ", 0},
        {"a token the drive refuses", dropbox("refused", "a@example.org"), false, "Failed to connect dropbox: ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api.clearLog();
        size_t before = errorLines().size();
        auto outcome = connect(c.account, source(c.account));
        EXPECT_EQ(api.requestCount("/oauth2/token"), c.renewals);
        auto lines = errorLines();
        if (c.connected) {
            EXPECT_TRUE(std::dynamic_pointer_cast<DropboxFileProvider>(outcome.provider));
            EXPECT_TRUE(targetListed());
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        EXPECT_FALSE(outcome.provider);
        EXPECT_FALSE(targetListed());
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_NE(lines.back().find("refreshAllMediaItemFiles - " + c.logged), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(RefreshConnection::safeDescription(c.account)), std::string::npos);
        EXPECT_EQ(lines.back().find(*c.account.token), std::string::npos) << "no enciphered token in the log";
    }
}

// The bound is on the shared clock: moving a manual clock past 30 s ends the wait for a server
// that never answers. An answer after that changes nothing.
TEST_F(RefreshDriveConnection, ThirtySecondsOnTheSharedClockEndTheWait) {
    SilentPort silent;
    auto davAccount = account(T::WebDAV, std::string("127.0.0.1"));
    davAccount.httpPort = silent.port();
    davAccount.httpScheme = SchemaType::http;
    auto driveAccount = dropbox("token-d", "a@example.org");
    struct Case {
        const char* name;
        FileSourceProvider account;
        std::string logged;
    };
    const Case cases[] = {
        {"webdav", davAccount, "refreshAllMediaItemFiles - Connect to webdav time out "},
        {"dropbox", driveAccount, "refreshAllMediaItemFiles - refresh token / connect to dropbox time out "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api.script("POST", "/2/users/get_space_usage", {DriveFake::Response::stalled()});
        ScopedManualClock clock(1000);
        size_t before = errorLines().size();
        auto running = std::async(std::launch::async, [&] { return connect(c.account, source(c.account)); });
        // Only the clock ends this wait; the servers never answer while it runs.
        ASSERT_TRUE(stepClockUntil(clock, 5, [&] {
            return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        auto outcome = running.get();
        EXPECT_GE(clock.now(), 1030);
        EXPECT_FALSE(outcome.provider);
        EXPECT_FALSE(targetListed());
        auto lines = errorLines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_NE(lines.back().find(c.logged + RefreshConnection::safeDescription(c.account)), std::string::npos)
            << lines.back();
        api.releaseStalled();
    }
}

} // namespace
