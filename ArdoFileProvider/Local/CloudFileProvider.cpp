/*
 * Puts a local provider over the iCloud Drive folder and changes only what differs from a plain
 * folder. make creates the folder and hands its URL to the inherited provider, whose file
 * operations then pass each path through normalizedPath. Link sharing always ends in an error,
 * delivered on the dispatch queue like other answers.
 */
#include "ArdoFileProvider/Local/CloudFileProvider.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/FileManager.h"

Result<std::shared_ptr<CloudFileProvider>> CloudFileProvider::make() {
    std::string folder = FileManager::defaultManager().ubiquityDirectory();
    if (auto status = FileManager::defaultManager().createDirectory(folder, true)) return *status;
    return std::make_shared<CloudFileProvider>(PrivateKey(), URL::fileURLWithPath(folder, true));
}

// Trims both ends and puts one slash back, so " /Movies/ " becomes "/Movies" and "/" stays "/".
// Inner slashes and blanks are kept.
std::string CloudFileProvider::normalizedPath(const std::string& path) const {
    static const CharacterSet trimming = CharacterSet::characters(" /");
    return "/" + trimmingCharacters(path, trimming);
}

void CloudFileProvider::shareLink(
    const std::string& path,
    std::function<void(std::optional<URL>, std::optional<NSError>)> completionHandler) {
    // Sharing links come from the cloud service, which has no counterpart here.
    dispatch_queue()->async([path, completionHandler] {
        completionHandler(std::nullopt, NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                                                {{NSLocalizedDescriptionKey,
                                                  "Share links are not available for iCloud Drive here."},
                                                 {NSFilePathErrorKey, path}}));
    });
}

// The copy gets its own queues from the constructor.
std::shared_ptr<FileProvider> CloudFileProvider::copy() const {
    auto provider = std::make_shared<CloudFileProvider>(PrivateKey(), *baseURL());
    provider->setShowHiddenFiles(showHiddenFiles());
    return provider;
}
