#pragma once
// Still-image encoders: JPEG at a quality (libavcodec's MJPEG) and PNG (cairo). The one JPEG
// encoder of the program; picture sources hand their pixels here. Any thread.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <cstdint>

class UIImage;

namespace ImageEncoding {

inline constexpr const char* ErrorDomain = "ImageIOErrorDomain";

enum class PixelOrder { rgba, bgra };

// JPEG bytes of packed 8-bit pixels (`stride` bytes per row); quality 0 (smallest) ... 1 (best).
Result<Data> jpegData(const uint8_t* pixels, int width, int height, int stride, PixelOrder order,
                      double compressionQuality);
Result<Data> jpegData(const UIImage& image, double compressionQuality);
Result<Data> pngData(const UIImage& image);

} // namespace ImageEncoding
