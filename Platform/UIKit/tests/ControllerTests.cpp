// Controllers in a headless window: life cycle, presentation, tab bars, navigation,
// storyboards and orientation requests.
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIActivityViewController.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIPresentationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

// Writes each life cycle callback as "name.event" into a vector owned by the test. Controllers
// that share one vector show the order of events between them as well as within each. The pointer
// is not owning, so the vector has to outlive the controllers; the tests declare it first for that
// reason. The overrides do not call the base class.
class Logged : public UIViewController {
public:
    explicit Logged(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
    std::string name;
    std::vector<std::string>* log;
    void viewDidLoad() override { log->push_back(name + ".load"); }
    void viewWillAppear(bool) override { log->push_back(name + ".willAppear"); }
    void viewDidAppear(bool) override { log->push_back(name + ".didAppear"); }
    void viewWillDisappear(bool) override { log->push_back(name + ".willDisappear"); }
    void viewDidDisappear(bool) override { log->push_back(name + ".didDisappear"); }
};

TEST(UIViewController, FullScreenPresentationHidesPresenterAndRunsLifeCycle) {
    std::vector<std::string> log;
    HeadlessHost host;
    auto root = std::make_shared<Logged>("root", &log);
    host.setRoot(root);
    // Setting the root loads the view and runs both appearance callbacks before it returns,
    // without any time passing.
    EXPECT_EQ(log, (std::vector<std::string>{"root.load", "root.willAppear", "root.didAppear"}));
    log.clear();
    auto modal = std::make_shared<Logged>("modal", &log);
    modal->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
    bool presented = false;
    // An animated presentation finishes later, so the completion has not run when the call
    // returns. Advancing 0.4 s carries it past the end.
    root->present(modal, true, [&] { presented = true; });
    EXPECT_FALSE(presented);
    host.advance(0.4);
    EXPECT_TRUE(presented);
    // The "will" events of both controllers come before the "did" events, the arriving controller
    // first each time. The presenter disappears because a full screen modal covers it completely.
    EXPECT_EQ(log, (std::vector<std::string>{"modal.load", "modal.willAppear", "root.willDisappear", "modal.didAppear",
                                             "root.didDisappear"}));
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->view()->frame(), host.window()->bounds());
    log.clear();
    // Dismissing without animation runs the whole sequence inside the call, so the log is complete
    // with no time advanced. The modal now leads, since it is the one leaving.
    modal->dismiss(false);
    EXPECT_EQ(log, (std::vector<std::string>{"modal.willDisappear", "root.willAppear", "modal.didDisappear",
                                             "root.didAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
}

TEST(UIViewController, OverFullScreenKeepsPresenterVisible) {
    std::vector<std::string> log;
    HeadlessHost host;
    auto root = std::make_shared<Logged>("root", &log);
    host.setRoot(root);
    log.clear();
    auto modal = std::make_shared<Logged>("modal", &log);
    modal->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    root->present(modal, false);
    // The presenter still shows behind this style, so its view stays in place and it hears nothing
    // about disappearing. The log was cleared before presenting, so the count covers the
    // presentation alone.
    EXPECT_FALSE(root->view()->isHidden());
    EXPECT_EQ(std::count(log.begin(), log.end(), "root.willDisappear"), 0);
}

// A half-height panel with its own geometry and animator.
struct Panel : UIPresentationController {
    using UIPresentationController::UIPresentationController;
    // The lower half of the container: in the 400 by 800 host below this is {0, 400, 400, 400}.
    CGRect frameOfPresentedViewInContainerView() const override {
        CGRect b = containerView()->bounds();
        return {0, b.height() / 2, b.width(), b.height() / 2};
    }
};
// One animator for both directions: the flag picks the arriving or the leaving view and whether
// the movement ends on screen or one panel height below.
struct Slide : UIViewControllerAnimatedTransitioning {
    bool presenting;
    explicit Slide(bool p) : presenting(p) {}
    // The same 0.3 is passed to the animation below; the two have to change together, or the
    // announced duration no longer matches the movement.
    double transitionDuration(const UIViewControllerContextTransitioning*) const override { return 0.3; }
    void animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& ctx) override {
        using Key = UIViewControllerContextTransitioning::Key;
        auto v = ctx->view(presenting ? Key::to : Key::from);
        auto vc = ctx->viewController(presenting ? Key::to : Key::from);
        // When presenting, the view has no useful frame yet, so the target comes from the context.
        // When dismissing, the view already stands there and its own frame is the starting point.
        CGRect fin = presenting ? ctx->finalFrame(vc.get()) : v->frame();
        CGRect off = fin.offsetBy(0, fin.height());
        if (presenting) {
            // The animator puts the arriving view into the container and parks it below the target
            // first. Without that start position there would be no distance to slide.
            ctx->containerView()->addSubview(v);
            v->setFrame(off);
        }
        // The completion runs after this method has returned, so it holds its own copy of the
        // context, which also keeps it alive until the transition is reported complete. The
        // animation block refers to locals and must run during the call.
        UIView::animate(0.3, [&] { v->setFrame(presenting ? fin : off); }, [ctx](bool f) { ctx->completeTransition(f); });
    }
};
// Supplies the panel geometry and a new animator for each direction. The counter lets the test see
// how often a presentation controller was asked for.
struct PanelDelegate : UIViewControllerTransitioningDelegate {
    int presentationControllers = 0;
    std::shared_ptr<UIPresentationController> presentationController(const std::shared_ptr<UIViewController>& presented,
                                                                      const std::shared_ptr<UIViewController>& presenting,
                                                                      const std::shared_ptr<UIViewController>&) override {
        ++presentationControllers;
        return std::make_shared<Panel>(presented, presenting);
    }
    std::shared_ptr<UIViewControllerAnimatedTransitioning> animationController(
        const std::shared_ptr<UIViewController>&, const std::shared_ptr<UIViewController>&,
        const std::shared_ptr<UIViewController>&) override {
        return std::make_shared<Slide>(true);
    }
    std::shared_ptr<UIViewControllerAnimatedTransitioning> animationControllerForDismissed(
        const std::shared_ptr<UIViewController>&) override {
        return std::make_shared<Slide>(false);
    }
};

TEST(UIViewController, CustomPresentationUsesDelegateGeometryAndAnimator) {
    HeadlessHost host({400, 800}, 1, {});
    auto root = UIViewController::make();
    host.setRoot(root);
    auto delegate = std::make_shared<PanelDelegate>();
    auto panel = UIViewController::make();
    panel->modalPresentationStyle = UIModalPresentationStyle::custom;
    panel->transitioningDelegate = delegate;
    root->present(panel, true);
    // Half of the 0.3 s slide. The panel's centre travels from 1000 (frame top at 800) to 600
    // (frame top at 400), so a value above 600 means it has not arrived. The presentation layer is
    // read because it holds the moving value, not the target.
    host.advance(0.15);
    EXPECT_GT(panel->view()->layer().presentation().position.y, 600); // still sliding up
    host.advance(0.2);
    EXPECT_EQ(panel->view()->frame(), CGRect(0, 400, 400, 400));
    EXPECT_EQ(delegate->presentationControllers, 1);
    // The panel covers half the window, so the presenter's view has to stay visible.
    EXPECT_FALSE(root->view()->isHidden());
    // Size changes re-run the container's layout, but this controller does not move the view.
    bool dismissed = false;
    panel->dismiss(true, [&] { dismissed = true; });
    host.advance(0.35);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(panel->view()->superview(), nullptr);
}

TEST(UITabBarController, TapSelectsTellsDelegateAndForwardsAppearance) {
    std::vector<std::string> log;
    HeadlessHost host;
    auto a = std::make_shared<Logged>("a", &log);
    auto b = std::make_shared<Logged>("b", &log);
    a->title = "A";
    b->title = "B";
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({a, b});
    struct Delegate : UITabBarControllerDelegate {
        std::vector<UIViewController*> selected;
        void tabBarControllerDidSelect(UITabBarController&, UIViewController& vc) override { selected.push_back(&vc); }
    };
    auto delegate = std::make_shared<Delegate>();
    tabs->delegate = delegate;
    host.setRoot(tabs);
    // Only the selected tab's controller is loaded. The second one's load shows up in the log
    // after its tab is tapped.
    EXPECT_EQ(log, (std::vector<std::string>{"a.load", "a.willAppear", "a.didAppear"}));
    log.clear();
    auto& bar = *tabs->tabBar();
    // Checked before indexing: subview 2 is the second item's button, since 0 is the background.
    ASSERT_EQ(bar.subviews().size(), 3u); // background, then one button per item
    EXPECT_TRUE(host.tap(*bar.subviews()[2]));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    // On a tab change the old controller finishes disappearing before the new one even loads,
    // unlike the interleaved order of a modal presentation.
    EXPECT_EQ(log, (std::vector<std::string>{"a.willDisappear", "a.didDisappear", "b.load", "b.willAppear", "b.didAppear"}));
    EXPECT_EQ(delegate->selected, std::vector<UIViewController*>{b.get()});
    EXPECT_EQ(bar.selectedItem(), b->tabBarItem());
    // The child's content ends above the bar.
    EXPECT_EQ(b->view()->safeAreaInsets().bottom, bar.frame().height());
}

TEST(UINavigationController, PushAndPopSlideAndUpdateTheStack) {
    std::vector<std::string> log;
    HeadlessHost host;
    auto root = std::make_shared<Logged>("root", &log);
    auto nav = std::make_shared<UINavigationController>(root);
    host.setRoot(nav);
    log.clear();
    auto next = std::make_shared<Logged>("next", &log);
    next->title = "Next";
    nav->pushViewController(next, true);
    // The push slides, so the stack and the views are checked after it has had time to finish.
    host.advance(0.35);
    EXPECT_EQ(nav->topViewController(), next);
    // A child finds the navigation controller that contains it, while the navigation controller
    // itself is inside none and reports null.
    EXPECT_EQ(nav->navigationController(), nullptr);
    EXPECT_EQ(next->navigationController(), nav.get());
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Next");
    // Once covered, the root's view leaves the hierarchy, though its controller stays on the
    // stack.
    EXPECT_EQ(root->view()->superview(), nullptr);
    // Popping goes through a real tap on the back button, so the button's wiring is tested along
    // with the stack.
    EXPECT_TRUE(host.tap(*nav->navigationBar()->backButton()));
    host.advance(0.35);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(log.back(), "root.didAppear");
}

TEST(UINavigationController, AppearanceFadesTheBarAndTheTintColoursItsButtons) {
    HeadlessHost host({390, 844}, 1, {});
    auto nav = std::make_shared<UINavigationController>(UIViewController::make());
    // A second controller is pushed so that the bar has a back button whose tint can be checked.
    nav->pushViewController(UIViewController::make(), false);
    host.setRoot(nav);
    host.drain();
    auto bar = nav->navigationBar();

    // A clear bar without its material shows the content through it.
    UINavigationBarAppearance clearLook;
    clearLook.backgroundColor = UIColor::clear();
    clearLook.backgroundEffect = UINavigationBarAppearance::BackgroundEffect::none;
    clearLook.shadowColor = UIColor::clear();
    bar->setStandardAppearance(clearLook);
    // Both appearances are made clear. The looks further down replace just the standard one and
    // still take effect, so that is the one in use on these pages.
    bar->setScrollEdgeAppearance(clearLook);
    bar->setTintColor(UIColor::white());
    host.drain();
    EXPECT_EQ(bar->backgroundColor()->alpha, 0);
    EXPECT_TRUE(bar->materialView()->isHidden());
    EXPECT_EQ(bar->shadowView()->backgroundColor()->alpha, 0);
    // The button is laid out before its label's colour is read, so the tint has reached the label.
    bar->backButton()->layoutIfNeeded();
    EXPECT_EQ(bar->backButton()->titleLabel()->textColor, UIColor::white());

    // Half faded in: colour and title at alpha 0.5, still no material under them.
    UINavigationBarAppearance half;
    half.backgroundColor = UIColor{0.2, 0.4, 0.6, 1}.withAlphaComponent(0.5);
    half.backgroundEffect = UINavigationBarAppearance::BackgroundEffect::none;
    half.titleTextAttributes.foregroundColor = UIColor{0.1, 0.1, 0.1, 1}.withAlphaComponent(0.5);
    bar->setStandardAppearance(half);
    bar->setTintColor(UIColor{0.1, 0.1, 0.1, 0.5});
    host.drain();
    EXPECT_NEAR(bar->backgroundColor()->alpha, 0.5, 1e-9);
    EXPECT_NEAR(bar->titleLabel()->textColor.alpha, 0.5, 1e-9);
    EXPECT_TRUE(bar->materialView()->isHidden());
    bar->backButton()->layoutIfNeeded();
    EXPECT_NEAR(bar->backButton()->titleLabel()->textColor.alpha, 0.5, 1e-9);
    // The bar's pixels: half the colour over the white page under it.
    nav->topViewController()->view()->setBackgroundColor(UIColor::white());
    // Half of each colour channel over white: red 0.2 * 0.5 + 0.5 = 0.6 and blue 0.6 * 0.5 + 0.5 =
    // 0.8. With the material visible underneath, the mix would not be with plain white.
    auto px = host.snapshot()->pixel(200, 10);
    ASSERT_TRUE(px.has_value());
    EXPECT_NEAR(px->red, 0.2 * 0.5 + 0.5, 0.03);
    EXPECT_NEAR(px->blue, 0.6 * 0.5 + 0.5, 0.03);

    // The default effect keeps the material under a translucent colour.
    UINavigationBarAppearance material;
    // The effect is left at its default here. Translucency of the colour alone must not hide the
    // material; only the effect set to none does so in the looks above.
    material.backgroundColor = UIColor{0.2, 0.4, 0.6, 0.5};
    bar->setStandardAppearance(material);
    EXPECT_FALSE(bar->materialView()->isHidden());
}

double barTop(UIView& bar) {
    // The presentation layer gives the position on screen during a slide, where frame() would
    // already give the target. Position is the layer's centre, so half the height is taken off to
    // get the top edge: a 44-point bar centred at -22 has its top at -44.
    auto p = bar.layer().presentation();
    return p.position.y - p.bounds.height() / 2;
}

TEST(UINavigationController, TheBarSlidesInAndOutWhenAnimated) {
    HeadlessHost host({390, 844}, 1, {});
    auto root = UIViewController::make();
    auto nav = std::make_shared<UINavigationController>(root);
    host.setRoot(nav);
    host.drain();
    auto bar = nav->navigationBar();
    const double height = bar->frame().height();
    // With a height of 0 the positions halfway through the slide could not be told from either
    // end.
    ASSERT_GT(height, 0);

    // The controller reports the bar as hidden at once, but the view stays visible until it has
    // slid out; hiding it right away would cut the animation off.
    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_FALSE(bar->isHidden()) << "still sliding out";
    host.advance(UINavigationController::hideShowBarDuration / 2);
    // Halfway, the top edge has left 0 and has not reached -height; the one-point margins keep
    // both ends out.
    EXPECT_LT(barTop(*bar), -1);
    EXPECT_GT(barTop(*bar), -height + 1);
    // Half a duration has passed already, so a whole one more takes the clock well past the end.
    host.advance(UINavigationController::hideShowBarDuration);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(root->view()->safeAreaInsets().top, 0);

    nav->setNavigationBarHidden(false, true);
    // Showing works the other way round: the view has to be visible from the beginning for the
    // slide to be seen.
    EXPECT_FALSE(bar->isHidden());
    host.advance(UINavigationController::hideShowBarDuration / 2);
    EXPECT_LT(barTop(*bar), -1);
    host.advance(UINavigationController::hideShowBarDuration);
    EXPECT_EQ(bar->frame().minY(), 0);
    EXPECT_EQ(bar->frame().height(), height);
    // The page's inset follows the bar: back to its full height once it is shown, after being 0
    // while it was hidden.
    EXPECT_NEAR(root->view()->safeAreaInsets().top, height, 1e-9);

    // Not animated: at once.
    nav->setNavigationBarHidden(true, false);
    host.drain();
    EXPECT_TRUE(bar->isHidden());
}

// A page whose view places its content in its safe area: the bar hidden and shown again lays it
// out again, though its frame never changed, so its content starts below the bar once more.
TEST(UINavigationController, ABarShownAgainLaysThePageOutBelowIt) {
    // The content is placed in layoutSubviews and nowhere else, so its frame reveals whether a
    // layout ran after the safe area changed. A change of inset with no new layout would leave it
    // at the old position.
    struct SafeAreaView : UIView {
        std::shared_ptr<UIView> content = std::make_shared<UIView>();
        SafeAreaView() { addSubview(content); }
        void layoutSubviews() override { content->setFrame(safeAreaFrame()); }
    };
    HeadlessHost host({1280, 800}, 1, {});
    auto page = UIViewController::make();
    auto view = std::make_shared<SafeAreaView>();
    page->setView(view);
    auto nav = std::make_shared<UINavigationController>(page);
    host.setRoot(nav);
    host.drain();
    // The bar's bottom edge, which is where the content has to begin.
    const double bar = nav->navigationBar()->frame().maxY();
    ASSERT_GT(bar, 0);
    EXPECT_EQ(view->content->frame().minY(), bar);
    // The bar is hidden both ways, at once and by sliding, and shown again without animation each
    // time.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        nav->setNavigationBarHidden(true, animated);
        // Twice the duration covers the animated pass; the other one needs no waiting.
        host.advance(UINavigationController::hideShowBarDuration * 2);
        EXPECT_EQ(view->content->frame().minY(), 0);
        nav->setNavigationBarHidden(false, false);
        host.drain();
        EXPECT_EQ(view->content->frame().minY(), bar) << "the content stays under the bar";
    }
}

TEST(UIWindow, RecordsTheStatusBarStyleOfTheControllerOnTop) {
    // The style is a plain member that the test changes freely. Changing it tells nobody; the
    // window learns of it when an update is requested.
    struct Styled : UIViewController {
        UIStatusBarStyle style = UIStatusBarStyle::darkContent;
        UIStatusBarStyle preferredStatusBarStyle() const override { return style; }
    };
    HeadlessHost host({390, 844}, 1, {});
    auto root = std::make_shared<Styled>();
    auto nav = std::make_shared<UINavigationController>(root);
    auto tabs = std::make_shared<UITabBarController>();
    // The deciding controller sits two containers deep, so the question has to pass through the
    // tab bar controller and the navigation controller to reach it.
    tabs->setViewControllers({nav});
    host.setRoot(tabs);
    host.drain();
    auto window = host.window();

    root->style = UIStatusBarStyle::lightContent;
    root->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyle::lightContent);

    // A pushed controller decides once it is on top, and asks again on its own.
    auto pushed = std::make_shared<Styled>();
    // The pushed controller keeps the default dark style and requests no update, so the change to
    // dark has to come from the transition itself.
    nav->pushViewController(pushed, true);
    host.advance(1);
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyle::darkContent);
    // The root still answers light, yet its request makes the window ask the controller on top,
    // which answers dark.
    root->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyle::darkContent) << "the covered one does not decide";
    pushed->style = UIStatusBarStyle::lightContent;
    pushed->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyle::lightContent);

    nav->popViewController(true);
    host.advance(1);
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyle::lightContent) << "the root's answer again";
    root->style = UIStatusBarStyle::darkContent;
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyle::lightContent) << "recorded only when asked";
    root->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(window->statusBarStyle(), UIStatusBarStyle::darkContent);
}

TEST(UIStoryboard, BuildersMakeFreshControllersByIdentifier) {
    int built = 0;
    // The last argument marks this builder as the board's initial controller, so the same builder
    // serves both lookups below.
    UIStoryboard::registerViewController("TestBoard", "First", [&] {
        ++built;
        return UIViewController::make();
    }, true);
    auto board = UIStoryboard::named("TestBoard");
    ASSERT_NE(board, nullptr);
    auto one = board->instantiateViewController("First");
    auto two = board->instantiateInitialViewController();
    // Each lookup runs the builder again and nothing is cached: two calls, two different
    // controllers, a count of 2.
    EXPECT_NE(one, two);
    EXPECT_EQ(built, 2);
    // The builder does not set the identifier, so the storyboard writes it onto the controller it
    // returns.
    EXPECT_EQ(one->storyboardIdentifier, "First");
    // An unknown identifier and an unknown board both give null instead of an error.
    EXPECT_EQ(board->instantiateViewController("Missing"), nullptr);
    EXPECT_EQ(UIStoryboard::named("NoBoard"), nullptr);
}

TEST(UIWindowScene, OrientationRequestsTurnTheWindowByAspect) {
    HeadlessHost host({390, 844}, 1, {});
    struct Sized : UIViewController {
        std::vector<CGSize> sizes;
        // Records the announced size and then passes the call on to the base class, so the normal
        // handling still takes place.
        void viewWillTransitionToSize(CGSize s, UIViewControllerTransitionCoordinator& c) override {
            sizes.push_back(s);
            UIViewController::viewWillTransitionToSize(s, c);
        }
    };
    auto root = std::make_shared<Sized>();
    host.setRoot(root);
    EXPECT_EQ(host.scene()->interfaceOrientation(), UIInterfaceOrientation::portrait);
    std::optional<NSError> error;
    // The callback is for failure alone, so an empty error after the queue has drained means the
    // request was accepted.
    host.scene()->requestGeometryUpdate(UIInterfaceOrientationMask::landscapeRight, [&](const NSError& e) { error = e; });
    host.drain();
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(host.scene()->interfaceOrientation(), UIInterfaceOrientation::landscapeRight);
    // The portrait size with its sides swapped, announced exactly once.
    EXPECT_EQ(root->sizes, std::vector<CGSize>{CGSize(844, 390)});
    EXPECT_EQ(host.window()->bounds().size, CGSize(844, 390));
    EXPECT_EQ(root->traitCollection().verticalSizeClass, UIUserInterfaceSizeClass::compact);
    // Already landscape: nothing to do.
    host.scene()->requestGeometryUpdate(UIInterfaceOrientationMask::landscape);
    // The general landscape mask already includes the current landscapeRight, so no second size is
    // announced.
    EXPECT_EQ(root->sizes.size(), 1u);
    // A host that cannot turn says so.
    host.scene()->resizeHandler = nullptr;
    host.scene()->requestGeometryUpdate(UIInterfaceOrientationMask::portrait, [&](const NSError& e) { error = e; });
    EXPECT_TRUE(error.has_value());
}

} // namespace

namespace {
// This process's children that have ended and were not reaped.
int zombieChildren() {
    // Counts through /proc, where a process that has ended keeps its entry, in state Z, until its
    // parent waits for it.
    int count = 0;
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // Many entries in /proc are not processes, and a process may vanish between the listing
        // and the read. Either way there is no line to read and the entry is skipped.
        if (!std::getline(stat, line)) continue;
        // The line reads "pid (name) state parent ...", and the name may itself contain spaces and
        // parentheses. Searching for the last one finds its true end: in "42 (a) b) Z 7" the rest
        // starts at "Z 7".
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (state == 'Z' && parent == long(getpid())) ++count;
    }
    return count;
}
} // namespace

TEST(UIApplication, OnlyWebAddressesCanBeOpened) {
    // With no handler of the app's own, the answer comes from the built-in rule.
    UIApplication::shared().canOpenURLHandler = nullptr;
    bool opener = false;
    // Whether web addresses can be opened depends on the machine having xdg-open, so the expected
    // answer is worked out here and the test holds with or without it. The directories end in a
    // slash because the name is appended directly.
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        opener = opener || ::access((std::string(dir) + "xdg-open").c_str(), X_OK) == 0;
    for (const char* text : {"http://example.org/a", "https://example.org/b"})
        EXPECT_EQ(UIApplication::shared().canOpenURL(*URL::string(text)), opener) << text;
    // These schemes must be refused whether or not an opener is installed.
    for (const char* text : {"file:///etc/passwd", "ftp://example.org/", "javascript:alert(1)", "lumora://open",
                             "smb://host/share"})
        EXPECT_FALSE(UIApplication::shared().canOpenURL(*URL::string(text))) << text;
}

// The desktop opener is a child of the app: every one is reaped once it ends.
TEST(UIApplication, OpeningAddressesLeavesNoZombies) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    std::string bin = std::filesystem::temp_directory_path() / ("opener-" + std::to_string(getpid()));
    std::filesystem::create_directories(bin);
    std::string log = bin + "/opened";
    {
        // The inner block closes the stream before the script is used, so the opener is not
        // started from a file that is still being written.
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\necho \"$1\" >> '" << log << "'\n";
    }
    // A newly written file is not executable, and without that permission the script could not be
    // started.
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The new directory goes in front, so this script is found before any xdg-open installed on
    // the machine. The rest of the path stays, as the script's shell may need it.
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    UIApplication::shared().openURLHandler = nullptr;
    int handed = 0;
    for (int i = 0; i < 3; ++i)
        UIApplication::shared().open(*URL::string("https://example.org/" + std::to_string(i)),
                                     [&](bool ok) { handed += ok; });
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(handed, 3);
    // The log does not exist until the first script has run; reading it then fails and counts 0
    // lines.
    auto lines = [&] {
        std::ifstream in(log);
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    };
    // The scripts run on their own time, so both conditions are polled while the main loop runs,
    // for up to 20 seconds. Zero zombies alone would already be true before any child had ended,
    // so the three logged lines are required as well.
    EXPECT_TRUE(MainLoop::runUntil([&] { return lines() == 3 && zombieChildren() == 0; }, 20))
        << lines() << " opened, " << zombieChildren() << " zombies";
    std::filesystem::remove_all(bin);
}

// An address handed to nothing reaches the app's unopened-address handler, unless the caller
// hears the outcome itself; one that was handed over never does. "No opener" is a PATH where
// no xdg-open exists.
TEST(UIApplication, AnAddressNothingOpenedIsToldToTheAppUnlessTheCallerHearsIt) {
    enum class Opener { handlerTakes, handlerRefuses, none };
    struct Case {
        Opener opener;
        bool withCompletion;
        bool told;
    };
    // Every opener with and without a completion. The app is told in just the two cases where
    // nothing took the address and the caller gave no completion.
    const Case cases[] = {{Opener::handlerTakes, false, false}, {Opener::handlerTakes, true, false},
                          {Opener::handlerRefuses, false, true}, {Opener::handlerRefuses, true, false},
                          {Opener::none, false, true},           {Opener::none, true, false}};
    // A directory with nothing in it serves as the whole PATH when no opener is to be found.
    const std::string empty = std::filesystem::temp_directory_path() / ("no-opener-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const URL page = *URL::string("https://example.org/help");
    auto& app = UIApplication::shared();
    for (const auto& c : cases) {
        // Numbers the cases 0 to 5 in table order: no opener with a completion is 2 * 2 + 1 = 5.
        SCOPED_TRACE(int(c.opener) * 2 + c.withCompletion);
        std::vector<std::string> told;
        // Set again on each pass because it refers to that pass's own list; it is cleared after
        // the loop, when the list is gone.
        app.unopenedURLHandler = [&](const URL& url) { told.push_back(url.absoluteString()); };
        if (c.opener == Opener::none) {
            app.openURLHandler = nullptr;
            setenv("PATH", empty.c_str(), 1);
        } else {
            const bool takes = c.opener == Opener::handlerTakes;
            // The flag is captured by value because the handler outlives the block that declares
            // it.
            app.openURLHandler = [takes](const URL&) { return takes; };
        }
        // An optional tells three outcomes apart: a completion that never ran, one that heard
        // false and one that heard true.
        std::optional<bool> heard;
        if (c.withCompletion)
            app.open(page, [&](bool ok) { heard = ok; });
        else
            app.open(page);
        // Restored right after the call, so the reduced PATH does not reach the next case.
        setenv("PATH", path.c_str(), 1);
        // Comparing whole lists also catches an address reported twice.
        EXPECT_EQ(told, c.told ? std::vector<std::string>{page.absoluteString()} : std::vector<std::string>{});
        if (c.withCompletion) EXPECT_EQ(heard, std::optional<bool>(c.opener == Opener::handlerTakes));
    }
    app.unopenedURLHandler = nullptr;
    app.openURLHandler = nullptr;
    std::filesystem::remove_all(empty);
}

// The share sheet's buttons are each at least as wide as their titles, in rows inside the
// sheet, whether the sheet is narrow or wide.
TEST(UIActivityViewController, NoButtonTitleIsCutNarrowOrWide) {
    for (CGSize size : {CGSize{320, 568}, CGSize{1280, 800}}) {
        SCOPED_TRACE(size.width);
        HeadlessHost host(size, 1, {});
        auto sheet = std::make_shared<UIActivityViewController>(std::vector<UIActivityViewController::ActivityItem>{
            std::string("A film"), URL::fileURLWithPath("/tmp/some folder/A film.mkv")});
        host.setRoot(sheet);
        host.drain();
        sheet->view()->layoutIfNeeded();
        std::vector<CGRect> frames;
        // All five buttons have to be present at both widths; one that is missing stops the test
        // with its identifier.
        for (const char* id : {"share.copyText", "share.copyLink", "share.copyPath", "share.openFolder", "share.done"}) {
            std::shared_ptr<UIButton> button;
            for (auto& v : sheet->view()->subviews())
                if (v->accessibilityIdentifier == id) button = std::dynamic_pointer_cast<UIButton>(v);
            ASSERT_TRUE(button) << id;
            const CGRect f = button->frame();
            // The half point allows for frames being rounded. A button narrower than its natural
            // size would have to shorten its title.
            EXPECT_GE(f.width() + 0.5, button->intrinsicContentSize().width) << id << " is cut";
            EXPECT_GE(f.minX(), 0) << id;
            EXPECT_LE(f.maxX(), sheet->view()->bounds().width() + 0.5) << id;
            // Comparing with the frames collected so far is enough: over the whole loop each pair
            // of buttons is compared once.
            for (const auto& other : frames) EXPECT_FALSE(f.intersects(other)) << id << " overlaps";
            frames.push_back(f);
        }
    }
}

// The system alert sits in the middle of the window it is shown in, whatever the screen's
// size when it was made, its message wrapped to its full height, and stays there when the
// window is resized.
TEST(UIAlertController, TheCardIsCentredInItsWindowWithItsMessageWrapped) {
    HeadlessHost host({1280, 800}, 1, {});
    auto root = std::make_shared<UIViewController>();
    host.setRoot(root);
    host.drain();
    auto alert = UIAlertController::make(
        std::string("A New Player Engine"),
        std::string("Lumora 2.0 brings a new player engine; it can be switched on and off in the settings at any time."),
        UIAlertController::Style::alert);
    alert->addAction(UIAlertAction::make("Cancel", UIAlertAction::Style::cancel));
    alert->addAction(UIAlertAction::make("Open Settings", UIAlertAction::Style::defaultStyle));
    root->present(alert, false);
    // The first size is the one the alert was presented at; the second resizes the window while
    // the alert is up, so the card has to move with it.
    for (CGSize size : {CGSize{1280, 800}, CGSize{1600, 1000}}) {
        SCOPED_TRACE(size.width);
        host.resize(size);
        host.drain();
        host.window()->layoutIfNeeded();
        // Cancel was added first, so it is the front action. Its button's parent is taken as the
        // card, and the message is looked up among that view's children too.
        auto cancel = alert->buttonForAction(*alert->actions().front());
        ASSERT_TRUE(cancel && cancel->superview());
        // Converting to a null view gives window coordinates, which can be compared with the
        // window's middle: 640 by 400, then 800 by 500.
        const CGRect card = cancel->superview()->convert(cancel->superview()->bounds(), nullptr);
        EXPECT_NEAR(card.midX(), size.width / 2, 1);
        EXPECT_NEAR(card.midY(), size.height / 2, 1);
        std::shared_ptr<UILabel> message;
        for (auto& v : cancel->superview()->subviews())
            if (auto l = std::dynamic_pointer_cast<UILabel>(v); l && l->text() == alert->message) message = l;
        ASSERT_TRUE(message);
        // The height the text needs at the label's actual width, with half a point for rounding. A
        // smaller label would cut off its last lines.
        EXPECT_GE(message->frame().height() + 0.5, message->sizeThatFits({message->frame().width(), 0}).height);
        // At a width of 10000 the message fits on one line, so more than 1.5 times that height
        // means it takes at least two.
        EXPECT_GT(message->frame().height(), message->sizeThatFits({10000, 0}).height * 1.5) << "wrapped, not cut";
    }
}
