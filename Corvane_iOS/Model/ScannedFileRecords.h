#pragma once
// What the scanned-file builders read: the file snapshot and the resolution label.

#include "Corvane_iOS/Model/VideoFileObject.h"
#include "Corvane_iOS/Model/VideoMetaData.h"

#include <optional>
#include <string>

// "720p", "1080p", "2K", "4K", "8K" (or "240p", "360p", "480p") by the smaller side;
// nothing unless width * height > 0.
std::optional<std::string> videoResolutionLabel(double width, double height);
