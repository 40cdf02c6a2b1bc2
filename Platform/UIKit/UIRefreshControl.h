#pragma once
// The spinner a list shows above its rows while the user's pull-to-refresh runs. Added as a
// subview of a scroll view, it is pulled by a drag that takes the content down past its top;
// refreshing starts and valueChanged is sent; the owner ends it when its reload is done. While
// refreshing, the scroll view's top inset makes room for it. Main thread.

#include "Platform/UIKit/NSAttributedString.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIControl.h"

#include <optional>

class UILabel;

class UIRefreshControl : public UIControl {
public:
    static std::shared_ptr<UIRefreshControl> make() { return std::make_shared<UIRefreshControl>(); }
    UIRefreshControl();

    // How far past the top a drag has to pull the content.
    static constexpr double pullDistance = 60;

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();
    // What the user's pull does: refreshing starts and the owner is told.
    void pull();

    // Shown under the spinner, in its font and colour (system 13 and the secondary label
    // colour where it names none).
    const std::optional<NSAttributedString>& attributedTitle() const { return title_; }
    void setAttributedTitle(std::optional<NSAttributedString> title);
    const std::shared_ptr<UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIActivityIndicatorView>& spinner() const { return spinner_; }

    void layoutSubviews() override;
    void tintColorDidChange() override;
    void willMoveToSuperview(UIView* newSuperview) override;
    void didMoveToSuperview() override;

private:
    void reserveRoom(bool reserve);
    std::shared_ptr<UIActivityIndicatorView> spinner_;
    std::shared_ptr<UILabel> titleLabel_;
    std::optional<NSAttributedString> title_;
    bool refreshing_ = false;
    double reservedInset_ = 0; // what this control added to its scroll view's top inset
};
