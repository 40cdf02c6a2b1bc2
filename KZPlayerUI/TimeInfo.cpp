#include "KZPlayerUI/TimeInfo.h"

#include <algorithm>

void TimeInfo::updateCurrent(CGFloat dragLocationX, CGFloat width) {
    float totalValue = total.get();
    float fraction = width > 0 ? static_cast<float>((dragLocationX - lastDragLocation) / width) : 0.0f;
    float value = current.get() + totalValue * fraction;
    value = std::max(std::min(value, totalValue), 0.0f);
    current.set(value);
    lastDragLocation = dragLocationX;
}
