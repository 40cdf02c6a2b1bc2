// Construction, the request form, listing, item reads, the download link and reachability.

#include "ArdoFileProvider/Drives/Drive115FileProvider.h"

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/DriveOpenAPI.h"
#include "ArdoFileProvider/Drives/DriveProviderArchive.h"
#include "ArdoFileProvider/Drives/DriveQPSFactory.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "ArdoFileProvider/Drives/FileProvider115DriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// Binds a request family to the shared factory. The caller passes what should happen next as
// `resume`, so waiting for a permit is a callback and not a blocked thread.
DriveOpenAPI::PermitTaker permit(Drive115QPSType family) {
    return [family](std::function<void()> resume) {
        Drive115QPSFactory::shared()->consume(family, std::move(resume));
    };
}

} // namespace

URL Drive115FileProvider::apiRoot() {
    std::string text = DriveRequests::hostSetting(apiRootSettingKey, defaultAPIRoot);
    // A setting that does not parse as a URL falls back to the built-in root; the last dereference
    // relies on that constant being a valid URL.
    auto url = URL::string(text);
    return url ? *url : *URL::string(defaultAPIRoot);
}

std::shared_ptr<Drive115FileProvider> Drive115FileProvider::make(std::optional<URLCredential> credential,
                                                                 std::shared_ptr<URLCache> cache) {
    return std::make_shared<Drive115FileProvider>(PrivateKey{}, std::move(credential), std::move(cache));
}

std::shared_ptr<Drive115FileProvider> Drive115FileProvider::decode(const ResourceValues& archive) {
    return decodeDriveProvider<Drive115FileProvider>(archive);
}

Drive115FileProvider::Drive115FileProvider(PrivateKey, std::optional<URLCredential> credential,
                                           std::shared_ptr<URLCache> cache)
    : DriveProvider(kType, std::string(sourceName), std::move(credential), std::move(cache)),
      baseDriveURL_(apiRoot()) {}

std::string Drive115FileProvider::userAgent() {
    const auto& version = Bundle::main().shortVersionString();
    return "Lumora/" + (version.empty() ? std::string("1.0") : version);
}

std::optional<URLRequest>
Drive115FileProvider::apiRequest(const std::string& path,
                                 const std::vector<std::pair<std::string, std::string>>& query,
                                 const std::string& method) const {
    // Root and path are joined as plain text, so `path` has to begin with "/" and the root should
    // not end with one.
    auto base = URL::string(baseDriveURL_.absoluteString() + path);
    if (!base) return std::nullopt;
    URLComponents components(*base);
    // An empty list is skipped instead of set, so calls without a query, such as the reachability
    // check, keep the URL exactly as joined.
    if (!query.empty()) {
        std::vector<URLQueryItem> items;
        for (const auto& [name, value] : query)
            items.push_back({name, value});
        components.setQueryItems(items);
    }
    auto url = components.url();
    if (!url) return std::nullopt;
    URLRequest request(*url, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = method;
    // The credential is read while the request is being built. A request that then waits for a
    // permit goes out with the token of this moment, even if the credential changes meanwhile.
    setAuthorization(request, credential(), URLRequestAuthenticationType::oAuth2);
    request.setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
    return request;
}

// `offset` counts entries, not pages: with 100 entries a page, the third page starts at 200.
std::optional<URLRequest> Drive115FileProvider::listRequest(const std::string& folder, int64_t offset) const {
    return apiRequest("/open/ufile/files", {{"cid", folder == "/" ? std::string() : folder},
                                            {"limit", std::to_string(pageSize)},
                                            {"offset", std::to_string(offset)},
                                            {"show_dir", "1"}});
}

NSError Drive115FileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                          const std::optional<Data>& data) {
    return FileProvider115DriveError::make(code, path, data).nsError();
}

// Supplies a request builder and a page reader to requestPagesAtPace(), which runs the paging.
// Both hold the provider weakly, so a listing under way does not keep it alive; once it is gone
// the builder gives no request and the reader reports a cancellation.
void Drive115FileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    std::weak_ptr<Drive115FileProvider> weak = std::static_pointer_cast<Drive115FileProvider>(self());
    // Pages follow one another, so one counter serves the builder and the reader.
    auto offset = std::make_shared<int64_t>(0);
    // The page token passed in is ignored, because the shared offset already says where the next
    // page starts.
    auto requestHandler = [weak, path,
                           offset](const std::optional<std::string>&) -> std::optional<URLRequest> {
        auto provider = weak.lock();
        if (!provider) return std::nullopt;
        return provider->listRequest(path, *offset);
    };
    auto errorURL = url(path);
    auto pageHandler = [weak, offset, errorURL](const std::optional<Data>& data,
                                                const std::shared_ptr<Progress>&) -> PageResult {
        auto provider = weak.lock();
        if (!provider) return {{}, urlError(NSURLErrorCancelled, std::nullopt), std::nullopt};
        auto answer = AliyunJSON::parse(data);
        const json* files = nullptr;
        // Both a zero "code" and an array under "data" are needed; otherwise `files` stays null
        // and the page fails below. The pointer refers into `answer`, which therefore has to
        // outlive the loop.
        if (AliyunJSON::integer<long>(answer, "code") == std::optional<long>(0))
            if (auto found = answer.find("data"); found != answer.end() && found->is_array()) files = &*found;
        if (!files) return {{}, urlError(NSURLErrorBadServerResponse, errorURL), std::nullopt};
        bool showHidden = provider->showHiddenFiles().value_or(false);
        std::vector<std::shared_ptr<FileObject>> items;
        for (const auto& element : *files) {
            if (!element.is_object()) continue;
            // No parent path is passed, so a listed item's real path is "/" and its name,
            // whichever folder it lies in.
            auto file = Drive115FileObject::make(element);
            if (file->isHidden() && !showHidden) continue;
            items.push_back(file);
        }
        // A full page counts every entry, kept or not.
        if (files->size() != static_cast<std::size_t>(pageSize))
            return {std::move(items), std::nullopt, std::nullopt};
        *offset += pageSize;
        // The offset has moved on before the token is returned, so the next request reads the new
        // value. A folder of 250 entries is read at offsets 0, 100 and 200 and ends on the page of
        // 50; one of exactly 200 needs a third, empty page to end.
        return {std::move(items), std::nullopt, std::to_string(*offset)};
    };
    DriveOpenAPI::requestPagesAtPace(weak, permit(Drive115QPSType::listFile), path, std::nullopt,
                                     Progress::make(-1), {}, requestHandler, pageHandler,
                                     std::move(completionHandler));
}

void Drive115FileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    auto request = apiRequest("/open/folder/get_info", {{"file_id", path}});
    if (!request) {
        // Completes through the queue even for this early failure, so the completion does not run
        // inside the caller's own call.
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(nullptr, urlError(NSURLErrorBadURL, std::nullopt));
        });
        return;
    }
    session()
        ->dataTask(*request,
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       auto answer = AliyunJSON::parse(data);
                       // The answer is judged in order: an item first, handed over together with
                       // any transport error, then a refusal that carries a message text, then the
                       // transport's error alone. In the last case both item and error can be
                       // empty, so callers have to allow for neither.
                       if (auto item = DriveOpenAPI::successData(answer))
                           return completionHandler(Drive115FileObject::make(*item), error);
                       if (auto refused = DriveOpenAPI::refusal(answer);
                           refused && AliyunJSON::text(answer, "message"))
                           return completionHandler(nullptr, refused);
                       completionHandler(nullptr, error);
                   })
        ->resume();
}

void Drive115FileProvider::isReachable(ReachabilityCompletion completionHandler) {
    // The error record gets an empty path because this check concerns the account and no
    // particular item.
    judgeReachable(
        apiRequest("/open/user/info"),
        [](FileProviderHTTPErrorCode code, std::optional<std::string> text) {
            return FileProvider115DriveError{code, "", std::move(text)}.nsError();
        },
        std::move(completionHandler));
}

// Works in three stages: the request is built at once, waits for its permit, and is then sent and
// its answer unpacked. Each way out hands the completion its result, including a bad URL and a
// provider released during the wait.
void Drive115FileProvider::getDownloadURL(const std::string& pickCode, LinkCompletion completionHandler) {
    auto request = apiRequest("/open/ufile/downurl", {}, "POST");
    if (!request) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler)
                completionHandler(std::nullopt, nullptr, std::nullopt,
                                  urlError(NSURLErrorBadURL, std::nullopt));
        });
        return;
    }
    // The link is later fetched under this same agent, so the asking and the fetching side should
    // both take it from userAgent().
    request->setValue(userAgent(), "User-Agent");
    // The pick code travels in the form body, which is why the request above was built with an
    // empty query.
    request->httpBody = Data(DriveOpenAPI::formBody({{"pick_code", pickCode}}));
    std::weak_ptr<Drive115FileProvider> weak = std::static_pointer_cast<Drive115FileProvider>(self());
    // The closure owns a copy of the finished request but holds the provider weakly, so a queued
    // link request does not prolong the provider's life.
    afterPermit(
        permit(Drive115QPSType::download_info), dispatch_queue(),
        [weak, request = *request, completionHandler] {
            auto provider = weak.lock();
            if (!provider) {
                if (completionHandler)
                    completionHandler(std::nullopt, nullptr, std::nullopt,
                                      urlError(NSURLErrorCancelled, std::nullopt));
                return;
            }
            provider->session()
                ->dataTask(
                    request,
                    [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                        std::optional<NSError> error) {
                        std::optional<URL> link;
                        std::shared_ptr<Drive115FileObject> file;
                        // The answer keys the file by its id: the first member in the answer's own order.
                        nlohmann::ordered_json answer =
                            nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
                        // The ordered JSON type keeps members as the server sent them, where the
                        // default type would sort them by key and could change which one is first.
                        // Without data the value stays discarded, fails the object tests below and
                        // leaves the transport's error to be reported.
                        if (data)
                            answer = JSONSerialization::parsed<nlohmann::ordered_json>(data->toString());
                        auto code = answer.is_object() ? answer.find("code") : answer.end();
                        if (answer.is_object() && code != answer.end() && code->is_number_integer()) {
                            auto found = answer.find("data");
                            // A nonzero code, or an answer whose "data" is not an object, replaces
                            // the transport's error with one made from the API's message, or an
                            // empty text, and its code.
                            if (code->get<long>() != 0 || found == answer.end() || !found->is_object()) {
                                auto message = answer.find("message");
                                error = NSError(message != answer.end() && message->is_string()
                                                    ? message->get<std::string>()
                                                    : std::string(),
                                                code->get<long>());
                            } else if (!found->empty()) {
                                // The emptiness test has to come first, since an empty object has
                                // no first member to dereference. An empty "data" thus yields no
                                // link and leaves the error as it was.
                                const auto& value = found->begin().value();
                                auto url = value.is_object() ? value.find("url") : value.end();
                                if (value.is_object() && url != value.end() && url->is_object()) {
                                    auto text = url->find("url");
                                    if (text != url->end() && text->is_string()) {
                                        // make() takes the default JSON type, so the ordered value
                                        // is written out and parsed again to convert it.
                                        file =
                                            Drive115FileObject::make(JSONSerialization::parsed(value.dump()));
                                        link = URL::string(text->get<std::string>());
                                        // Drops the record when the text is no valid URL, so link
                                        // and record are delivered together or not at all.
                                        if (!link) file = nullptr;
                                    }
                                }
                            }
                        }
                        std::optional<Date> expiry;
                        // The lifetime is counted from the arrival of the answer, not from the
                        // request, so time spent waiting for a permit does not shorten it.
                        if (link) expiry = Date::fromTimeIntervalSinceNow(linkLifetime);
                        // Logs the file's name or "nil", and leaves the link itself out of the
                        // log.
                        providerLog(ProviderLogLevel::debug,
                                    "[Drive115FileProvider] access url for " +
                                        (file ? "Optional(\"" + file->name() + "\")" : std::string("nil")),
                                    true);
                        if (completionHandler) completionHandler(link, file, expiry, error);
                    })
                ->resume();
        });
}

void Drive115FileProvider::shareLink(
    const std::string& path,
    std::function<void(std::optional<URL> link, std::optional<NSError> error)> completionHandler) {
    // Takes the same paced route and passes on just the link and the error, dropping record and
    // expiry. A listed item's path() is its file id, which is a different value from the pick code
    // needed here.
    getDownloadURL(path, [completionHandler](std::optional<URL> link, std::shared_ptr<Drive115FileObject>,
                                             std::optional<Date>, std::optional<NSError> error) {
        if (completionHandler) completionHandler(link, error);
    });
}
