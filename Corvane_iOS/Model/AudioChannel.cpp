/*
 * Stores the channel value, then picks its menu text from that stored name: Auto is set first and
 * replaced on a match.
 */
#include "Corvane_iOS/Model/AudioChannel.h"

#include "Corvane_iOS/App/Foundation/Localized.h"

AudioChannel::AudioChannel(const std::optional<std::string>& given) : name(given.value_or("auto-safe")) {
    displayString = localized("AudioSettings.Channel.Auto");
    if (name == "mono") displayString = localized("AudioSettings.Channel.Mono");
    else if (name == "7.1,5.1,stereo") displayString = localized("AudioSettings.Channel.Stereo");
}
