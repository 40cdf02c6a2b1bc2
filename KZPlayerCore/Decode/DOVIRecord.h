#pragma once
// A stream's Dolby Vision configuration, field for field as FFmpeg's decoder configuration
// record. Printable; its description is empty.

#include <cstdint>
#include <string>

struct DOVIRecord {
    uint8_t dv_version_major = 0;
    uint8_t dv_version_minor = 0;
    uint8_t dv_profile = 0;
    uint8_t dv_level = 0;
    uint8_t rpu_present_flag = 0;
    uint8_t el_present_flag = 0;
    uint8_t bl_present_flag = 0;
    uint8_t dv_bl_signal_compatibility_id = 0;

    std::string description() const { return {}; }
    bool operator==(const DOVIRecord&) const = default;
};
