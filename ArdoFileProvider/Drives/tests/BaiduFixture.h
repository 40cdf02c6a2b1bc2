// A fresh loopback Baidu API per test (trusted through the sessions' trust setting, certificate
// checks on), the provider's host setting pointed at it, and the module's log captured: no line
// of any test may carry the access token.
#pragma once

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "tests/support/DriveFakeBaidu.h"

#include <string>
#include <tuple>
#include <vector>

class BaiduFixture : public ::testing::Test {
protected:
    static constexpr const char* token = "baidu-token-7f3e9a";
    struct LogLine {
        ProviderLogLevel level;
        std::string text;
        bool sensitive;
    };

    void SetUp() override {
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        UserDefaults::standard()->set(fake->baseURL().c_str(), BaiduDriveFileProvider::hostSettingKey);
        api = std::make_unique<BaiduDriveFakeAPI>(*fake, token);
        auto lines = log;
        setProviderLogHook([lines](ProviderLogLevel level, std::string_view text, bool sensitive) {
            std::lock_guard lock(lines->mutex);
            lines->lines.push_back({level, std::string(text), sensitive});
        });
    }

    void TearDown() override {
        // Operation notices on the main queue hold their providers, and so the providers'
        // connections, which the fake would wait out when it stops.
        MainLoop::drain();
        setProviderLogHook({});
        for (const auto& line : logLines())
            EXPECT_EQ(line.text.find(token), std::string::npos)
                << "a log line holds the token: " << line.text;
    }

    std::shared_ptr<BaiduDriveFileProvider> makeProvider(std::string tokenText = token) {
        return BaiduDriveFileProvider::make(
            URLCredential(std::string(), tokenText, URLCredential::Persistence::none));
    }

    std::vector<LogLine> logLines() const {
        std::lock_guard lock(log->mutex);
        return log->lines;
    }

    // The logged requests of one API method ("list", "listall", ...).
    std::vector<DriveFake::Request> calls(const char* path, const std::string& method) const {
        std::vector<DriveFake::Request> found;
        for (auto& request : fake->requests(path))
            if (request.queryItem("method") == method) found.push_back(request);
        return found;
    }

    // Every text an error carries, its own and those under it.
    static std::string allTexts(const NSError& error) {
        std::string all = error.domain;
        for (const auto& [key, value] : error.userInfo)
            all += "\n" + key + "=" + value;
        if (error.underlyingError) all += "\n" + allTexts(*error.underlyingError);
        return all;
    }

    struct Log {
        std::mutex mutex;
        std::vector<LogLine> lines;
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::unique_ptr<DriveFake> fake;
    std::unique_ptr<BaiduDriveFakeAPI> api;
};

inline std::vector<std::string> namesOf(const std::vector<std::shared_ptr<FileObject>>& items) {
    std::vector<std::string> all;
    for (const auto& item : items)
        all.push_back(item->name());
    return all;
}
