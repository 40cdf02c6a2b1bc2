/*
 * Works out which interface orientations are allowed right now and tells UIKit when to ask again.
 * Shown views write their masks into a map under a key of their own, and `supportedOrientations`
 * intersects them on demand. Nothing is cached, so whoever changes an input must call
 * `updateSupportedOrientations` afterwards for the change to take effect.
 */
#include "KZPlayerUI/InterfaceOrientationCoordinator.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <atomic>
#include <cstdio>
#include <random>

const std::shared_ptr<InterfaceOrientationCoordinator>& InterfaceOrientationCoordinator::shared() {
    static const std::shared_ptr<InterfaceOrientationCoordinator> instance = make(true);
    return instance;
}

std::shared_ptr<InterfaceOrientationCoordinator> InterfaceOrientationCoordinator::make(unsigned defaults,
                                                                                       bool allowOverriding) {
    auto coordinator = std::make_shared<InterfaceOrientationCoordinator>(defaults, allowOverriding);
    // The subscription captures the shared pointer, which a constructor cannot hand out yet, so it
    // is set up after construction. The update below gives `currentOrientation` its first value if
    // a window scene is connected.
    auto center = NotificationCenter::defaultCenter();
    // Held strongly, as the subscription keeps its coordinator.
    coordinator->deviceTurns_ =
        ObserverGuard(center, center->addObserver(UIDeviceOrientationDidChangeNotification, nullptr, nullptr,
                                                  [coordinator](const Notification&) {
                                                      coordinator->updateSupportedOrientations();
                                                  }));
    coordinator->updateSupportedOrientations();
    return coordinator;
}

std::shared_ptr<InterfaceOrientationCoordinator> InterfaceOrientationCoordinator::make(bool allowOverriding) {
    return make(defaultOrientations(Bundle::main().infoDictionary()), allowOverriding);
}

unsigned InterfaceOrientationCoordinator::defaultOrientations(const PropertyListValue::Dictionary& info) {
    static const std::map<std::string, unsigned> masks{
        {"UIInterfaceOrientationPortrait", UIInterfaceOrientationMask::portrait},
        {"UIInterfaceOrientationLandscapeLeft", UIInterfaceOrientationMask::landscapeLeft},
        {"UIInterfaceOrientationLandscapeRight", UIInterfaceOrientationMask::landscapeRight},
        {"UIInterfaceOrientationPortraitUpsideDown", UIInterfaceOrientationMask::portraitUpsideDown},
    };
    unsigned mask = 0;
    auto it = info.find("UISupportedInterfaceOrientations");
    const PropertyListValue::Array* list = it == info.end() ? nullptr : it->second.arrayValue();
    // A single entry that is not a string voids the whole list, while a string naming no known
    // orientation is just skipped. Portrait plus an unknown name gives portrait; portrait plus a
    // number gives all orientations.
    bool allStrings = list != nullptr;
    if (list)
        for (auto& v : *list)
            allStrings = allStrings && v.isString();
    if (allStrings)
        for (auto& v : *list)
            if (auto m = masks.find(*v.stringValue()); m != masks.end()) mask |= m->second;
    if (mask) return mask;
    std::printf("Default orientations could not be loaded from Info.plist, defaulting to '.all'\n");
    std::fflush(stdout);
    return UIInterfaceOrientationMask::all;
}

InterfaceOrientationCoordinator::InterfaceOrientationCoordinator(unsigned defaults, bool allowOverriding)
    : defaultOrientations_(defaults), allowOverriding_(allowOverriding) {
    // `orientations` is a plain map and announces nothing when written; only the current
    // orientation is registered here.
    publishes(currentOrientation);
}

void InterfaceOrientationCoordinator::setDefaultOrientations(unsigned mask) {
    defaultOrientations_ = mask;
    updateSupportedOrientations();
}

void InterfaceOrientationCoordinator::setAllowOverridingDefaultOrientations(bool allow) {
    allowOverriding_ = allow;
    updateSupportedOrientations();
}

unsigned InterfaceOrientationCoordinator::supportedOrientations() const {
    if (orientations.empty()) return defaultOrientations_;
    // With overriding allowed, the wishes may lead outside the defaults; otherwise they can only
    // narrow them. Wishes of portrait|landscapeLeft and landscapeLeft|landscapeRight leave
    // landscapeLeft if the starting mask has it; portrait and landscapeLeft leave 0, which falls
    // back to the defaults.
    unsigned mask = allowOverriding_ ? UIInterfaceOrientationMask::all : defaultOrientations_;
    for (auto& [id, wish] : orientations)
        mask &= wish;
    if (mask) return mask;
    std::printf("Cannot resolve supported interface orientations, 'defaultOrientations' will be used\n");
    std::fflush(stdout);
    return defaultOrientations_;
}

void InterfaceOrientationCoordinator::updateSupportedOrientations() {
    const auto& scenes = UIApplication::shared().connectedScenes();
    // Without a scene nothing is asked and `currentOrientation` keeps its last value.
    if (scenes.empty() || !scenes.front()) return;
    const auto& scene = scenes.front();
    for (auto& window : scene->windows())
        if (window && window->isKeyWindow()) {
            if (auto root = window->rootViewController())
                root->setNeedsUpdateOfSupportedInterfaceOrientations();
            break;
        }
    currentOrientation.set(scene->interfaceOrientation());
}

namespace {

// A key unique within the process: the salt is drawn once and the counter rises with each call, so
// a salt of 7 gives "7-1", then "7-2". The counter is atomic, so two callers cannot get the same
// number.
std::string freshIdentifier() {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t salt = std::random_device{}();
    return std::to_string(salt) + "-" + std::to_string(++counter);
}

struct OrientationRegistration {
    AnyView content;
    unsigned mask;
    AnyView body(ViewContext& context) const {
        // One key for the view's life.
        auto id = context.state<std::string>(freshIdentifier()).get();
        // A local copy for the handlers below, which run after this body has returned and must not
        // depend on this struct still existing.
        unsigned mask = this->mask;
        return content
            .onAppear([id, mask] {
                // A registered 0 would empty the intersection and push every other view's wish
                // aside in favour of the defaults, so no wish means no entry.
                if (!mask) return;
                auto& coordinator = InterfaceOrientationCoordinator::shared();
                coordinator->orientations[id] = mask;
                coordinator->updateSupportedOrientations();
            })
            .onDisappear([id] {
                auto& coordinator = InterfaceOrientationCoordinator::shared();
                // Harmless when the view never registered: erasing an absent key does nothing.
                coordinator->orientations.erase(id);
                coordinator->updateSupportedOrientations();
            })
            .onChange(mask, [id, mask] {
                auto& coordinator = InterfaceOrientationCoordinator::shared();
                // A mask that drops to 0 while the view is shown withdraws its wish, and one that
                // rises from 0 registers it late.
                if (mask)
                    coordinator->orientations[id] = mask;
                else
                    coordinator->orientations.erase(id);
                coordinator->updateSupportedOrientations();
            });
    }
};

} // namespace

AnyView interfaceOrientations(const AnyView& view, std::optional<unsigned> mask) {
    return AnyView(OrientationRegistration{view, mask.value_or(0)});
}
