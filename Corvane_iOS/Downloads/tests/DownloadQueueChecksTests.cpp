#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLRequest.h"

using namespace downloadtests;

namespace {

// The engine's parts that must run on one queue, or never on one, abort elsewhere: a wrong
// caller shows up at once instead of as a rare race or a hang.
class DownloadQueueChecksDeathTest : public DownloadTest {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        DownloadTest::SetUp();
    }
    // A download that is in no queue and no list.
    static std::shared_ptr<CXDownloadTask> neverStarted() {
        return CXDownloadTask::make("never.mkv", "/never.mkv", std::nullopt, std::nullopt,
                                    CXBackgroundTaskDriverType::MediaServer, std::nullopt, std::nullopt,
                                    std::nullopt, 0, std::nullopt);
    }
};

TEST_F(DownloadQueueChecksDeathTest, SessionEventsOffTheDelegateQueueAbort) {
    auto session = manager->backgroundSession();
    auto platformTask = session->downloadTask(URLRequest(*URL::string("http://127.0.0.1:9/never.mkv")));
    const auto label = session->delegateQueue()->label();
    EXPECT_DEATH(manager->didWriteData(*session, *platformTask, 10, 10, 100), label);
    EXPECT_DEATH(
        manager->didFinishDownloadingTo(*session, *platformTask, URL::fileURLWithPath("/nonexistent")),
        label);
    EXPECT_DEATH(manager->didCompleteWithError(*session, *platformTask, NSError(NSPOSIXErrorDomain, 5)),
                 label);
    platformTask->cancel();
}

TEST_F(DownloadQueueChecksDeathTest, AStartOnTheMainQueueAborts) {
    auto task = neverStarted();
    task->setManager(manager);
    EXPECT_DEATH(task->start(), DispatchQueue::main()->label());
}

TEST_F(DownloadQueueChecksDeathTest, EndingAnOperationFromItsLockQueueAborts) {
    // Not started: ending it would not reach the barrier, yet the caller is wrong all the same.
    auto task = neverStarted();
    auto operation = std::make_shared<CXDownloadDataTaskOperation>(task);
    EXPECT_DEATH(operation->lockQueue()->sync([&] { operation->end(); }), operation->lockQueue()->label());
    operation->end();
    EXPECT_TRUE(operation->isCancelled());
}

} // namespace
