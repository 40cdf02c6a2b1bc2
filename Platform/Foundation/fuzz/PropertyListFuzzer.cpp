// XML and binary property lists (preference files, bundles). A list that reads must write
// a document that reads back and writes the same again (dates beyond the XML years are the
// one change writing makes).
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = PropertyListSerialization::propertyList(Data(data, size));
    if (!value) return 0;
    auto written = PropertyListSerialization::data(*value);
    auto again = PropertyListSerialization::propertyList(written);
    if (!again || PropertyListSerialization::data(*again) != written) abort();
    return 0;
}
