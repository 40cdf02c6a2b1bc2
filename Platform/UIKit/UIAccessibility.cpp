/*
 * Holds one process-wide flag, false at start, that the setter alone changes.
 */
#include "Platform/UIKit/UIAccessibility.h"

namespace {
bool voiceOverRunning = false;
}

bool UIAccessibility::isVoiceOverRunning() { return voiceOverRunning; }
void UIAccessibility::setVoiceOverRunningForTesting(bool running) { voiceOverRunning = running; }
