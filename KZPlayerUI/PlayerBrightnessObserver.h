#pragma once
// Remembers the screen brightness the user chooses while the player screen exists (setting
// "enablePlayerBrightness" on): every change is stored as "playerBrightness", so that the host
// can bring it back the next time the screen shows. The root view owns one.
//
// The host restores the interface's brightness as the screen goes; that change is not the
// user's choice for the player, so the host stops the recording first, and starts it again
// should the screen come back.
// Main thread.

#include "Platform/Foundation/NotificationCenter.h"

#include <memory>

class PlayerBrightnessObserver {
public:
    PlayerBrightnessObserver();
    PlayerBrightnessObserver(const PlayerBrightnessObserver&) = delete;
    PlayerBrightnessObserver& operator=(const PlayerBrightnessObserver&) = delete;

    // Whether changes are being recorded.
    bool isRecording() const;
    // Nothing happens with the setting off, or while already recording.
    void startRecording();
    void stopRecording();

private:
    // The subscription to brightness changes; empty when the feature is off.
    ObserverGuard cancellable;
};
