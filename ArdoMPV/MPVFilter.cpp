/*
 * Builds mpv filter descriptions, reads them from text and writes them back as text. A filter
 * carries its parameters as a raw string, as a key/value map, or both; stringFormat() prefers the
 * raw string, so parsed text is written back with its parameters unchanged. The factory methods go
 * through the constructor, which names positional parameters, or through withParamString(), which
 * keeps the text as given. The table in formats() ties the two directions together: it gives names
 * to positions on the way in and their order on the way out.
 */
#include "ArdoMPV/MPVFilter.h"

#include "ArdoMPV/Logger.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>

namespace {

// mpv prints a value with other characters as "%<byte length>%value".
constexpr std::string_view plainValueAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";

// Parameters of these filters stay in the raw string only; parseParams() makes no map for them.
const std::set<std::string>& noParseNames() {
    static const std::set<std::string> names{"crop", "flip", "hflip", "lavfi"};
    return names;
}

// At most two pieces at `separator`, skipping separators that would close an empty piece; the
// second piece is the whole rest and is dropped when empty.
std::vector<std::string> splitTwo(const std::string& text, char separator) {
    // Split at '=', "a=b=c" gives "a" and "b=c", "=a" and "a=" each give just "a", and "=" gives
    // nothing.
    size_t start = 0;
    while (start < text.size() && text[start] == separator) ++start;
    if (start == text.size()) return {};
    size_t end = text.find(separator, start);
    if (end == std::string::npos) return {text.substr(start)};
    std::vector<std::string> pieces{text.substr(start, end - start)};
    std::string rest = text.substr(end + 1);
    if (!rest.empty()) pieces.push_back(rest);
    return pieces;
}

// Empty pieces are dropped, so "a::b" gives "a" and "b". A caller cannot tell from the result that
// a position was left blank.
std::vector<std::string> splitAll(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Reads "w=100:h=50" as w = 100 and h = 50. A lone parameter is not parsed, and one piece without
// a key and value discards the whole map; in both cases the caller still has the raw text.
std::optional<MPVFilter::Params> parseParams(const std::string& name, const std::optional<std::string>& raw) {
    if (!raw || noParseNames().count(name)) return std::nullopt;
    auto pieces = splitAll(*raw, ':');
    if (pieces.size() < 2) return std::nullopt;
    static const std::regex quoteMarker("^%\\d+%");
    MPVFilter::Params params;
    for (const auto& piece : pieces) {
        auto parts = splitTwo(piece, '=');
        if (parts.size() != 2) {
            Logger::log("Unable to parse filter " + name + " params: " + *raw, Logger::Level::warning);
            return std::nullopt;
        }
        // Takes off a leading length marker: "%2%10" is stored as "10". stringFormat() puts a
        // marker back where a value needs one.
        params[parts[0]] = std::regex_replace(parts[1], quoteMarker, "", std::regex_constants::format_first_only);
    }
    return params;
}

// The whole text must read as a decimal number, without leading blanks.
std::optional<double> readNumber(const std::string& text) {
    // strtod skips leading blanks by itself, so they are refused here. The end check below refuses
    // trailing text, as in "10px".
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// The shortest text that reads back to the same float, with ".0" on whole numbers.
std::string floatText(float value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // 3 becomes "3.0" and 0.5 stays "0.5". An exponent form is left alone, and so are infinity and
    // NaN, which would turn into "inf.0".
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

} // namespace

// These texts are compared with filter names in filterType(). The mirror type answers to "hflip",
// not to its own name.
const char* MPVFilter::rawValue(FilterType type) {
    switch (type) {
    case FilterType::crop: return "crop";
    case FilterType::expand: return "expand";
    case FilterType::flip: return "flip";
    case FilterType::mirror: return "hflip";
    case FilterType::lavfi: return "lavfi";
    }
    return "";
}

std::optional<MPVFilter::FilterType> MPVFilter::filterType(const std::string& raw) {
    // A new filter type has to be added to this list as well, or its name will not be recognised.
    // Names such as "vflip" have no type and give none.
    for (auto type : {FilterType::crop, FilterType::expand, FilterType::flip, FilterType::mirror, FilterType::lavfi})
        if (raw == rawValue(type)) return type;
    return std::nullopt;
}

// The order of the names is the order in which stringFormat() writes the values.
const std::map<MPVFilter::FilterType, std::string>& MPVFilter::formats() {
    static const std::map<FilterType, std::string> table{{FilterType::crop, "w:h:x:y"},
                                                         {FilterType::expand, "w:h:x:y:aspect:round"}};
    return table;
}

// `type` is worked out from name_ before name_ is moved from. This needs `type` declared ahead of
// `name` in the class, since members are initialised in declaration order.
MPVFilter::MPVFilter(std::string name_, std::optional<std::string> label_, std::optional<Params> params_)
    : type(filterType(name_)), name(std::move(name_)), label(std::move(label_)) {
    if (!params_ || !type || !formats().count(*type)) {
        params = std::move(params_);
        return;
    }
    auto names = splitAll(formats().at(*type), ':');
    Params normalised;
    for (const auto& [key, value] : *params_) {
        // The first character of the key is skipped and the rest must be a whole number. For crop,
        // "@0" becomes "w" and "@1" becomes "h", while "w" leaves nothing to read and "@7" is past
        // the four names, so both stay as they are.
        std::string index = key.substr(1);
        int n = -1;
        auto [end, error] = std::from_chars(index.data(), index.data() + index.size(), n);
        // A position outside the list keeps its key: there is no name to give it.
        if (!index.empty() && error == std::errc() && end == index.data() + index.size() && n >= 0 &&
            static_cast<size_t>(n) < names.size())
            normalised[names[static_cast<size_t>(n)]] = value;
        else
            normalised[key] = value;
    }
    params = std::move(normalised);
}

MPVFilter MPVFilter::withParamString(std::string name, std::optional<std::string> label,
                                     std::optional<std::string> paramString) {
    // Leaves `params` unset: stringFormat() repeats the text as given, and cropParams() finds
    // nothing to read.
    MPVFilter filter;
    filter.type = filterType(name);
    filter.name = std::move(name);
    filter.label = std::move(label);
    filter.rawParamString = std::move(paramString);
    return filter;
}

// "@a:crop=100:50:0:0" splits at the first '=', then "a" becomes the label and "crop" the name.
// Text with nothing before or after a '=' gives no filter, nor does a '@' without both label and
// name.
std::optional<MPVFilter> MPVFilter::fromRawString(const std::string& rawString) {
    auto pieces = splitTwo(rawString, '=');
    if (pieces.empty()) return std::nullopt;
    MPVFilter filter;
    filter.name = pieces[0];
    if (!filter.name.empty() && filter.name[0] == '@') {
        auto parts = splitTwo(filter.name.substr(1), ':');
        if (parts.size() != 2) return std::nullopt;
        filter.label = parts[0];
        filter.name = parts[1];
    }
    if (pieces.size() == 2) filter.rawParamString = pieces[1];
    filter.params = parseParams(filter.name, filter.rawParamString);
    return filter;
}

MPVFilter MPVFilter::lavfi(const std::string& lavfiName, std::optional<std::string> label,
                           const std::vector<std::string>& params) {
    // The name "unsharp" with "5" and "0.5" gives "lavfi=[unsharp=5:0.5]" once formatted.
    return withParamString("lavfi", std::move(label), "[" + lavfiName + "=" + joined(params, ":") + "]");
}

MPVFilter MPVFilter::lavfi(const std::string& lavfiName, std::optional<std::string> label, const Params& paramDict) {
    std::vector<std::string> entries;
    for (const auto& [key, value] : paramDict) entries.push_back(key + "=" + value);
    return withParamString("lavfi", std::move(label), "[" + lavfiName + "=" + joined(entries, ":") + "]");
}

MPVFilter MPVFilter::crop(std::optional<int> w, std::optional<int> h, std::optional<int> x, std::optional<int> y) {
    // A value not given becomes empty text rather than a missing key. With only w = 100 and h = 50
    // the filter reads "crop=100:50::", and cropParams() centres it.
    auto text = [](std::optional<int> v) { return v ? std::to_string(*v) : std::string(); };
    return MPVFilter("crop", std::nullopt, Params{{"w", text(w)}, {"h", text(h)}, {"x", text(x)}, {"y", text(y)}});
}

// vflip() and hflip() carry a label, while flip() and mirror() name the same mpv filters without
// one. As equality includes the label, vflip() does not equal flip().
MPVFilter MPVFilter::vflip() { return MPVFilter("vflip", "pot_vflip", std::nullopt); }
MPVFilter MPVFilter::hflip() { return MPVFilter("hflip", "pot_hflip", std::nullopt); }
MPVFilter MPVFilter::flip() { return MPVFilter("vflip", std::nullopt, std::nullopt); }
MPVFilter MPVFilter::mirror() { return MPVFilter("hflip", std::nullopt, std::nullopt); }

MPVFilter MPVFilter::unsharp(float amount, int msize) {
    auto m = std::to_string(msize);
    auto a = floatText(amount);
    // The unsharp filter takes width, height and amount for luma, then the same for chroma, so
    // both get equal treatment. Amount 0.5 and size 5 give "5:5:0.5:5:5:0.5".
    return lavfi("unsharp", std::nullopt, std::vector<std::string>{m, m, a, m, m, a});
}

std::string MPVFilter::stringFormat() const {
    std::string text;
    if (label) text += "@" + *label + ":";
    text += name;
    // The raw text wins over the map, so changing `params` on a filter that has raw text does not
    // change the result.
    if (rawParamString) return text + "=" + *rawParamString;
    if (!params || params->empty()) return text;
    text += "=";
    if (type && formats().count(*type)) {
        std::vector<std::string> values;
        for (const auto& key : splitAll(formats().at(*type), ':')) {
            // Each position is written even when empty, since later values would otherwise shift.
            // Keys that the format does not name are left out.
            auto it = params->find(key);
            values.push_back(it == params->end() ? std::string() : it->second);
        }
        return text + joined(values, ":");
    }
    if (name == "lavfi") {
        auto graph = params->find("graph");
        return text + "[" + (graph == params->end() ? std::string() : graph->second) + "]";
    }
    std::vector<std::string> entries;
    for (const auto& [key, value] : *params) {
        // Anything outside the plain alphabet is written with its length in bytes: "0.5" becomes
        // "%3%0.5" because of the dot. An empty value counts as plain.
        bool plain = value.find_first_not_of(plainValueAlphabet) == std::string::npos;
        entries.push_back(key + "=" + (plain ? value : "%" + std::to_string(value.size()) + "%" + value));
    }
    return text + joined(entries, ":");
}

// Gives the crop rectangle as numbers, or an empty map when the filter is not a crop or its size
// cannot be read.
std::map<std::string, double> MPVFilter::cropParams(double videoWidth, double videoHeight) const {
    if (type != FilterType::crop) {
        Logger::log("Trying to get crop params from a non-crop filter!", Logger::Level::error);
        return {};
    }
    if (!params) return {};
    auto read = [&](const char* key) {
        auto it = params->find(key);
        return readNumber(it == params->end() ? std::string() : it->second);
    };
    auto w = read("w"), h = read("h");
    // Without a readable size there is nothing to place.
    if (!w || !h) return {};
    auto x = read("x"), y = read("y");
    // If either coordinate is missing, both are replaced by the centred position. A 1280 by 720
    // crop of a 1920 by 1080 video gets x = 960 - 640 = 320 and y = 540 - 360 = 180.
    if (!x || !y) {
        x = videoWidth * 0.5 - *w * 0.5;
        y = videoHeight * 0.5 - *h * 0.5;
    }
    return {{"x", *x}, {"y", *y}, {"w", *w}, {"h", *h}};
}

std::string MPVFilter::debugDescription() const {
    // "nil" keeps an absent value apart from an empty one.
    auto optionalText = [](const std::optional<std::string>& v) { return v ? *v : std::string("nil"); };
    std::string paramsText = "nil";
    if (params) {
        std::vector<std::string> entries;
        for (const auto& [key, value] : *params) entries.push_back(key + ": " + value);
        paramsText = "[" + joined(entries, ", ") + "]";
    }
    return "type=" + std::string(type ? rawValue(*type) : "nil") + ", name=" + name + ", label=" +
           optionalText(label) + ", params=" + paramsText + ", rawParamString=" + optionalText(rawParamString);
}

bool MPVFilter::operator==(const MPVFilter& other) const {
    if (label != other.label || name != other.name) return false;
    // Maps are compared directly only if both sides have one. Otherwise the written forms decide,
    // so a crop read from "crop=100:50:0:0", which has raw text only, equals the one built from
    // those four numbers.
    if (params && other.params) return *params == *other.params;
    return stringFormat() == other.stringFormat();
}
