// Answers of an Alist server's JSON API.
#include "ArdoFileProvider/WebDAV/AlistAnswer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AlistAnswer::read(Data(data, size));
    return 0;
}
