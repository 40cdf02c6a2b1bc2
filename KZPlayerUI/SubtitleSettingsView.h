#pragma once
// The subtitle settings panel: the delay in seconds (typed or stepped, pulled back into
// -300...300 with a haptic and a shake), and the size and vertical position of the subtitles,
// each a slider with a reset. The delay goes to the coordinator and the layer's subtitle
// manager; size and position to the core's options and the stored settings. Main thread.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Declarative/View.h"

#include <memory>

struct SubtitleSettingsView {
    explicit SubtitleSettingsView(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator)
        : coordinator(std::move(coordinator)) {}

    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator;

    static constexpr double delayRangeLower = -300.0, delayRangeUpper = 300.0;
    AnyView body(ViewContext& context) const;
};
