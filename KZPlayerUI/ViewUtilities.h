#pragma once
// Small helpers the player screen's views share: the time text, colours from hex texts and the
// focus targets.

#include "Platform/UIKit/UIColor.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

class NumberFormatter;

// The settings panels' seconds: decimal, 0 to 1 fraction digits, lenient when reading.
std::shared_ptr<NumberFormatter> panelSecondsFormatter();

// "mm:ss" below an hour, else "h:mm:ss"; truncated toward zero, so negative times give
// negative parts.
std::string formatTime(float seconds);

// "RGB", "RRGGBB" or "AARRGGBB", with any leading "#" or other non-alphanumerics trimmed; any
// other length gives red 1, green 1, blue 0 at alpha 1/255 (almost transparent).
UIColor colorFromHex(std::string_view hex);

// What the screen's focus can rest on; a playlist item by its position.
struct FocusableView {
    enum class Kind {
        playlistItem,
        gesture,
        skipIntro,
        playPause,
        speed,
        subtitles,
        audio,
        setting,
        progress,
        overview,
        playlist,
        contentMode
    };
    Kind kind = Kind::gesture;
    int id = 0; // only for playlistItem
    bool operator==(const FocusableView& other) const {
        return kind == other.kind && (kind != Kind::playlistItem || id == other.id);
    }
};
