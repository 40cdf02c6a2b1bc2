#pragma once
// A 189 drive account as a file source, over the drive's open API (form POSTs, JSON answers).
// Every request is signed (Drive189Sign) with the app secret the provider is made with; the
// provider keeps no secret of its own. Items are addressed by id ("/" is the root, -11).
//
// The API host is the user default "driveHost189OpenAPI" (scheme, host and port), read when the
// provider is made, with the public host as default; it is also the Host header that is signed.
//
// A file plays from resolvedDownloadURL(): the drive's download link, probed with a one-byte
// GET through its redirects on an ephemeral session of its own, and handed on as the URL the
// redirects end at. That link carries no signature.
//
// Threads: completions run on the URL session's delegate queue (operation_queue), the probed
// link's on the probe session's queue; refusals made before any request on dispatch_queue.
// Every completion is called once.

#include "ArdoFileProvider/Drives/Drive189FileObject.h"
#include "ArdoFileProvider/Drives/IdAddressedDriveProvider.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Drive189FileProvider : public IdAddressedDriveProvider {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "Drive189";
    static constexpr const char* hostSettingKey = "driveHost189OpenAPI";
    static constexpr const char* defaultHost = "https://open.e.189.cn";
    static constexpr const char* sourceName = "ArdoFileProvider/Drive189FileProvider";
    static constexpr int pageSize = 100;

    using LinkCompletion = std::function<void(std::optional<URL> link, std::optional<NSError> error)>;
    using AnswerCompletion =
        std::function<void(std::optional<nlohmann::json> answer, std::optional<NSError> error)>;

    // `appSecret` keys every request's signature: the app's setting, never built in here.
    static std::shared_ptr<Drive189FileProvider> make(std::optional<URLCredential> credential,
                                                      std::string appSecret,
                                                      std::shared_ptr<URLCache> cache = nullptr);
    // From the base class's archive, which keeps no access token.
    static std::shared_ptr<Drive189FileProvider> decode(const ResourceValues& archive, std::string appSecret);

    Drive189FileProvider(PrivateKey, std::optional<URLCredential> credential, std::string appSecret,
                         std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    const URL& baseDriveURL() const { return baseDriveURL_; }

    // "/" is the root (-11); any other path is read as a signed decimal id, 0 when it is none.
    static int64_t folderId(const std::string& path);
    // A signed POST to the endpoint, with the fields as a form body (or, for the account
    // requests, no body and "Content-Type: application/json").
    URLRequest apiRequest(const std::string& endpoint, const std::vector<std::pair<std::string, std::string>>& form,
                          bool accountRequest = false) const;

    // Pages of 100 until a page that is not full; hidden items only with showHiddenFiles. A
    // page that is no listing ends it with badServerResponse and the earlier pages' items.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // The record of a file id, always as a regular file; none for any refusal.
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // Reachable exactly on a 200 of the account request; a refusal the code table knows is the
    // drive's error record with the body; no answer counts as 400.
    void isReachable(ReachabilityCompletion completionHandler) override;

    // The play link: the download link after its redirects (the unprobed link when the probe
    // fails). A refusal or a broken answer gives no link and the transport's error.
    void resolvedDownloadURL(const std::string& fileId, LinkCompletion completionHandler);
    // The download link as the drive gives it.
    void downloadURL(const std::string& fileId, LinkCompletion completionHandler);
    void shareLink(const std::string& path, LinkCompletion completionHandler) override {
        resolvedDownloadURL(path, std::move(completionHandler));
    }

    // The account's "loginName", or none.
    void getLoginName(std::function<void(std::optional<std::string>)> completionHandler);
    // The account answers whole, when "res_code" is 0. getUserInfo passes the transport error on.
    void getUserInfo(AnswerCompletion completionHandler);
    void getUserInfoWithFamily(AnswerCompletion completionHandler);
    void getUserPrivileges(AnswerCompletion completionHandler);

    // Walks the tree below `path` and reports each video, NFO file and artwork image that is not
    // hidden, as its page arrives; hidden folders are walked too. `realPath` is the start
    // folder's display path (none: "/" + its name). Stopping (stopSearchingVideos() or this
    // search's progress) starts no further folder; the completion comes once, on
    // dispatch_queue, with the first failed folder's error if any.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> realPath,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    // Remove, delete and rename of "<id>@folder" or "<id>@file"; everything else is refused.
    Result<URLRequest> operationRequest(const FileOperationType& operation) override;
    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;

protected:
    // A 200 whose "res_code" is not 0 is the drive refusing: its error record with the message.
    std::optional<NSError> operationRefusal(const FileOperationType& operation, const std::optional<Data>& body,
                                            const HTTPURLResponse& response) override;

private:
    struct Search;
    static URL apiBase();
    std::string hostHeader() const;
    void fileDownloadURL(const std::string& fileId, bool probe, LinkCompletion completionHandler);
    void accountRequest(const char* endpoint, bool passError, AnswerCompletion completionHandler);
    void searchFolder(const std::shared_ptr<Search>& search, const std::string& folderId,
                      std::optional<std::string> realPath);

    URL baseDriveURL_;
    std::string appSecret_;
};
