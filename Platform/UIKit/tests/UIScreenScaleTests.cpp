// The screens' scale: the main screen follows the first connected scene that shows on it, an
// external display is 1, and any thread reads the main screen's value.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIScreen.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks which scene sets the main screen's scale as scenes connect, change and go. The helper
// joins its thread before returning, so the local that the thread writes is complete and still
// alive when it is read.
double scaleReadOnAnotherThread() {
    double seen = 0;
    std::thread reader([&] { seen = UIScreen::main()->scale(); });
    reader.join();
    return seen;
}

TEST(UIScreenScale, TheMainScreenTakesTheHostsScaleOnEveryThread) {
    {
        HeadlessHost host({390, 844}, 3);
        EXPECT_EQ(UIScreen::main()->scale(), 3);
        EXPECT_EQ(scaleReadOnAnotherThread(), 3);
        host.scene()->setScale(2);
        EXPECT_EQ(UIScreen::main()->scale(), 2) << "a host that moved to another display";
        EXPECT_EQ(scaleReadOnAnotherThread(), 2);
    }
    // The host went out of scope with the block above, so the scale falls back to 1.
    EXPECT_EQ(UIScreen::main()->scale(), 1) << "no scene connected";
}

TEST(UIScreenScale, AnExternalDisplayIsOneAndItsSceneDoesNotSetTheMainScale) {
    auto& app = UIApplication::shared();
    app.resetForTesting();
    auto display = UIScreen::attach({1920, 1080});
    auto external = UIWindowScene::make({1920, 1080}, 2);
    // Set before the scene connects, so that it counts from the start as showing on the external
    // display.
    external->screen = display;
    app.connect(external);
    EXPECT_EQ(display->scale(), 1);
    EXPECT_EQ(UIScreen::main()->scale(), 1) << "the external scene shows on another screen";
    auto own = UIWindowScene::make({390, 844}, 3);
    app.connect(own);
    EXPECT_EQ(UIScreen::main()->scale(), 3);
    // Changing the external scene while both are connected must leave the main screen at the 3 of
    // its own scene.
    external->setScale(4);
    EXPECT_EQ(UIScreen::main()->scale(), 3);
    app.disconnect(own.get());
    EXPECT_EQ(UIScreen::main()->scale(), 1);
    app.resetForTesting();
    UIScreen::detach(display);
}

} // namespace
