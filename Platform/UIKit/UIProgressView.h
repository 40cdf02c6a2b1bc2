#pragma once
// A horizontal bar filled to its progress (0 to 1) in the progress tint over the track tint.
// Main thread only.

#include "Platform/UIKit/UIView.h"

class UIProgressView : public UIView {
public:
    static std::shared_ptr<UIProgressView> make() { return std::make_shared<UIProgressView>(); }
    UIProgressView();

    float progress() const { return progress_; }
    // Clamped to 0...1; a value that is no number counts as 0.
    void setProgress(float progress);
    void setProgressTintColor(const UIColor& color);
    void setTrackTintColor(const UIColor& color);
    // The filled part.
    const std::shared_ptr<UIView>& fillView() const { return fill_; }

    void layoutSubviews() override;

private:
    float progress_ = 0;
    std::shared_ptr<UIView> fill_;
};
