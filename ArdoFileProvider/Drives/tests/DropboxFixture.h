// A fresh loopback Dropbox (API and content hosts) per test, trusted through the sessions' trust
// setting with certificate checks on, and the provider's host settings pointed at it.
#pragma once

#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/FileProviderDropboxError.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/DriveFakeDropbox.h"

#include <gtest/gtest.h>

#include <future>

namespace dropbox_test {

using nlohmann::json;

// Flattens the domain and the userInfo entries into one text, so a test can look for a word in an
// error without knowing which key carries it.
inline std::string allTexts(const NSError& error) {
    std::string all = error.domain;
    for (const auto& [key, value] : error.userInfo)
        all += "\n" + key + "=" + value;
    return all;
}

class Dropbox : public ::testing::Test {
protected:
    static constexpr const char* token = "dropbox-token-5c1d";

    void SetUp() override {
        // A function-local static is set once per process, so the authority is registered for the
        // first test only and later tests just check the kept result.
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        api = std::make_unique<DriveFake>();
        content = std::make_unique<DriveFake>();
        ASSERT_TRUE(api->ready() && content->ready());
        // Each test has new fakes, so both settings are overwritten here, before the provider is
        // made and whenever it reads them.
        UserDefaults::standard()->set(api->baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
        UserDefaults::standard()->set(content->baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);
        drive = std::make_unique<DropboxFakeAPI>(*api, *content, token);
        provider = DropboxFileProvider::make(URLCredential(std::string(), std::string(token)));
    }
    void TearDown() override { MainLoop::drain(); }

    // The wait blocks this thread without running the main loop, so it relies on a completion that
    // arrives on another thread or before the call returns. The handler writes to a local promise,
    // which takes one value only.
    std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>
    list(const std::string& path) {
        std::promise<std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>> done;
        provider->contentsOfDirectory(path, [&](auto items, auto error) { done.set_value({items, error}); });
        auto future = done.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return future.get();
    }

    static std::vector<std::string> names(const std::vector<std::shared_ptr<FileObject>>& items) {
        std::vector<std::string> all;
        for (const auto& item : items)
            all.push_back(item->name());
        return all;
    }

    // Members are destroyed in reverse order: the provider goes first, then the drive built on the
    // two fakes, then the fakes.
    std::unique_ptr<DriveFake> api, content;
    std::unique_ptr<DropboxFakeAPI> drive;
    std::shared_ptr<DropboxFileProvider> provider;
};

} // namespace dropbox_test
