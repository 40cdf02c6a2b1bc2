// Animated changes of declarative trees on the manual clock (withAnimation, value-keyed
// animations, transitions in and out), geometry readers, preferences and masks.
#include "Platform/Declarative/GeometryReader.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/ViewNode.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Declarative/tests/HostedTree.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Draining lets the pass queued by earlier state writes run, and the layout after it gives the
// views their final frames. The clock is not advanced, so an animation that has just begun is
// still at its starting value when this returns.
void settle(HeadlessHost& host, const std::shared_ptr<HostingView>& view) {
    host.drain();
    view->layoutIfNeeded();
}

// Reads the layer's presentation, which is what is drawn at the current clock time, while
// `bounds()` and `center()` on the view already hold the final values. An id that is not in the
// tree fails the expectation and yields a default presentation, so the test goes on without
// dereferencing null.
CALayer::Presentation onScreen(const std::shared_ptr<HostingView>& root, const std::string& id) {
    auto view = root->viewWithIdentifier(id);
    EXPECT_TRUE(view) << id;
    return view ? view->layer().presentation() : CALayer::Presentation{};
}

// A box whose width follows a published value.
struct WidthBox {
    std::string name;
    std::shared_ptr<Published<double>> width;
    AnyView body(ViewContext& ctx) const {
        // Reading the value through the context ties this body to it, so each box in a test can be
        // driven through its own `Published`.
        return Color(UIColor::white()).frame(ctx.read(*width), 40).accessibilityIdentifier(name);
    }
};

TEST(DeclarativeAnimation, WithAnimationAnimatesOnlyTheViewsWhoseStateItWrote) {
    HeadlessHost host({400, 300}, 1, {});
    auto animated = std::make_shared<Published<double>>(100.0);
    auto plain = std::make_shared<Published<double>>(100.0);
    auto root = show(host, VStack({AnyView(WidthBox{"animated", animated}), AnyView(WidthBox{"plain", plain})}));
    withAnimation(Animation::linear(0.4), [&] { animated->set(300); });
    plain->set(300); // the same pass, outside the block
    settle(host, root);
    // The model width has to be checked before the clock moves: it is 300 already, while the drawn
    // width on the next line is still about 100.
    EXPECT_DOUBLE_EQ(root->viewWithIdentifier("animated")->bounds().size.width, 300) << "the model is final at once";
    EXPECT_NEAR(onScreen(root, "animated").bounds.size.width, 100, 1);
    EXPECT_DOUBLE_EQ(onScreen(root, "plain").bounds.size.width, 300);
    host.advance(0.2);
    EXPECT_NEAR(onScreen(root, "animated").bounds.size.width, 200, 3);
    host.advance(0.25);
    EXPECT_DOUBLE_EQ(onScreen(root, "animated").bounds.size.width, 300);
    // A later pass without an animation moves at once, though the block's state is the same.
    animated->set(150);
    settle(host, root);
    EXPECT_DOUBLE_EQ(onScreen(root, "animated").bounds.size.width, 150);
}

// A panel that comes and goes above a fixed bar, with or without a value-keyed animation.
struct Drawer {
    // The test keeps a second handle to this flag and opens or closes the drawer by writing to it.
    std::shared_ptr<Published<bool>> open;
    bool animated = true;
    AnyView body(ViewContext& ctx) const {
        bool isOpen = ctx.read(*open);
        std::vector<AnyView> rows;
        if (isOpen)
            rows.push_back(Color(UIColor::white())
                               .frame(100, 50)
                               .transition(AnyTransition::move(Edge::bottom))
                               .id("panel")
                               .accessibilityIdentifier("panel"));
        // The bar is the first row when closed and the second when open. Its explicit id ties the
        // two together, so its move can be drawn as one view gliding.
        rows.push_back(Color(UIColor::white()).frame(100, 50).id("bar").accessibilityIdentifier("bar"));
        // With zero spacing, the 50-point panel is the whole of the bar's shift, which the test
        // relies on.
        AnyView stack = VStack(std::move(rows), HorizontalAlignment::center, 0);
        // The animation is keyed to `isOpen`, so it takes effect in a pass where that value
        // differs from the last one. The writes in the test need no `withAnimation` block.
        return animated ? stack.animation(Animation::linear(0.4), isOpen) : stack;
    }
};

// Runs the same open and close twice, first with the keyed animation and then without it. The
// plain run must reach the same end places with no transition in between.
TEST(DeclarativeAnimation, TransitionsPlayInAndOutOnlyInAnAnimatedChange) {
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        HeadlessHost host({400, 300}, 1, {});
        auto open = std::make_shared<Published<bool>>(false);
        auto root = show(host, AnyView(Drawer{open, animated}));
        double barBefore = onScreen(root, "bar").position.y;

        open->set(true);
        settle(host, root);
        ASSERT_TRUE(root->viewWithIdentifier("panel"));
        // Taken from the model, which holds the final place as soon as the pass is done, so it can
        // serve as the target while the drawn bar is still at `barBefore`.
        double barAfter = root->viewWithIdentifier("bar")->center().y;
        EXPECT_NEAR(barAfter - barBefore, 50, 1e-6) << "the bar sits below the panel";
        if (!animated) {
            EXPECT_DOUBLE_EQ(onScreen(root, "panel").transform.ty, 0);
        }
        if (animated) {
            // Entering: from one own height below its place; the bar glides down.
            EXPECT_NEAR(onScreen(root, "panel").transform.ty, 50, 1);
            EXPECT_NEAR(onScreen(root, "bar").position.y, barBefore, 1);
            host.advance(0.2);
            // Half of the linear 0.4 s has passed, so the panel's offset has fallen from 50 to 25
            // and the bar is midway between its two places.
            EXPECT_NEAR(onScreen(root, "panel").transform.ty, 25, 3);
            EXPECT_NEAR(onScreen(root, "bar").position.y, (barBefore + barAfter) / 2, 3);
        }
        // Long enough to finish in either run: the animated one is then at 0.65 s, past its 0.4 s.
        host.advance(0.45);
        EXPECT_DOUBLE_EQ(onScreen(root, "panel").transform.ty, 0);
        EXPECT_DOUBLE_EQ(onScreen(root, "bar").position.y, barAfter);

        open->set(false);
        settle(host, root);
        // In the plain run this is null, as the panel leaves in the same pass. In the animated run
        // the pointer is held so that the outgoing view can be inspected while it slides.
        auto leaving = root->viewWithIdentifier("panel");
        if (animated) {
            // The box stays while it slides out, and takes no touches meanwhile.
            ASSERT_TRUE(leaving);
            EXPECT_FALSE(leaving->isUserInteractionEnabled());
            host.advance(0.2);
            EXPECT_NEAR(leaving->layer().presentation().transform.ty, 25, 3);
            // This brings the exit to 0.5 s, past the 0.4 s it lasts, and the view must then be
            // gone from the tree.
            host.advance(0.3);
        }
        // Checked for both runs: the plain one gets here without the clock having moved since the
        // close.
        EXPECT_EQ(root->viewWithIdentifier("panel"), nullptr);
        EXPECT_DOUBLE_EQ(onScreen(root, "bar").position.y, barBefore);
    }
}

// The body is redrawn in the middle of a repeating animation. The sweep must neither stop nor
// start over from the time of the redraw.
TEST(DeclarativeAnimation, ARepeatingAnimationKeepsRunningThroughLaterPasses) {
    HeadlessHost host({400, 300}, 1, {});
    auto ticks = std::make_shared<Published<int>>(0);
    struct Sweep {
        std::shared_ptr<Published<int>> ticks;
        AnyView body(ViewContext& ctx) const {
            // The phase goes from 0 to 1 once, when the dot appears. Later passes see the same
            // final value of 1, so they bring no new change to animate, and the running animation
            // has to survive them by itself.
            auto phase = ctx.state<double>(0);
            // Reading the tick makes a write to it rerun this body, though the dot does not depend
            // on it.
            int tick = ctx.read(*ticks);
            return VStack({Text(std::to_string(tick)).frame(60, 20),
                           Color(UIColor::white())
                               .frame(20, 20)
                               .offset(phase.get() * 100, 0)
                               .onAppear([phase] {
                                   withAnimation(Animation::linear(1).repeatForever(false),
                                                 [phase] { phase.set(1); });
                               })
                               .accessibilityIdentifier("dot")});
        }
    };
    auto root = show(host, AnyView(Sweep{ticks}));
    settle(host, root);
    double start = onScreen(root, "dot").position.x;
    host.advance(0.5);
    // One sweep covers 100 points in 1 s, so 0.5 s gives 50.
    EXPECT_NEAR(onScreen(root, "dot").position.x, start + 50, 3);
    // An unrelated change redraws the body; the sweep goes on, restarting from the left.
    ticks->set(1);
    settle(host, root);
    host.advance(0.6);
    // The total is now 1.1 s, which is 0.1 s into the second sweep, or 10 points. A sweep begun
    // afresh at the redraw would stand at 60, and a stopped one at 100.
    EXPECT_NEAR(onScreen(root, "dot").position.x, start + 10, 3);
    EXPECT_TRUE(root->viewWithIdentifier("dot")->layer().animation("position"));
}

// The reader's closure is run again when the size changes, but its content must stay the same
// view, which the count of appearances shows.
TEST(DeclarativeGeometry, ReaderContentFollowsTheSizeItIsGiven) {
    HeadlessHost host({400, 300}, 1, {});
    int appeared = 0;
    auto root = show(host, GeometryReader([&appeared](CGSize size) {
                                return Text(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)))
                                    .onAppear([&appeared] { ++appeared; })
                                    .accessibilityIdentifier("size");
                            }));
    settle(host, root);
    // The identifier belongs to a box around the label, so the text is sought among the box's
    // direct subviews. Without a label there the result is an empty string, which fails the
    // comparisons below.
    auto label = [&] {
        auto box = root->viewWithIdentifier("size");
        for (auto& sub : box->subviews())
            if (auto* l = dynamic_cast<UILabel*>(sub.get())) return l->text();
        return std::string();
    };
    EXPECT_EQ(label(), "400x300");
    // Converting the origin to a null view gives window coordinates, so this shows that the
    // content starts at the corner and is not centred.
    EXPECT_EQ(root->viewWithIdentifier("size")->convert(CGPoint{}, nullptr), (CGPoint{0, 0})) << "top leading";
    host.resize({600, 200});
    // The reader is offered the root's size, so the root has to take the new window bounds before
    // the pass.
    root->setFrame(host.window()->bounds());
    settle(host, root);
    EXPECT_EQ(label(), "600x200");
    EXPECT_EQ(appeared, 1) << "the same content view, updated";
}

// Adds up the values of sibling views, so the total shows which of them were counted.
struct TotalKey {
    using Value = int;
    static int defaultValue() { return 0; }
    static void reduce(int& value, int next) { value += next; }
};
// The later value replaces the earlier one, which suits a size reported by a single view.
struct LastSizeKey {
    using Value = CGSize;
    static CGSize defaultValue() { return {0, 0}; }
    static void reduce(CGSize& value, CGSize next) { value = next; }
};

// The first total is 1 + 2 + 3 from the rows plus 10 from the nested stack, 16 in all. After the
// rows become just 5 it is 5 + 10 = 15.
TEST(DeclarativePreferences, ValuesCombineUpTheTreeAndHandlersHearOnlyChanges) {
    HeadlessHost host({400, 300}, 1, {});
    auto values = std::make_shared<Published<std::vector<int>>>(std::vector<int>{1, 2, 3});
    auto redraw = std::make_shared<Published<int>>(0);
    std::vector<int> totals;
    std::vector<CGSize> sizes;
    struct Rows {
        std::shared_ptr<Published<std::vector<int>>> values;
        std::shared_ptr<Published<int>> redraw;
        std::vector<int>* totals;
        std::vector<CGSize>* sizes;
        AnyView body(ViewContext& ctx) const {
            // The value itself is not used. Reading it lets the test rerun the body with the same
            // preferences, to show that the handlers stay silent.
            ctx.read(*redraw);
            std::vector<AnyView> rows;
            for (int v : ctx.read(*values))
                rows.push_back(Text(std::to_string(v)).preference<TotalKey>(v));
            // A view's own value stands for its subtree's: the nested 100 is not counted.
            rows.push_back(VStack({Text("x").preference<TotalKey>(100)}).preference<TotalKey>(10));
            // This preference is set from inside a reader, so its value depends on the size that
            // layout hands to the content.
            rows.push_back(GeometryReader([](CGSize size) { return Color(UIColor::clear()).preference<LastSizeKey>(size); })
                               .frame(120, 30));
            // The handlers capture copies of the pointers and not `this`, so they do not depend on
            // this `Rows` value staying alive. The vectors themselves belong to the test.
            auto* t = totals;
            auto* s = sizes;
            return VStack(std::move(rows))
                .onPreferenceChange<TotalKey>([t](const int& total) { t->push_back(total); })
                .onPreferenceChange<LastSizeKey>([s](const CGSize& size) { s->push_back(size); });
        }
    };
    auto root = show(host, AnyView(Rows{values, redraw, &totals, &sizes}));
    settle(host, root);
    EXPECT_EQ(totals, (std::vector<int>{16}));
    ASSERT_FALSE(sizes.empty());
    // More than one report may come before the size is final, so the last one is compared and the
    // count is noted for the check after the redraw.
    EXPECT_EQ(sizes.back(), (CGSize{120, 30})) << "sizes are known after layout";
    size_t sizeReports = sizes.size();
    redraw->set(1);
    settle(host, root);
    EXPECT_EQ(totals, (std::vector<int>{16})) << "an unchanged value is not reported again";
    EXPECT_EQ(sizes.size(), sizeReports);
    values->set({5});
    settle(host, root);
    EXPECT_EQ(totals, (std::vector<int>{16, 15}));
}

// The red square covers x from 0 to 100 and the 50-point mask is centred on it, leaving 25 to 75
// drawn. The samples at 10, 50 and 90 fall left of, inside and right of that band.
TEST(DeclarativeMask, OnlyWhereTheMaskHasInkIsTheViewDrawn) {
    HeadlessHost host({200, 100}, 1, {});
    // On black, a masked-out pixel has no red of its own, so the red channel alone tells drawn
    // from hidden.
    host.window()->setBackgroundColor(UIColor::black());
    auto root = show(host, ZStack({Color(UIColor(1, 0, 0, 1))
                                       .frame(100, 100)
                                       .mask(Color(UIColor::white()).frame(50, 100))})
                               .frame(200, 100, Alignment::leading()));
    settle(host, root);
    auto shot = host.snapshot();
    ASSERT_TRUE(shot);
    auto outside = shot->pixel(10, 50), inside = shot->pixel(50, 50), beyond = shot->pixel(90, 50);
    ASSERT_TRUE(outside && inside && beyond);
    EXPECT_LT(outside->red, 0.1) << "left of the centred mask";
    EXPECT_GT(inside->red, 0.9);
    EXPECT_LT(beyond->red, 0.1) << "right of the centred mask";
}

// A bar whose width follows a published value, under transaction edits of its own and of an
// ancestor.
struct TransactedBar {
    std::shared_ptr<Published<double>> width;
    // An empty function means no edit, and the body then leaves out that modifier altogether.
    std::function<void(Transaction&)> outer, inner;
    AnyView body(ViewContext& ctx) const {
        AnyView bar = Color(UIColor::white()).frame(ctx.read(*width), 20).accessibilityIdentifier("bar");
        // The inner edit is put on the bar and the outer one on the stack around it, so a change
        // passes the outer edit before the inner one.
        if (inner) bar = bar.transaction(inner);
        AnyView column = VStack({bar});
        return outer ? column.transaction(outer) : column;
    }
};

// Each case changes the width from 100 to 300 and is judged 0.2 s later: 200 means that the linear
// 0.4 s animation ran, 300 that the width jumped.
TEST(DeclarativeTransaction, EditsDecideHowTheChangesBelowThemRun) {
    auto set = [](Transaction& t) {
        // The edit looks at the flag first, so a disabling edit from an ancestor wins over it.
        if (!t.disablesAnimations) t.animation = Animation::linear(0.4);
    };
    auto clear = [](Transaction& t) { t.animation.reset(); };
    // Sets the flag and leaves the animation in place; the last case shows that the flag alone
    // keeps a `withAnimation` change from animating.
    auto disable = [](Transaction& t) { t.disablesAnimations = true; };
    struct Case {
        const char* name;
        std::function<void(Transaction&)> outer, inner;
        bool inWithAnimation;
        double halfway; // the drawn width 0.2 s after a change from 100 to 300
    };
    const std::vector<Case> cases{
        {"no edit, plain change", nullptr, nullptr, false, 300},
        {"no edit, withAnimation", nullptr, nullptr, true, 200},
        {"an animation set where none was asked", nullptr, set, false, 200},
        {"an animation cleared inside withAnimation", nullptr, clear, true, 300},
        {"disabled above: the edit below keeps out", disable, set, false, 300},
        {"disabled above a withAnimation change", disable, nullptr, true, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host({400, 300}, 1, {});
        auto width = std::make_shared<Published<double>>(100.0);
        auto root = show(host, AnyView(TransactedBar{width, c.outer, c.inner}));
        if (c.inWithAnimation)
            withAnimation(Animation::linear(0.4), [&] { width->set(300); });
        else
            width->set(300);
        settle(host, root);
        EXPECT_DOUBLE_EQ(root->viewWithIdentifier("bar")->bounds().size.width, 300);
        host.advance(0.2);
        EXPECT_NEAR(onScreen(root, "bar").bounds.size.width, c.halfway, 3);
        host.advance(0.25);
        // At 0.45 s every case has to end at the same width, animated or not.
        EXPECT_DOUBLE_EQ(onScreen(root, "bar").bounds.size.width, 300);
    }
}

TEST(DeclarativeColorFilters, InvertAndLuminanceToAlphaActOnTheFlattenedView) {
    struct Case {
        const char* name;
        AnyView view;
        // The colour after blending with the window, not the filter's own output. Half-clear blue
        // inverts to half-clear yellow, and over white its blue channel becomes 0 × 0.5 + 1 × 0.5
        // = 0.5.
        UIColor expected; // at the centre, over a white window
    };
    auto half = UIColor(0.5, 0.5, 0.5, 1);
    // Luminance becomes the alpha of black: white gives opaque black, black gives nothing and lets
    // the white window show, and grey gives black at half alpha, seen as 0.5.
    const std::vector<Case> cases{
        {"red inverted is cyan", Color(UIColor(1, 0, 0, 1)).colorInvert(), UIColor(0, 1, 1, 1)},
        {"half-clear blue inverted keeps its alpha", Color(UIColor(0, 0, 1, 0.5)).colorInvert(), UIColor(1, 1, 0.5, 1)},
        {"white to alpha is opaque black", Color(UIColor::white()).luminanceToAlpha(), UIColor(0, 0, 0, 1)},
        {"black to alpha is clear", Color(UIColor::black()).luminanceToAlpha(), UIColor(1, 1, 1, 1)},
        {"grey to alpha is half black", Color(half).luminanceToAlpha(), UIColor(0.5, 0.5, 0.5, 1)},
        {"the filters see the subtree as one picture",
         ZStack({Color(UIColor::white()), Color(UIColor::black()).frame(20, 20)}).colorInvert().luminanceToAlpha(),
         UIColor(0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost host({100, 100}, 1, {});
        host.window()->setBackgroundColor(UIColor::white());
        auto root = show(host, c.view.frame(100, 100));
        settle(host, root);
        auto shot = host.snapshot();
        ASSERT_TRUE(shot);
        // The centre lies inside the 20-point black square of the last case. Inverted it is white,
        // and so opaque black after the second filter.
        auto px = shot->pixel(50, 50);
        ASSERT_TRUE(px);
        EXPECT_NEAR(px->red, c.expected.red, 0.03);
        EXPECT_NEAR(px->green, c.expected.green, 0.03);
        EXPECT_NEAR(px->blue, c.expected.blue, 0.03);
    }
}

TEST(DeclarativeColorFilters, AWhiteCardWithBlackInkMasksToTheInk) {
    HeadlessHost host({200, 100}, 1, {});
    host.window()->setBackgroundColor(UIColor::black());
    // Inverting turns the black ink white and the card black. Luminance to alpha then makes the
    // ink opaque and the card clear, which is what a mask needs.
    AnyView ink = ZStack({Color(UIColor::white()), Color(UIColor::black()).frame(50, 100)}).colorInvert().luminanceToAlpha();
    auto root = show(host, ZStack({Color(UIColor(1, 0, 0, 1)).frame(100, 100).mask(ink.frame(100, 100))})
                               .frame(200, 100, Alignment::leading()));
    settle(host, root);
    auto shot = host.snapshot();
    ASSERT_TRUE(shot);
    // The ink is 50 wide and centred in the 100-point square, so it spans 25 to 75: 10 falls on
    // the card and 50 on the ink.
    auto outside = shot->pixel(10, 50), inside = shot->pixel(50, 50);
    ASSERT_TRUE(outside && inside);
    EXPECT_LT(outside->red, 0.1) << "where the card is white";
    EXPECT_GT(inside->red, 0.9) << "where the ink is";
}

} // namespace
