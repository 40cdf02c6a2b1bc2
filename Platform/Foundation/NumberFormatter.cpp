/*
 * Turns numbers and byte counts into localized text and reads numbers back, using ICU. Each call
 * builds a fresh ICU format from the formatter's public fields, so a changed field takes effect on
 * the next call and no format is kept between calls. Byte counts pick a unit first, then pass the
 * scaled value through a decimal number formatter with that unit's fraction digits.
 */
#include "Platform/Foundation/NumberFormatter.h"

#include "Platform/Foundation/ICUSupport.h"

#include <cctype>
#include <cmath>
#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>
#include <unicode/rbnf.h>

namespace {

// Gives null when ICU cannot build the format; callers must test for it. The style is applied
// first and the optional fields after it, so a field that is set overrides the style's default and
// an unset one leaves it alone.
std::unique_ptr<icu::NumberFormat> makeFormat(const NumberFormatter& f) {
    // ICU calls do nothing when handed a failure code, so this has to start as success.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale loc = icusupport::locale(f.locale.identifier());
    std::unique_ptr<icu::NumberFormat> format;
    switch (f.numberStyle) {
    case NumberFormatter::Style::none:
    case NumberFormatter::Style::decimal:
        format.reset(icu::NumberFormat::createInstance(loc, UNUM_DECIMAL, status));
        break;
    case NumberFormatter::Style::percent:
        format.reset(icu::NumberFormat::createInstance(loc, UNUM_PERCENT, status));
        break;
    case NumberFormatter::Style::scientific:
        format.reset(icu::NumberFormat::createInstance(loc, UNUM_SCIENTIFIC, status));
        break;
    case NumberFormatter::Style::spellOut:
        format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, loc, status);
        break;
    case NumberFormatter::Style::ordinal:
        format = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_ORDINAL, loc, status);
        break;
    }
    if (U_FAILURE(status) || !format) return nullptr;
    if (f.numberStyle == NumberFormatter::Style::none) {
        // The plain style: an integer without grouping, like the platform's default.
        format->setMaximumFractionDigits(0);
        format->setGroupingUsed(false);
    }
    if (f.minimumIntegerDigits) format->setMinimumIntegerDigits(*f.minimumIntegerDigits);
    if (f.maximumFractionDigits) format->setMaximumFractionDigits(*f.maximumFractionDigits);
    if (f.minimumFractionDigits) {
        format->setMinimumFractionDigits(*f.minimumFractionDigits);
        // A minimum above the style's own maximum lifts that maximum. The plain style allows 0
        // fraction digits, so a minimum of 2 alone raises it to 2 and 1.5 reads "1.50" in English.
        // A maximum set by the caller is not touched here.
        if (!f.maximumFractionDigits && format->getMaximumFractionDigits() < *f.minimumFractionDigits)
            format->setMaximumFractionDigits(*f.minimumFractionDigits);
    }
    if (f.usesGroupingSeparator) format->setGroupingUsed(*f.usesGroupingSeparator);
    return format;
}

} // namespace

NumberFormatter::NumberFormatter() = default;
NumberFormatter::~NumberFormatter() = default;
NumberFormatter::NumberFormatter(const NumberFormatter& other) = default;
NumberFormatter& NumberFormatter::operator=(const NumberFormatter& other) = default;

std::string NumberFormatter::string(double from) const {
    auto format = makeFormat(*this);
    // Without a format the text is unlocalized, with six decimals: 1.5 gives "1.500000".
    if (!format) return std::to_string(from);
    icu::UnicodeString out;
    format->format(from, out);
    return icusupport::toUTF8(out);
}

// Separate from the double overload so that integers beyond 2^53, which a double cannot all hold,
// keep their exact digits.
std::string NumberFormatter::string(int64_t from) const {
    auto format = makeFormat(*this);
    if (!format) return std::to_string(from);
    icu::UnicodeString out;
    format->format(from, out);
    return icusupport::toUTF8(out);
}

std::optional<double> NumberFormatter::number(std::string_view from) const {
    auto format = makeFormat(*this);
    if (!format) return std::nullopt;
    if (isLenient) {
        format->setLenient(true);
        while (!from.empty() && std::isspace(static_cast<unsigned char>(from.front()))) from.remove_prefix(1);
        while (!from.empty() && std::isspace(static_cast<unsigned char>(from.back()))) from.remove_suffix(1);
    }
    icu::UnicodeString text = icusupport::fromUTF8(from);
    icu::Formattable result;
    icu::ParsePosition position(0);
    format->parse(text, result, position);
    // The parser stops at the first character it cannot use, so the end position must equal the
    // length: in "12abc" it stops at 2 of 5 and the text is refused. Empty text needs its own
    // test, since position 0 equals length 0.
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length() || text.isEmpty()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    double value = result.getDouble(status);
    if (U_FAILURE(status)) return std::nullopt;
    return value;
}

std::string NumberFormatter::localizedString(double number, Style style) {
    NumberFormatter f;
    f.numberStyle = style;
    return f.string(number);
}

std::string ByteCountFormatter::string(int64_t fromByteCount) const {
    const bool binary = countStyle == CountStyle::memory || countStyle == CountStyle::binary;
    const double base = binary ? 1024.0 : 1000.0;
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Fraction digits shown per unit: whole kilobytes, one digit of megabytes, two beyond.
    static constexpr int digits[] = {0, 1, 2, 2, 2, 2};

    NumberFormatter number;
    number.numberStyle = NumberFormatter::Style::decimal;
    number.locale = locale;
    number.minimumFractionDigits = 0;

    // Zero has fixed text, whatever the locale, allowed units or padding.
    if (fromByteCount == 0) return includesUnit ? "Zero KB" : "0";
    double magnitude = std::fabs(double(fromByteCount));
    // Units from KB upwards, by index into `units`.
    auto allowed = [&](size_t unit) { return (allowedUnits & (useKB << unit)) != 0; };
    size_t top = std::size(units) - 1;
    while (top > 0 && !allowed(top)) --top;
    // The search for the largest allowed unit stops at index 0 without testing it, so KB still has
    // to be checked here.
    bool anyMultiple = allowed(top);
    if ((magnitude < base && (allowedUnits & useBytes)) || !anyMultiple) {
        number.maximumFractionDigits = 0;
        std::string text = number.string(fromByteCount);
        if (!includesUnit) return text;
        return text + (magnitude == 1 ? " byte" : " bytes");
    }
    size_t unit = 0;
    double value = double(fromByteCount) / base;
    // With file style and all units, 1,500,000 starts as 1500 KB, is not below 1000, and becomes
    // 1.5 MB, where the loop stops. A disallowed unit is passed without the size test. The largest
    // allowed unit ends the climb however big the value is: with KB alone, 5,000,000 stays 5,000
    // KB.
    while (unit < top) {
        if (allowed(unit)) {
            // Move up when the value would round to a full next unit ("1,000 KB" reads "1 MB").
            double scale = std::pow(10.0, digits[unit]);
            // The absolute value makes negative counts climb like positive ones. 999,600 bytes is
            // 999.6 KB, which rounds to 1000, so it moves up and reads "1 MB".
            if (std::round(std::fabs(value) * scale) / scale < base) break;
        }
        value /= base;
        ++unit;
    }
    number.maximumFractionDigits = digits[unit];
    // Equal minimum and maximum fix the width: 2.5 GB reads "2.50 GB" in English.
    if (zeroPadsFractionDigits) number.minimumFractionDigits = digits[unit];
    std::string text = number.string(value);
    return includesUnit ? text + " " + units[unit] : text;
}

std::string ByteCountFormatter::string(int64_t fromByteCount, CountStyle countStyle) {
    ByteCountFormatter f;
    f.countStyle = countStyle;
    return f.string(fromByteCount);
}
