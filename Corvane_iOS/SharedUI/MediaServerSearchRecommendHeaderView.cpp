#include "Corvane_iOS/SharedUI/MediaServerSearchRecommendHeaderView.h"

const std::string& MediaServerSearchRecommendHeaderView::reuseIdentifier() {
    static const std::string identifier = "MediaServerSearchRecommendHeaderView";
    return identifier;
}
