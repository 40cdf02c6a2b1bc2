/*
 * Runs a stack of screens in which the child list is the stack and its last entry is the top, and
 * draws the bars around that top screen. Pushing, popping or replacing the stack changes the child
 * list first, then goes through `transition`, which swaps the views, settles the appearance calls
 * and reports the shown page. `updateBar` rebuilds titles and item views from the top controller,
 * and `viewDidLayoutSubviews` later gives them frames, so a change to the bars needs both. Before
 * the view is loaded, stack changes touch only the child list, and `loadView` picks up whatever is
 * on top by then.
 */
#include "Platform/UIKit/UINavigationController.h"

#include "Platform/UIKit/Internal/BarInsets.h"
#include "Platform/UIKit/UIBarButtonItem.h"
#include "Platform/UIKit/UISearchController.h"
#include "Platform/UIKit/UIWindow.h"

// Both variants have an alpha of 0.94, so content that scrolls beneath the bar shows through
// faintly.
static UIColor barMaterialColor() {
    return UIColor::dynamic({0.976, 0.976, 0.976, 0.94}, {0.086, 0.086, 0.086, 0.94});
}

UINavigationBar::UINavigationBar(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(barMaterialColor());
    // Added first so that it stays behind the title, the button and the hairline.
    material_ = UIView::make();
    material_->setBackgroundColor(barMaterialColor());
    material_->setUserInteractionEnabled(false);
    material_->setHidden(true);
    addSubview(material_);
    title_ = UILabel::make();
    title_->setFont(UIFont::systemFont(17, UIFont::Weight::semibold));
    title_->textAlignment = NSTextAlignment::center;
    addSubview(title_);
    back_ = UIButton::make();
    back_->setTitle(std::string("‹ Back"));
    back_->accessibilityIdentifier = "navigationbar.back";
    addSubview(back_);
    hairline_ = UIView::make();
    hairline_->setBackgroundColor(UIColor::separator());
    addSubview(hairline_);
}

// Optional fields left unset keep what the labels and the hairline already have, so appearances
// applied one after another add up for those parts.
void UINavigationBar::setStandardAppearance(const UINavigationBarAppearance& appearance) {
    standard_ = appearance;
    const bool material = appearance.backgroundEffect == UINavigationBarAppearance::BackgroundEffect::systemMaterial;
    if (appearance.backgroundColor) {
        setBackgroundColor(*appearance.backgroundColor);
        // The material sits under the colour, so only a colour with alpha lets it show.
        material_->setHidden(!material);
    } else if (!material) {
        // With neither a colour nor a material the bar turns fully transparent.
        setBackgroundColor(UIColor::clear());
        material_->setHidden(true);
    }
    if (appearance.titleColor) title_->textColor = *appearance.titleColor;
    // Applied after `titleColor`, so the text attributes win when both are set.
    if (appearance.titleTextAttributes.foregroundColor) title_->textColor = *appearance.titleTextAttributes.foregroundColor;
    if (appearance.titleTextAttributes.font) title_->setFont(*appearance.titleTextAttributes.font);
    if (appearance.shadowColor) hairline_->setBackgroundColor(*appearance.shadowColor);
    setNeedsDisplay();
}

void UINavigationBar::tintColorDidChange() {
    // The check covers a tint change that arrives before the constructor has made the button.
    if (back_) back_->setTitleColor(tintColor());
    setNeedsDisplay();
}

void UINavigationBar::layoutSubviews() {
    CGRect b = bounds();
    // The bar may be taller than `barHeight` by the top safe area; its contents sit in the lowest
    // `barHeight` points, clear of that area.
    double top = b.height() - barHeight;
    // The 88 points left free on each side match the back button's 4 + 84 and keep the title
    // centred. A bar 390 wide gives a title from 88 to 302, 214 wide; below 176 the width stops at
    // zero.
    title_->setFrame({88, top, std::max(0.0, b.width() - 176), barHeight});
    back_->setFrame({4, top, 84, barHeight});
    hairline_->setFrame({0, b.height() - 0.5, b.width(), 0.5});
    material_->setFrame(b);
}

UINavigationController::UINavigationController() = default;

UINavigationController::UINavigationController(const std::shared_ptr<UIViewController>& root) {
    if (root) {
        addChild(root);
        root->didMoveToParent(this);
    }
}

// Made on first use, so callers can style the bar before the view is loaded.
const std::shared_ptr<UINavigationBar>& UINavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<UINavigationBar>();
        // A plain pointer, because a shared one held by the button would form a cycle: controller,
        // bar, button, controller. The bar must therefore not be used once the controller is gone.
        UINavigationController* self = this;
        bar_->backButton()->addTarget([self](UIControl&) { self->popViewController(true); }, UIControlEvents::touchUpInside);
    }
    return bar_;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return children().empty() ? nullptr : children().back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    // A presented controller covers the stack, so it counts before the top.
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

void UINavigationController::loadView() {
    UIViewController::loadView();
    if (auto top = topViewController()) {
        // Added before the bar so that the bar lies over it. Only the top's view is added; pages
        // below it get theirs when a pop uncovers them.
        auto v = top->view();
        v->setFrame(view()->bounds());
        view()->addSubview(v);
    }
    view()->addSubview(navigationBar());
    updateBar();
}

void UINavigationController::notifyDidShow(UIViewController& vc, bool animated) {
    // Remembered for comparison only: `viewDidAppear` uses it to avoid reporting the same page
    // again, for instance when the controller reappears with its top unchanged.
    lastShown_ = &vc;
    // The new top decides the status bar now.
    if (isViewLoaded())
        if (auto* window = view()->window()) window->updateStatusBarAppearance();
    if (auto d = delegate.lock()) d->didShow(*this, vc, animated);
}

void UINavigationController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    // The root (or a stack set while hidden) comes on screen with the controller itself.
    if (auto top = topViewController(); top && top.get() != lastShown_) notifyDidShow(*top, animated);
}

void UINavigationController::viewDidLayoutSubviews() {
    CGRect b = view()->bounds();
    double barH = barHidden_ ? 0 : UINavigationBar::barHeight + view()->safeAreaInsets().top;
    // A bar sliding out keeps its frame until it is gone.
    if (!barSlidingOut_ || !barHidden_) {
        navigationBar()->setFrame({0, 0, b.width(), barH});
        navigationBar()->setHidden(barHidden_);
    }
    // Bar items from the trailing edge inwards.
    double x = b.width() - 4;
    // Each view keeps its own width and the first item ends up outermost. In a bar 390 wide, items
    // of 50 and 40 start at 336 and 296.
    for (const auto& item : barItemViews_) {
        double w = item->frame().width();
        x -= w;
        item->setFrame({x, barH - UINavigationBar::barHeight, w, UINavigationBar::barHeight});
    }
    double left = 4;
    for (const auto& item : leftItemViews_) {
        double w = item->frame().width();
        item->setFrame({left, barH - UINavigationBar::barHeight, w, UINavigationBar::barHeight});
        left += w;
    }
    auto top = topViewController();
    double searchH = 0;
    if (top && top->navigationItem.searchController && !barHidden_) {
        auto& search = top->navigationItem.searchController->searchBar;
        searchH = search->frame().height();
        search->setFrame({0, barH, b.width(), searchH});
    }
    double toolH = 0;
    toolbar()->setHidden(toolbarHidden_);
    if (!toolbarHidden_) {
        // The toolbar grows by the bottom safe area, while its items stay in the upper `barHeight`
        // points.
        toolH = UINavigationBar::barHeight + view()->safeAreaInsets().bottom;
        toolbar()->setFrame({0, b.height() - toolH, b.width(), toolH});
        auto views = toolbar()->subviews();
        // Flexible spaces share what the items leave; here every gap between items is one.
        double used = 0;
        for (const auto& v : views)
            used += v->frame().width();
        // With 8 points of margin at each end, three items of 40 in a width of 390 leave 390 - 16
        // - 120 = 254, so two gaps of 127 and items at 8, 175 and 342. A single item has no gap to
        // share and stays at 8; items too wide for the bar get a gap of zero.
        double gap = views.size() > 1 ? std::max(0.0, (b.width() - 16 - used) / double(views.size() - 1)) : 0;
        double at = 8;
        for (const auto& v : views) {
            v->setFrame({at, 0, v->frame().width(), UINavigationBar::barHeight});
            at += v->frame().width() + gap;
        }
    }
    // The top's view fills the whole container and reaches under the bars; the insets tell it how
    // much they cover. The superview check skips a view that is not in this container yet.
    if (top && top->isViewLoaded() && top->view()->superview() == view().get()) {
        top->view()->setFrame(b);
        setBarInsets(*top->view(), {barH + searchH, 0, toolH, 0});
    }
}

const std::shared_ptr<UIView>& UINavigationController::toolbar() {
    if (!toolbar_) {
        toolbar_ = std::make_shared<UIView>();
        toolbar_->setBackgroundColor(UIColor::dynamic({0.976, 0.976, 0.976, 0.94}, {0.086, 0.086, 0.086, 0.94}));
        toolbar_->setHidden(true);
    }
    return toolbar_;
}

void UINavigationController::setToolbarHidden(bool hidden, bool) {
    toolbarHidden_ = hidden;
    // The toolbar's items are made only while it is shown, so a change of visibility has to
    // rebuild them, not just lay out again.
    updateBar();
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == barHidden_) return;
    barHidden_ = hidden;
    // The flag alone is enough here: the first layout reads it.
    if (!isViewLoaded()) return;
    auto bar = navigationBar();
    if (!animated || !view()->window()) {
        view()->setNeedsLayout();
        return;
    }
    // The bar slides in from above the top edge, or out past it, and the content follows.
    const double height = UINavigationBar::barHeight + view()->safeAreaInsets().top;
    const CGRect b = view()->bounds();
    const CGRect shown{0, 0, b.width(), height}, above{0, -height, b.width(), height};
    if (!hidden) {
        // The start position is set outside the animation, otherwise the bar would slide in from
        // wherever it was last left.
        UIView::performWithoutAnimation([&] {
            bar->setHidden(false);
            bar->setFrame(above);
        });
        UIView::animate(hideShowBarDuration, [&] {
            bar->setFrame(shown);
            view()->setNeedsLayout();
            // Laying out inside the block makes the content's new insets animate together with the
            // bar.
            view()->layoutIfNeeded();
        });
        return;
    }
    std::weak_ptr<UIResponder> weak = weak_from_this();
    // Must be set before the layout below, which would otherwise give the bar zero height and hide
    // it at once. The completion clears it and lays out again, and that pass hides the bar for
    // good. If the bar is shown again meanwhile, layout places it normally because `barHidden_` is
    // false.
    barSlidingOut_ = true;
    UIView::animate(
        hideShowBarDuration, 0, 0, [&] { bar->setFrame(above); },
        [weak](bool) {
            // The controller may be gone when the slide ends, so it is held weakly.
            auto self = std::dynamic_pointer_cast<UINavigationController>(weak.lock());
            if (!self) return;
            self->barSlidingOut_ = false;
            if (self->isViewLoaded()) self->view()->setNeedsLayout();
        });
    // The content takes the room at once; the bar leaves over it.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
}

void UINavigationController::updateBar() {
    auto top = topViewController();
    // The navigation item's title comes first, then the controller's own; an empty stack clears
    // the label.
    std::string t = top ? (top->navigationItem.title.empty() ? top->title : top->navigationItem.title) : "";
    navigationBar()->titleLabel()->setText(t);
    bool canGoBack = children().size() > 1 && !(top && top->navigationItem.hidesBackButton);
    navigationBar()->backButton()->setHidden(!canGoBack);
    for (const auto& v : barItemViews_)
        v->removeFromSuperview();
    barItemViews_.clear();
    for (const auto& v : leftItemViews_)
        v->removeFromSuperview();
    leftItemViews_.clear();
    // Left items take the back button's place, so they appear only where there is no back button:
    // on the root, or where the top hides it.
    if (top && !canGoBack)
        for (const auto& item : top->navigationItem.leftBarButtonItems)
            if (auto v = item->makeView()) {
                navigationBar()->addSubview(v);
                leftItemViews_.push_back(v);
            }
    if (top && !top->navigationItem.rightBarButtonView)
        for (const auto& item : top->navigationItem.rightBarButtonItems)
            if (auto v = item->makeView()) {
                navigationBar()->addSubview(v);
                barItemViews_.push_back(v);
            }
    const auto shownItems = toolbar()->subviews(); // a copy: removal changes the list
    for (const auto& v : shownItems)
        v->removeFromSuperview();
    if (top && !toolbarHidden_)
        for (const auto& item : top->toolbarItems)
            if (auto v = item->makeView()) toolbar()->addSubview(v);
    if (isViewLoaded()) {
        // Added again each time, so that they stay above a top view added after them.
        view()->addSubview(toolbar());
        const auto children = view()->subviews();
        // Takes out the search bar of a page that is no longer on top; the current top's stays and
        // is raised below.
        for (const auto& v : children)
            if (std::dynamic_pointer_cast<UISearchBar>(v) &&
                !(top && top->navigationItem.searchController && top->navigationItem.searchController->searchBar == v))
                v->removeFromSuperview();
        if (top && top->navigationItem.searchController) {
            view()->addSubview(top->navigationItem.searchController->searchBar);
        }
        view()->setNeedsLayout();
    }
}

// Expects the child list to be in its final state already, since `updateBar` and the completion
// both ask for the top. `from` may be null, and then nothing animates. `after` runs once the views
// have settled and before the delegate hears of the new page.
void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to, bool push, bool animated,
                                        std::function<void()> after) {
    // Read once and kept for the completion, so that each begun appearance transition is also
    // ended even if visibility changes midway.
    bool visible = isVisible();
    auto container = view();
    CGRect b = container->bounds();
    auto toView = to->view();
    toView->setFrame(b);
    if (visible) {
        if (from) from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    container->insertSubviewBelow(toView, navigationBar().get());
    // On a pop the leaving page goes directly under the bar, above the page it uncovers, so that
    // it can slide away over it.
    if (!push && from) container->insertSubviewBelow(from->view(), navigationBar().get());
    updateBar();
    container->setNeedsLayout();
    // `keep` holds the controller until the animation ends, which makes the captured `this` valid
    // there.
    auto finish = [this, from, to, visible, after, animated, keep = shared()](bool) {
        // The leaving view stays if its controller has become the top again while the animation
        // ran.
        if (from && from->isViewLoaded() && from != topViewController()) from->view()->removeFromSuperview();
        // Undoes the slide, so that the page stands in place when a later pop brings it back.
        if (from) from->view()->setTransform(CGAffineTransform::identity());
        if (visible) {
            if (from) from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        if (after) after();
        if (visible) notifyDidShow(*to, animated);
    };
    if (!animated || !from) {
        finish(true);
        return;
    }
    auto fromView = from->view();
    if (push) toView->setTransform(CGAffineTransform::translation(b.width(), 0));
    UIView::animate(0.3, [&] {
        if (push) {
            toView->setTransform(CGAffineTransform::identity());
            // The old page moves only 30% of the width while the new one crosses all of it: at 390
            // wide, 117 points left against 390.
            fromView->setTransform(CGAffineTransform::translation(-b.width() * 0.3, 0));
        } else {
            fromView->setTransform(CGAffineTransform::translation(b.width(), 0));
        }
    }, finish);
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated) {
    // A controller that already has a parent is ignored, so one controller can't be in the stack
    // twice.
    if (!vc || vc->parent()) return;
    auto from = topViewController();
    addChild(vc);
    if (!isViewLoaded()) {
        vc->didMoveToParent(this);
        return;
    }
    // The controller learns of its new parent only when the push has finished.
    transition(from, vc, true, animated, [vc, this] { vc->didMoveToParent(this); });
}

std::shared_ptr<UIViewController> UINavigationController::popViewController(bool animated) {
    // The root is never popped; with one page or none the call returns null.
    if (children().size() < 2) return nullptr;
    auto from = topViewController();
    from->willMoveToParent(nullptr);
    from->removeFromParent();
    if (!isViewLoaded()) return from;
    // The top is asked for after the removal, so it is the page being uncovered. `from` keeps the
    // popped controller alive during the slide.
    transition(from, topViewController(), false, animated, {});
    return from;
}

void UINavigationController::pressesBegan(const UIKey& key) {
    auto top = topViewController();
    if (key.code != UIKey::Code::escape || children().size() < 2 || !top || top->navigationItem.hidesBackButton)
        return UIViewController::pressesBegan(key);
    popViewController(true);
    // The page below takes the keys again, so that a second Escape goes further back.
    if (auto below = topViewController(); below && below->canBecomeFirstResponder()) below->becomeFirstResponder();
}

void UINavigationController::popToRootViewController(bool animated) {
    // Drops the pages between root and top without showing them, so one transition leads straight
    // back. With A, B, C, D, first C goes, then B, and the final pop takes D off A.
    while (children().size() > 2) {
        auto middle = children()[children().size() - 2];
        middle->removeFromParent();
    }
    popViewController(animated);
}

void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs, bool animated) {
    // Taken before the stack is emptied, so that the old top can still slide out.
    auto from = topViewController();
    // Loops over a copy, because each removal changes the child list.
    for (auto c : std::vector<std::shared_ptr<UIViewController>>(children())) c->removeFromParent();
    for (auto& vc : vcs) {
        addChild(vc);
        vc->didMoveToParent(this);
    }
    // Changing only the pages beneath an unchanged top runs no transition; a new top comes in as a
    // push, even if it was lower in the old stack.
    if (isViewLoaded() && topViewController() && topViewController() != from)
        transition(from, topViewController(), true, animated, {});
}
