// A fresh loopback Google Drive per test, trusted through the sessions' trust setting with
// certificate checks on, and the provider's host setting pointed at it.
#pragma once

#include "ArdoFileProvider/Drives/FileProviderGoogleDriveError.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/tests/AliyunFixture.h"
#include "tests/support/DriveFakeGoogle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace google_test {

using nlohmann::json;

// Texts gathered from several delivery threads.
struct Gathered {
    std::mutex mutex;
    std::vector<std::string> texts;
    void add(std::string text) {
        std::lock_guard lock(mutex);
        texts.push_back(std::move(text));
    }
    std::vector<std::string> sorted() {
        std::lock_guard lock(mutex);
        auto copy = texts;
        std::sort(copy.begin(), copy.end());
        return copy;
    }
};

class GoogleDrive : public ::testing::Test {
protected:
    static constexpr const char* token = "google-token-7e2a";

    void SetUp() override {
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        UserDefaults::standard()->set(fake->baseURL().c_str(), GoogleDriveFileProvider::apiHostSettingKey);
        drive = std::make_unique<GoogleDriveFakeAPI>(*fake, token);
        provider = GoogleDriveFileProvider::make(URLCredential(std::string(), std::string(token)));
    }
    void TearDown() override {
        fake->releaseStalled();
        MainLoop::drain();
    }

    std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>
    list(const std::string& path) {
        Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
        provider->contentsOfDirectory(path, done.handler());
        auto [items, error] = done.wait();
        EXPECT_EQ(done.count(), 1u);
        return {items, error};
    }

    // The found items' display paths, and the one completion, of a walk from `path`.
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

    static std::vector<std::string> names(const std::vector<std::shared_ptr<FileObject>>& items) {
        std::vector<std::string> all;
        for (const auto& item : items)
            all.push_back(item->name());
        return all;
    }

    std::unique_ptr<DriveFake> fake;
    std::unique_ptr<GoogleDriveFakeAPI> drive;
    std::shared_ptr<GoogleDriveFileProvider> provider;
};

} // namespace google_test
