#pragma once
// The photo library: pictures and videos kept in the container's "Photos" folder, each album a
// folder of its own ("Photos/Albums/<title>"), every asset also under "Photos/Recents". Changes
// are grouped in a change block that runs on the library's own serial queue; its completion runs
// on that queue too, never on the main queue. Any thread may ask for changes.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DispatchQueue;
class UIImage;

inline constexpr const char* PHPhotosErrorDomain = "PHPhotosErrorDomain";

// An album as the library lists it.
struct PHAssetCollection {
    std::string localizedTitle;
    std::string folderPath;

    // Albums whose title equals `title` exactly (at most one: titles name the folders).
    static std::vector<PHAssetCollection> fetchAlbums(const std::string& title);
};

// Stands for an asset made in the same change block, before it exists.
struct PHObjectPlaceholder {
    size_t index = 0;
};

// What a change block asks; applied in order once the block returns.
class PHPhotoLibraryChanges {
public:
    void creationRequestForAssetCollection(const std::string& title);
    // A picture (kept as PNG), a picture file, or a video file (copied under its own extension).
    PHObjectPlaceholder creationRequestForAsset(const UIImage& image);
    PHObjectPlaceholder creationRequestForAssetFromImage(const URL& fileURL);
    PHObjectPlaceholder creationRequestForAssetFromVideo(const URL& fileURL);
    void addAssets(const PHAssetCollection& album, const PHObjectPlaceholder& placeholder);

    struct Request;
    const std::vector<Request>& requests() const;
    PHPhotoLibraryChanges();
    ~PHPhotoLibraryChanges();

private:
    std::vector<Request> requests_;
};

class PHPhotoLibrary {
public:
    static PHPhotoLibrary& shared();

    // $LUMORA_HOME/Photos (read on every call: tests move the home).
    static std::string rootPath();

    // Runs `changes` then applies its requests on the library's queue; `completion` gets
    // whether all were applied and the first error. A failed request stops the rest.
    void performChanges(std::function<void(PHPhotoLibraryChanges&)> changes,
                        std::function<void(bool success, std::optional<NSError> error)> completion);

    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }

private:
    PHPhotoLibrary();
    std::shared_ptr<DispatchQueue> queue_;
};
