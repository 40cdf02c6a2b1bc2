#pragma once
// An online subtitle search source (declared with the other source interfaces).

#include "KZPlayerCore/Subtitles/SubtitleDataSource.h"
