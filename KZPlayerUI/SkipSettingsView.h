#pragma once
// The skip settings panel: automatic skipping, and custom intro and end-credit lengths with
// their seconds, written straight to the player settings (no confirm button). Seconds outside
// 0...600 are pulled back into range with a haptic and a shake of the fields. Main thread.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Declarative/View.h"

#include <memory>

struct SkipSettingsView {
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator;

    static constexpr double skipRangeLower = 0.0, skipRangeUpper = 600.0;
    AnyView body(ViewContext& context) const;
};
