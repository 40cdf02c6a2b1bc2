#pragma once
// Locale-aware date text through ICU. Not thread-safe: one formatter per
// queue, or guard it. Setters rebuild the ICU formatter lazily.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class DateFormatter {
public:
    enum class Style { none, shortStyle, mediumStyle, longStyle, fullStyle };

    DateFormatter();
    ~DateFormatter();
    DateFormatter(const DateFormatter& other);
    DateFormatter& operator=(const DateFormatter& other);

    // An ICU/Unicode pattern ("yyyy-MM-dd HH:mm"). When set it wins over the styles.
    const std::string& dateFormat() const { return dateFormat_; }
    void setDateFormat(std::string pattern);
    // A localized pattern from a template of fields ("yMMMd"), like the platform's
    // setLocalizedDateFormatFromTemplate.
    void setLocalizedDateFormatFromTemplate(std::string_view skeleton);
    const Locale& locale() const { return locale_; }
    void setLocale(Locale locale);
    const TimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(TimeZone zone);
    Style dateStyle() const { return dateStyle_; }
    void setDateStyle(Style style);
    Style timeStyle() const { return timeStyle_; }
    void setTimeStyle(Style style);
    // Lenient parsing accepts near misses ("2024-1-5"); off by default.
    void setLenient(bool lenient);

    std::string string(const Date& from) const;
    // nullopt unless the whole text matches the format. Texts of more than 256 characters or
    // with more than 32 digits are refused unread: no date is written so.
    std::optional<Date> date(std::string_view from) const;

private:
    struct Impl;
    void ensure() const;
    std::string dateFormat_;
    Locale locale_;
    TimeZone timeZone_;
    Style dateStyle_ = Style::none;
    Style timeStyle_ = Style::none;
    bool lenient_ = false;
    mutable std::unique_ptr<Impl> impl_;
};

// RFC 3339 / ISO 8601 text, independent of locale. Default form
// "2024-05-01T12:00:00Z" in GMT. Thread-safe (no shared state).
class ISO8601DateFormatter {
public:
    enum Options : unsigned {
        withYear = 1u << 0,
        withMonth = 1u << 1,
        withDay = 1u << 2,
        withTime = 1u << 3,
        withTimeZone = 1u << 4,
        withSpaceBetweenDateAndTime = 1u << 5,
        withDashSeparatorInDate = 1u << 6,
        withColonSeparatorInTime = 1u << 7,
        withColonSeparatorInTimeZone = 1u << 8,
        withFractionalSeconds = 1u << 9,
        withFullDate = withYear | withMonth | withDay | withDashSeparatorInDate,
        withFullTime = withTime | withColonSeparatorInTime | withTimeZone | withColonSeparatorInTimeZone,
        withInternetDateTime = withFullDate | withFullTime,
    };

    unsigned formatOptions = withInternetDateTime;
    TimeZone timeZone = TimeZone::gmt();

    std::string string(const Date& from) const;
    // Fractional seconds are accepted only with withFractionalSeconds (and then
    // required), like the platform. A zone of "Z" or "+hh:mm"/"+hhmm" is read
    // when withTimeZone is set; otherwise `timeZone` applies.
    std::optional<Date> date(std::string_view from) const;
};
