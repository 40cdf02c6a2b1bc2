/*
 * Checks that the Picture in Picture controller reports itself unavailable and answers a start
 * request with an error. A recording delegate keeps the error and counts the start callbacks,
 * while the test runs the main loop until the error arrives.
 */
#include "Platform/AVFoundation/AVPictureInPictureController.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
struct RecordingDelegate : AVPictureInPictureControllerDelegate {
    std::optional<NSError> failure;
    // Raised by both the will-start and the did-start callback, so 0 at the end rules out even an
    // announced start.
    int started = 0;
    void pictureInPictureControllerWillStartPictureInPicture(AVPictureInPictureController&) override {
        ++started;
    }
    void pictureInPictureControllerDidStartPictureInPicture(AVPictureInPictureController&) override {
        ++started;
    }
    void failedToStartPictureInPicture(AVPictureInPictureController&, const NSError& error) override {
        failure = error;
    }
};
} // namespace

// No window can float the video here: the controller says so and a start request fails
// through the delegate instead of pretending to start.
TEST(PictureInPicture, NotAvailableAndAStartFailsThroughTheDelegate) {
    EXPECT_FALSE(AVPictureInPictureController::isPictureInPictureSupported());
    auto controller = AVPictureInPictureController::make({});
    auto delegate = std::make_shared<RecordingDelegate>();
    controller->setDelegate(delegate);
    EXPECT_FALSE(controller->isPictureInPicturePossible().get());

    controller->startPictureInPicture();
    // The failure may arrive through the main loop after the call returns, so it is awaited before
    // the code is read.
    ASSERT_TRUE(MainLoop::runUntil([&] { return delegate->failure.has_value(); }, 10));
    EXPECT_EQ(delegate->failure->code, static_cast<long>(AVError::deviceNotAvailable));
    EXPECT_EQ(delegate->started, 0);
    EXPECT_FALSE(controller->isPictureInPictureActive());
}
