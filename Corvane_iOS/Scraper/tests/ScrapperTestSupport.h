#pragma once
// The proxy client against its loopback fake: a client of its own per test, reaching the fake
// through the resolver's cached address, with the log captured.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/LocalLanguage.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/ScrapperProxyFake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

// The answers of one call: how many came, and the first.
template <class Value> struct Answers {
    std::mutex mutex;
    std::condition_variable came;
    int count = 0;
    std::optional<std::optional<Value>> first; // set once the first answer came
    std::function<void(std::optional<Value>)> take() {
        return [this](std::optional<Value> value) {
            std::lock_guard lock(mutex);
            if (++count == 1) first = std::move(value);
            came.notify_all();
        };
    }
    // Waits for the first answer; a second one would come right behind it on the same queue.
    bool wait() {
        std::unique_lock lock(mutex);
        return came.wait_for(lock, std::chrono::seconds(60), [&] { return count > 0; });
    }
    std::optional<std::optional<Value>> value() {
        std::lock_guard lock(mutex);
        return first;
    }
};

class ScrapperClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = freshFolder(std::string("scrapper-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        CXLogger::configure({systemLog, folder + "/logs"});
        ASSERT_TRUE(proxy.ready());
        URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        UserDefaults::standard()->set(rawValue(LocalLanguageType::lt_English), kLocalLanguageTypeKey);
        cacheAddress(proxy.hostName(), "127.0.0.1");
        client = ScrapperServerApiV2::make(
            {proxy.apiHost(), ScrapperProxyFake::apiKey(), ScrapperProxyFake::apiKeySecret()});
    }
    void TearDown() override {
        cacheAddress(proxy.hostName(), std::nullopt);
        UserDefaults::standard()->removeObject(kLocalLanguageTypeKey);
        CXLogger::flush();
        CXLogger::reset();
    }
    static void cacheAddress(const std::string& host, std::optional<std::string> address) {
        auto& cache = DNSResolver::shared().resolvedCached;
        cache->set(host, address);
        cache->get(host); // a read after the barrier write has run sees it
    }
    std::string logText() {
        CXLogger::flush();
        return systemLog->text();
    }
    bool logged(const std::string& line) { return logText().find(line) != std::string::npos; }

    ScrapperProxyFake proxy;
    std::string folder;
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    std::shared_ptr<ScrapperServerApiV2> client;
};
