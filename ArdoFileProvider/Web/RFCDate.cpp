#include "ArdoFileProvider/Web/RFCDate.h"

#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"

#include <array>

namespace {

const std::array<std::string, 6>& patterns() {
    static const std::array<std::string, 6> all = {
        "EEE',' dd' 'MMM' 'yy HH':'mm':'ss z",      "EEEE',' dd'-'MMM'-'yy HH':'mm':'ss z",
        "EEE',' dd' 'MMM' 'yyyy HH':'mm':'ss z",    "yyyy'-'MM'-'dd'T'HH':'mm':'ssZZZZZ",
        "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'SSSZZZZZ", "EEE MMM d HH':'mm':'ss yyyy",
    };
    return all;
}

const Locale& posixLocale() {
    static const Locale locale("en_US_POSIX");
    return locale;
}

} // namespace

const std::string& rawValue(RFCStandards standard) {
    return patterns()[static_cast<size_t>(standard)];
}

std::optional<RFCStandards> rfcStandard(std::string_view pattern) {
    for (size_t i = 0; i < patterns().size(); ++i)
        if (patterns()[i] == pattern) return static_cast<RFCStandards>(i);
    return std::nullopt;
}

std::optional<Date> dateFromRFCString(std::string_view text) {
    DateFormatter formatter;
    formatter.setLocale(posixLocale());
    formatter.setTimeZone(TimeZone::gmt());
    for (auto standard : {RFCStandards::rfc822, RFCStandards::rfc850, RFCStandards::asctime,
                          RFCStandards::rfc3339, RFCStandards::rfc3339Extended}) {
        formatter.setDateFormat(rawValue(standard));
        if (auto date = formatter.date(text)) return date;
    }
    return std::nullopt;
}
