/*
 * Splits a score into full, half and empty stars and draws them in that order in a row.
 */
#include "KZPlayerUI/StarRatingView.h"

#include "Platform/Declarative/Views.h"
#include "Platform/UIKit/UIImage.h"

#include <algorithm>

// The three counts add up to five. A score of 50 gives 2 full, 1 half (remainder 10) and 2 empty;
// 99 gives 4 full and 1 half; 100 gives 5 full, with no remainder and so no half.
StarRatingView::Counts StarRatingView::counts(int16_t score) {
    int clamped = std::clamp<int>(score, 0, 100);
    Counts c;
    c.full = clamped / 20;
    c.half = clamped % 20 != 0 ? 1 : 0;
    c.empty = 5 - c.full - c.half;
    return c;
}

AnyView StarRatingView::body(ViewContext&) const {
    // The system's yellow.
    static constexpr UIColor yellow{1, 0.8, 0, 1};
    auto star = [](const char* name) {
        auto image = UIImage::systemImage(name);
        return Image(image ? image->withTintColor(yellow) : nullptr)
            .accessibilityIdentifier(name);
    };
    Counts c = counts(score);
    std::vector<AnyView> stars;
    for (int i = 0; i < c.full; ++i)
        stars.push_back(star("star.fill"));
    if (c.half) stars.push_back(star("star.leadinghalf.filled"));
    for (int i = 0; i < c.empty; ++i)
        stars.push_back(star("star"));
    return HStack(std::move(stars), VerticalAlignment::center, 2).font(UIFont::systemFont(17));
}
