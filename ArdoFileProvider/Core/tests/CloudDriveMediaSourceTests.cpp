/*
 * Checks the cloud drive media source and subtitle types: how the membership flag follows from
 * link and message, what makes two sources equal, which JSON is written and refused, and how the
 * version label is put together. The sources are built by one helper or decoded from JSON
 * literals, and nothing here touches the network.
 */
#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"

#include <gtest/gtest.h>

namespace {
// Fixes the status, the drive and the last flag, so that a test names just the fields it is about;
// name, width and height are absent unless given.
CloudDriveMediaSource source(std::string id, std::optional<URL> url, std::optional<std::string> description,
                             std::optional<std::string> name = std::nullopt,
                             std::optional<int> w = std::nullopt, std::optional<int> h = std::nullopt) {
    return CloudDriveMediaSource(std::move(id), std::move(url), std::move(name), w, h,
                                 CloudDriveStatus::finished, CloudDriveMediaSourceDrive::baidudrive,
                                 std::move(description), false);
}
} // namespace

// The flag needs both halves: a message with no link sets it, while a link beside the same
// message, or no message at all, leaves it off.
TEST(CloudDriveMediaSource, WithheldWithoutLinkAndWithMessage) {
    EXPECT_TRUE(source("FHD", std::nullopt, "needs membership").isNeedThirdPartyVIP);
    EXPECT_FALSE(source("FHD", URL::string("http://h/a.m3u8"), "needs membership").isNeedThirdPartyVIP);
    EXPECT_FALSE(source("FHD", std::nullopt, std::nullopt).isNeedThirdPartyVIP);
    EXPECT_FALSE(source("FHD", std::nullopt, std::nullopt).isOriginal);
}

// The first pair differs in link and description and is still equal; the second shares its link
// and differs by id.
TEST(CloudDriveMediaSource, EqualById) {
    EXPECT_EQ(source("HD", URL::string("http://a/1"), std::nullopt),
              source("HD", URL::string("http://b/2"), "x"));
    EXPECT_NE(source("HD", URL::string("http://a/1"), std::nullopt),
              source("SD", URL::string("http://a/1"), std::nullopt));
}

TEST(CloudDriveMediaSource, MinimalJSONRoundTrip) {
    auto minimal = source("Original", std::nullopt, std::nullopt);
    auto object = minimal.toJSON();
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.insert(it.key());
    // Absent optionals are left out of the object rather than written as null, so url, name, width
    // and height have no key here.
    EXPECT_EQ(keys, (std::set<std::string>{"id", "status", "drive", "isOriginal", "isNeedThirdPartyVIP",
                                           "needDrive115VIP"}));
    auto back = CloudDriveMediaSource::decode(minimal.encoded());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, minimal);
    // Equality goes by id, so it says nothing about the link, which is checked by itself.
    EXPECT_FALSE(back->url);

    auto full = source("HD", URL::string("http://h/v.m3u8?x=1"), std::nullopt, "HD", 1280, 720);
    full.isOriginal = true;
    auto decoded = CloudDriveMediaSource::fromJSON(full.toJSON());
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->url->absoluteString(), "http://h/v.m3u8?x=1");
    EXPECT_EQ(decoded->width, 1280);
    EXPECT_TRUE(decoded->isOriginal);
}

TEST(CloudDriveMediaSource, DecodingFailures) {
    // Each text has one defect, in order: unknown status, unknown drive, missing isOriginal, a
    // flag that is a string, a width that is a string, a url that does not parse, and an array in
    // place of the object.
    const char* bad[] = {
        R"({"id":"a","status":"pending","drive":"aliyun","isOriginal":false,"isNeedThirdPartyVIP":false,"needDrive115VIP":false})",
        R"({"id":"a","status":"finished","drive":"dropbox","isOriginal":false,"isNeedThirdPartyVIP":false,"needDrive115VIP":false})",
        R"({"id":"a","status":"finished","drive":"aliyun","isNeedThirdPartyVIP":false,"needDrive115VIP":false})",
        R"({"id":"a","status":"finished","drive":"aliyun","isOriginal":"no","isNeedThirdPartyVIP":false,"needDrive115VIP":false})",
        R"({"id":"a","status":"finished","drive":"aliyun","isOriginal":false,"isNeedThirdPartyVIP":false,"needDrive115VIP":false,"width":"wide"})",
        R"({"id":"a","status":"finished","drive":"aliyun","isOriginal":false,"isNeedThirdPartyVIP":false,"needDrive115VIP":false,"url":"not a url"})",
        R"([])",
    };
    for (const char* text : bad)
        EXPECT_FALSE(CloudDriveMediaSource::decode(Data(std::string_view(text))).ok()) << text;
    // The optional keys are absent and "extra" is unknown; neither stops the decoding.
    const char* good =
        R"({"id":"a","status":"running","drive":"drive115","isOriginal":false,"isNeedThirdPartyVIP":true,"needDrive115VIP":true,"extra":1})";
    auto decoded = CloudDriveMediaSource::decode(Data(std::string_view(good)));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->status, CloudDriveStatus::running);
    EXPECT_TRUE(decoded->needDrive115VIP);
}

// The number in the label is the height: 1280 by 720 gives "720P", after the name and a space if
// there is a name. With a name and no height the space stays, giving "HD ". The id does not stand
// in for a missing name, so the label is then empty and versionName() gives "NA".
TEST(CloudDriveMediaSource, VersionLabel) {
    EXPECT_EQ(source("HD", std::nullopt, std::nullopt, "HD", 1280, 720).versionLabel(), "HD 720P");
    EXPECT_EQ(source("HD", std::nullopt, std::nullopt, std::nullopt, 1280, 720).versionLabel(), "720P");
    EXPECT_EQ(source("HD", std::nullopt, std::nullopt, "HD", 1280).versionLabel(), "HD ");
    EXPECT_EQ(source("HD", std::nullopt, std::nullopt).versionLabel(), "");
    EXPECT_EQ(source("HD", std::nullopt, std::nullopt).versionName(), "NA");
}

TEST(CloudDriveSubtitle, JSON) {
    CloudDriveSubtitle subtitle{*URL::string("http://h/s.vtt"), CloudDriveStatus::finished,
                                std::string("chi")};
    auto back = CloudDriveSubtitle::fromJSON(subtitle.toJSON());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->url, subtitle.url);
    EXPECT_EQ(back->language, "chi");
    // A status alone is not enough to make a subtitle.
    EXPECT_FALSE(CloudDriveSubtitle::fromJSON(nlohmann::json{{"status", "finished"}}).ok());
}
