// A fresh loopback 139 relay per test, trusted through the sessions' trust setting with
// certificate checks on, and the provider's host setting pointed at it. Each test uses its own
// account names, so the process-wide rename styles of one test (or run) never reach another.
#pragma once

#include "ArdoFileProvider/Drives/FileProviderYun139DriveError.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Drives/tests/DriveFixture.h"
#include "tests/support/DriveFake139.h"

#include <gtest/gtest.h>

namespace yun139_test {

using google_test::Gathered;

class Yun139 : public DriveFixture<Yun139FileProvider> {
protected:
    static constexpr const char* token = "token-139-a71f";
    static constexpr const char* device = "DEVICE-139-1";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startFake(Yun139FileProvider::hostSettingKey));
        drive = std::make_unique<Yun139FakeAPI>(*fake, token, device);
        provider = make(std::nullopt);
    }
    void TearDown() override {
        EXPECT_EQ(drive->bodyMismatches(), 0u) << "every body the provider sent is the protocol's text";
        stopFake();
    }

    // A fresh account name on every call: the rename styles live for the whole process.
    static std::string account() {
        static std::atomic<int> accounts{0};
        return "account-" + std::to_string(++accounts);
    }
    std::shared_ptr<Yun139FileProvider> make(std::optional<std::string> userName) {
        return Yun139FileProvider::make(std::string(device), std::move(userName),
                                        URLCredential(std::string(), std::string(token), URLCredential::Persistence::none));
    }

    static std::string xmlPage(const std::string& inner, const std::string& completed = "true") {
        return "<result><resultCode>0</resultCode><getDiskResult><nodeCount>1</nodeCount><isCompleted>" + completed +
               "</isCompleted>" + inner + "</getDiskResult></result>";
    }

    std::unique_ptr<Yun139FakeAPI> drive;
};

inline DriveFake::Response xmlAnswer(const std::string& body) {
    auto answer = DriveFake::Response::text(body);
    answer.contentType = "text/xml";
    return answer;
}

} // namespace yun139_test
