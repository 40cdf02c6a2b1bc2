/*
 * Draws a picture in two passes: the first flattens it into an opaque square, the second stamps
 * that square through a round clip onto a transparent canvas.
 */
#include "Platform/UIKit/UIImageCircle.h"

#include "Platform/UIKit/UIGraphicsImageContext.h"

std::shared_ptr<UIImage> circledImage(const UIImage& picture, double side, double screenScale) {
    const CGSize from = picture.size();
    // Written as !(x > 0) so that a NaN side or scale is refused too.
    if (!(side > 0) || !(screenScale > 0) || from.width <= 0 || from.height <= 0) return nullptr;
    UIGraphicsImageContext square({side, side}, true, screenScale);
    square.draw(picture, {0, 0, side, side});
    auto opaque = square.image();
    if (!opaque) return nullptr;
    const double scale = picture.scale() > 0 ? picture.scale() : 1;
    UIGraphicsImageContext round({side, side}, false, scale);
    // A rounded rectangle whose radius is half the side: the inscribed circle.
    round.addClip(UIBezierPath::roundedRect({0, 0, side, side}, side / 2));
    round.draw(*opaque, {0, 0, side, side});
    return round.image();
}
