// Time codes of SubRip and WebVTT cues, and the Latin-1 fallback for their text.
#include "KZPlayerCore/Core/SubRipTimeCode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    parseSubRipTimeCode(std::string_view(reinterpret_cast<const char*>(data), size));
    textFromBytes(std::vector<uint8_t>(data, data + size));
    return 0;
}
