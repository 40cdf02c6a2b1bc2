#pragma once
// The base point size of subtitle text: the display scale times 24 on a phone or 36 on any
// other idiom, times 0.25 (18 points on a phone at scale 3 and on a tablet at scale 2).

#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UITraitCollection.h"

#include <optional>

enum class SubtitleFontSize {
    standard = 0,
};

// The case of a raw value; none for anything but 0.
std::optional<SubtitleFontSize> makeSubtitleFontSize(int rawValue);

// The traits subtitle sizes are computed from: those of the window the player screen's video is
// shown in, which the screen sets. Before any screen is shown, a large-screen idiom at scale 2,
// the desktop window's look (the 18-point design size).
UITraitCollection subtitleTraitCollection();
void setSubtitleTraitCollection(const UITraitCollection& traits);
// Pixels per point of the view subtitles are drawn into: the display scale of the traits a
// screen set, else the main screen's (the design default's scale 2 would draw four times the
// pixels a desktop window shows). Any thread.
double subtitlePixelScale();
// Forgets the traits a screen set (tests).
void resetSubtitleTraitCollection();

// SubtitleFontSize.size for the current subtitle traits.
CGFloat subtitleFontSize(SubtitleFontSize size = SubtitleFontSize::standard);
CGFloat subtitleFontSize(const UITraitCollection& traits);
