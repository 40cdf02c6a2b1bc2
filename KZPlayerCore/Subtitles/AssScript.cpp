/*
 * Turns SubRip or WebVTT cues into the text of a complete ASS script, and tells by their content
 * whether a text is such a script or holds cues. The script is built front to back: a fixed
 * header, one style line from the settings, then a dialogue line for each cue that
 * SubRipParser::readEntry takes from the scanner. Cue times and colours go through small
 * formatters, and cue text through a tag translator that turns a few HTML-like tags into override
 * blocks. Nothing is kept between calls; the state that moves is the caller's scanner.
 */
#include "KZPlayerCore/Subtitles/AssScript.h"

#include "KZPlayerCore/Subtitles/SubRipParser.h"
#include "KZPlayerCore/Subtitles/TextScanner.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

namespace {

// Swift's default text of a floating-point value: shortest form, "18.0" for whole numbers.
std::string decimalText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // The search for "e" and "n" leaves exponent forms, "nan" and "inf" as they are; 18 comes out
    // as "18" and becomes "18.0", while 18.5 already has its point.
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

// Works byte by byte, so the result has the same length as the input. The cast matters because
// tolower is undefined for negative char values, which UTF-8 bytes can be.
std::string lowercased(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "#RRGGBB", "#RGB" (with or without "#") or a basic colour name as an ASS colour override.
std::optional<std::string> assColorOverride(std::string value) {
    value = lowercased(value);
    static const std::map<std::string, std::string> names = {
        {"white", "ffffff"}, {"black", "000000"},   {"red", "ff0000"},     {"green", "008000"},
        {"lime", "00ff00"},  {"blue", "0000ff"},    {"yellow", "ffff00"},  {"cyan", "00ffff"},
        {"aqua", "00ffff"},  {"magenta", "ff00ff"}, {"fuchsia", "ff00ff"}, {"gray", "808080"},
        {"grey", "808080"},  {"silver", "c0c0c0"},  {"orange", "ffa500"},
    };
    // Names are looked up before "#" is removed, so "red" is found but "#red" is not; that one
    // fails the hexadecimal test below.
    if (auto it = names.find(value); it != names.end()) value = it->second;
    if (!value.empty() && value[0] == '#') value.erase(0, 1);
    // Each digit of the short form is doubled: "f80" becomes "ff8800". The list copies the
    // characters before the assignment replaces them.
    if (value.size() == 3) value = {value[0], value[0], value[1], value[1], value[2], value[2]};
    if (value.size() != 6 || value.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    std::string upper;
    for (char c : value)
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    // ASS puts blue first and red last, so "orange", ffa500, gives {\c&H00A5FF&}.
    return "{\\c&H" + upper.substr(4, 2) + upper.substr(2, 2) + upper.substr(0, 2) + "&}";
}

// The value of `name` in a tag's attributes (quoted or not), lower-cased name match.
std::optional<std::string> attribute(const std::string& attributes, const std::string& name) {
    // The search runs on the lowered copy and values are cut from the original; both have the same
    // length, so an index into one fits the other.
    std::string lower = lowercased(attributes);
    size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        // A match must begin a word, so a search for "color" passes over "bgcolor=" and goes on
        // behind it.
        bool startsWord = at == 0 || std::isspace(static_cast<unsigned char>(lower[at - 1]));
        size_t i = at + name.size();
        while (i < lower.size() && lower[i] == ' ')
            ++i;
        if (!startsWord || i >= lower.size() || lower[i] != '=') {
            at += name.size();
            continue;
        }
        ++i;
        while (i < lower.size() && lower[i] == ' ')
            ++i;
        if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
            char quote = attributes[i];
            size_t close = attributes.find(quote, i + 1);
            // A quote that is never closed counts as no value, not as one running to the end of
            // the tag.
            if (close == std::string::npos) return std::nullopt;
            return attributes.substr(i + 1, close - i - 1);
        }
        size_t stop = attributes.find_first_of(" \t", i);
        return attributes.substr(i, stop == std::string::npos ? std::string::npos : stop - i);
    }
    return std::nullopt;
}

// The ASS form of one HTML-like tag (the text between "<" and ">"); empty to drop it.
std::string tagOverride(const std::string& tag) {
    bool closing = !tag.empty() && tag[0] == '/';
    std::string body = closing ? tag.substr(1) : tag;
    // The slash ends a name too, so "br/" is read as "br". The closing slash of "/i" has already
    // been taken off by then.
    size_t nameEnd = body.find_first_of(" \t/");
    std::string name = lowercased(body.substr(0, nameEnd));
    if (name == "i") return closing ? "{\\i0}" : "{\\i1}";
    if (name == "b") return closing ? "{\\b0}" : "{\\b1}";
    if (name == "u") return closing ? "{\\u0}" : "{\\u1}";
    if (name == "font") {
        // Without a value, \c goes back to the colour of the style.
        if (closing) return "{\\c}";
        // A bare <font> has no attributes; leaving here also keeps npos out of the substr call
        // below, which would throw.
        if (nameEnd == std::string::npos) return {};
        if (auto color = attribute(body.substr(nameEnd), "color"))
            if (auto override = assColorOverride(*color)) return *override;
    }
    return {};
}

// Decides whether "<" opens a tag by the character after it, or after "</". In "a < b" that is a
// space, so the sign stays text.
bool isTagStart(const std::string& text, size_t at) {
    if (at + 1 >= text.size()) return false;
    char c = text[at + 1];
    if (c == '/') c = at + 2 < text.size() ? text[at + 2] : ' ';
    // WebVTT timestamps inside a cue (<00:00:01.000>) are tags too.
    return std::isalpha(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
}

} // namespace

bool containsCueTiming(const std::string& text) {
    return text.find(" --> ") != std::string::npos;
}

bool looksLikeAssScript(const std::string& text) {
    // The test uses a scanner of its own, so a caller's scanner keeps its position and skip set.
    TextScanner scanner(text);
    scanner.charactersToBeSkipped =
        TextScanner::controlCharacters().unioning(CharacterSet::whitespacesAndNewlines());
    return scanner.scanString("[Script Info]") || scanner.scanString("[V4+ Styles]") ||
           scanner.scanString("[V4 Styles]");
}

std::string assScriptFromCues(TextScanner& scanner, const AssCueStyle& style) {
    std::string script =
        "[Script Info]\n"
        ";Script generated by FFmpeg/Lavc\n"
        "ScriptType: v4.00+\n"
        "PlayResX: 384\n"
        "PlayResY: 216\n"
        "ScaledBorderAndShadow: yes\n"
        "YCbCr Matrix: None\n"
        "\n"
        "[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
        "Alignment, "
        "MarginL, MarginR, MarginV, Encoding\n";
    // The text's edge takes the background colour when one is set; with none (clear, the
    // default) it is black, as the classic engine's border, so that white text keeps a dark
    // outline over a bright picture.
    const UIColor outline = style.backgroundColor.alpha > 0 ? style.backgroundColor : UIColor(0, 0, 0, 1);
    // The values must follow the order of the Format line above. After italic come underline and
    // strikeout off, scales of 100, no spacing or angle, border style 1 with outline 1 and shadow
    // 0, alignment 2 (bottom centre), three margins of 10 and the encoding.
    script += "Style: Default,Arial," + decimalText(style.fontSize) + "," + assColor(style.textColor) +
              ",&H0," + assColor(outline) + ",&H0," + (style.bold ? "1" : "0") + "," +
              (style.italic ? "1" : "0") + ",0,0,100,100,0,0,1,1,0,2,10,10,10,1\n";
    script += "\n\n[Events]\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

    // From here the scanner skips nothing by itself, so blanks and line breaks reach readEntry.
    // The caller's scanner is left with this setting.
    scanner.charactersToBeSkipped.reset();
    while (!scanner.isAtEnd()) {
        size_t before = scanner.currentIndex();
        auto entry = SubRipParser::readEntry(scanner);
        if (entry && entry->render.isRight()) {
            script += "Dialogue: 0," + assTime(entry->fromTime) + "," + assTime(entry->toTime) +
                      ",Default,,0,0,0,," + assDialogueText(entry->plainText()) + "\n";
        }
        // A pass that did not move the scanner would repeat forever, so it ends the script with
        // the cues written so far.
        if (scanner.currentIndex() == before) break;
    }
    return script;
}

std::string assTime(double seconds) {
    // Written as a negated comparison so that NaN, which fails every comparison, becomes 0 as
    // well.
    if (!(seconds > 0)) seconds = 0;
    // libass reads the hours as an int; a cue file's hour field can be any number of digits,
    // and a double beyond long long's range has no defined conversion.
    constexpr long long latest = 2147483647LL * 3600 + 3599;
    // The limit is 7730941132800 seconds, the first whose hour count, 2147483648, no longer fits
    // an int. Testing before the cast also keeps infinity out of it.
    if (seconds >= double(latest + 1)) return "2147483647:59:59.99";
    long long whole = static_cast<long long>(seconds);
    // The fraction is below one, so this stays within 0 to 99: 3661.5 gives whole 3661 and 50,
    // written "1:01:01.50".
    int centiseconds = int((seconds - double(whole)) * 100);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02d", whole / 3600, whole / 60 % 60, whole % 60,
                  centiseconds);
    return text;
}

std::string assColor(const UIColor& color) {
    // Clamping keeps each component at two hex digits. Alpha is inverted when written, so opaque
    // red becomes &H000000FF&.
    auto byte = [](double component) { return int(std::clamp(component, 0.0, 1.0) * 255); };
    char text[16];
    std::snprintf(text, sizeof text, "&H%02X%02X%02X%02X&", 255 - byte(color.alpha), byte(color.blue),
                  byte(color.green), byte(color.red));
    return text;
}

std::string assDialogueText(const std::string& cueText) {
    std::string out;
    out.reserve(cueText.size() + 8);
    for (size_t i = 0; i < cueText.size(); ++i) {
        char c = cueText[i];
        if (c == '\n') {
            out += "\\N";
        } else if (c == '<' && isTagStart(cueText, i)) {
            size_t close = cueText.find('>', i + 1);
            // With no ">" left in the text the "<" is kept as a plain character, and the rest of
            // the cue is not lost.
            if (close == std::string::npos) {
                out += c;
                continue;
            }
            out += tagOverride(cueText.substr(i + 1, close - i - 1));
            // The loop's own increment then steps past the ">". Thus "<i>Hi</i>", a line break and
            // "you" become {\i1}Hi{\i0}\Nyou.
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}
