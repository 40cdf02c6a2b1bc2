/*
 * Turns the raw number of an audio route change into a fixed English sentence through a single
 * stateless switch.
 */
#include "KZPlayerCore/Player/Engine/RouteChangeReason.h"

#include "Platform/AVFoundation/AVAudioSession.h"

std::string routeChangeReasonText(unsigned long rawReason) {
    // The cast checks nothing: a number that matches no enumerator passes through, meets no case
    // and ends at the default, so callers need no range check first.
    switch (static_cast<AVAudioSessionRouteChangeReason>(rawReason)) {
    case AVAudioSessionRouteChangeReason::newDeviceAvailable:
        return "A user action, such as plugging in a headset, has made a preferred audio route available.";
    case AVAudioSessionRouteChangeReason::oldDeviceUnavailable:
        return "The previous audio output path is no longer available.";
    case AVAudioSessionRouteChangeReason::categoryChange:
        return "The category of the session object changed.";
    case AVAudioSessionRouteChangeReason::override:
        return "The output route was overridden by the app.";
    case AVAudioSessionRouteChangeReason::wakeFromSleep:
        return "The route changed when the device woke up from sleep.";
    case AVAudioSessionRouteChangeReason::noSuitableRouteForCategory:
        return "The route changed because no suitable route is now available for the specified category.";
    case AVAudioSessionRouteChangeReason::routeConfigurationChange:
        return "The configuration for a set of I/O ports has changed.";
    // With a default present, compilers' usual unhandled-enumerator warning stays silent, so a
    // reason added to the enum reads as unknown until it gets its own case.
    default:
        return "The reason for the change is unknown.";
    }
}
