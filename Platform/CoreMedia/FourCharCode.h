#pragma once
// Four-character codes as the media frameworks use them: the first letter in the highest byte.

#include <cstdint>
#include <string>

using FourCharCode = uint32_t;

constexpr FourCharCode fourCC(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// The code's four letters, highest byte first ("avc1").
inline std::string fourCCText(FourCharCode code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}
