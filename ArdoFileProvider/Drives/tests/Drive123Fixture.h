// A fresh loopback 123 API per test (trusted through the sessions' trust setting, certificate
// checks on), the provider's API origin pointed at it and a fresh process limiter, so that no
// test spends another's permits. Every test ends with the fake's budget check.
#pragma once

#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123QPSFactory.h"
#include "ArdoFileProvider/Drives/FileProvider123DriveError.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "ArdoFileProvider/Drives/tests/GoogleDriveFixture.h"
#include "tests/support/DriveFake123.h"

#include <gtest/gtest.h>

class Drive123 : public ::testing::Test {
protected:
    static constexpr const char* token = "token-123-9b0e";

    void SetUp() override {
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        UserDefaults::standard()->set(fake->baseURL().c_str(), Drive123FileProvider::apiOriginSettingKey);
        Drive123QPSFactory::resetShared();
        api = std::make_unique<Drive123FakeAPI>(*fake, token);
        provider = makeProvider();
    }
    void TearDown() override {
        fake->releaseStalled();
        MainLoop::drain();
        for (const auto& excess : api->budget().excesses())
            ADD_FAILURE() << "over the drive's budget: " << excess;
    }

    std::shared_ptr<Drive123FileProvider> makeProvider() {
        return Drive123FileProvider::make(
            URLCredential(std::string(), std::string(token), URLCredential::Persistence::none));
    }

    std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>
    list(const std::string& path, std::shared_ptr<Drive123FileProvider> with = nullptr) {
        Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
        (with ? with : provider)->contentsOfDirectory(path, done.handler());
        auto [items, error] = done.wait(90);
        EXPECT_EQ(done.count(), 1u);
        return {items, error};
    }

    std::optional<NSError> run(const std::function<void(OperationCompletion)>& operation) {
        Calls<std::optional<NSError>> done;
        operation(done.handler());
        auto [error] = done.wait(90);
        EXPECT_EQ(done.count(), 1u);
        return error;
    }

    struct Walk {
        std::vector<std::string> found;
        std::optional<NSError> error;
    };
    Walk walk(const std::string& path, std::optional<std::string> realPath = std::nullopt) {
        auto found = std::make_shared<google_test::Gathered>();
        Calls<std::optional<NSError>> done;
        provider->searchVideos(
            path, realPath, [found](std::shared_ptr<FileObject> file) { found->add(file->realPath()); },
            done.handler());
        auto [error] = done.wait(120);
        EXPECT_EQ(done.count(), 1u);
        return {found->sorted(), error};
    }

    static std::string id(int64_t value) { return std::to_string(value); }

    std::unique_ptr<DriveFake> fake;
    std::unique_ptr<Drive123FakeAPI> api;
    std::shared_ptr<Drive123FileProvider> provider;
};
