/*
 * Declares a button that keeps its look in plain fields and a small gradient view that serves as
 * its background. A setter stores its value and calls updateAppearance, which calls updateGradient
 * and copies the fields to the layers; selection and focus changes end in the same method. The
 * fields are therefore the one source of the look, and a value written straight to a layer lasts
 * only until the next update.
 */
#pragma once
// A button for focus-driven navigation. Its background is a two-colour gradient chosen by
// state (focused over selected over normal); with focus it grows by focusedScaleFactor, and a
// select press pushes it back down until the press ends. Every look is a property; setting
// one re-applies the look at once. Main thread only.

#include "Platform/UIKit/CAGradientLayer.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIFocus.h"

// The button's background: a view whose own layer is a gradient layer. Only the button uses it.
class CXGradientView : public UIView {
public:
    explicit CXGradientView(const CGRect& frame = {});
    // The reference points into the view's own layer, so it must not outlive the view.
    CAGradientLayer& gradientLayer();

private:
    CAGradientLayer* gradientLayer_ = nullptr; // filled on first use; the view owns its layer
};

// Focus callbacks take a weak pointer from shared() to survive the button's end; make returns a
// button already held by a shared_ptr.
class CXFocusButton : public UIButton, public UIFocusItem {
public:
    static std::shared_ptr<CXFocusButton> make(const CGRect& frame = {}) {
        return std::make_shared<CXFocusButton>(frame);
    }
    explicit CXFocusButton(const CGRect& frame = {});

    // Looks. Each setter re-applies the look.
    UIColor selectedBackgroundColor() const { return selectedBackgroundColor_; }
    // The comma expression stores first and then updates, as in the setters below. Equal values
    // are not filtered out, so setting the same colour again still rebuilds the look.
    void setSelectedBackgroundColor(const UIColor& c) { selectedBackgroundColor_ = c, updateAppearance(); }
    std::optional<UIColor> selectedBackgroundEndColor() const { return selectedBackgroundEndColor_; }
    // No value means a plain fill: the gradient then uses the selected start colour at both ends.
    void setSelectedBackgroundEndColor(std::optional<UIColor> c) {
        selectedBackgroundEndColor_ = c, updateAppearance();
    }
    UIColor focusedBackgroundColor() const { return focusedBackgroundColor_; }
    void setFocusedBackgroundColor(const UIColor& c) { focusedBackgroundColor_ = c, updateAppearance(); }
    std::optional<UIColor> focusedBackgroundEndColor() const { return focusedBackgroundEndColor_; }
    void setFocusedBackgroundEndColor(std::optional<UIColor> c) {
        focusedBackgroundEndColor_ = c, updateAppearance();
    }
    UIColor normalBackgroundColor() const { return normalBackgroundColor_; }
    void setNormalBackgroundColor(const UIColor& c) { normalBackgroundColor_ = c, updateAppearance(); }
    std::optional<UIColor> normalBackgroundEndColor() const { return normalBackgroundEndColor_; }
    void setNormalBackgroundEndColor(std::optional<UIColor> c) {
        normalBackgroundEndColor_ = c, updateAppearance();
    }
    double cornerRadius() const { return cornerRadius_; }
    // Goes to the button's layer and to the gradient view's layer, so that both are rounded alike.
    void setCornerRadius(double r) { cornerRadius_ = r, updateAppearance(); }
    double focusedScaleFactor() const { return focusedScaleFactor_; }
    // Shows only while the button has focus: at 1.1 a button of 200 by 50 is drawn as 220 by 55,
    // with its bounds unchanged.
    void setFocusedScaleFactor(double f) { focusedScaleFactor_ = f, updateAppearance(); }
    double focusedShadowRadius() const { return focusedShadowRadius_; }
    // The shadow's radius, opacity and colour are applied with or without focus.
    void setFocusedShadowRadius(double r) { focusedShadowRadius_ = r, updateAppearance(); }
    float focusedShadowOpacity() const { return focusedShadowOpacity_; }
    void setFocusedShadowOpacity(float o) { focusedShadowOpacity_ = o, updateAppearance(); }
    UIColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const UIColor& c) { shadowColor_ = c, updateAppearance(); }
    CGSize shadowOffSetFocused() const { return shadowOffSetFocused_; }
    // This offset also applies without focus; a select press replaces it until the press ends or
    // the look is updated.
    void setShadowOffSetFocused(CGSize s) { shadowOffSetFocused_ = s, updateAppearance(); }
    double animationDuration() const { return animationDuration_; }
    // Takes effect from the next animation; focus changes and presses share this duration.
    void setAnimationDuration(double d) { animationDuration_ = d, updateAppearance(); }
    UIColor focusedTitleColor() const { return focusedTitleColor_; }
    void setFocusedTitleColor(const UIColor& c) { focusedTitleColor_ = c, updateAppearance(); }
    UIColor normalTitleColor() const { return normalTitleColor_; }
    void setNormalTitleColor(const UIColor& c) { normalTitleColor_ = c, updateAppearance(); }
    CGPoint gradientStartPoint() const { return gradientStartPoint_; }
    // Gradient points are in unit coordinates, not in points: {0, 0} to {1, 1} runs from one
    // corner to the opposite one at any size.
    void setGradientStartPoint(CGPoint p) { gradientStartPoint_ = p, updateAppearance(); }
    CGPoint gradientEndPoint() const { return gradientEndPoint_; }
    void setGradientEndPoint(CGPoint p) { gradientEndPoint_ = p, updateAppearance(); }

    const std::shared_ptr<CXGradientView>& gradientView() const { return gradientView_; }

    void setSelected(bool selected) override;
    // Includes the focused bit, under which updateAppearance registers the focused title colour.
    unsigned state() const override;
    void awakeFromNib() override;

    // Focus and presses.
    void didUpdateFocus(const UIFocusUpdateContext& context,
                        UIFocusAnimationCoordinator& coordinator) override;
    using UIResponder::pressesBegan;
    void pressesBegan(const std::vector<UIPress>& presses, UIPressesEvent* event) override;
    void pressesEnded(const std::vector<UIPress>& presses, UIPressesEvent* event) override;
    void pressesCancelled(const std::vector<UIPress>& presses, UIPressesEvent* event) override;

    // Virtual, but the constructor's call runs this class's version. A subclass that overrides it
    // must call it once from its own constructor to get its look from the start.
    virtual void updateAppearance();
    // Called by updateAppearance before the corners and colours are set. An override that skips
    // the base must place gradientView_ itself, since nothing else inserts it.
    virtual void updateGradient();

private:
    void animateFocusChange();
    // True if the first press was a select, and so already handled, even when the button has no
    // focus and nothing is restored. On false the caller passes the presses on.
    bool endSelectPress(const std::vector<UIPress>& presses);

    UIColor selectedBackgroundColor_ = UIColor::black();
    std::optional<UIColor> selectedBackgroundEndColor_;
    UIColor focusedBackgroundColor_{1, 0, 0, 1};
    std::optional<UIColor> focusedBackgroundEndColor_;
    UIColor normalBackgroundColor_ = UIColor::white();
    std::optional<UIColor> normalBackgroundEndColor_;
    double cornerRadius_ = 5;
    double focusedScaleFactor_ = 1.1;
    double focusedShadowRadius_ = 10;
    float focusedShadowOpacity_ = 0.25f;
    UIColor shadowColor_ = UIColor::black();
    CGSize shadowOffSetFocused_{0, 27};
    // In seconds.
    double animationDuration_ = 0.2;
    UIColor focusedTitleColor_ = UIColor::white();
    UIColor normalTitleColor_ = UIColor::white();
    CGPoint gradientStartPoint_{0, 0};
    CGPoint gradientEndPoint_{1, 1};
    // Created in the constructor's initializer list, because the constructor's body already uses
    // it through updateAppearance.
    std::shared_ptr<CXGradientView> gradientView_;
};
