// A listing as a server sends it: every line through the grammar the listing command picks
// (the first byte chooses facts or LIST), for a provider with and without a base path.
#include "ArdoFileProvider/FTP/FTPListingParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto urlOf = [](std::string_view path) {
        static const URL base = *URL::string("ftp://127.0.0.1/");
        return URL::string("ftp://127.0.0.1/" + std::string(path)).value_or(base);
    };
    static const FTPListingParser root("", urlOf);
    static const FTPListingParser nested("/media", urlOf);
    const bool facts = data[0] & 1;
    const auto& parser = data[0] & 2 ? nested : root;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    for (;;) {
        size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        auto entry = facts ? parser.factsLine(line, "/a") : parser.listLine(line, "/a");
        if (entry) entry->path();
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return 0;
}
