#include "Platform/UIKit/UIColor.h"

#include <cstdio>

std::string UIColor::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "UIColor(%g %g %g %g)", red, green, blue, alpha);
    return buf;
}
