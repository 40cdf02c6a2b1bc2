// The remote configuration as the app's server sends it: read, kept with its unknown fields,
// and written back for the next launch.
#include "Corvane_iOS/Model/ServerConfigManager.h"
#include "Corvane_iOS/fuzz/ModelRoundTrip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    roundTrip<ServerConfigure>(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
