#pragma once
// The name under which a chosen audio track is remembered for a season of a show
// ("lastLoadAudioTitle"): the language, " - " and the title when both are there; else the
// title; else the language; else the engine's track id. Later episodes pick their audio track
// by this name, so it must come out the same for the same track of another file.

#include <cstdint>
#include <optional>
#include <string>

std::string audioTrackDisplayName(int64_t id, const std::optional<std::string>& title,
                                  const std::optional<std::string>& language);
