// A fresh loopback 189 drive per test, trusted through the sessions' trust setting with
// certificate checks on, the provider's host setting pointed at it and a signing secret of the
// test's own.
#pragma once

#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/FileProvider189DriveError.h"
#include "ArdoFileProvider/Drives/tests/DriveFixture.h"
#include "tests/support/DriveFake189.h"

#include <gtest/gtest.h>

namespace drive189_test {

using nlohmann::json;
using google_test::Gathered;

class Drive189 : public DriveFixture<Drive189FileProvider> {
protected:
    static constexpr const char* token = "token-189-5c1d";
    static constexpr const char* secret = "7f3a9c0e5b2d4f6a8c1e3b5d7f9a0c2e";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startFake(Drive189FileProvider::hostSettingKey));
        drive = std::make_unique<Cloud189FakeAPI>(*fake, token, secret);
        provider = make();
    }
    void TearDown() override {
        stopFake();
    }

    std::shared_ptr<Drive189FileProvider> make(std::optional<std::string> tokenText = std::string(token),
                                               std::string key = secret) {
        std::optional<URLCredential> login;
        if (tokenText) login = URLCredential(std::string(), *tokenText, URLCredential::Persistence::none);
        return Drive189FileProvider::make(login, key);
    }

    static std::vector<std::string> names(const std::vector<std::shared_ptr<FileObject>>& items) {
        std::vector<std::string> all;
        for (const auto& item : items)
            all.push_back(item->name());
        return all;
    }

    std::unique_ptr<Cloud189FakeAPI> drive;
};

} // namespace drive189_test
