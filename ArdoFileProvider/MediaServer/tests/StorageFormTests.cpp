/*
 * Checks that media server items can be stored without their access token and made usable again.
 * An item is read from server JSON, so its links carry the token; the storage form strips it and
 * restoring puts it back, in the Emby test after a trip through JSON text. That test opens the
 * links against a local server that refuses requests without the token, which shows the effect and
 * not just the text. The Plex test compares query items before and after, and the last test covers
 * the link function by itself.
 */
#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerItemStorage.h"
#include "ArdoFileProvider/MediaServer/MediaServerPlexMapping.h"
#include "ArdoFileProvider/Web/tests/Await.h"
#include "Platform/Foundation/JSONCoding.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/HttpFake.h"

#include "Platform/Foundation/URLComponents.h"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;

namespace {

// Must not occur in the other data of the Emby test, since searching the written text for it is
// how a leftover token is found.
const std::string token = "secret-tok";

// The media server's two link routes: they answer only with the token, as the servers do.
HttpFake::Handler tokenGuarded(const std::string& body) {
    // The body is captured by value because the handler outlives this call. A link opened by
    // statusOf sets no headers, so for it the `api_key` query item decides between 200 and 401.
    return [body](const HttpFake::Request& r) {
        bool withToken =
            r.header("X-Emby-Token") == token || r.query.find("api_key=" + token) != std::string::npos;
        return withToken ? HttpFake::Response::text(body) : HttpFake::Response::withStatus(401);
    };
}

int statusOf(const std::string& link) {
    auto url = URL::string(link);
    // -1 stands for a link that does not parse and for a transfer without a response, -2 for a
    // completion that did not come in time. Neither can be mistaken for an HTTP status.
    if (!url) return -1;
    Await<int> done;
    auto handler = done.handler();
    URLSession::shared()
        ->dataTask(URLRequest(*url),
                   [handler](std::optional<Data>, std::optional<HTTPURLResponse> response,
                             std::optional<NSError>) { handler(response ? response->statusCode : -1); })
        ->resume();
    return done.wait().value_or(-2);
}

// Two items with the same shape give their links in the same order, which lets the Plex test pair
// them by index.
std::vector<std::string> allLinks(const MediaServerItem& item) {
    std::vector<std::string> links;
    for (const auto& source : item.mediaSources)
        if (source.downloadURL) links.push_back(source.downloadURL->absoluteString());
    // A subtitle without a link still adds an entry, as an empty string; absent images and
    // downloads are skipped.
    for (const auto& [id, subtitles] : item.mediaSourceSubtitleURLDict)
        for (const auto& s : subtitles)
            links.push_back(s.url.value_or(""));
    for (const auto* image : {&item.primaryImage, &item.thumbImage, &item.seriesPrimaryImage})
        if (*image) links.push_back(**image);
    links.insert(links.end(), item.backdropImages.begin(), item.backdropImages.end());
    links.insert(links.end(), item.parentBackdropImages.begin(), item.parentBackdropImages.end());
    return links;
}

} // namespace

TEST(MediaServerStorageForm, ACachedEmbySectionHoldsNoTokenAndItsLinksOpenOnlyOnceRestored) {
    HttpFake server;
    server.route("/emby/Items/ep1/Download", tokenGuarded("video bytes"));
    server.route("/emby/Videos/ep1/src1/Subtitles/2/Stream.srt",
                 tokenGuarded("1\n00:00:01,000 --> 00:00:02,000\nHi\n"));

    // The token stands here twice, as `X-Emby-Token` and `api_key`, and both must go from the
    // stored links.
    MediaServerEmbyContext context{*URL::string(server.url("/emby/")),
                                   {{"X-Emby-Client", "Lumora"}, {"X-Emby-Token", token}, {"api_key", token}},
                                   false};
    auto item = mediaServerItemFromEmbyJSON(json::parse(R"({
      "Id": "ep1", "Name": "Pilot", "Type": "Episode", "MediaType": "Video", "CanDownload": true,
      "ImageTags": {"Primary": "p"},
      "MediaSources": [{"Id": "src1", "MediaStreams": [
        {"Type": "Subtitle", "Codec": "srt", "Index": 2, "IsExternal": true, "Path": "/m/ep1.en.srt"}]}]})"),
                                            context);
    ASSERT_TRUE(item);
    const std::string download = item->mediaSources[0].downloadURL->absoluteString();
    const std::string subtitle = *item->mediaSourceSubtitleURLDict.at("src1")[0].url;
    // The starting point: with 200 here, the 401 later points to the removed token and not to a
    // wrong path.
    EXPECT_EQ(statusOf(download), 200) << "in memory the links open as they are";
    EXPECT_EQ(statusOf(subtitle), 200);

    // The section as the home cache writes it: no token anywhere in the text.
    std::vector<MediaServerItem> section = {mediaServerItemStorageForm(*item)};
    auto written = JSONCoding::encode(section);
    ASSERT_TRUE(written);
    const std::string text = written->dump();
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    EXPECT_NE(text.find("X-Emby-Client=Lumora"), std::string::npos) << "the other identity items stay";

    // Read back from the text, not from the item in memory, so the rest works on what was actually
    // written.
    auto readBack = JSONCoding::decode<std::vector<MediaServerItem>>(std::string_view(text));
    ASSERT_TRUE(readBack);
    ASSERT_EQ(readBack->size(), 1u);
    const MediaServerItem& cached = (*readBack)[0];
    EXPECT_EQ(statusOf(cached.mediaSources[0].downloadURL->absoluteString()), 401);
    EXPECT_EQ(statusOf(*cached.mediaSourceSubtitleURLDict.at("src1")[0].url), 401);

    MediaServerItem restored = mediaServerItemRestoringToken(cached, token, MediaServerTokenStyle::Emby);
    EXPECT_EQ(statusOf(restored.mediaSources[0].downloadURL->absoluteString()), 200);
    EXPECT_EQ(statusOf(*restored.mediaSourceSubtitleURLDict.at("src1")[0].url), 200);
    // Restoring adds the token without losing the query items that were there.
    EXPECT_NE(restored.mediaSources[0].downloadURL->absoluteString().find("mediaSourceId=src1"),
              std::string::npos);
    EXPECT_EQ(restored.primaryImage, item->primaryImage) << "Emby images carry no token and get none";
}

TEST(MediaServerStorageForm, PlexLinksLoseAndRegainTheirToken) {
    MediaServerPlexContext context{*URL::string("http://127.0.0.1:32400/"), token, 1920, 1080};
    auto item = mediaServerItemFromPlexMetadata(json::parse(R"({
      "ratingKey": "e", "type": "episode", "art": "/a", "thumb": "/t", "grandparentThumb": "/g",
      "Media": [{"id": 1, "Part": [{"key": "/library/parts/1/file.mkv", "Stream": [
        {"streamType": 3, "codec": "srt", "key": "/library/streams/9", "displayTitle": "English"}]}]}]})"),
                                                context);
    ASSERT_TRUE(item);
    auto stored = mediaServerItemStorageForm(*item);
    for (const auto& link : allLinks(stored))
        EXPECT_EQ(link.find("X-Plex-Token"), std::string::npos) << link;
    EXPECT_NE(stored.primaryImage->find("url=/t"), std::string::npos) << "the image path stays";

    auto restored = mediaServerItemRestoringToken(stored, token, MediaServerTokenStyle::Plex);
    auto original = allLinks(*item);
    auto back = allLinks(restored);
    ASSERT_EQ(back.size(), original.size());
    for (size_t i = 0; i < back.size(); ++i) {
        // Restoring may put the token at another place in the query, so both lists are sorted by
        // name first. A link without a query counts as an empty list.
        auto expected =
            URLComponents(*URL::string(original[i])).queryItems().value_or(std::vector<URLQueryItem>{});
        auto actual = URLComponents(*URL::string(back[i])).queryItems().value_or(std::vector<URLQueryItem>{});
        std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.name < b.name; });
        std::sort(actual.begin(), actual.end(), [](auto& a, auto& b) { return a.name < b.name; });
        EXPECT_EQ(actual, expected) << back[i];
    }
}

TEST(MediaServerStorageForm, OnlyTheTokenItemsAreDropped) {
    // Both token items go from the middle of the query and `a%20b` keeps its escape.
    EXPECT_EQ(mediaServerLinkWithoutToken(
                  "http://h/Items/1/Download?X-Emby-Client=L&X-Emby-Token=t&api_key=t&mediaSourceId=a%20b"),
              "http://h/Items/1/Download?X-Emby-Client=L&mediaSourceId=a%20b");
    // With no item left, the question mark goes too.
    EXPECT_EQ(mediaServerLinkWithoutToken("http://h/p?X-Plex-Token=t"), "http://h/p");
    EXPECT_EQ(mediaServerLinkWithoutToken("http://h/p?tag=x"), "http://h/p?tag=x");
    EXPECT_EQ(mediaServerLinkWithoutToken("not a link"), "not a link");
}
