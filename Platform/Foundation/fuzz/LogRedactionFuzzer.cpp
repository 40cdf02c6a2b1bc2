// FFmpeg's and libmpv's lines, any bytes: redacted without a crash, and no run of 32 hex digits
// after a "/" (a relay item's prefix) is left in the result.
#include "Platform/Foundation/LogRedaction.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string out = redactedForLog(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t at = out.find('/'); at != std::string::npos; at = out.find('/', at + 1)) {
        size_t end = at + 1;
        while (end < out.size() && std::isxdigit(static_cast<unsigned char>(out[end]))) ++end;
        if (end - at - 1 >= 32) abort();
    }
    return 0;
}
