/*
 * Checks the properties and thumbnails that the provider takes from a video and from a picture.
 * The media come from MediaFixtures with known sizes, length and codecs, and are copied into the
 * test folder so that the provider can reach them by its own paths. Each test first awaits the
 * properties and then a thumbnail, with text files serving as the unsupported case.
 */
#include "LocalTestSupport.h"

#include "ArdoFileProvider/Local/LocalMediaInfo.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/MediaFixtures.h"

TEST_F(LocalFolderTest, PropertiesAndThumbnailOfAVideo) {
    FixtureSpec fixture;
    fixture.name = "provider-thumb";
    fixture.width = 320;
    fixture.height = 240;
    fixture.duration = 3.0;
    fixture.audio = {AudioTrackSpec("aac", "stereo")};
    std::filesystem::copy_file(MediaFixtures::path(fixture), root + "/clip.mkv");
    writeFile("/notes.txt", "text");

    EXPECT_TRUE(provider->propertiesOfFileSupported("/clip.mkv"));
    EXPECT_FALSE(provider->propertiesOfFileSupported("/notes.txt"));
    auto info = awaitValue<
        std::tuple<std::map<std::string, ResourceValue>, std::vector<std::string>, std::optional<NSError>>>(
        [&](auto done) {
            provider->propertiesOfFile("/clip.mkv", [done](auto props, auto keys, auto error) {
                done({props, keys, error});
            });
        });
    auto& [props, keys, error] = info;
    ASSERT_FALSE(error);
    // Values are held as variants, and std::get throws if the stored type is another one. The
    // texts are made for display: 3.0 seconds become "0:03". The channel count stays an int, with
    // 2 for stereo.
    EXPECT_EQ(std::get<std::string>(props.at("Duration")), "0:03");
    EXPECT_EQ(std::get<std::string>(props.at("Dimensions")), "320 \u00d7 240");
    EXPECT_EQ(std::get<std::string>(props.at("Video Codec")), "h264");
    EXPECT_EQ(std::get<std::string>(props.at("Audio Codec")), "aac");
    EXPECT_EQ(std::get<int>(props.at("Audio Channels")), 2);
    // The separate key list carries the order for display. The map sorts by name and would put
    // "Audio Channels" ahead of "Duration". Equal sizes show that no property is missing from the
    // list.
    EXPECT_EQ(keys.front(), "Duration");
    EXPECT_EQ(keys.size(), props.size());

    auto thumb = awaitValue<std::pair<std::shared_ptr<UIImage>, std::optional<NSError>>>([&](auto done) {
        provider->thumbnailOfFile("/clip.mkv", CGSize{64, 64}, [done](auto image, auto e) {
            done({image, e});
        });
    });
    ASSERT_TRUE(thumb.first) << (thumb.second ? thumb.second->localizedDescription() : "");
    // 4:3 fitted into 64×64.
    EXPECT_EQ(thumb.first->pixelWidth(), 64);
    EXPECT_EQ(thumb.first->pixelHeight(), 48);

    // A file without a picture gives no image but an error. This overload takes no size.
    auto bad = awaitValue<std::pair<std::shared_ptr<UIImage>, std::optional<NSError>>>([&](auto done) {
        provider->thumbnailOfFile("/notes.txt", [done](auto image, auto e) { done({image, e}); });
    });
    EXPECT_FALSE(bad.first);
    EXPECT_TRUE(bad.second);
}

TEST_F(LocalFolderTest, PropertiesAndThumbnailOfAPicture) {
    // A single frame of ffmpeg's test pattern, 200 by 100 pixels, serves as the picture.
    std::string png = MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i", "testsrc2=size=200x100:rate=1", "-frames:v", "1"}, "png", "provider-picture");
    std::filesystem::copy_file(png, root + "/poster.png");
    auto info =
        awaitValue<std::pair<std::map<std::string, ResourceValue>, std::optional<NSError>>>([&](auto done) {
            provider->propertiesOfFile("/poster.png", [done](auto props, auto, auto error) {
                done({props, error});
            });
        });
    ASSERT_FALSE(info.second);
    EXPECT_EQ(std::get<std::string>(info.first.at("Dimensions")), "200 \u00d7 100");
    // A picture has no duration entry at all, not even an empty one.
    EXPECT_FALSE(info.first.count("Duration"));
    auto thumb = awaitValue<std::pair<std::shared_ptr<UIImage>, std::optional<NSError>>>([&](auto done) {
        provider->thumbnailOfFile("/poster.png", CGSize{50, 50}, [done](auto image, auto e) {
            done({image, e});
        });
    });
    ASSERT_TRUE(thumb.first);
    // Fitting 200×100 into 50×50 scales both sides by 50/200, so the height becomes 100/4 = 25.
    EXPECT_EQ(thumb.first->pixelWidth(), 50);
    EXPECT_EQ(thumb.first->pixelHeight(), 25);
}
