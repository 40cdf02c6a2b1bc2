#pragma once
// Where the subtitle overlay puts the cues the manager publishes: image cues at their place,
// scaled from their canvas to the screen, and text cues stacked at the top, middle or bottom
// with their style. The UI layer's overlay view draws exactly these placements; the overlay
// takes no touches. Computed on the main thread from the manager's state.

#include "KZPlayerCore/Subtitles/SubtitleEntry.h"
#include "Platform/UIKit/CGGeometry.h"
#include "Platform/UIKit/UIColor.h"

#include <memory>
#include <vector>

class KZOptions;
class SubtitleManager;

// `rect` given on a canvas of `canvas` placed on `screen` by aspect fit (centred); a zero
// canvas or screen side leaves the rectangle unchanged.
CGRect convertRect(CGSize canvas, const CGRect& rect, CGSize screen);

struct SubtitleImagePlacement {
    std::shared_ptr<const SubtitleImage> image;
    // After the aspect fit, the subtitle scale about the centre and the vertical offset (a
    // positive offset raises the image by that share of the screen height).
    CGRect frame;
    // Asks for high-dynamic-range display (any colour range but sdr).
    bool highDynamicRange = false;
};

struct SubtitleTextPlacement {
    std::string text;
    TextAlignment alignment;
    // A spacer before the text (bottom and centre) and after it (top and centre).
    bool spacerBefore = false;
    bool spacerAfter = false;
    UIEdgeInsets insets;
    CGFloat fontSize = 0;
    bool bold = false;
    bool italic = false;
    UIColor textColor;
    UIColor backgroundColor;
    // Black at 0.9 opacity, radius 2, offset (1, 1).
    UIColor shadowColor{0, 0, 0, 0.9};
    CGFloat shadowRadius = 2;
    CGPoint shadowOffset{1, 1};
};

struct SubtitleOverlayItem {
    // The entry's identity: the view keeps one child per entry object.
    const SubtitleEntry* identity = nullptr;
    std::optional<SubtitleImagePlacement> image;
    std::optional<SubtitleTextPlacement> text;
};

SubtitleImagePlacement placeImage(const SubtitleImageInfo& info, CGSize screenSize, CGFloat subtitleScale,
                                  CGFloat subtitleVerticalOffset);
// Styles from KZOptions' class-wide text settings; no alignment takes the default one.
SubtitleTextPlacement placeText(const SubtitleTextInfo& info);

// One item per entry, in order: images placed on `screenSize`, texts with their style.
std::vector<SubtitleOverlayItem> subtitleOverlayItems(const SubtitleEntries& entries, CGSize screenSize,
                                                      const KZOptions& options);
// The same for what the manager publishes now (its entries, displaySize and options).
std::vector<SubtitleOverlayItem> subtitleOverlayItems(const SubtitleManager& manager);
