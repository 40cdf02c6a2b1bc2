#pragma once
// The bar of a tab-bar controller. Its subviews are one background view followed by one
// button per item, in item order; each button holds an image view and a title label.

#include "Platform/UIKit/UIControl.h"
#include "Platform/UIKit/UIFont.h"
#include "Platform/UIKit/UITabBarItem.h"
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

class UITabBar;

struct UITextAttributes {
    std::optional<UIColor> foregroundColor;
    std::optional<UIFont> font;
    bool operator==(const UITextAttributes&) const = default;
};

struct UITabBarItemStateAppearance {
    UITextAttributes titleTextAttributes;
    std::optional<UIColor> iconColor;
    bool operator==(const UITabBarItemStateAppearance&) const = default;
};

struct UITabBarItemAppearance {
    UITabBarItemStateAppearance normal;
    UITabBarItemStateAppearance selected;
    bool operator==(const UITabBarItemAppearance&) const = default;
};

// How the bar looks: its background and the look of its items per state.
struct UITabBarAppearance {
    std::optional<UIColor> backgroundColor;
    UIColor shadowColor = UIColor::separator();
    UITabBarItemAppearance stackedLayoutAppearance;
    // The translucent material of the platform's default background.
    void configureWithDefaultBackground() {
        backgroundColor = UIColor::dynamic({0.976, 0.976, 0.976, 0.94}, {0.086, 0.086, 0.086, 0.94});
        shadowColor = UIColor::separator();
    }
    bool operator==(const UITabBarAppearance&) const = default;
};

class UITabBarDelegate {
public:
    virtual ~UITabBarDelegate() = default;
    virtual void tabBarDidSelectItem(UITabBar& tabBar, UITabBarItem& item) {}
};

class UITabBar : public UIView {
public:
    explicit UITabBar(const CGRect& frame = {});

    const std::vector<std::shared_ptr<UITabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UITabBarItem>> items);
    std::shared_ptr<UITabBarItem> selectedItem() const { return selectedItem_; }
    void setSelectedItem(std::shared_ptr<UITabBarItem> item);

    UITabBarDelegate* delegate = nullptr; // the tab-bar controller; not owning
    UITabBarAppearance standardAppearance() const { return standard_; }
    void setStandardAppearance(const UITabBarAppearance& a);
    std::optional<UITabBarAppearance> scrollEdgeAppearance() const { return scrollEdge_; }
    void setScrollEdgeAppearance(std::optional<UITabBarAppearance> a);
    bool isTranslucent = true;
    std::optional<UIColor> unselectedItemTintColor;
    void setUnselectedItemTintColor(std::optional<UIColor> c);

    // The bar's height for a bottom safe-area inset.
    static double heightFor(double bottomInset) { return 49 + bottomInset; }

    // Re-reads items and appearance into the buttons.
    void refresh();
    void layoutSubviews() override;
    void tintColorDidChange() override { refresh(); }

    // Told when a button is tapped (by the tab-bar controller).
    std::function<void(size_t index)> onItemTapped;

private:
    std::shared_ptr<UIView> background_;
    std::shared_ptr<UIView> hairline_;
    std::vector<std::shared_ptr<UIControl>> buttons_;
    std::vector<std::shared_ptr<UITabBarItem>> items_;
    std::shared_ptr<UITabBarItem> selectedItem_;
    UITabBarAppearance standard_;
    std::optional<UITabBarAppearance> scrollEdge_;
};
