#pragma once
// Placement of subtitle text: alignments and margins in points. A plain value.

#include "Platform/UIKit/CGGeometry.h"

#include <optional>
#include <string>

struct TextAlignment {
    // The declarative UI layer's alignments, as far as subtitle placement uses them.
    enum class Vertical { top, center, bottom };
    enum class Horizontal { leading, center, trailing };

    Vertical verticalAlignment = Vertical::bottom;
    Horizontal horizontalAlignment = Horizontal::center;
    CGFloat marginLeft = 0;
    CGFloat marginRight = 0;
    CGFloat marginV = 10.0;

    // Both alignments from an ASS numpad code ("1" bottom-left ... "9" top-right); anything
    // else gives bottom centre. Margins are left alone.
    void assAlignment(const std::optional<std::string>& code);

    // Insets that place the text inside the view; only the edges the text is aligned to get
    // a margin. `left` is the leading edge, `right` the trailing one.
    UIEdgeInsets edgeInsets() const;

    bool operator==(const TextAlignment&) const = default;
};
