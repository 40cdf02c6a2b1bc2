/*
 * Makes JPEGs with ffmpeg and puts them where picture loading will look for them. Publishing
 * copies artwork into nginx's folder under t/p/<size> and returns a request modifier that points
 * image requests at that server, so the files and the rewritten URLs must share one layout. Frame
 * thumbnails skip the server and are copied straight into the thumbnail folder.
 */
#include "tests/support/seed/HomeArtwork.h"

#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Platform/Foundation/URLRequest.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

class NginxImageRedirect final : public ImageDownloadRequestModifier {
public:
    explicit NginxImageRedirect(std::string base) : base_(std::move(base)) {}

    std::optional<URLRequest> modified(const URLRequest& request) const override {
        URLRequest copy = request;
        if (!copy.url) return copy;
        std::string path = copy.url->path();
        // rfind with position 0 tests only the start of the path. The rewritten URL is built from
        // base and path alone, so a query on the original is not carried over.
        if (path.rfind("/t/p/", 0) != 0) return copy;
        if (auto target = URL::string(base_ + path)) copy.url = *target;
        return copy;
    }

private:
    std::string base_;
};

// Pictures told apart by their hue and the frame counter testsrc2 draws; a large library reuses
// 24 of each shape, so that ffmpeg runs a bounded number of times.
std::string picture(const std::string& size, bool backdrop, size_t index) {
    // The index is reduced before the hue is computed, so pictures 1 and 25 get identical
    // arguments. Steps of 37 degrees give each of the 24 its own hue: index 10 yields 370 % 360 =
    // 10.
    index %= 24;
    const bool small = size == "w400";
    const std::string dimensions = backdrop ? (small ? "400x225" : "1280x720") : (small ? "400x600" : "1000x1500");
    return MediaFixtures::fromArguments({"-f", "lavfi", "-i", "testsrc2=size=" + dimensions + ":rate=1",
                                         "-vf", "hue=h=" + std::to_string(index * 37 % 360), "-ss",
                                         std::to_string(index % 50), "-frames:v", "1", "-q:v", "4"},
                                        "jpg", backdrop ? "backdrop" : "poster");
}

} // namespace

std::string PublishedArtwork::url(const std::string& size, const std::string& path) const {
    return baseURL + "/t/p/" + size + path;
}

PublishedArtwork publishHomeArtwork(const std::vector<std::string>& imagePaths,
                                    const std::set<std::string>& leaveMissing) {
    PublishedArtwork artwork;
    artwork.baseURL = Peers::publishDirectoryURL();
    const fs::path root = Peers::publishDirectory();
    size_t index = 0;
    for (const auto& path : imagePaths) {
        // The leading slash is required because substr(1) strips it below; joining an absolute
        // path would discard root.
        if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos)
            throw std::invalid_argument("not a TMDB image path: " + path);
        // Counted for missing paths too, so leaving one out does not change the hue of the others.
        ++index;
        if (leaveMissing.count(path)) {
            artwork.missing.insert(path);
            // An earlier call may have published this path, and the old file would still be served
            // instead of a 404.
            for (const auto& size : kHomeArtworkSizes) fs::remove(root / "t" / "p" / size / path.substr(1));
            continue;
        }
        const bool backdrop = path.find("backdrop") != std::string::npos;
        for (const auto& size : kHomeArtworkSizes) {
            fs::path target = root / "t" / "p" / size / path.substr(1);
            fs::create_directories(target.parent_path());
            fs::copy_file(picture(size, backdrop, index), target, fs::copy_options::overwrite_existing);
            // An nginx worker under another account can read the file only with the group or
            // others bit set.
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
        }
        artwork.published.insert(path);
    }
    artwork.redirect = std::make_shared<NginxImageRedirect>(artwork.baseURL);
    return artwork;
}

std::vector<std::string> makeFrameThumbnails(const std::vector<DisplayMediaItem>& tiles) {
    // A frame of a real encoded video, as the thumbnail operation would take it.
    const std::string video = MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p"},
        "mp4", "thumbnail-source");
    const fs::path directory = FFmpegThumbnailManager::shared().thumbnailDirectory().path();
    std::vector<std::string> written;
    size_t index = 0;
    for (const auto& tile : tiles) {
        if (!tile.path) throw std::invalid_argument("a tile without a path has no thumbnail name");
        // At 25 frames a second, 0.04 s is one frame, so the first 50 tiles get successive frames
        // and the 51st starts again at zero. The -2 keeps the proportions with an even height.
        const std::string frame = MediaFixtures::fromArguments(
            {"-ss", std::to_string(0.04 * double(index++ % 50)), "-i", video, "-frames:v", "1", "-vf", "scale=400:-2"},
            "jpg", "thumbnail");
        fs::path target = directory / FFmpegThumbnailManager::cacheFileName(*tile.path, tile.cloudDriveFileID);
        // copy_file creates no folders, so the thumbnail folder must exist by now.
        fs::copy_file(frame, target, fs::copy_options::overwrite_existing);
        written.push_back(target.string());
    }
    return written;
}
