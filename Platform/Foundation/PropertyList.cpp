/*
 * Turns PropertyListValue trees into XML property lists and to and from JSON, and reads both XML
 * and binary lists. propertyList() looks at the first eight bytes: "bplist00" goes to
 * BinaryReader, other data to pugixml and readNode(). Both readers descend recursively under the
 * same depth limit, and the first error, built by corrupt(), passes straight up and drops what was
 * read so far. Writing yields XML only, through writeValue(). The JSON conversions are all or
 * nothing as well: one element that does not fit makes the whole result empty.
 */
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UTF8.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>

// ---------------------------------------------------------------------------
// Values

PropertyListValue::PropertyListValue(const std::vector<std::string>& strings) {
    Array array;
    array.reserve(strings.size());
    for (const auto& s : strings)
        array.emplace_back(s);
    value_ = std::move(array);
}

// Answers only for a stored boolean; the integer 1 is not taken as true.
std::optional<bool> PropertyListValue::boolValue() const {
    if (auto v = std::get_if<bool>(&value_)) return *v;
    return std::nullopt;
}

std::optional<int64_t> PropertyListValue::integerValue() const {
    if (auto v = std::get_if<int64_t>(&value_)) return *v;
    return std::nullopt;
}

// Integers widen to double, exactly up to 2^53; beyond that they may round, as 9007199254740993
// becomes 9007199254740992. The other way is closed: integerValue() gives nothing for a real.
std::optional<double> PropertyListValue::doubleValue() const {
    if (auto v = std::get_if<double>(&value_)) return *v;
    if (auto v = std::get_if<int64_t>(&value_)) return static_cast<double>(*v);
    return std::nullopt;
}

const PropertyListValue* PropertyListValue::find(const std::string& key) const {
    auto dict = dictionaryValue();
    // Null stands both for "not a dictionary" and for "no such key".
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

bool PropertyListValue::operator==(const PropertyListValue& other) const {
    // Different types are unequal, so the integer 1 differs from the real 1.0. The check also
    // makes std::get<double> below valid, which would otherwise throw.
    if (value_.index() != other.value_.index()) return false;
    // NaN equals NaN here: a stored value must compare equal to itself after a round trip.
    if (auto a = std::get_if<double>(&value_)) {
        double b = std::get<double>(other.value_);
        return *a == b || (std::isnan(*a) && std::isnan(b));
    }
    // Containers compare their elements with this same operator, so the NaN rule holds at any
    // depth.
    return value_ == other.value_;
}

std::optional<nlohmann::json> PropertyListValue::toJSON() const {
    switch (type()) {
    case Type::boolean:
        return nlohmann::json(std::get<bool>(value_));
    case Type::integer:
        return nlohmann::json(std::get<int64_t>(value_));
    case Type::real: {
        double d = std::get<double>(value_);
        // JSON has no NaN or infinity; the library would write them as null, and the value would
        // be lost without notice.
        if (!std::isfinite(d)) return std::nullopt;
        return nlohmann::json(d);
    }
    case Type::string:
        return nlohmann::json(std::get<std::string>(value_));
    case Type::data:
    case Type::date:
        // JSON has no type for these, so a dictionary with one data value among many strings
        // converts to nothing at all.
        return std::nullopt;
    case Type::array: {
        auto out = nlohmann::json::array();
        for (const auto& element : std::get<Array>(value_)) {
            auto j = element.toJSON();
            if (!j) return std::nullopt;
            out.push_back(std::move(*j));
        }
        return out;
    }
    case Type::dictionary: {
        auto out = nlohmann::json::object();
        for (const auto& [key, element] : std::get<Dictionary>(value_)) {
            auto j = element.toJSON();
            if (!j) return std::nullopt;
            out[key] = std::move(*j);
        }
        return out;
    }
    }
    return std::nullopt;
}

std::optional<PropertyListValue> PropertyListValue::fromJSON(const nlohmann::json& json) {
    using V = nlohmann::json::value_t;
    switch (json.type()) {
    case V::boolean:
        return PropertyListValue(json.get<bool>());
    case V::number_integer:
        return PropertyListValue(json.get<int64_t>());
    case V::number_unsigned: {
        auto u = json.get<uint64_t>();
        // nlohmann's parser stores non-negative integers as unsigned, so a plain 5 arrives here
        // too. Values above 9223372036854775807 are refused, because the cast would make them
        // negative.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return PropertyListValue(static_cast<int64_t>(u));
    }
    case V::number_float:
        return PropertyListValue(json.get<double>());
    case V::string:
        return PropertyListValue(json.get<std::string>());
    // JSON text cannot produce this kind; it comes from values built in code or read from the
    // library's binary formats.
    case V::binary:
        return PropertyListValue(
            Data(std::vector<uint8_t>(json.get_binary().begin(), json.get_binary().end())));
    case V::array: {
        Array out;
        for (const auto& element : json) {
            auto v = fromJSON(element);
            if (!v) return std::nullopt;
            out.push_back(std::move(*v));
        }
        return PropertyListValue(std::move(out));
    }
    case V::object: {
        Dictionary out;
        for (const auto& [key, element] : json.items()) {
            auto v = fromJSON(element);
            if (!v) return std::nullopt;
            out.emplace(key, std::move(*v));
        }
        return PropertyListValue(std::move(out));
    }
    default:
        // JSON null ends up here: a property list has no null, so a null anywhere refuses the
        // whole document.
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// Writing XML

namespace {

// The description stays the same for every failure; the detail that tells them apart goes into the
// failure reason.
NSError corrupt(const std::string& what) {
    return NSError(
        NSCocoaErrorDomain, NSPropertyListReadCorruptError,
        {{NSLocalizedDescriptionKey, "The data couldn't be read because it isn't in the correct format."},
         {NSLocalizedFailureReasonErrorKey, what}});
}

// For element text only: quotes are left alone, so the result does not suit an attribute value.
void appendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // A raw CR would come back as LF: XML readers normalise line ends. Other control
        // characters (a NUL among them, which binary lists and JSON can hold) go as references
        // too, so that the document stays readable and the text comes back whole.
        case '\t':
        case '\n':
            out += c;
            break;
        default:
            // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
            // negative there and pass for control characters. Byte 7 becomes "&#7;", which
            // decodedReferences() turns back.
            if (static_cast<unsigned char>(c) < 0x20)
                out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
            else
                out += c;
        }
    }
}

std::string formatDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1". It also ignores the locale, so the decimal point is always a dot.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

// ISO 8601 in UTC. Whole seconds as usual; a fraction is kept in full so
// that a date read back is the same value. The form has four-digit years: a date outside
// 0000...9999 (a binary list can hold any double) is written as the nearest it can hold.
std::string formatDate(const Date& date) {
    constexpr double first = -62167219200.0; // 0000-01-01T00:00:00Z
    constexpr double last = 253402300799.0;  // 9999-12-31T23:59:59Z
    double t = date.timeIntervalSince1970();
    // Every comparison with NaN is false, so the negated form catches it where "t < first" would
    // let it through to the integer cast.
    if (!(t >= first)) t = first; // NaN too
    // The limit is one second further so that fractions within the last second, such as last +
    // 0.5, are kept.
    if (t >= last + 1) t = last;
    // floor, not truncation, keeps the fraction positive before 1970: -0.25 splits into -1 and
    // 0.75 and is written 1969-12-31T23:59:59.75Z.
    double whole = std::floor(t);
    double fraction = t - whole;
    time_t seconds = static_cast<time_t>(whole);
    struct tm tm {};
    gmtime_r(&seconds, &tm);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string out = buffer;
    if (fraction > 0) {
        char digits[64];
        // Fixed notation, since the shortest form of a small fraction may have an exponent, which
        // the date syntax and parseDate() do not take.
        auto result = std::to_chars(digits, digits + sizeof digits, fraction, std::chars_format::fixed);
        std::string text(digits, result.ptr); // "0.25"
        out += text.substr(1);
    }
    return out + "Z";
}

// Writes one value with its line break, indented by one tab per level. Text is placed directly
// between its tags, because white space inside <string> and <key> would be read back as content.
void writeValue(std::string& out, const PropertyListValue& value, int depth) {
    std::string indent(depth, '\t');
    out += indent;
    switch (value.type()) {
    case PropertyListValue::Type::boolean:
        out += *value.boolValue() ? "<true/>\n" : "<false/>\n";
        break;
    case PropertyListValue::Type::integer:
        out += "<integer>" + std::to_string(*value.integerValue()) + "</integer>\n";
        break;
    case PropertyListValue::Type::real:
        out += "<real>" + formatDouble(*value.doubleValue()) + "</real>\n";
        break;
    case PropertyListValue::Type::string:
        out += "<string>";
        appendEscaped(out, *value.stringValue());
        out += "</string>\n";
        break;
    case PropertyListValue::Type::data:
        out += "<data>" + value.dataValue()->base64EncodedString() + "</data>\n";
        break;
    case PropertyListValue::Type::date:
        out += "<date>" + formatDate(*value.dateValue()) + "</date>\n";
        break;
    case PropertyListValue::Type::array: {
        const auto& array = *value.arrayValue();
        if (array.empty()) {
            out += "<array/>\n";
            break;
        }
        out += "<array>\n";
        for (const auto& element : array)
            writeValue(out, element, depth + 1);
        out += indent + "</array>\n";
        break;
    }
    case PropertyListValue::Type::dictionary: {
        const auto& dict = *value.dictionaryValue();
        if (dict.empty()) {
            out += "<dict/>\n";
            break;
        }
        out += "<dict>\n";
        for (const auto& [key, element] : dict) {
            // Each key is followed directly by its value, the alternation that readNode() relies
            // on.
            out += indent + "\t<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            writeValue(out, element, depth + 1);
        }
        out += indent + "</dict>\n";
        break;
    }
    }
}

// ---------------------------------------------------------------------------
// Reading XML

// Character and entity references of a text read without pugixml's decoding: pugixml keeps
// text NUL-terminated, so it would cut a decoded "&#0;" short. Anything else after "&" stays.
std::string decodedReferences(std::string_view text) {
    static const std::pair<std::string_view, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t amp = text.find('&', i);
        // Copies the plain text before the next '&', or all that remains when there is none.
        out.append(text.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
        if (amp == std::string_view::npos) break;
        size_t semi = text.find(';', amp);
        // Without a semicolon the name is empty and matches nothing, so the '&' stays as text.
        std::string_view name = semi == std::string_view::npos ? std::string_view() : text.substr(amp + 1, semi - amp - 1);
        std::optional<char32_t> c;
        if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t value = 0;
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
            // The digits must fill the whole reference, so "&#12a;" stays as it is. Numbers past
            // 0x10FFFF and surrogates are no characters and stay too. "&#x41;" gives "A".
            if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size() &&
                value <= 0x10FFFF && !(value >= 0xD800 && value < 0xE000))
                c = value;
        } else {
            for (const auto& [entity, character] : named)
                if (name == entity) c = static_cast<char32_t>(character);
        }
        if (!c) {
            out += '&';
            // Steps over the '&' alone, so that a valid reference inside the rejected stretch is
            // still found: "&x&amp;" becomes "&x&".
            i = amp + 1;
            continue;
        }
        utf8::append(out, *c);
        // Goes on after the semicolon, so decoded text is not decoded again: "&amp;lt;" gives
        // "&lt;", not "<".
        i = semi + 1;
    }
    return out;
}

// Joins all direct text pieces, as a CDATA section splits an element's text into several nodes.
// References are decoded in ordinary text only; in CDATA "&amp;" means those five characters.
std::string textOf(const pugi::xml_node& node) {
    std::string text;
    for (auto child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata) text += decodedReferences(child.value());
        if (child.type() == pugi::node_cdata) text += child.value();
    }
    return text;
}

// Used for numbers and dates, which may stand on lines of their own. Strings and keys are not
// trimmed.
std::string trimmed(std::string_view s) {
    auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    auto end = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(begin, end - begin + 1));
}

std::string where(const pugi::xml_node& node) {
    return "<" + std::string(node.name()) + "> at offset " + std::to_string(node.offset_debug());
}

std::optional<Date> parseDate(const std::string& text) {
    int year, month, day, hour = 0, minute = 0, second = 0, consumed = 0;
    // %n stores how many characters were used and is not part of the returned count, hence 6 for
    // seven pointers. It shows where the fraction or the "Z" starts.
    if (std::sscanf(text.c_str(), "%5d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6)
        return std::nullopt;
    // Second 60 is how ISO 8601 writes a leap second; timegm carries it over, so 23:59:60 becomes
    // midnight of the next day.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::string_view rest(text.c_str() + consumed);
    double fraction = 0;
    if (!rest.empty() && rest.front() == '.') {
        size_t digits = 1;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        if (digits == 1) return std::nullopt;
        // For ".25Z" the digits end at index 3, giving "0.25". A dot with no digit after it was
        // refused above.
        std::string fractionText = "0" + std::string(rest.substr(0, digits));
        auto r = std::from_chars(fractionText.data(), fractionText.data() + fractionText.size(), fraction);
        if (r.ec != std::errc()) return std::nullopt;
        rest.remove_prefix(digits);
    }
    // Nothing but a closing "Z" is accepted, so a date with an offset such as "+01:00", or with no
    // zone, is refused.
    if (rest != "Z") return std::nullopt;
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC; mktime would apply the machine's own time zone.
    time_t seconds = timegm(&tm);
    return Date(static_cast<double>(seconds) + fraction);
}

std::optional<double> parseReal(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The spellings are compared in lower case and include those that formatDouble() writes, so
    // the special values survive a round trip.
    if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
        return std::numeric_limits<double>::infinity();
    if (lower == "-inf" || lower == "-infinity") return -std::numeric_limits<double>::infinity();
    const char* begin = text.data();
    // from_chars does not accept a leading plus sign, so it is stepped over; the check below
    // refuses a lone "+".
    if (!text.empty() && text[0] == '+') ++begin;
    double d = 0;
    auto r = std::from_chars(begin, text.data() + text.size(), d);
    // All the text must be used and the value must fit, so "1.5x" and "1e999" are both refused.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || begin == text.data() + text.size())
        return std::nullopt;
    return d;
}

// The whole text must be one decimal number within int64_t. 9223372036854775808 is refused, not
// wrapped or clamped.
std::optional<int64_t> parseInteger(const std::string& text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    int64_t value = 0;
    auto r = std::from_chars(begin, end, value);
    if (r.ec != std::errc() || r.ptr != end || begin == end) return std::nullopt;
    return value;
}

// Bounds the recursion of both readers, so that deeply nested input ends in an error before it can
// exhaust the stack. The root is at depth 0 and an element at depth 513 is refused.
constexpr int maxDepth = 512;

// Chooses by element name and calls itself for the contents of arrays and dictionaries. Names are
// case-sensitive, and an unknown one fails the whole document.
Result<PropertyListValue> readNode(const pugi::xml_node& node, int depth) {
    if (depth > maxDepth) return corrupt("Too deeply nested at " + where(node));
    std::string_view name = node.name();
    if (name == "true") return PropertyListValue(true);
    if (name == "false") return PropertyListValue(false);
    if (name == "string") return PropertyListValue(textOf(node));
    if (name == "integer") {
        auto v = parseInteger(trimmed(textOf(node)));
        if (!v) return corrupt("Bad or out-of-range integer in " + where(node));
        return PropertyListValue(*v);
    }
    if (name == "real") {
        auto v = parseReal(trimmed(textOf(node)));
        if (!v) return corrupt("Bad number in " + where(node));
        return PropertyListValue(*v);
    }
    if (name == "date") {
        auto v = parseDate(trimmed(textOf(node)));
        if (!v) return corrupt("Bad date in " + where(node));
        return PropertyListValue(*v);
    }
    if (name == "data") {
        // Base64 is often wrapped and indented in XML, so all white space is taken out before
        // decoding.
        std::string compact;
        for (char c : textOf(node))
            if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
        auto v = Data::fromBase64(compact);
        if (!v) return corrupt("Bad base64 in " + where(node));
        return PropertyListValue(std::move(*v));
    }
    if (name == "array") {
        PropertyListValue::Array array;
        for (auto child = node.first_child(); child; child = child.next_sibling()) {
            // The parser keeps white space between elements as text nodes, so anything that is not
            // an element is passed over here.
            if (child.type() != pugi::node_element) continue;
            auto element = readNode(child, depth + 1);
            if (!element) return element;
            array.push_back(std::move(*element));
        }
        return PropertyListValue(std::move(array));
    }
    if (name == "dict") {
        PropertyListValue::Dictionary dict;
        // Holds a key while it waits for its value; empty means that the next element must be a
        // <key>.
        std::optional<std::string> key;
        for (auto child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            if (!key) {
                if (std::string_view(child.name()) != "key")
                    return corrupt("Expected <key> instead of " + where(child));
                key = textOf(child);
                continue;
            }
            auto element = readNode(child, depth + 1);
            if (!element) return element;
            // A repeated key replaces the earlier value, so the last one counts.
            dict.insert_or_assign(std::move(*key), std::move(*element));
            // Needed, because moving the string out leaves the optional set, and the next <key>
            // would then be read as a value.
            key.reset();
        }
        if (key) return corrupt("Key \"" + *key + "\" has no value in " + where(node));
        return PropertyListValue(std::move(dict));
    }
    return corrupt("Unknown element " + where(node));
}

// Parses with pugixml's own reference decoding turned off, since textOf() does that work.
Result<PropertyListValue> readXML(const Data& data) {
    pugi::xml_document document;
    // Whitespace-only text is content in <string>; between elements it is skipped.
    auto parsed = document.load_buffer(data.data(), data.size(), (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_escapes,
                                       pugi::encoding_auto);
    if (!parsed)
        return corrupt(std::string("Malformed XML: ") + parsed.description() + " at offset " +
                       std::to_string(parsed.offset));
    pugi::xml_node root = document.document_element();
    if (!root) return corrupt("No root element");
    // The <plist> wrapper is optional: a document whose root is itself a value, such as <dict>, is
    // read as well. Inside the wrapper there must be exactly one element.
    if (std::string_view(root.name()) == "plist") {
        pugi::xml_node value;
        for (auto child = root.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element) continue;
            if (value) return corrupt("More than one value in <plist>");
            value = child;
        }
        if (!value) return corrupt("Empty <plist>");
        root = value;
    }
    return readNode(root, 0);
}

// ---------------------------------------------------------------------------
// Reading binary ("bplist00")

class BinaryReader {
public:
    // Keeps a pointer to the bytes without copying them, so the data must outlive the reader.
    explicit BinaryReader(const Data& data) : bytes_(data.data()), size_(data.size()) {}

    Result<PropertyListValue> read() {
        // The smallest size that holds the 8-byte header and the 32-byte trailer, so the trailer
        // can be read without going before the start.
        if (size_ < 8 + 32) return corrupt("Binary property list too short");
        const uint8_t* trailer = bytes_ + size_ - 32;
        // The trailer gives the byte width of table entries and of references, then the object
        // count, the top object's number and the position of the offset table.
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = be(trailer + 8, 8);
        uint64_t top = be(trailer + 16, 8);
        offsetTable_ = be(trailer + 24, 8);
        // Dividing the room left by the entry size avoids a product that could overflow: 100 bytes
        // with the table at 60 and 1-byte entries leave room for 8 objects. It also means that
        // object() can read any table entry below the count unchecked. A count of 0 fails at the
        // test of the top object.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || top >= objectCount_ ||
            offsetTable_ < 8 || offsetTable_ >= size_ - 32 ||
            objectCount_ > (size_ - 32 - offsetTable_) / offsetSize_)
            return corrupt("Bad binary property list trailer");
        return object(top, 0);
    }

private:
    // Reads n bytes, highest first: 01 02 gives 258. It checks no bounds, so callers make sure
    // beforehand that the bytes exist.
    static uint64_t be(const uint8_t* p, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    bool has(uint64_t offset, uint64_t count) const {
        uint64_t end = size_ - 32;
        // Compares by subtraction, since offset + count could wrap around for huge values from the
        // file and pass. The end lies before the trailer.
        return offset <= end && count <= end - offset;
    }

    Result<PropertyListValue> object(uint64_t ref, int depth) {
        if (ref >= objectCount_) return corrupt("Object reference out of range");
        // active_ holds the objects on the path from the top to here, so a container that contains
        // itself is refused. One object used in two places is fine, because it is taken out again
        // once parsed.
        if (depth > maxDepth || active_.count(ref))
            return corrupt("Cyclic or too deeply nested binary property list");
        uint64_t offset = be(bytes_ + offsetTable_ + ref * offsetSize_, offsetSize_);
        if (!has(offset, 1)) return corrupt("Object offset out of range");
        active_.insert(ref);
        auto result = parse(offset, depth);
        active_.erase(ref);
        return result;
    }

    // Count in the low nibble, or an integer object after the marker when it is 0xF.
    std::optional<uint64_t> count(uint64_t& offset) {
        // Moves the caller's offset past the marker and any length object, so that it then points
        // at the contents.
        uint8_t marker = bytes_[offset++];
        uint64_t n = marker & 0x0F;
        if (n != 0x0F) return n;
        if (!has(offset, 1) || (bytes_[offset] & 0xF0) != 0x10) return std::nullopt;
        // The low nibble is a power of two: 0x11 means two bytes. The bytes 5F 10 14 therefore
        // mean a string of 20 bytes.
        size_t width = size_t(1) << (bytes_[offset] & 0x0F);
        if (width > 8 || !has(offset + 1, width)) return std::nullopt;
        n = be(bytes_ + offset + 1, width);
        offset += 1 + width;
        return n;
    }

    Result<PropertyListValue> parse(uint64_t offset, int depth) {
        uint8_t marker = bytes_[offset];
        uint8_t high = marker >> 4, low = marker & 0x0F;
        switch (high) {
        case 0x0:
            if (marker == 0x08) return PropertyListValue(false);
            if (marker == 0x09) return PropertyListValue(true);
            return corrupt("Unsupported binary object (null or fill)");
        case 0x1: {
            size_t width = size_t(1) << low;
            if (width > 16 || !has(offset + 1, width)) return corrupt("Bad integer object");
            // 16-byte integers hold values above INT64_MAX; keep the low 64 bits like 8-byte ones.
            const uint8_t* p = bytes_ + offset + 1 + (width == 16 ? 8 : 0);
            // Shorter integers are zero-extended, so 10 FF is 255; only the eight-byte form can be
            // negative, with eight FF bytes giving -1.
            uint64_t v = be(p, width == 16 ? 8 : width);
            return PropertyListValue(static_cast<int64_t>(v));
        }
        case 0x2: {
            if (low == 2 && has(offset + 1, 4)) {
                uint32_t bits = static_cast<uint32_t>(be(bytes_ + offset + 1, 4));
                float f;
                // Copies the bit pattern; reading the integer through a float pointer would break
                // the aliasing rules.
                std::memcpy(&f, &bits, 4);
                return PropertyListValue(static_cast<double>(f));
            }
            if (low == 3 && has(offset + 1, 8)) return PropertyListValue(readDouble(offset + 1));
            return corrupt("Bad real object");
        }
        case 0x3:
            if (marker != 0x33 || !has(offset + 1, 8)) return corrupt("Bad date object");
            // Binary dates count seconds from the platform's reference date, the start of 2001 in
            // UTC, not from 1970.
            return PropertyListValue(Date::fromTimeIntervalSinceReferenceDate(readDouble(offset + 1)));
        case 0x4:
        case 0x5:
        case 0x6: {
            auto n = count(offset);
            // UTF-16 strings count units of two bytes. For an enormous count the doubling could
            // wrap to a small number, which is why the count itself is also held against the file
            // size.
            uint64_t bytes = n ? (high == 0x6 ? *n * 2 : *n) : 0;
            if (!n || *n > size_ || !has(offset, bytes)) return corrupt("Bad data or string length");
            const uint8_t* p = bytes_ + offset;
            if (high == 0x4) return PropertyListValue(Data(p, bytes));
            if (high == 0x5) return PropertyListValue(std::string(reinterpret_cast<const char*>(p), bytes));
            // Takes the count in units, not in bytes.
            return PropertyListValue(utf16BigEndianToUTF8(p, *n));
        }
        case 0x8: { // keyed-archive UID: kept as its integer
            size_t width = size_t(low) + 1;
            if (!has(offset + 1, width)) return corrupt("Bad UID object");
            // A UID may be up to 16 bytes wide; be() shifts the upper ones out and leaves the low
            // 64 bits.
            return PropertyListValue(static_cast<int64_t>(be(bytes_ + offset + 1, width)));
        }
        case 0xA:
        case 0xC:
        case 0xD: {
            auto n = count(offset);
            uint64_t refs = n ? (high == 0xD ? *n * 2 : *n) : 0;
            // Holding the count to the number of objects, itself bounded by the file size, keeps
            // the products with 2 and refSize_ from wrapping.
            if (!n || *n > objectCount_ || !has(offset, refs * refSize_))
                return corrupt("Bad container length");
            if (high == 0xD) {
                PropertyListValue::Dictionary dict;
                for (uint64_t i = 0; i < *n; ++i) {
                    auto key = object(be(bytes_ + offset + i * refSize_, refSize_), depth + 1);
                    if (!key) return key;
                    if (!key->isString()) return corrupt("Dictionary key is not a string");
                    // All key references come first, then all values: with two entries of one byte
                    // each the order is k0 k1 v0 v1, and v1 is at offset + 3.
                    auto value = object(be(bytes_ + offset + (*n + i) * refSize_, refSize_), depth + 1);
                    if (!value) return value;
                    // The last of two equal keys wins, as in the XML reader.
                    dict.insert_or_assign(*key->stringValue(), std::move(*value));
                }
                return PropertyListValue(std::move(dict));
            }
            // Marker 0xC, the format's set, is read as an array too, in stored order.
            PropertyListValue::Array array;
            for (uint64_t i = 0; i < *n; ++i) {
                auto element = object(be(bytes_ + offset + i * refSize_, refSize_), depth + 1);
                if (!element) return element;
                array.push_back(std::move(*element));
            }
            return PropertyListValue(std::move(array));
        }
        default:
            return corrupt("Unknown binary object marker");
        }
    }

    // The caller must have checked that eight bytes are there.
    double readDouble(uint64_t offset) const {
        uint64_t bits = be(bytes_ + offset, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    static std::string utf16BigEndianToUTF8(const uint8_t* p, uint64_t units) {
        std::string out;
        for (uint64_t i = 0; i < units; ++i) {
            uint32_t c = (uint32_t(p[2 * i]) << 8) | p[2 * i + 1];
            // The test on i keeps a high surrogate in the last place from reading past the string.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
                uint32_t next = (uint32_t(p[2 * i + 2]) << 8) | p[2 * i + 3];
                if (next >= 0xDC00 && next < 0xE000) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
                    // i passes over the second half.
                    c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                    ++i;
                }
            }
            if (c >= 0xD800 && c < 0xE000) c = 0xFFFD; // lone surrogate
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    const uint8_t* bytes_;
    size_t size_;
    size_t offsetSize_ = 0, refSize_ = 0;
    uint64_t objectCount_ = 0, offsetTable_ = 0;
    std::set<uint64_t> active_;
};

} // namespace

// The header ends with the opening <plist> tag, which is closed after the value, so any value type
// can be the root.
Data PropertyListSerialization::data(const PropertyListValue& value) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    writeValue(out, value, 0);
    out += "</plist>\n";
    return Data(out);
}

Result<PropertyListValue> PropertyListSerialization::propertyList(const Data& data) {
    static const Data binaryMagic(std::string_view("bplist00"));
    if (data.startsWith(binaryMagic)) return BinaryReader(data).read();
    // Gives empty data its own message instead of a parser error.
    if (data.empty()) return corrupt("Empty property list");
    return readXML(data);
}
