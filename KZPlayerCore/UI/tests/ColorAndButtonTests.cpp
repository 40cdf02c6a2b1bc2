#include "KZPlayerCore/UI/ColorCoding.h"
#include "KZPlayerCore/UI/PlayerButtonType.h"
#include "KZPlayerCore/UI/ViewModifiers.h"
#include "Platform/Declarative/EventModifiers.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

TEST(AssColor, ParseTable) {
    struct Row {
        const char* text;
        std::optional<UIColor> expected;
    };
    const Row rows[] = {
        {"&H00FF0000&", UIColor(0, 0, 1, 1)},
        {"&HFF", UIColor(1, 0, 0, 1)},
        {"&H80000000", UIColor(0, 0, 0, 1 - 128 / 255.0)},
        {"&h00FF0000&", std::nullopt},
        {"0000FF", UIColor(1, 0, 0, 1)},
        {"", std::nullopt},
        {"&H&", std::nullopt},
        {"&H00ff00zz", UIColor(0, 1, 0, 1)},
        {"&H  FF&", UIColor(1, 0, 0, 1)},
        {"&HFFFFFFFF&", UIColor(1, 1, 1, 0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        auto c = UIColorFromAssColor(r.text);
        ASSERT_EQ(c.has_value(), r.expected.has_value());
        if (c) {
            EXPECT_EQ(*c, *r.expected) << c->description();
        }
    }
}

TEST(AssColor, OnlyTheLow32BitsCount) {
    EXPECT_EQ(UIColorFromABGR(0x00336699), UIColorFromABGR(0x00336699 + (int64_t{1} << 32)));
    EXPECT_EQ(UIColorFromABGR(0x00336699), UIColor(0x99 / 255.0, 0x66 / 255.0, 0x33 / 255.0, 1));
}

TEST(ColorRawValue, RoundTripsAndRejectsAnythingElse) {
    for (UIColor c : {UIColor::white(), UIColor::clear(), UIColor::black(), UIColorFromABGR(0x80123456)}) {
        EXPECT_EQ(colorFromRawValue(colorRawValue(c)), c) << colorRawValue(c);
    }
    EXPECT_EQ(colorRawValue(UIColor(1, 0.5, 0, 1)), "#FF8000FF");
    EXPECT_EQ(colorFromRawValue("#00FF0080"), UIColor(0, 1, 0, 128 / 255.0));
    // Old keyed-archive text, malformed or partial values: clear, never a failure.
    for (const char* bad :
         {"YnBsaXN0MDDUAQIDBAUGBwpYJHZlcnNpb24=", "", "#12345", "#GG000000", "FF0000FF", "#FF0000FF00"})
        EXPECT_EQ(colorFromRawValue(bad), UIColor::clear()) << bad;
}

TEST(PlayerButtonType, RawValues) {
    EXPECT_FALSE(makePlayerButtonType(100));
    EXPECT_FALSE(makePlayerButtonType(113));
    EXPECT_EQ(makePlayerButtonType(110), PlayerButtonType::pictureInPicture);
    EXPECT_EQ(makePlayerButtonType(101), PlayerButtonType::play);
    EXPECT_EQ(static_cast<int>(PlayerButtonType::videoSwitch), 112);
}

TEST(ViewValues, EventModifiersNoneIsEmptyAndShared) {
    EXPECT_EQ(EventModifiers::none().rawValue, 0);
    EXPECT_EQ(&EventModifiers::none(), &EventModifiers::none());
}

// A counter whose state shows whether its view was kept or replaced.
struct TapCount {
    AnyView body(ViewContext& ctx) const {
        auto taps = ctx.state<int>(0);
        return Button(Text(std::to_string(taps.get())), [taps] { taps.set(taps.get() + 1); })
            .accessibilityIdentifier("count");
    }
};

struct Conditional {
    std::shared_ptr<Published<bool>> flag;
    std::shared_ptr<Published<std::optional<int>>> badge;
    AnyView body(ViewContext& ctx) const {
        bool on = ctx.read(*flag);
        auto value = ctx.read(*badge);
        AnyView counter = viewIf(AnyView(TapCount{}), on, [](const AnyView& v) { return v.opacity(0.5); });
        AnyView label = ifLet<int>(Text("plain"), value, [](const AnyView&, const int& n) {
            return taggedBorder(Text("badge " + std::to_string(n)), UIColor::white());
        });
        return VStack({counter, label});
    }
};

TEST(ViewOperations, ConditionBranchesAreSeparateViewsAndIfLetKeepsTheViewWithoutAValue) {
    HeadlessHost host;
    auto flag = std::make_shared<Published<bool>>(false);
    auto badge = std::make_shared<Published<std::optional<int>>>(std::nullopt);
    auto root = HostingView::make(AnyView(Conditional{flag, badge}));
    root->setFrame(host.window()->bounds());
    host.window()->addSubview(root);
    root->layoutIfNeeded();
    auto text = [&](const std::string& id) {
        return static_cast<UILabel&>(
                   *root->viewWithIdentifier(id)->subviews()[0]->subviews()[0]->subviews()[0])
            .text();
    };
    ASSERT_TRUE(host.tap(*root->viewWithIdentifier("count")));
    host.drain();
    EXPECT_EQ(text("count"), "1");
    // The same branch keeps the state; the other branch starts afresh.
    badge->set(3);
    host.drain();
    EXPECT_EQ(text("count"), "1");
    flag->set(true);
    host.drain();
    EXPECT_EQ(text("count"), "0");

    UILabel* found = nullptr;
    std::function<void(UIView&)> walk = [&](UIView& v) {
        if (auto* l = dynamic_cast<UILabel*>(&v); l && l->text() == "badge 3") found = l;
        for (auto& s : v.subviews())
            walk(*s);
    };
    walk(*root);
    ASSERT_NE(found, nullptr);
    EXPECT_DOUBLE_EQ(found->font().pointSize, 13);
    // The frame sits 2.4 pt outside the text, stroked in the given colour.
    UIView* tag = found->superview();
    auto& stroke = *tag->subviews().back();
    EXPECT_DOUBLE_EQ(stroke.layer().borderWidth, 1);
    EXPECT_EQ(stroke.layer().borderColor, UIColor::white());
    EXPECT_NEAR(stroke.frame().size.width - found->frame().size.width, 4.8, 1e-9);
}
