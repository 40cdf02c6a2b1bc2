#pragma once
// The light in-place indicator a list screen puts over its content while its first data
// loads: a picture that spins. Each screen makes its own. show and hide may be called from
// any thread: both hop to the main queue, in call order.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIImageView.h"

class CXDataLoadingView : public UIView, public NibInstantiatable<CXDataLoadingView> {
public:
    static constexpr const char* className = "CXDataLoadingView";
    explicit CXDataLoadingView(const CGRect& frame = {}) : UIView(frame) {}

    std::shared_ptr<UIImageView> loadingImgView;

    virtual void show(const std::shared_ptr<UIView>& in);
    // Leaves the spin on the picture: a later show goes on spinning.
    virtual void hide();
    void layoutSubviews() override;
};
