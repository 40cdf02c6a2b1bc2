// A page read in one pass must give what mapping each entry of the parsed answer gives, odd
// values and hostile shapes included.
#include "ArdoFileProvider/MediaServer/PlexAnswer.h"
#include "ArdoFileProvider/MediaServer/PlexMetadataPage.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/URLComponents.h"
#include "tests/support/HostileJSON.h"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;

namespace {

MediaServerPlexContext context() {
    return {*URL::string("http://127.0.0.1:32400/"), "plex tok", 1920, 1080};
}

// The answer as the client read it before: the parsed answer's entries, each mapped.
struct TreeRead {
    // True once the answer is a JSON object, even if it holds no list of entries.
    bool readable = false;
    // Empty when the answer has no Metadata array; an empty array gives a list with no items. The
    // two reads have to agree on this difference too.
    std::optional<std::vector<MediaServerItem>> items;
};

// The reference for the page reader: it builds the whole JSON tree first and then maps entry by
// entry with the same function that the item tests use. It is slower and holds the full tree in
// memory, but its result is simple to follow.
TreeRead treeRead(std::string_view text) {
    TreeRead read;
    json body = JSONSerialization::parsed(text);
    // Covers arrays, numbers, texts and whatever else is not an object, and leaves both members at
    // their defaults.
    if (!body.is_object()) return read;
    read.readable = true;
    auto* list = plexAnswerAt(body, {"MediaContainer", "Metadata"});
    if (!list || !list->is_array()) return read;
    // Creates the list before the loop, so that an array with no usable entries still counts as a
    // list.
    read.items.emplace();
    // Entries that are not objects are passed over before the mapping sees them, and entries that
    // map to nothing leave no gap: the items that remain keep the order of the answer.
    for (const auto& entry : *list)
        if (auto item = entry.is_object() ? mediaServerItemFromPlexMetadata(entry, context()) : std::nullopt)
            read.items->push_back(std::move(*item));
    return read;
}

// Both reads of `text` agree, record by record (the written form holds every member, the
// download links' tokens too).
void expectSameRead(std::string_view text, const std::string& label) {
    SCOPED_TRACE(label);
    const TreeRead tree = treeRead(text);
    const PlexMetadataPage page = PlexMetadataPage::read(text, context());
    // A failed ASSERT leaves this helper only, not the test that called it, so a caller with a
    // loop goes on to its next text.
    ASSERT_EQ(page.readable, tree.readable);
    ASSERT_EQ(page.items.has_value(), tree.items.has_value());
    // By now both reads are known to agree, so when one has no list neither has the other and
    // nothing is left to compare.
    if (!page.items) return;
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(page.items->size(), tree.items->size());
    // Comparing the written JSON covers each member that is written without naming it here, and
    // the entry's index in the message leads to the one that differs. Object members are written
    // in sorted order, so the order in which they were filled does not matter.
    for (size_t i = 0; i < page.items->size(); ++i)
        EXPECT_EQ(json((*page.items)[i]).dump(), json((*tree.items)[i]).dump()) << "entry " << i;
}

// A page as a server sends one, with every member the mapping reads somewhere, and entries
// holding what servers and proxies get wrong.
const char* page = R"({"MediaContainer": {"size": 14, "totalSize": 14, "offset": 0,
  "librarySectionID": 2, "Meta": {"Type": [{"key": "/x", "Filter": [{"a": [1, {"b": []}]}]}]},
  "Metadata": [
  {"ratingKey": "100", "key": "/library/metadata/100", "guid": "plex://movie/1", "type": "movie",
   "title": "Caf\u00e9 \ud83c\udfac \"Noir\"", "originalTitle": "Le Caf\u00e9", "year": 2001,
   "duration": 5999000, "viewOffset": 2999000, "viewCount": 1, "addedAt": 1700000000,
   "updatedAt": 1700000100, "lastViewedAt": 1700000200, "summary": "Line\nbreak\ttab \\ slash \/",
   "tagline": "Tag", "contentRating": "PG", "rating": 7.85, "audienceRating": 7.85,
   "librarySectionID": 3, "librarySectionTitle": "Films", "librarySectionKey": "/library/sections/3",
   "art": "/library/metadata/100/art/1", "thumb": "/library/metadata/100/thumb/caf\u00e9 1?x=1&y#z",
   "Genre": [{"tag": "Drama"}, {}, {"tag": 5}, {"tag": "War"}, "Loose", null],
   "Country": [{"tag": "France"}, {"tag": "Italy", "filter": "country=2"}],
   "Director": [{"id": 9, "tag": "Dee", "tagKey": "k9", "thumb": "/p/9"}],
   "Role": [{"id": 1, "tag": "Ann", "role": "Lead"}, {"tag": "No Id"}, null, 5,
            {"id": 2, "tag": "Bo", "thumb": "file:///etc/hostname"},
            {"id": "3", "tag": "Cy"}, {"id": 4.0, "tag": "Di", "thumb": "https://images.example/di.jpg"}],
   "Marker": [{"type": "intro", "startTimeOffset": 0, "endTimeOffset": 30000},
              {"type": "intro", "startTimeOffset": 0, "endTimeOffset": 45500},
              {"type": "credits", "startTimeOffset": 5000000, "endTimeOffset": 5999000}, "x"],
   "Media": [
     {"id": 11, "videoResolution": "1080", "bitrate": 8500, "container": "mkv", "duration": 5999000,
      "Part": [{"key": "/library/parts/1/2/file.mkv", "file": "/data/Film.mkv", "size": 123456,
                "Stream": [
                  {"id": 21, "streamType": 1, "codec": "h264", "index": 0, "bitrate": 8000, "width": 1920,
                   "height": 1080, "frameRate": 23.976, "colorTrc": "bt709", "colorPrimaries": "bt709",
                   "colorRange": "tv", "colorSpace": "bt709", "chromaSubsampling": "4:2:0",
                   "chromaLocation": "left", "scanType": "progressive", "profile": "high", "level": 41,
                   "bitDepth": 8, "refFrames": 4},
                  {"id": 22, "streamType": 2, "codec": "aac", "index": 1, "channels": 6, "bitrate": 0,
                   "samplingRate": 48000, "audioChannelLayout": "5.1", "languageCode": "eng",
                   "language": "English", "default": true, "forced": false, "title": "Main"},
                  {"id": 23, "streamType": 3, "codec": "srt", "index": 2, "displayTitle": "Embedded"},
                  {"id": 24, "streamType": 3, "codec": "srt", "key": "/library/streams/24",
                   "displayTitle": "English"},
                  {"id": 25, "streamType": 3, "codec": "", "key": "/library/streams/25", "displayTitle": "X"},
                  {"id": 26, "streamType": "3", "codec": "ass", "key": "/library/streams/26",
                   "displayTitle": "Fran\u00e7ais"}]},
               {"key": "/library/parts/9/9/second.mkv"}]},
     {"id": 12, "videoResolution": "4k", "bitrate": 30000, "Part": [5, {"key": "library/parts/3/4/file.mkv"}]},
     {"id": 13, "bitrate": 3000, "Part": [{"key": "", "Stream": []}]},
     {"id": "14", "videoResolution": "sd", "Part": {"key": "/library/parts/5/5/x.mkv"}},
     {"videoResolution": "720", "Part": [{"key": "/../../System/Info", "Stream": {"id": 1}}]},
     7]},
  {"ratingKey": "e1", "type": "episode", "title": "Ep", "grandparentTitle": "Show",
   "parentTitle": "Season 1", "grandparentRatingKey": "g", "parentRatingKey": "p", "index": 3,
   "parentIndex": 1, "art": "/art", "thumb": "/thumb", "grandparentThumb": "/gt",
   "duration": 1800000, "viewOffset": 900000},
  {"ratingKey": "s1", "type": "season", "leafCount": 10, "viewedLeafCount": 10, "viewCount": 0,
   "parentTitle": "Show", "parentRatingKey": "g", "index": 1},
  {"key": "/library/sections/1", "type": "show", "index": 1, "childCount": 4, "leafCount": 10,
   "viewedLeafCount": 9, "Country": [{"tag": "A"}, "B"], "Genre": [{"tag": "G", "count": [1]}]},
  {"ratingKey": "c1", "type": "collection", "childCount": "12", "minYear": "1990", "maxYear": "2001",
   "index": 1, "thumb": "/c/thumb"},
  {"ratingKey": "c2", "type": "collection", "childCount": "+7"},
  {"ratingKey": "pl", "type": "playlist", "leafCount": 3, "viewCount": 2, "thumb": "/t", "art": "/a",
   "composite": "/c", "playlistItemID": 44},
  {"id": 7, "type": "tag", "tagType": 6, "tag": "Ann"},
  {"id": 8, "type": "tag", "tagType": 5, "tag": "Left out"},
  {"key": "/only/a/key"},
  {"ratingKey": "strings", "type": "movie", "year": "2001", "duration": "5400000", "viewOffset": "10",
   "viewCount": "1", "addedAt": "1700000000", "rating": "7.5", "audienceRating": "8",
   "librarySectionID": "3"},
  {"ratingKey": "nulls", "type": null, "title": null, "tag": "Tag name", "thumb": null, "art": null,
   "Media": null, "Genre": null, "Country": null, "Role": [null, {"id": null}], "Marker": null,
   "year": null, "rating": null, "duration": null, "summary": null},
  {"ratingKey": "kinds", "type": "movie", "title": ["not", "text"], "year": 2001.0, "duration": 1e3,
   "viewOffset": 999.5, "addedAt": 18446744073709551615, "updatedAt": -1, "viewCount": -1,
   "rating": 1e300, "audienceRating": -0.0, "Genre": {"tag": "Object"},
   "Country": [{"tag": "A"}, {"tag": "B", "id": 3}], "Media": {"id": 1}, "Role": {"id": 1},
   "Marker": [{"type": "credits", "startTimeOffset": "5"}]},
  {"ratingKey": "repeats", "title": "first", "title": "second", "type": "show", "type": "movie",
   "Genre": [{"tag": "Gone"}], "Genre": [{"tag": "Kept"}], "Country": [{"tag": 5, "tag": "Fixed"}],
   "Media": [{"id": 1}], "Media": 5, "thumb": {"nested": ["x"]}, "thumb": "/kept"},
  {"ratingKey": 5, "id": "x", "title": "no id"},
  5, "text", null, [], [{"ratingKey": "inside an array"}],
  {"ratingKey": "extras", "Extras": {"Metadata": [{"ratingKey": "nested"}]}, "Hub": [[{"a": {}}]]}
]}})";

} // namespace

// Agreement alone could also come from two reads that both give nothing, so after the comparison
// some values of the page are checked against fixed ones.
TEST(PlexPageReading, APageGivesTheItemsOfItsParsedAnswer) {
    expectSameRead(page, "page");

    // The comparison is of a page that maps to something.
    const auto read = PlexMetadataPage::read(page, context());
    ASSERT_TRUE(read.items);
    // A lower bound, so that entries can be added to the page. The bare 5, the text, the null, the
    // two arrays and the entry whose ratingKey is a number give no item.
    ASSERT_GE(read.items->size(), 14u);
    const MediaServerItem& movie = read.items->front();
    EXPECT_EQ(movie.name, "Caf\u00e9 \U0001F3AC \"Noir\"");
    EXPECT_EQ(movie.overview, "Line\nbreak\ttab \\ slash /");
    // Media has six entries; the bare 7 at its end is no media source. The one whose Part is an
    // object instead of a list still counts.
    EXPECT_EQ(movie.mediaSources.size(), 5u);
    EXPECT_EQ(movie.mediaSourceSubtitleURLDict.at("11").size(), 1u); // "streamType": "3" is no subtitle
    // One director and three of the seven entries in Role. The null, the bare 5 and the entry
    // without an id are among those that give nobody.
    EXPECT_EQ(movie.people.size(), 4u);
    // The path needs encoding here: the accented letter becomes its two UTF-8 bytes %C3%A9, the
    // space %20, "&" %26 and "#" %23, while "?" and "=" stay. An unencoded "#" would cut the rest
    // off as a fragment.
    EXPECT_EQ(movie.primaryImage, "http://127.0.0.1:32400/photo/:/transcode?width=540&height=960&minSize=1"
                                  "&upscale=1&X-Plex-Token=plex%20tok&url=/library/metadata/100/thumb/"
                                  "caf%C3%A9%201?x=1%26y%23z");
    // Looked up by id because entries without an item shift the positions after them.
    auto nulls =
        std::find_if(read.items->begin(), read.items->end(), [](const auto& i) { return i.id == "nulls"; });
    ASSERT_NE(nulls, read.items->end());
    // The title is null and not missing, yet it is treated the same way and the name falls back to
    // "tag".
    EXPECT_EQ(nulls->name, "Tag name");
}

TEST(PlexPageReading, EveryEntryOfThePageAloneReadsAsItsMapping) {
    // Each entry as a page of its own, so that a fault in one cannot hide behind another.
    const json parsed = JSONSerialization::parsed(std::string_view(page));
    // The tree is const, so looking up a member that does not exist is undefined rather than
    // giving null. The fixed page has both names; another text would need a check first.
    for (const auto& entry : parsed["MediaContainer"]["Metadata"]) {
        // The entry is written out again from the tree, where a repeated member has already shrunk
        // to one. Repeated names are therefore tested by the whole page and by the table of
        // shapes, not by this loop.
        const std::string text = R"({"MediaContainer":{"Metadata":[)" + entry.dump() + "]}}";
        expectSameRead(text, entry.dump().substr(0, 80));
    }
}

// Three outcomes are told apart: an unreadable answer, a readable one without a list, and a list
// with its count. When a name is repeated the last value wins, even if it is worse: a Metadata of
// 5 after a good list leaves no list, and a second MediaContainer replaces the first entirely
// instead of adding to it.
TEST(PlexPageReading, AnswerShapesFailAndListAsTheParsedAnswerDoes) {
    const std::string inItem = R"({"MediaContainer":{"Metadata":[{"ratingKey":"1","Extras":)";
    // The limit counts levels from the start of the answer. Four levels of wrapping and bound - 4
    // nested ones reach it exactly and are read; bound - 3 goes one over and the whole answer is
    // unreadable. The same limit holds in members the mapping has no use for, such as "Extras" and
    // "Other", so skipping a value must still count its depth.
    const std::size_t bound = JSONSerialization::maximumDepth;
    struct Case {
        std::string text;
        bool readable;
        // Empty means no list at all, while 0 means a list without items.
        std::optional<size_t> items;
    } cases[] = {
        {"", false, {}},
        {"not json", false, {}},
        {"[]", false, {}},
        {"5", false, {}},
        {R"("MediaContainer")", false, {}},
        {"{}", true, {}},
        {R"({"MediaContainer":5})", true, {}},
        {R"({"MediaContainer":[{"Metadata":[]}]})", true, {}},
        {R"({"MediaContainer":{"Metadata":{}}})", true, {}},
        {R"({"MediaContainer":{"Metadata":null}})", true, {}},
        {R"({"MediaContainer":{"Metadata":[]}})", true, 0},
        {R"({"MediaContainer":{"Metadata":[{"ratingKey":"1"}],"Metadata":5}})", true, {}},
        {R"({"MediaContainer":{"Metadata":5,"Metadata":[{"ratingKey":"1"}]}})", true, 1},
        {R"({"MediaContainer":{"Metadata":[{"ratingKey":"1"}]},"MediaContainer":{"size":0}})", true, {}},
        {R"({"MediaContainer":{"size":0},"MediaContainer":{"Metadata":[{"ratingKey":"1"},{"ratingKey":"2"}]}})",
         true, 2},
        {R"({"Metadata":[{"ratingKey":"1"}]})", true, {}},
        {R"({"MediaContainer":{"Metadata":[{"ratingKey":"1"}]}} trailing)", false, {}},
        {R"({"MediaContainer":{"Metadata":[{"ratingKey":"1"}]})", false, {}},
        {R"({"MediaContainer":{"Metadata":[{"ratingKey":"1",}]}})", false, {}},
        {"{\"MediaContainer\":{\"Metadata\":[{\"ratingKey\":\"\xff\"}]}}", false, {}},
        {R"({"MediaContainer":{"Metadata":[{"ratingKey":"\ud800"}]}})", false, {}},
        {R"({"MediaContainer":{"Metadata":[{"ratingKey":"\u0000a"}]}})", true, 1},
        // Four levels (answer, container, list, entry) around the nested value.
        {withDeeplyNestedValue(inItem, bound - 4, "}]}}"), true, 1},
        {withDeeplyNestedValue(inItem, bound - 3, "}]}}"), false, {}},
        {withDeeplyNestedValue(inItem, 100'000, "}]}}"), false, {}},
        {withDeeplyNestedValue(R"({"Other":)", 100'000, "}"), false, {}},
        {withDeeplyNestedValue(R"({"MediaContainer":{"Metadata":[{"ratingKey":"1","Media":)", bound - 4,
                               "}]}}"),
         true, 1},
    };
    for (const auto& c : cases) {
        // Cut short because some texts nest 100 000 levels deep and would flood the test's output.
        const std::string label = c.text.substr(0, 100);
        SCOPED_TRACE(label);
        const auto read = PlexMetadataPage::read(c.text, context());
        EXPECT_EQ(read.readable, c.readable);
        // Stops before the count is read from an expectation that has none.
        ASSERT_EQ(read.items.has_value(), c.items.has_value());
        if (read.items) EXPECT_EQ(read.items->size(), *c.items);
        // The fixed values above catch a fault that both reads share; this comparison then catches
        // any difference in the items themselves, which the table does not spell out.
        expectSameRead(c.text, label);
    }
}

// Odd entries have a genre and a year and even ones have neither, so a record that is reused
// without being cleared shows up as an even entry with the values of the odd one before it.
TEST(PlexPageReading, AWidePageReadsEveryEntry) {
    // 20 000 entries of one shape: the records are reused, not rebuilt from the last entry.
    std::string text = R"({"MediaContainer":{"Metadata":[)";
    for (int i = 0; i < 20'000; ++i) {
        if (i) text += ",";
        // Entry 0 becomes {"ratingKey":"0","title":"T0"}, and entry 1 goes on after its title with
        // the genre and the year.
        text += R"({"ratingKey":")" + std::to_string(i) + R"(","title":"T)" + std::to_string(i) + R"(")" +
                (i % 2 ? R"(,"Genre":[{"tag":"G"}],"year":1999})" : "}");
    }
    text += "]}}";
    const auto read = PlexMetadataPage::read(text, context());
    ASSERT_TRUE(read.items);
    ASSERT_EQ(read.items->size(), 20'000u);
    // Both ends of the page, with an even and an odd entry at each. Entry 19 998 is the telling
    // one: it follows 19 997, which has a genre and a year.
    for (int i : {0, 1, 19'998, 19'999}) {
        const auto& item = (*read.items)[i];
        EXPECT_EQ(item.id, std::to_string(i));
        EXPECT_EQ(item.name, "T" + std::to_string(i));
        // An even entry must have an empty list of genres, and below no year at all, rather than
        // what its predecessor left behind.
        EXPECT_EQ(item.genres, i % 2 ? std::vector<std::string>{"G"} : std::vector<std::string>{});
        EXPECT_EQ(item.productionYear, i % 2 ? std::optional<int64_t>(1999) : std::nullopt);
    }
}

TEST(PlexPageReading, ALongListMakesRoomOnlyForWhatItHolds) {
    // Room for the entries is made from the list's count: a server's count of empty entries
    // must not buy it memory for as many items (some 2 KB each).
    for (const char* entry : {"{}", "5", R"({"title":"no id"})"}) {
        // The three kinds of entry fail at different points: an object without members, a value
        // that is no object, and an object that has a title but lacks an id.
        SCOPED_TRACE(entry);
        std::string text = R"({"MediaContainer":{"Metadata":[)";
        for (int i = 0; i < 300'000; ++i) {
            if (i) text += ",";
            text += entry;
        }
        // One good entry at the very end shows that the long run of useless ones is read through
        // and not given up on.
        text += R"(,{"ratingKey":"last"}]}})";
        const auto read = PlexMetadataPage::read(text, context());
        ASSERT_TRUE(read.items);
        ASSERT_EQ(read.items->size(), 1u);
        EXPECT_EQ(read.items->front().id, "last");
        // Capacity is measured because the size is 1 however much was reserved. The limit is 1
        // MiB, room for about 500 items of 2 KB, whereas room for all 300 001 entries would take
        // some 600 MB.
        EXPECT_LE(read.items->capacity() * sizeof(MediaServerItem), std::size_t(1) << 20);
    }
}

TEST(PlexPageReading, PictureLinksAreThoseTheAddressBuilderMakes) {
    // The links are joined from parts taken apart once; each must be the address the URL
    // builder gives for the same values.
    auto built = [](const MediaServerPlexContext& c, const std::string& path, int64_t w,
                    int64_t h) -> std::optional<std::string> {
        auto parts =
            URLComponents::string(c.baseURL.appendingPathComponent("photo/:/transcode").absoluteString());
        if (!parts) return std::nullopt;
        // The links are compared as text, so the order of these items matters as much as their
        // values.
        parts->setQueryItems(std::vector<URLQueryItem>{{"width", std::to_string(w)},
                                                       {"height", std::to_string(h)},
                                                       {"minSize", "1"},
                                                       {"upscale", "1"},
                                                       {"X-Plex-Token", c.token},
                                                       {"url", path}});
        auto url = parts->url();
        // An address that cannot be built gives no value, and the link under test must then have
        // none either.
        return url ? std::optional(url->absoluteString()) : std::nullopt;
    };
    // Besides the plain server these cover a base with a port and a path prefix, a token full of
    // characters that have a meaning in a query, an IPv6 host with an empty token, and a base with
    // user details and a fragment, which must end up where the builder puts them.
    const MediaServerPlexContext contexts[] = {
        context(),
        {*URL::string("https://plex.example:443/prefix/path/"), "a+b&c=d#e%f g\xc3\xa9", 640, 360},
        {*URL::string("http://[::1]:32400/"), "", 1, 1},
        {*URL::string("http://user:pw@host/base/#frag"), "t", 2, 2},
    };
    // Includes text beyond ASCII, bytes that are not valid UTF-8, a lone percent sign, an empty
    // path and a complete address with a query of its own, whose "&" must not be taken for the
    // link's.
    const std::string paths[] = {"/library/metadata/1/thumb/2",
                                 "/lib/a b&c=d?e",
                                 "caf\xc3\xa9",
                                 "\xff\xfe%",
                                 "+#[]{}|^`\"<>\\",
                                 "",
                                 "http://images.example/x.jpg?size=2&k=v"};
    // Four contexts, seven paths and two sizes make 56 comparisons. The size -1 by 0 makes no
    // sense as a picture, but it shows that the numbers are written just as the builder writes
    // them, sign included.
    for (const auto& c : contexts)
        for (const auto& path : paths)
            for (auto [w, h] : {std::pair<int64_t, int64_t>{540, 960}, {-1, 0}})
                EXPECT_EQ(plexImageLink(c, path, w, h), built(c, path, w, h))
                    << c.baseURL.absoluteString() << " " << path;
}
