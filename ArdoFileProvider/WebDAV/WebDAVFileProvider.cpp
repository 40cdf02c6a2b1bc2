// Making the provider, its archive, and its wire format: the request of every file operation,
// PROPFIND bodies and the errors of failed and multistatus answers.

#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/WebDAV/DavResponse.h"
#include "ArdoFileProvider/WebDAV/FileProviderWebDavError.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"

namespace K = URLResourceKeys;

namespace {

// Folds only A to Z and ignores the locale, which is enough for a URL scheme, since schemes are
// plain ASCII.
std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::optional<URL> withTrailingSlash(const URL& url) {
    if (url.absoluteString().ends_with("/")) return url;
    return URL::string(url.absoluteString() + "/");
}

// The Basic scheme splits the decoded text at its first colon, so colons are dropped from the user
// name but may stay in the password. User "a:b" with password "c" encodes "ab:c" as "YWI6Yw==";
// without a credential the result is the encoding of a lone ":", never an empty string.
std::string basicToken(const std::optional<URLCredential>& credential) {
    std::string user = credential ? credential->user.value_or("") : "";
    std::erase(user, ':');
    std::string password = credential ? credential->password.value_or("") : "";
    return Data(user + ":" + password).base64EncodedString();
}

} // namespace

// Returns null for an address without a scheme or with one other than http and https, so callers
// must test the result, as decode and copy do. Ownership by a shared_ptr starts here, and shared()
// depends on it.
std::shared_ptr<WebDAVFileProvider> WebDAVFileProvider::make(const URL& baseURL,
                                                             std::optional<URLCredential> credential,
                                                             std::shared_ptr<URLCache> cache) {
    std::string scheme = lowercased(baseURL.scheme().value_or(""));
    if (scheme != "http" && scheme != "https") return nullptr;
    auto base = withTrailingSlash(baseURL);
    if (!base) return nullptr;
    return std::make_shared<WebDAVFileProvider>(PrivateKey(), *base, std::move(credential), std::move(cache));
}

// The credential is copied to the base class, not moved, because basicToken reads it again
// afterwards; moving it would risk building the token from an emptied value. The token is computed
// once, here.
WebDAVFileProvider::WebDAVFileProvider(PrivateKey, const URL& baseURL, std::optional<URLCredential> credential,
                                       std::shared_ptr<URLCache> cache)
    : HTTPFileProvider(kType, baseURL, credential, std::move(cache)),
      webDavBasicAccessToken_(basicToken(credential)), playRequests_(makePlayRequests()) {}

URL WebDAVFileProvider::url(const std::string& path) const {
    URL made = HTTPFileProvider::url(path);
    if (!holdsEncodedSlash(path)) return made;
    // If the restored text doesn't parse, the base class's address is used, so the caller still
    // gets one.
    return URL::string(restoringEncodedSlashes(made.absoluteString())).value_or(made);
}

// The failure is filled in only when the base URL is absent. An address that make refuses also
// gives null but leaves the failure as it was, so test the pointer rather than the error.
std::shared_ptr<WebDAVFileProvider> WebDAVFileProvider::decode(const ResourceValues& archive,
                                                               std::optional<NSError>* failure) {
    auto base = resourceValue<URL>(archive, "baseURL");
    if (!base) {
        if (failure)
            *failure = NSError(NSCocoaErrorDomain, 4865 /* NSCoderValueNotFoundError */,
                               {{NSLocalizedDescriptionKey, "Base URL is not set."}});
        return nullptr;
    }
    std::optional<URLCredential> credential;
    // Only the user name is read from the archive, so a decoded provider has no password.
    if (auto user = resourceValue<std::string>(archive, "credential")) credential = URLCredential{*user, std::nullopt};
    auto provider = make(*base, credential, nullptr);
    if (!provider) return nullptr;
    // Flags absent from the archive leave the new provider's own settings alone.
    if (auto use = resourceValue<bool>(archive, "useCache")) provider->setUseCache(*use);
    if (auto validate = resourceValue<bool>(archive, "validatingCache")) provider->setValidatingCache(*validate);
    return provider;
}

// Going through make gives the copy its own token and its own queue of play requests, while it is
// handed the same cache pointer. Settings that the constructor doesn't take have to be carried
// over one by one below, so a new one needs a line here.
std::shared_ptr<FileProvider> WebDAVFileProvider::copy() const {
    auto copied = make(*baseURL(), credential(), cache());
    if (!copied) return nullptr;
    copied->setDelegate(delegate());
    copied->setFileOperationDelegate(fileOperationDelegate());
    copied->setUseCache(useCache());
    copied->setValidatingCache(validatingCache());
    return copied;
}

// Callbacks hold the result as a weak_ptr and lock it when they run. It can't be used from the
// constructor, where no shared_ptr owns the object yet.
std::shared_ptr<WebDAVFileProvider> WebDAVFileProvider::shared() {
    return std::dynamic_pointer_cast<WebDAVFileProvider>(shared_from_this());
}

void WebDAVFileProvider::authorize(URLRequest& request) const {
    // Basic and Digest alike: the header goes up front only over https, and the session
    // answers the server's challenge with the credential otherwise.
    auto type = credentialType();
    // Changes the local value only; credentialType() still reports digest.
    if (type == URLRequestAuthenticationType::digest) type = URLRequestAuthenticationType::basic;
    setAuthorization(request, credential(), type);
}

// The second argument opens the sentence shown to the user, for example "Sharing links".
NSError WebDAVFileProvider::unsupported(const std::string& path, const std::string& what) const {
    return NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                   {{NSLocalizedDescriptionKey, what + " is not supported on WebDAV servers."},
                    {NSFilePathErrorKey, path}});
}

std::shared_ptr<Progress> WebDAVFileProvider::deleteItem(const std::string& path,
                                                         OperationCompletion completionHandler) {
    auto error = unsupported(path, "Deleting permanently");
    // The answer is queued rather than given inside this call, so a caller sees the same order of
    // events as with a real request.
    dispatch_queue()->async([completionHandler, error] {
        if (completionHandler) completionHandler(error);
    });
    return nullptr;
}

// ---- requests ------------------------------------------------------------------------------

URLRequest WebDAVFileProvider::request(const FileOperationType& operation, bool overwrite, const ResourceValues&) {
    using Kind = FileOperationType::Kind;
    URL source = url(operation.source());
    const auto& destination = operation.destination();
    URLRequest request(source, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    switch (operation.kind) {
    case Kind::create:
        // The trailing slash of the finished address separates folders from files: "docs/" becomes
        // MKCOL, "docs/a.txt" becomes PUT.
        request.httpMethod = source.absoluteString().ends_with("/") ? "MKCOL" : "PUT";
        break;
    case Kind::copy:
        // A copy from a local file is an upload, so the request must point at the destination
        // instead of the source it was built with.
        if (operation.source().starts_with("file://")) {
            request.url = url(destination.value_or(""));
            request.httpMethod = "PUT";
        } else if (destination && destination->starts_with("file://")) {
            // A copy to a local file is a download: the address stays the source, and no
            // Destination header is added below.
            request.httpMethod = "GET";
        } else {
            request.httpMethod = "COPY";
        }
        break;
    case Kind::move:
        request.httpMethod = "MOVE";
        break;
    case Kind::modify:
        request.httpMethod = "PUT";
        break;
    case Kind::remove:
        request.httpMethod = "DELETE";
        break;
    case Kind::fetch:
        request.httpMethod = "GET";
        break;
    case Kind::delete_:
    case Kind::link:
        // No WebDAV request: a request without an address fails before anything is sent.
        return URLRequest();
    }
    authorize(request);
    // With "F" a server refuses a COPY or MOVE onto an existing item instead of replacing it.
    request.setValue(overwrite ? "T" : "F", "Overwrite");
    if (destination && !destination->starts_with("file://"))
        request.setValue(url(*destination).absoluteString(), "Destination");
    return request;
}

// Keys without a WebDAV property give nullopt, which propfindProperties skips.
std::optional<std::string> WebDAVFileProvider::propertyName(const URLResourceKey& key) {
    static const std::map<URLResourceKey, std::string> names{
        {K::fileSizeKey, "getcontentlength"},
        {K::creationDateKey, "creationdate"},
        {K::contentModificationDateKey, "getlastmodified"},
        {K::fileResourceTypeKey, "getcontenttype"},
        {K::mimeTypeKey, "getcontenttype"},
        {K::isHiddenKey, "ishidden"},
        {K::entryTagKey, "getetag"},
        {K::volumeTotalCapacityKey, "quota-used-bytes"},
        {K::volumeAvailableCapacityKey, "quota-available-bytes"},
    };
    auto it = names.find(key);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

std::string WebDAVFileProvider::propfindProperties(const std::vector<URLResourceKey>& keys) {
    // One prop element for all of them: a propfind holds a single one, and servers such as
    // apache2 read only the first, which would lose every property after it.
    std::string properties;
    for (const auto& key : keys)
        if (auto name = propertyName(key)) properties += "<D:" + *name + "/>";
    // Reached for an empty list and also when none of the keys has a WebDAV name.
    if (properties.empty()) return "<D:allprop/>";
    // The resourcetype is added whatever was asked for, because it is what marks an entry as a
    // folder. Asking for size and hidden state gives getcontentlength, ishidden and resourcetype.
    return "<D:prop>" + properties + "<D:resourcetype/></D:prop>";
}

// Binds the prefix D that the elements from propfindProperties rely on.
Data WebDAVFileProvider::propfindBody(const std::vector<URLResourceKey>& keys) {
    return Data("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:propfind xmlns:D=\"DAV:\">\n" +
                propfindProperties(keys) + "\n</D:propfind>");
}

URLRequest WebDAVFileProvider::propfindRequest(const URL& url, const std::string& depth,
                                               const std::vector<URLResourceKey>& keys, double timeout) const {
    URLRequest request(url, URLRequestCachePolicy::useProtocolCachePolicy, timeout);
    request.httpMethod = "PROPFIND";
    request.setValue(depth, "Depth");
    authorize(request);
    setContentType(request, ContentMIMEType("text/xml"), StringEncoding::utf8);
    request.httpBody = propfindBody(keys);
    return request;
}

NSError WebDAVFileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                        const std::optional<Data>& data) {
    return FileProviderWebDavError::make(rawValue(code), path, data, url(path)).nsError();
}

// A multistatus answer can succeed as a whole while single items failed. The first entry with a
// status of 300 or more decides: 201, 423, 507 reports 423. Entries without a status are passed
// over, and the error names the operation's source, not the failed entry.
std::optional<NSError> WebDAVFileProvider::multiStatusError(const FileOperationType& operation, const Data& data) {
    for (const auto& response : DavResponse::parse(data, baseURL())) {
        if (!response.status || *response.status < 300) continue;
        return FileProviderWebDavError::make(*response.status, operation.source(), data, url(operation.source()))
            .nsError();
    }
    return std::nullopt;
}

std::string WebDAVFileProvider::slashedPath(const URL& url) {
    std::string path = url.path();
    if (!path.ends_with("/")) path += "/";
    return path;
}

// The folder path must already end in a slash, as slashedPath returns it, or nothing matches. Only
// paths are compared, so "/dav/docs" and "/dav/docs/" count as the same folder whatever their
// host.
bool WebDAVFileProvider::isFolderItself(const URL& href, std::string_view folderPath) {
    return slashedPath(href) == folderPath;
}

bool WebDAVFileProvider::isFolderItself(const URL& href, const URL& folderURL) {
    // The temporary string lives until the call returns, so passing it as a view is valid here;
    // storing that view would not be.
    return isFolderItself(href, slashedPath(folderURL));
}
