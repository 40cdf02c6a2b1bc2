#pragma once
// One audio track of the media the classic engine plays, as its controller lists them: the
// engine's facts, the menu text and the Chinese-variant flags, computed once when the record is
// made. A plain value.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

struct AudioTrack {
    // The engine's values; a track without a title keeps its language as its title.
    AudioTrack(int64_t id, std::optional<std::string> title, std::optional<std::string> language,
               std::optional<std::string> codec, int64_t sampleRate, int64_t channelCount, int64_t bitRate,
               std::optional<std::string> channels, bool isDefault);

    int64_t id = 0;
    std::optional<std::string> title;
    std::optional<std::string> language;
    std::optional<std::string> codec;
    int64_t sampleRate = 0; // 0 or less: unknown
    int64_t bitRate = 0;
    int64_t channelCount = 0; // 0 or less: unknown
    std::optional<std::string> channels;
    // "English[English] AAC, 2ch, 48kHz, Default": head, language tag, then the details.
    std::string displayString;
    bool isDefault = false;
    bool isSimplifiedChinese = false;
    bool isTraditionalChinese = false;

    // The name under which a chosen track is remembered for a season of a show.
    std::string trackName() const;

private:
    friend struct nlohmann::adl_serializer<AudioTrack>;
    AudioTrack() = default;
};

// Keys are the field names. "title", "language", "codec" and "channels" only when present;
// every other key is required. The display text and the flags are read as stored.
NLOHMANN_JSON_NAMESPACE_BEGIN
template <> struct adl_serializer<AudioTrack> {
    static void to_json(json& j, const AudioTrack& value);
    static AudioTrack from_json(const json& j);
};
NLOHMANN_JSON_NAMESPACE_END
