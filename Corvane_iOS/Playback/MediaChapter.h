#pragma once
// One chapter of the playing file as the classic player lists it.

#include "Corvane_iOS/Model/MediaTime.h"

#include <cstdint>
#include <string>

struct MediaChapter {
    std::string title;
    MediaTime time;
    int64_t index = 0;
};
