#include "Corvane_iOS/Model/MediaTime.h"

#include <cmath>
#include <cstdio>

std::string MediaTime::stringRepresentation(int) const {
    long long total = std::isfinite(second) && second > 0 ? static_cast<long long>(second) : 0;
    long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    char text[32];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
    return text;
}
