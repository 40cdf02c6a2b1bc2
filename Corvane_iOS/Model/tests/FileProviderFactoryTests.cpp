/*
 * Checks that fileProvider and makeFileProvider turn a server configuration or a stored account
 * into the expected concrete provider, with its base URL and login, or into null when the input
 * cannot be used. A stored account carries its secrets as aesEncrypted text, and the tests compare
 * the finished provider's credential with the plain text. The listing tests go one step further:
 * they store a fake drive's address under the provider's host setting key, build the provider, and
 * ask it for a folder. Those listings come back through a callback, so the test runs the main loop
 * until a mutex-guarded optional has been filled. The host settings and the trusted certificate
 * authority are shared by the process, so they are set before the provider is built.
 */
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFakeAliyun.h"
#include "tests/support/DriveFakeBaidu.h"
#include "tests/support/DriveFakeDropbox.h"
#include "tests/support/HttpFake.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Gives null both when the factory makes nothing and when it makes another kind of provider, so
// callers assert the result before using it.
std::shared_ptr<WebDAVFileProvider> webDAV(const WebDAVServerConfig& config) {
    return std::dynamic_pointer_cast<WebDAVFileProvider>(fileProvider(CloudFileConfig(config)));
}

} // namespace

// Each row is one configuration with the exact URL and credential state it must lead to.
TEST(FileProviderFactory, WebDAVBaseURLsCarryTheirPortAndAFullCredentialOnly) {
    struct Case {
        SchemaType scheme;
        int64_t port;
        std::optional<std::string> path, user, password;
        const char* base;
        bool credential;
    };
    // The port stays in the URL even when it is the scheme's default, as 80 and 443 show. A path
    // gains whichever slashes it lacks: "dav" becomes /dav/, "/share/videos" gets only the closing
    // one, and an absent or empty path leaves a single slash. A credential needs a user and a
    // password that are both present and non-empty: "u" with "" gives none, and neither does an
    // absent user with "p".
    const Case cases[] = {
        {SchemaType::http, 80, std::nullopt, "u", "p", "http://nas.local:80/", true},
        {SchemaType::https, 443, "dav", "u", "", "https://nas.local:443/dav/", false},
        {SchemaType::http, 5005, "/share/videos", std::nullopt, "p", "http://nas.local:5005/share/videos/",
         false},
        {SchemaType::http, 8080, "", "", "", "http://nas.local:8080/", false},
    };
    for (const auto& c : cases) {
        // All rows share the same assertions, so a failure is told apart by the URL of its row.
        SCOPED_TRACE(c.base);
        WebDAVServerConfig config;
        config.server = "nas.local";
        config.httpScheme = c.scheme;
        config.httpPort = c.port;
        config.path = c.path;
        config.user = c.user;
        config.password = c.password;
        auto provider = webDAV(config);
        // Stops the whole test, not just this row, because the next lines dereference the
        // provider.
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->baseURL()->absoluteString(), c.base);
        EXPECT_EQ(provider->credential().has_value(), c.credential);
        EXPECT_FALSE(provider->cache());
    }
    // The space in the host name is what makes this configuration unusable; the factory must
    // answer null instead of a provider without a proper base URL.
    WebDAVServerConfig bad;
    bad.server = "bad host";
    EXPECT_FALSE(fileProvider(CloudFileConfig(bad)));
}

// Follows a stored account through makeFileProvider: server, scheme, port and path end up in the
// base URL, while the two encrypted fields must come out of the credential as plain text.
TEST(FileProviderFactory, AStoredWebDAVAccountGivesItsProviderWithTheDecipheredLogin) {
    FileSourceProvider account(UUID(), "NAS", FileSourceProviderType::WebDAV);
    account.server = "nas.local";
    account.httpScheme = SchemaType::https;
    account.httpPort = 5006;
    account.path = "/video";
    account.username = aesEncrypted("me");
    account.password = aesEncrypted("secret");
    // Separates a failed encryption from a factory failure: without both fields the checks on the
    // credential further down would say nothing about the factory.
    ASSERT_TRUE(account.username && account.password);
    auto provider = std::dynamic_pointer_cast<WebDAVFileProvider>(makeFileProvider(account));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->baseURL()->absoluteString(), "https://nas.local:5006/video/");
    ASSERT_TRUE(provider->credential());
    EXPECT_EQ(provider->credential()->user, "me");
    EXPECT_EQ(provider->credential()->password, "secret");

    // Everything else in the account is still valid, so the null result comes from the absent
    // server alone.
    account.server.reset();
    EXPECT_FALSE(makeFileProvider(account));
}

// The flag is read right after the factory returns, without running the main loop, so the
// detection has to finish inside the factory call.
TEST(FileProviderFactory, AWebDAVProviderComesWithItsAlistDetectionDone) {
    for (bool alist : {true, false}) {
        // A new server for each round starts the request count from zero.
        HttpFake server;
        // Both replies are sent as application/json on the same route and differ in the body
        // alone. The detection therefore has to look at the content: the object with code 200
        // means true, the HTML text means false.
        server.route(
            "/api/public/settings",
            HttpFake::Response::text(alist ? R"({"code":200,"data":{}})" : "<html/>", "application/json"));
        WebDAVServerConfig config;
        config.server = "127.0.0.1";
        config.httpPort = server.port();
        config.path = "/dav";
        auto provider = webDAV(config);
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->isAlistWebDav(), alist);
        // Exactly one request: the factory asks once, and reading the flag does not ask again.
        EXPECT_EQ(server.requests("/api/public/settings").size(), 1u);
    }
}

// The provider is recognised by its type() text here, not by a cast to a concrete class as in the
// WebDAV tests.
TEST(FileProviderFactory, SharesGoToTheSMBFactory) {
    SMBServerConfig share;
    share.server = "nas.local";
    share.user = "me";
    share.password = "secret";
    auto provider = fileProvider(CloudFileConfig(share));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->type(), "SMB");
}

TEST(FileProviderFactory, AStoredAliyunAccountListsItsDrive) {
    // The fake drive is reached with a certificate from its own authority, so that authority has
    // to be trusted before the first request goes out.
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    // Sends the provider to the fake instead of the public service. It is stored before the
    // provider is built, so it is in place whenever the provider reads it.
    UserDefaults::standard()->set(fake.baseURL().c_str(), AliyunDriveFileProvider::hostSettingKey);
    AliyunDriveFakeAPI api(fake, "aliyun-token");
    // Default and backup drive share one id, so the whole account consists of the single drive d1.
    api.setDriveInfo({{"default_drive_id", "d1"}, {"backup_drive_id", "d1"}});
    api.add({{"file_id", "f1"},
             {"drive_id", "d1"},
             {"parent_file_id", "root"},
             {"name", "a.mkv"},
             {"type", "file"}});

    FileSourceProvider account(UUID(), "Aliyun", FileSourceProviderType::AliyunDrive);
    // The user name is plain text for this kind of account, unlike the WebDAV account above; only
    // the token is encrypted. The provider must hand the name back unchanged as userId().
    account.username = "aliyun-user";
    account.token = aesEncrypted("aliyun-token");
    auto provider = std::dynamic_pointer_cast<AliyunDriveFileProvider>(makeFileProvider(account));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->userId(), "aliyun-user");
    EXPECT_FALSE(provider->cache());

    std::mutex mutex;
    // The optional keeps "no answer yet" apart from "answered with an empty list". An empty
    // listing therefore ends the wait and fails in the comparison, instead of looking like a
    // timeout.
    std::optional<std::vector<std::string>> listed;
    // A folder is addressed as its id, an @ and the drive id, so "root@d1" is the top of drive d1.
    // The callback holds the mutex and the result by reference, which is why both are declared
    // before the call.
    provider->contentsOfDirectory(
        "root@d1", [&](std::vector<std::shared_ptr<FileObject>> items, std::optional<NSError>) {
            std::vector<std::string> paths;
            for (const auto& item : items)
                paths.push_back(item->path());
            // The paths are gathered before locking, so the lock covers just the handover of the
            // finished list.
            std::lock_guard lock(mutex);
            listed = paths;
        });
    // The predicate locks the mutex itself, and std::mutex is not recursive. The test must not
    // hold the lock while the loop runs and takes it only after the wait has ended.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return listed.has_value();
        },
        60));
    std::lock_guard lock(mutex);
    // An item's path has the same form as the folder's: file f1 on drive d1 becomes "f1@d1".
    EXPECT_EQ(*listed, std::vector<std::string>{"f1@d1"});
}

// Takes the factory's two steps separately, driveConfig and then fileProvider, so that an option
// can be changed in the configuration between them.
TEST(FileProviderFactory, AStoredBaiduAccountListsAgainstItsDrive) {
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    DriveFake fake;
    ASSERT_TRUE(fake.ready());
    UserDefaults::standard()->set(fake.baseURL().c_str(), BaiduDriveFileProvider::hostSettingKey);
    BaiduDriveFakeAPI api(fake, "baidu-token");
    api.addFolder("/Films");
    api.addFile("/Films/a.mkv");
    // The leading dot makes this a hidden file; it belongs in the expected listing because
    // showHiddenFiles is switched on below.
    api.addFile("/Films/.hidden.mkv");

    FileSourceProvider account(UUID(), "Baidu", FileSourceProviderType::BaiduDrive);
    account.username = "baidu-user";
    account.token = aesEncrypted("baidu-token");
    account.refreshToken = aesEncrypted("refresh");
    auto config = driveConfig(account);
    ASSERT_TRUE(config);
    // std::get throws if the configuration holds another alternative, so this line also proves
    // that a Baidu account gives a Baidu configuration. The change touches the configuration and
    // leaves the account as it was.
    std::get<BaiduDriveConfig>(*config).showHiddenFiles = true;
    auto provider = std::dynamic_pointer_cast<BaiduDriveFileProvider>(fileProvider(*config));
    ASSERT_TRUE(provider);
    // For a drive account the deciphered token travels as the credential's password.
    EXPECT_EQ(provider->credential()->password, "baidu-token");
    EXPECT_FALSE(provider->cache());
    EXPECT_EQ(provider->showHiddenFiles(), true);

    std::mutex mutex;
    std::optional<std::vector<std::string>> listed;
    provider->contentsOfDirectory("/Films", [&](std::vector<std::shared_ptr<FileObject>> items, std::optional<NSError>) {
        std::vector<std::string> paths;
        for (const auto& item : items)
            paths.push_back(item->path());
        std::lock_guard lock(mutex);
        listed = paths;
    });
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return listed.has_value();
        },
        60));
    std::lock_guard lock(mutex);
    // Vectors compare element by element, so this fixes the order as well as the names: the hidden
    // file comes second, as it was added to the fake.
    EXPECT_EQ(*listed, (std::vector<std::string>{"/Films/a.mkv", "/Films/.hidden.mkv"}));
    EXPECT_TRUE(makeFileProvider(account)) << "the stored account makes one too";
}

TEST(FileProviderFactory, AStoredDropboxAccountListsAgainstItsDrive) {
    ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile()));
    // This provider talks to two hosts, one for API calls and one for file content. Each gets its
    // own fake and its own setting, and both must be ready before their addresses are stored.
    DriveFake api, content;
    ASSERT_TRUE(api.ready() && content.ready());
    UserDefaults::standard()->set(api.baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
    UserDefaults::standard()->set(content.baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);
    DropboxFakeAPI drive(api, content, "dropbox-token");
    drive.addFolder("/Films");
    drive.addFile("/Films/a.mkv", "x");
    drive.addFile("/Films/.hidden.mkv", "x");

    FileSourceProvider account(UUID(), "Dropbox", FileSourceProviderType::Dropbox);
    account.username = "kim";
    // The address is required: the e-mail check near the end of this file gets no provider for a
    // Dropbox account without one.
    account.email = "kim@example.org";
    account.token = aesEncrypted("dropbox-token");
    account.refreshToken = aesEncrypted("refresh");
    auto config = driveConfig(account);
    ASSERT_TRUE(config);
    std::get<DropboxConfig>(*config).showHiddenFiles = true;
    auto provider = std::dynamic_pointer_cast<DropboxFileProvider>(fileProvider(*config));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->credential()->password, "dropbox-token");
    EXPECT_FALSE(provider->cache());

    std::mutex mutex;
    std::optional<std::vector<std::string>> listed;
    // The folder is asked for with a closing slash although it was added without one; the expected
    // paths still have a single slash between folder and file.
    provider->contentsOfDirectory("/Films/", [&](std::vector<std::shared_ptr<FileObject>> items, std::optional<NSError>) {
        std::vector<std::string> paths;
        for (const auto& item : items)
            paths.push_back(item->path());
        std::lock_guard lock(mutex);
        listed = paths;
    });
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            std::lock_guard lock(mutex);
            return listed.has_value();
        },
        60));
    std::lock_guard lock(mutex);
    EXPECT_EQ(*listed, (std::vector<std::string>{"/Films/a.mkv", "/Films/.hidden.mkv"}));
}

// The Aliyun and Baidu drives have their own tests above (their credentials carry no user).
TEST(FileProviderFactory, DriveAccountsGiveTheirDrivesProviderWithTheDecipheredToken) {
    using T = FileSourceProviderType;
    struct Case {
        T type;
        // Each lambda made by the helper below has its own type, so std::function is needed to
        // keep them in one table.
        std::function<bool(const std::shared_ptr<FileProvider>&)> isExpected;
    };
    // The pointer argument carries nothing but the type P for template deduction. It is never
    // dereferenced, so a null pointer cast to the wanted class is enough.
    auto is = []<class P>(P*) {
        return
            [](const std::shared_ptr<FileProvider>& p) { return std::dynamic_pointer_cast<P>(p) != nullptr; };
    };
    std::vector<Case> cases{
        {T::Dropbox, is((DropboxFileProvider*)nullptr)},
        {T::OneDrive, is((OneDriveFileProvider*)nullptr)},
        {T::GoogleDrive, is((GoogleDriveFileProvider*)nullptr)},
        {T::Premiumize, is((PremiumizeFileProvider*)nullptr)},
        {T::Yun139, is((Yun139FileProvider*)nullptr)},
        {T::Drive123, is((Drive123FileProvider*)nullptr)},
        {T::Drive115, is((Drive115FileProvider*)nullptr)},
        {T::Drive189, is((Drive189FileProvider*)nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.type));
        FileSourceProvider account(UUID(), "drive", c.type);
        account.username = "someone";
        account.token = aesEncrypted("access");
        account.refreshToken = aesEncrypted("refresh");
        account.email = "someone@example.com";
        auto provider = makeFileProvider(account);
        ASSERT_TRUE(provider);
        EXPECT_TRUE(c.isExpected(provider));
        ASSERT_TRUE(provider->credential());
        EXPECT_EQ(provider->credential()->password, "access");
        // The drives' own providers take the token alone, as their sign-ins do.
        bool own = c.type == T::Dropbox || c.type == T::OneDrive || c.type == T::GoogleDrive ||
                   c.type == T::Drive189 || c.type == T::Yun139 || c.type == T::Premiumize ||
                   c.type == T::Drive123 || c.type == T::Drive115;
        // The kinds in this table expect an empty user, although the account has the user name
        // "someone".
        EXPECT_EQ(provider->credential()->user, own ? "" : "someone");

        // Works on a copy, so the one changed field is the token; the refresh token still
        // deciphers, which shows that it cannot stand in for the access token.
        auto broken = account;
        broken.token = "not cipher text";
        EXPECT_FALSE(makeFileProvider(broken)) << "a token that does not decipher makes no provider";
    }
    // The same fields as in the loop above except the e-mail address, so the address is the one
    // thing that can cause the null result.
    FileSourceProvider box(UUID(), "box", T::Dropbox);
    box.username = "someone";
    box.token = aesEncrypted("access");
    box.refreshToken = aesEncrypted("refresh");
    EXPECT_FALSE(makeFileProvider(box)) << "an e-mail drive needs its address";
    // This kind has no provider of its own, so the factory answers null.
    FileSourceProvider other(UUID(), "other", T::otherDrives);
    EXPECT_FALSE(makeFileProvider(other));

    FileSourceProvider local(UUID(), "local", T::Local);
    EXPECT_FALSE(makeFileProvider(local)) << "a local account without its folder";
    // The path is the one field a local account was lacking. With it set, the same account gives a
    // provider that resolves "/a.mkv" beneath that folder, joined by one slash.
    local.path = FileManager::defaultManager().documentsDirectory();
    auto folder = std::dynamic_pointer_cast<LocalFileProvider>(makeFileProvider(local));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->url("/a.mkv").path(), *local.path + "/a.mkv");
}
