#pragma once
// What the local provider tells about a video or picture file, read with
// FFmpeg: labelled properties and a small PNG thumbnail. PNG and JPEG pictures
// are read through the picture loader instead, and every picture is held to
// PictureLimits: one declaring more is not decoded. Blocking; call from a
// worker queue.

#include "ArdoFileProvider/Core/ResourceValue.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"

#include <map>
#include <string>
#include <vector>

namespace LocalMediaInfo {

// Videos (by the file record's extension list) and pictures.
bool isMediaPath(const std::string& path);

struct Properties {
    std::map<std::string, ResourceValue> values;
    std::vector<std::string> keys; // display order
};
// "Duration" (clock text), "Dimensions" ("1920 × 1080"), "Video Codec",
// "Frame Rate", "Audio Codec", "Audio Channels", "Sample Rate", "Bit Rate";
// only those the file has.
Result<Properties> properties(const std::string& absolutePath);

// A frame from about a tenth into the video (the picture itself for an
// image), scaled to fit within width × height, as PNG. A picture past the
// bounds, or a drawing (SVG), gives an error.
Result<Data> thumbnailPNG(const std::string& absolutePath, int width, int height);

} // namespace LocalMediaInfo
