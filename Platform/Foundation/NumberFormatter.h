#pragma once
// Locale-aware number text through ICU. Not thread-safe: one per queue.

#include "Platform/Foundation/Locale.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class NumberFormatter {
public:
    enum class Style { none, decimal, percent, scientific, spellOut, ordinal };

    NumberFormatter();
    ~NumberFormatter();
    NumberFormatter(const NumberFormatter& other);
    NumberFormatter& operator=(const NumberFormatter& other);

    Style numberStyle = Style::none;
    Locale locale = Locale::current();
    std::optional<int> minimumIntegerDigits;
    std::optional<int> minimumFractionDigits;
    std::optional<int> maximumFractionDigits;
    std::optional<bool> usesGroupingSeparator;

    std::string string(double from) const;
    std::string string(int64_t from) const;
    // nullopt unless the whole text is a number in this style.
    std::optional<double> number(std::string_view from) const;

    // The platform's localizedString(from:number:): one call, current locale.
    static std::string localizedString(double number, Style style);
};

// File-size text ("Zero KB", "532 bytes", "12 KB", "1.5 MB", "2.25 GB").
// file/decimal: powers of 1000; memory/binary: powers of 1024.
class ByteCountFormatter {
public:
    enum class CountStyle { file, memory, decimal, binary };

    CountStyle countStyle = CountStyle::file;
    Locale locale = Locale::current();
    bool includesUnit = true;

    std::string string(int64_t fromByteCount) const;
    static std::string string(int64_t fromByteCount, CountStyle countStyle);
};
