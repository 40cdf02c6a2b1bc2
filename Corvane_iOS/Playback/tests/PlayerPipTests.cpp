// The picture-in-picture state on a platform without picture in picture.

#include "Corvane_iOS/Playback/PlayerPip.h"
#include "Platform/AVFoundation/AVPictureInPictureController.h"
#include "Platform/UIKit/UIView.h"

#include <gtest/gtest.h>

namespace {

// Puts the shared picture-in-picture object through its two ways of ending, restoreRenderView and
// tearDown, each with the one-shot flag clear and set. Both must show the view again, drop the
// reference to it and clear the flag, while the display layer survives from round to round.
TEST(PlayerPip, TearDownGivesTheRenderViewBackAndClearsTheOneShotFlag) {
    auto& pip = PlayerPip::shared();
    EXPECT_FALSE(AVPictureInPictureController::isPictureInPictureSupported());
    EXPECT_FALSE(pip.pipController);
    EXPECT_FALSE(pip.isPictureInPictureActive());
    ASSERT_TRUE(pip.bufferDisplayLayer) << "the layer exists, unfed";

    for (bool restore : {false, true})
    for (bool flag : {false, true}) {
        SCOPED_TRACE(std::string(restore ? "the screen's restore, " : "teardown, ") + (flag ? "flag set" : "flag clear"));
        auto view = std::make_shared<UIView>();
        // Hidden beforehand, or the isHidden check below would pass without any work done.
        view->setHidden(true);
        pip.relatedRenderView = view;
        pip.appBecomeActivePIPDestoried = flag;
        if (restore)
            pip.restoreRenderView(view);
        else
            pip.tearDown(view);
        EXPECT_FALSE(view->isHidden());
        // `view` still owns the object here, so expired means the reference itself was reset.
        EXPECT_TRUE(pip.relatedRenderView.expired());
        EXPECT_FALSE(pip.appBecomeActivePIPDestoried);
        EXPECT_TRUE(pip.bufferDisplayLayer) << "the layer stays for the next time";
    }
}

} // namespace
