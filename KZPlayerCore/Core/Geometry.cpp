/*
 * Computes scaled and centred rectangles with plain arithmetic and no state.
 */
#include "KZPlayerCore/Core/Geometry.h"

#include <algorithm>
#include <cmath>

CGRect convert(CGSize from, CGRect rect, CGSize toSize) {
    const CGFloat W = from.width, H = from.height, Tw = toSize.width, Th = toSize.height;
    if (H == 0 || W == 0 || Tw == 0 || Th == 0) return rect;
    // The smaller factor makes both sides fit. From 100x50 into 200x200, k = min(4, 2) = 2 with a
    // vertical margin of (200 - 100) / 2 = 50, so the rectangle (10, 10, 20, 20) becomes (20, 70,
    // 40, 40).
    const CGFloat k = std::min(Th / H, Tw / W);
    return CGRect(k * rect.origin.x + (Tw - k * W) / 2, k * rect.origin.y + (Th - k * H) / 2, k * rect.size.width,
                  k * rect.size.height);
}

CGSize aspectFitSize(CGSize container, CGSize ratio) {
    if (ratio.height == 0 || ratio.width == 0) return container;
    const CGFloat r = ratio.width / ratio.height;
    const CGFloat w = container.width, h = container.height;
    CGSize out;
    // A zero height is tested before it is divided by. A 2:1 ratio in 300x100 is bound by height
    // and gives 200x100; in 101x100 it is bound by width, and 101x50.5 is cut to 101x50.
    if (h == 0 || w / h >= r)
        out = {r * h, h};
    else
        out = {w, w / r};
    return {std::trunc(out.width), std::trunc(out.height)};
}

CGRect boundingRect(const std::vector<CGRect>& rects) {
    if (rects.empty()) return CGRect::zero();
    // Starting from the first rectangle instead of zero keeps the origin out of the result.
    CGFloat minX = rects[0].minX(), minY = rects[0].minY(), maxX = rects[0].maxX(), maxY = rects[0].maxY();
    for (const auto& r : rects) {
        minX = std::min(minX, r.minX());
        minY = std::min(minY, r.minY());
        maxX = std::max(maxX, r.maxX());
        maxY = std::max(maxY, r.maxY());
    }
    return CGRect(minX, minY, maxX - minX, maxY - minY);
}

CGRect fitRect(CGSize imageSize, CGSize target) {
    const CGFloat w = imageSize.width, h = imageSize.height, W = target.width, H = target.height;
    // The 1.0 prevents enlarging. A 400x100 image in 200x100 gets s = 0.5 and lands at (0, 50,
    // 200, 50).
    const CGFloat s = std::min({H / h, W / w, 1.0});
    return CGRect((W - w * s) * 0.5, H - h * s, w * s, h * s);
}
