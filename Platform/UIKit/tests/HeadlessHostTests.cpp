#include "Platform/Dispatch/Clock.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Tests often make their next host while the last still lives (`host = make_unique<...>`): the
// older one ends second and must leave the newer its application, window and clock, and the
// last to end leaves the real clock behind.
TEST(HeadlessHostOrder, AHostMadeWhileTheLastLivesKeepsTheApplicationAndTheClock) {
    for (bool overlapping : {true, false}) {
        SCOPED_TRACE(overlapping ? "made before the last ended" : "made after it");
        auto host = std::make_unique<HeadlessHost>(CGSize{400, 300}, 1, UIEdgeInsets{});
        if (overlapping) {
            host = std::make_unique<HeadlessHost>(CGSize{400, 300}, 1, UIEdgeInsets{});
        } else {
            host.reset();
            host = std::make_unique<HeadlessHost>(CGSize{400, 300}, 1, UIEdgeInsets{});
        }
        auto& app = UIApplication::shared();
        EXPECT_EQ(app.keyWindow(), host->window());
        const auto& scenes = app.connectedScenes();
        EXPECT_NE(std::find(scenes.begin(), scenes.end(), host->scene()), scenes.end());

        int taps = 0;
        auto button = UIButton::make();
        button->setFrame({{100, 100}, {80, 40}});
        button->addTarget([&](UIControl&) { ++taps; }, UIControlEvents::touchUpInside);
        host->window()->addSubview(button);
        EXPECT_TRUE(host->tap(*button));
        EXPECT_EQ(taps, 1) << "the window no longer takes touches";

        EXPECT_FALSE(Clock::current()->advancesByItself());
        const double before = Clock::currentTime();
        host->advance(2);
        EXPECT_DOUBLE_EQ(Clock::currentTime(), before + 2) << "the host's clock is not the current one";

        host.reset();
        EXPECT_TRUE(Clock::current()->advancesByItself()) << "a manual clock was left current";
        EXPECT_TRUE(app.connectedScenes().empty());
    }
}
