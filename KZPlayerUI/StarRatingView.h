#pragma once
// A score of 0 to 100 as five stars: a full star per 20 points, a half star for any remainder.

#include "Platform/Declarative/View.h"

#include <cstdint>

struct StarRatingView {
    int16_t score = 0;

    struct Counts {
        int full = 0, half = 0, empty = 0;
        bool operator==(const Counts&) const = default;
    };
    // Scores outside the scale are clamped to it first, so no count is ever negative.
    static Counts counts(int16_t score);

    AnyView body(ViewContext& context) const;
    bool operator==(const StarRatingView&) const = default;
};
