#pragma once
// A container of several controllers, one shown at a time, chosen with the tab bar at the
// bottom. It is its tab bar's delegate; subclasses override tabBarDidSelectItem to hear taps.
// For one tap the bar first marks the tapped item selected and tells tabBarDidSelectItem, then
// the delegate may veto the selection (the bar's item goes back), then the controller switches;
// the tab already shown, tapped again, pops its navigation stack to the first page.

#include "Platform/UIKit/UITabBar.h"
#include "Platform/UIKit/UIViewController.h"

class UITabBarController;

class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelect(UITabBarController&, UIViewController&) { return true; }
    virtual void tabBarControllerDidSelect(UITabBarController&, UIViewController&) {}
};

class UITabBarController : public UIViewController, public UITabBarDelegate {
public:
    UITabBarController();

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return children(); }
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs);
    // Keeps the selected controller selected where it is still there; an index past the end
    // appends, one past the last removes nothing.
    void insertViewController(const std::shared_ptr<UIViewController>& vc, size_t index);
    void removeViewController(size_t index);
    size_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(size_t index);
    std::shared_ptr<UIViewController> selectedViewController() const;
    std::shared_ptr<UIViewController> childViewControllerForStatusBarStyle() const override {
        return selectedViewController();
    }
    std::weak_ptr<UITabBarControllerDelegate> delegate;

    const std::shared_ptr<UITabBar>& tabBar();

    void loadView() override;
    void viewDidLayoutSubviews() override;
    void tabBarDidSelectItem(UITabBar& tabBar, UITabBarItem& item) override {}

private:
    void showSelected(bool appearance);
    void userTapped(size_t index);
    std::shared_ptr<UITabBar> tabBar_;
    size_t selectedIndex_ = 0;
};
