#pragma once
// A sideways shake: amplitude × sin(2π × animatableData) points across; each whole unit of
// animatableData is one full swing there and back, starting and ending at rest.

#include "Platform/Declarative/View.h"
#include "Platform/UIKit/CGGeometry.h"

#include <cmath>
#include <numbers>

struct ShakeEffect {
    double amplitude = 10;
    double animatableData = 0;

    CGAffineTransform effectValue(CGSize) const {
        return CGAffineTransform::translation(amplitude * std::sin(animatableData * 2 * std::numbers::pi), 0);
    }
    AnyView apply(const AnyView& content) const {
        double amplitude = this->amplitude;
        return content.geometryEffect(
            [amplitude](double data, CGSize size) {
                return ShakeEffect{amplitude, data}.effectValue(size);
            },
            animatableData);
    }
};
