// The keyed JSON forms of accounts and library folders, as read from files of earlier versions.
// A list that decodes must encode again.
#include "Corvane_iOS/fuzz/ModelRoundTrip.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    roundTrip<std::vector<FileSourceProvider>>(text);
    roundTrip<std::vector<FileSource>>(text);
    return 0;
}
