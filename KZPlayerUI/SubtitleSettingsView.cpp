/*
 * Builds the subtitle settings panel. The delay has its own state, which the field and the stepper
 * share, and each change of it is clamped and passed to the coordinator. Size and position have no
 * such copy: their sliders read and write the core's options directly through a binding made by
 * optionRow. A reset also renews the panel's identity.
 */
#include "KZPlayerUI/SubtitleSettingsView.h"

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/ShakeEffect.h"
#include "KZPlayerUI/ViewUtilities.h"
#include "Platform/Declarative/Controls.h"
#include "Platform/Declarative/Slider.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"

#include <algorithm>

namespace {

using CoordinatorPtr = std::shared_ptr<PlayerLayerCoordinatorView::Coordinator>;

std::string text(const std::string& key) {
    return ResourceBundle::localized(key);
}


// The plate is framed at the same 42 by 28 as the button, so it fills the button exactly.
AnyView resetButton(std::function<void()> action, const std::string& id) {
    AnyView plate = RoundedRectangle(4, UIColor(1, 1, 1, 0.2)).shadow(UIColor(0, 0, 0, 0.33), 1).frame(42, 28);
    return Button(Text(text("Reset")), std::move(action)).background(plate).frame(42, 28).accessibilityIdentifier(id);
}

} // namespace

AnyView SubtitleSettingsView::body(ViewContext& context) const {
    context.observe(coordinator);
    auto delayTime = context.state<double>(coordinator->subDelay().get());
    auto shakeTrigger = context.state<double>(0);
    auto viewId = context.state<std::string>(UUID().uuidString());
    auto formatter = context.state<std::shared_ptr<NumberFormatter>>(panelSecondsFormatter()).get();
    // This local hides the member, so the lambdas below keep the shared pointer and not `this`.
    auto coordinator = this->coordinator;
    auto options = coordinator->options;

    // What was typed or stepped, kept in range (felt and shaken when it was not), goes to the
    // coordinator, which hands it to the layer's subtitle manager.
    auto delayChanged = [delayTime, shakeTrigger, coordinator] {
        double v = delayTime.get();
        // Both bounds are allowed values: 300 passes untouched, while a typed 500 becomes 300 and
        // sets off the haptic and the shake.
        double inRange = std::clamp(v, delayRangeLower, delayRangeUpper);
        if (inRange != v) {
            delayTime.set(inRange);
            UIImpactFeedbackGenerator generator(UIImpactFeedbackGenerator::FeedbackStyle::medium);
            generator.prepare();
            generator.impactOccurred();
            // A counter and not a flag, so each further value out of range is again a change for
            // ShakeEffect to animate.
            shakeTrigger.set(shakeTrigger.get() + 1);
        }
        coordinator->setSubDelay(delayTime.get());
    };
    AnyView field = ShakeEffect{5, shakeTrigger.get()}.apply(
        NumberField("0.0", delayTime.binding(), formatter).frame(44, 30).accessibilityIdentifier("delayRow.field"));
    // onChange watches the shared state, so one handler serves typing and stepping.
    AnyView delayRow = HStack({Text(text("Subtitle Delay(Second)")), Spacer(), HStack({Spacer(), field, Spacer()}),
                               Stepper(delayTime.binding(), delayRangeLower, delayRangeUpper, 0.1)
                                   .accessibilityIdentifier("delayRow.stepper")})
                           .onChange(delayTime.get(), delayChanged)
                           .accessibilityIdentifier("delayRow");

    // A slider on one of the core's options, stored under `key` on every move.
    auto optionRow = [&](const std::string& title, ObservableOptionProperty<CGFloat> KZOptions::*option,
                         const char* key, double lower, double upper, double step, double reset,
                         const std::string& id) {
        // Without options the slider reads 0 and a move is still stored. The option arrives as a
        // pointer to member, which lets the same code serve both rows.
        Binding<double> value(
            [options, option] { return options ? double((options.get()->*option).get()) : 0.0; },
            [options, option, key](double v) {
                if (options) (options.get()->*option).set(v);
                KZDefaults::set(v, key);
            });
        // optionRow captures by reference because it runs only inside body(). The closures it
        // makes live on in the views, so they capture by value.
        auto rebuild = viewId;
        auto resetAction = [options, option, key, reset, rebuild] {
            if (options) (options.get()->*option).set(reset);
            KZDefaults::set(reset, key);
            // The new id makes the panel count as a new view, so its sliders are built again and
            // start from the reset value. viewId belongs to the context of body(), outside the
            // part that is rebuilt.
            rebuild.set(UUID().uuidString());
        };
        return HStack({Text(text(title)), Slider(value, lower, upper, step).accessibilityIdentifier(id + ".slider"),
                       resetButton(resetAction, id + ".reset")})
            .accessibilityIdentifier(id);
    };

    using K = SettingKeysLumora;
    // The numbers are lower bound, upper bound, step and reset value: size runs from 0.5 to 2.0 in
    // steps of 0.1 and resets to 1.0, position from 0.0 to 0.85 and resets to 0.0.
    return VStack({delayRow, Divider(),
                   optionRow("Subtitle Size", &KZOptions::subtitleScale, K::subtitleScale, 0.5, 2.0, 0.1, 1.0, "sizeRow"),
                   Divider(),
                   optionRow("Subtitle Position", &KZOptions::subtitleVerticalOffset, K::subtitlePosition, 0.0, 0.85,
                             0.01, 0.0, "positionRow")},
                  HorizontalAlignment::center, 12)
        .font(UIFont::systemFont(11))
        .frame(FrameSpec().widthRange(std::nullopt, 300))
        .id(viewId.get())
        .environment([](EnvironmentValues& values) { values.colorScheme = UIUserInterfaceStyle::dark; })
        .accessibilityIdentifier("subtitleSettingsPanel");
}
