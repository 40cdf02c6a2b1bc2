#pragma once
// Stand-in until the classic screen's hosting controller lands: the controller the core player
// screen is shown in.

#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "Platform/Declarative/UIHostingController.h"
#include "Platform/UIKit/UIInterfaceOrientation.h"

#include <memory>

// Stand-in until the classic screen's hosting controller is built: black background, the
// player's own brightness while shown (the screen's brightness recording paused while the
// interface's comes back), the landscape flag on size changes.
class KZHostingController : public UIHostingController<KZPlayerView> {
public:
    // The orientation the screen opens in, set before the controller is made.
    UIDeviceOrientation currentOrientation;
    KZHostingController(UIDeviceOrientation orientation, std::shared_ptr<KZPlayerView> rootView)
        : UIHostingController<KZPlayerView>(std::move(rootView)), currentOrientation(orientation) {}
    ~KZHostingController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override;
};
