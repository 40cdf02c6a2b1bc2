// An FTP server's replies, arriving in reads of any size. The first byte picks how many final
// replies the reader waits for and how the rest is cut into reads.
#include "ArdoFileProvider/FTP/FTPReplyReader.h"
#include "Platform/Foundation/Data.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int finals = 1 + data[0] % 3;
    const size_t chunk = 1 + (data[0] >> 2);
    FTPReplyReader reader(finals);
    for (size_t at = 1; at < size; at += chunk) {
        std::string piece(reinterpret_cast<const char*>(data + at), std::min(chunk, size - at));
        auto status = reader.feed(Data(piece));
        reader.takePreliminary();
        if (status != FTPReplyReader::Status::needMore) break;
    }
    reader.text();
    return 0;
}
