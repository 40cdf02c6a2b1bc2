#pragma once
// Stand-in until the media-server search's channel builder lands (issue 93 replaces it): the
// channel record for an "audio-channels" engine value. None counts as "auto-safe"; "mono" and
// "7.1,5.1,stereo" get their own titles, any other value the automatic title with its value kept.

#include "Corvane_iOS/Model/AudioChannel.h"

#include <optional>
#include <string>

AudioChannel audioChannelStandIn(const std::optional<std::string>& engineValue);
