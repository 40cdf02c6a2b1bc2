#pragma once
// One timed cue, an image or a text. `toTime` is +infinity for a cue with an open end, which
// the media stream closes.

#include "KZPlayerCore/Core/Either.h"
#include "KZPlayerCore/Subtitles/SubtitleImageInfo.h"
#include "KZPlayerCore/Subtitles/SubtitleTextInfo.h"

#include <vector>

struct SubtitleEntry {
    double fromTime = 0;
    double toTime = 0;
    Either<SubtitleImageInfo, SubtitleTextInfo> render = Either<SubtitleImageInfo, SubtitleTextInfo>::makeRight({});
    bool operator==(const SubtitleEntry&) const = default;
};

// The cues ordered by `fromTime`; cues with equal start times keep their order (stable).
std::vector<SubtitleEntry> sortSubtitleEntries(std::vector<SubtitleEntry> entries);
