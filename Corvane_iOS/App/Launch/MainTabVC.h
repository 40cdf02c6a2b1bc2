#pragma once
// The tab-bar root of the main window: four tabs, each another subsystem's navigation
// controller (recognised by class, decorated here), the selected tab remembered across
// launches ("selectedTabIndex"), an icon bounce on every tab tap, and on every appearance the
// media server the user had open last reopened over the media-server tab. Main thread only.

#include "Platform/UIKit/CAAnimation.h"
#include "Platform/UIKit/UITabBarController.h"

class MainTabVC : public UITabBarController, public UITabBarControllerDelegate {
public:
    MainTabVC();
    // The children the main interface file made, in tab order.
    explicit MainTabVC(const std::vector<std::shared_ptr<UIViewController>>& tabs);
    // The main interface file ("Main"): this root over the four tabs' navigation controllers.
    static void registerInterfaceFile();

    const std::shared_ptr<CAKeyframeAnimation>& bounceAnimation() const { return bounceAnimation_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void tabBarControllerDidSelect(UITabBarController& controller, UIViewController& vc) override;
    // Bounces the tapped item's icon (the base is not called).
    void tabBarDidSelectItem(UITabBar& tabBar, UITabBarItem& item) override;

private:
    std::shared_ptr<CAKeyframeAnimation> bounceAnimation_;
};
