/*
 * Converts a drive route to and from its stored text and builds the Graph addresses of the drive
 * and its items. A route supplies the drive's path, and the item address adds the root, a slash
 * path or an id, then an optional modifier. Slash paths go through the URL's component appending,
 * while ids are encoded beforehand and joined as text. Nothing here sends a request or keeps
 * state.
 */
#include "ArdoFileProvider/Drives/OneDriveRoute.h"

#include "Platform/Foundation/PercentEncoding.h"

#include <array>
#include <utility>

namespace {

// Serves both rawValue and parse, so the two directions agree on the names. The kind `me` is
// absent because it carries no UUID and is handled before the table is searched.
constexpr std::array<std::pair<OneDriveRoute::Kind, const char*>, 4> uuidKinds{{
    {OneDriveRoute::Kind::drive, "drive"},
    {OneDriveRoute::Kind::group, "group"},
    {OneDriveRoute::Kind::site, "site"},
    {OneDriveRoute::Kind::user, "user"},
}};

// Strips spaces and slashes at both ends and keeps those inside: "/Movies/a b/" becomes "Movies/a
// b". A text of nothing else gives an empty string.
std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" /");
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" /");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string OneDriveRoute::rawValue() const {
    // A route without a UUID is stored as "me;", whatever its kind.
    if (kind == Kind::me || !uuid) return "me;";
    for (const auto& [k, name] : uuidKinds)
        if (k == kind) return std::string(name) + ";" + uuid->uuidString();
    return "me;";
}

std::optional<OneDriveRoute> OneDriveRoute::parse(const std::string& rawValue) {
    auto semicolon = rawValue.find(';');
    std::string first = rawValue.substr(0, semicolon);
    // Tested before the semicolon is required, so both "me" and "me;" are accepted.
    if (first == "me") return me();
    if (semicolon == std::string::npos) return std::nullopt;
    // The kind ends at the first semicolon and the UUID starts after the last one.
    auto id = UUID::fromString(rawValue.substr(rawValue.rfind(';') + 1));
    if (!id) return std::nullopt;
    for (const auto& [k, name] : uuidKinds)
        if (first == name) return OneDriveRoute{k, id};
    return std::nullopt;
}

std::string OneDriveRoute::apiPath() const {
    std::string id = uuid ? uuid->uuidString() : std::string();
    switch (kind) {
    case Kind::drive:
        return "drives/" + id;
    case Kind::group:
        return "groups/" + id + "/drive";
    case Kind::site:
        return "sites/" + id + "/drive";
    case Kind::user:
        return "users/" + id + "/drive";
    case Kind::me:
        break;
    }
    return "me/drive";
}

URL oneDriveItemURL(const URL& base, const OneDriveRoute& route, const std::string& path,
                    const std::optional<std::string>& modifier) {
    bool byId = path.starts_with("id:");
    std::string rest = byId ? path.substr(3) : path;
    URL url = base.appendingPathComponent(route.apiPath());
    if (rest.empty() || rest == "/")
        url = url.appendingPathComponent("root");
    else
        url = url.appendingPathComponent(byId ? "items" : "root:");
    std::string item = trimmed(rest);
    if (!item.empty()) {
        if (byId) {
            // An id is the server's text: one segment, whatever it holds, so that "/" or ".."
            // in it cannot lead the token's request to another path.
            url = oneDriveWithSegment(url, percentEncodedPathSegment(item));
        } else {
            // Graph closes a path given after "root:" with a second colon; without it the modifier
            // would read as one more name in the path. "/Movies" with "children" gives
            // root:/Movies:/children, and without a modifier root:/Movies.
            url = url.appendingPathComponent(modifier ? item + ":" : item);
        }
    }
    if (modifier) return url.appendingPathComponent(*modifier);
    return url;
}

// Joins text instead of appending a component, so the escapes in the segment stay as given: "%2F"
// must not turn into "%252F". When the joined text does not parse, `url` comes back unchanged.
URL oneDriveWithSegment(const URL& url, const std::string& encodedSegment) {
    std::string text = url.absoluteString();
    if (!text.ends_with("/")) text += "/";
    return URL::string(text + encodedSegment).value_or(url);
}
