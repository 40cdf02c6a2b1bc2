/*
 * Matches the engine value as a whole: "stereo" alone gets the automatic title, since just the
 * full list "7.1,5.1,stereo" counts as stereo.
 */
#include "Corvane_iOS/VideoPlayer/AudioChannelStandIn.h"

#include "Corvane_iOS/App/Foundation/Localized.h"

AudioChannel audioChannelStandIn(const std::optional<std::string>& engineValue) {
    std::string name = engineValue.value_or("auto-safe");
    if (name == "mono") return {name, localized("AudioSettings.Channel.Mono")};
    if (name == "7.1,5.1,stereo") return {name, localized("AudioSettings.Channel.Stereo")};
    return {name, localized("AudioSettings.Channel.Auto")};
}
