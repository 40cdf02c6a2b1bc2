#pragma once
// The spinner over the video while the coordinator reports loading; for a network URL the
// device's download speed under it. The monitor comes from the environment. Main thread.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Declarative/View.h"

#include <memory>

struct LoadingProgressView {
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;

    bool operator==(const LoadingProgressView&) const = default;
    AnyView body(ViewContext& context) const;
};
