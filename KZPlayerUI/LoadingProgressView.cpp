/*
 * Stacks a white spinner and, when the coordinator reports a network resource, the speed text that
 * the environment's connectivity monitor holds at the moment of drawing.
 */
#include "KZPlayerUI/LoadingProgressView.h"

#include "KZPlayerUI/ConnectivityMonitor.h"
#include "Platform/Declarative/Views.h"

AnyView LoadingProgressView::body(ViewContext& context) const {
    auto connectivityMonitor = context.environmentObject<ConnectivityMonitor>();
    // Only the one flag: the coordinator's time ticks must not redraw the spinner.
    bool network = context.read(playerCoordinator->isNtwkResource);
    // The spinner is there in both cases; without a network resource the column has just this
    // item.
    std::vector<AnyView> items{ProgressView(UIColor::white(), true)};
    if (network)
        items.push_back(Text(connectivityMonitor->networkSpeed.get())
                            .font(UIFont::monospacedDigitSystemFont(12, UIFont::Weight::regular))
                            .foregroundColor(UIColor::white())
                            .accessibilityIdentifier("networkSpeed"));
    return VStack(std::move(items));
}
