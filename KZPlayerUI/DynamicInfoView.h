#pragma once
// A small panel of live playback figures: bytes read so far and the audio and video bit rates
// of the open media, from the engine's DynamicInfo. No view of the screen places it; whoever
// wants the figures makes one. The engine's figures are read live and announce no change, so
// the panel reads them again every second while shown. Main thread.

#include "Platform/Declarative/View.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class DynamicInfo;

struct DynamicInfoView {
    std::shared_ptr<DynamicInfo> dynamicInfo;

    explicit DynamicInfoView(std::shared_ptr<DynamicInfo> dynamicInfo) : dynamicInfo(std::move(dynamicInfo)) {}
    bool operator==(const DynamicInfoView&) const = default;
    AnyView body(ViewContext& context) const;

    // The three rows as (label, value) texts, as they read now.
    static std::vector<std::pair<std::string, std::string>> rows(const DynamicInfo& info);
    // How often the figures are read again.
    static constexpr double refreshInterval = 1.0;
};
