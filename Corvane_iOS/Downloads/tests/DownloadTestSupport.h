#pragma once
// A fresh manager per test over an empty stored list, with its own session, and the waits the
// download tests share. Transfers run against the loopback peers; every wait is on a condition.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadDataTaskOperation.h"
#include "Corvane_iOS/Downloads/Semaphore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/BackgroundURLSession.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Security/Crypto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace downloadtests {

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string writeTemp(const std::string& name, const std::string& bytes) {
    auto folder = std::filesystem::path(::testing::TempDir()) / "download-fixtures";
    std::filesystem::create_directories(folder);
    auto path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::string randomBytes(size_t count) { return *Crypto::randomBytes(count); }

// The bodies of "FABShouldRecivedTaskStatusDescriptionNotification", in order.
class DownloadNoticeLog {
public:
    DownloadNoticeLog() {
        auto center = NotificationCenter::defaultCenter();
        guard_ = ObserverGuard(center, center->addObserver(CXDataTaskManager::taskStatusDescriptionNotification,
                                                           nullptr, nullptr, [this](const Notification& n) {
                                                               std::lock_guard lock(mutex_);
                                                               bodies_.push_back(*std::static_pointer_cast<std::string>(n.object));
                                                           }));
    }
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> bodies_;
    ObserverGuard guard_;
};

// Every update the manager reports, by task identifier.
class UpdateLog : public CXDataTaskManagerDelegate {
public:
    void downloadTaskDidUpdate(const std::shared_ptr<CXDownloadTask>& task) override {
        std::lock_guard lock(mutex_);
        identifiers_.push_back(task->taskIdentifier());
    }
    size_t count(const std::string& identifier) {
        std::lock_guard lock(mutex_);
        return std::count(identifiers_.begin(), identifiers_.end(), identifier);
    }

private:
    std::mutex mutex_;
    std::vector<std::string> identifiers_;
};

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::drain();  // notices an earlier test left on the main queue
        saveDownloadTaskInfos({});
        CXDefaults::set(std::nullopt, kMaxConcurrentDownloadCountKey);
        std::filesystem::remove_all(DirectoryConstants::downloadsDirectoryPath());
        manager = makeManager();
        CXDataTaskManager::replaceShared(manager);
        manager->setDownloadDelegate(updates);
    }
    void TearDown() override {
        for (auto& task : manager->downloadTasks())
            task->cancel();
        // A test may leave the download queue suspended: the operations waiting in it would
        // keep the queue's state, and it them, for good.
        manager->downloadTaskQueue()->cancelAllOperations();
        manager->downloadTaskQueue()->setSuspended(false);
        // The start gate is the process's: a start still waiting out its pause on this clock
        // would hold it under the next test's manual clock, where that deadline never comes.
        EXPECT_TRUE(MainLoop::runUntil([] { return Semaphore::shared().count() == 1; }, 60))
            << "a start still holds the gate: " << Semaphore::shared().count();
        // The session's last events and the notices they post on the main queue belong to this
        // test: let them through before the next one listens.
        auto passed = std::make_shared<std::atomic<bool>>(false);
        manager->backgroundSession()->delegateQueue()->async([passed] { *passed = true; });
        MainLoop::runUntil([&] { return passed->load(); }, 60);
        MainLoop::drain();
        CXDataTaskManager::replaceShared(nullptr);
        manager.reset();
    }
    // A manager as after a relaunch, over what is stored and this test's session.
    std::shared_ptr<CXDataTaskManager> makeManager() {
        return CXDataTaskManager::make({"org.lumora.tests." + sessionName, {}});
    }
    std::shared_ptr<CXDownloadTask> add(const std::string& url, const std::string& name,
                                        std::optional<double> progress = std::nullopt) {
        auto task = CXDownloadTask::make(name, "/" + name, std::nullopt, url, CXBackgroundTaskDriverType::MediaServer,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, progress);
        manager->addTask(task);
        return task;
    }
    static bool waitFor(const std::function<bool()>& condition, double seconds = 120) {
        return MainLoop::runUntil(condition, seconds);
    }
    static bool waitForStatus(const std::shared_ptr<CXDownloadTask>& task, DownloadTaskStatus status) {
        return waitFor([&] { return task->status() == status; });
    }
    static std::string downloaded(const std::string& name) {
        return DirectoryConstants::downloadsDirectoryPath() + "/" + name;
    }

    std::string sessionName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::shared_ptr<CXDataTaskManager> manager;
    std::shared_ptr<UpdateLog> updates = std::make_shared<UpdateLog>();
};

} // namespace downloadtests
