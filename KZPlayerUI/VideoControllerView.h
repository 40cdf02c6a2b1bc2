#pragma once
// The control overlay over the video. Normal: the status bar, the top bar (close, content
// mode, picture in picture), the centre row (lock, rotate) and the control bar, with the
// subtitle and skip settings panels as popovers. Locked: only the status bar, the unlock panel
// and a thin progress line.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/ViewUtilities.h"
#include "Platform/Declarative/Binding.h"
#include "Platform/Declarative/View.h"

#include <functional>
#include <memory>
#include <optional>

class KZPlayerViewModel;

// The lock button's label, the lock action and the locked layout's unlock panel.
AnyView lockButtonImage();
void lockScreen(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator);
std::vector<AnyView> lockedOverlay(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator);
// The content-mode button's image, and its action: the engine's next mode, named in an
// on-screen message. Without a layer the mode stays aspect fit.
AnyView contentModeImage(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator);
void switchContentMode(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator);
// Flips the layer's picture in picture.
void togglePictureInPicture(const std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>& coordinator);
// Asks whoever rotates the screen for the other orientation.
void toggleOrientation(const std::shared_ptr<KZPlayerViewModel>& playerViewModel);

struct VideoControllerView {
    VideoControllerView(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator,
                        std::shared_ptr<KZPlayerViewModel> playerViewModel,
                        Binding<std::optional<FocusableView>> focusableView, std::string namespaceId,
                        std::function<void()> dismissAction = {})
        : playerCoordinator(std::move(playerCoordinator)), playerViewModel(std::move(playerViewModel)),
          dismissAction(std::move(dismissAction)), namespaceId(std::move(namespaceId)),
          focusableView(std::move(focusableView)) {}

    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;
    std::shared_ptr<KZPlayerViewModel> playerViewModel;
    std::function<void()> dismissAction;
    std::string namespaceId;
    Binding<std::optional<FocusableView>> focusableView;

    AnyView body(ViewContext& context) const;
    // The dismiss action when one was given, else the environment's.
    static void close(const std::function<void()>& dismissAction, const EnvironmentValues& environment);
};
