#pragma once
// A Premiumize account as a file source, over the Premiumize web API (JSON, "Authorization:
// Bearer <token>"). Items are addressed by id; an id of fewer than two characters ("" or "/")
// is the root folder "My Files". A folder is listed in one request, with the breadcrumbs that
// give its items their display paths; every file carries its play and download link.
//
// The API host is the user default "driveHostPremiumize" (scheme, host and port), read when the
// provider is made, with the public host as default; the API lives under "/api/".
//
// Renames and deletes are multipart POSTs; the API's refusals come inside a 200 ("status" not
// "success") and end the operation with the drive's error record.
//
// Threads: completions run on the URL session's delegate queue (operation_queue); refusals
// made before any request on dispatch_queue. Every completion is called once.

#include "ArdoFileProvider/Drives/IdAddressedDriveProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PremiumizeFileProvider : public IdAddressedDriveProvider {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "Premiumize";
    static constexpr const char* hostSettingKey = "driveHostPremiumize";
    static constexpr const char* defaultHost = "https://www.premiumize.me";
    static constexpr const char* sourceName = "ArdoFileProvider/PremiumizeFileProvider";

    using LinkCompletion = std::function<void(std::optional<URL> link, std::optional<NSError> error)>;

    static std::shared_ptr<PremiumizeFileProvider> make(std::optional<URLCredential> credential,
                                                        std::shared_ptr<URLCache> cache = nullptr);
    static std::shared_ptr<PremiumizeFileProvider> decode(const ResourceValues& archive);

    PremiumizeFileProvider(PrivateKey, std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    const URL& baseDriveURL() const { return baseDriveURL_; }

    // GET "folder/list" with "includebreadcrumbs" and, for an id of two or more characters, "id".
    URLRequest listRequest(const std::string& folderId, bool breadcrumbs = true) const;
    // Fields in any order, each as its own part; the body ends with the closing boundary.
    static std::string multipartBody(const std::vector<std::pair<std::string, std::string>>& fields,
                                     const std::string& boundary);

    // The folder's items; hidden ones only with showHiddenFiles. An answer that is no listing
    // ends it with badServerResponse.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // "folder@<id>" reads a folder's head; anything else goes to "item/details" unchanged.
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // Reachable exactly on a 200 of the account request; a refusal the code table knows is the
    // drive's error record with the body; no answer counts as 400.
    void isReachable(ReachabilityCompletion completionHandler) override;
    // The account's "customer_id" when it is text, else none.
    void getAccountName(std::function<void(std::optional<std::string>)> completionHandler);
    // Files play from their downloadURL: there is no link request. Ends with
    // NSFeatureUnsupportedError, so that no caller waits for a link that never comes.
    void shareLink(const std::string& path, LinkCompletion completionHandler) override;

    // Walks the tree below a folder and reports each video, NFO file and artwork image (regular
    // files only, never hidden ones), as its folder arrives; every folder is walked. Stopping
    // (stopSearchingVideos() or this search's progress) starts no further folder; the
    // completion comes once, on dispatch_queue, with the first failed folder's error if any.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> realPath,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    // Remove and rename of "<id>@folder" or "<id>@file"; everything else is refused unsent.
    Result<URLRequest> operationRequest(const FileOperationType& operation) override;
    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;

protected:
    // A 2xx whose JSON "status" is not "success": the drive's error record with its "message".
    std::optional<NSError> operationRefusal(const FileOperationType& operation, const std::optional<Data>& body,
                                            const HTTPURLResponse& response) override;

private:
    struct Search;
    static URL apiBase();
    URLRequest getRequest(const URL& url) const;
    void walkFolder(const std::shared_ptr<Search>& search, const std::string& folderId,
                    std::optional<std::string> displayPath);

    URL baseDriveURL_;
};
