#pragma once
// The job of a cast or crew entry; the raw value is the server's word.

#include "ArdoFileProvider/MediaServer/MediaServerRawValues.h"

enum class MediaServerPeopleType { Actor, Director, Composer, Conductor, GuestStar, Lyricist, Producer, Writer };

MEDIA_SERVER_RAW_ENUM(MediaServerPeopleType)
// Text key of the job's title, or "" for jobs the detail page does not name.
std::string jobTitleKey(MediaServerPeopleType type);
