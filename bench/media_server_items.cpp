// Media-server item records against nlohmann-json alone, in one run, taking turns.
//
// 1. A library page of 1 000 Emby-format items, each with two versions of ten streams, people
//    and chapters, held as JSON text: read as the client reads an answer (under its list bound)
//    and map into records, against nlohmann parsing the same text alone.
// 2. A cached home section of 200 such records: write it in the storage form and read it back,
//    against dumping and parsing the same JSON alone.
// The figures are the median ratios. Aim: 3x or less.

#include "ArdoFileProvider/MediaServer/MediaServerAnswers.h"
#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "Platform/Foundation/JSONCoding.h"
#include "bench/BenchSummary.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The count is odd, so the sorted samples of a figure have one middle value.
constexpr int kRounds = 15;

// Builds stream `i` of a version. `i % 4` picks the kind, so the ten streams that `item` asks for
// come out as three video (0, 4, 8), five audio (1, 2, 5, 6, 9) and two subtitle streams (3, 7).
json stream(int i) {
    const char* kinds[] = {"Video", "Audio", "Audio", "Subtitle"};
    json s{{"Type", kinds[i % 4]}, {"Codec", i % 4 == 3 ? "srt" : "h264"},         {"Index", i},
           {"Language", "eng"},    {"DisplayTitle", "Track " + std::to_string(i)}, {"BitRate", 128000 + i},
           {"IsDefault", i == 0}};
    // Subtitle streams stand for separate files, so they carry a path of their own: stream 3 gets
    // `/media/show/ep.track3.srt`.
    if (i % 4 == 3) {
        s["IsExternal"] = true;
        s["Path"] = "/media/show/ep.track" + std::to_string(i) + ".srt";
    }
    // `update` merges these keys into the object without touching the others. Stream 0 is the one
    // video stream with a picture size, though 4 and 8 are video too, so the mapping also meets
    // video streams that lack one.
    if (i == 0) s.update({{"Width", 1920}, {"Height", 1080}, {"AverageFrameRate", 23.976}});
    return s;
}

// Builds item `n` with ids derived from `n`, so no two items of the page share one. Times are in
// ticks of 100 ns: 26,000,000,000 is 2,600 seconds, which does not fit in 32 bits, hence the `LL`
// suffix.
json item(int n) {
    json sources = json::array();
    for (int v = 0; v < 2; ++v) {
        json streams = json::array();
        for (int i = 0; i < 10; ++i)
            streams.push_back(stream(i));
        sources.push_back({{"Id", "src" + std::to_string(n) + "-" + std::to_string(v)},
                           {"Name", v ? "4K" : "1080p"},
                           {"Container", "mkv"},
                           {"RunTimeTicks", 26'000'000'000LL},
                           {"Bitrate", 8'000'000},
                           {"Path", "/media/show/ep" + std::to_string(n) + ".mkv"},
                           {"MediaStreams", streams}});
    }
    json people = json::array();
    for (int p = 0; p < 6; ++p)
        people.push_back({{"Id", "p" + std::to_string(p)},
                          {"Name", "Person " + std::to_string(p)},
                          {"Role", "Role"},
                          {"Type", p ? "Actor" : "Director"},
                          {"PrimaryImageTag", "tag"}});
    // nlohmann turns a braced list into an object when each element is a pair starting with a
    // string, otherwise into an array. That is why `ImageTags` becomes an object while `{"b1",
    // "b2"}` becomes an array of two strings.
    return {{"Id", "item" + std::to_string(n)},
            {"Name", "Episode " + std::to_string(n)},
            {"Type", "Episode"},
            {"MediaType", "Video"},
            {"CanDownload", true},
            {"RunTimeTicks", 26'000'000'000LL},
            {"SeriesId", "series"},
            {"SeriesName", "Show"},
            {"SeasonId", "season"},
            {"IndexNumber", n},
            {"ParentIndexNumber", 1},
            {"DateCreated", "2023-05-01T10:20:30.1234567Z"},
            {"ImageTags", {{"Primary", "prim"}, {"Thumb", "thumb"}}},
            {"BackdropImageTags", {"b1", "b2"}},
            {"SeriesPrimaryImageTag", "sp"},
            {"Genres", {"Drama", "Crime"}},
            {"UserData",
             {{"Played", false}, {"PlayedPercentage", 12.5}, {"PlaybackPositionTicks", 3'000'000'000LL}}},
            {"Overview", "A plot summary of some length that servers send with every item in a page."},
            {"People", people},
            {"Studios", {{{"Id", 1}, {"Name", "ACME"}}}},
            {"Chapters",
             {{{"MarkerType", "IntroEnd"}, {"StartPositionTicks", 900'000'000}},
              {{"MarkerType", "CreditsStart"}, {"StartPositionTicks", 25'000'000'000LL}}}},
            {"MediaSources", sources}};
}

// Measures wall time on a clock that never runs backwards. The result of `work` is dropped, so a
// caller passes values out through captures; whatever `work` builds locally is also destroyed
// inside the measured time.
template <class F> double timedMs(F&& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    json page{{"Items", json::array()}, {"TotalRecordCount", 1000}};
    for (int n = 0; n < 1000; ++n)
        page["Items"].push_back(item(n));
    // The text is made once, outside the timing, and both sides read these same bytes.
    const std::string pageText = page.dump();
    const Data pageData(pageText);

    MediaServerEmbyContext context{*URL::string("http://127.0.0.1:8096/emby/"),
                                   {{"X-Emby-Client", "Lumora"}, {"X-Emby-Token", "tok"}, {"api_key", "tok"}},
                                   false};
    // Holds `context` by reference, so `context` has to outlive every call of the mapping.
    MediaServerItemMapping mapping = [&](const json& o) { return mediaServerItemFromEmbyJSON(o, context); };

    std::vector<MediaServerItem> section;
    {
        // The parsed document is a temporary that is gone after this statement; what stays is the
        // records in `all`. The next line needs at least 200 of them.
        auto all = readMediaServerItems(json::parse(pageText)["Items"], mapping);
        section.assign(all.begin(), all.begin() + 200);
    }
    // Encoded once, untimed, so the peer's figure covers dumping and parsing alone.
    const json sectionJSON = *JSONCoding::encode(section);

    // `mapped` and `readBack` are overwritten in each round and checked at the end. `sink`
    // collects the sizes of the peers' parses and is printed, which keeps the compiler from
    // treating that work as unused.
    size_t mapped = 0, readBack = 0, sink = 0;
    std::vector<double> mapOurs, mapPeer, cacheOurs, cachePeer;
    // Ours and the peer alternate within a round, so a slow spell of the machine falls on both
    // rather than on one.
    for (int round = 0; round < kRounds; ++round) {
        mapOurs.push_back(timedMs([&] {
            // The bound equals the page's item count, so a full page just fits. If the read fails,
            // `mapped` becomes 0 and the run exits with 1.
            JSONSerialization::ListBound bound{"Items", 1000};
            auto parsed = MediaServerAnswers::read(pageData, bound);
            mapped = parsed ? readMediaServerItems((*parsed)["Items"], mapping).size() : 0;
        }));
        // `size()` on the page counts its top-level keys, so a round adds 2 here.
        mapPeer.push_back(timedMs([&] { sink += json::parse(pageText).size(); }));
        cacheOurs.push_back(timedMs([&] {
            std::vector<MediaServerItem> stored;
            // Reserving first avoids moving records about while the vector grows, which would add
            // to the write time.
            stored.reserve(section.size());
            for (const auto& item : section)
                stored.push_back(mediaServerItemStorageForm(item));
            // `text` has to stay alive through the decode below, which reads it through a
            // `string_view`.
            std::string text = JSONCoding::encode(stored)->dump();
            auto back = JSONCoding::decode<std::vector<MediaServerItem>>(std::string_view(text));
            readBack = back ? back->size() : 0;
        }));
        cachePeer.push_back(timedMs([&] { sink += json::parse(sectionJSON.dump()).size(); }));
    }
    std::printf("mapped %zu items per page, %zu cached records read back (%zu)\n", mapped, readBack,
                sink % 7);
    std::printf("page: map %.2f ms, parse alone %.2f ms; section: write+read %.2f ms, dump+parse %.2f ms\n",
                bench::median(mapOurs), bench::median(mapPeer), bench::median(cacheOurs),
                bench::median(cachePeer));
    bench::summaryRow("media_server_page_1000_map_vs_nlohmann", mapOurs, mapPeer, "ms");
    bench::summaryRow("media_server_section_200_cache_vs_nlohmann", cacheOurs, cachePeer, "ms");
    // The exit status tells whether all 1,000 items were mapped and all 200 records came back in
    // the last round. A slow ratio does not fail the run.
    return mapped == 1000 && readBack == 200 ? 0 : 1;
}
