#include "tests/support/StoredRar.h"

#include <array>
#include <cstdint>

namespace storedrar {

uint32_t crc32(const std::string& bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

void le(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// RAR 5's variable-length integer: seven bits a byte, low first, the top bit saying more follow.
void vint(std::string& out, uint64_t value) {
    do {
        unsigned char byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out += static_cast<char>(byte);
    } while (value);
}

// 2024-01-02 03:04:06 in MS-DOS form.
constexpr uint32_t dosTime = (44u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 3u;
constexpr uint32_t unixTime = 1704164646;

// A RAR 4 block: the low half of the CRC32 of everything after the CRC field.
std::string block4(const std::string& afterCrc) {
    std::string out;
    le(out, crc32(afterCrc) & 0xFFFF, 2);
    return out + afterCrc;
}

} // namespace

std::string rar4(const std::vector<Item>& items) {
    std::string out("Rar!\x1A\x07\x00", 7);
    std::string main;
    le(main, 0x73, 1);
    le(main, 0, 2);   // flags
    le(main, 13, 2);  // size
    le(main, 0, 6);   // reserved
    out += block4(main);
    for (auto& item : items) {
        const bool folder = item.folder;
        const std::string& data = folder ? std::string() : item.contents;
        std::string h;
        le(h, 0x74, 1);
        le(h, 0x8000 | (folder ? 0x00E0 : 0), 2);  // sizes follow; a folder's window bits all set
        le(h, 7 + 25 + item.name.size(), 2);
        le(h, data.size(), 4);  // packed
        le(h, data.size(), 4);  // unpacked
        le(h, 3, 1);            // host: Unix, so the attributes are a mode
        le(h, crc32(data), 4);
        le(h, dosTime, 4);
        le(h, 20, 1);    // version needed
        le(h, 0x30, 1);  // stored
        le(h, item.name.size(), 2);
        le(h, folder ? 040755 : 0100644, 4);
        h += item.name;
        out += block4(h) + data;
    }
    std::string end;
    le(end, 0x7B, 1);
    le(end, 0x4000, 2);
    le(end, 7, 2);
    return out + block4(end);
}

namespace {

// A RAR 5 header: CRC32 of the size field and the header, the size counting from the type on.
std::string block5(const std::string& header) {
    std::string sized;
    vint(sized, header.size());
    sized += header;
    std::string out;
    le(out, crc32(sized), 4);
    return out + sized;
}

} // namespace

std::string rar5(const std::vector<Item>& items) {
    std::string out("Rar!\x1A\x07\x01\x00", 8);
    std::string main;
    vint(main, 1);  // main archive header
    vint(main, 0);  // header flags
    vint(main, 0);  // archive flags
    out += block5(main);
    for (auto& item : items) {
        const bool folder = item.folder;
        const std::string& data = folder ? std::string() : item.contents;
        std::string h;
        vint(h, 2);                     // file header
        vint(h, 0x0002);  // a data area follows, empty for a folder: readers expect its size
        vint(h, data.size());
        vint(h, (folder ? 0x0001 : 0) | 0x0002 | (folder ? 0 : 0x0004));  // folder, time, CRC
        vint(h, data.size());
        vint(h, folder ? 040755 : 0100644);
        le(h, unixTime, 4);
        if (!folder) le(h, crc32(data), 4);
        vint(h, 0);  // version 0, stored
        vint(h, 1);  // host: Unix
        vint(h, item.name.size());
        h += item.name;
        out += block5(h) + data;
    }
    std::string end;
    vint(end, 5);
    vint(end, 0);
    vint(end, 0);
    return out + block5(end);
}

} // namespace storedrar
