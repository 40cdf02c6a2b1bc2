#pragma once
// A named audio channel layout with its display text. A plain value.

#include <string>

struct AudioChannel {
    std::string name;
    std::string displayString;
};
