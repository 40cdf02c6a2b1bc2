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
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UISwitch.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

using namespace downloadtests;

namespace {

// Puts the button over an empty navigation page in a host of its own, so that nothing but the
// seeded tasks and the controls a test adds affects it. The app delegate owns both the floating
// window and its controller, and the tests reach them through floating() and button(). A test
// seeds tasks first, then calls updateDownloadFloatingWindow, which shows or hides the window, and
// then drags, taps or lets host time pass before it reads frames and state. button() dereferences
// the controller, so the delegate must have created it by then.
class FloatingButton : public DownloadScreenTest {
protected:
    void SetUp() override {
        DownloadScreenTest::SetUp();
        // Removes the stored setting, so a value left by another test can't decide whether the
        // button shows.
        CXDefaults::set(std::nullopt, "showDownloadFloatingWindow");
        // Replaces any host the base fixture made. It has to exist before the delegate is given
        // its scene, and the delegate has its scene before the application can reach it.
        host = std::make_unique<HeadlessHost>();
        delegate = std::make_shared<AppDelegate>();
        delegate->connectedWindowScene = host->scene();
        UIApplication::shared().delegate = delegate;
        navigation = std::make_shared<UINavigationController>(UIViewController::make());
        host->setRoot(navigation);
        // The recorded impacts are a shared list that outlives a test. The drop test counts them
        // exactly, so each test starts from none.
        UIImpactFeedbackGenerator::recordedImpacts().clear();
    }
    void TearDown() override {
        // The application lets go of the delegate before it is released, and the base fixture is
        // torn down last, after the delegate that refers to the host's scene.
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
    // One suspended task is enough to show the button. The finished one stays to the end, where
    // finished and failed together must hide it.
    auto tasks = seed({seededRecord("a.mkv", DownloadTaskStatus::suspended), seededRecord("b.mkv", DownloadTaskStatus::finished)});
    delegate->updateDownloadFloatingWindow();
    ASSERT_FALSE(floating()->isHidden());
    EXPECT_EQ(floating()->frame(), downloadFloatingWindowStartFrame(host->scene()->size()));
    {
        // At the trailing edge its leading corners, which face the screen, are the rounded ones.
        auto mask = std::dynamic_pointer_cast<CAShapeLayer>(button().view()->layer().mask);
        ASSERT_TRUE(mask && mask->path);
        // A point half a unit in from both sides tells a rounded corner from a square one. With a
        // radius of 4 the arc's centre is at (4, 4), about 4.95 from (0.5, 0.5), so that point
        // falls outside the path; in a square corner it is inside.
        const CGRect b = button().view()->bounds();
        EXPECT_FALSE(mask->path->contains({b.minX() + 0.5, b.minY() + 0.5}));
        EXPECT_TRUE(mask->path->contains({b.maxX() - 0.5, b.minY() + 0.5}));
    }
    host->advance(1.1);
    auto [downloading, text] = manager->taskStatusDescription();
    EXPECT_EQ(button().downloadLabel->text(), text.value_or(""));
    EXPECT_FALSE(button().animationView->isAnimationPlaying()) << "paused only: stopped";
    EXPECT_TRUE(button().animationView->isHidden()) << "a ring beside \"Paused\" reads as busy";

    // No window update is called here: 1.1 seconds of host time must be enough for the animation
    // to follow the task's new status. Hiding the window, further down, is checked after an
    // explicit update instead.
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
        // True when the button rests at the right edge, where its left corners face the screen.
        bool roundedLeft;
    };
    const double w = 100, h = 40;
    // Drops are given as centres, results as origins, so a centre at y 400 gives 380. On a screen
    // 390 wide, a centre at x 200 goes to 290 and one at 190 goes to 0. The third drop would have
    // its top 5 above the safe area and is moved down to 60 below it. The fourth would leave 90
    // free above the bottom safe area and is raised by 10 to leave 100.
    const std::vector<Case> cases = {
        {{screen.width / 2 + 5, 400}, screen.width - w, 400 - h / 2, true},
        {{screen.width / 2 - 5, 400}, 0, 400 - h / 2, false},
        {{60, safe.top + h / 2 - 5}, 0, safe.top + h + 20, false},
        {{60, screen.height - safe.bottom - h / 2 - 90}, 0, screen.height - h - safe.bottom - 100, false},
    };
    for (const auto& c : cases) {
        // Hiding it first makes the update place it afresh, so no case starts from where the
        // previous drop came to rest.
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
    // Four cases give eight impacts, and the first entry belongs to the start of the first drag.
    ASSERT_EQ(impacts.size(), 2 * cases.size()) << "one as the drag begins, one as it ends";
    EXPECT_EQ(impacts[0].style, UIImpactFeedbackGenerator::FeedbackStyle::soft);
}

// The screen below in the shapes screens take: wherever the button would lie over a control
// that takes a press, it rests beside it instead, on its own edge when there is room there and
// on the other one when not; over what takes no press it stays where it starts; and where no
// place is free it stays too rather than jump about.
TEST_F(FloatingButton, ItRestsOverNoControlOfTheScreenBelow) {
    seed({seededRecord("a.mkv", DownloadTaskStatus::suspended)});
    const CGSize screen = host->scene()->size();
    const CGRect start = downloadFloatingWindowStartFrame(screen);
    const double W = screen.width;
    using Build = std::function<void(UIView&)>;
    // Hides the fixture's button() within this test. It returns the new control so that a case can
    // go on to hide, disable or fade it.
    auto button = [](UIView& page, CGRect frame) {
        auto b = UIButton::make(UIButton::ButtonType::system);
        b->setFrame(frame);
        page.addSubview(b);
        return b;
    };
    struct Case {
        const char* what;
        Build build;
        // When this is true, edgeX must hold a value, because the loop dereferences it without a
        // check.
        bool moves;
        std::optional<double> edgeX; // where it then rests
    };
    const Case cases[] = {
        {"a row's trailing tick",
         [&](UIView& page) {
             button(page, {W - 52, 170, 36, 36});
         },
         true, W - start.width()},
        {"a column of switches along the trailing edge",
         [&](UIView& page) {
             // The switches are 31 high and 44 apart, which leaves gaps of 13, too low for a
             // button 40 high. With no room anywhere along the trailing edge, the other edge is
             // the answer.
             for (double y = 0; y < screen.height; y += 44) {
                 auto toggle = std::make_shared<UISwitch>();
                 toggle->setFrame({W - 70, y, 51, 31});
                 page.addSubview(toggle);
             }
         },
         true, 0.0},
        {"a form's full-width buttons",
         [&](UIView& page) {
             // Both buttons reach from 16 to W - 16, so changing edges at the same height gains
             // nothing, and the gap of 6 between them is too small. The button has to move up or
             // down on its own edge.
             button(page, {16, 150, W - 32, 44});
             button(page, {16, 200, W - 32, 44});
         },
         true, W - start.width()},
        {"a hidden, a disabled and a see-through button",
         [&](UIView& page) {
             // These lie in much the same place as the row's tick, which does make the button
             // move, so only their state can explain why it stays.
             button(page, {W - 52, 170, 36, 36})->setHidden(true);
             button(page, {W - 90, 165, 36, 36})->setEnabled(false);
             button(page, {W - 40, 180, 36, 20})->setAlpha(0);
         },
         false, std::nullopt},
        {"a button scrolled out of its clipping list",
         [&](UIView& page) {
             // The list shows just its top 100 points and the button inside it starts at 170. Its
             // frame alone would seem to be in the way, though nothing of it is on screen.
             auto list = std::make_shared<UIScrollView>(CGRect{0, 0, W, 100});
             list->setClipsToBounds(true);
             list->setContentSize({W, 400});
             page.addSubview(list);
             button(*list, {W - 52, 170, 36, 36});
         },
         false, std::nullopt},
        {"controls everywhere",
         [&](UIView& page) {
             button(page, {0, 0, W, screen.height});
         },
         false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = UIViewController::make();
        auto nav = std::make_shared<UINavigationController>(page);
        // A new page for each case drops the controls of the one before.
        host->setRoot(nav);
        host->drain();
        // The controls go in before the button is shown. The frame is read straight after the
        // update with no host time in between, so the resting place must be chosen within that
        // call.
        c.build(*page->view());
        floating()->setHidden(true);
        delegate->updateDownloadFloatingWindow();
        const CGRect f = floating()->frame();
        if (!c.moves) {
            EXPECT_EQ(f, start);
            continue;
        }
        EXPECT_NE(f, start);
        EXPECT_DOUBLE_EQ(f.minX(), *c.edgeX);
        // Walks the page's view tree and reports each control that overlaps the button, compared
        // in window coordinates. A hidden view is skipped with everything below it. It is a
        // std::function because a lambda has no name by which to call itself.
        std::function<void(UIView&)> clear = [&](UIView& view) {
            if (view.isHidden()) return;
            if (dynamic_cast<UIControl*>(&view))
                EXPECT_FALSE(f.intersects(view.convert(view.bounds(), nullptr)))
                    << "over a control at " << view.convert(view.bounds(), nullptr).minY();
            for (auto& sub : view.subviews())
                clear(*sub);
        };
        clear(*page->view());
        // Rested beside the control, not far from where it starts.
        EXPECT_LT(std::fabs(f.minY() - start.minY()), 150);
    }
}

TEST_F(FloatingButton, DraggingRoundsAllCornersUntilItRests) {
    seed({seededRecord("a.mkv", DownloadTaskStatus::suspended)});
    delegate->updateDownloadFloatingWindow();
    // Sets the state by hand instead of dragging, and before the call that turns it into a shape.
    // While out, the button uses a plain corner radius on all corners; the mask path that rounds
    // just one side must be gone, or it would still cut the view.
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
    // The two are the empty root page and the downloads screen. The second tap goes to the same
    // point, taken before the push, and must not add a third.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<DownloadCenterVC>(navigation->topViewController()));
    host->tap({f.midX(), f.midY()});
    host->advance(0.6);
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "already on top";
}

TEST_F(FloatingButton, ATapWithoutANavigationControllerDoesNothing) {
    seed({seededRecord("a.mkv", DownloadTaskStatus::suspended)});
    // A plain root gives the tap no navigation stack to push on, and the downloads screen must not
    // be presented modally in its place.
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
    // Proves that the drag moved the button; without this, the last check would also pass for one
    // that never left its start.
    ASSERT_NE(floating()->frame(), downloadFloatingWindowStartFrame(host->scene()->size()));
    host->rotate();
    host->advance(0.6);
    // The scene's size is read again after the rotation, so the expected frame is the one for the
    // new orientation.
    EXPECT_EQ(floating()->frame(), downloadFloatingWindowStartFrame(host->scene()->size()));
}

} // namespace
