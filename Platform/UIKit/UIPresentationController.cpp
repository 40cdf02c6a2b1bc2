#include "Platform/UIKit/UIPresentationController.h"

#include "Platform/UIKit/UIViewController.h"

UIModalPresentationStyle UIAdaptivePresentationControllerDelegate::adaptivePresentationStyle(
    UIPresentationController&, const UITraitCollection&) {
    return UIModalPresentationStyle::none;
}

UIPresentationController::UIPresentationController(const std::shared_ptr<UIViewController>& presented,
                                                   const std::shared_ptr<UIViewController>& presenting)
    : presented_(presented), presenting_(presenting) {}

std::shared_ptr<UIView> UIPresentationController::presentedView() const {
    auto vc = presented_.lock();
    return vc ? vc->view() : nullptr;
}

UITraitCollection UIPresentationController::traitCollection() const {
    if (container_) return container_->traitCollection();
    if (auto p = presenting_.lock()) return p->traitCollection();
    return {};
}

CGRect UIPresentationController::frameOfPresentedViewInContainerView() const {
    return container_ ? container_->bounds() : CGRect{};
}

UIModalPresentationStyle UIPresentationController::presentationStyle() const {
    return static_cast<UIModalPresentationStyle>(style_);
}
