/*
 * Computes the name one item gets in a batch rename, together with the checks and titles that go
 * with the rule. newFileName picks the branch for the current mode and feeds the rule's texts
 * through helpers that split off the extension, read the width, print the padded number or replace
 * text. Unusable input falls back instead of failing: an unreadable start number counts as 0, and
 * a regular expression that does not work leaves the text as it was. newFileName does not check
 * its own result, so a caller runs isAcceptableFileName and sameName on it before sending.
 */
#include "Corvane_iOS/Files/Browser/BatchRename/BatchRenameRule.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/StringCompare.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>

namespace BatchRename {

std::optional<BatchRenameTextType> textType(int raw) {
    // The bounds repeat the enum's first and last raw values, so a new text type needs the upper
    // bound raised as well; without it the cast is never reached for that type.
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<BatchRenameTextType>(raw);
}

std::string titleKey(BatchRenameModeType mode) {
    switch (mode) {
    case BatchRenameModeType::add: return "BatchRename.MenuType.Mode.Add";
    case BatchRenameModeType::alernate: return "BatchRename.MenuType.Mode.Alernate";
    case BatchRenameModeType::formatting: return "BatchRename.MenuType.Mode.Formatting";
    case BatchRenameModeType::regularExpression: return "BatchRename.MenuType.Mode.RegularExpression";
    }
    return {};
}

std::string titleKey(BatchRenameNamePositionType position) {
    return position == BatchRenameNamePositionType::after ? "BatchRename.MenuType.NamePosition.After"
                                                          : "BatchRename.MenuType.NamePosition.Before";
}

std::string titleKey(BatchRenameTextType type) {
    switch (type) {
    case BatchRenameTextType::addText: return "FileAction.BatchRename.AddText";
    case BatchRenameTextType::query: return "FileAction.BatchRename.Query";
    case BatchRenameTextType::replaceWith: return "FileAction.BatchRename.ReplaceWith";
    case BatchRenameTextType::customFormat: return "FileAction.BatchRename.CustomFormat";
    case BatchRenameTextType::startIndex: return "FileAction.BatchRename.StartIndex";
    case BatchRenameTextType::fixedLength: return "FileAction.BatchRename.FixedLength";
    case BatchRenameTextType::regularExpression: return "FileAction.BatchRename.RegularExpression";
    }
    return {};
}

std::string title(BatchRenameModeType mode) { return localized(titleKey(mode)); }
std::string title(BatchRenameNamePositionType position) { return localized(titleKey(position)); }
std::string title(BatchRenameTextType type) { return localized(titleKey(type)); }

std::string placeholder(BatchRenameTextType type) {
    // "0" is also what newFileName counts from when the start row is empty.
    if (type == BatchRenameTextType::startIndex) return "0";
    if (type == BatchRenameTextType::fixedLength) return "2";
    return localized("FileAction.BatchRename.TextPlaceholder");
}

bool isNumeric(BatchRenameTextType type) {
    return type == BatchRenameTextType::startIndex || type == BatchRenameTextType::fixedLength;
}

// An empty insertion passes in a number row too, because all_of is true for an empty range; that
// is how deletions get through. A minus sign is refused like a letter, so "-1" cannot be entered.
bool acceptsInput(BatchRenameTextType type, std::string_view replacement) {
    if (!isNumeric(type)) return true;
    return std::all_of(replacement.begin(), replacement.end(), [](char c) { return c >= '0' && c <= '9'; });
}

NameParts splitName(std::string_view name) {
    size_t dot = name.rfind('.');
    // A dot at index 0 or at the very end separates nothing: ".profile" and "ends." stay whole as
    // the base. ".." is caught by the end test, since its last dot is at index 1 of 2.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

bool isAcceptableFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Searching bytes is enough for UTF-8 names, as "/" and NUL never occur inside a multi-byte
    // character.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool sameName(std::string_view a, std::string_view b) {
    // Equal bytes skip the normalization. Case is not folded, so "a.mkv" and "A.mkv" count as
    // different names.
    return a == b || precomposedStringWithCanonicalMapping(a) == precomposedStringWithCanonicalMapping(b);
}

} // namespace BatchRename

namespace {

// Leading digits only: the text becomes a number width, never a format of its own.
int widthOf(std::string_view text) {
    long long width = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Capping at every digit, not once at the end, keeps a long run of digits from
        // overflowing: after 255 the next step gives at least 2550 and is cut back to 255. Leading
        // zeros add nothing, so "003" gives 3.
        width = std::min<long long>(width * 10 + (c - '0'), BatchRename::maxFixedLength);
    }
    return static_cast<int>(width);
}

std::string printed(__int128 n, int width) {
    bool negative = n < 0;
    // Adding 1 before the negation and again after it avoids negating the smallest signed value,
    // which has no positive counterpart in the type.
    unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(n + 1)) + 1 : static_cast<unsigned __int128>(n);
    std::string digits;
    // The body runs once even for 0, so zero prints as "0" and not as an empty text. Digits come
    // out lowest first and are appended in reverse below.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // printf's zero padding counts the sign in the width.
    int pad = width - static_cast<int>(digits.size()) - (negative ? 1 : 0);
    std::string out = negative ? "-" : "";
    // Padding only ever adds: 9 at width 3 gets two zeros and gives "009", while 100 at width 2
    // has a negative pad and stays "100".
    if (pad > 0) out.append(static_cast<size_t>(pad), '0');
    out.append(digits.rbegin(), digits.rend());
    return out;
}

std::string replacingOccurrences(std::string_view text, std::string_view query, std::string_view replacement) {
    // An empty query would be found at every position without moving `from` forward, so the loop
    // below would not end.
    if (query.empty()) return std::string(text);
    std::string out;
    size_t from = 0;
    // The search resumes after the whole match in the original text, so matches do not overlap and
    // inserted text is not searched again: "aaa" with "aa" to "b" gives "ba".
    for (size_t at; (at = text.find(query, from)) != std::string_view::npos; from = at + query.size()) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
    }
    out.append(text.substr(from));
    return out;
}

// ICU pattern and template syntax; a pattern or template that does not work, or a match that
// runs out of time, leaves the text.
std::string regexReplacing(const std::string& text, const std::string& pattern, const std::string& tmpl) {
    RegularExpression expression(pattern, RegularExpression::caseInsensitive);
    return expression.replacingMatches(text, tmpl).value_or(text);
}

} // namespace

int BatchRenameRule::numberWidth() const { return widthOf(fixedLengthText); }

// `index` matters only for numbering, and `isDirectory` only when text is added after the name.
std::string BatchRenameRule::newFileName(std::string_view name, bool isDirectory, size_t index) const {
    using BatchRename::splitName;
    switch (renameModeType) {
    case BatchRenameModeType::add: {
        if (namePositionType == BatchRenameNamePositionType::before) return addText + std::string(name);
        // A folder's dot is part of its name, not the start of an extension: "Season.01" with "_x"
        // becomes "Season.01_x".
        if (isDirectory) return std::string(name) + addText;
        auto parts = splitName(name);
        return parts.base + addText + "." + parts.extension;
    }
    case BatchRenameModeType::alernate: return replacingOccurrences(name, queryText, replaceText);
    case BatchRenameModeType::formatting: {
        int64_t start = 0;
        auto [end, ec] = std::from_chars(startIndexText.data(), startIndexText.data() + startIndexText.size(), start);
        // The whole text must be one number that fits 64 bits. Empty, too large or followed by
        // other characters, it counts as 0, so a partly read value such as the 12 of "12a" is not
        // used.
        if (ec != std::errc() || end != startIndexText.data() + startIndexText.size()) start = 0;
        // Wide enough that the start plus any index is exact: no wrap into negatives.
        std::string number = printed(static_cast<__int128>(start) + static_cast<__int128>(index), numberWidth());
        std::string stem = namePositionType == BatchRenameNamePositionType::before ? number + customFormatText
                                                                                   : customFormatText + number;
        // Of the old name only the extension survives, so items differ by number alone: "a.mkv"
        // and "b.mkv" with "Episode " become "Episode 01.mkv" and "Episode 02.mkv".
        return stem + "." + splitName(name).extension;
    }
    case BatchRenameModeType::regularExpression: {
        auto parts = splitName(name);
        // The pattern sees the base alone, so an anchor such as "$" means the end of the base, not
        // of the full name.
        return regexReplacing(parts.base, regexText, replaceText) + "." + parts.extension;
    }
    }
    return std::string(name);
}

std::string BatchRenameRule::previewText(std::string_view name, bool isDirectory, size_t index) const {
    if (renameModeType == BatchRenameModeType::formatting && customFormatText.empty()) return std::string(name);
    return newFileName(name, isDirectory, index);
}

bool BatchRenameRule::isEmpty() const {
    // The replacement, start and width are left out because none of them starts a rename by
    // itself. The mode is not consulted; changeMode empties the texts of the mode being left.
    return addText.empty() && queryText.empty() && customFormatText.empty() && regexText.empty();
}

std::string& BatchRenameRule::text(BatchRenameTextType type) {
    switch (type) {
    case BatchRenameTextType::addText: return addText;
    case BatchRenameTextType::query: return queryText;
    case BatchRenameTextType::replaceWith: return replaceText;
    case BatchRenameTextType::customFormat: return customFormatText;
    case BatchRenameTextType::startIndex: return startIndexText;
    case BatchRenameTextType::fixedLength: return fixedLengthText;
    case BatchRenameTextType::regularExpression: return regexText;
    }
    return addText;
}

const std::string& BatchRenameRule::text(BatchRenameTextType type) const {
    // The cast is harmless: the other overload only selects a field, and the result becomes const
    // again on return.
    return const_cast<BatchRenameRule*>(this)->text(type);
}
