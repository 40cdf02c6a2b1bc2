#pragma once
// Read-only properties of a Core Media format description, from its subtype and extensions.
// Missing or mistyped extensions give the documented defaults.

#include "Platform/CoreMedia/CMFormatDescription.h"
#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <optional>
#include <string>

// The media subtype's raw value.
uint32_t codecType(const CMFormatDescription& description);
std::optional<std::string> colorPrimaries(const CMFormatDescription& description);
std::optional<std::string> transferFunction(const CMFormatDescription& description);
std::optional<std::string> yCbCrMatrix(const CMFormatDescription& description);
// (horizontal, vertical) spacing when both are positive integers; (1, 1) otherwise.
CGSize aspectRatio(const CMFormatDescription& description);
// 24 when absent.
int32_t depth(const CMFormatDescription& description);
// False when absent.
bool fullRangeVideo(const CMFormatDescription& description);
