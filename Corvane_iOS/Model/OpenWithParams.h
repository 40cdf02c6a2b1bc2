#pragma once
// A play request from another app ("open-lumora://x-callback-url/open?url=..."): the video,
// an optional subtitle and the addresses to open when playback ends or fails. The texts are
// kept as they arrived (percent-decoded).
//
// Any program can send such a request, so nothing of it is used before refusal() says it may
// be: the router, the launcher and the players all ask it. Videos and subtitles must be
// network addresses of the kinds the app plays from (http, https, smb, ftp, ftps), never a
// local file or one of the engines' own protocols (lavfi, edl, av, ...); callback addresses
// must not be files or the app's own schemes. A refused request plays and opens nothing.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct OpenWithParams {
    std::string urlString;
    std::optional<std::string> onSuccess;
    std::optional<std::string> onFailed;
    std::optional<std::string> subtitleString;

    // Why the request must not be followed; none when it may be.
    std::optional<std::string> refusal() const;

    // An address of a video or subtitle that may be loaded on another app's behalf.
    static bool isPlayableAddress(const std::string& text);
    // A callback address that must not be opened. One that is no URL at all is not refused
    // here: it is simply never opened.
    static bool isRefusedCallback(const std::string& text);
    // A callback address the player may open when playback ends: a URL whose scheme is on the
    // allow-list ("openWithCallbackSchemes", a list of schemes; http and https by default) and
    // is not refused above, whatever the list says.
    static bool mayOpenCallback(const std::string& text);
    // The same check against a given list of allowed schemes.
    static bool mayOpenCallback(const std::string& text, const std::vector<std::string>& allowed);
};

// Keys are the field names; "urlString" required, the others written only when present.
void to_json(nlohmann::json& j, const OpenWithParams& value);
void from_json(const nlohmann::json& j, OpenWithParams& value);
