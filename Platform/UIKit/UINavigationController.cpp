#include "Platform/UIKit/UINavigationController.h"

UINavigationBar::UINavigationBar(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::dynamic({0.976, 0.976, 0.976, 0.94}, {0.086, 0.086, 0.086, 0.94}));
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

void UINavigationBar::layoutSubviews() {
    CGRect b = bounds();
    double top = b.height() - barHeight;
    title_->setFrame({88, top, std::max(0.0, b.width() - 176), barHeight});
    back_->setFrame({4, top, 84, barHeight});
    hairline_->setFrame({0, b.height() - 0.5, b.width(), 0.5});
}

UINavigationController::UINavigationController() = default;

UINavigationController::UINavigationController(const std::shared_ptr<UIViewController>& root) {
    if (root) {
        addChild(root);
        root->didMoveToParent(this);
    }
}

const std::shared_ptr<UINavigationBar>& UINavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<UINavigationBar>();
        UINavigationController* self = this;
        bar_->backButton()->addTarget([self](UIControl&) { self->popViewController(true); }, UIControlEvents::touchUpInside);
    }
    return bar_;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
    return children().empty() ? nullptr : children().back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

void UINavigationController::loadView() {
    UIViewController::loadView();
    if (auto top = topViewController()) {
        auto v = top->view();
        v->setFrame(view()->bounds());
        view()->addSubview(v);
    }
    view()->addSubview(navigationBar());
    updateBar();
}

void UINavigationController::viewDidLayoutSubviews() {
    CGRect b = view()->bounds();
    double barH = barHidden_ ? 0 : UINavigationBar::barHeight + view()->safeAreaInsets().top;
    navigationBar()->setFrame({0, 0, b.width(), barH});
    navigationBar()->setHidden(barHidden_);
    if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview() == view().get()) {
        top->view()->setFrame(b);
        top->view()->additionalSafeAreaInsets = {barH, 0, 0, 0};
    }
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    if (isViewLoaded()) view()->setNeedsLayout();
}

void UINavigationController::updateBar() {
    auto top = topViewController();
    std::string t = top ? (top->navigationItem.title.empty() ? top->title : top->navigationItem.title) : "";
    navigationBar()->titleLabel()->setText(t);
    bool canGoBack = children().size() > 1 && !(top && top->navigationItem.hidesBackButton);
    navigationBar()->backButton()->setHidden(!canGoBack);
}

void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to, bool push, bool animated,
                                        std::function<void()> after) {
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
    if (!push && from) container->insertSubviewBelow(from->view(), navigationBar().get());
    updateBar();
    container->setNeedsLayout();
    auto finish = [this, from, to, visible, after, keep = shared()](bool) {
        if (from && from->isViewLoaded() && from != topViewController()) from->view()->removeFromSuperview();
        if (from) from->view()->setTransform(CGAffineTransform::identity());
        if (visible) {
            if (from) from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        if (after) after();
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
            fromView->setTransform(CGAffineTransform::translation(-b.width() * 0.3, 0));
        } else {
            fromView->setTransform(CGAffineTransform::translation(b.width(), 0));
        }
    }, finish);
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated) {
    if (!vc || vc->parent()) return;
    auto from = topViewController();
    addChild(vc);
    if (!isViewLoaded()) {
        vc->didMoveToParent(this);
        return;
    }
    transition(from, vc, true, animated, [vc, this] { vc->didMoveToParent(this); });
}

std::shared_ptr<UIViewController> UINavigationController::popViewController(bool animated) {
    if (children().size() < 2) return nullptr;
    auto from = topViewController();
    from->willMoveToParent(nullptr);
    from->removeFromParent();
    if (!isViewLoaded()) return from;
    transition(from, topViewController(), false, animated, {});
    return from;
}

void UINavigationController::popToRootViewController(bool animated) {
    while (children().size() > 2) {
        auto middle = children()[children().size() - 2];
        middle->removeFromParent();
    }
    popViewController(animated);
}

void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs, bool animated) {
    auto from = topViewController();
    for (auto c : std::vector<std::shared_ptr<UIViewController>>(children())) c->removeFromParent();
    for (auto& vc : vcs) {
        addChild(vc);
        vc->didMoveToParent(this);
    }
    if (isViewLoaded() && topViewController() && topViewController() != from)
        transition(from, topViewController(), true, animated, {});
}
