/*
 * Draws the card as one shape layer that carries both fill and shadow, while the view's own
 * background stays clear so that it does not show outside the rounded corners.
 */
#include "Corvane_iOS/SharedUI/CXAlertView.h"

CXAlertView::CXAlertView(const CGRect& frame)
    : UIView(frame), fillColor(UIColor::named("AlertBgColor").value_or(UIColor::white())),
      shadowColor(UIColor::named("MenuShadowColor").value_or(UIColor(0, 0.18))) {}

void CXAlertView::layoutSubviews() {
    UIView::layoutSubviews();
    setBackgroundColor(UIColor::clear());
    // Without this, every layout would stack another shadowed shape.
    if (shadowLayer) shadowLayer->removeFromSuperlayer();
    UITraitCollection traits = traitCollection();
    auto layer = CAShapeLayer::make();
    UIBezierPath path = UIBezierPath::roundedRect(bounds(), cornerRadius);
    layer->path = path;
    layer->fillColor = fillColor.resolvedColor(traits);
    layer->shadowColor = shadowColor.resolvedColor(traits);
    layer->shadowPath = path;
    layer->shadowOffset = {0, 2};
    layer->shadowOpacity = 1;
    layer->shadowRadius = 10;
    this->layer().insertSublayer(layer, size_t(0));
    shadowLayer = layer;
}

void CXAlertView::traitCollectionDidChange(const UITraitCollection* previous) {
    UIView::traitCollectionDidChange(previous);
    // Called directly: a change of appearance need not change the bounds, yet the colours must be
    // resolved anew.
    layoutSubviews();
}
