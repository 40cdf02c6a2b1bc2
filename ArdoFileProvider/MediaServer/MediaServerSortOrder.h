#pragma once
// The direction of a server-side sort.

#include "ArdoFileProvider/MediaServer/MediaServerRawValues.h"

enum class MediaServerSortOrder {
    Ascending,
    Descending,
};

MEDIA_SERVER_RAW_ENUM(MediaServerSortOrder)
