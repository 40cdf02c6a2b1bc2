#pragma once
// The shared full-window loading overlay: a spinning indicator and an optional text. Shows are
// not counted: one hide ends it however many shows preceded it. Main thread only.

#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UILabel.h"

#include <optional>

class CXLoadingView : public UIView, public NibInstantiatable<CXLoadingView> {
public:
    static constexpr const char* className = "CXLoadingView";
    explicit CXLoadingView(const CGRect& frame = {}) : UIView(frame) {}

    std::shared_ptr<UIActivityIndicatorView> loadingIndicator;
    std::shared_ptr<UILabel> loadingLabel;
    std::shared_ptr<UIView> card;

    static std::shared_ptr<CXLoadingView> shared();
    static std::shared_ptr<CXLoadingView> show(std::optional<std::string> text = std::nullopt);
    virtual void hide();
    void layoutSubviews() override;
};
