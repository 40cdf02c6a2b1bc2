/*
 * Checks the default context and the fake through the same public calls. Replies come from another
 * thread, so a test passes an Answer's handler to the evaluation and blocks in wait() before it
 * looks at the result.
 */
#include "Platform/LocalAuthentication/LAContext.h"
#include "Platform/LocalAuthentication/LAContextFake.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Catches one reply. Its handler keeps a plain pointer to it, so it must stay alive until the
// reply has arrived; wait() sees to that.
struct Answer {
    std::mutex mutex;
    std::condition_variable changed;
    // success starts as true so that a refusal is seen only if the reply really wrote it.
    bool arrived = false, success = true;
    std::optional<NSError> error;
    std::thread::id thread;

    LAContext::Reply reply() {
        return [this](bool ok, std::optional<NSError> e) {
            std::lock_guard lock(mutex);
            arrived = true;
            success = ok;
            error = std::move(e);
            thread = std::this_thread::get_id();
            // Notified with the lock held, so the waiter cannot return and destroy the condition
            // variable during the call.
            changed.notify_all();
        };
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The condition also covers a reply that came before the wait began.
        changed.wait(lock, [&] { return arrived; });
    }
};

TEST(LAContext, TheSystemContextSaysBiometricsAreNotAvailableAndNeverSucceeds) {
    auto context = LAContext::make();
    std::optional<NSError> error;
    EXPECT_FALSE(context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, LAErrorDomain);
    EXPECT_EQ(error->code, LAErrorBiometryNotAvailable);
    EXPECT_EQ(context->biometryType(), LABiometryType::none);

    Answer answer;
    context->evaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, "unlock", answer.reply());
    answer.wait();
    EXPECT_FALSE(answer.success);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code, LAErrorBiometryNotAvailable);
    EXPECT_NE(answer.thread, std::this_thread::get_id()) << "the reply comes on a background queue";
}

TEST(LAContext, TheFakeStandsBehindTheFactoryReportsItsKindAndAnswerAndCountsPrompts) {
    struct Case {
        LABiometryType kind;
        bool succeeds;
        bool available, success;
    } cases[] = {{LABiometryType::faceID, true, true, true},
                 {LABiometryType::touchID, false, true, false},
                 {LABiometryType::none, true, false, false}};
    for (const auto& c : cases) {
        // Built anew for each case: its prompt count starts at 0, and its destructor restores the
        // factory before the next case. The third case asks for success, but kind none still makes
        // the evaluation fail.
        LAContextFake fake(c.kind, c.succeeds);
        auto context = LAContext::make();
        EXPECT_EQ(context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, nullptr),
                  c.available);
        EXPECT_EQ(context->biometryType(), c.kind);
        Answer answer;
        context->evaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, "why", answer.reply());
        answer.wait();
        EXPECT_EQ(answer.success, c.success);
        EXPECT_EQ(fake.prompts(), 1);
        EXPECT_EQ(fake.reasons(), std::vector<std::string>{"why"});
    }
    // Gone with the fake: the system's context again.
    EXPECT_FALSE(
        LAContext::make()->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, nullptr));
}

} // namespace
