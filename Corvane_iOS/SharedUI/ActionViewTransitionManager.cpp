/*
 * Presents a panel in three cooperating parts: the manager hands UIKit a presentation controller
 * and an animator, the controller computes the panel's frame and fades the dimming view, and the
 * animator slides the panel between that frame and a spot outside the container. Panel size and
 * panel origin are worked out separately, so both must pick the same edge and add the same
 * safe-area inset. The fade runs alongside the slide through the transition coordinator.
 */
#include "Corvane_iOS/SharedUI/ActionViewTransitionManager.h"

#include "Corvane_iOS/SharedUI/KeyboardState.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIGestureRecognizer.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

namespace {
bool isPad() { return UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad; }

UIEdgeInsets mainWindowInsets() {
    auto w = KitFoundation::mainWindow();
    return w ? w->safeAreaInsets() : UIEdgeInsets{};
}
} // namespace

ActionViewTransitionManager::ActionViewTransitionManager() {
    // The tap on the dimmed area asks whether the keyboard is up: start following it now.
    KeyboardState::shared();
}

std::shared_ptr<UIPresentationController> ActionViewTransitionManager::presentationController(
    const std::shared_ptr<UIViewController>& presented, const std::shared_ptr<UIViewController>& presenting,
    const std::shared_ptr<UIViewController>&) {
    auto controller = std::make_shared<ActionPresentationController>(presented, presenting);
    // Must come before the controller is returned: the transition callbacks use dimmingView
    // without a null check.
    controller->setupDimmingView();
    // The manager must already be owned by a shared_ptr, or shared_from_this throws. As delegate
    // it gets the adaptivePresentationStyle question.
    controller->delegate = std::static_pointer_cast<UIAdaptivePresentationControllerDelegate>(shared_from_this());
    return controller;
}

std::shared_ptr<UIViewControllerAnimatedTransitioning> ActionViewTransitionManager::animationController(
    const std::shared_ptr<UIViewController>&, const std::shared_ptr<UIViewController>&,
    const std::shared_ptr<UIViewController>&) {
    return std::make_shared<ActionViewAnimator>(true);
}

std::shared_ptr<UIViewControllerAnimatedTransitioning> ActionViewTransitionManager::animationControllerForDismissed(
    const std::shared_ptr<UIViewController>&) {
    return std::make_shared<ActionViewAnimator>(false);
}

UIModalPresentationStyle ActionViewTransitionManager::adaptivePresentationStyle(UIPresentationController&,
                                                                                const UITraitCollection& traits) {
    // Phones report a compact height in landscape, so the flag swaps the side panel for full
    // screen there. Returning none keeps the custom presentation.
    if (traits.verticalSizeClass == UIUserInterfaceSizeClass::compact && disableCompactHeight)
        return UIModalPresentationStyle::overFullScreen;
    return UIModalPresentationStyle::none;
}

void ActionPresentationController::setupDimmingView() {
    dimmingView = UIView::make();
    dimmingView->translatesAutoresizingMaskIntoConstraints = false;
    dimmingView->setBackgroundColor(UIColor(0, 0.5));
    // Starts transparent so that the fade to 1 has something to animate from.
    dimmingView->setAlpha(0);
    if (enableDimmingViewInteraction) {
        // The recognizer lives in the dimming view, which this controller owns.
        ActionPresentationController* self = this;
        dimmingView->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>([self](UIGestureRecognizer& r) {
            if (r.state() == UIGestureRecognizer::State::ended) self->handleTap();
        }));
    }
}

CGSize ActionPresentationController::sheetSize(CGSize parent) const {
    if (!KitFoundation::mainWindow()) return {0, 0};
    UIEdgeInsets insets = mainWindowInsets();
    // The inset is added to the depth, so 360 points stay clear of the unsafe edge. A 390 x 844
    // container with a bottom inset of 34 gives 390 x 394; 844 x 390 with a right inset of 47
    // gives 407 x 390.
    if (isPad() || parent.width > parent.height) return {sheetDepth + insets.right, parent.height};
    return {parent.width, sheetDepth + insets.bottom};
}

CGSize ActionPresentationController::sizeForChildContentContainer(const UIViewController*, CGSize parentSize) const {
    return sheetSize(parentSize);
}

CGRect ActionPresentationController::frameOfPresentedViewInContainerView() const {
    UIView* container = containerView();
    if (!container) return {};
    CGSize c = container->bounds().size;
    CGSize size = sheetSize(c);
    if (!KitFoundation::mainWindow()) return {{0, 0}, size};
    UIEdgeInsets insets = mainWindowInsets();
    // Origin plus size must land on the container's edge: 844 - 360 - 47 = 437, and 437 + 407 =
    // 844. The bottom sheet works the same way: 844 - 360 - 34 = 450, and 450 + 394 = 844.
    if (isPad() || c.width > c.height) return {{c.width - sheetDepth - insets.right, 0}, size};
    return {{0, c.height - sheetDepth - insets.bottom}, size};
}

void ActionPresentationController::presentationTransitionWillBegin() {
    // Pinned to the container on all four sides.
    dimmingView->setFrame(containerView()->bounds());
    dimmingView->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    // Index 0 keeps the dimming behind the panel, which would otherwise be covered and lose its
    // touches.
    containerView()->insertSubview(dimmingView, 0);
    auto dim = dimmingView;
    auto presented = presentedViewController();
    // Without a coordinator there is no animation to join, so the dimming takes its end value at
    // once.
    if (auto coordinator = presented ? presented->transitionCoordinator() : nullptr)
        coordinator->animateAlongsideTransition([dim](auto&) { dim->setAlpha(1); }, {});
    else dim->setAlpha(1);
}

void ActionPresentationController::dismissalTransitionWillBegin() {
    auto dim = dimmingView;
    auto presented = presentedViewController();
    if (auto coordinator = presented ? presented->transitionCoordinator() : nullptr)
        coordinator->animateAlongsideTransition([dim](auto&) { dim->setAlpha(0); }, {});
    else dim->setAlpha(0);
}

// Recomputed on each container layout, so a rotation moves the panel between the bottom and the
// side.
void ActionPresentationController::containerViewWillLayoutSubviews() {
    if (auto v = presentedView()) v->setFrame(frameOfPresentedViewInContainerView());
}

void ActionPresentationController::handleTap() {
    auto presented = presentedViewController();
    if (!presented) return;
    if (KeyboardState::shared().isShowing()) {
        presented->view()->endEditing(true);
        return;
    }
    presented->dismiss(true);
}

void ActionViewAnimator::animateTransition(const std::shared_ptr<UIViewControllerContextTransitioning>& ctx) {
    using Key = UIViewControllerContextTransitioning::Key;
    auto vc = ctx->viewController(isPresentation ? Key::to : Key::from);
    auto v = vc->view();
    UIView* container = ctx->containerView();
    if (isPresentation) container->addSubview(v);
    // Here final means the on-screen frame in both directions: the end of a presentation, the
    // start of a dismissal.
    CGRect final = isPresentation ? ctx->finalFrame(vc.get()) : ctx->initialFrame(vc.get());
    // The context may report an empty initial frame; the view's current frame then serves as the
    // start.
    if (!isPresentation && final.isEmpty()) final = v->frame();
    UIDeviceOrientation o = KitFoundation::currentDeviceOrientation();
    // Lying flat says nothing about portrait or landscape, so the scene's size decides: 844 x 390
    // counts as landscape.
    bool flat = o == UIDeviceOrientation::faceUp || o == UIDeviceOrientation::faceDown;
    CGSize screen{0, 0};
    auto& scenes = UIApplication::shared().connectedScenes();
    if (!scenes.empty()) screen = scenes.front()->size();
    bool landscape = UIDeviceOrientationIsLandscape(o) || (flat && screen.width > screen.height);
    // Just past the right or bottom edge, with size and other coordinate unchanged: a sheet
    // resting at y 450 in an 844-high container starts from y 844.
    CGRect off = (isPad() || landscape) ? CGRect{container->bounds().width(), final.minY(), final.width(), final.height()}
                                        : CGRect{final.minX(), container->bounds().height(), final.width(), final.height()};
    v->setFrame(isPresentation ? off : final);
    bool presenting = isPresentation;
    // UIKit holds the transition open until completeTransition is called; the completion block
    // owns ctx so it is still there to call.
    UIView::animate(transitionDuration(ctx.get()), [&] { v->setFrame(presenting ? final : off); },
                    [ctx](bool finished) { ctx->completeTransition(finished); });
}
