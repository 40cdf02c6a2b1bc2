#pragma once
// The environment a view draws in: appearance, size classes, idiom and scale. A plain value;
// views inherit it from their window, controllers and ancestors unless they override parts.

enum class UIUserInterfaceStyle { unspecified, light, dark };
enum class UIUserInterfaceSizeClass { unspecified, compact, regular };
enum class UIUserInterfaceIdiom { unspecified, phone, pad };

struct UITraitCollection {
    UIUserInterfaceStyle userInterfaceStyle = UIUserInterfaceStyle::light;
    UIUserInterfaceSizeClass horizontalSizeClass = UIUserInterfaceSizeClass::compact;
    UIUserInterfaceSizeClass verticalSizeClass = UIUserInterfaceSizeClass::regular;
    UIUserInterfaceIdiom userInterfaceIdiom = UIUserInterfaceIdiom::phone;
    double displayScale = 1;

    bool operator==(const UITraitCollection&) const = default;
    bool hasDifferentColorAppearance(const UITraitCollection& other) const {
        return userInterfaceStyle != other.userInterfaceStyle;
    }
};

// Parts a view or controller sets over what it inherits; unset fields inherit.
struct UITraitOverrides {
    UIUserInterfaceStyle userInterfaceStyle = UIUserInterfaceStyle::unspecified;
    UIUserInterfaceSizeClass horizontalSizeClass = UIUserInterfaceSizeClass::unspecified;
    UIUserInterfaceSizeClass verticalSizeClass = UIUserInterfaceSizeClass::unspecified;

    UITraitCollection applied(UITraitCollection base) const {
        if (userInterfaceStyle != UIUserInterfaceStyle::unspecified) base.userInterfaceStyle = userInterfaceStyle;
        if (horizontalSizeClass != UIUserInterfaceSizeClass::unspecified) base.horizontalSizeClass = horizontalSizeClass;
        if (verticalSizeClass != UIUserInterfaceSizeClass::unspecified) base.verticalSizeClass = verticalSizeClass;
        return base;
    }
    bool operator==(const UITraitOverrides&) const = default;
};
