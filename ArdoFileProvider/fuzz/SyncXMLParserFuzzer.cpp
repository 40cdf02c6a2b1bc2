// Small XML answers of web servers, collected into element texts.
#include "ArdoFileProvider/Core/SyncXMLParser.h"
#include "Platform/Foundation/Data.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SyncXMLParser::collect(Data(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
