/*
 * Takes the first non-empty locale variable, reduces it to an ICU identifier and formats the time
 * with it; the environment is read again on each call.
 */
#include "Platform/Foundation/ClockText.h"

#include "Platform/Foundation/DateFormatter.h"

#include <cstdlib>
#include <string_view>

std::string clockLocaleIdentifier() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string_view v(value);
        // Encoding and modifier are cut off: "de_DE.UTF-8@euro" becomes "de_DE".
        std::string id(v.substr(0, v.find_first_of(".@")));
        if (id.empty() || id == "C" || id == "POSIX") return "root";
        return id;
    }
    return "root";
}

std::string clockText(const Date& date) {
    DateFormatter formatter;
    formatter.setLocale(Locale(clockLocaleIdentifier()));
    formatter.setTimeStyle(DateFormatter::Style::shortStyle);
    return formatter.string(date);
}
