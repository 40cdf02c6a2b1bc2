#include "Platform/Foundation/InputStream.h"
#include "Platform/Foundation/OutputStream.h"
#include "Platform/Foundation/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Progress, FractionFollowsTheCountsAndAnUnknownTotalIsIndeterminate) {
    auto progress = Progress::make();
    EXPECT_TRUE(progress->isIndeterminate());
    EXPECT_EQ(progress->fractionCompleted(), 0);
    EXPECT_FALSE(progress->isFinished());
    progress->setTotalUnitCount(200);
    progress->setCompletedUnitCount(50);
    EXPECT_FALSE(progress->isIndeterminate());
    EXPECT_DOUBLE_EQ(progress->fractionCompleted(), 0.25);
    progress->setCompletedUnitCount(200);
    EXPECT_TRUE(progress->isFinished());
    progress->setTotalUnitCount(0);
    EXPECT_EQ(progress->fractionCompleted(), 0) << "a total of 0 must not divide";
}

TEST(Progress, CancellationRunsTheHandlerOnceAlsoWhenItIsSetLate) {
    auto progress = Progress::make(10);
    int calls = 0;
    progress->setCancellationHandler([&] { ++calls; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { progress->cancel(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(progress->isCancelled());
    EXPECT_EQ(calls, 1);

    int late = 0;
    progress->setCancellationHandler([&] { ++late; });
    EXPECT_EQ(late, 1) << "a handler set after the cancel runs at once";
}

TEST(Progress, TheFirstProgressMadeWhileOneIsCurrentBecomesItsChildForThePendingUnits) {
    auto parent = Progress::make(4);
    std::vector<Progress::Key> heard;
    parent->addObserver([&](Progress&, Progress::Key key) { heard.push_back(key); });

    parent->becomeCurrent(2);
    EXPECT_EQ(Progress::current(), parent);
    auto child = Progress::make(10);
    auto second = Progress::make(10); // the pending units are taken
    std::shared_ptr<Progress> elsewhere;
    std::thread([&] { elsewhere = Progress::make(10); }).join(); // another thread has no current one
    parent->resignCurrent();
    EXPECT_EQ(Progress::current(), nullptr);

    child->setCompletedUnitCount(5);
    second->setCompletedUnitCount(10);
    elsewhere->setCompletedUnitCount(10);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.25) << "half of 2 units out of 4";
    EXPECT_EQ(parent->completedUnitCount(), 0);
    EXPECT_NE(std::find(heard.begin(), heard.end(), Progress::Key::fractionCompleted), heard.end());

    child->setCompletedUnitCount(10);
    EXPECT_EQ(parent->completedUnitCount(), 2) << "a finished child's units become the parent's";
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.5);

    // A scope no progress was made in counts its units done when it ends; scopes nest.
    parent->becomeCurrent(1);
    auto inner = Progress::make(1);
    inner->becomeCurrent(1);
    inner->resignCurrent();
    parent->resignCurrent();
    EXPECT_TRUE(inner->isFinished());
    EXPECT_EQ(parent->completedUnitCount(), 3);
    parent->becomeCurrent(1);
    parent->resignCurrent();
    EXPECT_TRUE(parent->isFinished());
}

TEST(Progress, GrandchildrenCountUpwardsAndACancelReachesEveryChildAlsoALateOne) {
    auto root = Progress::make(1);
    auto middle = Progress::make(2);
    auto leaf = Progress::make(100);
    root->addChild(middle, 1);
    middle->addChild(leaf, 2);
    leaf->setCompletedUnitCount(50);
    EXPECT_DOUBLE_EQ(root->fractionCompleted(), 0.5);
    leaf->setCompletedUnitCount(100);
    EXPECT_TRUE(middle->isFinished());
    EXPECT_TRUE(root->isFinished());

    auto parent = Progress::make(2);
    auto child = Progress::make(10);
    int childCancels = 0;
    child->setCancellationHandler([&] { ++childCancels; });
    parent->addChild(child, 1);
    parent->cancel();
    EXPECT_TRUE(child->isCancelled());
    EXPECT_EQ(childCancels, 1);
    parent->becomeCurrent(1);
    auto late = Progress::make(10);
    parent->resignCurrent();
    EXPECT_TRUE(late->isCancelled()) << "a child added after the cancel is cancelled at once";
}

TEST(Progress, UserInfoHoldsTypedValuesAndAnEmptyValueRemovesTheKey) {
    auto progress = Progress::make();
    std::vector<Progress::Key> changes;
    progress->addObserver([&](Progress&, Progress::Key key) { changes.push_back(key); });
    progress->setKind(NSProgressKindFile);
    progress->setUserInfoObject(std::string(NSProgressFileOperationKindDownloading),
                                NSProgressFileOperationKindKey);
    progress->setUserInfoObject(1500.0, NSProgressThroughputKey);
    EXPECT_EQ(progress->userInfoValue<std::string>(NSProgressFileOperationKindKey),
              NSProgressFileOperationKindDownloading);
    EXPECT_EQ(progress->userInfoValue<double>(NSProgressThroughputKey), 1500.0);
    EXPECT_FALSE(progress->userInfoValue<int>(NSProgressThroughputKey))
        << "a value of another type is absent";
    progress->setUserInfoObject(std::any(), NSProgressThroughputKey);
    EXPECT_EQ(progress->userInfo().count(NSProgressThroughputKey), 0u);
    EXPECT_EQ(changes.front(), Progress::Key::kind);
    EXPECT_EQ(changes.size(), 4u);
}

TEST(Streams, MemoryAndFileStreamsRoundTripAndReportOpenFailures) {
    auto sink = OutputStream::toMemory();
    sink->open();
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(sink->write(bytes, 3), 3);
    sink->close();
    EXPECT_EQ(sink->dataWrittenToMemoryStream(), Data(bytes, 3));
    EXPECT_EQ(sink->write(bytes, 3), -1) << "a closed stream takes nothing";

    auto path = std::filesystem::temp_directory_path() / "lumora-stream-test.bin";
    auto file = OutputStream::make(URL::fileURLWithPath(path.string()), false);
    file->open();
    EXPECT_EQ(file->write(bytes, 3), 3);
    file->close();
    auto source = InputStream::make(URL::fileURLWithPath(path.string()));
    source->open();
    EXPECT_EQ(source->length(), 3);
    uint8_t back[8] = {};
    EXPECT_EQ(source->read(back, sizeof back), 3);
    EXPECT_EQ(source->read(back, sizeof back), 0);
    EXPECT_TRUE(source->rewind());
    EXPECT_EQ(source->read(back, sizeof back), 3);
    std::filesystem::remove(path);

    auto missing = InputStream::make(URL::fileURLWithPath("/nonexistent/lumora"));
    missing->open();
    EXPECT_EQ(missing->streamStatus(), StreamStatus::error);
    ASSERT_TRUE(missing->streamError());
    EXPECT_EQ(missing->streamError()->code, ENOENT);
    EXPECT_EQ(missing->read(back, sizeof back), -1);
}

TEST(ProgressObservationTest, TokensDeliverNewAndOldValuesOnTheChangingThreadUntilReleased) {
    auto progress = Progress::make(100);
    std::vector<std::string> seen;
    std::mutex mutex;
    auto log = [&](std::string line) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(line));
    };
    std::thread::id changer;
    bool otherThread = true;
    auto fraction = progress->observeFractionCompleted([&](Progress&, std::optional<double> value) {
        log("fraction " + std::to_string(static_cast<int>(value.value_or(-1) * 100)));
        otherThread = otherThread && std::this_thread::get_id() == changer;
    });
    auto units = progress->observeCompletedUnitCount([&](Progress&, std::optional<int64_t> now, std::optional<int64_t> old) {
        log("units " + std::to_string(old.value_or(-1)) + "->" + std::to_string(now.value_or(-1)));
    });
    auto cancelled = progress->observeIsCancelled([&](Progress&, std::optional<bool> now, std::optional<bool> old) {
        log(std::string("cancelled ") + (old.value_or(true) ? "1" : "0") + "->" + (now.value_or(false) ? "1" : "0"));
    });
    std::thread worker([&] {
        changer = std::this_thread::get_id();
        progress->setCompletedUnitCount(25);
        progress->setCompletedUnitCount(60);
    });
    worker.join();
    EXPECT_TRUE(otherThread) << "delivered on the thread that made the change";
    // Replacing a token ends its observation; releasing one does too.
    units = ProgressObservation();
    fraction.invalidate();
    progress->setCompletedUnitCount(70);
    progress->cancel();
    cancelled = ProgressObservation();
    progress->setCompletedUnitCount(80);
    EXPECT_EQ(seen, (std::vector<std::string>{"fraction 25", "units 0->25", "fraction 60", "units 25->60",
                                              "cancelled 0->1"}));
}

TEST(ProgressObservationTest, ResumeClearsThePauseAndRunsTheResumingHandler) {
    auto progress = Progress::make(10);
    int resumed = 0;
    progress->setResumingHandler([&] { ++resumed; });
    progress->pause();
    EXPECT_TRUE(progress->isPaused());
    progress->resume();
    EXPECT_FALSE(progress->isPaused());
    EXPECT_EQ(resumed, 1);
}

} // namespace
