#pragma once
// Which drive a OneDrive provider addresses through Microsoft Graph, and the Graph URL of an
// item of it. An item is named by a slash path from the drive root ("/Movies/a.mkv"; "" and "/"
// are the root) or by "id:" and a Graph item id.

#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UUID.h"

#include <optional>
#include <string>

struct OneDriveRoute {
    enum class Kind { drive, group, site, user, me };
    Kind kind = Kind::me;
    std::optional<UUID> uuid; // every kind but me

    static OneDriveRoute me() { return {}; }
    static OneDriveRoute drive(UUID id) { return {Kind::drive, id}; }

    // "drive;<UUID>", "group;...", "site;...", "user;...", "me;": the stored form.
    std::string rawValue() const;
    // None for a text of another form or a malformed UUID.
    static std::optional<OneDriveRoute> parse(const std::string& rawValue);
    // The drive's path under the versioned base: "me/drive", "drives/<UUID>", ...
    std::string apiPath() const;

    bool operator==(const OneDriveRoute& other) const = default;
};

// The Graph URL of the item at `path` under `base` (the service root plus "v1.0/"), with the
// modifier ("children", "content", ...) when given: "/" and "children" give
// me/drive/root/children, "/a b.mkv" and "content" me/drive/root:/a%20b.mkv:/content, "id:01AB"
// and "children" me/drive/items/01AB/children.
URL oneDriveItemURL(const URL& base, const OneDriveRoute& route, const std::string& path,
                    const std::optional<std::string>& modifier = std::nullopt);
// `url` with one more path segment, given already percent-encoded.
URL oneDriveWithSegment(const URL& url, const std::string& encodedSegment);
