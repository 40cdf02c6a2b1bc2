#include "KZPlayerUI/DynamicInfoView.h"

#include "KZPlayerCore/Core/DynamicInfo.h"
#include "KZPlayerCore/Core/NumberFormatting.h"
#include "Platform/Combine/Schedulers.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Foundation/Bundle.h"

std::vector<std::pair<std::string, std::string>> DynamicInfoView::rows(const DynamicInfo& info) {
    return {{NSLocalizedString("Bytes Read"), kmFormatted(info.bytesRead()) + "B"},
            {NSLocalizedString("Audio Bitrate"), kmFormatted(info.audioBitrate()) + "bps"},
            {NSLocalizedString("Video Bitrate"), kmFormatted(info.videoBitrate()) + "bps"}};
}

AnyView DynamicInfoView::body(ViewContext& context) const {
    if (!dynamicInfo) return EmptyView();
    // The engine's figures are read live and announce nothing: the panel reads them again on a
    // timer for as long as it is shown.
    auto tick = context.state(0);
    auto timer = context.state(std::shared_ptr<AnyCancellable>());
    std::vector<AnyView> rowViews;
    for (auto& [label, value] : rows(*dynamicInfo))
        rowViews.push_back(HStack({Text(label), Spacer(), Text(value).accessibilityIdentifier("value:" + label)})
                               .accessibilityIdentifier("row:" + label));
    // One column here; a form or list around it gives the rows their own look.
    return VStack(std::move(rowViews), HorizontalAlignment::leading)
        .onAppear([tick, timer] {
            timer.set(std::make_shared<AnyCancellable>(
                timerPublisher(refreshInterval, [tick](double) { tick.set(tick.get() + 1); })));
        })
        .onDisappear([timer] { timer.set(nullptr); });
}
