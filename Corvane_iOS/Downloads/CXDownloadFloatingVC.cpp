/*
 * Drives a small draggable window with a download status label: a one-second timer polls the
 * shared manager for the text and the downloading flag, and a pan moves the window by hand. The
 * status field ties the parts together: a pan sets it to Out, the end of the snap animation sets
 * it back to Adsorbed, and both the corner shape and the search for a free spot read it. That
 * search gathers the pressable rectangles of the main window and hands them to a plain geometry
 * function. Callbacks hold the controller weakly, so each one checks that it still exists.
 */
#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"

#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/Model/VideoTrack.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/UIBezierPath.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIRefreshControl.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"

#include <mutex>

namespace {

// The layout: the animation at the leading side, the status text beside it.
class FloatingContent : public UIView {
public:
    // Public because loadView copies both pointers into the controller, which then changes the
    // same objects this view lays out.
    std::shared_ptr<AnimationView> animation = std::make_shared<AnimationView>("download_floating");
    std::shared_ptr<UILabel> label = UILabel::make();
    FloatingContent() : UIView(CGRect{0, 0, 100, 40}) {
        setBackgroundColor(UIColor::named("MainTintColor").value_or(UIColor::systemBlue()));
        animation->setTintColor(UIColor::white());
        label->setFont(UIFont::monospacedDigitSystemFont(11, UIFont::Weight::medium));
        label->textColor = UIColor::white();
        label->textAlignment = NSTextAlignment::center;
        label->accessibilityIdentifier = "download.floating.label";
        addSubview(animation);
        addSubview(label);
    }
    void layoutSubviews() override {
        UIView::layoutSubviews();
        const CGRect b = bounds();
        animation->setFrame({6, b.midY() - 12, 24, 24});
        // The label starts 2 points after the animation (6 + 24 + 2 = 32) or takes its place when
        // that is hidden. At the initial width of 100 the label is 64 wide beside the animation
        // and 92 without it. Hiding the animation therefore calls for a new layout pass.
        const double left = animation->isHidden() ? 4 : 32;
        label->setFrame({left, 0, std::max(0.0, b.width() - left - 4), b.height()});
    }
};

// Where the controls of `view`'s tree are drawn on its window, clipped by the views that clip
// them: hidden, transparent, disabled and inert ones take no press and do not count. The
// pull-to-refresh control sits above a list's content, not on it.
void collectControls(const UIView& view, CGRect clip, std::vector<CGRect>& out) {
    if (view.isHidden() || view.alpha() <= 0.01 || !view.isUserInteractionEnabled()) return;
    const CGRect drawn = view.convert(view.bounds(), nullptr);
    // The clip is passed by value, so narrowing it here affects this subtree and not the siblings.
    // A view that does not clip leaves it unchanged, since its subviews may draw outside its
    // bounds.
    if (view.clipsToBounds()) clip = clip.intersection(drawn);
    if (clip.isEmpty()) return;
    if (auto* control = dynamic_cast<const UIControl*>(&view)) {
        if (!dynamic_cast<const UIRefreshControl*>(control) && control->isEnabled()) {
            const CGRect seen = drawn.intersection(clip);
            if (!seen.isEmpty()) out.push_back(seen);
        }
        // A control counts as one rectangle, so its subviews are not visited, even when it was
        // left out for being disabled or a refresh control.
        return;
    }
    for (const auto& sub : view.subviews())
        collectControls(*sub, clip, out);
}

} // namespace

CGRect downloadFloatingFrameClearOf(const CGRect& frame, const std::vector<CGRect>& controls,
                                    double screenWidth, double minY, double maxY) {
    constexpr double margin = 4, step = 4;
    auto clear = [&](const CGRect& f) {
        // Tests the frame grown by 4 points on each side, so a result keeps a gap from the
        // controls instead of just touching them.
        const CGRect around{f.minX() - margin, f.minY() - margin, f.width() + 2 * margin,
                            f.height() + 2 * margin};
        for (const auto& c : controls)
            if (around.intersects(c)) return false;
        return true;
    };
    if (clear(frame)) return frame;
    // A frame at the left edge gets the right one as its alternative, for example 390 - 100 = 290,
    // and any other frame gets 0. The maximum keeps a frame wider than the screen from starting at
    // a negative x.
    const double otherX = frame.minX() <= 0 ? std::max(0.0, screenWidth - frame.width()) : 0;
    // Its own side first, the nearest free height; then the other side.
    for (double x : {frame.minX(), otherX})
        for (double d = 0; d <= std::max(0.0, maxY - minY); d += step)
            for (double y : {frame.minY() - d, frame.minY() + d}) {
                // Heights outside the range are skipped, not clamped. At equal distance the upper
                // one is tried first: a frame at y 300, 40 high, over a control spanning 321 to
                // 350 is still blocked at 280 and settles at 276, where its grown bottom is 320.
                // If maxY is below minY no height passes and the frame comes back unchanged.
                if (y < minY || y > maxY) continue;
                const CGRect candidate{x, y, frame.width(), frame.height()};
                if (clear(candidate)) return candidate;
            }
    return frame;
}

void CXDownloadFloatingVC::keepClearOfControls() {
    // Runs only while the button rests at an edge, so it does not pull the window away during a
    // drag. The check for running animations below likewise leaves a moving window alone.
    if (floatStatus != floatWindowStatus::Adsorbed || !isViewLoaded()) return;
    auto main = KitFoundation::mainWindow();
    UIWindow* floating = view()->window();
    if (!main || !floating || floating->isHidden() || floating->layer().hasAnimations()) return;
    std::vector<CGRect> controls;
    collectControls(*main, main->bounds(), controls);
    const CGRect frame = floating->frame();
    const UIEdgeInsets insets = floating->windowSafeAreaInsets();
    const double H = main->bounds().height(), h = frame.height();
    // The height limits are the ones animateMove snaps to near the top and bottom, so both must
    // change together.
    const CGRect placed = downloadFloatingFrameClearOf(frame, controls, main->bounds().width(),
                                                       insets.top + h + 20, H - h - insets.bottom - 100);
    if (placed == frame) return;
    floating->setFrame(placed);
    // The move may have switched edges, and the rounded corners depend on which edge the window is
    // at.
    applyFloatStatusShape();
}

void CXDownloadFloatingVC::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] {
        UINib::registerNib(className, [] { return std::vector<std::shared_ptr<UIView>>{std::make_shared<FloatingContent>()}; });
    });
}

std::shared_ptr<CXDownloadFloatingVC> CXDownloadFloatingVC::make() {
    auto vc = std::make_shared<CXDownloadFloatingVC>();
    std::weak_ptr<CXDownloadFloatingVC> weak = vc;
    // The controller owns its recognizers, so a strong capture here would form a cycle and neither
    // would be freed. This wiring needs a weak pointer to the controller, which the constructor
    // cannot supply.
    vc->tapGestureRecognizer->addTarget([weak](UIGestureRecognizer&) {
        if (auto self = weak.lock()) self->tapGestureWithRecognizer();
    });
    vc->panGestureRecognizer->addTarget([weak](UIGestureRecognizer& recognizer) {
        if (auto self = weak.lock()) self->panGestureWithRecognizer(static_cast<UIPanGestureRecognizer&>(recognizer));
    });
    return vc;
}

CXDownloadFloatingVC::CXDownloadFloatingVC()
    : tapGestureRecognizer(std::make_shared<UITapGestureRecognizer>()),
      panGestureRecognizer(std::make_shared<UIPanGestureRecognizer>()) {
    panGestureRecognizer->minimumDistance = 2;
    nibName = className;
}

CXDownloadFloatingVC::~CXDownloadFloatingVC() {
    // The timer repeats, so it is stopped here instead of firing on for a controller that is gone.
    if (refreshTimer_) refreshTimer_->invalidate();
}

std::weak_ptr<CXDownloadFloatingVC> CXDownloadFloatingVC::weakSelf() {
    // Needs a shared_ptr that already owns the controller, so it must not be called from the
    // constructor or destructor.
    return std::static_pointer_cast<CXDownloadFloatingVC>(shared_from_this());
}

void CXDownloadFloatingVC::loadView() {
    registerNib();
    auto objects = UINib::instantiate(className);
    auto content = objects.empty() ? nullptr : std::dynamic_pointer_cast<FloatingContent>(objects.front());
    // Without the registered layout the base class supplies a view, and animationView and
    // downloadLabel stay null. That is why later code checks them before use.
    if (!content) return UIViewController::loadView();
    animationView = content->animation;
    downloadLabel = content->label;
    content->accessibilityIdentifier = "download.floating";
    setView(content);
}

void CXDownloadFloatingVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setClipsToBounds(true);
    if (animationView) animationView->loopMode = AnimationView::LoopMode::loop;
    applyFloatStatusShape();
    auto weak = weakSelf();
    refreshTimer_ = Timer::scheduledTimer(1, true, [weak](const std::shared_ptr<Timer>&) {
        if (auto self = weak.lock()) self->refreshSpeedInfo();
    });
}

void CXDownloadFloatingVC::refreshStatus() {
    auto weak = weakSelf();
    DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        // The block runs in a later turn of the main queue, when the controller may be gone. It
        // also does nothing before the view is loaded.
        if (!self || !self->isViewLoaded()) return;
        auto [downloading, text] = CXDataTaskManager::shared()->taskStatusDescription();
        if (self->downloadLabel) self->downloadLabel->setText(text.value_or(""));
        if (!self->animationView) return;
        // Playing goes on from where it stands; only a stopped animation starts. A stopped ring
        // would still read as busy beside "Paused": it goes while nothing downloads.
        if (downloading && !self->animationView->isAnimationPlaying()) self->animationView->play();
        if (!downloading) self->animationView->stop();
        // True only when visibility disagrees with the state: hidden while downloading, or shown
        // while idle. The layout pass is requested just on that change, because the label's left
        // edge depends on it.
        if (self->animationView->isHidden() == downloading) {
            self->animationView->setHidden(!downloading);
            self->view()->setNeedsLayout();
        }
    });
}

void CXDownloadFloatingVC::handlePan(UIPanGestureRecognizer& recognizer) {
    using State = UIGestureRecognizer::State;
    UIView* window = recognizer.view();
    if (!window) return;
    const CGPoint moved = recognizer.translation(window->superview());
    const CGPoint centre = window->center();
    const CGPoint next{centre.x + moved.x, centre.y + moved.y};
    window->setCenter(next);
    floatStatus = floatWindowStatus::Out;
    applyFloatStatusShape();
    // Zeroing the translation makes each call report only the movement since the last one. Without
    // it, a drag reported as 10 and then 15 points would shift the window by 25 instead of 15.
    recognizer.setTranslation({0, 0}, window->superview());
    const State state = recognizer.state();
    // Cancelled and failed drags snap too, so an interrupted one does not leave the window in
    // mid-screen. The snap uses the centre computed above.
    if (state == State::ended || state == State::cancelled || state == State::failed) animateMove(next);
    if (state == State::began || state == State::ended)
        UIImpactFeedbackGenerator(UIImpactFeedbackGenerator::FeedbackStyle::soft).impactOccurred();
}

void CXDownloadFloatingVC::animateMove(CGPoint to) {
    auto main = KitFoundation::mainWindow();
    if (!main || !isViewLoaded()) return;
    UIWindow* floating = view()->window();
    if (!floating) return;
    const double W = main->bounds().width(), H = main->bounds().height();
    const double w = view()->bounds().width(), h = view()->bounds().height();
    // The button fills its window, whose insets are the screen's.
    const UIEdgeInsets insets = floating->windowSafeAreaInsets();
    CGRect frame = floating->frame();
    // The centre decides the side: with a screen 390 wide and a button 100 wide, a centre at 195
    // goes to x 0 and one at 196 to x 290.
    double x = to.x <= W / 2 ? 0 : W - w;
    double y = frame.minY();
    // With height 844, insets 47 and 34 and a button 40 high, a centre above 67 puts the top edge
    // at 107, and a centre below 690 puts it at 670. Between those the height stays where the drag
    // left it.
    if (to.y < insets.top + h / 2) y = insets.top + h + 20;
    if (to.y > H - insets.bottom - h / 2 - 100) y = H - h - insets.bottom - 100;
    auto weak = weakSelf();
    std::shared_ptr<UIView> window = floating->shared();
    UIView::animate(
        moveDuration, [window, x, y] { window->setFrame({x, y, window->frame().width(), window->frame().height()}); },
        [weak](bool) {
            if (auto self = weak.lock()) {
                // The status changes first because both calls after it read it: the shape would
                // otherwise stay that of a dragged button, and keepClearOfControls would return at
                // once. By now the window's x is final, which the choice of corners needs.
                self->floatStatus = floatWindowStatus::Adsorbed;
                self->applyFloatStatusShape();
                self->keepClearOfControls();
            }
        });
}

void CXDownloadFloatingVC::applyFloatStatusShape() {
    if (!isViewLoaded()) return;
    auto content = view();
    if (floatStatus == floatWindowStatus::Out) {
        // A dragged button is rounded on all four corners by the layer's radius, so the mask that
        // cuts only two must go.
        content->layer().mask.reset();
        content->layer().cornerRadius = outCornerRadius;
        content->setNeedsDisplay();
        return;
    }
    UIWindow* window = content->window();
    // The exact comparison with 0 works because the snap and the clear-spot search write exactly 0
    // for the left edge. A view without a window counts as being at the left.
    const bool atLeft = !window || window->frame().minX() == 0;
    // The two corners that face the screen are rounded.
    const UIRectCorner corners = atLeft ? (UIRectCorner::topRight | UIRectCorner::bottomRight)
                                        : (UIRectCorner::topLeft | UIRectCorner::bottomLeft);
    auto mask = CAShapeLayer::make();
    // The path is fixed to the bounds of this moment, so this method has to run again whenever the
    // size changes.
    mask->path = UIBezierPath::roundedRect(content->bounds(), corners, adsorbedCornerRadius);
    mask->setFrame(content->bounds());
    content->layer().mask = mask;
    std::shared_ptr<UIView> keep = content;
    // The mask now shapes the corners, so the radius left from dragging fades to 0. Otherwise it
    // would also round the two corners against the screen edge.
    UIView::animate(moveDuration, [keep] { keep->layer().cornerRadius = 0; });
    content->setNeedsDisplay();
}

void CXDownloadFloatingVC::tapGestureWithRecognizer() {
    auto main = KitFoundation::mainWindow();
    auto root = main ? main->rootViewController() : nullptr;
    auto top = root ? topMostViewController(root) : nullptr;
    // Does nothing when the downloads screen is already on top, so repeated taps do not stack
    // copies of it.
    if (!top || std::dynamic_pointer_cast<DownloadCenterVC>(top)) return;
    auto* navigation = top->navigationController();
    if (!navigation) return;
    auto storyboard = UIStoryboard::named("Settings");
    auto downloads = storyboard ? storyboard->instantiateViewController("DownloadCenterVC") : nullptr;
    if (downloads) navigation->pushViewController(downloads, true);
}

void CXDownloadFloatingVC::viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) {
    UIViewController::viewWillTransitionToSize(size, coordinator);
    auto weak = weakSelf();
    coordinator.animateAlongsideTransition(
        {}, [weak, size](const UIViewControllerTransitionCoordinator::Context&) {
            auto self = weak.lock();
            if (!self || !self->isViewLoaded()) return;
            if (UIWindow* window = self->view()->window())
                window->setFrame(downloadFloatingWindowStartFrame(size));
            self->applyFloatStatusShape();
        });
}
