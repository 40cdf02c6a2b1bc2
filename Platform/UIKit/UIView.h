#pragma once
// A rectangle of the retained view tree. Each view owns a layer; its frame, bounds, centre,
// transform and alpha are the layer's geometry and opacity, so animating a view animates its
// layer on the shared clock. A view owns its subviews; superview is a plain back pointer that
// the parent clears. Create views with std::make_shared (or T::make). Main thread only.

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIColor.h"
#include "Platform/UIKit/UIEvent.h"
#include "Platform/UIKit/UIResponder.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSItemProvider;

class UIGestureRecognizer;
class UIImage;
class UIViewController;
class UIWindow;

enum class UIViewContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, center, top, bottom, left, right };

struct UIViewAutoresizing {
    static constexpr unsigned none = 0, flexibleLeftMargin = 1, flexibleWidth = 2, flexibleRightMargin = 4,
                              flexibleTopMargin = 8, flexibleHeight = 16, flexibleBottomMargin = 32;
};

struct UIViewAnimationOptions {
    static constexpr unsigned allowUserInteraction = 1 << 1, beginFromCurrentState = 1 << 2, repeat = 1 << 3,
                              autoreverse = 1 << 4, curveEaseInOut = 0 << 16, curveEaseIn = 1 << 16,
                              curveEaseOut = 2 << 16, curveLinear = 3 << 16, transitionCrossDissolve = 5 << 20;
};

class UIView : public UIResponder, public CALayerDelegate {
public:
    static std::shared_ptr<UIView> make(const CGRect& frame = {}) { return std::make_shared<UIView>(frame); }
    explicit UIView(const CGRect& frame = {});
    // Views whose layer is of another class (shape, gradient) pass it here.
    UIView(const CGRect& frame, std::shared_ptr<CALayer> layer);
    ~UIView() override;

    std::shared_ptr<UIView> shared() { return std::static_pointer_cast<UIView>(shared_from_this()); }

    CALayer& layer() const { return *layer_; }
    const std::shared_ptr<CALayer>& layerPtr() const { return layer_; }

    // Geometry. Inside an animation block the changes animate.
    CGRect frame() const;
    void setFrame(const CGRect& frame);
    CGRect bounds() const;
    void setBounds(const CGRect& bounds);
    CGPoint center() const;
    void setCenter(const CGPoint& center);
    CGAffineTransform transform() const;
    void setTransform(const CGAffineTransform& transform);
    double alpha() const;
    void setAlpha(double alpha);
    bool isHidden() const;
    void setHidden(bool hidden);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    std::optional<UIColor> backgroundColor() const;
    void setBackgroundColor(std::optional<UIColor> color);
    // The tint this view's controls draw in: its own, else its superview's, else system blue.
    UIColor tintColor() const;
    void setTintColor(std::optional<UIColor> color);
    virtual void tintColorDidChange() {}

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    int tag = 0;
    unsigned autoresizingMask = UIViewAutoresizing::none;
    bool translatesAutoresizingMaskIntoConstraints = true;
    UIViewContentMode contentMode = UIViewContentMode::scaleToFill;
    std::string accessibilityIdentifier;
    // Items dropped onto the view, one provider each: the window hands a drop to the nearest
    // view under it, outwards, that has a handler; the handler answers whether it takes it.
    std::function<bool(const std::vector<std::shared_ptr<NSItemProvider>>& providers)> dropHandler;
    std::string accessibilityLabel;

    // Hierarchy.
    UIView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<UIView>& view);
    // Adds `view` pinned to all four edges of this view (constant 0): it fills the bounds and
    // follows every change of them. There is no constraint solver here; the pinning is the
    // flexible-size autoresizing that keeps the frame equal to the bounds.
    void addFullSizeSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, size_t index);
    void insertSubviewBelow(const std::shared_ptr<UIView>& view, const UIView* belowSubview);
    void insertSubviewAbove(const std::shared_ptr<UIView>& view, const UIView* aboveSubview);
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    void removeFromSuperview();
    bool isDescendant(const UIView* of) const;
    // The window this view is in, if any.
    virtual UIWindow* window() const;
    std::shared_ptr<UIView> viewWithTag(int tag);
    // The first view of the subtree of class T with this tag (a button and a picture may share
    // a tag).
    template <class T>
    std::shared_ptr<T> viewWithTag(int wanted) {
        if (tag == wanted)
            if (auto self = std::dynamic_pointer_cast<T>(shared())) return self;
        for (auto& s : subviews())
            if (auto v = s->template viewWithTag<T>(wanted)) return v;
        return nullptr;
    }
    // The first view of the subtree (this included) with this accessibility identifier.
    std::shared_ptr<UIView> viewWithIdentifier(const std::string& identifier);

    virtual void willMoveToSuperview(UIView* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView* subview) {}
    virtual void willRemoveSubview(UIView* subview) {}

    // Layout: setNeedsLayout marks the view; the next layoutIfNeeded (the host runs one before
    // every frame) calls layoutSubviews of marked views, parents before children.
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    virtual void layoutSubviews();
    virtual CGSize sizeThatFits(const CGSize& size) const;
    void sizeToFit();
    // The natural size; -1 in a dimension means none.
    virtual CGSize intrinsicContentSize() const { return {-1, -1}; }
    void invalidateIntrinsicContentSize();

    // Drawing of the view's own content, in its bounds coordinates. A view whose drawing reads
    // state that addDrawnState does not add calls setNeedsDisplay when that state changes.
    virtual void draw(cairo_t* cr, const CGRect& rect) {}
    void setNeedsDisplay();
    // The subtree drawn into an image at `scale` pixels per point, at the current clock time.
    std::shared_ptr<UIImage> snapshotImage(double scale = 1);

    // Hit testing: the deepest visible, interactive view under `point` (own coordinates).
    // Hidden views, views that take no interaction and views at alpha below 0.01 take no
    // touches, nor do their subviews.
    virtual std::shared_ptr<UIView> hitTest(const CGPoint& point, UIEvent* event);
    virtual bool pointInside(const CGPoint& point, UIEvent* event) const;

    CGPoint convert(const CGPoint& point, const UIView* to) const;
    CGPoint convertFrom(const CGPoint& point, const UIView* from) const;
    CGRect convert(const CGRect& rect, const UIView* to) const;
    CGRect convertFrom(const CGRect& rect, const UIView* from) const;

    // Traits: inherited from the window and the controllers, with this view's override.
    UITraitCollection traitCollection() const;
    UIUserInterfaceStyle overrideUserInterfaceStyle() const { return overrideStyle_; }
    void setOverrideUserInterfaceStyle(UIUserInterfaceStyle style);
    virtual void traitCollectionDidChange(const UITraitCollection* previous) {}
    // Re-reads the traits of this subtree and tells every view whose traits changed.
    void updateTraitsRecursively();

    // Safe area: the part of the view not covered by the window's insets or by bars of the
    // containing controllers (their additional insets).
    UIEdgeInsets safeAreaInsets() const;
    UIEdgeInsets additionalSafeAreaInsets;
    CGRect safeAreaFrame() const { return UIEdgeInsetsInsetRect(bounds(), safeAreaInsets()); }

    // Gesture recognizers attached to this view.
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const UIGestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // A wheel scroll over this view; views that scroll take it (true) and stop it there.
    virtual bool scrollWheel(const CGPoint& delta) { return false; }

    UIResponder* nextResponder() const override;
    // Resigns the first responder when it is in this subtree.
    bool endEditing(bool force);

    // Nib-built views: called once the builder has wired the view.
    virtual void awakeFromNib() {}

    // The controller whose root view this is (not owning).
    UIViewController* owningViewController() const { return viewController_; }
    void setOwningViewController(UIViewController* vc) { viewController_ = vc; }

    // Animations on the shared clock. Properties changed inside `animations` move from their
    // on-screen value to the new one over `duration`; `completion` is told whether all of them
    // finished (false when one was removed or replaced by a later animation of its property).
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& changes);
    static bool areAnimationsEnabled();

    // CALayerDelegate
    void drawLayer(CALayer& layer, cairo_t* cr) override;
    UITraitCollection traitsForLayer() const override { return traitCollection(); }

protected:
    void superviewTintChanged();

private:
    void setNeedsLayoutUp();
    void moveToWindow(UIWindow* from, UIWindow* to);
    void setGeometry(const CGRect* bounds, const CGPoint* position, bool boundsChanged);
    void resizeSubviews(const CGSize& oldSize);

    std::shared_ptr<CALayer> layer_;
    UIView* superview_ = nullptr;
    UIViewController* viewController_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    std::optional<UIColor> backgroundColor_;
    std::optional<UIColor> tintColor_;
    UIUserInterfaceStyle overrideStyle_ = UIUserInterfaceStyle::unspecified;
    std::optional<UITraitCollection> lastTraits_;
    bool userInteractionEnabled_ = true;
    bool needsLayout_ = true;

    friend class UIWindow;
};
