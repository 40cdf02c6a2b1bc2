// A fresh loopback 123 API per test (trusted through the sessions' trust setting, certificate
// checks on), the provider's API origin pointed at it and a fresh process limiter, so that no
// test spends another's permits. Every test ends with the fake's budget check.
#pragma once

#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123QPSFactory.h"
#include "ArdoFileProvider/Drives/FileProvider123DriveError.h"
#include "ArdoFileProvider/Drives/tests/DriveFixture.h"
#include "tests/support/DriveFake123.h"

#include <gtest/gtest.h>

class Drive123 : public DriveFixture<Drive123FileProvider> {
protected:
    static constexpr const char* token = "token-123-9b0e";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startFake(Drive123FileProvider::apiOriginSettingKey));
        Drive123QPSFactory::resetShared();
        api = std::make_unique<Drive123FakeAPI>(*fake, token);
        provider = makeProvider();
    }
    void TearDown() override {
        stopFake();
        for (const auto& excess : api->budget().excesses())
            ADD_FAILURE() << "over the drive's budget: " << excess;
    }

    std::shared_ptr<Drive123FileProvider> makeProvider() {
        return Drive123FileProvider::make(
            URLCredential(std::string(), std::string(token), URLCredential::Persistence::none));
    }

    static std::string id(int64_t value) { return std::to_string(value); }

    std::unique_ptr<Drive123FakeAPI> api;
};
