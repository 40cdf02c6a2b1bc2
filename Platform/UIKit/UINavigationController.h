#pragma once
// A stack of controllers with a bar on top: the top one is shown, push slides a new one in
// from the right, pop slides it out. Subclasses (orientation rules, the player's carrier)
// override the controller hooks as usual.

#include "Platform/UIKit/NSAttributedString.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"

// How a navigation bar looks: its background, its title's colour and the colour of the line
// along its bottom edge. Absent parts keep the bar's own; a clear shadow colour hides the line.
struct UINavigationBarAppearance {
    // The material the bar lays under its background colour. With none, a background colour
    // with alpha shows the content under the bar through it (a fading bar).
    enum class BackgroundEffect { systemMaterial, none };

    std::optional<UIColor> backgroundColor;
    BackgroundEffect backgroundEffect = BackgroundEffect::systemMaterial;
    std::optional<UIColor> titleColor;
    // The title's look; its foreground colour wins over titleColor.
    NSAttributedString::Attributes titleTextAttributes;
    std::optional<UIColor> shadowColor;
};

class UINavigationBar : public UIView {
public:
    explicit UINavigationBar(const CGRect& frame = {});
    // The bar shows the standard appearance; the scroll-edge one is kept for content scrolled
    // to its top edge, which a bar without large titles draws alike.
    const std::optional<UINavigationBarAppearance>& standardAppearance() const { return standard_; }
    void setStandardAppearance(const UINavigationBarAppearance& appearance);
    const std::optional<UINavigationBarAppearance>& scrollEdgeAppearance() const { return scrollEdge_; }
    void setScrollEdgeAppearance(const UINavigationBarAppearance& appearance) { scrollEdge_ = appearance; }
    const std::shared_ptr<UIView>& shadowView() const { return hairline_; }
    const std::shared_ptr<UILabel>& titleLabel() const { return title_; }
    const std::shared_ptr<UIButton>& backButton() const { return back_; }
    // The material under a translucent background; shown only while an appearance asks for it.
    const std::shared_ptr<UIView>& materialView() const { return material_; }
    void layoutSubviews() override;
    // The bar's tint (setTintColor) colours the back button and the bar items.
    void tintColorDidChange() override;
    static constexpr double barHeight = 44;

private:
    std::shared_ptr<UILabel> title_;
    std::shared_ptr<UIButton> back_;
    std::shared_ptr<UIView> hairline_;
    std::shared_ptr<UIView> material_;
    std::optional<UINavigationBarAppearance> standard_;
    std::optional<UINavigationBarAppearance> scrollEdge_;
};

class UINavigationController;

// Told when a controller has come on top and its appearance has finished (a push, a pop, a
// new stack, and the root's first appearance).
class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void didShow(UINavigationController&, UIViewController&, bool /*animated*/) {}
};

class UINavigationController : public UIViewController {
public:
    // Held weakly.
    std::weak_ptr<UINavigationControllerDelegate> delegate;

    UINavigationController();
    explicit UINavigationController(const std::shared_ptr<UIViewController>& root);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return children(); }
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs, bool animated);
    void pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated);
    std::shared_ptr<UIViewController> popViewController(bool animated);
    void popToRootViewController(bool animated);
    std::shared_ptr<UIViewController> topViewController() const;
    std::shared_ptr<UIViewController> childViewControllerForStatusBarStyle() const override {
        return topViewController();
    }
    // The top controller, or what it presents.
    std::shared_ptr<UIViewController> visibleViewController() const;

    const std::shared_ptr<UINavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    // Animated, the bar slides over hideShowBarDuration on the shared clock.
    void setNavigationBarHidden(bool hidden, bool animated);
    static constexpr double hideShowBarDuration = 0.2;

    // The bottom toolbar with the top controller's toolbarItems; hidden unless asked for.
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated);
    const std::shared_ptr<UIView>& toolbar();
    // Whether the back swipe may pop the top controller.
    bool interactivePopGestureEnabled = true;
    // Shows the top controller's title, bar items and toolbar items as they are now.
    void updateBar();

    // Escape that nothing above took goes back one page, as the back button does (not where
    // the page hides its back button).
    void pressesBegan(const UIKey& key) override;

    void loadView() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;

private:
    void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                    bool push, bool animated, std::function<void()> after);
    void notifyDidShow(UIViewController& vc, bool animated);
    std::shared_ptr<UINavigationBar> bar_;
    bool barHidden_ = false;
    bool barSlidingOut_ = false;
    UIViewController* lastShown_ = nullptr;
    std::shared_ptr<UIView> toolbar_;
    std::vector<std::shared_ptr<UIView>> barItemViews_;
    std::vector<std::shared_ptr<UIView>> leftItemViews_;
    bool toolbarHidden_ = true;
};
