// 115 and 123 links played by the player core: the real layer and engine (FFmpeg over TLS,
// checked against the fake's certificate authority) read the fakes' links with byte ranges and
// play to the end; the 115 link opens only with the app's agent, which the player sends as the
// app does, in its request headers.

#include "ArdoFileProvider/Drives/tests/Drive115Fixture.h"
#include "ArdoFileProvider/Drives/tests/Drive123Fixture.h"

#include "ArdoFileProvider/Drives/tests/PlayerCoreRun.h"

#include <algorithm>

using namespace player_core_run;

TEST_F(Drive115, ThePickCodesLinkPlaysInThePlayerCoreWithTheAppsAgent) {
    auto media = fileBytes(MediaFixtures::h264AacMkv());
    ASSERT_GT(media.size(), 1000u);
    auto movie = api->addFile("clip.mkv", "0", media);
    auto got = link(Drive115FakeAPI::pickCode(movie));
    ASSERT_TRUE(got.link);
    playToTheEnd(*got.link, "User-Agent: " + Drive115FileProvider::userAgent() + "\r\n");
    auto reads = fake->requests(std::string(Drive115FakeAPI::mediaPath) + movie);
    ASSERT_FALSE(reads.empty());
    for (const auto& read : reads) {
        EXPECT_EQ(read.header("User-Agent"), Drive115FileProvider::userAgent());
        EXPECT_EQ(read.header("Authorization"), "") << "the link is the credential";
    }
}

TEST_F(Drive123, TheDownloadLinkPlaysInThePlayerCoreWithRanges) {
    auto media = fileBytes(MediaFixtures::h264AacMkv());
    ASSERT_GT(media.size(), 1000u);
    auto movie = api->addFile("clip.mkv", 0, media);
    Calls<std::optional<URL>, std::shared_ptr<FileObject>, std::optional<Date>, std::optional<NSError>>
        linked;
    provider->getDownloadInfo(id(movie), linked.handler());
    auto [link, file, expiry, error] = linked.wait();
    ASSERT_TRUE(link);
    EXPECT_TRUE(expiry);
    playToTheEnd(*link, std::nullopt);
    auto reads = fake->requests(std::string(Drive123FakeAPI::downloadPath) + id(movie));
    ASSERT_FALSE(reads.empty());
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(),
                            [](const auto& r) { return r.header("Range").rfind("bytes=", 0) == 0; }));
}
