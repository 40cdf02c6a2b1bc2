// The bottom-sheet presentation: geometry by device and orientation, the slide, dimming and
// the tap on the dimmed area.
#include "Corvane_iOS/SharedUI/ActionViewTransitionManager.h"
#include "Corvane_iOS/SharedUI/tests/KitTestSupport.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UITextField.h"
#include "Platform/UIKit/UIWindowScene.h"

namespace {

using BottomSheet = KitTest;

// Owns the manager and both controllers for the length of a test. A test can change the manager or
// the panel before it calls present.
struct Presented {
    std::shared_ptr<ActionViewTransitionManager> manager = std::make_shared<ActionViewTransitionManager>();
    std::shared_ptr<UIViewController> root = UIViewController::make();
    std::shared_ptr<UIViewController> panel = UIViewController::make();

    void present(HeadlessHost& host) {
        host.setRoot(root);
        // Style and delegate are set before the presentation begins: UIKit asks the delegate for a
        // presentation controller only for the custom style.
        panel->modalPresentationStyle = UIModalPresentationStyle::custom;
        panel->transitioningDelegate = manager;
        root->present(panel, true);
    }
};

TEST_F(BottomSheet, PhoneUprightSlidesUpFromBelow) {
    HeadlessHost host({390, 844}, 1, {47, 0, 34, 0});
    Presented p;
    p.present(host);
    host.advance(0.1);
    // The position is the view's centre. At rest it is 844 - 197 = 647, so a larger value after
    // 0.1 s shows the panel still on its way up.
    EXPECT_GT(p.panel->view()->layer().presentation().position.y, 844 - (360 + 34) / 2.0);
    host.advance(0.25);
    // The bottom inset is added to the sheet: 360 + 34 = 394 high, with its top at 450.
    EXPECT_EQ(p.panel->view()->frame(), CGRect(0, 844 - 360 - 34, 390, 394));
    auto controller = std::dynamic_pointer_cast<ActionPresentationController>(p.panel->presentationController());
    ASSERT_NE(controller, nullptr);
    EXPECT_DOUBLE_EQ(controller->dimmingView->alpha(), 1);
    EXPECT_EQ(controller->dimmingView->frame(), CGRect(0, 0, 390, 844));
    EXPECT_FALSE(p.root->view()->isHidden());
}

TEST_F(BottomSheet, LandscapePhoneAndPadGetAFullHeightSidePanel) {
    {
        HeadlessHost host({844, 390}, 1, {0, 47, 21, 47});
        Presented p;
        p.present(host);
        host.advance(0.1);
        // The resting centre is 844 - 203.5 = 640.5; a larger x means that the panel is coming in
        // from the right.
        EXPECT_GT(p.panel->view()->layer().presentation().position.x, 844 - (360 + 47) / 2.0);
        host.advance(0.25);
        // The right inset widens the panel to 360 + 47 = 407, from x 437 to the edge. The bottom
        // inset of 21 does not shorten it.
        EXPECT_EQ(p.panel->view()->frame(), CGRect(844 - 360 - 47, 0, 407, 390));
    }
    {
        HeadlessHost host({820, 1180}, 1, {24, 0, 20, 0});
        // Set before presenting, since the idiom decides the geometry: this window is upright, and
        // a phone would get the sheet at the bottom.
        host.scene()->idiom = UIUserInterfaceIdiom::pad;
        Presented p;
        p.present(host);
        host.advance(0.35);
        EXPECT_EQ(p.panel->view()->frame(), CGRect(820 - 360, 0, 360, 1180));
    }
}

TEST_F(BottomSheet, RotationMovesThePanelToTheNewEdge) {
    HeadlessHost host({390, 844}, 1, {});
    Presented p;
    p.present(host);
    host.advance(0.35);
    host.rotate();
    // After the turn the window is 844 by 390, so the panel that was at the bottom now starts at x
    // 484 and takes the full height.
    EXPECT_EQ(p.panel->view()->frame(), CGRect(844 - 360, 0, 360, 390));
}

TEST_F(BottomSheet, DimTapClosesTheKeyboardFirstThenThePanel) {
    HeadlessHost host({390, 844}, 1, {});
    UIApplication::shared().softwareKeyboardHeight = 300;
    Presented p;
    auto field = UITextField::make({20, 20, 300, 40});
    p.panel->view()->addSubview(field);
    p.present(host);
    host.advance(0.35);
    host.tap(*field);
    EXPECT_TRUE(field->isFirstResponder());
    // The point lies in the dimmed area, as the panel's top is at 844 - 360 = 484 without the
    // keyboard. The first tap only ends editing; the same tap again dismisses.
    host.tap({195, 100});
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(p.root->presentedViewController(), p.panel);
    host.tap({195, 100});
    host.advance(0.35);
    EXPECT_EQ(p.root->presentedViewController(), nullptr);
    EXPECT_EQ(p.panel->view()->superview(), nullptr);
}

TEST_F(BottomSheet, CompactHeightCanFallBackToFullScreen) {
    HeadlessHost host({844, 390}, 1, {});
    Presented p;
    // Set before presenting. The window is the landscape size that otherwise gets the side panel,
    // so the full frame comes from this setting.
    p.manager->disableCompactHeight = true;
    p.present(host);
    host.advance(0.4);
    EXPECT_EQ(p.panel->presentationController()->presentationStyle(), UIModalPresentationStyle::overFullScreen);
    EXPECT_EQ(p.panel->view()->frame(), CGRect(0, 0, 844, 390));
}

TEST_F(BottomSheet, NoMainWindowGivesAZeroSheet) {
    auto manager = std::make_shared<ActionViewTransitionManager>();
    // After the reset there is no main window to measure, and the sheet size must come out as zero
    // instead of failing.
    UIApplication::shared().resetForTesting();
    auto controller = std::make_shared<ActionPresentationController>(UIViewController::make(), UIViewController::make());
    EXPECT_EQ(controller->sheetSize({390, 844}), CGSize(0, 0));
}

} // namespace
