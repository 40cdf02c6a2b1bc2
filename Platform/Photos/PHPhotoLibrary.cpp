/*
 * Applies grouped changes to a photo library kept as plain folders. performChanges queues the
 * work; there the caller's function merely records requests, and a loop then carries them out in
 * order as folder and file operations. Requests refer to one another by position: a placeholder
 * holds the index of the request that creates the asset, and the loop keeps the resulting file
 * path under that same index. The first error ends the loop, but what earlier requests wrote stays
 * on disk.
 */
#include "Platform/Photos/PHPhotoLibrary.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/UIKit/UIImage.h"

#include <filesystem>
#include <variant>

// One struct serves every kind of request, and `kind` decides which of the other fields carry a
// value.
struct PHPhotoLibraryChanges::Request {
    enum class Kind { album, image, imageFile, videoFile, addToAlbum } kind;
    std::string text;                 // album title, or the source file's path
    std::shared_ptr<UIImage> image;   // kind image
    size_t placeholder = 0;           // kind addToAlbum
};

namespace {

NSError photosError(int code, const std::string& text) {
    return NSError(PHPhotosErrorDomain, code, {{NSLocalizedDescriptionKey, text}});
}

// A title names a folder: one that would leave the albums folder is refused.
bool isUsableTitle(const std::string& title) {
    // size() counts bytes, not letters: 128 two-byte UTF-8 characters make 256 and are refused.
    if (title.empty() || title == "." || title == ".." || title.size() > 255) return false;
    // The unsigned type matters: as signed char, the bytes of a non-ASCII letter would be
    // negative, fall below 0x20 and get the title refused.
    for (unsigned char c : title)
        if (c == '/' || c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string albumsPath() { return PHPhotoLibrary::rootPath() + "/Albums"; }

} // namespace

std::vector<PHAssetCollection> PHAssetCollection::fetchAlbums(const std::string& title) {
    std::vector<PHAssetCollection> found;
    // An unusable title gives an empty list, not an error, so callers see it as an album that does
    // not exist.
    if (!isUsableTitle(title)) return found;
    bool isDirectory = false;
    const std::string folder = albumsPath() + "/" + title;
    if (FileManager::defaultManager().fileExists(folder, &isDirectory) && isDirectory)
        found.push_back({title, folder});
    return found;
}

// Defined here, where Request is complete; the header only declares it, and the vector of requests
// needs the full type to be built and destroyed.
PHPhotoLibraryChanges::PHPhotoLibraryChanges() = default;
PHPhotoLibraryChanges::~PHPhotoLibraryChanges() = default;

const std::vector<PHPhotoLibraryChanges::Request>& PHPhotoLibraryChanges::requests() const { return requests_; }

void PHPhotoLibraryChanges::creationRequestForAssetCollection(const std::string& title) {
    // An album hands out no placeholder but still takes an index: an image requested right after
    // it as the second request gets 1, not 0.
    requests_.push_back({Request::Kind::album, title, nullptr, 0});
}

PHObjectPlaceholder PHPhotoLibraryChanges::creationRequestForAsset(const UIImage& image) {
    // Keeps its own copy of the image, because encoding to PNG waits until the requests are
    // applied.
    requests_.push_back({Request::Kind::image, "", std::make_shared<UIImage>(image), 0});
    return {requests_.size() - 1};
}

PHObjectPlaceholder PHPhotoLibraryChanges::creationRequestForAssetFromImage(const URL& fileURL) {
    requests_.push_back({Request::Kind::imageFile, fileURL.path(), nullptr, 0});
    return {requests_.size() - 1};
}

PHObjectPlaceholder PHPhotoLibraryChanges::creationRequestForAssetFromVideo(const URL& fileURL) {
    requests_.push_back({Request::Kind::videoFile, fileURL.path(), nullptr, 0});
    return {requests_.size() - 1};
}

void PHPhotoLibraryChanges::addAssets(const PHAssetCollection& album, const PHObjectPlaceholder& placeholder) {
    // Only the title is kept. The folder is looked up again when the request is applied, so the
    // folderPath passed in has no effect.
    requests_.push_back({Request::Kind::addToAlbum, album.localizedTitle, nullptr, placeholder.index});
}

PHPhotoLibrary& PHPhotoLibrary::shared() {
    static PHPhotoLibrary library;
    return library;
}

PHPhotoLibrary::PHPhotoLibrary() : queue_(DispatchQueue::make("PHPhotoLibrary.changes")) {}

std::string PHPhotoLibrary::rootPath() { return FileManager::defaultManager().homeDirectory() + "/Photos"; }

void PHPhotoLibrary::performChanges(std::function<void(PHPhotoLibraryChanges&)> changes,
                                    std::function<void(bool, std::optional<NSError>)> completion) {
    queue_->async([changes = std::move(changes), completion = std::move(completion)] {
        PHPhotoLibraryChanges block;
        if (changes) changes(block);
        auto& files = FileManager::defaultManager();
        const std::string recents = rootPath() + "/Recents";
        // Sized once the block has recorded everything. A slot stays empty for albums and
        // additions, and for assets not made yet: an image followed by an addition fills slot 0
        // and leaves slot 1 empty.
        std::vector<std::string> made(block.requests().size()); // asset file per request index
        std::optional<NSError> error;
        // `error` is part of the condition, so a `continue` after setting it leaves the loop.
        for (size_t i = 0; i < block.requests().size() && !error; ++i) {
            const auto& request = block.requests()[i];
            using Kind = PHPhotoLibraryChanges::Request::Kind;
            if (request.kind == Kind::album) {
                if (!isUsableTitle(request.text))
                    error = photosError(3300, "The album title cannot be used: " + request.text);
                else
                    error = files.createDirectory(albumsPath() + "/" + request.text, true);
                continue;
            }
            if (request.kind == Kind::addToAlbum) {
                auto albums = PHAssetCollection::fetchAlbums(request.text);
                // Refuses a missing album, an index past the last request, and an index whose
                // request made no asset or comes later in the block.
                if (albums.empty() || request.placeholder >= made.size() || made[request.placeholder].empty()) {
                    error = photosError(3300, "No such album or asset");
                    continue;
                }
                const std::string& asset = made[request.placeholder];
                // The asset keeps its file name in the album, so the entries in both folders can
                // be matched by name.
                std::string target = albums.front().folderPath + "/" + std::filesystem::path(asset).filename().string();
                error = files.linkItem(asset, target);
                // The copy is the fallback, and its result replaces the link's error: the request
                // fails only if both do.
                if (error) error = files.copyItem(asset, target);
                continue;
            }
            if ((error = files.createDirectory(recents, true))) continue;
            // A fresh name for each asset, so saving the same source file twice gives two files
            // instead of a clash.
            const std::string id = UUID().uuidString();
            if (request.kind == Kind::image) {
                auto png = request.image->pngData();
                if (!png.ok()) {
                    error = png.error();
                    continue;
                }
                made[i] = recents + "/" + id + ".png";
                error = files.writeAtomically(made[i], *png);
                continue;
            }
            // A picture file must be one the library can show; a video is taken as it is.
            if (request.kind == Kind::imageFile && !UIImage::fromFile(request.text) &&
                CGImageSource::animationFrames(request.text).empty()) {
                error = photosError(3302, "The file is not a picture: " + request.text);
                continue;
            }
            // Matters above all for videos, whose path nothing has checked up to here.
            if (!files.fileExists(request.text)) {
                error = photosError(3302, "No file at " + request.text);
                continue;
            }
            // extension() includes the dot, so "/tmp/a.mov" ends in ".mov"; a source without an
            // extension yields the bare identifier.
            made[i] = recents + "/" + id + std::filesystem::path(request.text).extension().string();
            error = files.copyItem(request.text, made[i]);
        }
        if (completion) completion(!error, error);
    });
}
