/*
 * Checks the command and now-playing classes directly, without a bus or a main loop. Handlers are
 * added to a command, send() runs them in the calling thread before it returns, and the tests
 * compare the combined status with what the handlers recorded. The command tests each build their
 * own command, while the last test works on the process-wide default centre and so measures
 * changes against a starting count.
 */
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Status = MPRemoteCommandHandlerStatus;
}

// Two owners on one command: each removes only its own handler.
TEST(RemoteCommand, OwnersRemoveOnlyTheirOwnHandlers) {
    MPRemoteCommand command;
    std::vector<std::string> calls;
    auto a = command.addTarget([&](const MPRemoteCommandEvent&) {
        calls.push_back("a");
        return Status::success;
    });
    auto b = command.addTarget([&](const MPRemoteCommandEvent&) {
        calls.push_back("b");
        return Status::success;
    });
    EXPECT_EQ(command.send(), Status::success);
    // Handlers run in the order in which they were added.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));

    command.removeTarget(a);
    command.removeTarget(a);       // a second removal does nothing
    command.removeTarget(nullptr); // nor does an empty token
    calls.clear();
    EXPECT_EQ(command.send(), Status::success);
    EXPECT_EQ(calls, std::vector<std::string>{"b"});
    EXPECT_EQ(command.targetCount(), 1u);
}

TEST(RemoteCommand, DeliveryResult) {
    struct Case {
        const char* name;
        bool enabled;
        std::vector<Status> handlers;
        Status expected;
    };
    // Success needs an enabled command, at least one handler and no failure. In the last case
    // noSuchContent comes before commandFailed, so it is the answer, although the third handler
    // still runs.
    const Case cases[] = {
        {"no handler", true, {}, Status::commandFailed},
        {"disabled", false, {Status::success}, Status::commandFailed},
        {"all succeed", true, {Status::success, Status::success}, Status::success},
        {"first failure wins",
         true,
         {Status::success, Status::noSuchContent, Status::commandFailed},
         Status::noSuchContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MPRemoteCommand command;
        command.setEnabled(c.enabled);
        int called = 0;
        for (auto status : c.handlers)
            command.addTarget([&called, status](const MPRemoteCommandEvent&) {
                ++called;
                return status;
            });
        EXPECT_EQ(command.send(), c.expected);
        // A disabled command runs no handler; an enabled one runs them all.
        EXPECT_EQ(called, c.enabled ? int(c.handlers.size()) : 0);
    }
}

// The event reaches the handler as sent, marked with the command that delivered it; a handler
// may remove itself while it runs.
TEST(RemoteCommand, EventCarriesItsValuesAndCommand) {
    // The event points back to its command through a weak pointer, which the handler locks, so the
    // command has to be owned by a shared_ptr.
    auto command = std::make_shared<MPSkipIntervalCommand>();
    command->setPreferredIntervals({15});
    double seen = 0;
    // Declared before the handler, which captures it by reference. The token is assigned by the
    // time send() runs the handler.
    MPRemoteCommand::Target self;
    self = command->addTarget([&](const MPRemoteCommandEvent& event) {
        auto skip = dynamic_cast<const MPSkipIntervalCommandEvent*>(&event);
        if (!skip) return Status::commandFailed;
        seen = skip->interval;
        EXPECT_EQ(event.command.lock(), command);
        command->removeTarget(self);
        return Status::success;
    });
    // The test sets no command on the event; the delivery does that.
    MPSkipIntervalCommandEvent event(15);
    EXPECT_EQ(command->send(event), Status::success);
    EXPECT_EQ(seen, 15);
    EXPECT_EQ(command->targetCount(), 0u);
    EXPECT_EQ(command->preferredIntervals(), std::vector<double>{15});
}

TEST(NowPlayingInfoCenter, KeepsWhatItWasToldUntilCleared) {
    auto& center = MPNowPlayingInfoCenter::defaultCenter();
    // The default centre may hold values from earlier tests, so it is cleared before the count is
    // taken. Setting and clearing afterwards make two writes.
    center.setNowPlayingInfo(std::nullopt);
    auto before = center.writeCount();
    MPNowPlayingInfo info;
    info[MPMediaItemPropertyPlaybackDuration] = 12.5;
    info[MPMediaItemPropertyTitle] = std::string("Clip");
    center.setNowPlayingInfo(info);
    auto stored = center.nowPlayingInfo();
    ASSERT_TRUE(stored);
    // any_cast needs the exact stored type, which is why the title above is put in as a
    // std::string and not as a literal.
    EXPECT_EQ(std::any_cast<double>(stored->at(MPMediaItemPropertyPlaybackDuration)), 12.5);
    EXPECT_EQ(std::any_cast<std::string>(stored->at(MPMediaItemPropertyTitle)), "Clip");
    center.setNowPlayingInfo(std::nullopt);
    EXPECT_FALSE(center.nowPlayingInfo());
    EXPECT_EQ(center.writeCount(), before + 2);
}
