// A fresh loopback 115 API per test (trusted through the sessions' trust setting, certificate
// checks on), the provider's API root pointed at it and a fresh process limiter, so that no
// test spends another's permits. Every test ends with the fake's budget check: no family ever
// saw more calls in a second than the drive allows.
#pragma once

#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/FileProvider115DriveError.h"
#include "ArdoFileProvider/Drives/tests/DriveFixture.h"
#include "tests/support/DriveFake115.h"

#include <gtest/gtest.h>

class Drive115 : public DriveFixture<Drive115FileProvider> {
protected:
    static constexpr const char* token = "token-115-c3d1";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startFake(Drive115FileProvider::apiRootSettingKey));
        Drive115QPSFactory::resetShared();
        api = std::make_unique<Drive115FakeAPI>(*fake, token);
        provider = makeProvider();
    }
    void TearDown() override {
        stopFake();
        for (const auto& excess : api->budget().excesses())
            ADD_FAILURE() << "over the drive's budget: " << excess;
    }

    std::shared_ptr<Drive115FileProvider> makeProvider(std::string tokenText = token) {
        return Drive115FileProvider::make(
            URLCredential(std::string(), tokenText, URLCredential::Persistence::none));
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

    std::unique_ptr<Drive115FakeAPI> api;
};
