#pragma once
// Pieces of the curl command lines with which the benchmarks replay what a screen sent.

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A query name or value as one escaped item (the Plex fakes log them decoded).
inline std::string percentEncoded(const std::string& text) {
    std::string e;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') e += char(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            e += hex;
        }
    }
    return e;
}

// The logged header fields as curl options, without those curl sets itself and the peer
// addresses the fakes' server adds to what it received.
inline void addReplayedHeaders(std::vector<std::string>& argv,
                               const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers)
        if (name != "Host" && name != "Content-Length" && name != "Accept-Encoding" && name != "Connection" &&
            name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            argv.insert(argv.end(), {"-H", name + ": " + value});
}

} // namespace bench
