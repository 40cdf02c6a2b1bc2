// XML and binary property lists (preference files, bundles). A list that reads must write
// and read back to the same value.
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = PropertyListSerialization::propertyList(Data(std::string(reinterpret_cast<const char*>(data), size)));
    if (!value) return 0;
    auto again = PropertyListSerialization::propertyList(PropertyListSerialization::data(*value));
    if (!again || !(*again == *value)) abort();
    return 0;
}
