#pragma once
// The time line of the control bar and its sliders. `TimeSilderView` puts the progress bar
// between the elapsed and the trailing time, with the skip buttons floating above it;
// `ProgressSlider` scrubs the item while dragged (the layer paused, a haptic tick every 2 % of
// the width) and seeks through the coordinator on release; `MinimalSlider` is the passive line
// of the locked overlay. Main thread.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/TimeInfo.h"
#include "Platform/Declarative/View.h"

#include <memory>

// The share of the item a time value stands for: 0 for an unknown (0) total, not capped at 1.
float timeFraction(float value, float total);

struct ProgressSlider {
    ProgressSlider(std::shared_ptr<TimeInfo> timeInfo,
                   std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator)
        : timeInfo(std::move(timeInfo)), playerCoordinator(std::move(playerCoordinator)) {}

    std::shared_ptr<TimeInfo> timeInfo;
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;

    // Minimum movement, as a share of the width, between two haptic ticks.
    static constexpr CGFloat valueStep = 0.02;
    // How far beyond the bar, on every side, a touch still takes it.
    static constexpr CGFloat touchMargin = 6;

    AnyView body(ViewContext& context) const;
};

struct MinimalSlider {
    std::shared_ptr<TimeInfo> timeInfo;
    AnyView body(ViewContext& context) const;
};

struct TimeSilderView {
    TimeSilderView(std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator,
                   std::shared_ptr<TimeInfo> timeInfo)
        : playerCoordinator(std::move(playerCoordinator)), timeInfo(std::move(timeInfo)) {}

    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;
    std::shared_ptr<TimeInfo> timeInfo;

    // White medium-weight monospaced digits, 11 points compact and 14 otherwise, scaled with
    // the text size.
    static AnyView timeLabelStyle(AnyView label, bool compact);
    AnyView body(ViewContext& context) const;
};
