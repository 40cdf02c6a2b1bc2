#include "ArdoFileProvider/FTP/FTPListingParser.h"

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TimeZone.h"

#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <map>

static_assert(FTPListingParser::maximumNameBytes == NAME_MAX);
static_assert(FTPListingParser::maximumLineBytes == PATH_MAX + 1024);

namespace {

const URLResourceKey linkCountKey = "NSURLLinkCountKey";

// The first columns of a line, without allocating: a line is read a few times and a listing
// has thousands. Nothing reads past the ninth column (the name is the rest of the line).
struct Columns {
    std::array<std::string_view, 9> at;
    size_t count = 0;
    size_t size() const { return count; }
    std::string_view operator[](size_t i) const { return at[i]; }
};

Columns columns(std::string_view line) {
    Columns found;
    size_t at = 0;
    while (at < line.size() && found.count < found.at.size()) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        if (at >= line.size()) break;
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        found.at[found.count++] = line.substr(at, end - at);
        at = end;
    }
    return found;
}

// What follows the column `column` of `line` (one separating space taken off).
std::string restAfter(std::string_view line, std::string_view column, bool skipAllSpaces) {
    size_t at = static_cast<size_t>(column.data() + column.size() - line.data());
    if (at < line.size() && line[at] == ' ') ++at;
    if (skipAllSpaces)
        while (at < line.size() && line[at] == ' ')
            ++at;
    return std::string(line.substr(at));
}

std::optional<int64_t> integer(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string lowercased(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Fixed-pattern readers, one per thread (a formatter is not thread-safe and costly to make).
std::optional<Date> readDate(std::string_view text, const char* pattern, bool utc) {
    struct Key {
        std::string pattern;
        bool utc;
        bool operator<(const Key& other) const {
            return std::tie(pattern, utc) < std::tie(other.pattern, other.utc);
        }
    };
    thread_local std::map<Key, DateFormatter> formatters;
    thread_local std::string zoneName;
    // A change of the device's zone makes the local readers anew; asking for the zone costs
    // more than reading a date, so it is asked at most once a second.
    thread_local std::chrono::steady_clock::time_point zoneChecked;
    const auto now = std::chrono::steady_clock::now();
    if (formatters.empty() || now - zoneChecked > std::chrono::seconds(1)) {
        zoneChecked = now;
        const std::string currentZone = TimeZone::current().identifier();
        if (currentZone != zoneName) {
            formatters.clear();
            zoneName = currentZone;
        }
    }
    auto [it, made] = formatters.try_emplace(Key{pattern, utc});
    if (made) {
        it->second.setLocale(Locale("en_US_POSIX"));
        it->second.setTimeZone(utc ? TimeZone::gmt() : TimeZone::current());
        it->second.setDateFormat(pattern);
    }
    return it->second.date(text);
}

// "yyyyMMddHHmmss" in UTC without a formatter, for the dates any calendar agrees on; none
// when the text needs the formatter's judgement (an invalid or pre-Gregorian date).
std::optional<Date> plainFactsTime(std::string_view text) {
    auto number = [&](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    const int hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1600 || month < 1 || month > 12 || day < 1 ||
        day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Days from 1970-01-01 to the civil date (proleptic Gregorian).
    const int y = year - (month <= 2);
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = int64_t(era) * 146097 + doe - 719468;
    return Date(double(days * 86400 + hour * 3600 + minute * 60 + second));
}

// The year on the device's clock in the zone the dates are read in. Not the C library's
// localtime: its zone reading frees and remakes buffers that ICU's zone detection on another
// thread works on too.
int currentLocalYear() {
    const Date now = Date::now();
    const int64_t local = static_cast<int64_t>(std::floor(now.secondsSince1970)) +
                          TimeZone::current().secondsFromGMT(now);
    int64_t days = (local >= 0 ? local : local - 86399) / 86400 + 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    return static_cast<int>(yoe + era * 400 + (mp >= 10));
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "01-16-24" or "1-6-2024".
bool looksLikeDOSDate(std::string_view column) {
    size_t first = column.find('-');
    if (first == std::string_view::npos) return false;
    size_t second = column.find('-', first + 1);
    if (second == std::string_view::npos) return false;
    return allDigits(column.substr(0, first)) && allDigits(column.substr(first + 1, second - first - 1)) &&
           allDigits(column.substr(second + 1));
}

// A listed name that would lead out of its folder: "." and ".." are the folder and its parent,
// and a "/" inside a name would make a path of it; both would reach other folders (the base
// folder's parent included) in later commands.
bool leavesItsFolder(std::string_view name) {
    return name == "." || name == ".." || name.find('/') != std::string_view::npos;
}

// A full path with a "." or ".." segment.
bool hasDotSegment(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

// A line or name past its bound (FTPListingParser): logged by its size alone.
bool pastBound(std::string_view text, size_t bound, const char* what) {
    if (text.size() <= bound) return false;
    providerLog(ProviderLogLevel::warning, std::string("FTP: a listing ") + what + " of " +
                                               std::to_string(text.size()) + " bytes is skipped (more than " +
                                               std::to_string(bound) + ")");
    return true;
}

bool lineTooLong(std::string_view line) {
    return pastBound(line, FTPListingParser::maximumLineBytes, "line");
}

// Every segment of a name or full path within the name limit.
bool nameTooLong(std::string_view name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (pastBound(name.substr(start, end - start), FTPListingParser::maximumNameBytes, "name"))
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::optional<std::string> FTPListingParser::listedFolderIdentity(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        bool listedFolder = false;
        std::optional<std::string> unique;
        size_t start = 0;
        while (start < space) {
            size_t end = line.find(';', start);
            if (end == std::string::npos || end > space) end = space;
            const std::string fact = line.substr(start, end - start);
            start = end + 1;
            const size_t equals = fact.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = lowercased(fact.substr(0, equals));
            if (key == "type") listedFolder = lowercased(fact.substr(equals + 1)) == "cdir";
            if (key == "unique" && equals + 1 < fact.size()) unique = fact.substr(equals + 1);
        }
        if (listedFolder) return unique;
    }
    return std::nullopt;
}

std::optional<Date> FTPListingParser::localDate(const std::string& text, const char* pattern) const {
    std::string key = std::string(pattern) + '\n' + text;
    if (auto known = localDates_.find(key); known != localDates_.end()) return known->second;
    auto date = readDate(text, pattern, false);
    localDates_.emplace(std::move(key), date);
    return date;
}

ResourceValues FTPListingParser::entryValues(std::string name, const std::string& folderPath) const {
    std::string path = folderPath;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    // A provider path begins with exactly one "/"; the URL is made from what follows it.
    const size_t start = path.find_first_not_of('/');
    if (start == std::string::npos)
        path = "/";
    else if (start == 0)
        path.insert(0, 1, '/');
    else
        path.erase(0, start - 1);
    // As FileObject(url, name, path) stores them.
    ResourceValues values;
    values.emplace(URLResourceKeys::fileURLKey, urlOf_(std::string_view(path).substr(1)));
    values.emplace(URLResourceKeys::nameKey, std::move(name));
    values.emplace(URLResourceKeys::realPathKey, path);
    values.emplace(URLResourceKeys::pathKey, std::move(path));
    return values;
}

std::shared_ptr<FileObject> FTPListingParser::makeEntry(std::string name, const std::string& folderPath) const {
    return std::make_shared<FileObject>(entryValues(std::move(name), folderPath));
}

std::shared_ptr<FileObject> FTPListingParser::factsLine(const std::string& factsLine,
                                                        const std::string& folderPath) const {
    // Facts, each ended by ";", then one space and the name: the name is everything after that
    // space, ";" and spaces included.
    if (lineTooLong(factsLine)) return nullptr;
    const size_t space = factsLine.find(' ');
    if (space == std::string::npos) return nullptr;
    const std::string facts = factsLine.substr(0, space);
    std::string name = factsLine.substr(space + 1);
    if (name.empty() || facts.find(';') == std::string::npos) return nullptr;

    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < facts.size()) {
        size_t end = facts.find(';', start);
        if (end == std::string::npos) end = facts.size();
        std::string fact = facts.substr(start, end - start);
        start = end + 1;
        size_t equals = fact.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 >= fact.size()) continue;
        values[lowercased(fact.substr(0, equals))] = fact.substr(equals + 1);
    }

    std::optional<URLFileResourceType> type;
    if (auto it = values.find("type"); it != values.end()) {
        const std::string value = lowercased(it->second);
        if (value == "cdir" || value == "pdir") return nullptr;
        type = value == "file"            ? URLFileResourceType::regular
               : value == "dir"           ? URLFileResourceType::directory
               : value == "link"          ? URLFileResourceType::symbolicLink
               : value == "os.unix=block" ? URLFileResourceType::blockSpecial
                                          : URLFileResourceType::unknown;
    }

    std::shared_ptr<FileObject> entry;
    if (name.front() == '/' ? hasDotSegment(name) : leavesItsFolder(name)) return nullptr;
    if (nameTooLong(name)) return nullptr;
    if (name.front() == '/') {
        // A full path (MLST): the base URL's path is not part of provider paths.
        std::string path = name;
        if (!basePath_.empty())
            while (path.compare(0, basePath_.size(), basePath_) == 0 &&
                   (path.size() == basePath_.size() || path[basePath_.size()] == '/'))
                path.erase(0, basePath_.size());
        std::string last = name;
        while (last.size() > 1 && last.back() == '/')
            last.pop_back();
        last = last.substr(last.find_last_of('/') + 1);
        size_t first = path.find_first_not_of('/');
        std::string relative = first == std::string::npos ? std::string() : path.substr(first);
        entry = std::make_shared<FileObject>(urlOf_(relative), last, "/" + relative);
    } else {
        entry = makeEntry(std::move(name), folderPath);
    }
    if (type) entry->setValue(URLResourceKeys::fileResourceTypeKey, *type);
    for (const auto& [fact, value] : values) {
        if (fact == "unique") {
            entry->setValue(URLResourceKeys::fileResourceIdentifierKey, value);
        } else if (fact == "modify" || fact == "create") {
            std::optional<Date> date;
            if (value.size() == 14 && allDigits(value)) {
                date = plainFactsTime(value);
                if (!date) date = readDate(value, "yyyyMMddHHmmss", true);
            }
            if (fact == "modify")
                entry->setModifiedDate(date);
            else
                entry->setCreationDate(date);
        } else if (fact == "perm") {
            entry->setValue(URLResourceKeys::isReadableKey, value.find_first_of("rl") != std::string::npos);
            entry->setValue(URLResourceKeys::isWritableKey, value.find_first_of("wa") != std::string::npos);
        } else if (fact == "size") {
            entry->setValue(URLResourceKeys::fileSizeKey, integer(value).value_or(-1));
        } else if (fact == "media-type") {
            entry->setValue(URLResourceKeys::mimeTypeKey, value);
        }
    }
    return entry;
}

std::shared_ptr<FileObject> FTPListingParser::unixLine(const std::string& line,
                                                       const std::string& folderPath) const {
    if (lineTooLong(line)) return nullptr;
    auto cols = columns(line);
    if (cols.size() < 9) return nullptr;
    const std::string_view mode = cols[0];
    const auto type = mode.front() == 'd'   ? URLFileResourceType::directory
                      : mode.front() == 'l' ? URLFileResourceType::symbolicLink
                                            : URLFileResourceType::regular;
    // The name is the rest of the line after the date, spaces and all.
    std::string name = restAfter(line, cols[7], false);
    if (type == URLFileResourceType::symbolicLink)
        if (size_t arrow = name.find(" -> "); arrow != std::string::npos) name.erase(arrow);
    if (name.empty() || leavesItsFolder(name) || nameTooLong(name)) return nullptr;

    // The record's values in one go: a listing makes thousands of them.
    ResourceValues values = entryValues(std::move(name), folderPath);
    values.emplace(URLResourceKeys::fileResourceTypeKey, type);
    values.emplace(URLResourceKeys::isWritableKey, mode.find('w') != std::string_view::npos);
    values.emplace(linkCountKey, static_cast<int>(integer(cols[1]).value_or(0)));
    int64_t size = integer(cols[4]).value_or(-1);
    values.emplace(URLResourceKeys::fileSizeKey, type == URLFileResourceType::directory ? int64_t(-1) : size);

    std::string dateText;
    dateText.append(cols[5]).append(" ").append(cols[6]).append(" ").append(cols[7]);
    // A listing gives most of its entries one of a few times.
    if (dateText != lastDateText_) {
        std::optional<Date> date;
        if (cols[7].find(':') != std::string_view::npos) {
            // "Mon d HH:mm" is within the last year: this year's, unless that lies ahead.
            const int year = currentLocalYear();
            date = localDate(dateText + " " + std::to_string(year), "MMM d HH:mm yyyy");
            if (date && date->secondsSince1970 > Date::now().secondsSince1970)
                date = localDate(dateText + " " + std::to_string(year - 1), "MMM d HH:mm yyyy");
        } else {
            date = localDate(dateText, "MMM d yyyy");
        }
        lastDateText_ = std::move(dateText);
        lastDate_ = date;
    }
    if (lastDate_) values.emplace(URLResourceKeys::contentModificationDateKey, *lastDate_);
    return std::make_shared<FileObject>(std::move(values));
}

std::shared_ptr<FileObject> FTPListingParser::dosLine(const std::string& line,
                                                      const std::string& folderPath) const {
    if (lineTooLong(line)) return nullptr;
    auto cols = columns(line);
    if (cols.size() < 4) return nullptr;
    std::string name = restAfter(line, cols[2], true);
    if (name.empty() || leavesItsFolder(name) || nameTooLong(name)) return nullptr;
    const bool folder = cols[2] == "<DIR>";
    auto entry = makeEntry(std::move(name), folderPath);
    entry->setValue(URLResourceKeys::fileResourceTypeKey,
                    folder ? URLFileResourceType::directory : URLFileResourceType::regular);
    entry->setValue(URLResourceKeys::fileSizeKey, integer(cols[2]).value_or(-1));
    entry->setModifiedDate(localDate(std::string(cols[0]) + " " + std::string(cols[1]), "M-d-y hh:mma"));
    return entry;
}

std::shared_ptr<FileObject> FTPListingParser::listLine(const std::string& line,
                                                       const std::string& folderPath) const {
    if (lineTooLong(line)) return nullptr;
    auto cols = columns(line);
    if (cols.size() >= 4 && looksLikeDOSDate(cols[0])) return dosLine(line, folderPath);
    if (cols.size() >= 9) return unixLine(line, folderPath);
    if (cols.size() >= 4) return dosLine(line, folderPath);
    return nullptr;
}
