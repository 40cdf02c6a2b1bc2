#pragma once
// The gear of the control bar: a one-entry menu whose "Skip Setting" asks the overlay for the
// skip settings panel. Its selection is never stored, so the entry can be chosen again and
// again and never shows a checkmark. Main thread.

#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Declarative/View.h"

#include <memory>
#include <optional>

struct SettingsMenuButton {
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;
    std::shared_ptr<KZPlayerViewModel> playerViewModel;

    AnyView body(ViewContext& context) const;
};
