/*
 * Three leaf views that draw through a layer or an image view and have no declarative children.
 * Each kind makes its backing view once, writes its own values into it on update, and answers a
 * size proposal by taking every finite dimension as offered. They differ in what they fall back on
 * when a dimension is unbounded: the gradient and the outline have no size of their own, while the
 * picture has its image's.
 */
#include "Platform/Declarative/Shapes.h"

#include "Platform/Declarative/ViewNode.h"
#include "Platform/UIKit/CAGradientLayer.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"

#include <cmath>

namespace {

// Replaces infinity and NaN alike, so that an open-ended proposal never becomes a frame's size.
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

struct GradientKind final : ViewKind {
    std::vector<UIColor> colors;
    CGPoint start, end;
    GradientKind(std::vector<UIColor> c, CGPoint s, CGPoint e) : colors(std::move(c)), start(s), end(e) {}
    std::type_index type() const override { return typeid(GradientKind); }
    std::shared_ptr<UIView> makeContentView(ViewNode&) const override {
        // The view is given a gradient layer here, which is what makes the cast in
        // `updateContentView()` valid.
        auto view = std::make_shared<UIView>(CGRect{}, CAGradientLayer::make());
        view->setUserInteractionEnabled(false);
        return view;
    }
    void updateContentView(UIView& view, ViewNode&, const EnvironmentValues&) const override {
        auto& layer = static_cast<CAGradientLayer&>(view.layer());
        layer.colors = colors;
        layer.startPoint = start;
        layer.endPoint = end;
        // The values above are plain assignments, so the redraw is asked for explicitly.
        layer.setNeedsDisplay();
    }
    CGSize sizeThatFits(ViewNode&, CGSize proposal) const override {
        // An unbounded dimension collapses to nothing: a proposal of 200 by infinity gives 200 by
        // 0, so the gradient needs a bounded space or a frame to be seen.
        return {finiteOr(proposal.width, 0), finiteOr(proposal.height, 0)};
    }
};

struct StrokeKind final : ViewKind {
    double cornerRadius;
    UIColor color;
    double lineWidth;
    StrokeKind(double r, UIColor c, double w) : cornerRadius(r), color(c), lineWidth(w) {}
    std::type_index type() const override { return typeid(StrokeKind); }
    std::shared_ptr<UIView> makeContentView(ViewNode&) const override {
        auto view = std::make_shared<UIView>();
        // The outline covers the whole space offered, including its empty middle, and would
        // otherwise take the touches there.
        view->setUserInteractionEnabled(false);
        return view;
    }
    void updateContentView(UIView& view, ViewNode&, const EnvironmentValues&) const override {
        // The outline is the layer's border and no fill is set, so what lies behind shows through
        // the middle.
        view.layer().borderColor = color;
        view.layer().borderWidth = lineWidth;
        view.layer().cornerRadius = cornerRadius;
    }
    CGSize sizeThatFits(ViewNode&, CGSize proposal) const override {
        return {finiteOr(proposal.width, 0), finiteOr(proposal.height, 0)};
    }
};

struct StretchedImageKind final : ViewKind {
    std::shared_ptr<UIImage> image;
    explicit StretchedImageKind(std::shared_ptr<UIImage> i) : image(std::move(i)) {}
    std::type_index type() const override { return typeid(StretchedImageKind); }
    std::shared_ptr<UIView> makeContentView(ViewNode&) const override {
        auto view = std::make_shared<UIImageView>();
        view->setUserInteractionEnabled(false);
        return view;
    }
    void updateContentView(UIView& view, ViewNode&, const EnvironmentValues&) const override {
        auto& imageView = static_cast<UIImageView&>(view);
        imageView.setImage(image);
        // Scales width and height independently, to match `sizeThatFits()`, which accepts any
        // proportions.
        imageView.contentMode = UIViewContentMode::scaleToFill;
    }
    CGSize sizeThatFits(ViewNode&, CGSize proposal) const override {
        // A missing image counts as 0 by 0 but still takes a finite proposal. For a 40 by 30
        // image, a proposal of 100 by infinity gives 100 by 30.
        CGSize own = image ? image->size() : CGSize{0, 0};
        return {finiteOr(proposal.width, own.width), finiteOr(proposal.height, own.height)};
    }
};

} // namespace

AnyView LinearGradient(std::vector<UIColor> colors, CGPoint start, CGPoint end) {
    return AnyView(std::make_shared<GradientKind>(std::move(colors), start, end));
}
AnyView StrokedRoundedRectangle(double cornerRadius, UIColor color, double lineWidth) {
    return AnyView(std::make_shared<StrokeKind>(cornerRadius, color, lineWidth));
}
AnyView StretchedImage(std::shared_ptr<UIImage> image) {
    return AnyView(std::make_shared<StretchedImageKind>(std::move(image)));
}
