/*
 * Binds the panel's toggles and number fields directly to stored player settings. A typed or
 * stepped number is written first and clamped afterwards by its row's change handler, so the store
 * can briefly hold a value out of range. Both rows draw their shake from one counter, so a bad
 * value in either shakes whichever fields are showing.
 */
#include "KZPlayerUI/SkipSettingsView.h"

#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/ResourceBundle.h"
#include "KZPlayerUI/ShakeEffect.h"
#include "KZPlayerUI/ViewUtilities.h"
#include "Platform/Declarative/AppStorage.h"
#include "Platform/Declarative/Controls.h"
#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"

#include <algorithm>

namespace {

std::string text(const std::string& key) {
    return ResourceBundle::localized(key);
}


} // namespace

AnyView SkipSettingsView::body(ViewContext& context) const {
    context.observe(coordinator);
    auto store = KZDefaults::defaults();
    AppStorage<bool> autoSkip(context, "enableAutoSkipIntroCreditTime", false, store);
    AppStorage<bool> customIntro(context, "enableCustomIntroCreditTime", false, store);
    AppStorage<double> introSeconds(context, "customIntroCreditTime", 0.0, store);
    AppStorage<bool> customEnd(context, "enableCustomEndCreditTime", false, store);
    AppStorage<double> endSeconds(context, "customEndCreditTime", 0.0, store);
    auto shakeTrigger = context.state<double>(0);
    // The formatter is kept in state, so the fields get the same one on each evaluation.
    auto formatter = context.state<std::shared_ptr<NumberFormatter>>(panelSecondsFormatter()).get();

    // Clamps what was typed or stepped; a value out of range is felt and shakes the fields.
    auto clamped = [shakeTrigger](AppStorage<double> seconds) {
        // Typing 700 stores 700, then this writes back 600 and gives the haptic and shake. If the
        // write-back triggers the handler again, it finds 600 in range and stops there. A value
        // such as 45 is rewritten unchanged and returns early.
        return [seconds, shakeTrigger] {
            double v = seconds.get();
            double inRange = std::clamp(v, skipRangeLower, skipRangeUpper);
            seconds.set(inRange);
            if (inRange == v) return;
            UIImpactFeedbackGenerator generator(UIImpactFeedbackGenerator::FeedbackStyle::medium);
            generator.prepare();
            generator.impactOccurred();
            // Counted up rather than set to a fixed number, so that a second bad value changes it
            // again. Whole numbers leave the fields at rest, since the sine of 2π × n is 0.
            shakeTrigger.set(shakeTrigger.get() + 1);
        };
    };
    // Captures by reference, so it may only be called during this evaluation; the change handler,
    // which lives on, holds copies. The title is passed as a string table key and translated here.
    auto secondsRow = [&](const std::string& title, AppStorage<double> seconds, const std::string& id) {
        AnyView field =
            ShakeEffect{5, shakeTrigger.get()}.apply(NumberField("0.0", seconds.binding(), formatter)
                                                         .frame(44, 30)
                                                         .accessibilityIdentifier(id + ".field"));
        return HStack({Text(text(title)), Spacer(), HStack({Spacer(), field, Spacer()}),
                       Stepper(seconds.binding(), skipRangeLower, skipRangeUpper, 1.0)
                           .accessibilityIdentifier(id + ".stepper")})
            .onChange(seconds.get(), clamped(seconds))
            .accessibilityIdentifier(id);
    };

    std::vector<AnyView> rows{
        Text(text("Skip Setting")).font(UIFont::systemFont(13, UIFont::Weight::medium)),
        Divider(),
        Toggle(text("Auto Skip Intro & End Time"), autoSkip.binding()),
        Divider(),
        Toggle(text("Custom Skip Intro Seconds"), customIntro.binding()),
        Divider(),
    };
    // Hiding the row leaves its stored seconds alone, so they show again when the toggle is turned
    // back on.
    if (customIntro.get()) {
        rows.push_back(secondsRow("Custom Skip Intro Seconds", introSeconds, "introRow"));
        rows.push_back(Divider());
    }
    rows.push_back(Toggle(text("Custom Skip End Seconds"), customEnd.binding()));
    if (customEnd.get()) {
        // The divider comes before this row, while the intro row has its own after it, so no two
        // dividers meet and none ends the panel.
        rows.push_back(Divider());
        rows.push_back(secondsRow("Custom Skip End Seconds", endSeconds, "endRow"));
    }
    return VStack(std::move(rows), HorizontalAlignment::center, 8)
        .font(UIFont::systemFont(11))
        .frame(FrameSpec().widthRange(std::nullopt, 300));
}
