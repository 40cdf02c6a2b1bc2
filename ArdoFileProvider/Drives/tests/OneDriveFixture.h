// A fresh loopback Microsoft Graph per test, trusted through the sessions' trust setting with
// certificate checks on, and the provider's service root setting pointed at it.
#pragma once

#include "ArdoFileProvider/Drives/FileProviderOneDriveError.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Drives/tests/GoogleDriveFixture.h"
#include "tests/support/DriveFakeOneDrive.h"

#include <gtest/gtest.h>

namespace onedrive_test {

using google_test::Gathered;
using nlohmann::json;

class OneDrive : public ::testing::Test {
protected:
    // Goes both to the fake and into the provider's credential. A provider made with another token
    // gets an error body instead of an answer.
    static constexpr const char* token = "onedrive-token-91bd";

    void SetUp() override {
        // A function-local static, so the certificate is added once per process and later tests
        // reuse the result.
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        // The fake's address is known only once it is up, and the setting has to be in place
        // before the provider is made below.
        UserDefaults::standard()->set(fake->baseURL().c_str(), OneDriveFileProvider::serviceRootSettingKey);
        drive = std::make_unique<OneDriveFakeAPI>(*fake, token);
        provider = OneDriveFileProvider::make(URLCredential(std::string(), std::string(token)));
    }
    void TearDown() override {
        // Held answers are let go first, then the main loop runs what is left while the fake and
        // the provider still exist; the members are destroyed after this returns.
        fake->releaseStalled();
        MainLoop::drain();
    }

    std::string api(const std::string& rest) const { return fake->url("/v1.0/" + rest); }

    // Turns the callback into a plain call by waiting for the completion, and checks on the way
    // that it ran exactly once.
    std::pair<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>>
    list(const std::string& path) {
        Calls<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>> done;
        provider->contentsOfDirectory(path, done.handler());
        auto [items, error] = done.wait();
        EXPECT_EQ(done.count(), 1u);
        return {items, error};
    }

    static std::optional<NSError> finished(Calls<std::optional<NSError>>& done) {
        auto [error] = done.wait();
        return error;
    }

    static std::vector<std::string> names(const std::vector<std::shared_ptr<FileObject>>& items) {
        std::vector<std::string> all;
        for (const auto& item : items)
            all.push_back(item->name());
        return all;
    }

    // The order matters: members are destroyed from the last to the first, so the provider goes
    // before the fake it talks to.
    std::unique_ptr<DriveFake> fake;
    std::unique_ptr<OneDriveFakeAPI> drive;
    std::shared_ptr<OneDriveFileProvider> provider;
};

} // namespace onedrive_test
