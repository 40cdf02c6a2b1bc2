#pragma once
// The fixed text forms of numbers that screens show and text fields read back: speeds, delays,
// percentages, sizes. Decimal separator is always ".", whatever the user's locale. Stateless;
// any thread.
//
// The resolution label ("1080p", "4K" by the smaller side) is videoResolutionLabel in
// Corvane_iOS/Model/ScannedFileRecords.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "%.2f" with one trailing "0" dropped, then "x": 1.0x, 1.5x, 1.25x, 0.75x.
std::string playbackRateString(double rate);
// A speed typed by the user ("1.25x", "1.25X", "1.25"), to two decimals; none when the text is
// not one number (a leading space, "1.2.5x", "x").
std::optional<double> playbackRateValue(std::string_view text);
// "+0.5s", "-1.5s", or "0s" within ±0.01 s.
std::string signedSecondsString(double seconds);
// Seconds typed by the user ("+0.5s", "-3"), to one decimal; none when unreadable.
std::optional<double> secondsValue(std::string_view text);
// A fraction as a percentage: "0.05%", "0.5%", "50%".
std::string percentString(double fraction);
// "%.1f".
std::string oneDecimalString(double value);
// To the nearest thousandth, halves away from zero, in the shortest form: 48, 44.1, 0.001.
std::string compactDecimalString(double value);
// Decimal units: "999 B", "1.0KB", "1.5MB", "2.5GB", "1TB".
std::string byteCountString(int64_t count);
