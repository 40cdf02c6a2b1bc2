/*
 * Starts real threads and checks the name, stack size and main-thread flag seen from inside them,
 * then two ways of ending: detached, where a semaphore reports the run, and scoped, where the
 * destructor joins.
 */
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(Thread, RunsWithItsNameAndStackSize) {
    struct Case {
        std::string name;
        size_t stack;
        std::string expectedName;
    };
    // A stack of 1 byte is below what a thread can run on, so that case needs start() to succeed
    // with a larger one.
    for (const Case& c :
         {Case{"reader", 2 * 1024 * 1024, "reader"},
          Case{"com.kzplayer.operationQueue", 512 * 1024, "com.kzplayer.op"}, Case{"tiny", 1, "tiny"}}) {
        std::string name;
        size_t stack = 0;
        bool isMain = true;
        Thread thread(
            c.name,
            [&] {
                name = Thread::currentName();
                stack = Thread::currentStackSize();
                isMain = Thread::isMainThread();
            },
            c.stack);
        ASSERT_TRUE(thread.start());
        // Joined before the plain locals are read, as the thread writes them without a lock.
        thread.join();
        EXPECT_EQ(name, c.expectedName);
        // At least what was asked: the C library may hand out a larger cached stack.
        EXPECT_GE(stack, c.stack) << c.name;
        EXPECT_FALSE(isMain);
    }
    EXPECT_TRUE(Thread::isMainThread());
}

TEST(Thread, DetachedThreadRunsAndDestructorJoins) {
    DispatchSemaphore ran;
    ASSERT_TRUE(Thread::detach("detached", 0, [&] { ran.signal(); }));
    EXPECT_TRUE(ran.wait(10));

    std::atomic<bool> finished{false};
    {
        Thread thread("joined", [&] {
            Thread::sleep(0.01);
            finished = true;
        });
        ASSERT_TRUE(thread.start());
        EXPECT_TRUE(thread.joinable());
    }
    EXPECT_TRUE(finished) << "the destructor joined";
}

} // namespace
