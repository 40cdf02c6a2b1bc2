#pragma once
// Small RAR archives written byte by byte, without compression: no RAR packer is free to ship,
// so the tests and the benchmark build their RAR 4 and RAR 5 packs from the published block
// layout (marker, main header, one header per entry with the CRC32 of the header and of the
// data, end block).

#include <cstdint>
#include <string>
#include <vector>

namespace storedrar {

struct Item {
    std::string name;  // '/' between folders, as stored
    std::string contents;
    bool folder = false;
};

std::string rar4(const std::vector<Item>& items);
std::string rar5(const std::vector<Item>& items);

uint32_t crc32(const std::string& bytes);

} // namespace storedrar
