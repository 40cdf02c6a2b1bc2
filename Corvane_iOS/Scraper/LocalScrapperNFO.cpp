#include "Corvane_iOS/Scraper/LocalScrapperNFO.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Model/EntityFields.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/ICUSupport.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/StringCompare.h"
#include "Platform/Foundation/TextEncoding.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iconv.h>
#include <limits>
#include <locale.h>
#include <memory>
#include <regex>
#include <stdlib.h>

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

// ---- Text ---------------------------------------------------------------------------------

namespace {

std::optional<std::string> convert(const std::string& bytes, const std::string& fromEncoding) {
    iconv_t cd = iconv_open("UTF-8", fromEncoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    std::string out;
    std::vector<char> chunk(16 * 1024);
    auto* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (true) {
        char* outPtr = chunk.data();
        size_t outLeft = chunk.size();
        size_t rc = iconv(cd, inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        out.append(chunk.data(), chunk.size() - outLeft);
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) continue;
        return std::nullopt; // an invalid or cut-short sequence
    }
    return out;
}

// The encoding named by an XML declaration at the very start, if any.
std::optional<std::string> declaredEncoding(const std::string& text) {
    if (!text.starts_with("<?xml")) return std::nullopt;
    auto end = text.find("?>");
    if (end == std::string::npos || end > 512) return std::nullopt;
    static const std::regex pattern(R"(encoding\s*=\s*["']([A-Za-z0-9._:-]+)["'])");
    std::smatch match;
    std::string declaration = text.substr(0, end);
    if (!std::regex_search(declaration, match, pattern)) return std::nullopt;
    return match[1].str();
}

} // namespace

std::optional<std::string> nfoTextAsUTF8(const std::string& bytes) {
    auto has = [&](std::string_view bom) { return std::string_view(bytes).starts_with(bom); };
    // Text taken as UTF-8 must be UTF-8: anything else would reach the records and fail
    // every later writing of them.
    auto checked = [](std::string text) -> std::optional<std::string> {
        if (!isValidUTF8(text)) return std::nullopt;
        return text;
    };
    if (has("\xEF\xBB\xBF")) return checked(bytes.substr(3));
    if (has("\xFF\xFE")) return convert(bytes.substr(2), "UTF-16LE");
    if (has("\xFE\xFF")) return convert(bytes.substr(2), "UTF-16BE");
    auto encoding = declaredEncoding(bytes);
    if (!encoding) return checked(bytes);
    auto lower = lowercased(*encoding);
    if (lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii") return checked(bytes);
    return convert(bytes, *encoding);
}

std::optional<XMLElement> NFODocument::root() const {
    if (topLevel.empty()) return std::nullopt;
    return topLevel.front();
}

NFODocument parseNFO(const std::string& utf8Text) {
    return NFODocument{XMLDocument::topLevelElements(std::string_view(utf8Text))};
}

std::optional<NFODocument> readNFODocument(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes(kMaxNFOBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) return std::nullopt;
    bytes.resize(static_cast<size_t>(file.gcount()));
    if (bytes.size() > kMaxNFOBytes) {
        CXLogger::warning("[LocalScrapper] NFO file larger than " + std::to_string(kMaxNFOBytes) +
                          " bytes not read: " + path);
        return std::nullopt;
    }
    auto text = nfoTextAsUTF8(bytes);
    if (!text) {
        CXLogger::warning("[LocalScrapper] NFO file in an unreadable encoding: " + path);
        return std::nullopt;
    }
    return parseNFO(*text);
}

// ---- Access and value rules -----------------------------------------------------------------

namespace {

std::optional<XMLElement> rootNamed(const NFODocument& xml, std::string_view name) {
    std::optional<XMLElement> found;
    for (const auto& element : xml.topLevel)
        if (element.nameView() == name) {
            if (found) return std::nullopt;
            found = element;
        }
    return found;
}

// The NFO of a file holding several episodes has an "episodedetails" for each, one after
// another, as Kodi and the tools that follow it write it: the first is the episode the file
// starts with.
std::optional<XMLElement> firstNamed(const NFODocument& xml, std::string_view name) {
    for (const auto& element : xml.topLevel)
        if (element.nameView() == name) return element;
    return std::nullopt;
}

std::optional<int64_t> integerOf(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || (digits.front() == '-' && digits.size() == 1)) return std::nullopt;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (text.front() == '+' && digits.front() == '-') return std::nullopt;
    return value;
}

std::optional<double> decimalOf(std::string_view text) {
    if (text.empty() || std::string_view(" \t\n\v\f\r").find(text.front()) != std::string_view::npos)
        return std::nullopt;
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // strtod reads up to a NUL: a view into the parsed tree is copied first, on the stack when
    // it is as short as ratings are.
    std::array<char, 64> small;
    std::string large;
    const char* begin;
    if (text.size() < small.size()) {
        text.copy(small.data(), text.size());
        small[text.size()] = '\0';
        begin = small.data();
    } else {
        large.assign(text);
        begin = large.c_str();
    }
    char* end = nullptr;
    double value = strtod_l(begin, &end, cLocale);
    if (end != begin + text.size()) return std::nullopt;
    // An infinite rating could never be written back into a record's keyed form.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Season and episode numbers the store can keep: a larger one would come back wrapped.
constexpr int64_t kMaxStoredNumber = std::numeric_limits<EntityField::Integer16::Value>::max();

std::optional<int64_t> storableNumber(std::optional<std::string_view> text) {
    auto number = text ? integerOf(*text) : std::nullopt;
    if (!number || *number < 0 || *number > kMaxStoredNumber) return std::nullopt;
    return number;
}

double positiveRating(std::optional<std::string_view> text) {
    if (!text) return 0;
    auto value = decimalOf(*text);
    return value && *value > 0 ? *value : 0; // NaN compares false
}

constexpr const char* kYearMonthDayFormat = "yyyy-MM-dd"; // as yearMonthDayDate reads

// yearMonthDayDate's reading, kept per thread: building a formatter costs far more than
// reading an NFO, and so does the formatter's own parse. A text of exactly that shape, of a
// year past the Gregorian reform, in a Gregorian locale, is counted out to its day and placed at
// the zone's start of that day, with a strict calendar's rules: a day the month lacks is refused,
// and so is a midnight the zone skips. Anything else goes to the formatter. The zone is asked on
// every read (a change is followed); the locale is read again only when it was set anew.
class DayReader {
public:
    std::optional<Date> read(std::string_view text) {
        refresh();
        if (zone_)
            if (auto fields = plainDay(text)) return startOfDay(*fields);
        return formatter_->date(std::string(text));
    }

private:
    void refresh() {
        TimeZone zone = TimeZone::current();
        const uint64_t generation = Locale::currentGeneration();
        if (formatter_ && generation == localeGeneration_ && zone.identifier() == zoneIdentifier_) return;
        Locale locale = Locale::current();
        localeGeneration_ = generation;
        zoneIdentifier_ = zone.identifier();
        formatter_.emplace();
        formatter_->setDateFormat(kYearMonthDayFormat);
        zone_.reset();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(
            icu::Calendar::createInstance(icusupport::locale(locale.identifier()), status));
        if (U_FAILURE(status) || !calendar || std::string_view(calendar->getType()) != "gregorian") return;
        std::unique_ptr<icu::TimeZone> icuZone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())));
        if (dynamic_cast<icu::BasicTimeZone*>(icuZone.get()))
            zone_.reset(static_cast<icu::BasicTimeZone*>(icuZone.release()));
    }

    // Year, month and day of "dddd-dd-dd" in ASCII digits, for a day that exists; years up to the
    // reform (1582) are left to the formatter, whose calendar is Julian there.
    static std::optional<std::array<int, 3>> plainDay(std::string_view text) {
        if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
        auto number = [&](size_t from, size_t count) {
            int value = 0;
            for (size_t i = from; i < from + count; ++i) {
                if (text[i] < '0' || text[i] > '9') return -1;
                value = value * 10 + (text[i] - '0');
            }
            return value;
        };
        int year = number(0, 4), month = number(5, 2), day = number(8, 2);
        if (year <= 1582 || month < 0 || day < 0) return std::nullopt;
        return std::array<int, 3>{year, month, day};
    }

    // Days from 1970-01-01 to a Gregorian date (Howard Hinnant's days_from_civil).
    static int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
        y -= m <= 2;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<int64_t>(doe) - 719468;
    }

    std::optional<Date> startOfDay(const std::array<int, 3>& fields) const {
        const int year = fields[0], month = fields[1], day = fields[2];
        static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (month < 1 || month > 12 || day < 1) return std::nullopt;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        if (day > kDays[month - 1] + (month == 2 && leap)) return std::nullopt;
        const UDate wall =
            static_cast<double>(daysFromCivil(year, unsigned(month), unsigned(day))) * U_MILLIS_PER_DAY;
        // As a calendar places a wall time: a repeated one at its later offset, a skipped one
        // first at its earlier offset, then refused since the zone never shows it (not lenient).
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0, dst = 0;
        zone_->getOffsetFromLocal(wall, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_LATTER, raw, dst, status);
        if (U_FAILURE(status)) return std::nullopt;
        const UDate utc = wall - (raw + dst);
        int32_t rawThen = 0, dstThen = 0;
        zone_->getOffset(utc, false, rawThen, dstThen, status);
        if (U_FAILURE(status) || rawThen + dstThen != raw + dst) return std::nullopt;
        return Date::fromTimeIntervalSince1970(utc / 1000.0);
    }

    std::optional<DateFormatter> formatter_;
    std::unique_ptr<icu::BasicTimeZone> zone_;
    uint64_t localeGeneration_ = 0;
    std::string zoneIdentifier_;
};

std::optional<Date> dateOf(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    thread_local DayReader reader;
    return reader.read(*text);
}

// The direct children of a record's root element, met in one walk over them. A field read from
// a single element counts only when exactly one child has its name; genres and ids are taken as
// their elements come.
enum class Field {
    title,
    originaltitle,
    plot,
    outline,
    rating,
    releasedate,
    aired,
    premiered,
    certification,
    mpaa,
    country,
    seasonnumber,
    season,
    episode,
    ratings,
    count
};
constexpr std::pair<std::string_view, Field> kFieldNames[] = {{"title", Field::title},
                                                              {"originaltitle", Field::originaltitle},
                                                              {"plot", Field::plot},
                                                              {"outline", Field::outline},
                                                              {"rating", Field::rating},
                                                              {"releasedate", Field::releasedate},
                                                              {"aired", Field::aired},
                                                              {"premiered", Field::premiered},
                                                              {"certification", Field::certification},
                                                              {"mpaa", Field::mpaa},
                                                              {"country", Field::country},
                                                              {"seasonnumber", Field::seasonnumber},
                                                              {"season", Field::season},
                                                              {"episode", Field::episode},
                                                              {"ratings", Field::ratings}};

struct RootFields {
    std::array<std::optional<XMLElement>, size_t(Field::count)> sole;
    std::array<bool, size_t(Field::count)> repeated{};
    std::optional<std::string> genres; // joined by ","
    int64_t tmdbID = -1;
    bool tmdbSeen = false;

    // A field's text as a view into the parsed tree; a text in pieces is joined once, here.
    std::optional<std::string_view> view(Field field) const {
        const auto& element = sole[size_t(field)];
        if (!element || repeated[size_t(field)]) return std::nullopt;
        if (auto text = element->soleTextView()) return text;
        auto& joined = pieces[size_t(field)];
        if (!joined) joined = element->text();
        return std::string_view(*joined);
    }
    std::optional<std::string> text(Field field) const {
        auto value = view(field);
        if (!value) return std::nullopt;
        return std::string(*value);
    }
    std::optional<XMLElement> element(Field field) const {
        if (repeated[size_t(field)]) return std::nullopt;
        return sole[size_t(field)];
    }
    // The first text when it has any, else the second.
    std::optional<std::string> preferred(Field first, Field second) const {
        if (auto value = view(first); value && !value->empty()) return std::string(*value);
        return text(second);
    }

private:
    mutable std::array<std::optional<std::string>, size_t(Field::count)> pieces;
};

RootFields readRoot(const std::optional<XMLElement>& root) {
    RootFields fields;
    if (!root) return fields;
    for (auto child = root->firstChildElement(); child; child = child->nextSiblingElement()) {
        const std::string_view name = child->nameView();
        if (name == "genre") {
            const auto piece = child->soleTextView();
            const std::string joined = piece ? std::string() : child->text();
            const std::string_view genre = piece ? *piece : std::string_view(joined);
            if (fields.genres)
                fields.genres->append(",").append(genre);
            else
                fields.genres.emplace(genre);
            continue;
        }
        if (name == "uniqueid") {
            // The first id typed "tmdb" decides, readable or not.
            if (!fields.tmdbSeen && child->attribute("type") == std::optional<std::string>("tmdb")) {
                fields.tmdbSeen = true;
                const auto piece = child->soleTextView();
                auto value = piece ? integerOf(*piece) : integerOf(child->text());
                fields.tmdbID = value && *value > 0 ? *value : -1;
            }
            continue;
        }
        for (const auto& [fieldName, field] : kFieldNames)
            if (name == fieldName) {
                auto& slot = fields.sole[size_t(field)];
                if (slot)
                    fields.repeated[size_t(field)] = true;
                else
                    slot = std::move(child);
                break;
            }
    }
    return fields;
}

} // namespace

// ---- Readers --------------------------------------------------------------------------------

std::optional<LocalTVInfo> localTVInfoFromXML(const NFODocument& xml) {
    auto root = readRoot(rootNamed(xml, "tvshow"));
    auto title = root.text(Field::title);
    if (!title || title->empty()) return std::nullopt;
    LocalTVInfo info;
    info.id = UUID();
    info.name = std::move(*title);
    info.originalName = root.text(Field::originaltitle);
    info.overview = root.preferred(Field::plot, Field::outline);
    info.voteAverage = positiveRating(root.view(Field::rating));
    info.tmdbID = root.tmdbID;
    info.releaseDate = dateOf(root.view(Field::releasedate));
    info.genres = std::move(root.genres);
    info.certification = root.preferred(Field::certification, Field::mpaa);
    info.createDate = info.updateDate = Date::now();
    return info;
}

std::optional<LocalTVSeasonInfo> localTVSeasonInfoFromXML(const NFODocument& xml) {
    auto root = readRoot(rootNamed(xml, "season"));
    auto number = storableNumber(root.view(Field::seasonnumber));
    if (!number) return std::nullopt;
    LocalTVSeasonInfo info;
    info.id = UUID();
    info.seasonNumber = *number;
    info.name = root.text(Field::title);
    info.overview = root.preferred(Field::plot, Field::outline);
    info.releaseDate = dateOf(root.view(Field::releasedate));
    info.createDate = info.updateDate = Date::now();
    return info;
}

std::optional<LocalTVEpisodeInfo> localTVEpisodeInfoFromXML(const NFODocument& xml) {
    auto root = readRoot(firstNamed(xml, "episodedetails"));
    auto season = storableNumber(root.view(Field::season));
    auto episode = storableNumber(root.view(Field::episode));
    if (!season || !episode) return std::nullopt;
    LocalTVEpisodeInfo info;
    info.id = UUID();
    info.seasonNumber = *season;
    info.episodeNumber = *episode;
    info.name = root.text(Field::title);
    info.overview = root.preferred(Field::plot, Field::outline);
    info.voteAverage = positiveRating(root.view(Field::rating));
    info.releaseDate = dateOf(root.view(Field::aired));
    info.createDate = info.updateDate = Date::now();
    return info;
}

std::optional<LocalMovieInfo> localMovieInfoFromXML(const NFODocument& xml) {
    auto root = readRoot(rootNamed(xml, "movie"));
    auto title = root.text(Field::title);
    if (!title || title->empty()) return std::nullopt;
    LocalMovieInfo info;
    info.id = UUID();
    info.name = std::move(*title);
    info.overview = root.preferred(Field::plot, Field::outline);
    info.originalCountry = root.text(Field::country);
    info.originalName = root.text(Field::originaltitle);
    // Only the first rating of "ratings" is tried, whatever its attributes say.
    if (auto ratings = root.element(Field::ratings))
        if (auto first = ratings->child("rating"))
            if (auto value = first->soleChild("value")) {
                const auto piece = value->soleTextView();
                info.voteAverage = piece ? positiveRating(*piece) : positiveRating(value->text());
            }
    info.tmdbID = root.tmdbID;
    info.certification = root.preferred(Field::certification, Field::mpaa);
    info.genres = std::move(root.genres);
    info.releaseDate = dateOf(root.view(Field::premiered));
    info.createDate = info.updateDate = Date::now();
    return info;
}
