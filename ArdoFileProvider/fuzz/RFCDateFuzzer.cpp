// Dates in server replies (Last-Modified, WebDAV properties) in any of the RFC forms.
#include "ArdoFileProvider/Web/RFCDate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dateFromRFCString(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
