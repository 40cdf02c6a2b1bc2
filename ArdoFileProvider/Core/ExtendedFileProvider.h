#pragma once
// Providers that describe files (labelled properties) and draw thumbnails.

#include "ArdoFileProvider/Core/FileProviderBasic.h"
#include "Platform/UIKit/CGGeometry.h"

#include <map>

class UIImage;

// Labelled properties ("Duration", "Dimensions", ...) and their keys in display
// order; both empty on failure.
using PropertiesCompletion = std::function<void(std::map<std::string, ResourceValue> properties,
                                                std::vector<std::string> keys, std::optional<NSError> error)>;
using ThumbnailCompletion = std::function<void(std::shared_ptr<UIImage> image, std::optional<NSError> error)>;

class ExtendedFileProvider : public virtual FileProviderBasic {
public:
    virtual bool propertiesOfFileSupported(const std::string& path) const = 0;
    virtual std::shared_ptr<Progress> propertiesOfFile(const std::string& path,
                                                       PropertiesCompletion completionHandler) = 0;
    virtual bool thumbnailOfFileSupported(const std::string& path) const = 0;
    // The provider's default size.
    std::shared_ptr<Progress> thumbnailOfFile(const std::string& path, ThumbnailCompletion completionHandler);
    virtual std::shared_ptr<Progress> thumbnailOfFile(const std::string& path,
                                                      std::optional<CGSize> dimension,
                                                      ThumbnailCompletion completionHandler) = 0;
};
