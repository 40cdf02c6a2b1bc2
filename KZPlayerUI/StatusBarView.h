#pragma once
// The player's own status bar over the video: the clock (ticking every second), the download
// speed for network media, the network symbol, the battery gauge and the item's title. One
// layout for a phone held upright, one for everything else. The connectivity monitor comes from
// the environment.

#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Declarative/View.h"

#include <memory>
#include <string>

class ConnectivityMonitor;
class KZPlayerViewModel;

// The network symbol's name: "wifi" on Wi-Fi, "airplane" offline, else the antenna.
std::string networkStatusImageName(const ConnectivityMonitor& connectivityMonitor);
AnyView networkStatusImage(const ConnectivityMonitor& connectivityMonitor);

// The idiom the screen lays itself out for: the environment's "deviceType", else the device's.
UIUserInterfaceIdiom deviceTypeOf(const EnvironmentValues& environment);
inline constexpr const char* deviceTypeKey = "deviceType";

struct StatusBarView {
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> playerCoordinator;
    std::shared_ptr<KZPlayerViewModel> playerViewModel;

    bool operator==(const StatusBarView&) const = default;
    AnyView body(ViewContext& context) const;
    static bool isPortraitLayout(const EnvironmentValues& environment);
};
