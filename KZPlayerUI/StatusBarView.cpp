/*
 * Assembles the bar from a self-updating clock, network and battery indicators and the title, then
 * arranges them in one of two layouts chosen by size class. The clock is a view of its own with
 * its time in its own state, so a tick writes nothing in the bar. The remaining values come from
 * the coordinator, the view model and the connectivity monitor on each evaluation.
 */
#include "KZPlayerUI/StatusBarView.h"

#include "KZPlayerUI/ConnectivityMonitor.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/SystemBattery.h"
#include "Platform/Combine/Schedulers.h"
#include "Platform/Declarative/DateText.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Foundation/ClockText.h"
#include "Platform/Foundation/Date.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"

std::string networkStatusImageName(const ConnectivityMonitor& monitor) {
    // The order matters: Wi-Fi wins even if the offline flag is set too, and the antenna stands
    // for whatever is neither.
    if (monitor.isConnectedViaWiFi.get()) return "wifi";
    if (monitor.isOffline.get()) return "airplane";
    return "antenna.radiowaves.left.and.right";
}

AnyView networkStatusImage(const ConnectivityMonitor& monitor) {
    std::string name = networkStatusImageName(monitor);
    auto image = UIImage::systemImage(name);
    // Symbols take the caption font's size (12 pt).
    return Image(image ? image->withTintColor(UIColor::white()) : nullptr, true)
        .frame(FrameSpec().fixedHeight(12))
        .accessibilityIdentifier("network:" + name);
}

UIUserInterfaceIdiom deviceTypeOf(const EnvironmentValues& environment) {
    if (auto idiom = environment.value<UIUserInterfaceIdiom>(deviceTypeKey)) return *idiom;
    return UIDevice::current().userInterfaceIdiom();
}

// Both classes are needed: compact width with compact height, as on a phone held sideways, is not
// portrait, and neither is regular width with regular height.
bool StatusBarView::isPortraitLayout(const EnvironmentValues& environment) {
    return environment.horizontalSizeClass == UIUserInterfaceSizeClass::compact &&
           environment.verticalSizeClass == UIUserInterfaceSizeClass::regular;
}

namespace {

// The clock: the time of `nowDate` in the short time style, moved on by a one-second timer.
struct StatusClock {
    bool operator==(const StatusClock&) const = default;
    AnyView body(ViewContext& context) const {
        auto nowDate = context.state(Date::now().timeIntervalSince1970());
        auto timer = context.state(std::shared_ptr<AnyCancellable>());
        // In the system's format, as the classic player's clock.
        return Text(clockText(Date::fromTimeIntervalSince1970(nowDate.get())))
            .font(UIFont::systemFont(11))
            .foregroundColor(UIColor::white())
            .accessibilityIdentifier("statusClock")
            .onAppear([nowDate, timer] {
                // The subscription ends when its AnyCancellable is released, so it is kept in
                // state while the clock shows and dropped when it disappears. Each tick reads the
                // current time instead of adding a second, so late ticks cause no drift.
                timer.set(std::make_shared<AnyCancellable>(
                    timerPublisher(1.0, [nowDate](double) { nowDate.set(Date::now().timeIntervalSince1970()); })));
            })
            .onDisappear([timer] { timer.set(nullptr); });
    }
};

} // namespace

AnyView StatusBarView::body(ViewContext& context) const {
    const auto& environment = context.environment();
    bool portrait = isPortraitLayout(environment);
    bool pad = deviceTypeOf(environment) == UIUserInterfaceIdiom::pad;
    // An ancestor has to supply the monitor: it is dereferenced below for the network symbol even
    // when the media is local.
    auto monitor = context.environmentObject<ConnectivityMonitor>();
    bool network = context.read(playerCoordinator->isNtwkResource);
    std::string title = context.read(playerViewModel->title);

    // The spacer keeps the clock at the left edge and pushes what follows to the right.
    std::vector<AnyView> items{AnyView(StatusClock()), Spacer()};
    // Digits of equal width keep the speed from jittering as its numbers change.
    if (network)
        items.push_back(Text(monitor->networkSpeed.get())
                            // Caption 2 upright, caption otherwise.
                            .font(UIFont::monospacedDigitSystemFont(portrait ? 11 : 12, UIFont::Weight::regular))
                            .foregroundColor(UIColor::white())
                            .accessibilityIdentifier("statusSpeed"));
    items.push_back(networkStatusImage(*monitor));
    items.push_back(AnyView(SystemBattery()).frame(FrameSpec().fixedWidth(30)).accessibilityIdentifier("statusBattery"));

    AnyView titleText = Text(title).font(UIFont::systemFont(12)).foregroundColor(UIColor::label()).accessibilityIdentifier("statusTitle");
    // Upright, the title gets a row of its own under the items, since a narrow bar has little room
    // between them.
    if (portrait) {
        return VStack({HStack(std::move(items), VerticalAlignment::center, 4), titleText.padding({8, 0, 0, 0})})
            .padding({24, 28, 0, 28})
            .accessibilityIdentifier("statusBar");
    }
    // Here the title is laid over the items and centred on the whole bar, not on the gap between
    // them. The 160 points on each side keep it off the items: in a bar 800 points wide it has
    // 480.
    return ZStack({HStack(std::move(items)).padding({0, 18, 0, 18}),
                   // One line, cut where the room between the items ends: a second line
                   // pushed the close button below its place.
                   titleText.lineLimit(1).padding({pad ? 16.0 : 0.0, 160, 0, 160})},
                  Alignment::center())
        .padding({4, 0, 0, 0})
        .accessibilityIdentifier("statusBar");
}
