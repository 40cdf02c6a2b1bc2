#pragma once
// Something that yields the cues to show at a time.

#include "KZPlayerCore/Subtitles/SubtitleEntry.h"
#include "Platform/UIKit/CGGeometry.h"

#include <functional>
#include <vector>

class KZSubtitleProtocol {
public:
    virtual ~KZSubtitleProtocol() = default;
    // Completes (possibly on another thread) with the cues for `time` seconds at the display
    // size; never fails.
    virtual void search(double time, CGSize size, std::function<void(std::vector<SubtitleEntry>)> completion) = 0;
};
