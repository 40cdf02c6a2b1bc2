#pragma once
// A controller whose root view is a declarative screen's root. The root is built by the caller
// and kept for the controller's life; the controller shows it as its view. Main thread only.

#include "Platform/Declarative/HostingView.h"
#include "Platform/UIKit/UIViewController.h"

#include <memory>
#include <type_traits>

template <class Content> class UIHostingController : public UIViewController {
public:
    explicit UIHostingController(std::shared_ptr<Content> rootView) : rootView_(std::move(rootView)) {}

    const std::shared_ptr<Content>& rootView() const { return rootView_; }
    void loadView() override { setView(rootView_); }
    bool prefersStatusBarHidden() const override {
        if constexpr (std::is_base_of_v<HostingView, Content>) return rootView_ && rootView_->statusBarHidden();
        return false;
    }

private:
    std::shared_ptr<Content> rootView_;
};
