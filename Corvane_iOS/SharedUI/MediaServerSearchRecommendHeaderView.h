#pragma once
// The header of the media-server search screen's suggestion list. The screen dequeues it under
// the class's own name.

#include "Platform/UIKit/UIView.h"

#include <string>

class MediaServerSearchRecommendHeaderView : public UIView {
public:
    // "MediaServerSearchRecommendHeaderView", made once on first use (any thread).
    static const std::string& reuseIdentifier();
};
