// Recognizers working together on one view: a single tap that waits for a double tap to be
// ruled out, taps that give way to a long press, pans fed by a touchpad's scroll, and the
// property animator that fades after a delay and can be stopped where it is.

#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewPropertyAnimator.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

using State = UIGestureRecognizer::State;

// A view the size of the host's screen with a single and a double tap recognizer on it, each
// counting its own finished gestures. The handlers capture this, so a TapPair has to stay where it
// was built: a copy or a moved one would leave them counting in the old object.
struct TapPair {
    std::shared_ptr<UIView> view = UIView::make({0, 0, 390, 844});
    int singles = 0, doubles = 0;
    std::shared_ptr<UITapGestureRecognizer> single, twice;
    explicit TapPair(HeadlessHost& host) {
        single = std::make_shared<UITapGestureRecognizer>([this](UIGestureRecognizer& r) {
            // Counting only the ended state keeps a failed or half-recognized tap out of the
            // totals.
            if (r.state() == State::ended) ++singles;
        });
        twice = std::make_shared<UITapGestureRecognizer>([this](UIGestureRecognizer& r) {
            if (r.state() == State::ended) ++doubles;
        });
        twice->numberOfTapsRequired = 2;
        view->addGestureRecognizer(single);
        view->addGestureRecognizer(twice);
        // This is the dependency under test: the single tap may not end before the double tap has
        // failed. Without it the first tap of a pair would count as a single one at once.
        single->requireToFail(twice);
        host.window()->addSubview(view);
    }
};

TEST(GestureDependencies, ASingleTapWaitsUntilADoubleTapIsRuledOut) {
    HeadlessHost host;
    TapPair taps(host);
    host.tap({100, 100});
    EXPECT_EQ(taps.singles, 0) << "a second tap may still come";
    // Just past the time allowed for a second tap, so the double tap fails and releases the single
    // tap held back since the touch.
    host.advance(UITapGestureRecognizer::multipleTapInterval + 0.05);
    EXPECT_EQ(taps.singles, 1);
    EXPECT_EQ(taps.doubles, 0);

    host.tap({200, 300});
    host.advance(0.1);
    host.tap({200, 300});
    // A second is far longer than a held single tap would need, so one that leaked out of the
    // double tap would show in the counts below.
    host.advance(1);
    EXPECT_EQ(taps.doubles, 1);
    EXPECT_EQ(taps.singles, 1) << "neither tap of the double tap counts as a single one";

    // Too far apart in time: two single taps.
    host.tap({200, 300});
    // Half a second is longer than the recognizer waits for a second tap, so the first tap is
    // settled before the next one starts. The second needs a wait of its own, and singles goes
    // from 1 to 3.
    host.advance(0.5);
    host.tap({200, 300});
    host.advance(0.5);
    EXPECT_EQ(taps.singles, 3);
    EXPECT_EQ(taps.doubles, 1);
}

// A view that logs the touches it hears, under a double-tap recognizer that delays them.
struct TouchLog : UIView {
    using UIView::UIView;
    std::vector<std::string> heard;
    void touchesBegan(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) override { heard.push_back("began"); }
    void touchesMoved(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) override {
        // A run of moves is logged once, so the expected lists do not depend on how many steps a
        // drag is made of.
        if (heard.empty() || heard.back() != "moved") heard.push_back("moved");
    }
    void touchesEnded(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) override { heard.push_back("ended"); }
    void touchesCancelled(const std::vector<std::shared_ptr<UITouch>>&, UIEvent*) override {
        heard.push_back("cancelled");
    }
};

TEST(GestureDependencies, ADelayingDoubleTapKeepsTouchesFromTheViewUntilItIsRuledOut) {
    struct Case {
        std::string name;
        // Goes into delaysTouchesBegan. The two lists that follow are the view's whole log right
        // after the first tap, and again once the double tap is over.
        bool delays;
        std::vector<std::string> afterFirstTap, afterDoubleTap;
    };
    const std::vector<Case> cases = {
        {"delayed", true, {}, {}},
        // Without the delay the view hears the first tap at once and the second one is cut off.
        {"not delayed", false, {"began", "ended"}, {"began", "ended", "began", "cancelled"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A host, view and recognizer for each case, so no held touch or half-counted tap passes
        // from one case to the next.
        HeadlessHost host;
        auto view = std::make_shared<TouchLog>(CGRect{0, 0, 390, 844});
        int doubles = 0;
        auto twice = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer& r) {
            if (r.state() == State::ended) ++doubles;
        });
        twice->numberOfTapsRequired = 2;
        twice->delaysTouchesBegan = c.delays;
        view->addGestureRecognizer(twice);
        host.window()->addSubview(view);

        host.tap({100, 100});
        // Checked before the clock moves: the delayed view must have heard nothing yet, while the
        // other one has already heard a whole tap.
        EXPECT_EQ(view->heard, c.afterFirstTap);
        host.advance(0.1);
        host.tap({100, 100});
        // Touches that were held back and wrongly handed over late would arrive within this second
        // and spoil the log compared below.
        host.advance(1);
        EXPECT_EQ(doubles, 1);
        EXPECT_EQ(view->heard, c.afterDoubleTap) << "the view hears nothing of a double tap it lost";

        // A lone tap reaches the view once the second tap has not come in time.
        view->heard.clear();
        host.tap({300, 500});
        // Half the interval leaves a second tap still possible, so a delayed touch must still be
        // held. The next advance brings the total to one and a half intervals, by which time both
        // cases must have the same log.
        host.advance(UITapGestureRecognizer::multipleTapInterval / 2);
        if (c.delays) EXPECT_TRUE(view->heard.empty());
        host.advance(UITapGestureRecognizer::multipleTapInterval);
        EXPECT_EQ(view->heard, (std::vector<std::string>{"began", "ended"}));
        EXPECT_EQ(doubles, 1);

        // A drag fails the tap: the view hears the held beginning and then the rest live.
        view->heard.clear();
        // Moves 300 points up, far more than a tap tolerates. No clock advance follows, so the
        // held beginning has to be handed over during the drag itself.
        host.drag({100, 600}, {100, 300});
        EXPECT_EQ(view->heard, (std::vector<std::string>{"began", "moved", "ended"}));
    }
}

TEST(GestureDependencies, WithoutItsDoubleTapASingleTapIsAtOnce) {
    HeadlessHost host;
    TapPair taps(host);
    // A disabled recognizer can neither recognize nor fail, so the single tap must not wait for
    // it. The count is read with no time passed after the tap.
    taps.twice->isEnabled = false;
    host.tap({100, 100});
    EXPECT_EQ(taps.singles, 1);
}

TEST(GestureDependencies, AHeldLongPressIsNoTap) {
    HeadlessHost host;
    TapPair taps(host);
    int presses = 0;
    taps.view->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>([&](UIGestureRecognizer& r) {
        // A long press reports began while the finger is still down, and that is the moment it
        // wins the touch from the taps.
        if (r.state() == State::began) ++presses;
    }));
    host.longPress({100, 100}, 0.8);
    // Gives a single tap still waiting for the double tap time to come out, so the zero counts
    // mean it failed and not that it was late.
    host.advance(1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(taps.singles, 0);
    EXPECT_EQ(taps.doubles, 0);
}

TEST(GestureDependencies, AContinuousScrollPansOnlyWhereAllowed) {
    HeadlessHost host;
    auto view = UIView::make({0, 0, 390, 844});
    auto pan = std::make_shared<UIPanGestureRecognizer>();
    std::vector<State> states;
    CGPoint velocity, location;
    pan->addTarget([&](UIGestureRecognizer& r) {
        // Each report is kept in order, with the latest velocity and location, so the checks can
        // follow the pan from its beginning to its end.
        states.push_back(r.state());
        velocity = static_cast<UIPanGestureRecognizer&>(r).velocity(view.get());
        location = r.location(view.get());
    });
    view->addGestureRecognizer(pan);
    host.window()->addSubview(view);

    host.scroll({100, 400}, {0, 20});
    EXPECT_TRUE(states.empty()) << "scrolls do not pan by default";

    pan->allowedScrollTypesMask = UIPanGestureRecognizer::ScrollType::continuous;
    // Three scrolls 16 ms apart must join into one pan: began, changed, changed. That works
    // because the gap is shorter than the delay after which a resting scroll ends the pan.
    for (int i = 0; i < 3; ++i) {
        host.scroll({100, 400}, {0, 20});
        host.advance(0.016);
    }
    // An assertion that stops the test, since the next lines index into the list.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0], State::began);
    EXPECT_EQ(states[2], State::changed);
    EXPECT_LT(velocity.y, 0) << "content scrolled down: the fingers moved up";
    // Each scroll of 20 moves the pan's location up by 20 from the pointer at 400, so after three
    // it stands at 340.
    EXPECT_NEAR(location.y, 400 - 60, 0.01);
    EXPECT_NEAR(location.x, 100, 0.01);
    host.advance(UIPanGestureRecognizer::scrollEndDelay + 0.05);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states.back(), State::ended) << "a scroll at rest ends the pan";

    // The next scroll starts a new pan where the pointer is.
    host.scroll({300, 100}, {5, 0});
    EXPECT_EQ(states.back(), State::began);
    // The location starts afresh from the new pointer: 300 less the 5 scrolled is 295, with
    // nothing carried over from the pan before.
    EXPECT_NEAR(location.x, 295, 0.01);
    // Gives this last pan time to end while the locals its handler writes to are still alive.
    host.advance(1);
}

TEST(GestureDependencies, OnePanTakesATouchTheDeepestViewsFirst) {
    HeadlessHost host;
    auto outer = UIView::make({0, 0, 390, 844});
    auto inner = UIView::make({50, 50, 200, 200});
    outer->addSubview(inner);
    int outerPans = 0, innerPans = 0;
    outer->addGestureRecognizer(std::make_shared<UIPanGestureRecognizer>([&](UIGestureRecognizer& r) {
        if (r.state() == State::began) ++outerPans;
    }));
    inner->addGestureRecognizer(std::make_shared<UIPanGestureRecognizer>([&](UIGestureRecognizer& r) {
        if (r.state() == State::began) ++innerPans;
    }));
    host.window()->addSubview(outer);
    // Both ends of the drag lie inside the inner view, which covers 50 to 250 each way, and so
    // inside the outer one too. Both pans could claim the touch, and the inner one must win alone.
    host.drag({100, 100}, {200, 100});
    EXPECT_EQ(innerPans, 1);
    EXPECT_EQ(outerPans, 0);
    // At y 500 the touch is below the inner view's lower edge at 250, so only the outer pan is
    // offered it.
    host.drag({100, 500}, {200, 500});
    EXPECT_EQ(outerPans, 1) << "outside the inner view the outer pan has it";
}

TEST(PropertyAnimator, StartsAfterItsDelayAndTellsItsEndPosition) {
    HeadlessHost host;
    auto view = UIView::make({0, 0, 100, 100});
    host.window()->addSubview(view);
    std::vector<UIViewPropertyAnimator::Position> ends;
    auto animator = UIViewPropertyAnimator::make(0.2, UIViewAnimationOptions::curveEaseInOut, [&] { view->setAlpha(0); });
    animator->addCompletion([&](UIViewPropertyAnimator::Position p) { ends.push_back(p); });
    // The delay is 0.5 s and the fade 0.2 s, so it runs from 0.5 to 0.7 on the host's clock. The
    // animator counts as running from here on, delay included.
    animator->startAnimation(0.5);
    EXPECT_TRUE(animator->isRunning());
    host.advance(0.4);
    EXPECT_EQ(view->alpha(), 1) << "still in its delay";
    // Now at 0.6 s, halfway through the fade. The view's own alpha took the end value when the
    // fade began, while the presentation layer still holds what is on screen.
    host.advance(0.2);
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_GT(view->layer().presentation().opacity, 0) << "on its way";
    host.advance(0.3);
    // Comparing the whole list also proves that the completion ran once and not again.
    EXPECT_EQ(ends, std::vector{UIViewPropertyAnimator::Position::end});
    EXPECT_FALSE(animator->isRunning());
}

TEST(PropertyAnimator, StoppedWithoutFinishingItStaysWhereItIsAndRunsNoCompletion) {
    HeadlessHost host;
    auto view = UIView::make({0, 0, 100, 100});
    host.window()->addSubview(view);
    int completions = 0;
    // Makes a fresh fade to zero each time, with all completions counted in one place, so the
    // count also catches a stopped animator that finishes later.
    auto make = [&] {
        auto a = UIViewPropertyAnimator::make(0.2, UIViewAnimationOptions::curveLinear, [&] { view->setAlpha(0); });
        a->addCompletion([&](UIViewPropertyAnimator::Position) { ++completions; });
        return a;
    };
    auto waiting = make();
    waiting->startAnimation(0.5);
    host.advance(0.2);
    waiting->stopAnimation(true);
    // Runs well past 0.7 s, when the fade would have been over had the stop not taken hold.
    host.advance(1);
    EXPECT_EQ(view->alpha(), 1) << "stopped in its delay: nothing changed";

    auto moving = make();
    moving->startAnimation();
    host.advance(0.1);
    // Read before the stop, as the value the stop has to freeze. After 0.1 s of a linear 0.2 s
    // fade it is about 0.5, and the wide bounds below only make sure it is neither end.
    const double halfway = view->layer().presentation().opacity;
    moving->stopAnimation(true);
    EXPECT_GT(halfway, 0.2);
    EXPECT_LT(halfway, 0.8);
    // Stopping without finishing writes the value on screen back into the view, so it does not
    // jump to the end value 0.
    EXPECT_NEAR(view->alpha(), halfway, 1e-9);
    host.advance(1);
    EXPECT_NEAR(view->layer().presentation().opacity, halfway, 1e-9) << "no animation left to finish";
    EXPECT_EQ(completions, 0);

    auto finished = make();
    finished->startAnimation(0.5);
    // Still inside its delay, so the fade has not begun. Passing false must all the same apply the
    // end value and run the completion, with no clock advance.
    finished->stopAnimation(false);
    EXPECT_EQ(view->alpha(), 0) << "finishing applies the end values at once";
    EXPECT_EQ(completions, 1);
}

} // namespace
