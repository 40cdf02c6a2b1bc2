/*
 * Holds the alert shown last in one static pointer: show() stores this object there, replacing any
 * earlier one, and confirm() empties it whether or not a speed was applied.
 */
#include "Corvane_iOS/VideoPlayer/CustomizeSpeedAlertStandIn.h"

#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"

#include <algorithm>
#include <cstdlib>

namespace {
std::shared_ptr<CustomizeSpeedAlertStandIn>& current() {
    static std::shared_ptr<CustomizeSpeedAlertStandIn> alert;
    return alert;
}
} // namespace

void CustomizeSpeedAlertStandIn::show() { current() = shared_from_this(); }

std::shared_ptr<CustomizeSpeedAlertStandIn> CustomizeSpeedAlertStandIn::shown() { return current(); }
void CustomizeSpeedAlertStandIn::reset() { current().reset(); }

void CustomizeSpeedAlertStandIn::confirm(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be used up: "1.5" passes, "1.5x" stops at the x and is ignored. A number
    // such as 20 is then clamped to 8.0.
    const bool isNumber = !text.empty() && end && *end == '\0';
    if (isNumber)
        if (auto app = AppDelegate::shared())
            if (auto manager = app->associatedPlayerManager.lock()) manager->setPlaybackSpeed(std::clamp(value, 0.1, 8.0), true);
    current().reset();
}
