// The stored passcode item: any stored text reads as a record or as none, never as parameters
// the store could not afford to run, and a record read is stored again as itself.
#include "Corvane_iOS/Settings/CXPasscodeStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace CXPasscodeStore;
    auto record = parseRecord(std::string(reinterpret_cast<const char*>(data), size));
    if (!record) return 0;
    if (record->log2N < 10 || record->log2N > 20 || record->r < 1 || record->r > 32 || record->p < 1 || record->p > 16)
        std::abort();
    if (parseRecord(serialiseRecord(*record)) != record) std::abort();
    return 0;
}
