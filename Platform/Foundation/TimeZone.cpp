#include "Platform/Foundation/TimeZone.h"

#include "Platform/Foundation/ICUSupport.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

std::mutex& currentMutex() {
    static std::mutex m;
    return m;
}
std::optional<TimeZone>& currentOverride() {
    static std::optional<TimeZone> zone;
    return zone;
}

std::unique_ptr<icu::TimeZone> icuZone(const std::string& id) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icusupport::fromUTF8(id)));
}

} // namespace

std::optional<TimeZone> TimeZone::withIdentifier(std::string_view identifier) {
    if (identifier.empty()) return std::nullopt;
    auto zone = icuZone(std::string(identifier));
    if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
    return TimeZone(std::string(identifier));
}

std::optional<TimeZone> TimeZone::fromSecondsFromGMT(int seconds) {
    if (seconds < -18 * 3600 || seconds > 18 * 3600) return std::nullopt;
    if (seconds == 0) return TimeZone("GMT");
    int minutes = std::abs(seconds) / 60;
    char buf[16];
    std::snprintf(buf, sizeof buf, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return TimeZone(buf);
}

TimeZone TimeZone::gmt() { return TimeZone("GMT"); }

TimeZone TimeZone::current() {
    std::lock_guard lock(currentMutex());
    if (currentOverride()) return *currentOverride();
    // ICU's default zone, detected from the host once: ICU's detection reads the C library's
    // zone (tzset, tzname) into static buffers, and its date parsing reaches the same default,
    // so a detection of our own beside it raced with every formatter on another thread. Nothing
    // here sets ICU's default, so its name is read once too: every date read asks for it.
    static std::string hostName;
    if (hostName.empty()) {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        if (host) host->getID(id);
        hostName = icusupport::toUTF8(id);
        if (hostName.empty() || hostName == "Etc/Unknown") hostName = "GMT";
    }
    return TimeZone(hostName);
}

void TimeZone::setCurrent(std::optional<TimeZone> zone) {
    std::lock_guard lock(currentMutex());
    currentOverride() = std::move(zone);
}

int TimeZone::secondsFromGMT(Date date) const {
    auto zone = icuZone(identifier_);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(date.secondsSince1970 * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

bool TimeZone::isDaylightSavingTime(Date date) const {
    auto zone = icuZone(identifier_);
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone->getOffset(date.secondsSince1970 * 1000.0, false, raw, dst, status);
    return U_SUCCESS(status) && dst != 0;
}

std::string TimeZone::abbreviation(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("z"), icu::Locale("en_US"), status);
    if (U_FAILURE(status)) return identifier_;
    format.adoptTimeZone(icuZone(identifier_).release());
    icu::UnicodeString out;
    format.format(date.secondsSince1970 * 1000.0, out);
    return icusupport::toUTF8(out);
}
