#pragma once
// The time triple of the progress bar, in seconds. The coordinator owns one and updates it on
// every time tick; the time line reads it and, while the bar is dragged, moves `current`.
// Main thread.

#include "Platform/Declarative/ObservableObject.h"
#include "Platform/UIKit/CGGeometry.h"

#include <string>

class TimeInfo : public ObservableObject {
public:
    TimeInfo() { publishes(current, total, playable); }

    Published<float> current{0};
    Published<float> total{0};
    // End of the buffered range.
    Published<float> playable{0};

    // The x of the drag's last step along the bar; the bar sets it to the drag's start.
    CGFloat lastDragLocation = 0;

    // One step of a drag along a bar `width` points wide: moves `current` by the share of
    // `total` the finger moved since the last step, kept within 0...total.
    void updateCurrent(CGFloat dragLocationX, CGFloat width);

    // The time after the bar: the remaining time (without a sign) when "progressBarTimeType"
    // is 1, the total otherwise.
    std::string trailingTimeText() const;
};
