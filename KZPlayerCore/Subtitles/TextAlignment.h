#pragma once
// Placement of subtitle text: alignments and margins in points.

#include "Platform/UIKit/CGGeometry.h"

struct TextAlignment {
    // The declarative UI layer's alignments, as far as subtitle placement uses them.
    enum class Vertical { top, center, bottom };
    enum class Horizontal { leading, center, trailing };

    Vertical verticalAlignment = Vertical::bottom;
    Horizontal horizontalAlignment = Horizontal::center;
    CGFloat marginLeft = 0;
    CGFloat marginRight = 0;
    CGFloat marginV = 10.0;

    bool operator==(const TextAlignment&) const = default;
};
