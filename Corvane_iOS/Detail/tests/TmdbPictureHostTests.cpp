// Episode pictures from TMDB over TLS: the image host while it answers well, the mirror while
// it is marked slow, both names of the loopback nginx told apart by its log; a picture once
// cached is shown again without a request.
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/Detail/MediaDetailEpisodeCell.h"
#include "Corvane_iOS/Detail/MediaDetailTileInterfaceFiles.h"
#include "Corvane_iOS/Home/tests/HomeTileFixture.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UUID.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace hometiles {
namespace {

class TmdbPictureHost : public HomeTileTest {
protected:
    void SetUp() override {
        HomeTileTest::SetUp();
        registerMediaDetailTileInterfaceFiles();
        // The app's own modifier, not the fixture's routes: requests go where the host rule says.
        ImageDownloader::shared().setDefaultRequestModifier(std::make_shared<TMDBRequestModifier>());
        ASSERT_TRUE(URLSessionTrust::trustCertificateAuthorities(Peers::testCertificateAuthority()));
        CXDefaults::set(std::optional<std::string>(Peers::tmdbImageHost()), AppConstants::kTmdbImageHost);
        CXDefaults::set(std::optional<std::string>(Peers::tmdbImageMirrorHost()), AppConstants::kTmdbImageMirrorHost);
        DNSResolver::shared().isTmdbImageAccessSlow = false;
        const std::string local = std::string(std::getenv("LUMORA_HOME")) + "/still.jpg";
        writeJPEG("red", local, "160x90");
        // Names of this test's own: the log keeps the requests of every test before it.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        first = Peers::publishTmdbImage(local, test + "-first.jpg", {"w400"});
        second = Peers::publishTmdbImage(local, test + "-second.jpg", {"w400"});
    }
    void TearDown() override {
        DNSResolver::shared().isTmdbImageAccessSlow = false;
        CXDefaults::set(std::nullopt, AppConstants::kTmdbImageHost);
        CXDefaults::set(std::nullopt, AppConstants::kTmdbImageMirrorHost);
        HomeTileTest::TearDown();
    }

    // Fills a fresh tile with an episode whose still is `path` and waits for its picture.
    std::shared_ptr<MediaDetailEpisodeCell> shown(const std::string& path) {
        auto cell = tile<MediaDetailEpisodeCell>();
        MediaItemTVEpisodeInfo episode;
        episode.episodeNumber = 1;
        episode.stillImage = URL::string(path);
        cell->setEpisodeInfo(episode);
        auto poster = cell->posterImgView.lock();
        EXPECT_TRUE(waitFor([&] { return !poster->hasBoundLoad(); }));
        EXPECT_TRUE(showsColour(poster, kRed)) << path;
        return cell;
    }
    // The log line of a request may land a moment after the answer.
    std::vector<std::string> hostsOf(const std::string& path, size_t atLeast) {
        std::vector<std::string> hosts;
        waitFor([&] {
            hosts = Peers::tmdbImageRequestHosts("w400", path);
            return hosts.size() >= atLeast;
        });
        return hosts;
    }

    std::string first, second;
};

TEST_F(TmdbPictureHost, PicturesComeFromTheHostOrWhileItIsSlowFromTheMirror) {
    const std::string hostName = Peers::tmdbImageHost().substr(0, Peers::tmdbImageHost().find(':'));
    const std::string mirrorName = Peers::tmdbImageMirrorHost().substr(0, Peers::tmdbImageMirrorHost().find(':'));
    ASSERT_NE(hostName, mirrorName);

    shown(first);
    EXPECT_EQ(hostsOf(first, 1), std::vector<std::string>{hostName});

    DNSResolver::shared().isTmdbImageAccessSlow = true;
    shown(second);
    EXPECT_EQ(hostsOf(second, 1), std::vector<std::string>{mirrorName});
    // Both hosts share one cache entry per picture: its key names the image host.
    EXPECT_EQ(tmdbW400ImageResource(*URL::string(second)).cacheKey,
              "https://" + Peers::tmdbImageHost() + "/t/p/w400" + second);
}

TEST_F(TmdbPictureHost, ACachedPictureIsNotFetchedAgain) {
    shown(first);
    ASSERT_EQ(hostsOf(first, 1).size(), 1u);
    // Once from memory, once from the disk cache after the memory is cleared, and once more
    // through the mirror: one request in all.
    shown(first);
    ImageDownloader::shared().clearMemoryCache();
    shown(first);
    DNSResolver::shared().isTmdbImageAccessSlow = true;
    shown(first);
    settle();
    EXPECT_EQ(Peers::tmdbImageRequestHosts("w400", first).size(), 1u);
}

// Peers that run without the https listener: the picture tests fail with the peers' message
// instead of passing or skipping.
TEST(TmdbPictureHostPeers, AMissingListenerFailsWithThePeersMessage) {
    const char* before = std::getenv("LUMORA_PEERS_DIR");
    const std::string saved = before ? before : "";
    const auto dir = std::filesystem::temp_directory_path() / ("peers-without-https-" + UUID().uuidString());
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "peers.env") << "LUMORA_NGINX_URL=http://127.0.0.1:9\n";
    setenv("LUMORA_PEERS_DIR", dir.c_str(), 1);
    std::string message;
    try {
        Peers::tmdbImageHost();
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    if (before) setenv("LUMORA_PEERS_DIR", saved.c_str(), 1);
    else unsetenv("LUMORA_PEERS_DIR");
    std::filesystem::remove_all(dir);
    EXPECT_NE(message.find("scripts/peers start"), std::string::npos) << message;
    EXPECT_NE(message.find("https"), std::string::npos) << message;
}

} // namespace
} // namespace hometiles
