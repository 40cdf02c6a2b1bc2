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
    // Reading accepts what a person types around a number: surrounding spaces, a missing or
    // extra grouping separator.
    bool isLenient = false;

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

    // Units a text may use; the count is shown in the smallest allowed unit it fits.
    enum Units : unsigned {
        useBytes = 1u << 0,
        useKB = 1u << 1,
        useMB = 1u << 2,
        useGB = 1u << 3,
        useTB = 1u << 4,
        usePB = 1u << 5,
        useEB = 1u << 6,
        useAll = 0xFFFFu
    };

    CountStyle countStyle = CountStyle::file;
    Locale locale = Locale::current();
    bool includesUnit = true;
    // Always the adaptive form: whole kilobytes, one fraction digit of megabytes, two beyond.
    unsigned allowedUnits = useAll;
    // Shows every fraction digit of the unit, zeros included ("1.0 MB", "2.50 GB"), so that
    // sizes in a column keep one width per unit.
    bool zeroPadsFractionDigits = false;

    std::string string(int64_t fromByteCount) const;
    static std::string string(int64_t fromByteCount, CountStyle countStyle);
};
