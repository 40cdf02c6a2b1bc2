// A fresh loopback 115 API per test (trusted through the sessions' trust setting, certificate
// checks on), the provider's API root pointed at it and a fresh process limiter, so that no
// test spends another's permits. Every test ends with the fake's budget check: no family ever
// saw more calls in a second than the drive allows.
#pragma once

#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/FileProvider115DriveError.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "ArdoFileProvider/Drives/tests/GoogleDriveFixture.h"
#include "tests/support/DriveFake115.h"

#include <gtest/gtest.h>

class Drive115 : public ::testing::Test {
protected:
    static constexpr const char* token = "token-115-c3d1";

    void SetUp() override {
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        UserDefaults::standard()->set(fake->baseURL().c_str(), Drive115FileProvider::apiRootSettingKey);
        Drive115QPSFactory::resetShared();
        api = std::make_unique<Drive115FakeAPI>(*fake, token);
        provider = makeProvider();
    }
    void TearDown() override {
        fake->releaseStalled();
        MainLoop::drain();
        for (const auto& excess : api->budget().excesses())
            ADD_FAILURE() << "over the drive's budget: " << excess;
    }

    std::shared_ptr<Drive115FileProvider> makeProvider(std::string tokenText = token) {
        return Drive115FileProvider::make(
            URLCredential(std::string(), tokenText, URLCredential::Persistence::none));
    }

    std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>
    list(const std::string& path, std::shared_ptr<Drive115FileProvider> with = nullptr) {
        Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
        (with ? with : provider)->contentsOfDirectory(path, done.handler());
        auto [items, error] = done.wait(90);
        EXPECT_EQ(done.count(), 1u);
        return {items, error};
    }

    struct Link {
        std::optional<URL> link;
        std::shared_ptr<Drive115FileObject> file;
        std::optional<Date> expiry;
        std::optional<NSError> error;
    };
    Link link(const std::string& pickCode) {
        Calls<std::optional<URL>, std::shared_ptr<Drive115FileObject>, std::optional<Date>,
              std::optional<NSError>>
            done;
        provider->getDownloadURL(pickCode, done.handler());
        auto [url, file, expiry, error] = done.wait(90);
        EXPECT_EQ(done.count(), 1u);
        return {url, file, expiry, error};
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

    std::unique_ptr<DriveFake> fake;
    std::unique_ptr<Drive115FakeAPI> api;
    std::shared_ptr<Drive115FileProvider> provider;
};
