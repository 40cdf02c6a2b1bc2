#pragma once
// The intro-skipper plugin's answer for one episode; times in seconds from its start.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

struct JellyfinIntroTimestamps {
    std::string episodeId;
    bool valid = false;
    std::optional<double> introStart, introEnd, showSkipPromptAt, hideSkipPromptAt;

    // The server's answer (capitalised keys); none without a text "EpisodeId" and a boolean "Valid".
    static std::optional<JellyfinIntroTimestamps> fromServerJSON(const nlohmann::json& object);
    // The record's own form under the field names; absent times are not written.
    nlohmann::json toJSON() const;
    // None when "episodeId" or "valid" is missing or of another kind.
    static std::optional<JellyfinIntroTimestamps> fromJSON(const nlohmann::json& object);

    bool operator==(const JellyfinIntroTimestamps&) const = default;
};
