/*
 * Applies a focus button's look and moves it between its resting, focused and pressed forms.
 * updateAppearance is the central step: it reads the current focus and selection, repaints the
 * gradient through updateGradient, and sets corners, shadow, title colours and scale. A focus
 * change reaches it inside an animation, while a select press changes only the transform and
 * shadow offset and puts them back when it ends.
 */
#include "Corvane_iOS/SharedUI/Controls/CXFocusButton.h"

CXGradientView::CXGradientView(const CGRect& frame) : UIView(frame, CAGradientLayer::make()) {}

CAGradientLayer& CXGradientView::gradientLayer() {
    // The cast holds because the constructor hands the view a CAGradientLayer as its own layer.
    if (!gradientLayer_) gradientLayer_ = static_cast<CAGradientLayer*>(&layer());
    return *gradientLayer_;
}

CXFocusButton::CXFocusButton(const CGRect& frame)
    : UIButton(ButtonType::custom, frame), gradientView_(std::make_shared<CXGradientView>()) {
    updateAppearance();
}

// The constructor applied the look before the nib's values were in place, so it is applied again
// here.
void CXFocusButton::awakeFromNib() {
    UIButton::awakeFromNib();
    updateAppearance();
}

void CXFocusButton::setSelected(bool selected) {
    // The base goes first, since updateGradient reads isSelected().
    UIButton::setSelected(selected);
    updateAppearance();
}

// Adds the focused bit to the base state, so a button can be selected and focused at once.
unsigned CXFocusButton::state() const {
    return UIButton::state() | (isFocused() ? UIControlState::focused : 0u);
}

// Run during a select press, this also ends the pressed look, because scale and shadow offset are
// set afresh.
void CXFocusButton::updateAppearance() {
    updateGradient();
    layer().cornerRadius = cornerRadius_;
    setClipsToBounds(true);
    setTitleColor(normalTitleColor_, UIControlState::normal);
    setTitleColor(focusedTitleColor_, UIControlState::focused);
    layer().shadowOpacity = focusedShadowOpacity_;
    layer().shadowRadius = focusedShadowRadius_;
    layer().shadowColor = shadowColor_;
    layer().shadowOffset = shadowOffSetFocused_;
    setTransform(isFocused() ? CGAffineTransform::scale(focusedScaleFactor_, focusedScaleFactor_)
                             : CGAffineTransform::identity());
}

void CXFocusButton::updateGradient() {
    gradientView_->setFrame(bounds());
    gradientView_->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
    gradientView_->layer().cornerRadius = cornerRadius_;
    CAGradientLayer& gradient = gradientView_->gradientLayer();
    gradient.startPoint = gradientStartPoint_;
    gradient.endPoint = gradientEndPoint_;
    UIColor start, end;
    if (isFocused()) {
        start = focusedBackgroundColor_;
        // Without an end colour both stops are equal, which gives a plain fill.
        end = focusedBackgroundEndColor_.value_or(focusedBackgroundColor_);
    } else if (isSelected()) {
        start = selectedBackgroundColor_;
        end = selectedBackgroundEndColor_.value_or(selectedBackgroundColor_);
    } else {
        start = normalBackgroundColor_;
        end = normalBackgroundEndColor_.value_or(normalBackgroundColor_);
    }
    gradient.colors = {start, end};
    // Behind the content: under the image if there is one, else under the title.
    if (gradientView_->superview() == this) gradientView_->removeFromSuperview();
    // The view is placed anew on each call, because an image view may have appeared since the last
    // one.
    if (imageView())
        insertSubviewBelow(gradientView_, imageView().get());
    else if (titleLabel())
        insertSubviewBelow(gradientView_, titleLabel().get());
    else
        addSubview(gradientView_);
}

void CXFocusButton::didUpdateFocus(const UIFocusUpdateContext&, UIFocusAnimationCoordinator& coordinator) {
    std::weak_ptr<UIView> weak = shared();
    // The block runs later, when the button may be gone; `this` is used only once the weak pointer
    // has locked.
    coordinator.addCoordinatedAnimations([this, weak] {
        if (weak.lock()) animateFocusChange();
    });
}

void CXFocusButton::animateFocusChange() {
    std::weak_ptr<UIView> weak = shared();
    UIView::animate(animationDuration_, [weak] {
        // Focus is read when this block runs, so the look follows the focus of that moment.
        if (auto self = std::static_pointer_cast<CXFocusButton>(weak.lock())) self->updateAppearance();
    });
}

// Only the first press is examined. A select press is kept here and not passed on to UIFocusItem.
void CXFocusButton::pressesBegan(const std::vector<UIPress>& presses, UIPressesEvent* event) {
    if (presses.empty() || presses.front().type != UIPress::PressType::select) {
        UIFocusItem::pressesBegan(presses, event);
        return;
    }
    UIView::animate(animationDuration_, [this] {
        setTransform(CGAffineTransform::identity());
        layer().shadowOffset = {0, 10};
    });
}

bool CXFocusButton::endSelectPress(const std::vector<UIPress>& presses) {
    if (presses.empty() || presses.front().type != UIPress::PressType::select) return false;
    // If focus left during the press, the focused scale must not come back.
    if (isFocused()) {
        UIView::animate(animationDuration_, [this] {
            setTransform(CGAffineTransform::scale(focusedScaleFactor_, focusedScaleFactor_));
            layer().shadowOffset = shadowOffSetFocused_;
        });
    }
    return true;
}

void CXFocusButton::pressesEnded(const std::vector<UIPress>& presses, UIPressesEvent* event) {
    if (!endSelectPress(presses)) UIFocusItem::pressesEnded(presses, event);
}

// Ends like a normal release, so a cancelled press does not leave a focused button pushed down.
void CXFocusButton::pressesCancelled(const std::vector<UIPress>& presses, UIPressesEvent* event) {
    if (!endSelectPress(presses)) UIFocusItem::pressesCancelled(presses, event);
}
