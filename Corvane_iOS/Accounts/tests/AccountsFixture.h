#pragma once
// The drives' services on one loopback HTTPS fake (trusted through the sessions' trust setting,
// verification on), the library store of the test container, a captured log and a browser that
// follows the sign-in pages to the app URL and hands it to the router.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/App/Launch/AppURLRouter.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/DriveFake.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kHostKeys[] = {
    "driveHostDropboxWeb",     "driveHostDropboxAPI",      "driveHostMicrosoftLogin",
    "driveHostMicrosoftGraph", "driveHostGoogleAccounts",  "driveHostGoogleDriveAPI",
    "driveHostBaiduOpenAPI",   "driveHostBaiduPan",        "driveHostAliyunOpenAPI",
    "driveHostPremiumize",     "driveHost123Web",          "driveHost123OpenAPI",
    "driveHost115Passport",    "driveHost115OpenAPI",      "driveHost189OpenAPI",
    "driveHost189Relay",       "driveHost139OpenPlatform", "driveHost139MiniApp",
    "driveHost139API"};

// One fake for the whole program: the OAuth clients live for the process, like the app's.
inline DriveFake& driveFake() {
    static DriveFake* fake = [] {
        auto* made = new DriveFake();
        URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        return made;
    }();
    return *fake;
}

// The browser: what it was asked to open, in order. Pages it can follow to an app URL are
// handed to the router on the main queue, as the desktop would hand them to the app.
struct FakeBrowser {
    std::mutex mutex;
    std::vector<std::string> opened;
    bool follow = true;
    bool refuse = false;

    std::vector<std::string> openedURLs() {
        std::lock_guard lock(mutex);
        return opened;
    }
    std::string last() {
        std::lock_guard lock(mutex);
        return opened.empty() ? std::string() : opened.back();
    }
};

inline std::shared_ptr<AppURLRouter>& testRouter() {
    static auto router = std::make_shared<AppURLRouter>();
    return router;
}

class AccountsTest : public ::testing::Test {
protected:
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    std::string logs;
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();

    DriveFake& fake() { return driveFake(); }

    void SetUp() override {
        ASSERT_TRUE(fake().ready()) << "the drive fake could not start (openssl command?)";
        logs = freshFolder("account-logs-" +
                           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        CXLogger::configure({systemLog, logs});
        for (const char* key : kHostKeys)
            CXDefaults::set(std::optional<std::string>(fake().baseURL()), key);
        CXDefaults::set(std::optional<std::string>(fake().url("/115/redirect.html")),
                        "driveHost115RedirectPage");
        fake().clearLog();
        for (auto& p : storedAccounts())
            LocalDBManager::shared().deleteFileSourceProvider(p.id);
        // A deletion's cloud pushes log as they end: done here, before the test reads the log.
        CloudPushChannel::shared().waitUntilIdle();
        auto shared = browser;
        UIApplication::shared().openURLHandler = [shared](const URL& url) {
            {
                std::lock_guard lock(shared->mutex);
                shared->opened.push_back(url.absoluteString());
            }
            if (shared->refuse) return false;
            if (shared->follow) {
                auto target = url.absoluteString();
                // The browser runs beside the app: the page loads off the main queue.
                DispatchQueue::global()->async([target] {
                    auto appURL = followToAppURL(target);
                    if (!appURL) return;
                    DispatchQueue::main()->async([appURL] {
                        if (auto parsed = URL::string(*appURL)) testRouter()->route({*parsed});
                    });
                });
            }
            return true;
        };
    }

    void TearDown() override {
        UIApplication::shared().openURLHandler = nullptr;
        // The test's own pushes end inside it, not in the next test's log.
        CloudPushChannel::shared().waitUntilIdle();
        CXLogger::flush();
        CXLogger::reset();
    }

    static std::vector<FileSourceProvider> storedAccounts() {
        auto list = LocalDBManager::shared().fetchFileSourceProviders(false);
        return list.ok() ? *list : std::vector<FileSourceProvider>{};
    }

    // The lines written, without their level prefix ("[E] ", "[I] ", ...).
    std::vector<std::string> logLines() {
        CXLogger::flush();
        auto lines = systemLog->lines();
        for (auto& line : lines)
            if (line.size() >= 4 && line[0] == '[' && line[2] == ']' && line[3] == ' ') line.erase(0, 4);
        return lines;
    }
    bool logged(const std::string& line) {
        for (auto& l : logLines())
            if (l == line) return true;
        return false;
    }
    bool loggedStarting(const std::string& prefix) {
        for (auto& l : logLines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Positions of lines in the log, to check their order; -1 when absent.
    int logIndex(const std::string& line) {
        auto lines = logLines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }

    // Every log file written so far, as one text.
    std::string logFileText() {
        CXLogger::flush();
        std::string all;
        for (auto& entry : std::filesystem::recursive_directory_iterator(logs))
            if (entry.is_regular_file()) all += readText(entry.path().string());
        for (auto& line : systemLog->lines())
            all += line + "\n";
        return all;
    }

    template <class T> static bool waitFor(const std::optional<T>& value, double seconds = 20) {
        return MainLoop::runUntil([&] { return value.has_value(); }, seconds);
    }
    static bool waitUntil(const std::function<bool()>& condition, double seconds = 20) {
        return MainLoop::runUntil(condition, seconds);
    }
};

inline std::string decrypted(const std::optional<std::string>& cipherText) {
    return cipherText ? aesDecrypted(*cipherText).value_or("<undecryptable>") : "<absent>";
}

// One OAuth drive as the fake serves it.
struct OAuthDrive {
    FileSourceProviderType type;
    std::string authorizePath, tokenPath;
    std::string accountMethod, accountPath;
    std::string accountAnswer; // JSON the account request gets
    std::string user;          // the user name the answer names
    std::optional<std::string> email;
    std::string redirectURI, scope, stateWord;
    bool pkce;
};

inline std::vector<OAuthDrive> oauthDrives(const std::string& googleRedirect) {
    using T = FileSourceProviderType;
    const std::string driveScope = "user:base,file:all:read,file:all:write";
    return {
        {T::Dropbox, "/oauth2/authorize", "/oauth2/token", "POST", "/2/users/get_current_account",
         R"({"name":{"display_name":"Dana Box"},"email":"dana@example.com"})", "Dana Box", "dana@example.com",
         "lumora://oauth-callback/dropbox", "", "LumoraStateiOS-Dropbox", true},
        {T::OneDrive, "/common/oauth2/v2.0/authorize", "/common/oauth2/v2.0/token", "GET", "/v1.0/me",
         R"({"displayName":"Olly One","mail":"olly@example.com","userPrincipalName":"olly@corp.example"})",
         "Olly One", "olly@example.com", "lumora://oauth-callback/onedrive",
         "offline_access User.Read Files.ReadWrite.All", "LumoraStateiOS-OneDrive", false},
        {T::GoogleDrive, "/o/oauth2/auth", "/o/oauth2/token", "GET", "/drive/v3/about",
         R"({"user":{"displayName":"Gail Drive","emailAddress":"gail@example.com"}})", "Gail Drive",
         "gail@example.com", googleRedirect, "https://www.googleapis.com/auth/drive.readonly profile",
         "LumoraStateiOS-GoogleDrive", true},
        {T::BaiduDrive, "/oauth/2.0/authorize", "/oauth/2.0/token", "GET", "/rest/2.0/xpan/nas",
         R"({"baidu_name":"bai_du_user","errno":0})", "bai_du_user", std::nullopt,
         "lumora://oauth-callback/baidudrive", "basic,netdisk", "LumoraStateiOS-Baidu", false},
        {T::AliyunDrive, "/oauth/authorize", "/oauth/access_token", "GET", "/oauth/users/info",
         R"({"id":"ali-7788","name":"Ali"})", "ali-7788", std::nullopt, "lumora://oauth-callback/aliyundrive",
         driveScope, "LumoraStateiOS-Aliyun", false},
        {T::Premiumize, "/authorize", "/token", "GET", "/api/account/info",
         R"({"status":"success","customer_id":"5521"})", "5521", std::nullopt,
         "lumora://oauth-callback/premiumize", "", "LumoraStateiOS-Premiumize", false},
        {T::Drive123, "/auth", "/api/v1/oauth2/access_token", "GET", "/api/v1/user/info",
         R"({"code":0,"data":{"uid":1830023}})", "1830023", std::nullopt, "lumora://oauth-callback/123dirve",
         driveScope, "LumoraStateiOS-123", false},
    };
}

// Authorize pages that send the browser straight back with a code, token endpoints that give
// tokens for it, and the drives' account answers.
inline void serveOAuthDrives(DriveFake& fake, const std::vector<OAuthDrive>& drives) {
    for (const auto& drive : drives) {
        fake.route("GET", drive.authorizePath, [](const DriveFake::Request& r) {
            return DriveFake::Response::redirect(r.queryItem("redirect_uri").value_or("") +
                                                 "?code=code-for-" + r.path.substr(1) +
                                                 "&state=" + r.queryItem("state").value_or(""));
        });
        fake.route("POST", drive.tokenPath, [](const DriveFake::Request& r) {
            auto grant = r.formField("grant_type").value_or("");
            std::string seed = grant == "refresh_token" ? "renewed" : "first";
            return DriveFake::Response::json(nlohmann::json{
                {"access_token", "access-secret-" + seed},
                {"refresh_token", "refresh-secret-" + seed},
                {"expires_in", 14400},
                {"token_type", "bearer"}}.dump());
        });
        fake.route(drive.accountMethod, drive.accountPath, DriveFake::Response::json(drive.accountAnswer));
    }
}

// The 115, 189 and 139 sign-in pages and their exchanges as the fake serves them: each page sends
// the browser back to the app's URL, and each exchange and account request answers for one account.
inline void servePagedDrives(DriveFake& fake) {
    // The 115 passport's page sends the browser to the operator's redirect page, which opens
    // the app; the 189 relay's login callback does the same for 189.
    fake.route("GET", "/open/authorize", [](const DriveFake::Request& r) {
        return DriveFake::Response::redirect(r.queryItem("redirect_uri").value_or("") +
                                             "?code=code115&state=" + r.queryItem("state").value_or(""));
    });
    fake.route("GET", "/115/redirect.html", [](const DriveFake::Request& r) {
        return DriveFake::Response::redirect("lumora://oauth-callback/115drive?" + r.query);
    });
    fake.route("GET", "/open/loginUrl.action", [](const DriveFake::Request& r) {
        return DriveFake::Response::redirect(r.queryItem("redirectUrl").value_or(""));
    });
    fake.route("GET", "/api/tianyi/loginCallBack",
               DriveFake::Response::redirect("lumora://cloud189-callback"));
    fake.route("GET", "/middle/index.html", DriveFake::Response::redirect("lumora://yun139-callback"));
    fake.route("POST", "/open/authCodeToToken",
               DriveFake::Response::json(
                   R"({"state":1,"data":{"access_token":"a115","refresh_token":"r115","expires_in":7200}})"));
    fake.route("GET", "/open/user/info",
               DriveFake::Response::json(R"({"code":0,"data":{"user_id":1150001}})"));
    fake.route("GET", "/api/tianyi/getAccessToken",
               DriveFake::Response::json(R"({"code":200,"accessToken":"a189","expiresIn":2592000})"));
    fake.route("POST", "/open/user/getUserInfo.action",
               DriveFake::Response::json(R"({"res_code":0,"loginName":"189user"})"));
    fake.route("POST", "/open-mpplatform/oauth2/accessToken1",
               DriveFake::Response::json(R"({"code":0,"data":{"accessToken":"a139","expiresIn":720}})"));
    fake.route("POST", "/richlifeApp/devapp/getUserInfo",
               DriveFake::Response::text("<result><msisdn>13900001111</msisdn></result>"));
}
