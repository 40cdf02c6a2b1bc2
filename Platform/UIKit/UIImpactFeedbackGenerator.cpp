/*
 * Appends each impact to one process-wide list with its intensity clamped, so 1.4 is stored as 1.
 */
#include "Platform/UIKit/UIImpactFeedbackGenerator.h"

#include <algorithm>

void UIImpactFeedbackGenerator::impactOccurred(double intensity) {
    recordedImpacts().push_back({style_, std::clamp(intensity, 0.0, 1.0)});
}

std::vector<UIImpactFeedbackGenerator::Impact>& UIImpactFeedbackGenerator::recordedImpacts() {
    static std::vector<Impact> impacts;
    return impacts;
}
