// A fresh loopback 189 drive per test, trusted through the sessions' trust setting with
// certificate checks on, the provider's host setting pointed at it and a signing secret of the
// test's own.
#pragma once

#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/FileProvider189DriveError.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "ArdoFileProvider/Drives/tests/GoogleDriveFixture.h"
#include "tests/support/DriveFake189.h"

#include <gtest/gtest.h>

namespace drive189_test {

using nlohmann::json;
using google_test::Gathered;

class Drive189 : public ::testing::Test {
protected:
    static constexpr const char* token = "token-189-5c1d";
    static constexpr const char* secret = "7f3a9c0e5b2d4f6a8c1e3b5d7f9a0c2e";

    void SetUp() override {
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        UserDefaults::standard()->set(fake->baseURL().c_str(), Drive189FileProvider::hostSettingKey);
        drive = std::make_unique<Cloud189FakeAPI>(*fake, token, secret);
        provider = make();
    }
    void TearDown() override {
        fake->releaseStalled();
        MainLoop::drain();
    }

    std::shared_ptr<Drive189FileProvider> make(std::optional<std::string> tokenText = std::string(token),
                                               std::string key = secret) {
        std::optional<URLCredential> login;
        if (tokenText) login = URLCredential(std::string(), *tokenText, URLCredential::Persistence::none);
        return Drive189FileProvider::make(login, key);
    }

    std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> list(const std::string& path) {
        Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
        provider->contentsOfDirectory(path, done.handler());
        auto [items, error] = done.wait();
        EXPECT_EQ(done.count(), 1u);
        return {items, error};
    }

    struct Walk {
        std::vector<std::string> found;
        std::optional<NSError> error;
    };
    Walk walk(const std::string& path, std::optional<std::string> realPath = std::nullopt) {
        auto found = std::make_shared<Gathered>();
        Calls<std::optional<NSError>> done;
        provider->searchVideos(
            path, realPath, [found](std::shared_ptr<FileObject> file) { found->add(file->realPath()); },
            done.handler());
        auto [error] = done.wait();
        EXPECT_EQ(done.count(), 1u);
        return {found->sorted(), error};
    }

    std::optional<NSError> operate(std::function<void(OperationCompletion)> start) {
        Calls<std::optional<NSError>> done;
        start(done.handler());
        auto [error] = done.wait();
        EXPECT_EQ(done.count(), 1u);
        return error;
    }

    static std::vector<std::string> names(const std::vector<std::shared_ptr<FileObject>>& items) {
        std::vector<std::string> all;
        for (const auto& item : items)
            all.push_back(item->name());
        return all;
    }

    std::unique_ptr<DriveFake> fake;
    std::unique_ptr<Cloud189FakeAPI> drive;
    std::shared_ptr<Drive189FileProvider> provider;
};

} // namespace drive189_test
