#pragma once
// Hosts the core-engine player screen: dark and black-backed, the player's own brightness while
// it is shown and the app's brightness back when it leaves, the player view model's landscape
// flag after each size change, and the app-wide isPlayerPresented cleared when it goes away.
// Made in code by the launcher only. Main thread only.

#include "KZPlayerUI/KZPlayerView.h"
#include "Platform/Declarative/UIHostingController.h"

#include <memory>

class KZHostingController : public UIHostingController<KZPlayerView> {
public:
    explicit KZHostingController(std::shared_ptr<KZPlayerView> rootView);
    ~KZHostingController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillTransitionToSize(CGSize size, UIViewControllerTransitionCoordinator& coordinator) override;
};
