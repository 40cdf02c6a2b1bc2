// The clocks' time of day in the locale set for times: LC_ALL over LC_TIME over LANG, and the
// C locale's 24 hours.
#include "Platform/Foundation/ClockText.h"
#include "Platform/Foundation/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A null pointer stands for a variable that is unset, which differs from one set to empty text.
// The struct does not own the strings.
struct Environment {
    const char* all;
    const char* time;
    const char* lang;
};

// Sets or unsets all three variables each time, so nothing from the previous case remains.
void apply(const Environment& e) {
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("LC_ALL", e.all);
    set("LC_TIME", e.time);
    set("LANG", e.lang);
}

TEST(ClockText, HoursAndMinutesInTheLocaleSetForTimes) {
    // 20:36 on the machine's own clock.
    const double utc = 1798749360;
    // Subtracting the local offset makes the wall clock read 20:36 in whichever zone the test
    // runs. Two hours east of Greenwich, 7200 seconds come off, giving 18:36 UTC, which is 20:36
    // there.
    const Date moment = Date::fromTimeIntervalSince1970(
        utc - TimeZone::current().secondsFromGMT(Date::fromTimeIntervalSince1970(utc)));
    struct Case {
        const char* name;
        Environment environment;
        const char* locale;
        bool twelveHours;
    };
    // The encoding suffix is dropped from the identifier, and "C", "C.UTF-8" and no setting at all
    // come out as "root".
    const Case cases[] = {
        {"LANG of the United States", {nullptr, nullptr, "en_US.UTF-8"}, "en_US", true},
        {"LC_TIME of Germany over an American LANG", {nullptr, "de_DE.UTF-8", "en_US.UTF-8"}, "de_DE", false},
        {"LC_ALL=C over everything", {"C", "en_US.UTF-8", "en_US.UTF-8"}, "root", false},
        {"the C locale of a fresh machine", {nullptr, nullptr, "C.UTF-8"}, "root", false},
        {"nothing set", {nullptr, nullptr, nullptr}, "root", false},
    };
    const Environment before{std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG")};
    // The pointers from getenv may stop being valid once setenv or unsetenv runs, so the texts are
    // copied before the loop. Afterwards the old pointers only tell which variables were set; the
    // values come from these copies.
    const std::string keep[] = {before.all ? before.all : "", before.time ? before.time : "",
                                before.lang ? before.lang : ""};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apply(c.environment);
        EXPECT_EQ(clockLocaleIdentifier(), c.locale);
        const std::string text = clockText(moment);
        if (c.twelveHours) {
            // Matches at the very start only, so "20:36" and "08:36" both fail. The separator
            // before "PM" is left open.
            EXPECT_EQ(text.rfind("8:36", 0), 0u) << text;
            EXPECT_NE(text.find("PM"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "20:36");
        }
    }
    apply({before.all ? keep[0].c_str() : nullptr, before.time ? keep[1].c_str() : nullptr,
           before.lang ? keep[2].c_str() : nullptr});
}

} // namespace
