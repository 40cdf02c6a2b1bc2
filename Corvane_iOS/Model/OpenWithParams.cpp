/*
 * Decides by URL scheme which addresses of a play request may be loaded or opened, and maps the
 * request to and from JSON. Each check takes its scheme from lowerScheme, so letter case does not
 * matter. refusal() tests the stored texts and returns the first reason found; mayOpenCallback is
 * stricter, as it also wants the scheme on a list. Reading from JSON does not call refusal(), so
 * the caller has to.
 */
#include "Corvane_iOS/Model/OpenWithParams.h"

#include "Corvane_iOS/Model/ModelCoding.h"
#include "Platform/Foundation/URL.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

using ModelCoding::get;
using ModelCoding::put;

namespace {

std::optional<std::string> lowerScheme(const std::string& text) {
    auto url = URL::string(text);
    if (!url) return std::nullopt;
    auto scheme = url->scheme();
    if (!scheme) return std::nullopt;
    std::string lower = *scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The schemes of the sources the app plays from itself.
constexpr std::array<std::string_view, 5> playableSchemes{"http", "https", "smb", "ftp", "ftps"};
// The app's own schemes: a callback into them would drive this app from outside.
constexpr std::array<std::string_view, 2> ownSchemes{"lumora", "open-lumora"};

} // namespace

// A listed scheme is not enough: without a host, as in "http:/film.mkv", the address is turned
// down. The second parse repeats the one that already succeeded in lowerScheme.
bool OpenWithParams::isPlayableAddress(const std::string& text) {
    auto scheme = lowerScheme(text);
    if (!scheme) return false;
    auto url = URL::string(text);
    return url->host().has_value() &&
           std::find(playableSchemes.begin(), playableSchemes.end(), *scheme) != playableSchemes.end();
}

bool OpenWithParams::isRefusedCallback(const std::string& text) {
    auto scheme = lowerScheme(text);
    if (!scheme) return false;
    return *scheme == "file" || std::find(ownSchemes.begin(), ownSchemes.end(), *scheme) != ownSchemes.end();
}

// The refusal comes before the list is looked at, so an entry such as "file" in the allowed
// schemes cannot open a file.
bool OpenWithParams::mayOpenCallback(const std::string& text, const std::vector<std::string>& allowed) {
    auto scheme = lowerScheme(text);
    if (!scheme || isRefusedCallback(text)) return false;
    for (auto entry : allowed) {
        std::transform(entry.begin(), entry.end(), entry.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entry == *scheme) return true;
    }
    return false;
}

std::optional<std::string> OpenWithParams::refusal() const {
    if (!isPlayableAddress(urlString)) return "the video is not a network address the app plays from";
    if (subtitleString && !isPlayableAddress(*subtitleString))
        return "the subtitle is not a network address the app plays from";
    // Only callbacks that are present are tested, and one without a scheme passes here because
    // mayOpenCallback turns it away later.
    for (const auto* callback : {&onSuccess, &onFailed})
        if (*callback && isRefusedCallback(**callback)) return "a callback address opens a file or this app";
    return std::nullopt;
}

void to_json(nlohmann::json& j, const OpenWithParams& v) {
    j = nlohmann::json::object();
    put(j, "urlString", v.urlString);
    put(j, "onSuccess", v.onSuccess);
    put(j, "onFailed", v.onFailed);
    put(j, "subtitleString", v.subtitleString);
}

void from_json(const nlohmann::json& j, OpenWithParams& v) {
    // Without this check a value that is no object would be reported as a missing "urlString" key.
    ModelCoding::requireObject(j);
    get(j, "urlString", v.urlString);
    get(j, "onSuccess", v.onSuccess);
    get(j, "onFailed", v.onFailed);
    get(j, "subtitleString", v.subtitleString);
}
