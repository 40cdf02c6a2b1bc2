// Orientation wishes of views combined with the app's own, and their registration by shown views.
#include "KZPlayerUI/InterfaceOrientationCoordinator.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

using Mask = UIInterfaceOrientationMask;
// Both lines end in a line break because the tests compare the whole captured output, not a part
// of it.
const std::string kDefaultsLine =
    "Default orientations could not be loaded from Info.plist, defaulting to '.all'\n";
const std::string kConflictLine =
    "Cannot resolve supported interface orientations, 'defaultOrientations' will be used\n";

TEST(InterfaceOrientationCoordinator, DefaultsFromTheInfoDictionary) {
    // An absent value means that the key is missing from the dictionary. Names that are not known
    // are skipped as long as a known one remains, so the "x" changes nothing. With no known name
    // left, or a value of the wrong kind, the result is all orientations and the line is printed.
    struct Case {
        const char* name;
        std::optional<PropertyListValue> value;
        unsigned mask;
        bool printed;
    };
    using Strings = std::vector<std::string>;
    for (const auto& c : std::vector<Case>{
             {"missing", std::nullopt, Mask::all, true},
             {"portrait and left",
              PropertyListValue(
                  Strings{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}),
              Mask::portrait | Mask::landscapeLeft, false},
             {"right and upside down",
              PropertyListValue(Strings{"UIInterfaceOrientationLandscapeRight",
                                        "UIInterfaceOrientationPortraitUpsideDown", "x"}),
              Mask::landscapeRight | Mask::portraitUpsideDown, false},
             {"unknown only", PropertyListValue(Strings{"UIInterfaceOrientationSideways"}), Mask::all, true},
             {"not a list of strings",
              PropertyListValue(PropertyListValue::Array{PropertyListValue(int64_t(2))}), Mask::all, true},
             {"not a list", PropertyListValue(std::string("UIInterfaceOrientationPortrait")), Mask::all,
              true},
         }) {
        SCOPED_TRACE(c.name);
        PropertyListValue::Dictionary info;
        if (c.value) info.emplace("UISupportedInterfaceOrientations", *c.value);
        // Captures around the one call, so output from elsewhere in the case cannot blur the
        // comparison.
        testing::internal::CaptureStdout();
        unsigned mask = InterfaceOrientationCoordinator::defaultOrientations(info);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(out, c.printed ? kDefaultsLine : "");
    }
}

TEST(InterfaceOrientationCoordinator, WishesIntersectAndConflictsFallBackToTheDefaults) {
    HeadlessHost host;
    // Portrait is the default here, and overriding it is allowed at first. With no wishes
    // registered the default itself is the answer.
    auto coordinator = InterfaceOrientationCoordinator::make(Mask::portrait, true);
    EXPECT_EQ(coordinator->supportedOrientations(), Mask::portrait);
    coordinator->orientations["a"] = Mask::landscape;
    EXPECT_EQ(coordinator->supportedOrientations(), Mask::landscape) << "views may go beyond the defaults";

    // Now the defaults take part in the intersection. Landscape and portrait have nothing in
    // common, so the answer falls back to portrait and the conflict is printed.
    coordinator->setAllowOverridingDefaultOrientations(false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(coordinator->supportedOrientations(), Mask::portrait);
    EXPECT_EQ(coordinator->supportedOrientations(), Mask::portrait);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kConflictLine + kConflictLine)
        << "printed on every read";

    coordinator->setAllowOverridingDefaultOrientations(true);
    // The two wishes exclude each other. The result equals wish "b", but the printed line shows
    // that it comes from the defaults and not from the later registration.
    coordinator->orientations["b"] = Mask::portrait;
    testing::internal::CaptureStdout();
    EXPECT_EQ(coordinator->supportedOrientations(), Mask::portrait) << "no registration has priority";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kConflictLine);
    // Wish "a" allows both landscape sides, so landscape left is all the two share. Portrait drops
    // out although it is the default.
    coordinator->orientations["b"] = Mask::landscapeLeft | Mask::portrait;
    EXPECT_EQ(coordinator->supportedOrientations(), Mask::landscapeLeft);
}

TEST(InterfaceOrientationCoordinator, UpdatesAskTheRootControllerAndFollowTheScene) {
    HeadlessHost host;
    auto root = std::make_shared<UIViewController>();
    // The root must be in place before the coordinator is made, since making it already asks the
    // root controller for an update.
    host.setRoot(root);
    auto coordinator = InterfaceOrientationCoordinator::make(Mask::all, true);
    EXPECT_EQ(coordinator->currentOrientation.get(), UIInterfaceOrientation::portrait);
    int asked = root->supportedOrientationsUpdateCount();
    EXPECT_GE(asked, 1);
    host.rotate();
    // The coordinator takes up the new orientation on this notification, so the test posts it
    // after turning the scene.
    NotificationCenter::defaultCenter()->post(UIDeviceOrientationDidChangeNotification);
    // Coordinators made earlier in the run keep listening too (their subscription holds them).
    EXPECT_GT(root->supportedOrientationsUpdateCount(), asked);
    EXPECT_TRUE(UIInterfaceOrientationIsLandscape(coordinator->currentOrientation.get()));
}

// A view whose mask and presence the test changes from outside. Both values are read through the
// context, so setting either one and draining builds the body again.
struct Registering {
    std::shared_ptr<Published<std::optional<unsigned>>> mask;
    std::shared_ptr<Published<bool>> shown;
    AnyView body(ViewContext& ctx) const {
        auto m = ctx.read(*mask);
        if (!ctx.read(*shown)) return EmptyView();
        return interfaceOrientations(Text("video"), m);
    }
};

TEST(InterfaceOrientationCoordinator, ShownViewsRegisterTheirMaskUnderOneKey) {
    HeadlessHost host;
    auto root = std::make_shared<UIViewController>();
    host.setRoot(root);
    auto& shared = InterfaceOrientationCoordinator::shared();
    // The shared coordinator outlives single tests, so wishes left by others are cleared before
    // the sizes below are counted.
    shared->orientations.clear();
    auto mask = std::make_shared<Published<std::optional<unsigned>>>(std::nullopt);
    auto shown = std::make_shared<Published<bool>>(true);
    // Counted before the view is shown, to prove that a view without a mask asks for nothing.
    int before = root->supportedOrientationsUpdateCount();
    auto view = HostingView::make(AnyView(Registering{mask, shown}));
    host.window()->addSubview(view);
    host.drain();
    EXPECT_TRUE(shared->orientations.empty()) << "no mask, no wish";
    EXPECT_EQ(root->supportedOrientationsUpdateCount(), before) << "and no update";

    mask->set(Mask::landscape);
    host.drain();
    ASSERT_EQ(shared->orientations.size(), 1u);
    // The key is made by the modifier and not known to the test, so it is read from the map and
    // compared after the mask changes.
    std::string key = shared->orientations.begin()->first;
    EXPECT_EQ(shared->supportedOrientations(), Mask::landscape);
    mask->set(Mask::landscapeLeft);
    host.drain();
    ASSERT_EQ(shared->orientations.size(), 1u);
    EXPECT_EQ(shared->orientations.begin()->first, key) << "the same view keeps its key";
    // An empty mask takes the wish away, just like having none. Kept in the map it would have
    // nothing in common with any other wish and would turn each read into a conflict.
    mask->set(0u);
    host.drain();
    EXPECT_TRUE(shared->orientations.empty());

    mask->set(Mask::portrait);
    host.drain();
    // Read after the portrait mask has settled, so the count below covers the removal alone.
    int updates = root->supportedOrientationsUpdateCount();
    shown->set(false);
    host.drain();
    EXPECT_TRUE(shared->orientations.empty());
    // Hiding the view takes back its wish and asks the root controller exactly once more.
    EXPECT_EQ(root->supportedOrientationsUpdateCount(), updates + 1);
}

} // namespace
