#include "KZPlayerUI/PlayerBrightnessObserver.h"

#include "KZPlayerUI/KZDefaults.h"
#include "Platform/UIKit/UIScreen.h"

PlayerBrightnessObserver::PlayerBrightnessObserver() { startRecording(); }

void PlayerBrightnessObserver::startRecording() {
    if (!KZDefaults::enablePlayerBrightness() || isRecording()) return;
    auto center = NotificationCenter::defaultCenter();
    // No queue: the notice is handled on the posting thread. The guard ends the subscription
    // with the observer, so the block needs no reference to it.
    cancellable = ObserverGuard(center, center->addObserver(UIScreenBrightnessDidChangeNotification, nullptr, nullptr,
                                                            [](const Notification&) {
                                                                KZDefaults::setPlayerBrightness(
                                                                    UIScreen::main()->brightness());
                                                            }));
}

bool PlayerBrightnessObserver::isRecording() const { return cancellable.token() != nullptr; }

void PlayerBrightnessObserver::stopRecording() { cancellable.reset(); }
