/*
 * Pairs four stream kinds with their raw words; another word gives no value, or an error when read
 * from JSON.
 */
#include "ArdoFileProvider/MediaServer/MediaServerStreamType.h"

namespace {

constexpr RawValueTable<MediaServerStreamType, 4> table{{{
    {MediaServerStreamType::Video, "Video"},
    {MediaServerStreamType::Audio, "Audio"},
    {MediaServerStreamType::Subtitle, "Subtitle"},
    {MediaServerStreamType::Attachment, "Attachment"},
}}};

} // namespace

MEDIA_SERVER_RAW_ENUM_DEFINE(MediaServerStreamType, table)
