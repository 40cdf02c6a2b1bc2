// Declarative trees in the headless host: state by identity, selective re-evaluation, life
// cycle, tasks, input and layout.
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/ViewNode.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Declarative/tests/HostedTree.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

namespace {

// Every label text in the tree, in drawing order.
void collectTexts(UIView& view, std::vector<std::string>& out) {
    // The view comes before its subviews, so labels are listed from the outside in and siblings in
    // order. Tests index into this list, and a label with an empty text still takes a place.
    if (auto* label = dynamic_cast<UILabel*>(&view)) out.push_back(label->text());
    for (auto& sub : view.subviews())
        collectTexts(*sub, out);
}
std::vector<std::string> texts(UIView& view) {
    std::vector<std::string> out;
    collectTexts(view, out);
    return out;
}
// Null when no view has the identifier, which the lazy scroll test uses to show that a row is
// gone.
std::shared_ptr<UIView> find(UIView& root, const std::string& identifier) {
    return root.viewWithIdentifier(identifier);
}

// One map for the whole process, so a test that checks counts clears it first. A name never
// counted reads as 0, because operator[] adds it.
std::map<std::string, int>& evaluations() {
    static std::map<std::string, int> counts;
    return counts;
}

// The equality is what lets a parent run again without running this body: two counters with the
// same name are the same value. The count lives in the view's state and takes no part in the
// comparison.
struct Counter {
    std::string name;
    bool operator==(const Counter&) const = default;
    AnyView body(ViewContext& ctx) const {
        ++evaluations()[name];
        auto count = ctx.state<int>(0);
        // The closure reads the count when tapped, not when drawn. Two taps before a redraw
        // therefore give 2, not 1 twice.
        return Button(Text(name + " " + std::to_string(count.get())), [count] { count.set(count.get() + 1); })
            .accessibilityIdentifier(name);
    }
};

struct Parent {
    AnyView body(ViewContext& ctx) const {
        ++evaluations()["parent"];
        // Never drawn; its write only makes this body run again.
        auto generation = ctx.state<int>(0);
        // Grows from "a" to "aa" and so on, so each tap on "rekey" gives an identity not used
        // before.
        auto identity = ctx.state<std::string>("a");
        return VStack({
            AnyView(Counter{"kept"}),
            AnyView(Counter{"keyed"}).id(identity.get()),
            Button(Text("redraw"), [generation] { generation.set(generation.get() + 1); })
                .accessibilityIdentifier("redraw"),
            Button(Text("rekey"), [identity] { identity.set(identity.get() + "a"); })
                .accessibilityIdentifier("rekey"),
        });
    }
};

TEST(DeclarativeState, KeptAcrossReEvaluationResetByANewIdentity) {
    HeadlessHost host;
    evaluations().clear();
    auto root = show(host, AnyView(Parent{}));
    ASSERT_TRUE(host.tap(*find(*root, "kept")));
    ASSERT_TRUE(host.tap(*find(*root, "kept")));
    ASSERT_TRUE(host.tap(*find(*root, "keyed")));
    host.drain();
    EXPECT_EQ(texts(*root)[0], "kept 2");
    EXPECT_EQ(texts(*root)[1], "keyed 1");

    // The parent's body runs again; equal children keep their views and state untouched.
    int keptBefore = evaluations()["kept"];
    ASSERT_TRUE(host.tap(*find(*root, "redraw")));
    host.drain();
    // Once at the start and once for "redraw". The taps on the children changed their own state
    // and did not run the parent.
    EXPECT_EQ(evaluations()["parent"], 2);
    EXPECT_EQ(evaluations()["kept"], keptBefore);
    EXPECT_EQ(texts(*root)[0], "kept 2");
    EXPECT_EQ(texts(*root)[1], "keyed 1");

    // A new id is a new view: its state starts again, the sibling's does not.
    ASSERT_TRUE(host.tap(*find(*root, "rekey")));
    host.drain();
    EXPECT_EQ(texts(*root)[0], "kept 2");
    // The count of 1 belonged to the identity "a" and went with it.
    EXPECT_EQ(texts(*root)[1], "keyed 0");
}

class Clock : public ObservableObject {
public:
    // Names the members whose changes the object announces to those who observe it as a whole. The
    // members are already constructed when the constructor's body runs.
    Clock() { publishes(time, title); }
    Published<double> time{0};
    Published<std::string> title{"film"};
};

struct TimeText {
    std::shared_ptr<Clock> clock;
    // Compares the pointers, so two values are equal when they share one clock, whatever it shows.
    // New times reach the body through the read, not through this comparison.
    bool operator==(const TimeText&) const = default;
    AnyView body(ViewContext& ctx) const {
        ++evaluations()["time"];
        return Text(std::to_string(int(ctx.read(clock->time))));
    }
};
struct TitleText {
    std::shared_ptr<Clock> clock;
    bool operator==(const TitleText&) const = default;
    AnyView body(ViewContext& ctx) const {
        ++evaluations()["title"];
        return Text(ctx.read(clock->title));
    }
};
struct WholeObject {
    std::shared_ptr<Clock> clock;
    bool operator==(const WholeObject&) const = default;
    AnyView body(ViewContext& ctx) const {
        ++evaluations()["whole"];
        // Ties the body to the whole object, so a change of either member runs it, while the two
        // bodies above depend on the one member they read.
        ctx.observe(clock);
        return Text(clock->title.get() + "@" + std::to_string(int(clock->time.get())));
    }
};

TEST(DeclarativeState, OnlyBodiesThatReadAChangedValueRunAgainOncePerPass) {
    HeadlessHost host;
    evaluations().clear();
    auto clock = std::make_shared<Clock>();
    auto root = show(
        host, HStack({AnyView(TimeText{clock}), AnyView(TitleText{clock}), AnyView(WholeObject{clock})}));
    ASSERT_EQ(evaluations()["time"], 1);

    // Three writes in one turn: one pass, and the body sees the last value (the announcement
    // comes before the write, the pass after it).
    clock->time.set(1);
    clock->time.set(2);
    clock->time.set(3);
    // After this the time and whole-object bodies stand at 2 runs each and the title body still at
    // 1, and the texts show 3, the last of the three writes.
    host.drain();
    EXPECT_EQ(evaluations()["time"], 2);
    EXPECT_EQ(evaluations()["title"], 1);
    EXPECT_EQ(evaluations()["whole"], 2);
    EXPECT_EQ(texts(*root), (std::vector<std::string>{"3", "film", "film@3"}));

    // Assigning the value already drawn redraws nothing (the time line's ticks repeat values).
    clock->title.set("film");
    host.drain();
    EXPECT_EQ(evaluations()["title"], 1);

    clock->title.set("next");
    host.drain();
    EXPECT_EQ(evaluations()["time"], 2);
    EXPECT_EQ(evaluations()["title"], 2);
    EXPECT_EQ(texts(*root), (std::vector<std::string>{"3", "next", "next@3"}));
    // Time ran 2 times, title 2 and the whole object 4: at the start, after the three times, after
    // the repeated "film" and after "next".
    EXPECT_EQ(root->bodyEvaluations(), 8u) << "the whole-object reader runs for every announcement";
}

struct Rows {
    std::shared_ptr<Published<std::vector<std::string>>> items;
    std::shared_ptr<std::vector<std::string>> log;
    AnyView body(ViewContext& ctx) const {
        auto list = ctx.read(*items);
        auto log = this->log;
        // Each string is its own row identity, so the strings in the list must be distinct. A row
        // that moves keeps its state because its string goes with it.
        return VStack({ForEach<std::string>(
            list, [](const std::string& s) { return s; },
            [log](const std::string& s) {
                return AnyView(Counter{s})
                    .onAppear([log, s] { log->push_back("+" + s); })
                    .onDisappear([log, s] { log->push_back("-" + s); });
            })});
    }
};

// Going from x, y, z to z, x moves two rows and drops one. The tapped z must carry its 1 to the
// front.
TEST(DeclarativeState, ForEachRowsKeepTheirStateWhenTheListChanges) {
    HeadlessHost host;
    auto items =
        std::make_shared<Published<std::vector<std::string>>>(std::vector<std::string>{"x", "y", "z"});
    auto log = std::make_shared<std::vector<std::string>>();
    auto root = show(host, AnyView(Rows{items, log}));
    host.drain();
    EXPECT_EQ(*log, (std::vector<std::string>{"+x", "+y", "+z"}));
    ASSERT_TRUE(host.tap(*find(*root, "z")));
    host.drain();
    items->set({"z", "x"});
    host.drain();
    EXPECT_EQ(texts(*root), (std::vector<std::string>{"z 1", "x 0"}));
    EXPECT_EQ(log->back(), "-y");
    // Three appearances and one disappearance. The rows that stayed did not appear a second time
    // although their places changed.
    EXPECT_EQ(log->size(), 4u);
}

struct Watcher {
    std::shared_ptr<Published<int>> value;
    std::shared_ptr<PassthroughSubject<std::string>> events;
    std::shared_ptr<std::vector<std::string>> log;
    AnyView body(ViewContext& ctx) const {
        // Reading the value makes the body run for each new one, which gives onChange its chance
        // to compare.
        int v = ctx.read(*value);
        auto log = this->log;
        // The integer division keeps 5 and 7 at 0 and puts 12 and 13 at 1, so of the values sent
        // only the step from 7 to 12 logs "decade".
        return Text(std::to_string(v))
            .onChange(v / 10, [log] { log->push_back("decade"); })
            .onReceive(*value, std::function<void(const int&)>(
                                   [log](const int& x) { log->push_back(std::to_string(x)); }))
            .onReceive(*events, std::function<void(const std::string&)>(
                                    [log](const std::string& e) { log->push_back(e); }));
    }
};

TEST(DeclarativeEvents, OnChangeOnlyForAChangeOnReceiveFromTheCurrentValue) {
    HeadlessHost host;
    auto value = std::make_shared<Published<int>>(5);
    auto events = std::make_shared<PassthroughSubject<std::string>>();
    auto log = std::make_shared<std::vector<std::string>>();
    auto root = show(host, AnyView(Watcher{value, events, log}));
    // Subscribing delivers the current value at once, before any write.
    EXPECT_EQ(*log, (std::vector<std::string>{"5"}));
    value->set(7);
    host.drain();
    value->set(12);
    host.drain();
    events->send("ping");
    // "12" comes before "decade" because the value is delivered as it is set, while the change is
    // noticed in the pass that follows. "ping" needs no drain.
    EXPECT_EQ(*log, (std::vector<std::string>{"5", "7", "12", "decade", "ping"}));
    // No second subscription after the redraws: one delivery per value.
    log->clear();
    value->set(13);
    EXPECT_EQ(*log, (std::vector<std::string>{"13"}));
}

struct TaskView {
    std::shared_ptr<Published<std::string>> id;
    std::shared_ptr<Published<bool>> shown;
    // Atomic because the task's work may run on another thread than the one the test polls from.
    std::shared_ptr<std::atomic<int>> started, cancelled, finished;
    AnyView body(ViewContext& ctx) const {
        // Hiding the view takes the text and its task out of the tree, which is what cancels the
        // task.
        if (!ctx.read(*shown)) return EmptyView();
        auto started = this->started, cancelled = this->cancelled, finished = this->finished;
        // The id decides the life of the task: a redraw with an equal id leaves it running,
        // another id cancels it and starts a new one.
        return Text("task").task(ctx.read(*id), TaskPriority::utility,
                                 [started, cancelled, finished](const std::shared_ptr<TaskHandle>& task) {
                                     ++*started;
                                     // Long on the manual clock: only a cancel ends it early.
                                     if (!task->sleep(3600))
                                         ++*cancelled;
                                     else
                                         ++*finished;
                                 });
    }
};

// Two tasks start and both are cancelled, the first by the new id and the second by the view going
// away. None may finish.
TEST(DeclarativeTasks, ANewIdRestartsTheTaskAndDisappearingCancelsIt) {
    HeadlessHost host;
    auto id = std::make_shared<Published<std::string>>("one");
    auto shown = std::make_shared<Published<bool>>(true);
    auto started = std::make_shared<std::atomic<int>>(0), cancelled = std::make_shared<std::atomic<int>>(0),
         finished = std::make_shared<std::atomic<int>>(0);
    auto root = show(host, AnyView(TaskView{id, shown, started, cancelled, finished}));
    // The task starts on its own time, so the main loop is run until it has. Without this wait the
    // new id could come before there was a running task to cancel.
    ASSERT_TRUE(MainLoop::runUntil([&] { return *started == 1; }, 30));
    shown->set(true); // same id: the running task goes on
    host.drain();
    id->set("two");
    host.drain();
    // Both counts are awaited together, as the old task's end and the new one's start may come in
    // either order.
    ASSERT_TRUE(MainLoop::runUntil([&] { return *started == 2 && *cancelled == 1; }, 30));
    shown->set(false);
    host.drain();
    ASSERT_TRUE(MainLoop::runUntil([&] { return *cancelled == 2; }, 30));
    EXPECT_EQ(*finished, 0);
    EXPECT_EQ(*started, 2);
}

// The middle layer has a spacer and a text but no gesture, so a tap passes through it. The clear
// square has a gesture of its own, so taps on it stay there, clear or not.
TEST(DeclarativeInput, TapsReachTheViewUnderATransparentLayer) {
    HeadlessHost host;
    int below = 0, doubles = 0;
    auto root = show(host, ZStack({
                               Color(UIColor::black()).onTapGesture([&] { ++below; }),
                               VStack({Spacer(), Text("overlay")}),
                               Color(UIColor::clear())
                                   .frame(80, 80)
                                   .onTapGesture(2, [&] { ++doubles; })
                                   .accessibilityIdentifier("double")
                                   .offset(0, -200),
                           }));
    host.tap({200, 300});
    EXPECT_EQ(below, 1);
    auto target = find(*root, "double");
    ASSERT_TRUE(target);
    host.tap(*target);
    host.tap(*target);
    // The two taps make one double tap, and neither falls through to the black layer, whose count
    // stays at 1.
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(below, 1);
}

struct RecordingStyle final : ButtonStyle {
    // Held by pointer so that makeBody, which is const, can still add to it, one entry for each
    // time the style is asked for a body.
    std::shared_ptr<std::vector<bool>> seen = std::make_shared<std::vector<bool>>();
    AnyView makeBody(const ButtonStyleConfiguration& configuration) const override {
        seen->push_back(configuration.isPressed);
        return configuration.label.opacity(configuration.isPressed ? 0.5 : 1);
    }
};

// A press of 0.3 s gives the button time to be drawn pressed. The style sees the resting state,
// the pressed state and the resting state again.
TEST(DeclarativeInput, ButtonStylesRedrawWhilePressedAndDisabledButtonsDoNotAct) {
    HeadlessHost host;
    auto style = std::make_shared<RecordingStyle>();
    int presses = 0;
    auto enabled = std::make_shared<Published<bool>>(true);
    struct Screen {
        std::shared_ptr<RecordingStyle> style;
        std::shared_ptr<Published<bool>> enabled;
        int* presses;
        AnyView body(ViewContext& ctx) const {
            // Copied to a local so that the closure holds the pointer to the test's counter and
            // not the view value.
            int* p = presses;
            return Button(
                       Text("Go"), [p] { ++*p; }, style)
                .disabled(!ctx.read(*enabled))
                .accessibilityIdentifier("go");
        }
    };
    auto root = show(host, AnyView(Screen{style, enabled, &presses}));
    auto button = find(*root, "go");
    ASSERT_TRUE(button);
    CGPoint centre = button->convert(CGPoint{button->bounds().midX(), button->bounds().midY()}, nullptr);
    host.longPress(centre, 0.3);
    host.drain();
    EXPECT_EQ(presses, 1);
    // Checked before the button is disabled, as that may ask the style for another body.
    EXPECT_EQ(*style->seen, (std::vector<bool>{false, true, false}));
    enabled->set(false);
    host.drain();
    host.tap(*button);
    EXPECT_EQ(presses, 1);
}

// The padding of 10 leaves 380 of the 400 points. The spacer pushes L to 10 and R's right edge to
// 390, and the bar, which may widen without limit, fills all 380.
TEST(DeclarativeLayout, StacksSpacersFramesAndPadding) {
    HeadlessHost host({400, 300}, 1, {});
    auto root =
        show(host, VStack(
                       {
                           HStack({Text("L").accessibilityIdentifier("l"), Spacer(),
                                   Text("R").accessibilityIdentifier("r")}),
                           Color(UIColor::white())
                               .frame(FrameSpec().fixedHeight(20).widthRange(std::nullopt, INFINITY))
                               .accessibilityIdentifier("bar"),
                           Color(UIColor::white()).frame(100, 10).padding(-5).accessibilityIdentifier("neg"),
                       },
                       HorizontalAlignment::center, 0)
                       .padding(10));
    // Frames are given in the root's coordinates, so nested views can be compared with each other.
    // A missing view is reported and stands as an empty rectangle, and the remaining checks still
    // run.
    auto frameOf = [&](const std::string& id) {
        auto v = find(*root, id);
        EXPECT_TRUE(v) << id;
        return v ? v->convert(v->bounds(), root.get()) : CGRect{};
    };
    EXPECT_DOUBLE_EQ(frameOf("l").origin.x, 10);
    EXPECT_DOUBLE_EQ(frameOf("r").origin.x + frameOf("r").size.width, 390);
    EXPECT_DOUBLE_EQ(frameOf("bar").size.width, 380);
    EXPECT_DOUBLE_EQ(frameOf("bar").size.height, 20);
    // Negative padding lets the box reach past its frame.
    EXPECT_DOUBLE_EQ(frameOf("neg").size.width, 90);
    // The padding of -5 applies on each side: 100 - 10 = 90 wide and 10 - 10 = 0 high.
    EXPECT_DOUBLE_EQ(frameOf("neg").size.height, 0);
}

// Content taller than a fixed frame keeps its size and is centred on it, reaching past both
// edges, rather than cut to the frame from its top (a bar's last row fell out of sight).
TEST(DeclarativeLayout, ContentLargerThanAFixedFrameIsCentredOnIt) {
    HeadlessHost host({400, 300}, 1, {});
    auto row = [](const std::string& id) {
        return Color(UIColor::white()).frame(FrameSpec().fixedHeight(30).widthRange(std::nullopt, INFINITY))
            .accessibilityIdentifier(id);
    };
    // The spacer pushes the 60-point box to the bottom of the 300-point window, so it starts at
    // 240. Its three rows need 90.
    auto root = show(host, VStack({Spacer(), VStack({row("a"), row("b"), row("c")}, HorizontalAlignment::center, 0)
                                                 .frame(FrameSpec().fixedHeight(60))
                                                 .accessibilityIdentifier("box")},
                                  HorizontalAlignment::center, 0));
    auto frameOf = [&](const std::string& id) {
        auto v = find(*root, id);
        EXPECT_TRUE(v) << id;
        return v ? v->convert(v->bounds(), root.get()) : CGRect{};
    };
    EXPECT_DOUBLE_EQ(frameOf("box").size.height, 60);
    EXPECT_DOUBLE_EQ(frameOf("box").origin.y, 240);
    // The 30 points too many are shared by both edges: 240 - 15 = 225 for the first row, and 300 +
    // 15 = 315 for the end of the last, which is below the window.
    EXPECT_DOUBLE_EQ(frameOf("a").origin.y, 225);
    EXPECT_DOUBLE_EQ(frameOf("b").origin.y, 255);
    EXPECT_DOUBLE_EQ(frameOf("c").origin.y + frameOf("c").size.height, 315);
}

// Stacks in stacks, alternating axes, each level a row of a label, a spacer and the next level,
// as a settings sheet's sections and rows nest.
AnyView nestedStacks(int depth) {
    // Built from the inside out: odd levels are rows and even ones columns, and each wraps the one
    // before it. A depth of 0 would give the leaf alone.
    AnyView inner = Text("leaf");
    for (int level = 1; level <= depth; ++level) {
        std::vector<AnyView> row{Text("level " + std::to_string(level)), Spacer(), inner.padding(2)};
        inner = level % 2 ? HStack(std::move(row)) : VStack(std::move(row));
    }
    return inner;
}

TEST(DeclarativeLayout, MeasuringWorkGrowsLinearlyWithNestingDepth) {
    HeadlessHost host({400, 800}, 1, {});
    std::vector<uint64_t> perPass;
    for (int depth = 1; depth <= 8; ++depth) {
        auto root = show(host, nestedStacks(depth));
        // The counter runs on over the root's life, so the work of one pass is the difference
        // around it. The first layout, done by show(), is left out this way.
        uint64_t before = root->sizeEvaluations();
        // Without this the tree would already be laid out, and the next call would have nothing to
        // measure.
        root->setNeedsLayout();
        root->layoutIfNeeded();
        perPass.push_back(root->sizeEvaluations() - before);
        // Sizes known from earlier in the pass are the ones worked out afresh: the root's box
        // has the size an unshared measurement (outside any pass) gives.
        CGSize fresh = root->rootNode()->measure(root->bounds().size);
        EXPECT_EQ(root->rootNode()->box()->bounds().size, fresh) << "depth " << depth;
        // Taken out of the window so that the next depth is measured with no other tree beside it.
        root->removeFromSuperview();
    }
    // A level asks its children for a few more distinct proposals than the level below, so the
    // work it adds is bounded by its depth: when every stack measured each child afresh for each
    // size asked of it, each level tripled the work (65 569 sizes at depth 8 against 17 at 1).
    uint64_t step = perPass[1] - perPass[0];
    // Index 2 is depth 3 and may add at most 3 steps, index 7 is depth 8 and may add at most 8.
    // Work that tripled with each level would soon break this bound.
    for (size_t i = 2; i < perPass.size(); ++i)
        EXPECT_LE(perPass[i] - perPass[i - 1], (i + 1) * step) << "depth " << i + 1 << ": " << perPass[i];
    EXPECT_LE(perPass.back(), 32 * perPass.front()) << "depth 8";
}

struct SizeClassText {
    AnyView body(ViewContext& ctx) const {
        ++evaluations()["sizeClass"];
        // Taken from the environment, so the text follows the window's width through the size
        // class and not through any value the view holds.
        bool regular = ctx.environment().horizontalSizeClass == UIUserInterfaceSizeClass::regular;
        return Text(regular ? "regular" : "compact");
    }
};

TEST(DeclarativeEnvironment, SizeClassFollowsTheWindowWidth) {
    HeadlessHost host(UIUserInterfaceIdiom::pad, {1280, 800});
    evaluations().clear();
    // The added environment value is one this body does not read; the size class must still get
    // through.
    auto root = show(host, AnyView(SizeClassText{}).environment("unused", 1));
    EXPECT_EQ(texts(*root), std::vector<std::string>{"regular"});
    // One point under the width at which the class changes: 699 is compact, and 700 below is
    // regular again. The root does not take the new size by itself, so the test sets its frame
    // after each resize.
    host.resize({699, 800});
    root->setFrame(host.window()->bounds());
    root->layoutIfNeeded();
    host.drain();
    EXPECT_EQ(texts(*root), std::vector<std::string>{"compact"});
    host.resize({700, 800});
    root->setFrame(host.window()->bounds());
    root->layoutIfNeeded();
    host.drain();
    EXPECT_EQ(texts(*root), std::vector<std::string>{"regular"});
}

struct NeedsObject {
    // The object is found by its type. The body must run under a view that was given a Clock, or
    // it stops the program.
    AnyView body(ViewContext& ctx) const { return Text(ctx.environmentObject<Clock>()->title.get()); }
};

TEST(DeclarativeEnvironment, EnvironmentObjectsReachDescendantsAndAMissingOneStops) {
    HeadlessHost host;
    auto clock = std::make_shared<Clock>();
    auto root = show(host, VStack({AnyView(NeedsObject{})}).environmentObject(clock));
    clock->title.set("seen");
    host.drain();
    EXPECT_EQ(texts(*root), std::vector<std::string>{"seen"});
    // The statement runs in a child process, so its end does not take the test down with it.
    // Making the host is already enough to run the body, and the pattern leaves room for a
    // namespace before the type's name.
    EXPECT_DEATH(HostingView::make(AnyView(NeedsObject{})), "No ObservableObject of type .*Clock");
}

// Each call leaves a line in the log, so the log shows the order in which the bridge uses the
// object. The coordinator travels as an untyped pointer and must be cast back to the int it was
// made as; the 42 in the log proves the same one comes back.
struct Probe final : UIViewRepresentable {
    std::shared_ptr<std::vector<std::string>> log;
    int value = 0;
    std::shared_ptr<void> makeCoordinator() const override {
        log->push_back("coordinator");
        return std::make_shared<int>(42);
    }
    std::shared_ptr<UIView> makeUIView(Context& context) const override {
        log->push_back("make " + std::to_string(*std::static_pointer_cast<int>(context.coordinator)));
        return UIView::make();
    }
    void updateUIView(UIView&, Context&) const override { log->push_back("update " + std::to_string(value)); }
    void dismantleUIView(UIView&, const std::shared_ptr<void>& coordinator) const override {
        log->push_back("dismantle " + std::to_string(*std::static_pointer_cast<int>(coordinator)));
    }
};

// Every run of the body creates a new Probe, yet the view and coordinator are made once and later
// probes only update them. The value 0 swaps in an empty view, which dismantles the old one.
TEST(DeclarativeBridge, RepresentableMadeOnceUpdatedEachPassDismantledOnRemoval) {
    HeadlessHost host;
    auto log = std::make_shared<std::vector<std::string>>();
    auto value = std::make_shared<Published<int>>(1);
    struct Screen {
        std::shared_ptr<std::vector<std::string>> log;
        std::shared_ptr<Published<int>> value;
        AnyView body(ViewContext& ctx) const {
            int v = ctx.read(*value);
            if (v == 0) return EmptyView();
            auto probe = std::make_shared<Probe>();
            probe->log = log;
            probe->value = v;
            return Representable(probe);
        }
    };
    auto root = show(host, AnyView(Screen{log, value}));
    value->set(2);
    host.drain();
    value->set(0);
    host.drain();
    EXPECT_EQ(*log,
              (std::vector<std::string>{"coordinator", "make 42", "update 1", "update 2", "dismantle 42"}));
}

} // namespace

// Lazy rows, the scroll proxy, a root of another type, and cancellation hooks.
#include "Platform/Declarative/LazyScroll.h"
#include "Platform/UIKit/UIScrollView.h"

namespace {

struct CountingRoot {
    AnyView body(ViewContext& context) const {
        auto count = context.state(0);
        return Button(Text("taps " + std::to_string(count.get())), [count] { count.set(count.get() + 1); })
            .accessibilityIdentifier("counter");
    }
};
// A second root type, needed only to stand between two uses of the counting one.
struct OtherRoot {
    AnyView body(ViewContext&) const { return Text("other"); }
};

// A row of `count` items 100 wide, 10 apart, 16 in from the ends.
LazyHStackLayout rowOfItems(int count, const std::shared_ptr<ScrollViewProxy>& proxy) {
    LazyHStackLayout layout;
    layout.count = count;
    layout.itemWidth = 100;
    layout.spacing = 10;
    layout.horizontalPadding = 16;
    layout.proxy = proxy;
    return layout;
}

// With 5000 items, the test fails if rows are made for the whole strip: starting at 2500, only
// indices between 2400 and 2600 may be asked for.
TEST(LazyScroll, OnlyRowsNearTheViewAreMadeAndTheProxyCentresAnItem) {
    HeadlessHost host;
    auto proxy = std::make_shared<ScrollViewProxy>();
    std::set<int> made;
    LazyHStackLayout layout = rowOfItems(5000, proxy);
    layout.initialIndex = 2500;
    layout.item = [&made](int i) {
        made.insert(i);
        return Text(std::to_string(i)).frame(100, 60).accessibilityIdentifier("row" + std::to_string(i));
    };
    auto view = show(host, LazyHScrollView(layout).accessibilityIdentifier("strip"));
    view->layoutIfNeeded();
    ASSERT_FALSE(made.empty());
    EXPECT_GT(*made.begin(), 2400) << "the start of the row is never made";
    EXPECT_LT(*made.rbegin(), 2600);
    // The centre is in window coordinates. A row that does not exist gives a place far off, so a
    // comparison with the window's middle fails instead of reading a null view.
    auto centreOf = [&](int i) {
        auto row = find(*view, "row" + std::to_string(i));
        return row ? row->convert(CGPoint{row->bounds().midX(), 0}, nullptr).x : -1e9;
    };
    EXPECT_NEAR(centreOf(2500), host.window()->bounds().midX(), 0.5);

    // The 0.5 asks for the item's centre at the middle of the view. The update and layout after it
    // make the rows at the new place and drop the old ones.
    proxy->scrollTo(10, 0.5);
    view->update();
    view->layoutIfNeeded();
    EXPECT_NEAR(centreOf(10), host.window()->bounds().midX(), 0.5);
    EXPECT_EQ(find(*view, "row2500"), nullptr) << "rows far away are gone";
    // Item 0 has its centre at 16 + 50 = 66, so centring it would take an offset below zero; the
    // scroll stops at the start instead.
    proxy->scrollTo(0, 0.5);
    view->update();
    view->layoutIfNeeded();
    auto strip = std::dynamic_pointer_cast<UIScrollView>(find(*view, "strip")->subviews()[0]);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->contentOffset().x, 0) << "clamped at the start";
    // Two margins of 16, 5000 items and the 4999 gaps between them make 550 022. The full length
    // is known although few rows exist.
    EXPECT_DOUBLE_EQ(strip->contentSize().width, 2 * 16 + 5000 * 100 + 4999 * 10);
}

TEST(LazyScroll, AScrollInsideWithAnimationMovesOnTheClockAndAPlainOneJumps) {
    HeadlessHost host({400, 200}, 1, {});
    auto proxy = std::make_shared<ScrollViewProxy>();
    LazyHStackLayout layout = rowOfItems(50, proxy);
    layout.item = [](int i) {
        return Text(std::to_string(i)).frame(100, 60).accessibilityIdentifier("row" + std::to_string(i));
    };
    auto view = show(host, LazyHScrollView(layout).accessibilityIdentifier("strip"));
    auto strip = std::dynamic_pointer_cast<UIScrollView>(find(*view, "strip")->subviews()[0]);
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->contentOffset().x, 0);
    // Reads the layer's presentation, which shows what is drawn at this moment, while
    // contentOffset already holds the place the scroll will end at.
    auto drawnOffset = [&] { return strip->layer().presentation().bounds.origin.x; };
    // Item 20 centred: its centre (16 + 20 * 110 + 50) at the middle of 400 points.
    const double target = 16 + 20 * 110 + 50 - 200;

    withAnimation(Animation::linear(0.4), [&] { proxy->scrollTo(20, 0.5); });
    EXPECT_DOUBLE_EQ(strip->contentOffset().x, target) << "the offset is final at once";
    view->update();
    view->layoutIfNeeded();
    EXPECT_TRUE(find(*view, "row20")) << "the items at the new place are made at once";
    EXPECT_NEAR(drawnOffset(), 0, 1);
    host.advance(0.2);
    // Half of the 0.4 s has passed, and a linear curve is then half way: 1033 of the 2066 points.
    EXPECT_NEAR(drawnOffset(), target / 2, 5);
    // Comes to 0.45 s in all, past the end of the animation, so the drawn offset is exactly the
    // target.
    host.advance(0.25);
    EXPECT_DOUBLE_EQ(drawnOffset(), target);

    proxy->scrollTo(5, 0.5);
    // Works out to 416, reached without advancing the clock.
    EXPECT_DOUBLE_EQ(drawnOffset(), 16 + 5 * 110 + 50 - 200) << "outside withAnimation it jumps";
}

TEST(HostingRoot, ARootOfAnotherTypeStartsWithFreshState) {
    HeadlessHost host;
    auto view = show(host, CountingRoot());
    ASSERT_TRUE(host.tap(*find(*view, "counter")));
    view->update();
    EXPECT_EQ(texts(*view), std::vector<std::string>{"taps 1"});
    // A root of the same type takes the place of the old one and finds its count still there.
    view->setRootView(CountingRoot());
    EXPECT_EQ(texts(*view), std::vector<std::string>{"taps 1"}) << "the same root keeps its state";
    view->setRootView(OtherRoot());
    // The other root came in between and dropped the state, even though it was never laid out, so
    // the count starts at 0.
    view->setRootView(CountingRoot());
    view->layoutIfNeeded();
    EXPECT_EQ(texts(*view), std::vector<std::string>{"taps 0"});
}

TEST(TaskHandleCancel, TheHookRunsOnceAtCancelOrAtOnceWhenAlreadyCancelled) {
    TaskHandle running;
    int calls = 0;
    running.onCancel([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    running.cancel();
    // The second cancel finds the handle already cancelled and must not run the hook again.
    running.cancel();
    EXPECT_EQ(calls, 1);
    int late = 0;
    // The handle is already cancelled, so there is no later moment to wait for and the hook runs
    // inside this call.
    running.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1);
}

} // namespace
