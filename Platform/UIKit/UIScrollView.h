#pragma once
// A view whose bounds origin is a movable offset into a larger content area. The wheel and a
// pan scroll it; offsets stay within the content (plus its insets). Main thread only.

#include "Platform/UIKit/UIView.h"

class UIPanGestureRecognizer;

class UIScrollView : public UIView {
public:
    explicit UIScrollView(const CGRect& frame = {});

    CGPoint contentOffset() const { return bounds().origin; }
    // Animated moves run over 0.3 s on the shared clock.
    virtual void setContentOffset(CGPoint offset, bool animated = false);
    CGSize contentSize() const { return contentSize_; }
    // Virtual so that subclasses can follow their content's size.
    virtual void setContentSize(const CGSize& size);
    UIEdgeInsets contentInset;
    bool isScrollEnabled = true;
    // A pan that ends comes to rest on a whole page (the bounds' size).
    bool isPagingEnabled = false;
    bool showsHorizontalScrollIndicator = true; // no indicators are drawn here
    bool showsVerticalScrollIndicator = true;

    // The smallest and largest offsets the content allows.
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;
    CGPoint clampedOffset(CGPoint offset) const;

    bool scrollWheel(const CGPoint& delta) override;
    const std::shared_ptr<UIPanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

protected:
    // A subclass that takes a drag for something else (selecting rows by dragging over them)
    // answers true from its start to its end; the content does not scroll meanwhile.
    virtual bool dragTaken(UIPanGestureRecognizer&) { return false; }

private:
    CGSize contentSize_;
    CGPoint panStart_;
    std::shared_ptr<UIPanGestureRecognizer> pan_;
};
