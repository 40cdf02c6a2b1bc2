#pragma once
// A stack of controllers with a bar on top: the top one is shown, push slides a new one in
// from the right, pop slides it out. Subclasses (orientation rules, the player's carrier)
// override the controller hooks as usual.

#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIViewController.h"

class UINavigationBar : public UIView {
public:
    explicit UINavigationBar(const CGRect& frame = {});
    const std::shared_ptr<UILabel>& titleLabel() const { return title_; }
    const std::shared_ptr<UIButton>& backButton() const { return back_; }
    void layoutSubviews() override;
    static constexpr double barHeight = 44;

private:
    std::shared_ptr<UILabel> title_;
    std::shared_ptr<UIButton> back_;
    std::shared_ptr<UIView> hairline_;
};

class UINavigationController : public UIViewController {
public:
    UINavigationController();
    explicit UINavigationController(const std::shared_ptr<UIViewController>& root);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return children(); }
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs, bool animated);
    void pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated);
    std::shared_ptr<UIViewController> popViewController(bool animated);
    void popToRootViewController(bool animated);
    std::shared_ptr<UIViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<UIViewController> visibleViewController() const;

    const std::shared_ptr<UINavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                    bool push, bool animated, std::function<void()> after);
    void updateBar();
    std::shared_ptr<UINavigationBar> bar_;
    bool barHidden_ = false;
};
