#pragma once
// A WebDAV server over http or https: listings and searches by PROPFIND, attributes, quota,
// reachability, the library scanner's video walk and the player's file address. The other
// file operations (folders, move, copy, remove, uploads, downloads, ranged reads, writes) are
// the base class's, run with the requests built here.
//
// Credentials: the password goes up front (Basic) only over https; over plain http it answers
// the server's own Basic or Digest challenge (the session delegate), so it never crosses the
// network unasked in the clear. webDavBasicAccessToken is never logged, shown or archived.
//
// Threads: as HTTPFileProvider. Listing, search, attribute, storage, reachability and
// thumbnail answers run on operation_queue (the session's delegate queue); answers given
// without a request, and the end of a video walk, on dispatch_queue. Every completion is
// called exactly once, also on cancellation and when the provider is released meanwhile.
//
// Make it with make(); it is shared (operations need shared_from_this()).

#include "ArdoFileProvider/Core/ExtendedFileProvider.h"
#include "ArdoFileProvider/Core/FileProviderSharing.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WebDAVFileProvider : public HTTPFileProvider, public ExtendedFileProvider, public FileProviderSharing {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "WebDAV";
    // Text reported for a folder of the video walk whose answer had no body.
    static constexpr const char* noResponseDataText = "no response data";

    // None when the scheme is neither http nor https (in any case). A base URL without a
    // trailing "/" gets one.
    static std::shared_ptr<WebDAVFileProvider> make(const URL& baseURL, std::optional<URLCredential> credential,
                                                    std::shared_ptr<URLCache> cache = nullptr);
    // From the base class's archive; none, with "Base URL is not set." in `failure`, when the
    // archive has no base URL. The archive keeps no password.
    static std::shared_ptr<WebDAVFileProvider> decode(const ResourceValues& archive,
                                                      std::optional<NSError>* failure = nullptr);

    WebDAVFileProvider(PrivateKey, const URL& baseURL, std::optional<URLCredential> credential,
                       std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    // Same base, credential, cache, delegates and cache flags; its own fresh state otherwise.
    std::shared_ptr<FileProvider> copy() const override;
    // A path's "%2F" is a slash inside a name, as the listing keeps it: sent as it is.
    URL url(const std::string& path) const override;

    URLRequestAuthenticationType credentialType() const { return credentialType_.load(); }
    void setCredentialType(URLRequestAuthenticationType type) { credentialType_.store(type); }
    // Base64 of "user:password" (":" removed from the user). A secret: never log it.
    const std::string& webDavBasicAccessToken() const { return webDavBasicAccessToken_; }
    // Whether the address playableURL handed back last needs the Basic header.
    bool needUseBasicAccessToken() const { return needUseBasicAccessToken_.load(); }
    void setNeedUseBasicAccessToken(bool need) { needUseBasicAccessToken_.store(need); }
    bool isAlistWebDav() const { return isAlistWebDav_.load(); }
    void setIsAlistWebDav(bool alist) { isAlistWebDav_.store(alist); }

    // Listing: the folder's entries without the folder itself. A failing folder URL with a
    // trailing "/" is asked once more without it.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    void contentsOfDirectory(const std::string& path, const std::vector<URLResourceKey>& including,
                             ListingCompletion completionHandler);
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    void attributesOfItem(const std::string& path, const std::vector<URLResourceKey>& including,
                          ItemCompletion completionHandler);
    // From the server's quota properties; none when it gives none. Never an error.
    void storageProperties(StorageCompletion completionHandler) override;
    using FileProviderBasic::searchFiles;
    // One level (Depth 1) or the whole tree in one request (Depth infinity).
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler) override;
    std::shared_ptr<Progress> search(const std::string& path, bool withoutTrailingSlash, bool recursive,
                                     const FilePredicate& query, const std::vector<URLResourceKey>& including,
                                     FoundItemHandler foundItemHandler, ListingCompletion completionHandler);
    // True below status 400; a transport failure answers false with its error.
    void isReachable(ReachabilityCompletion completionHandler) override;

    // The library scanner's walk: one Depth 1 request per folder, one at a time, depth first.
    // Videos, NFO files and images are reported once their folder's answer is in, on the
    // walk's thread; hidden entries never. No path is walked twice, nor a folder whose answer
    // equals that of a folder above it (the same folder reached through a link), nor any
    // deeper than 64 folders below the start. A folder that
    // fails is reported to `folderFailureHandler` (its path and the failure's text) and
    // skipped; when the root itself fails, the completion carries the error. A stopped walk
    // (stopSearchingVideos(), or the progress cancelled) enters no further folder and
    // completes with NSURLErrorCancelled.
    using FolderFailureHandler = std::function<void(const std::string& path, const std::string& text)>;
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> searchText,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> searchVideos(const std::string& path, FoundItemHandler foundItemsHandler,
                                           FolderFailureHandler folderFailureHandler,
                                           OperationCompletion completionHandler);
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    // WebDAV has no request for a permanent delete: refused at once, nothing is sent.
    std::shared_ptr<Progress> deleteItem(const std::string& path, OperationCompletion completionHandler) override;

    // The address the player opens for a file, with needUseBasicAccessToken set before the
    // completion runs. Hosts of the credential services (WebDAVHostSettings) get
    // credentialURL() at once; other servers are probed with a small GET: a playable answer
    // from the file itself gives the file's address (flag true), one from a redirect target
    // gives the target (flag false), anything else the credential address (flag false). A
    // provider's requests run one at a time, so the flag read in a completion is its own.
    // Every completion is called once; none when the provider is released meanwhile.
    void playableURL(const std::string& path, std::function<void(std::optional<URL>)> completionHandler);
    // The file's address with the user and password in it. Carries the password: never log it.
    std::optional<URL> credentialURL(const std::string& path) const;
    // The file's address on the server: the base path joined with `path`.
    std::optional<URL> fileURL(const std::string& path) const;
    // The probe request playableURL sends for that address.
    URLRequest playableURLProbe(const URL& fileURL) const;

    // Alist servers. The root is "scheme://host:port" of the base URL (none without an explicit
    // port, and then every Alist call answers false or none). Completions run on the session's
    // delegate queue, each exactly once.
    std::optional<std::string> alistRoot() const;
    // Whether the server's public settings answer code 200. What a server answered is
    // remembered per root for the life of the process (a transport failure or time-out is
    // not); the Aliyun drive's API host is never one.
    void checkAlistServer(std::function<void(bool)> completionHandler);
    // A fresh access token from a login with the credential, or none.
    void alistLogin(std::function<void(std::optional<std::string>)> completionHandler);
    // Renames through the API after a login; false when refused or when the provider is
    // released meanwhile.
    void alistRename(const std::string& path, const std::string& name, std::function<void(bool)> completionHandler);
    // The signed direct address ("<root>/d<base path><path>?sign=..."), or none. A plain-http
    // login answered by a page (status 200) is tried once more over https on port 443 of the
    // same host.
    void alistPlayURL(const std::string& path, bool forceHTTPS,
                      std::function<void(std::optional<URL>)> completionHandler);

    // Wire format.
    URLRequest request(const FileOperationType& operation, bool overwrite,
                       const ResourceValues& attributes) override;
    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;
    // The first response of a 207 with a status of 300 or more; none when all went well.
    std::optional<NSError> multiStatusError(const FileOperationType& operation, const Data& data) override;
    // The DAV property an attribute key asks for; none for keys without one.
    static std::optional<std::string> propertyName(const URLResourceKey& key);
    static std::string propfindProperties(const std::vector<URLResourceKey>& keys);
    static Data propfindBody(const std::vector<URLResourceKey>& keys);
    // Whether a response's href is the folder that was asked for (trailing "/" or not).
    static bool isFolderItself(const URL& href, const URL& folderURL);
    // The same against the folder's decoded path ending in one "/" (slashedPath(folderURL)),
    // worked out once for a listing of thousands of hrefs.
    static bool isFolderItself(const URL& href, std::string_view folderPath);
    static std::string slashedPath(const URL& url);
    // PROPFIND of `url` with the Depth, body, content type and authorization of this provider.
    URLRequest propfindRequest(const URL& url, const std::string& depth, const std::vector<URLResourceKey>& keys,
                               double timeout = 60) const;

    // File properties are not offered; thumbnails only on the preview host (WebDAVHostSettings).
    bool propertiesOfFileSupported(const std::string& path) const override;
    std::shared_ptr<Progress> propertiesOfFile(const std::string& path, PropertiesCompletion completionHandler) override;
    bool thumbnailOfFileSupported(const std::string& path) const override;
    using ExtendedFileProvider::thumbnailOfFile;
    std::shared_ptr<Progress> thumbnailOfFile(const std::string& path, std::optional<CGSize> dimension,
                                              ThumbnailCompletion completionHandler) override;
    // "?preview&size=64.0x64.0" for no size.
    static std::string previewQuery(std::optional<CGSize> dimension);

    // Not offered: completes at once with NSFeatureUnsupportedError.
    void shareLink(const std::string& path,
                   std::function<void(std::optional<URL> link, std::optional<NSError> error)> completionHandler) override;

private:
    struct PlayRequests;
    // Reachability of an Alist server whose PROPFIND failed with `status`: a working login.
    void alistReachability(int status, std::optional<Data> body, std::optional<NSError> error,
                           ReachabilityCompletion completionHandler);
    // The answer to an Alist play address, or the probe when there is none.
    void resolveAlistPlayableURL(const std::string& path, const URL& address,
                                 std::function<void(std::optional<URL>)> completionHandler);
    static std::shared_ptr<PlayRequests> makePlayRequests();
    void resolvePlayableURL(const std::string& path, std::function<void(std::optional<URL>)> completionHandler);
    std::shared_ptr<WebDAVFileProvider> shared();
    void authorize(URLRequest& request) const;
    NSError unsupported(const std::string& path, const std::string& what) const;

    std::atomic<URLRequestAuthenticationType> credentialType_{URLRequestAuthenticationType::digest};
    std::string webDavBasicAccessToken_;
    std::atomic<bool> needUseBasicAccessToken_{false};
    std::atomic<bool> isAlistWebDav_{false};
    std::shared_ptr<PlayRequests> playRequests_;
};
