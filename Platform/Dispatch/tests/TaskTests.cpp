/*
 * Checks Task on a real pool: a detached task runs its body and hands the value to whoever asks,
 * and awaitCompletion() parks a body until a callback delivers one. Waits are bounded by kPatience
 * seconds before value() is read, so a task that does not resume fails the test instead of hanging
 * it.
 */
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr double kPatience = 30;

TEST(Task, GivesTheBodysValueToEveryWaiter) {
    auto task = Task<int>::detached([] { return 42; });
    ASSERT_TRUE(task.waitFor(kPatience));
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(task.value(), 42);
    EXPECT_EQ(task.value(), 42) << "a second wait sees the same value";
}

TEST(Task, AwaitedCompletionResumesOnceWithTheFirstValue) {
    auto task = Task<int>::detached([] {
        return awaitCompletion<int>([](std::function<void(int)> resume) {
            // A callback API that answers on another queue, and (wrongly) twice.
            DispatchQueue::global()->async([resume] {
                resume(7);
                resume(8);
            });
        });
    });
    ASSERT_TRUE(task.waitFor(kPatience));
    EXPECT_EQ(task.value(), 7);
}

TEST(Task, ManyTasksAwaitingEachOtherDoNotStarveThePool) {
    // Far more tasks than cores, each parked until a later task opens its gate: the awaiting
    // threads must give their places up, or the later tasks never run.
    const int count = 4 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    struct Gate {
        std::mutex mutex;
        std::function<void(bool)> resume;
        bool opened = false;
    };
    std::vector<std::shared_ptr<Gate>> gates;
    for (int i = 0; i < count; ++i)
        gates.push_back(std::make_shared<Gate>());
    std::vector<Task<bool>> waiting;
    for (int i = 0; i < count; ++i)
        waiting.push_back(Task<bool>::detached([gate = gates[i]] {
            return awaitCompletion<bool>([gate](std::function<void(bool)> resume) {
                std::lock_guard lock(gate->mutex);
                // The opener may get here first. Under the mutex either opened is already set and
                // the task resumes at once, or resume is stored for the opener to find, so no
                // wake-up is lost.
                if (gate->opened) return resume(true);
                gate->resume = std::move(resume);
            });
        }));
    std::vector<Task<void>> openers;
    for (int i = 0; i < count; ++i)
        openers.push_back(Task<void>::detached([gate = gates[i]] {
            std::function<void(bool)> resume;
            {
                std::lock_guard lock(gate->mutex);
                gate->opened = true;
                resume = std::move(gate->resume);
            }
            // Called with the mutex released; empty when the waiter has not come yet and will find
            // opened set.
            if (resume) resume(true);
        }));
    for (auto& task : waiting) {
        ASSERT_TRUE(task.waitFor(kPatience));
        EXPECT_TRUE(task.value());
    }
    for (auto& task : openers)
        ASSERT_TRUE(task.waitFor(kPatience));
}

} // namespace
