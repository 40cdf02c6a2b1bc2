/*
 * Builds a small text-entry alert in code and turns the typed text into a playback speed.
 * registerNib ties the build function to the class name, and wireTextAlert connects field and
 * buttons to the actions. Confirming goes through applySpeed, which parses, applies and closes;
 * cancelling just closes.
 */
#include "Corvane_iOS/Settings/CustomizeSpeedAlert.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/NumberTexts.h"
#include "Corvane_iOS/Playback/AppPlayerState.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/AlertAnimations.h"
#include "Corvane_iOS/SharedUI/AlertButtons.h"
#include "Corvane_iOS/SharedUI/CXAlertView.h"
#include "Corvane_iOS/SharedUI/KitFoundation.h"
#include "Corvane_iOS/SharedUI/TextAlertWiring.h"
#include "Platform/UIKit/NSLayoutConstraint.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

std::vector<std::shared_ptr<UIView>> build() {
    auto& scenes = UIApplication::shared().connectedScenes();
    // Without a connected scene a fixed size stands in, so the alert can still be built.
    const CGSize size = scenes.empty() ? CGSize{390, 844} : scenes.front()->size();
    auto alert = std::make_shared<CustomizeSpeedAlert>(CGRect{0, 0, size.width, size.height});
    dimAlertBackdrop(*alert);
    auto card = std::make_shared<CXAlertView>(CGRect{0, 0, 300, 176});
    auto heading = alertHeading(localized("PlaybackSpeed.Customize.Title"));
    auto field = alertTextField({20, 60, 260, 40}, "customspeed.field");
    field->setText(std::string("1.0"));
    field->placeholder = localized("PlaybackSpeed.Customize.Placeholder");
    auto cancel = alertButton("customspeed.cancel", localized("Alert.Action.Cancel"), false);
    cancel->setFrame({20, 116, 124, 40});
    auto confirm = alertButton("customspeed.confirm", localized("Alert.Action.OK"), true);
    // The card is 300 wide: the buttons span 20 to 144 and 156 to 280, leaving 12 between them and
    // 20 at each side.
    confirm->setFrame({156, 116, 124, 40});
    for (auto v : std::initializer_list<std::shared_ptr<UIView>>{heading, field, cancel, confirm}) card->addSubview(v);
    alert->alertView = card;
    alert->bottomConstraint = std::make_shared<NSLayoutConstraint>(0, alert.get());
    alert->addSubview(card);
    // The outlet is weak; the card, as the field's superview, keeps it alive.
    alert->speedTextField = field;
    wireTextAlert(alert, *field, *confirm, *cancel, [](CustomizeSpeedAlert&) {}, &CustomizeSpeedAlert::confirmAction,
                  &CustomizeSpeedAlert::cancelAction);
    return {alert};
}

} // namespace

CustomizeSpeedAlert::~CustomizeSpeedAlert() {
    CXLogger::info("[CustomizeSpeedAlert] deinit");
}

void CustomizeSpeedAlert::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib(className, build); });
}

// Out-of-range numbers are moved to the nearest limit, not refused: 0.01 gives 0.1 and 20 gives 8,
// as does positive infinity. The NaN test has to precede the clamp, whose comparisons are false
// for NaN and would let it through.
std::optional<double> CustomizeSpeedAlert::speedValue(std::string_view text) {
    auto value = playbackRateValue(text);
    // "nan" converts; it must reach neither the player nor the stored speed.
    if (!value || std::isnan(*value)) return std::nullopt;
    return std::clamp(*value, 0.1, 8.0);
}

void CustomizeSpeedAlert::show() {
    if (auto window = KitFoundation::mainWindow()) {
        AlertAnimations::placeInWindow(*this, *window);
        AlertAnimations::popIn(*this);
    }
    // Comes after the alert is placed, since a view outside a window cannot take the keyboard.
    if (auto field = speedTextField.lock()) field->becomeFirstResponder();
}

void CustomizeSpeedAlert::dismiss() {
    // Gives the keyboard back before the fade, and just when this field holds it.
    if (auto field = speedTextField.lock(); field && field->isFirstResponder()) field->resignFirstResponder();
    AlertAnimations::fadeOut(shared());
}

// A missing field, unreadable text or a missing player each skip the speed change, yet dismiss
// runs in every case. confirmAction therefore needs no closing of its own.
void CustomizeSpeedAlert::applySpeed() {
    auto field = speedTextField.lock();
    auto text = field ? field->text() : std::nullopt;
    if (auto speed = text ? speedValue(*text) : std::nullopt)
        if (auto manager = AppPlayerState::associatedPlayer()) manager->setPlaybackSpeed(*speed, true);
    dismiss();
}

void CustomizeSpeedAlert::cancelAction() {
    dismiss();
}

void CustomizeSpeedAlert::confirmAction() {
    applySpeed();
}

