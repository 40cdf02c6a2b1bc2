#pragma once
// What the declarative layer's tests share: a tree shown in a headless host's window, built
// and laid out at once.

#include "Platform/Declarative/HostingView.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIWindow.h"

#include <memory>

inline std::shared_ptr<HostingView> show(HeadlessHost& host, AnyView root) {
    auto view = HostingView::make(std::move(root));
    view->setFrame(host.window()->bounds());
    host.window()->addSubview(view);
    view->update();
    view->layoutIfNeeded();
    return view;
}
