/*
 * Reads listing, account and streaming answers in two ways. Skim runs over the raw text without
 * building a tree, so pageHint() can give the next cursor and the ids cheaply, before any parse.
 * The other functions parse the body through AliyunJSON, or take an answer already parsed, and
 * pick out what they need. page() chains listAnswer(), records() and nextCursor(), which callers
 * can also run one by one.
 */
#include "ArdoFileProvider/Drives/BaiduDriveAnswer.h"

#include "ArdoFileProvider/Drives/AliyunJSON.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace {

// Evaluated at compile time for the two sets in Skim, one flag per byte value, so a scan tests a
// character with one array read. The cast to unsigned char keeps bytes from 0x80 up from becoming
// a negative index.
constexpr std::array<bool, 256> table(std::string_view members) {
    std::array<bool, 256> marks{};
    for (char c : members)
        marks[static_cast<unsigned char>(c)] = true;
    return marks;
}

// A forward pass over JSON text that checks its structure only: strings end, brackets pair,
// keys and values alternate. Bare values are taken as they stand.
class Skim {
public:
    explicit Skim(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool take(char c) {
        space();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    bool atEnd() {
        space();
        return at_ == end_;
    }
    bool peek(char c) {
        space();
        return at_ != end_ && *at_ == c;
    }

    // The raw text between a string's quotes, escapes as they are.
    std::optional<std::string_view> string() {
        if (!take('"')) return std::nullopt;
        const char* from = at_;
        for (;;) {
            auto quote =
                static_cast<const char*>(std::memchr(at_, '"', static_cast<std::size_t>(end_ - at_)));
            if (!quote) return std::nullopt;
            at_ = quote + 1;
            // A quote after an odd run of backslashes is escaped.
            const char* run = quote;
            while (run > from && run[-1] == '\\')
                --run;
            // After two backslashes the run is even: they escape each other and this quote ends
            // the string. After one, the quote belongs to the text and the search goes on behind
            // it.
            if ((quote - run) % 2 == 0) return std::string_view(from, static_cast<std::size_t>(quote - from));
        }
    }

    // A number or literal as it stands; empty where none stands.
    std::string_view bare() {
        space();
        const char* from = at_;
        while (at_ != end_ && !endsBare[static_cast<unsigned char>(*at_)])
            ++at_;
        return {from, static_cast<std::size_t>(at_ - from)};
    }

    // Any value, nested ones whole.
    bool value() {
        space();
        if (at_ == end_) return false;
        if (*at_ == '"') return string().has_value();
        if (*at_ != '{' && *at_ != '[') return !bare().empty();
        // The closers still owed, innermost last: {"a":[1]} grows it to "}]" and empties it at the
        // final brace, which ends the value. Using a string instead of recursion keeps deep
        // nesting off the call stack. Commas and colons inside are passed over unchecked.
        std::string closers;
        while (at_ != end_) {
            if (!nests[static_cast<unsigned char>(*at_)]) {
                ++at_;
                continue;
            }
            char c = *at_;
            // Strings are skipped whole, so a bracket inside a text does not count as nesting.
            if (c == '"') {
                if (!string()) return false;
                continue;
            }
            ++at_;
            if (c == '{')
                closers.push_back('}');
            else if (c == '[')
                closers.push_back(']');
            else if (c == '}' || c == ']') {
                // back() has an element here: the first character read is an opener, and the loop
                // returns as soon as the last closer is matched.
                if (closers.back() != c) return false;
                closers.pop_back();
                if (closers.empty()) return true;
            }
        }
        return false;
    }

private:
    // The explicit length of 12 keeps the NUL in the set; a view made from the literal alone would
    // stop before it.
    static constexpr auto endsBare = table(std::string_view(",:[]{}\" \t\r\n\0", 12));
    static constexpr auto nests = table("\"{}[]");

    void space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r'))
            ++at_;
    }

    const char* at_;
    const char* end_;
};

// A JSON integer token that fits int64_t.
std::optional<int64_t> integerToken(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A token such as 1.5 or 1e3 leaves characters unread, and one beyond int64_t reports an
    // error; both count as no integer.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The "list" array's entries' ids into `ids`; false when the array is malformed.
bool skimEntries(Skim& skim, std::vector<int64_t>& ids) {
    if (skim.take(']')) return true;
    do {
        if (!skim.peek('{')) {
            if (!skim.value()) return false;
            // Goes to the loop's condition, so the comma after an entry that is no object is still
            // taken.
            continue;
        }
        skim.take('{');
        std::optional<int64_t> id;
        if (!skim.take('}')) {
            do {
                auto key = skim.string();
                if (!key || !skim.take(':')) return false;
                if (*key == "fs_id" && !skim.peek('"') && !skim.peek('{') && !skim.peek('[')) {
                    auto token = skim.bare();
                    if (token.empty()) return false;
                    id = integerToken(token);
                } else if (!skim.value()) {
                    return false;
                }
            } while (skim.take(','));
            if (!skim.take('}')) return false;
        }
        if (id) ids.push_back(*id);
    } while (skim.take(','));
    return skim.take(']');
}

} // namespace

namespace BaiduDriveAnswer {

std::optional<PageHint> pageHint(const std::optional<Data>& body) {
    if (!body) return std::nullopt;
    Skim skim(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    if (!skim.take('{')) return std::nullopt;
    bool hasMore = false;
    std::optional<int64_t> cursor;
    std::vector<int64_t> ids;
    if (!skim.take('}')) {
        do {
            auto key = skim.string();
            if (!key || !skim.take(':')) return std::nullopt;
            // Also true at the end of the text, where each peek() fails; the empty token, or
            // value() for other keys, then gives none.
            bool bareValue = !skim.peek('"') && !skim.peek('{') && !skim.peek('[');
            if ((*key == "has_more" || *key == "cursor") && bareValue) {
                auto token = skim.bare();
                if (token.empty()) return std::nullopt;
                // Compared as text: 1 counts, but not 1.0 or true, just as nextCursor() asks for
                // the integer 1.
                if (*key == "has_more")
                    hasMore = token == "1";
                else
                    cursor = integerToken(token);
            } else if (*key == "list" && skim.peek('[')) {
                skim.take('[');
                // A repeated "list" replaces the ids of the earlier one instead of adding to them.
                ids.clear();
                if (!skimEntries(skim, ids)) return std::nullopt;
            } else {
                // A later value of another type undoes an earlier one, as in the parse.
                if (*key == "has_more")
                    hasMore = false;
                else if (*key == "cursor")
                    cursor.reset();
                else if (*key == "list")
                    ids.clear();
                if (!skim.value()) return std::nullopt;
            }
        } while (skim.take(','));
        if (!skim.take('}')) return std::nullopt;
    }
    if (!skim.atEnd()) return std::nullopt;
    PageHint hint;
    // Combined only after the whole object is read, because "cursor" may stand before "has_more"
    // in the text.
    if (hasMore) hint.nextCursor = cursor;
    hint.ids = std::move(ids);
    return hint;
}

std::optional<nlohmann::json> listAnswer(const std::optional<Data>& body) {
    auto answer = AliyunJSON::parse(body);
    if (!answer.is_object()) return std::nullopt;
    auto list = answer.find("list");
    if (list == answer.end() || !list->is_array()) return std::nullopt;
    return answer;
}

std::optional<int64_t> nextCursor(const nlohmann::json& answer) {
    // An empty optional is unequal to 1, so a missing or mistyped "has_more" ends the listing too.
    if (AliyunJSON::integer<int64_t>(answer, "has_more") != 1) return std::nullopt;
    return AliyunJSON::integer<int64_t>(answer, "cursor");
}

std::vector<std::shared_ptr<BaiduDriveFileObject>> records(const nlohmann::json& answer) {
    std::vector<std::shared_ptr<BaiduDriveFileObject>> items;
    auto list = answer.find("list");
    if (list == answer.end() || !list->is_array()) return items;
    items.reserve(list->size());
    for (const auto& entry : *list)
        if (auto item = BaiduDriveFileObject::make(entry)) items.push_back(std::move(item));
    return items;
}

std::optional<Page> page(const std::optional<Data>& body) {
    auto answer = listAnswer(body);
    if (!answer) return std::nullopt;
    Page result;
    // Counted from the raw array, before records() leaves out unusable entries: 100 elements with
    // 3 unusable ones give an entryCount of 100 and 97 items. A caller that judges by the count
    // whether the page was full needs the first number. listAnswer() has already found "list", so
    // [] does not insert it.
    result.entryCount = (*answer)["list"].size();
    result.items = records(*answer);
    result.nextCursor = nextCursor(*answer);
    return result;
}

std::shared_ptr<BaiduDriveFileObject> firstItem(const std::optional<Data>& body) {
    auto answer = AliyunJSON::parse(body);
    if (!answer.is_object()) return nullptr;
    auto list = answer.find("list");
    if (list == answer.end() || !list->is_array() || list->empty()) return nullptr;
    return BaiduDriveFileObject::make(list->front());
}

std::optional<long> errorNumber(const std::optional<Data>& body) {
    return AliyunJSON::integer<long>(AliyunJSON::parse(body), "errno");
}

std::optional<NSError> refusal(const std::optional<Data>& body) {
    auto number = errorNumber(body);
    // A body without a readable errno gives none as well, so none here does not prove that the
    // request succeeded.
    if (!number || *number == 0) return std::nullopt;
    return NSError(apiErrorDomain, *number);
}

std::optional<std::optional<std::string>> userName(const std::optional<Data>& body) {
    auto answer = AliyunJSON::parse(body);
    if (!answer.is_object()) return std::nullopt;
    // The result of text() becomes the inner optional: an object without the name gives an outer
    // value that holds none, which a caller can tell from an unreadable body.
    return AliyunJSON::text(answer, "baidu_name");
}

std::optional<BaiduVipType> vipType(const std::optional<Data>& body) {
    auto number = AliyunJSON::integer<int64_t>(AliyunJSON::parse(body), "vip_type");
    return number ? baiduVipType(*number) : std::nullopt;
}

std::optional<NSError> streamingFailure(std::optional<int> status,
                                        const std::optional<std::string>& contentType,
                                        const std::optional<Data>& body) {
    if (!status) return NSError(unknownErrorDomain, -1);
    // The status is judged before the body: a 404 gives a stream error with code 404 even when its
    // body carries an errno.
    if (*status != 200) return NSError(streamErrorDomain, *status);
    auto answer = AliyunJSON::parse(body);
    if (answer.is_object()) {
        // A JSON object is never a playlist.
        if (auto number = AliyunJSON::integer<long>(answer, "errno")) return NSError(apiErrorDomain, *number);
        return NSError(unknownErrorDomain, -1);
    }
    // The whole value is compared, case included, and an absent content type is unequal, so both a
    // differing and a missing type end in the unknown error.
    if (contentType == "application/x-mpegURL") return std::nullopt;
    return NSError(unknownErrorDomain, -1);
}

} // namespace BaiduDriveAnswer
