#pragma once
// The iCloud Drive provider: the local provider over the "iCloud Drive"
// folder ($LUMORA_CLOUD/Drive). Folder paths are cleaned of surrounding
// blanks and slashes first. There is no share service here: shareLink
// answers "not available".

#include "ArdoFileProvider/Core/FileProviderSharing.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"

class CloudFileProvider : public LocalFileProvider, public FileProviderSharing {
public:
    static constexpr const char* kType = "iCloudDrive";

    // Creates the folder when it is missing.
    static Result<std::shared_ptr<CloudFileProvider>> make();

    CloudFileProvider(PrivateKey key, URL rootURL) : LocalFileProvider(key, std::move(rootURL)) {}

    std::string type() const override { return kType; }
    void
    shareLink(const std::string& path,
              std::function<void(std::optional<URL>, std::optional<NSError>)> completionHandler) override;
    std::shared_ptr<FileProvider> copy() const override;

protected:
    std::string normalizedPath(const std::string& path) const override;
};
