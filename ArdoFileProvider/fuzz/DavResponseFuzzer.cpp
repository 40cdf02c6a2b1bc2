// WebDAV multistatus answers in any dialect, read against a base URL with a path.
#include "ArdoFileProvider/WebDAV/DavResponse.h"
#include "Platform/Foundation/Data.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto base = URL::string("http://www.dav.example.org:8080/dav/");
    Data body(data, size);
    DavResponse::parse(body, base);
    DavResponse::parse(body, std::nullopt);
    return 0;
}
