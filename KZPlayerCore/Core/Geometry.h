#pragma once
// Fitting video and subtitles into views. Pure; any thread.

#include "Platform/UIKit/CGGeometry.h"

#include <vector>

// The size 1 by 1.
inline constexpr CGSize CGSizeUnity{1, 1};

// Maps `rect`, given in an area of size `from`, into an area of size `toSize` that shows the
// source scaled to fit and centred. A zero side anywhere gives `rect` unchanged.
CGRect convert(CGSize from, CGRect rect, CGSize toSize);
// The largest size of `ratio`'s aspect inside `container`, both sides cut to whole numbers.
// A zero side of the ratio gives the container.
CGSize aspectFitSize(CGSize container, CGSize ratio);
// The smallest rectangle holding all of `rects`; zero for none.
CGRect boundingRect(const std::vector<CGRect>& rects);
// Where an image of `imageSize` sits in `target`: scaled down to fit (never enlarged), centred
// horizontally, on the bottom edge.
CGRect fitRect(CGSize imageSize, CGSize target);
