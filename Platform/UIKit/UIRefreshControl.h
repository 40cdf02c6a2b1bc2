#pragma once
// The spinner a list shows above its rows while the user's pull-to-refresh runs. A pull starts
// refreshing and sends valueChanged; the owner ends it when its reload is done. Main thread.

#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIControl.h"

class UIRefreshControl : public UIControl {
public:
    static std::shared_ptr<UIRefreshControl> make() { return std::make_shared<UIRefreshControl>(); }
    UIRefreshControl();

    bool isRefreshing() const { return refreshing_; }
    void beginRefreshing();
    void endRefreshing();
    // What the user's pull does: refreshing starts and the owner is told.
    void pull();

    void layoutSubviews() override;

private:
    std::shared_ptr<UIActivityIndicatorView> spinner_;
    bool refreshing_ = false;
};
