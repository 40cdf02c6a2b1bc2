#pragma once
// A text cue's content and placement. The text is plain UTF-8: styled subtitles are drawn by
// libass and arrive as images, so text cues carry no attributes.

#include "KZPlayerCore/Subtitles/TextAlignment.h"

#include <optional>
#include <string>

struct SubtitleTextInfo {
    std::string text;
    // None: the overlay uses KZOptions' default alignment.
    std::optional<TextAlignment> align;
    bool operator==(const SubtitleTextInfo&) const = default;
};
