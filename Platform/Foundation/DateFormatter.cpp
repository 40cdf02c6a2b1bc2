/*
 * Converts dates to text and back in two independent ways. DateFormatter wraps an ICU format that
 * is built on first use from the stored settings and discarded by the setters, so settings may
 * change in any order between calls. ISO8601DateFormatter does its own calendar arithmetic on days
 * since 1970, and its options decide which parts are written and which must be present when
 * reading. Both readers demand that the whole text matches and return nullopt otherwise.
 */
#include "Platform/Foundation/DateFormatter.h"

#include "Platform/Foundation/ICUSupport.h"

#include <cmath>
#include <unicode/datefmt.h>
#include <unicode/uchar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

struct DateFormatter::Impl {
    // Null when the settings yield no format: a pattern ICU rejects, or no pattern with both
    // styles none.
    std::unique_ptr<icu::DateFormat> format;
};

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
    case DateFormatter::Style::none: return icu::DateFormat::kNone;
    case DateFormatter::Style::shortStyle: return icu::DateFormat::kShort;
    case DateFormatter::Style::mediumStyle: return icu::DateFormat::kMedium;
    case DateFormatter::Style::longStyle: return icu::DateFormat::kLong;
    case DateFormatter::Style::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

// ICU 72 scales a fraction-of-second field by a 32-bit power of ten that wraps to zero at
// 35 digits and then divides by it (SIGFPE). No date text is this long or holds this many
// digits, so such a text is refused before ICU reads it.
constexpr int32_t kMaximumParsedLength = 256;
constexpr int kMaximumParsedDigits = 32;

bool parseable(const icu::UnicodeString& text) {
    // The length is checked first, which also bounds the loop. Digits are counted over the whole
    // text, not per run, and u_isdigit covers the decimal digits of other scripts too.
    if (text.length() > kMaximumParsedLength) return false;
    int digits = 0;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        if (u_isdigit(text.char32At(i)) && ++digits > kMaximumParsedDigits) return false;
    return true;
}

} // namespace

DateFormatter::DateFormatter() : locale_(Locale::current()), timeZone_(TimeZone::current()) {}
DateFormatter::~DateFormatter() = default;

// The ICU format is not copied; the new object builds its own from the copied settings on first
// use.
DateFormatter::DateFormatter(const DateFormatter& other)
    : dateFormat_(other.dateFormat_), locale_(other.locale_), timeZone_(other.timeZone_),
      dateStyle_(other.dateStyle_), timeStyle_(other.timeStyle_), lenient_(other.lenient_) {}

DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    if (this != &other) {
        dateFormat_ = other.dateFormat_;
        locale_ = other.locale_;
        timeZone_ = other.timeZone_;
        dateStyle_ = other.dateStyle_;
        timeStyle_ = other.timeStyle_;
        lenient_ = other.lenient_;
        // The old format was built from the replaced settings, so it has to go.
        impl_.reset();
    }
    return *this;
}

void DateFormatter::setDateFormat(std::string pattern) { dateFormat_ = std::move(pattern); impl_.reset(); }
void DateFormatter::setLocale(Locale locale) { locale_ = std::move(locale); impl_.reset(); }
void DateFormatter::setTimeZone(TimeZone zone) { timeZone_ = std::move(zone); impl_.reset(); }
// Clearing the pattern is what lets the style take effect, since ensure() prefers a pattern over
// styles. Setting a pattern keeps the styles, which are then ignored.
void DateFormatter::setDateStyle(Style style) { dateStyle_ = style; dateFormat_.clear(); impl_.reset(); }
void DateFormatter::setTimeStyle(Style style) { timeStyle_ = style; dateFormat_.clear(); impl_.reset(); }
void DateFormatter::setLenient(bool lenient) { lenient_ = lenient; impl_.reset(); }

// The skeleton is resolved once, with the locale set at this moment, and stored as a plain
// pattern. Set the locale first: a later setLocale does not choose the pattern again. On an ICU
// failure the earlier settings stay.
void DateFormatter::setLocalizedDateFormatFromTemplate(std::string_view skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icusupport::locale(locale_.identifier()), status));
    if (U_FAILURE(status)) return;
    icu::UnicodeString pattern = generator->getBestPattern(icusupport::fromUTF8(skeleton), status);
    if (U_FAILURE(status)) return;
    setDateFormat(icusupport::toUTF8(pattern));
}

void DateFormatter::ensure() const {
    // An Impl with a null format also counts as built, so a rejected pattern is not tried again on
    // each call until a setter resets it. Building happens inside const methods, so even string()
    // and date() write to the object and need outside locking when threads share it.
    if (impl_) return;
    impl_ = std::make_unique<Impl>();
    icu::Locale loc = icusupport::locale(locale_.identifier());
    UErrorCode status = U_ZERO_ERROR;
    if (!dateFormat_.empty()) {
        impl_->format = std::make_unique<icu::SimpleDateFormat>(icusupport::fromUTF8(dateFormat_), loc, status);
        if (U_FAILURE(status)) impl_->format.reset();
    } else if (dateStyle_ != Style::none || timeStyle_ != Style::none) {
        impl_->format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle_), icuStyle(timeStyle_), loc));
    }
    if (!impl_->format) return;
    // Hands over ownership of the new zone. The zone and leniency are set here because each
    // rebuild starts with ICU's defaults.
    impl_->format->adoptTimeZone(icu::TimeZone::createTimeZone(icusupport::fromUTF8(timeZone_.identifier())));
    impl_->format->setLenient(lenient_);
}

std::string DateFormatter::string(const Date& from) const {
    ensure();
    if (!impl_->format) return {};
    icu::UnicodeString out;
    // ICU counts in milliseconds since 1970, hence the factor here and the division in date().
    impl_->format->format(from.secondsSince1970 * 1000.0, out);
    return icusupport::toUTF8(out);
}

std::optional<Date> DateFormatter::date(std::string_view from) const {
    ensure();
    if (!impl_->format) return std::nullopt;
    // A cheap bound before conversion: 256 UTF-16 units never need more than 1024 bytes of UTF-8.
    // The exact limit is applied to the converted text.
    if (from.size() > size_t(kMaximumParsedLength) * 4) return std::nullopt;
    icu::UnicodeString text = icusupport::fromUTF8(from);
    if (!parseable(text)) return std::nullopt;
    icu::ParsePosition position(0);
    UDate value = impl_->format->parse(text, position);
    // ICU stops quietly at the first character it cannot use, so trailing text is caught by
    // comparing the end position.
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) return std::nullopt;
    return Date(value / 1000.0);
}

// ---- ISO 8601 ----

namespace {

// Days since 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day last. 1970-01-01 becomes year 1969,
    // day 306 of that year: era 4, yoe 369, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Rounds down for negative years too, so that yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, over the same 400-year eras of 146097 days. Day 0 gives doe
// 135080, yoe 369, doy 306 and mp 10, which is January 1; the last line then moves the year from
// 1969 to 1970.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
unsigned daysInMonth(int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// A reading position in the text. take and digits move it only when they succeed, so a failed
// attempt can be followed by another at the same place.
struct Cursor {
    std::string_view s;
    size_t i = 0;
    bool done() const { return i == s.size(); }
    bool take(char c) {
        if (i < s.size() && s[i] == c) { ++i; return true; }
        return false;
    }
    // Reads exactly n ASCII digits, no sign or space allowed.
    std::optional<int> digits(size_t n) {
        if (i + n > s.size()) return std::nullopt;
        int v = 0;
        for (size_t k = 0; k < n; ++k) {
            char c = s[i + k];
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        i += n;
        return v;
    }
};

} // namespace

std::string ISO8601DateFormatter::string(const Date& from) const {
    const unsigned o = formatOptions;
    bool hasDate = o & (withYear | withMonth | withDay);
    bool hasTime = o & withTime;
    int offset = timeZone.secondsFromGMT(from);
    // Rounding to milliseconds comes before splitting, so 59.9996 seconds carries into the next
    // minute instead of printing 1000 ms. Adding the offset makes the fields below local time.
    int64_t ms = std::llround(from.secondsSince1970 * 1000.0) + int64_t(offset) * 1000;
    // Division rounded down, which plain / does not do for negatives. An ms of -1 gives secs -1
    // and millis 999, then day -1 and second 86399: 1969-12-31 23:59:59.999.
    int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    int millis = int(ms - secs * 1000);
    int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    int64_t daySecs = secs - days * 86400;
    int64_t year;
    unsigned month, day;
    civilFromDays(days, year, month, day);

    char buf[80];
    std::string out;
    // Any one of the three date options writes the full year, month and day.
    if (hasDate) {
        const char* fmt = (o & withDashSeparatorInDate) ? "%04lld-%02u-%02u" : "%04lld%02u%02u";
        std::snprintf(buf, sizeof buf, fmt, (long long)year, month, day);
        out += buf;
    }
    if (hasTime) {
        if (hasDate) out += (o & withSpaceBetweenDateAndTime) ? ' ' : 'T';
        const char* fmt = (o & withColonSeparatorInTime) ? "%02d:%02d:%02d" : "%02d%02d%02d";
        std::snprintf(buf, sizeof buf, fmt, int(daySecs / 3600), int(daySecs / 60 % 60), int(daySecs % 60));
        out += buf;
        if (o & withFractionalSeconds) {
            std::snprintf(buf, sizeof buf, ".%03d", millis);
            out += buf;
        }
    }
    if (o & withTimeZone) {
        if (offset == 0) {
            out += 'Z';
        } else {
            // The sign is printed separately, so the minutes are split from the absolute value:
            // -12600 seconds is 210 minutes, "-03:30".
            int a = std::abs(offset) / 60;
            const char* fmt = (o & withColonSeparatorInTimeZone) ? "%c%02d:%02d" : "%c%02d%02d";
            std::snprintf(buf, sizeof buf, fmt, offset < 0 ? '-' : '+', a / 60, a % 60);
            out += buf;
        }
    }
    return out;
}

std::optional<Date> ISO8601DateFormatter::date(std::string_view from) const {
    const unsigned o = formatOptions;
    bool hasDate = o & (withYear | withMonth | withDay);
    bool hasTime = o & withTime;
    Cursor c{from};
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    double fraction = 0;
    if (hasDate) {
        auto y = c.digits(4);
        if (!y) return std::nullopt;
        // Separators are optional when reading, whatever the options say, so "2024-05-01" and
        // "20240501" both pass.
        c.take('-');
        auto m = c.digits(2);
        if (!m) return std::nullopt;
        c.take('-');
        auto d = c.digits(2);
        if (!d) return std::nullopt;
        year = *y;
        month = *m;
        day = *d;
        // The month is checked before daysInMonth is called with it.
        if (month < 1 || month > 12 || day < 1 || unsigned(day) > daysInMonth(year, unsigned(month)))
            return std::nullopt;
    }
    if (hasTime) {
        if (hasDate && !c.take('T') && !c.take(' ')) return std::nullopt;
        auto h = c.digits(2);
        if (!h) return std::nullopt;
        c.take(':');
        auto mi = c.digits(2);
        if (!mi) return std::nullopt;
        c.take(':');
        auto s = c.digits(2);
        if (!s) return std::nullopt;
        hour = *h;
        minute = *mi;
        second = *s;
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
        // With this option the fraction is required, with at least one digit after the point or
        // comma. Without it, a fraction is left unread and the text is refused further on.
        if (o & withFractionalSeconds) {
            if (!c.take('.') && !c.take(',')) return std::nullopt;
            size_t start = c.i;
            double scale = 0.1;
            while (!c.done() && c.s[c.i] >= '0' && c.s[c.i] <= '9') {
                fraction += (c.s[c.i] - '0') * scale;
                scale /= 10;
                ++c.i;
            }
            if (c.i == start) return std::nullopt;
        }
    }
    std::optional<int> offset;
    if (o & withTimeZone) {
        if (c.take('Z') || c.take('z')) {
            offset = 0;
        } else {
            int sign = c.take('+') ? 1 : (c.take('-') ? -1 : 0);
            if (!sign) return std::nullopt;
            auto h = c.digits(2);
            if (!h) return std::nullopt;
            c.take(':');
            int m = 0;
            // The minutes may be left out, so "+05" equals "+05:00". "-03:30" gives -(3 * 3600 +
            // 30 * 60) = -12600.
            if (!c.done()) {
                auto mm = c.digits(2);
                if (!mm) return std::nullopt;
                m = *mm;
            }
            if (*h > 18 || m > 59) return std::nullopt;
            offset = sign * (*h * 3600 + m * 60);
        }
    }
    if (!c.done()) return std::nullopt;
    // Without a date part the defaults place the time on 1970-01-01.
    double local = double(daysFromCivil(year, unsigned(month), unsigned(day))) * 86400.0 + hour * 3600 + minute * 60 +
                   second + fraction;
    if (offset) return Date(local - *offset);
    // No zone in the text: the formatter's zone, at that local time.
    int guess = timeZone.secondsFromGMT(Date(local));
    // The first lookup treats local time as if it were UTC and can land on the wrong side of a
    // clock change. Say a zone goes from -5 to -4 hours at 07:00 UTC: for 03:30 local that day the
    // guess is -5, which points to 08:30 UTC, where the offset is -4, so the result is 07:30 UTC.
    int settled = timeZone.secondsFromGMT(Date(local - guess));
    return Date(local - settled);
}
