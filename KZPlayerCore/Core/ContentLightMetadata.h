#pragma once
// HDR content light levels of a stream, in cd/m².

#include <cstdint>

struct ContentLightMetadata {
    uint16_t maxCLL = 0;
    uint16_t maxFALL = 0;
    bool operator==(const ContentLightMetadata&) const = default;
};
