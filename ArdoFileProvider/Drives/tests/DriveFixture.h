// What every loopback drive test starts from: a fresh DriveFake per test, trusted through the
// sessions' trust setting (certificate checks on), its address in the provider's host setting,
// and the calls that wait for one completion of the provider under test.
#pragma once

#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "ArdoFileProvider/Drives/tests/GoogleDriveFixture.h"
#include "tests/support/DriveFake.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

template <class Provider> class DriveFixture : public ::testing::Test {
protected:
    // Call with ASSERT_NO_FATAL_FAILURE: a fake that did not start ends the test.
    void startFake(const char* hostSettingKey) {
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        UserDefaults::standard()->set(fake->baseURL().c_str(), hostSettingKey);
    }
    void stopFake() {
        fake->releaseStalled();
        MainLoop::drain();
    }

    std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>
    list(const std::string& path, std::shared_ptr<Provider> with = nullptr) {
        Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
        (with ? with : provider)->contentsOfDirectory(path, done.handler());
        auto [items, error] = done.wait(90);
        EXPECT_EQ(done.count(), 1u);
        return {items, error};
    }

    std::optional<NSError> operate(const std::function<void(OperationCompletion)>& start) {
        Calls<std::optional<NSError>> done;
        start(done.handler());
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
    std::shared_ptr<Provider> provider;
};
