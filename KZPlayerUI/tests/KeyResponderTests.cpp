// The hardware keys: runs of left and right arrows add up and end 0.25 s after the last press;
// space and up and down are reported one by one. On the headless host's manual clock.

#include "KZPlayerUI/KeyResponder.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <gtest/gtest.h>

namespace {

// deltas holds the running total reported at each arrow press, ends the total reported when a run
// closes.
struct Log {
    std::vector<int> deltas, ends;
    int spaces = 0, ups = 0, downs = 0;
};

// Puts the responder's view in a window of the headless host and writes down what its callbacks
// report. Time moves by host.advance, so no test waits for real.
class Keys : public ::testing::Test {
protected:
    HeadlessHost host;
    Log log;
    std::shared_ptr<KeyResponder::ResponderView> view;

    void SetUp() override {
        auto vc = UIViewController::make();
        host.setRoot(vc);
        // The callbacks go by position: space, running total, end of run, up, down. The two that
        // take an int have the same type, so swapping them would compile and mix up deltas and
        // ends.
        KeyResponder keys{[this] { ++log.spaces; }, [this](int d) { log.deltas.push_back(d); },
                          [this](int d) { log.ends.push_back(d); }, [this] { ++log.ups; }, [this] { ++log.downs; }};
        view = keys.makeUIView();
        // The root controller is already set, so this brings the view into the window. The tests
        // rely on it becoming first responder there without asking for it.
        vc->view()->addSubview(view);
    }
    void press(UIKey::Code code) {
        UIKey k;
        k.code = code;
        if (code == UIKey::Code::space) k.characters = " ";
        host.press(k);
    }
};

TEST_F(Keys, BecomesFirstResponderInAWindowAndReportsEachKey) {
    EXPECT_TRUE(view->isFirstResponder());
    press(UIKey::Code::space);
    press(UIKey::Code::up);
    press(UIKey::Code::down);
    press(UIKey::Code::down);
    EXPECT_EQ(log.spaces, 1);
    EXPECT_EQ(log.ups, 1);
    EXPECT_EQ(log.downs, 2);
    // Space and the four arrows make five, and the four named here bring it to nine.
    EXPECT_EQ(view->keyCommands().size(), 9u) << "with F, Shift+F, F11 and Escape";
}

TEST_F(Keys, FTogglesTheWindowsFullScreenAndEscapeLeavesItBeforeClosing) {
    int escapes = 0;
    view->onEscape = [&] { ++escapes; };
    auto scene = host.scene();
    // Read before the first toggle, to compare with the size after leaving full screen.
    const CGSize windowed = scene->size();
    UIKey f;
    f.code = UIKey::Code::other;
    f.characters = "f";
    host.press(f);
    EXPECT_TRUE(scene->isFullScreen());
    EXPECT_EQ(scene->size(), host.displaySize);
    press(UIKey::Code::escape);
    EXPECT_FALSE(scene->isFullScreen()) << "Escape leaves full screen first";
    EXPECT_EQ(scene->size(), windowed);
    EXPECT_EQ(escapes, 0);
    press(UIKey::Code::escape);
    EXPECT_EQ(escapes, 1) << "then it closes the screen";
    // Two presses from the windowed state go in and out again, so F works as a toggle and not just
    // as a way in.
    host.press(f);
    host.press(f);
    EXPECT_FALSE(scene->isFullScreen());
}

TEST_F(Keys, ArrowRunsAddUpAndEndAfterTheQuietTime) {
    using C = UIKey::Code;
    // deltas are totals of the run so far, not single steps: right, right, left gives 1, 2, 1. A
    // run that cancels out still ends, with 0.
    struct Case {
        const char* name;
        std::vector<C> presses;
        std::vector<int> deltas;
        int end;
    } cases[] = {
        {"three rights", {C::right, C::right, C::right}, {1, 2, 3}, 3},
        {"right right left", {C::right, C::right, C::left}, {1, 2, 1}, 1},
        {"right left", {C::right, C::left}, {1, 0}, 0},
        {"two lefts", {C::left, C::left}, {-1, -2}, -2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        log = {};
        for (auto key : c.presses) {
            press(key);
            // Shorter than the 0.25 s quiet time, so the next press joins the same run and starts
            // the wait anew.
            host.advance(0.2);
        }
        EXPECT_EQ(log.deltas, c.deltas);
        EXPECT_TRUE(log.ends.empty()) << "0.2 s after the last press the run goes on";
        // 0.2 s have passed since the last press, so this makes 0.26 s, just beyond the quiet
        // time.
        host.advance(0.06);
        EXPECT_EQ(log.ends, std::vector<int>{c.end});
    }
    // Presses further apart than the quiet time are runs of their own.
    log = {};
    press(C::right);
    // 0.3 s is past the quiet time, so the second press counts from 0 again and reports 1, not 2.
    host.advance(0.3);
    press(C::right);
    host.advance(0.3);
    EXPECT_EQ(log.deltas, (std::vector<int>{1, 1}));
    EXPECT_EQ(log.ends, (std::vector<int>{1, 1}));
}

TEST_F(Keys, APendingRunEndsWithNothingOnceTheViewIsGone) {
    press(UIKey::Code::right);
    // Both the superview and the fixture hold the view, so both must let go before the clock
    // passes the end of the run.
    view->removeFromSuperview();
    view.reset();
    host.advance(1);
    EXPECT_EQ(log.deltas, std::vector<int>{1});
    EXPECT_TRUE(log.ends.empty());
}

} // namespace
