#include "KZPlayerCore/UI/ColorCoding.h"
#include "KZPlayerCore/UI/EventModifiers.h"
#include "KZPlayerCore/UI/PlayerButtonType.h"
#include "KZPlayerCore/UI/ViewModifiers.h"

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
    for (const char* bad : {"YnBsaXN0MDDUAQIDBAUGBwpYJHZlcnNpb24=", "", "#12345", "#GG000000", "FF0000FF", "#FF0000FF00"})
        EXPECT_EQ(colorFromRawValue(bad), UIColor::clear()) << bad;
}

TEST(PlayerButtonType, RawValues) {
    EXPECT_FALSE(makePlayerButtonType(100));
    EXPECT_FALSE(makePlayerButtonType(113));
    EXPECT_EQ(makePlayerButtonType(110), PlayerButtonType::pictureInPicture);
    EXPECT_EQ(makePlayerButtonType(101), PlayerButtonType::play);
    EXPECT_EQ(static_cast<int>(PlayerButtonType::videoSwitch), 112);
}

TEST(ViewValues, EventModifiersNoneIsEmptyAndModifiersCarryTheirBindings) {
    EXPECT_EQ(EventModifiers::none().rawValue, 0);
    EXPECT_EQ(&EventModifiers::none(), &EventModifiers::none());
    bool flag = false;
    RotateAnimationModifier rotate{ValueBinding<bool>([&] { return flag; }, [&](bool v) { flag = v; }), false};
    rotate.valChange.set(true);
    EXPECT_TRUE(flag);
    EXPECT_FALSE(rotate.clockWise);
    TagStyleModifier tag{UIColor::white()};
    EXPECT_EQ(tag.color, UIColor::white());
}
