/*
 * Computes the circle pixel by pixel: the picture is redrawn once, then each output pixel takes
 * its nearest source pixel, weighted by how far the circle covers it.
 */
#include "Corvane_iOS/SharedUI/RoundedImage.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<UIImage> roundedImage(const UIImage& image, double side, double scale) {
    const CGSize from = image.size();
    // Written as !(side > 0) so that NaN is turned away too.
    if (from.width <= 0 || from.height <= 0 || !(side > 0) || !(scale > 0)) return nullptr;
    // Drawn to the side's width first; a picture that is not square is squeezed to the square.
    auto opaque = image.redrawnToWidth(side, scale);
    if (!opaque) return nullptr;
    // From points to pixels: side 40 at scale 3 gives 120 pixels and a radius of 60.
    const int size = int(std::lround(side * scale));
    const int sourceW = opaque->pixelWidth(), sourceH = opaque->pixelHeight();
    const double radius = size / 2.0;
    return UIImage::filledBGRA(
        size, size,
        [&](uint8_t* pixels, int stride) {
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x) {
                    uint8_t* p = pixels + y * stride + x * 4;
                    // Coverage of the circle at the pixel's centre, one pixel of soft edge.
                    const double d = std::hypot(x + 0.5 - radius, y + 0.5 - radius);
                    // With radius 60, a pixel centre at distance 59.5 is fully covered, at 60
                    // half, at 60.5 not at all.
                    const double cover = std::clamp(radius - d + 0.5, 0.0, 1.0);
                    const auto colour = opaque->pixel(std::min(sourceW - 1, x * sourceW / size),
                                                      std::min(sourceH - 1, y * sourceH / size));
                    const double a = cover * (colour ? colour->alpha : 0);
                    // Colours are stored multiplied by alpha, blue first: opaque red under half
                    // cover becomes 0, 0, 128, 128.
                    p[0] = uint8_t(std::lround((colour ? colour->blue : 0) * a * 255));
                    p[1] = uint8_t(std::lround((colour ? colour->green : 0) * a * 255));
                    p[2] = uint8_t(std::lround((colour ? colour->red : 0) * a * 255));
                    p[3] = uint8_t(std::lround(a * 255));
                }
            return true;
        },
        scale);
}
