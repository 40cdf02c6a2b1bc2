/*
 * Turns cue entries into plain placement values, with no drawing. Each entry becomes one item: an
 * image cue goes through placeImage, which fits its rectangle to the screen with convertRect and
 * then scales and shifts it; a text cue goes through placeText, which gathers alignment, margins
 * and style. Image scale and offset come from the options passed in, while text style comes from
 * the class-wide settings. Nothing is cached, so a changed setting shows at the next call.
 */
#include "KZPlayerCore/Subtitles/SubtitleOverlayLayout.h"

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"

#include <algorithm>

// A 1280x720 canvas on a 1920x1200 screen gives s = min(1.5, 1.67) = 1.5 and bars of (1200 - 1080)
// / 2 = 60 above and below, so (100, 600, 200, 50) becomes (150, 960, 300, 75).
CGRect convertRect(CGSize canvas, const CGRect& rect, CGSize screen) {
    if (canvas.width == 0 || canvas.height == 0 || screen.width == 0 || screen.height == 0) return rect;
    double s = std::min(screen.width / canvas.width, screen.height / canvas.height);
    return CGRect(rect.origin.x * s + (screen.width - s * canvas.width) / 2,
                  rect.origin.y * s + (screen.height - s * canvas.height) / 2, rect.size.width * s,
                  rect.size.height * s);
}

SubtitleImagePlacement placeImage(const SubtitleImageInfo& info, CGSize screenSize, CGFloat subtitleScale,
                                  CGFloat subtitleVerticalOffset) {
    CGRect placed = convertRect(info.displaySize, info.rect, screenSize);
    CGFloat width = placed.size.width * subtitleScale;
    CGFloat height = placed.size.height * subtitleScale;
    CGFloat midX = placed.midX();
    // The offset is a share of the screen height, not of the image, so it doesn't change with
    // subtitleScale: 0.1 on a 1200-high screen moves the centre up by 120.
    CGFloat midY = placed.midY() - screenSize.height * subtitleVerticalOffset;
    SubtitleImagePlacement placement;
    placement.image = info.image;
    placement.frame = CGRect(midX - width / 2, midY - height / 2, width, height);
    placement.highDynamicRange = info.colorRange != ColorRange::sdr;
    return placement;
}

SubtitleTextPlacement placeText(const SubtitleTextInfo& info) {
    auto& settings = KZOptions::classSettings();
    SubtitleTextPlacement placement;
    placement.text = info.text;
    // Resolve the alignment first: the spacers and the insets below are derived from it.
    placement.alignment = info.align.value_or(settings.defaultAlignment.get());
    auto vertical = placement.alignment.verticalAlignment;
    placement.spacerBefore =
        vertical == TextAlignment::Vertical::bottom || vertical == TextAlignment::Vertical::center;
    placement.spacerAfter =
        vertical == TextAlignment::Vertical::top || vertical == TextAlignment::Vertical::center;
    placement.insets = placement.alignment.edgeInsets();
    placement.fontSize = subtitleFontSize();
    placement.bold = settings.boldText.get();
    placement.italic = settings.italicText.get();
    placement.textColor = settings.textColor.get();
    placement.backgroundColor = settings.textBackgroundColor.get();
    return placement;
}

std::vector<SubtitleOverlayItem> subtitleOverlayItems(const SubtitleEntries& entries, CGSize screenSize,
                                                      const KZOptions& options) {
    std::vector<SubtitleOverlayItem> items;
    for (const auto& entry : entries) {
        // Null entries give no item, so an item's index can differ from its entry's.
        if (!entry) continue;
        SubtitleOverlayItem item;
        // A plain address that doesn't keep the entry alive.
        item.identity = entry.get();
        if (auto image = entry->render.left())
            item.image = placeImage(*image, screenSize, options.subtitleScale.get(),
                                    options.subtitleVerticalOffset.get());
        else if (auto text = entry->render.right())
            item.text = placeText(*text);
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<SubtitleOverlayItem> subtitleOverlayItems(const SubtitleManager& manager) {
    // Static because the reference handed on must stay valid; it supplies default values when the
    // manager has no options.
    static const KZOptions fallback;
    const KZOptions& options = manager.options() ? *manager.options() : fallback;
    return subtitleOverlayItems(manager.entries().get(), manager.displaySize, options);
}
