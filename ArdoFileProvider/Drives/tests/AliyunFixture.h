// A fresh loopback Aliyun API per test (trusted through the sessions' trust setting, certificate
// checks on), the provider's host setting pointed at it, and providers with a limiter of their
// own, so that no test spends another's permits.
#pragma once

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFakeAliyun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

// Every call of a completion handler, kept past the test's end (a late call must not touch a
// finished test's stack).
template <class... A> class Calls {
public:
    auto handler() {
        return [state = state_](A... values) {
            std::lock_guard lock(state->mutex);
            state->calls.emplace_back(std::move(values)...);
        };
    }
    // The first call; fails the test when none came in time.
    std::tuple<A...> wait(double seconds = 60) {
        bool came = MainLoop::runUntil([&] { return count() > 0; }, seconds);
        EXPECT_TRUE(came) << "the completion was not called";
        std::lock_guard lock(state_->mutex);
        if (state_->calls.empty()) return {};
        return state_->calls.front();
    }
    std::size_t count() const {
        std::lock_guard lock(state_->mutex);
        return state_->calls.size();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::tuple<A...>> calls;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class AliyunFixture : public ::testing::Test {
protected:
    static constexpr const char* token = "token-a";

    void SetUp() override {
        static const bool trusted = URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        fake = std::make_unique<DriveFake>();
        ASSERT_TRUE(fake->ready());
        UserDefaults::standard()->set(fake->baseURL().c_str(), AliyunDriveFileProvider::hostSettingKey);
        api = std::make_unique<AliyunDriveFakeAPI>(*fake, token);
        api->setDriveInfo({{"default_drive_id", "b"}, {"backup_drive_id", "b"}, {"resource_drive_id", "r"}});
    }

    // A provider with a limiter of its own.
    std::shared_ptr<AliyunDriveFileProvider> makeProvider(std::string tokenText = token) {
        static std::atomic<int> users{0};
        std::string user = "user-" + std::to_string(++users) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return AliyunDriveFileProvider::make(URLCredential(std::string(), tokenText, URLCredential::Persistence::none),
                                             user);
    }

    std::vector<nlohmann::json> bodies(const char* path) const {
        std::vector<nlohmann::json> all;
        for (const auto& request : fake->requests(path))
            all.push_back(AliyunDriveFakeAPI::body(request));
        return all;
    }

    std::unique_ptr<DriveFake> fake;
    std::unique_ptr<AliyunDriveFakeAPI> api;
};

inline nlohmann::json fileRecord(const std::string& id, const std::string& parent, const std::string& name,
                                 nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json record{{"file_id", id}, {"drive_id", "b"}, {"parent_file_id", parent}, {"name", name}, {"type", "file"}};
    auto dot = name.rfind('.');
    if (dot != std::string::npos) record["file_extension"] = name.substr(dot + 1);
    record.update(extra);
    return record;
}

inline nlohmann::json folderRecord(const std::string& id, const std::string& parent, const std::string& name,
                                   const std::string& drive = "b") {
    return {{"file_id", id}, {"drive_id", drive}, {"parent_file_id", parent}, {"name", name}, {"type", "folder"}};
}

inline std::vector<std::string> paths(const std::vector<std::shared_ptr<FileObject>>& items) {
    std::vector<std::string> all;
    for (const auto& item : items)
        all.push_back(item->path());
    return all;
}
