#pragma once
// A ring that fills clockwise from twelve o'clock: a full track ring and an arc for the
// progress, each a shape layer stroked 2 pt wide. The layers take their geometry when a value or
// the bounds change. Main thread only.

#include "Platform/UIKit/CAShapeLayer.h"
#include "Platform/UIKit/UIControl.h"

class CXCircleProgress : public UIControl {
public:
    static std::shared_ptr<CXCircleProgress> make(const CGRect& frame) {
        return std::make_shared<CXCircleProgress>(frame);
    }
    explicit CXCircleProgress(const CGRect& frame = {});

    UIColor trackColor() const { return trackColor_; }
    void setTrackColor(const UIColor& color);
    UIColor progressColor() const { return progressColor_; }
    void setProgressColor(const UIColor& color);
    double progress() const { return progress_; }
    void setProgress(double progress);

    const std::shared_ptr<CAShapeLayer>& backLayer() const { return backLayer_; }
    const std::shared_ptr<CAShapeLayer>& foreLayer() const { return foreLayer_; }

    void layoutSubviews() override;
    void draw(cairo_t* cr, const CGRect& rect) override;

private:
    void layoutRing();

    UIColor trackColor_;
    UIColor progressColor_;
    double progress_ = 0.3;
    std::shared_ptr<CAShapeLayer> backLayer_;
    std::shared_ptr<CAShapeLayer> foreLayer_;
};
