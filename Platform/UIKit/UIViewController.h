#pragma once
// A screen: it owns a root view, loaded on first use, and hears the view's life cycle. It can
// hold child controllers and present other controllers modally (full screen, over full screen,
// as a sheet, or through a custom presentation controller). Main thread only.

#include "Platform/UIKit/UIInterfaceOrientation.h"
#include "Platform/UIKit/UIResponder.h"
#include "Platform/UIKit/UITraitCollection.h"
#include "Platform/UIKit/UIView.h"
#include "Platform/UIKit/UIViewControllerTransitioning.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UINavigationController;
class UIPopoverPresentationController;
class UIPresentationController;
class UITabBarController;
class UITabBarItem;
class UIWindow;
struct PresentationTransition;

enum class UIModalPresentationStyle {
    automatic = -2, none = -1, fullScreen = 0, pageSheet = 1, formSheet = 2, currentContext = 3, custom = 4,
    overFullScreen = 5, overCurrentContext = 6, popover = 7
};
enum class UIStatusBarStyle { defaultStyle, lightContent, darkContent };
enum class UIModalTransitionStyle { coverVertical, flipHorizontal, crossDissolve, partialCurl };

class UIBarButtonItem;
class UISearchController;

struct UINavigationItem {
    std::string title;
    bool hidesBackButton = false;
    std::shared_ptr<UIView> titleView;
    std::shared_ptr<UIView> rightBarButtonView; // a control placed at the bar's trailing edge
    // Shown at the bar's trailing edge, first item outermost, when there is no rightBarButtonView.
    std::vector<std::shared_ptr<UIBarButtonItem>> rightBarButtonItems;
    // Shown at the bar's leading edge, first item outermost, when there is no back button.
    std::vector<std::shared_ptr<UIBarButtonItem>> leftBarButtonItems;
    // Its search bar shows below the navigation bar.
    std::shared_ptr<UISearchController> searchController;
    bool hidesSearchBarWhenScrolling = true;
};

class UIViewController : public UIResponder {
public:
    static std::shared_ptr<UIViewController> make() { return std::make_shared<UIViewController>(); }
    UIViewController();
    ~UIViewController() override;
    std::shared_ptr<UIViewController> shared() { return std::static_pointer_cast<UIViewController>(shared_from_this()); }

    // The root view, loaded (loadView, then viewDidLoad) on first use.
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<UIView> view);
    void loadViewIfNeeded() { view(); }
    // Makes a plain view of the screen's size; controllers override to build their own.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // The window (or the containing view) changes size; the base forwards it to children.
    virtual void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator);
    virtual void traitCollectionDidChange(const UITraitCollection* previous) {}
    // Whether the view is in a window and has appeared.
    bool isVisible() const { return appearState_ == AppearState::appeared; }

    UITraitCollection traitCollection() const;
    const UITraitOverrides& traitOverrides() const { return traitOverrides_; }
    void setTraitOverrides(const UITraitOverrides& overrides);
    void setOverrideUserInterfaceStyle(UIUserInterfaceStyle style);

    std::string title;
    // What the navigation controller's toolbar shows while this controller is on top.
    std::vector<std::shared_ptr<UIBarButtonItem>> toolbarItems;
    bool hidesBottomBarWhenPushed = false;
    // Edit mode of the screen; subclasses extend it to their lists.
    virtual void setEditing(bool editing, bool animated) { editing_ = editing; }
    bool isEditing() const { return editing_; }
    std::shared_ptr<UITabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<UITabBarItem> item);
    UINavigationItem navigationItem;
    // The interface file and identifier the controller was made from, when it was.
    std::string storyboardName;
    std::string storyboardIdentifier;
    // The controller's own interface file, when it was made from one.
    std::string nibName;

    // Containment.
    const std::vector<std::shared_ptr<UIViewController>>& children() const { return children_; }
    UIViewController* parent() const { return parent_; }
    void addChild(const std::shared_ptr<UIViewController>& child);
    void removeFromParent();
    virtual void willMoveToParent(UIViewController* parent) {}
    virtual void didMoveToParent(UIViewController* parent) {}
    UINavigationController* navigationController() const;
    UITabBarController* tabBarController() const;

    // Modal presentation.
    void present(const std::shared_ptr<UIViewController>& vc, bool animated, std::function<void()> completion = {});
    // Dismisses the controller this one presents, or this one when it is presented.
    void dismiss(bool animated, std::function<void()> completion = {});
    // What this controller presents, else what its nearest presenting ancestor presents.
    std::shared_ptr<UIViewController> presentedViewController() const {
        if (presented_) return presented_;
        return parent_ ? parent_->presentedViewController() : nullptr;
    }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
    UIModalPresentationStyle modalPresentationStyle = UIModalPresentationStyle::automatic;
    // A sheet that closes only its own way: Escape does not close it but reaches it as a key.
    bool isModalInPresentation = false;
    // Escape on a presented sheet or popover closes it, as a swipe down would, and tells the
    // presentation's delegate; other presentations (full-screen ones) stay.
    bool accessibilityPerformEscape() override;
    UIModalTransitionStyle modalTransitionStyle = UIModalTransitionStyle::coverVertical;
    std::weak_ptr<UIViewControllerTransitioningDelegate> transitioningDelegate;
    // The size a popover gives the controller's view.
    CGSize preferredContentSize;
    // With the popover style: the controller of the coming (or running) popover presentation,
    // to set its source view and delegate before presenting; nullptr for other styles.
    std::shared_ptr<UIPopoverPresentationController> popoverPresentationController();
    // The controller managing this one's presentation, while presented.
    std::shared_ptr<UIPresentationController> presentationController() const { return presentationController_; }
    // The coordinator of a running presentation or dismissal of this controller, if any.
    UIViewControllerTransitionCoordinator* transitionCoordinator() const;
    bool isBeingPresented() const;
    bool isBeingDismissed() const;

    // Orientation and status bar, asked by the window scene and the app.
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const;
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyle::defaultStyle; }
    virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
    // The child whose answers decide the status bar instead of this one's (a navigation
    // controller's top, a tab bar controller's selected child); none by default.
    virtual std::shared_ptr<UIViewController> childViewControllerForStatusBarStyle() const { return nullptr; }
    // Says the status-bar answers changed. The desktop window has no status bar: its window
    // records the style the deciding controller now gives (UIWindow::statusBarStyle).
    void setNeedsStatusBarAppearanceUpdate();
    int statusBarAppearanceUpdateCount() const { return statusBarAppearanceUpdates_; }
    // The app re-reads its orientations (a desktop window turns only on request).
    static void attemptRotationToDeviceOrientation();
    // Says the controller's supported orientations changed. Recorded: the desktop window does
    // not turn by itself, it turns on a later geometry request (UIWindowScene).
    void setNeedsUpdateOfSupportedInterfaceOrientations() { ++supportedOrientationsUpdates_; }
    int supportedOrientationsUpdateCount() const { return supportedOrientationsUpdates_; }

    // Appearance bookkeeping, for containers and the presentation machinery.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    UIResponder* nextResponder() const override;

private:
    int supportedOrientationsUpdates_ = 0;
    int statusBarAppearanceUpdates_ = 0;
    friend struct PresentationTransition;
    friend class UIWindow;
    enum class AppearState { disappeared, appearing, appeared, disappearing };
    std::vector<std::shared_ptr<UIViewController>> appearanceChildren() const;

    std::shared_ptr<UIView> view_;
    bool editing_ = false;
    std::shared_ptr<UITabBarItem> tabBarItem_;
    UITraitOverrides traitOverrides_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    UIViewController* parent_ = nullptr;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::shared_ptr<UIPresentationController> presentationController_;
    std::shared_ptr<UIPopoverPresentationController> popover_;
    std::shared_ptr<PresentationTransition> transition_;
    AppearState appearState_ = AppearState::disappeared;
    bool appearAnimated_ = false;
    bool loadingView_ = false;
};
