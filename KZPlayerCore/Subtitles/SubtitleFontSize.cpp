/*
 * Keeps one process-wide set of traits and derives the subtitle text size and pixel scale from it.
 * A single mutex guards both the traits and the flag that tells whether a screen has set them, so
 * readers see the two change together.
 */
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"

#include "Platform/UIKit/UIScreen.h"

#include <mutex>

namespace {

std::mutex traitsMutex;
bool traitsSet = false;

UITraitCollection designTraits() {
    UITraitCollection t;
    t.userInterfaceIdiom = UIUserInterfaceIdiom::pad;
    t.displayScale = 2;
    return t;
}

// Returns a reference to the shared object, so callers hold traitsMutex for as long as they use
// it.
UITraitCollection& storedTraits() {
    static UITraitCollection traits = designTraits();
    return traits;
}

} // namespace

std::optional<SubtitleFontSize> makeSubtitleFontSize(int rawValue) {
    if (rawValue == 0) return SubtitleFontSize::standard;
    return std::nullopt;
}

UITraitCollection subtitleTraitCollection() {
    std::lock_guard lock(traitsMutex);
    return storedTraits();
}

void setSubtitleTraitCollection(const UITraitCollection& traits) {
    std::lock_guard lock(traitsMutex);
    storedTraits() = traits;
    traitsSet = true;
}

void resetSubtitleTraitCollection() {
    std::lock_guard lock(traitsMutex);
    storedTraits() = designTraits();
    traitsSet = false;
}

double subtitlePixelScale() {
    {
        // The inner scope releases the mutex before the main screen is asked.
        std::lock_guard lock(traitsMutex);
        if (traitsSet) return storedTraits().displayScale;
    }
    return UIScreen::main()->scale();
}

CGFloat subtitleFontSize(const UITraitCollection& traits) {
    // A phone at scale 2 gives 2 × 24 × 0.25 = 12.
    CGFloat base = traits.userInterfaceIdiom == UIUserInterfaceIdiom::phone ? 24 : 36;
    return traits.displayScale * base * 0.25;
}

CGFloat subtitleFontSize(SubtitleFontSize) {
    return subtitleFontSize(subtitleTraitCollection());
}
