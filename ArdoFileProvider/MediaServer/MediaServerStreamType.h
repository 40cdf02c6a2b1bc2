#pragma once
// The kind of one stream of a version.

#include "ArdoFileProvider/MediaServer/MediaServerRawValues.h"

enum class MediaServerStreamType {
    Video,
    Audio,
    Subtitle,
    Attachment,
};

MEDIA_SERVER_RAW_ENUM(MediaServerStreamType)
