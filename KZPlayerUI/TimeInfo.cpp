/*
 * Turns drag steps into a new current time and formats the trailing label; a step is measured from
 * the position the previous one left.
 */
#include "KZPlayerUI/TimeInfo.h"

#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/ViewUtilities.h"

#include <algorithm>

void TimeInfo::updateCurrent(CGFloat dragLocationX, CGFloat width) {
    float totalValue = total.get();
    // 30 of 300 points in a 200 second item add 20 seconds.
    float fraction = width > 0 ? static_cast<float>((dragLocationX - lastDragLocation) / width) : 0.0f;
    float value = current.get() + totalValue * fraction;
    value = std::max(std::min(value, totalValue), 0.0f);
    current.set(value);
    lastDragLocation = dragLocationX;
}

std::string TimeInfo::trailingTimeText() const {
    if (KZDefaults::progressBarTimeType() == 1) return formatTime(total.get() - current.get());
    return formatTime(total.get());
}
