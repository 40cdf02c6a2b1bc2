// The floating download button over the app's window: shown by the app delegate's rule, its
// status text and animation, the drag that snaps it to an edge, the tap that opens the
// downloads screen and its reset on rotation.
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"
#include "Corvane_iOS/Downloads/tests/app/DownloadScreenTestSupport.h"
#include "Corvane_iOS/Model/VideoTrack.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

using namespace downloadtests;

namespace {

class FloatingButton : public DownloadScreenTest {
protected:
    void SetUp() override {
        DownloadScreenTest::SetUp();
        CXDefaults::set(std::nullopt, "showDownloadFloatingWindow");
        host = std::make_unique<HeadlessHost>();
        delegate = std::make_shared<AppDelegate>();
        delegate->connectedWindowScene = host->scene();
        UIApplication::shared().delegate = delegate;
        navigation = std::make_shared<UINavigationController>(UIViewController::make());
        host->setRoot(navigation);
        UIImpactFeedbackGenerator::recordedImpacts().clear();
    }
    void TearDown() override {
        UIApplication::shared().delegate = nullptr;
        delegate.reset();
        DownloadScreenTest::TearDown();
    }
    std::shared_ptr<UIWindow> floating() { return delegate->downloadFloatingWindow; }
    CXDownloadFloatingVC& button() { return *delegate->downloadFloatingVC; }
    // Drags the button from its centre by (dx, dy) and lets the snap finish.
    void dragBy(double dx, double dy) {
        const CGRect f = floating()->frame();
        host->drag({f.midX(), f.midY()}, {f.midX() + dx, f.midY() + dy});
        host->advance(0.5);
    }
    std::shared_ptr<AppDelegate> delegate;
};

TEST_F(FloatingButton, ShowsWhileADownloadIsActiveWithItsStatusAndAnimation) {
    auto tasks = seed({seededRecord("a.mkv", DownloadTaskStatus::suspended), seededRecord("b.mkv", DownloadTaskStatus::finished)});
    delegate->updateDownloadFloatingWindow();
    ASSERT_FALSE(floating()->isHidden());
    EXPECT_EQ(floating()->frame(), downloadFloatingWindowStartFrame(host->scene()->size()));
    {
        // At the trailing edge its leading corners, which face the screen, are the rounded ones.
        auto mask = std::dynamic_pointer_cast<CAShapeLayer>(button().view()->layer().mask);
        ASSERT_TRUE(mask && mask->path);
        const CGRect b = button().view()->bounds();
        EXPECT_FALSE(mask->path->contains({b.minX() + 0.5, b.minY() + 0.5}));
        EXPECT_TRUE(mask->path->contains({b.maxX() - 0.5, b.minY() + 0.5}));
    }
    host->advance(1.1);
    auto [downloading, text] = manager->taskStatusDescription();
    EXPECT_EQ(button().downloadLabel->text(), text.value_or(""));
    EXPECT_FALSE(button().animationView->isAnimationPlaying()) << "paused only: stopped";
    EXPECT_TRUE(button().animationView->isHidden()) << "a ring beside \"Paused\" reads as busy";

    tasks[0]->updateTaskInfo([](CXDownloadTaskInfo& info) { info.status = DownloadTaskStatus::downloading; });
    host->advance(1.1);
    EXPECT_TRUE(button().animationView->isAnimationPlaying());
    EXPECT_FALSE(button().animationView->isHidden());
    EXPECT_EQ(button().animationView->loopMode, AnimationView::LoopMode::loop);

    tasks[0]->updateTaskInfo([](CXDownloadTaskInfo& info) { info.status = DownloadTaskStatus::failed; });
    delegate->updateDownloadFloatingWindow();
    EXPECT_TRUE(floating()->isHidden()) << "only finished and failed downloads";
}

TEST_F(FloatingButton, ADropSnapsToTheNearerEdgeClearOfTopAndBottom) {
    seed({seededRecord("a.mkv", DownloadTaskStatus::suspended)});
    const CGSize screen = host->scene()->size();
    const UIEdgeInsets safe = host->window()->safeAreaInsets();
    struct Case {
        CGPoint dropCentre;
        double x, y;
        bool roundedLeft;
    };
    const double w = 100, h = 40;
    const std::vector<Case> cases = {
        {{screen.width / 2 + 5, 400}, screen.width - w, 400 - h / 2, true},
        {{screen.width / 2 - 5, 400}, 0, 400 - h / 2, false},
        {{60, safe.top + h / 2 - 5}, 0, safe.top + h + 20, false},
        {{60, screen.height - safe.bottom - h / 2 - 90}, 0, screen.height - h - safe.bottom - 100, false},
    };
    for (const auto& c : cases) {
        floating()->setHidden(true);
        delegate->updateDownloadFloatingWindow(); // shown anew at its start frame
        const CGRect f = floating()->frame();
        dragBy(c.dropCentre.x - f.midX(), c.dropCentre.y - f.midY());
        EXPECT_DOUBLE_EQ(floating()->frame().minX(), c.x) << c.dropCentre.x << "," << c.dropCentre.y;
        EXPECT_NEAR(floating()->frame().minY(), c.y, 0.5) << c.dropCentre.x << "," << c.dropCentre.y;
        EXPECT_EQ(button().floatStatus, floatWindowStatus::Adsorbed);
        auto mask = std::dynamic_pointer_cast<CAShapeLayer>(button().view()->layer().mask);
        ASSERT_TRUE(mask && mask->path);
        // The corners facing the screen are rounded: the path leaves the square at those.
        const CGRect b = button().view()->bounds();
        const CGPoint facingCorner = c.roundedLeft ? CGPoint{b.minX() + 0.5, b.minY() + 0.5} : CGPoint{b.maxX() - 0.5, b.minY() + 0.5};
        const CGPoint edgeCorner = c.roundedLeft ? CGPoint{b.maxX() - 0.5, b.minY() + 0.5} : CGPoint{b.minX() + 0.5, b.minY() + 0.5};
        EXPECT_FALSE(mask->path->contains(facingCorner));
        EXPECT_TRUE(mask->path->contains(edgeCorner));
    }
    const auto& impacts = UIImpactFeedbackGenerator::recordedImpacts();
    ASSERT_EQ(impacts.size(), 2 * cases.size()) << "one as the drag begins, one as it ends";
    EXPECT_EQ(impacts[0].style, UIImpactFeedbackGenerator::FeedbackStyle::soft);
}

TEST_F(FloatingButton, DraggingRoundsAllCornersUntilItRests) {
    seed({seededRecord("a.mkv", DownloadTaskStatus::suspended)});
    delegate->updateDownloadFloatingWindow();
    button().floatStatus = floatWindowStatus::Out;
    button().applyFloatStatusShape();
    EXPECT_FALSE(button().view()->layer().mask);
    EXPECT_EQ(button().view()->layer().cornerRadius, CXDownloadFloatingVC::outCornerRadius);
}

TEST_F(FloatingButton, ATapOpensTheDownloadsScreenOnce) {
    seed({seededRecord("a.mkv", DownloadTaskStatus::suspended)});
    delegate->updateDownloadFloatingWindow();
    const CGRect f = floating()->frame();
    host->tap({f.midX(), f.midY()});
    host->advance(0.6);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<DownloadCenterVC>(navigation->topViewController()));
    host->tap({f.midX(), f.midY()});
    host->advance(0.6);
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "already on top";
}

TEST_F(FloatingButton, ATapWithoutANavigationControllerDoesNothing) {
    seed({seededRecord("a.mkv", DownloadTaskStatus::suspended)});
    auto plain = UIViewController::make();
    host->setRoot(plain);
    delegate->updateDownloadFloatingWindow();
    const CGRect f = floating()->frame();
    host->tap({f.midX(), f.midY()});
    host->advance(0.6);
    EXPECT_FALSE(plain->presentedViewController());
}

TEST_F(FloatingButton, RotatingPutsItBackAtItsStartFrame) {
    seed({seededRecord("a.mkv", DownloadTaskStatus::suspended)});
    delegate->updateDownloadFloatingWindow();
    dragBy(250, 300);
    ASSERT_NE(floating()->frame(), downloadFloatingWindowStartFrame(host->scene()->size()));
    host->rotate();
    host->advance(0.6);
    EXPECT_EQ(floating()->frame(), downloadFloatingWindowStartFrame(host->scene()->size()));
}

} // namespace
