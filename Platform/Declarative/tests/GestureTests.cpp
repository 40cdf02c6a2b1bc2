// Drags, long presses going on as drags, magnification and focus on declarative views, from
// synthesized touches and the focus system in the headless host.
#include "Platform/Declarative/Gestures.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Declarative/tests/HostedTree.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NSItemProvider.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIFocus.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Synthesized touches, pinches, pointer moves and file drops go into small views hosted in a
// headless window, and what their callbacks recorded is then checked. Most recorders sit behind
// shared pointers, so the view, its closures and the test look at the same one however often a
// body runs again. Input comes first, then advance() or drain() to let queued work and redraws
// happen, then a layout where a drawn text is read. Such a text is the first non-empty label found
// depth first, or an empty string if there is none.
std::string labelIn(UIView& view) {
    if (auto* label = dynamic_cast<UILabel*>(&view)) return label->text();
    for (auto& sub : view.subviews())
        if (auto text = labelIn(*sub); !text.empty()) return text;
    return "";
}

// Changes and ends are kept apart because a drag may report any number of changes, while the tests
// demand exactly one end for a recognized gesture.
struct Recorded {
    std::vector<GestureValue> changes, ends;
};

// A pad that follows the finger: each change redraws it, so its recognizer must outlive the
// redraws of a drag in progress.
struct DragPad {
    // Travel in points before the drag is recognized. With 0 a touch that never moves counts too,
    // as the tap case shows.
    double minimumDistance;
    std::shared_ptr<Recorded> seen;
    AnyView body(ViewContext& ctx) const {
        // The offset is read in the body, so each write from onChanged asks for another run of it.
        auto offset = ctx.state<double>(0);
        // A local copy lets the closures own the recorder instead of holding `this`, whose view
        // value need not live as long as the recognizer.
        auto seen = this->seen;
        return gesture(Color(UIColor::white()).frame(200, 200).offset(offset.get(), 0).accessibilityIdentifier("pad"),
                       Gesture::drag(minimumDistance)
                           .onChanged([seen, offset](const GestureValue& v) {
                               // Recorded before the state is written, since that write is what
                               // sets off the redraw. With a translation of 100 the pad is drawn
                               // 100 points further right while the finger is still down.
                               seen->changes.push_back(v);
                               offset.set(v.drag->translation.width);
                           })
                           .onEnded([seen](const GestureValue& v) { seen->ends.push_back(v); }));
    }
};

// The cases set the travel against the minimum: 100 points pass a minimum of 10, 5 points do not,
// and 0 points pass a minimum of 0.
TEST(DeclarativeGestures, DragsReportFromTheirMinimumDistanceAndSurviveRedraws) {
    struct Case {
        double minimumDistance;
        CGPoint to;
        bool recognized;
    };
    // The pad spans 95...295 by 200...400 in a 390 × 600 window.
    const CGPoint from{150, 300};
    for (const Case& c : {Case{10, {250, 300}, true}, Case{10, {155, 300}, false}, Case{0, {150, 300}, true}}) {
        SCOPED_TRACE(c.minimumDistance);
        SCOPED_TRACE(c.to.x);
        HeadlessHost host({390, 600}, 1, {});
        auto seen = std::make_shared<Recorded>();
        auto root = show(host, AnyView(DragPad{c.minimumDistance, seen}));
        // The case without travel goes in as a plain tap, so the zero minimum is tried on a touch
        // that only goes down and up.
        if (c.to == from)
            host.tap(from);
        else
            host.drag(from, c.to, 10);
        if (!c.recognized) {
            EXPECT_TRUE(seen->changes.empty());
            EXPECT_TRUE(seen->ends.empty());
            continue;
        }
        ASSERT_FALSE(seen->changes.empty());
        // Must stop the test on failure, because the next line indexes the first end and reads its
        // drag.
        ASSERT_EQ(seen->ends.size(), 1u) << "one gesture from touch down to up, redraws and all";
        const DragGestureValue& end = *seen->ends[0].drag;
        // The touch at 150, 300 is 55, 100 in a pad whose corner is at 95, 200. The pad itself has
        // moved by the time of the end, so the start has to stay where it was measured at touch
        // down.
        EXPECT_NEAR(end.startLocation.x, from.x - 95, 1e-6) << "in the view's own coordinates";
        EXPECT_NEAR(end.startLocation.y, 100, 1e-6);
        EXPECT_NEAR(end.translation.width, c.to.x - from.x, 1e-6);
        EXPECT_NEAR(end.translation.height, 0, 1e-6);
        // The tap case has no speed to predict from, so the prediction is compared only where the
        // finger travelled.
        if (c.to.x > from.x) {
            EXPECT_GT(end.predictedEndTranslation.width, end.translation.width) << "still moving";
        }
    }
}

// The stage a long press sequenced before a drag is in: 0 idle, 1 held, 2 dragging.
struct HoldPad {
    std::shared_ptr<Recorded> seen;
    AnyView body(ViewContext& ctx) const {
        // Unlike plain view state, this value goes back to its initial 0 by itself when the
        // gesture ends or is cancelled. Nothing in the view writes the 0 again.
        auto stage = gestureState<int>(ctx, 0);
        auto seen = this->seen;
        // The stage is drawn as text inside the pad, which is how the test reads it. While the
        // press alone is held the value carries no drag and the stage is 1; once the drag has
        // begun it does and the stage is 2.
        return gesture(ZStack({Color(UIColor::white()), Text(std::to_string(stage.get()))})
                           .frame(200, 200)
                           .accessibilityIdentifier("pad"),
                       Gesture::longPress(0.3, 10)
                           .sequenced(Gesture::drag(0))
                           .updating<int>(stage, [](const GestureValue& v, int& s) { s = v.drag ? 2 : 1; })
                           .onEnded([seen](const GestureValue& v) { seen->ends.push_back(v); }));
    }
};

// Both endings run the same timeline: down at 0 s, still idle at 0.2 s, held at 0.4 s, then moved
// and let go or cancelled. Only the lifted touch may reach onEnded, while the stage must return to
// 0 in both.
TEST(DeclarativeGestures, ALongPressGoesOnAsADragAndItsGestureStateResetsAtTheEnd) {
    for (auto ending : {UITouch::Phase::ended, UITouch::Phase::cancelled}) {
        SCOPED_TRACE(int(ending));
        HeadlessHost host({390, 600}, 1, {});
        auto seen = std::make_shared<Recorded>();
        auto root = show(host, AnyView(HoldPad{seen}));
        // Layout comes first so that the label read is the one of the latest redraw. The pad must
        // be in the tree, as the lookup is dereferenced unchecked.
        auto stage = [&] {
            root->layoutIfNeeded();
            return labelIn(*root->viewWithIdentifier("pad"));
        };
        auto& window = *host.window();
        window.sendTouch(UITouch::Phase::began, {195, 300});
        host.advance(0.2);
        EXPECT_EQ(stage(), "0") << "not held long enough yet";
        // Now 0.4 s in all, past the 0.3 s the press asks for.
        host.advance(0.2);
        EXPECT_EQ(stage(), "1");
        // This is far beyond the 10 points the press tolerates, but the press is already held, so
        // the move feeds the drag instead of failing the sequence.
        window.sendTouch(UITouch::Phase::moved, {235, 310});
        host.drain();
        EXPECT_EQ(stage(), "2");
        window.sendTouch(ending, {235, 310});
        host.drain();
        EXPECT_EQ(stage(), "0") << "reset however the gesture ends";
        // The translation runs from the touch down at 195, 300 to 235, 310, so it is 40 by 10.
        if (ending == UITouch::Phase::ended) {
            ASSERT_EQ(seen->ends.size(), 1u);
            ASSERT_TRUE(seen->ends[0].drag);
            EXPECT_NEAR(seen->ends[0].drag->translation.width, 40, 1e-6);
            EXPECT_NEAR(seen->ends[0].drag->translation.height, 10, 1e-6);
        } else {
            EXPECT_TRUE(seen->ends.empty());
        }
    }
    // Moving too far before the press is held ends it unrecognized.
    HeadlessHost host({390, 600}, 1, {});
    auto seen = std::make_shared<Recorded>();
    auto root = show(host, AnyView(HoldPad{seen}));
    host.window()->sendTouch(UITouch::Phase::began, {195, 300});
    host.advance(0.1);
    // 30 points at 0.1 s, over the tolerance of 10 while the press is still waiting.
    host.window()->sendTouch(UITouch::Phase::moved, {225, 300});
    // Brings the total to 0.5 s. The time alone would be enough for the press, so staying at stage
    // 0 can only come from the move.
    host.advance(0.4);
    host.window()->sendTouch(UITouch::Phase::ended, {225, 300});
    host.drain();
    root->layoutIfNeeded();
    EXPECT_EQ(labelIn(*root->viewWithIdentifier("pad")), "0");
    EXPECT_TRUE(seen->ends.empty());
}

// The minimum is held against the distance from scale 1 in either direction: 1.5 is 0.5 away and
// passes 0.01, 1.1 is about 0.1 away and fails 0.3, and 0.5 is 0.5 away and passes 0.3 although it
// shrinks.
TEST(DeclarativeGestures, MagnificationReportsTheScaleFromItsSmallestStep) {
    struct Case {
        double minimumScaleDelta, factor;
        bool reported;
    };
    for (const Case& c : {Case{0.01, 1.5, true}, Case{0.3, 1.1, false}, Case{0.3, 0.5, true}}) {
        SCOPED_TRACE(c.factor);
        HeadlessHost host({390, 600}, 1, {});
        auto seen = std::make_shared<Recorded>();
        auto root = show(host, gesture(Color(UIColor::white()).frame(200, 200),
                                       Gesture::magnify(c.minimumScaleDelta)
                                           .onChanged([seen](const GestureValue& v) { seen->changes.push_back(v); })
                                           .onEnded([seen](const GestureValue& v) { seen->ends.push_back(v); })));
        host.pinch({195, 300}, c.factor);
        if (!c.reported) {
            EXPECT_TRUE(seen->changes.empty());
            EXPECT_TRUE(seen->ends.empty());
            continue;
        }
        ASSERT_EQ(seen->ends.size(), 1u);
        // The scale reported is the whole factor, not what is left after taking off the minimum
        // step.
        EXPECT_DOUBLE_EQ(seen->ends[0].magnification, c.factor);
        ASSERT_FALSE(seen->changes.empty());
        EXPECT_DOUBLE_EQ(seen->changes.back().magnification, c.factor);
    }
}

// One still touch of 0.5 s satisfies both: the drag needs no travel, and the press needs 0.3 s.
// Neither recognizer may shut the other out.
TEST(DeclarativeGestures, CombinedGesturesEachHearTheSameTouch) {
    HeadlessHost host({390, 600}, 1, {});
    int drags = 0, holds = 0;
    auto root = show(host, gesture(Color(UIColor::white()).frame(200, 200),
                                   Gesture::drag(0)
                                       .onEnded([&](const GestureValue&) { ++drags; })
                                       .simultaneously(Gesture::longPress(0.3).onEnded([&](const GestureValue&) {
                                           ++holds;
                                       }))));
    host.longPress({195, 300}, 0.5);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(holds, 1);
}

} // namespace

namespace {

// Two fields bound to one focus value; the second can be taken away.
struct Fields {
    // Holds 1 or 2 for the focused field and no value when neither has the focus.
    std::shared_ptr<Published<std::optional<int>>> focus;
    std::shared_ptr<Published<bool>> second;
    AnyView body(ViewContext& ctx) const {
        // The result is dropped on purpose: reading through the context ties the body to the
        // value, so it runs again when the focus changes.
        ctx.read(*focus);
        auto binding = Binding<std::optional<int>>::to(*focus);
        std::vector<AnyView> rows{Color(UIColor::white()).frame(100, 40).focused(binding, 1).accessibilityIdentifier("one")};
        // Reading the flag here makes the body run again when it is cleared, and the second field
        // is then left out of the rows and removed from the tree.
        if (ctx.read(*second))
            rows.push_back(Color(UIColor::white()).frame(100, 40).focused(binding, 2).id("two").accessibilityIdentifier("two"));
        return VStack(std::move(rows));
    }
};

// Follows the focus in both directions, then through the removal of a focused view. Each write is
// drained before the focus is checked, since the two sides meet in a later pass.
TEST(DeclarativeFocus, TheBindingAndTheFocusSystemFollowEachOther) {
    HeadlessHost host({390, 600}, 1, {});
    auto focus = std::make_shared<Published<std::optional<int>>>(std::nullopt);
    auto second = std::make_shared<Published<bool>>(true);
    auto root = show(host, AnyView(Fields{focus, second}));
    auto& system = UIFocusSystem::shared();
    EXPECT_EQ(system.focusedView(), nullptr);

    focus->set(2);
    host.drain();
    EXPECT_EQ(system.focusedView(), root->viewWithIdentifier("two")) << "the binding moves the focus";

    ASSERT_TRUE(system.setFocusedView(root->viewWithIdentifier("one")));
    host.drain();
    EXPECT_EQ(focus->get(), std::optional<int>(1)) << "the focus system writes the binding";

    focus->set(std::nullopt);
    host.drain();
    EXPECT_EQ(system.focusedView(), nullptr);

    focus->set(2);
    host.drain();
    // The drain before this matters: the field must really hold the focus when it is taken away,
    // or the test would show nothing about giving it up.
    second->set(false);
    host.drain();
    EXPECT_EQ(system.focusedView(), nullptr) << "a focused view that goes gives up its focus";
    EXPECT_EQ(focus->get(), std::nullopt);
}

// A panel on the left that hears the pointer, redrawn on each report so that its recognizer
// must survive its own redraws.
struct HoverPanel {
    std::shared_ptr<std::vector<bool>> heard;
    AnyView body(ViewContext& ctx) const {
        // Never drawn; writing it is what has the panel redrawn after a report.
        auto count = ctx.state(0);
        auto heard = this->heard;
        AnyView panel = onHover(Color(UIColor::systemGray()).frame(100, 100).accessibilityIdentifier("panel"),
                                [heard, count](bool hovering) {
                                    heard->push_back(hovering);
                                    count.set(count.get() + 1);
                                });
        // The spacer takes the remaining 300 points, which leaves room at x = 350 that belongs to
        // the window but not to the panel.
        return HStack({panel, Spacer()}).frame(400, 100);
    }
};

TEST(DeclarativePointer, HoverHearsTheComingAndGoingOfThePointerOnce) {
    HeadlessHost host({400, 100}, 1, {});
    auto heard = std::make_shared<std::vector<bool>>();
    auto root = show(host, AnyView(HoverPanel{heard}));
    // Converted to window coordinates, the space hover points are given in. The panel covers
    // 0...100, so the two points are 50, 50 and 60, 50.
    CGRect panel = root->viewWithIdentifier("panel")->convert(root->viewWithIdentifier("panel")->bounds(), nullptr);
    CGPoint inside{panel.midX(), panel.midY()}, further{panel.midX() + 10, panel.midY()};
    host.hover({350, 50});
    EXPECT_TRUE(heard->empty()) << "beside the panel";
    host.hover(inside);
    host.drain();
    host.hover(further);
    host.drain();
    EXPECT_EQ(*heard, std::vector<bool>{true}) << "moving inside is no new coming";
    // Out to the side gives false, in again gives true, and leaving the window gives the last
    // false.
    host.hover({350, 50});
    host.drain();
    host.hover(inside);
    host.drain();
    host.hoverExit();
    host.drain();
    EXPECT_EQ(*heard, (std::vector<bool>{true, false, true, false})) << "leaving the panel, then the window";
}

TEST(DeclarativePointer, TheInnermostDropTargetTakesAFileAlsoWhereItTakesNoTouches) {
    HeadlessHost host({400, 100}, 1, {});
    std::vector<std::string> outer, inner;
    // Each target records the URL texts of the providers it was given and takes the drop
    // only when it got some.
    auto recorder = [](std::vector<std::string>& into) {
        // The closure refers to the vector itself, not to the recorder's parameter, so it stays
        // valid after recorder() has returned, for as long as the test's vectors live.
        return [&into](const std::vector<std::shared_ptr<NSItemProvider>>& providers) {
            for (auto& provider : providers)
                provider->loadDataRepresentation(kFileURLTypeIdentifier,
                                                 [&into](std::optional<Data> data, std::optional<NSError>) {
                                                     if (!data) return;
                                                     std::string text(data->bytes().begin(), data->bytes().end());
                                                     // The text is handed to the main queue, so the
                                                     // vectors are changed on the main thread wherever
                                                     // the loading completes.
                                                     DispatchQueue::main()->async([&into, text] { into.push_back(text); });
                                                 });
            // Answers before the data has come, so a drop can be reported as taken while its texts
            // are still on their way.
            return !providers.empty();
        };
    };
    AnyView target = onDrop(Color(UIColor::clear()).frame(100, 100).allowsHitTesting(false),
                            {kFileURLTypeIdentifier}, recorder(inner));
    // The 300-point row is centred in 400, so the outer target spans 50...350 and the inner one
    // 50...150. That puts x = 100 on both, 300 on the outer only and 390 on neither.
    auto root = show(host, onDrop(HStack({target, Spacer()}, VerticalAlignment::center, 0).frame(300, 100),
                                  {kFileURLTypeIdentifier}, recorder(outer)));
    EXPECT_TRUE(host.dropFile({100, 50}, "/films/a.mkv")) << "on the inner target";
    EXPECT_TRUE(host.dropFiles({300, 50}, {"/films/b.srt", "/films/c.srt"})) << "on the outer one only";
    EXPECT_FALSE(host.dropFile({390, 50}, "/films/d.mkv")) << "beside both";
    auto text = std::make_shared<NSItemProvider>();
    text->registerDataRepresentation("public.utf8-plain-text", Data(std::string_view("a.mkv")));
    EXPECT_FALSE(host.drop({100, 50}, {text})) << "the target is given only the items of its types";
    // Spins the main loop until the one inner and two outer texts have arrived. The refused drops
    // add nothing to the count.
    ASSERT_TRUE(MainLoop::runUntil([&] { return inner.size() + outer.size() == 3; }, 60));
    EXPECT_EQ(inner, std::vector<std::string>{"file:///films/a.mkv"});
    EXPECT_EQ(outer, (std::vector<std::string>{"file:///films/b.srt", "file:///films/c.srt"}));
}

} // namespace
