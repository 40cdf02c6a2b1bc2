#pragma once
// What the app asks of the screen reader. There is none here: the query answers false unless a
// test says otherwise. Main thread only.

namespace UIAccessibility {
bool isVoiceOverRunning();
void setVoiceOverRunningForTesting(bool running);
} // namespace UIAccessibility
