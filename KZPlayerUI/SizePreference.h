#pragma once
// A view's measured size handed up the declarative tree; of two reports the newer one counts.
// The gesture layer learns its own size this way.

#include "Platform/UIKit/CGGeometry.h"

struct SizePreference {
    using Value = CGSize;
    static CGSize defaultValue() { return {0, 0}; }
    static void reduce(CGSize& value, CGSize next) { value = next; }
};
