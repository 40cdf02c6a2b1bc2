#pragma once
// A text cue's content and placement.
// The text is plain UTF-8 here; styled text arrives with the subtitle renderer.

#include "KZPlayerCore/Subtitles/TextAlignment.h"

#include <string>

struct SubtitleTextInfo {
    std::string text;
    TextAlignment align;
    bool operator==(const SubtitleTextInfo&) const = default;
};
