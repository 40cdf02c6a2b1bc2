/*
 * Forwards the thumbnail call without a size to the provider's own version, passing no dimension.
 */
#include "ArdoFileProvider/Core/ExtendedFileProvider.h"

std::shared_ptr<Progress> ExtendedFileProvider::thumbnailOfFile(const std::string& path,
                                                                ThumbnailCompletion completionHandler) {
    return thumbnailOfFile(path, std::nullopt, std::move(completionHandler));
}
