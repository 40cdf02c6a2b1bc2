// The small player records: a scanned file's facts, the picture shapes' aspect texts (with and
// without an external display), and the remembered subtitle's keyed form.
#include "Corvane_iOS/Model/LastLoadSubtitle.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Model/ScannedFileRecords.h"
#include "Corvane_iOS/Model/VideoAspectRatio.h"
#include "Corvane_iOS/Model/VideoMetaData.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UIKit/UIScreen.h"

#include <gtest/gtest.h>

namespace {

VideoFileObject snapshot(const std::string& name, std::optional<int64_t> width,
                         std::optional<int64_t> height) {
    VideoFileObject file;
    file.isLocalFile = true;
    file.name = name;
    file.path = "/Movies/" + name;
    file.fileSize = 4096;
    file.videoDuration = 95.5;
    file.videoWidth = width;
    file.videoHeight = height;
    return file;
}

TEST(PlayerRecords, AScannedFilesFacts) {
    const auto local = URL::fileURLWithPath("/home/u/Documents/Movies/Movie.2020.mkv", false);
    VideoMetaData withURL(snapshot("Movie.2020.mkv", 1920, 1080), local);
    EXPECT_EQ(withURL.path, "/home/u/Documents/Movies/Movie.2020.mkv");
    EXPECT_EQ(withURL.name, "Movie.2020");
    EXPECT_EQ(withURL.ext, "mkv");
    EXPECT_EQ(withURL.duration, 95.5);
    EXPECT_EQ(withURL.fileSize, 4096);
    EXPECT_EQ(withURL.videoResolution, (std::pair<double, double>(1920, 1080)));
    EXPECT_FALSE(withURL.hasFFmpegInfo || withURL.isHDRVideo || withURL.isVertical);

    EXPECT_EQ(VideoMetaData(snapshot("Movie.2020.mkv", 1920, 1080), std::nullopt).path,
              "/Movies/Movie.2020.mkv");
    auto remote = snapshot("clip.mp4", 1, 1);
    remote.isLocalFile = false;
    EXPECT_EQ(VideoMetaData(remote, local).path, "/Movies/clip.mp4");

    struct Case {
        const char* name;
        std::optional<int64_t> width, height;
        const char* base;
        const char* ext;
        bool sized;
    } cases[] = {
        {"README", 1920, std::nullopt, "README", "", false},
        {"a.b.avi", 0, 1080, "a.b", "avi", false},
        {".hidden", 640, 480, ".hidden", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoMetaData facts(snapshot(c.name, c.width, c.height), std::nullopt);
        EXPECT_EQ(facts.name, c.base);
        EXPECT_EQ(facts.ext, c.ext);
        EXPECT_EQ(facts.videoResolution.has_value(), c.sized);
    }
}

TEST(PlayerRecords, AspectTextsAndTheStretchOfTheScreenShownOn) {
    EXPECT_EQ(ratioText(VideoAspectRatio::ratio_default), "-1");
    EXPECT_EQ(ratioText(VideoAspectRatio::ratio_filling), "-1");
    EXPECT_EQ(ratioText(VideoAspectRatio::ratio_16_9), "16:9");
    EXPECT_EQ(ratioText(VideoAspectRatio::ratio_4_3), "4:3");
    EXPECT_EQ(ratioText(VideoAspectRatio::ratio_1_1), "1:1");
    EXPECT_FALSE(VideoAspectRatioFromRawValue(6));
    EXPECT_EQ(VideoAspectRatioFromRawValue(1), VideoAspectRatio::ratio_stretch);
    EXPECT_EQ(allVideoAspectRatios().size(), 6u);

    UIScreen::main()->setBounds({390, 844});
    EXPECT_EQ(ratioText(VideoAspectRatio::ratio_stretch), "39:84");
    auto external = UIScreen::attach({1920, 1080});
    EXPECT_EQ(ratioText(VideoAspectRatio::ratio_stretch), "192:108");
    UIScreen::detach(external);
    EXPECT_EQ(ratioText(VideoAspectRatio::ratio_stretch), "39:84");
    UIScreen::detach(UIScreen::main()); // the device's own screen cannot go
    EXPECT_EQ(UIScreen::screens().size(), 1u);
}

TEST(PlayerRecords, ARememberedSubtitlesKeys) {
    auto embedded = ModelJSON::encode(LastLoadSubtitle{std::nullopt, 2, false, false});
    ASSERT_TRUE(embedded.ok());
    EXPECT_EQ(*embedded, R"({"internalId":2,"isExternal":false,"isOnline":false})");
    auto file =
        ModelJSON::decode<LastLoadSubtitle>(R"({"isExternal":true,"isOnline":false,"url":"Subs/a.srt"})");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->url, std::optional<std::string>("Subs/a.srt"));
    EXPECT_FALSE(file->internalId);
    EXPECT_FALSE(ModelJSON::decode<LastLoadSubtitle>(R"({"isExternal":true,"url":"a.srt"})").ok());
}

} // namespace
