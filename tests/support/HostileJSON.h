// JSON texts a hostile server sends, made as strings so that building them never recurses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `levels` arrays nested inside each other: "[[[...]]]".
inline std::string deeplyNestedJSON(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// `before`, then deeply nested arrays as one value, then `after`: a normal answer with one
// field holding them, as in R"({"Items":[{"Id":"1","People":)" + ... + "}]}".
inline std::string withDeeplyNestedValue(std::string_view before, std::size_t levels,
                                         std::string_view after) {
    return std::string(before) + deeplyNestedJSON(levels) + std::string(after);
}
