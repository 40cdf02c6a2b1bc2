/*
 * Feeds small JSON lists to the Emby and Plex list readers and checks which entries they keep,
 * skip or reject. Item lists are read with a mapping function that turns one JSON object into an
 * item, and the results are compared as id sequences, so order counts. Tag lists, the subtitle
 * filter and date parsing are tested on their own.
 */
#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

MediaServerItemMapping embyMapping() {
    MediaServerEmbyContext context{*URL::string("http://127.0.0.1/emby/"), {}, false};
    // The lambda holds its own copy of the context, so the mapping stays valid after this function
    // returns.
    return [context](const json& o) { return mediaServerItemFromEmbyJSON(o, context); };
}

std::vector<std::string> ids(const std::vector<MediaServerItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.id);
    return out;
}

} // namespace

TEST(MediaServerListReaders, ItemListsKeepOrderAndSkipEntriesWithoutId) {
    std::vector<std::pair<ProviderLogLevel, std::string>> lines;
    // The hook writes to the local vector by reference, so it has to be removed before the test
    // can end. The reset therefore comes before the ASSERT below, which may return early.
    setProviderLogHook(
        [&](ProviderLogLevel level, std::string_view text, bool) { lines.emplace_back(level, text); });
    json list = json::parse(R"([{"Id":"b"},{"Name":"Private Title"},{"Id":"a"},7,{"Id":"c"}])");
    EXPECT_EQ(ids(readMediaServerItems(list, embyMapping())), (std::vector<std::string>{"b", "a", "c"}));
    setProviderLogHook({});
    // Two entries are dropped, the one without an Id and the number 7, yet only one line is logged
    // for the list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, ProviderLogLevel::debug);
    EXPECT_EQ(lines[0].second.find("Private Title"), std::string::npos) << "no server data in the line";
    EXPECT_TRUE(readMediaServerItems(json::array(), embyMapping()).empty());
    EXPECT_TRUE(readMediaServerItems(json::object(), embyMapping()).empty());
}

TEST(MediaServerListReaders, GroupedListsSkipAbsentGroups) {
    MediaServerPlexContext context{*URL::string("http://127.0.0.1:32400/"), "t", 200, 200};
    MediaServerItemMapping plex = [context](const json& o) {
        return mediaServerItemFromPlexMetadata(o, context);
    };
    json first = json::parse(R"([{"ratingKey":"1"},{"ratingKey":"2"}])");
    json third = json::parse(R"([{"ratingKey":"3"}])");
    json notAList = json::object();
    // A null pointer and a value that is not an array both count as an absent group; the remaining
    // groups are joined in order.
    EXPECT_EQ(ids(readGroupedMediaServerItems({&first, nullptr, &notAList, &third}, plex)),
              (std::vector<std::string>{"1", "2", "3"}));
}

TEST(MediaServerListReaders, PlexTagVariants) {
    json anyValue = json::parse(R"([{"tag":"A"},{},{"tag":3},{"tag":"D","id":4}])");
    EXPECT_EQ(readPlexTags(anyValue), (std::vector<std::string>{"A", "D"}));
    EXPECT_FALSE(readPlexTextTags(anyValue)); // an entry holds a number
    EXPECT_EQ(readPlexTextTags(json::parse(R"([{"tag":"A"},{"filter":"x"},{"tag":"C"}])")),
              (std::vector<std::string>{"A", "C"}));
}

TEST(MediaServerListReaders, ExternalSubtitleFilter) {
    auto stream = [](std::optional<MediaServerStreamType> type, std::optional<bool> external,
                     std::optional<int64_t> index) {
        MediaServerMediaStream s;
        s.type = type;
        s.isExternal = external;
        s.index = index;
        return s;
    };
    std::vector<MediaServerMediaStream> streams = {
        stream(MediaServerStreamType::Subtitle, true, 1),
        stream(MediaServerStreamType::Subtitle, false, 2),
        stream(MediaServerStreamType::Subtitle, std::nullopt, 3),
        stream(MediaServerStreamType::Audio, true, 4),
        stream(std::nullopt, true, 5),
        stream(MediaServerStreamType::Subtitle, true, std::nullopt), // kept: the caller decides
    };
    // Only stream 1 and the one without an index pass: the type has to be Subtitle and isExternal
    // has to be true, so an unknown isExternal counts as not external.
    auto kept = externalSubtitleStreams(streams);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].index, 1);
    EXPECT_FALSE(kept[1].index);
}

// Every date of every item goes through this; the servers send 0 to 7 fraction digits.
TEST(MediaServerListReaders, ServerDatesWithFractions) {
    const double second = 1682936430; // 2023-05-01T10:20:30Z
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"2023-05-01T10:20:30Z", second},
        {"2023-05-01T10:20:30.1Z", second + 0.1},
        {"2023-05-01T10:20:30.123Z", second + 0.123},
        {"2023-05-01T10:20:30.1234567Z", second + 0.123},
        {"2023-05-01T10:20:30.1234567+00:00", second + 0.123},
        {"2023-05-01T12:20:30.5+02:00", second + 0.5},
    };
    for (const auto& c : cases) {
        auto date = readOptionalDate(std::string(c.text));
        ASSERT_TRUE(date) << c.text;
        // The tolerance of just above one millisecond lets digits past the third be dropped or
        // kept: .1234567 may land 0.0004567 s from .123. Offsets are applied, so 12:20:30.5+02:00
        // is 10:20:30.5 UTC.
        EXPECT_NEAR(date->timeIntervalSince1970(), c.expected, 0.0011) << c.text;
    }
    EXPECT_FALSE(readOptionalDate(std::nullopt));
    EXPECT_FALSE(readOptionalDate(std::string("yesterday")));
}
