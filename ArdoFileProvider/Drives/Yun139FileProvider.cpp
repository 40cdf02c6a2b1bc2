// Construction, the relay envelope, the rename-style probe, listing, item reads, reachability,
// the account query and links, and the rename and remove requests.

#include "ArdoFileProvider/Drives/Yun139FileProvider.h"

#include "ArdoFileProvider/Core/SyncXMLParser.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "ArdoFileProvider/Drives/FileProviderYun139DriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/XMLKeyedDecoder.h"
#include "Platform/UIKit/UIApplication.h"

#include <algorithm>

using namespace Yun139XML;

namespace {

NSError badAnswer(const URL& url) {
    return urlError(NSURLErrorBadServerResponse, url);
}

} // namespace

URL Yun139FileProvider::relayBase() {
    auto value = UserDefaults::standard()->string(hostSettingKey);
    std::string text = value && !value->empty() ? *value : std::string(defaultHost);
    while (text.ends_with("/"))
        text.pop_back();
    auto url = URL::string(text + "/richlifeApp/devapp/");
    return url ? *url : *URL::string(std::string(defaultHost) + "/richlifeApp/devapp/");
}

// One map for the whole process, keyed by account name, so providers of the same account share
// what one probe found. True means that a file is renamed with its suffix, false that the suffix
// is cut off; a missing entry means not known yet.
ThreadsSafeDict<std::string, bool>& Yun139FileProvider::renameKeepsSuffix() {
    static ThreadsSafeDict<std::string, bool> styles;
    return styles;
}

std::shared_ptr<Yun139FileProvider> Yun139FileProvider::make(std::optional<std::string> deviceId,
                                                             std::optional<std::string> userName,
                                                             std::optional<URLCredential> credential,
                                                             std::shared_ptr<URLCache> cache) {
    auto provider = std::make_shared<Yun139FileProvider>(PrivateKey{}, std::move(deviceId), std::move(userName),
                                                         std::move(credential), std::move(cache));
    // The probe sends a request through the session, so it starts once the object is complete.
    // make does not wait for it: a rename built before the answer arrives finds no entry and keeps
    // the suffix.
    provider->detectRenameStyle();
    return provider;
}

// The device id and user name are not restored. The device id then comes from the vendor
// identifier, and without a user name there is no probe, so renames of files keep their suffix.
std::shared_ptr<Yun139FileProvider> Yun139FileProvider::decode(const ResourceValues& archive) {
    std::optional<URLCredential> credential;
    if (auto user = resourceValue<std::string>(archive, "credential"))
        credential = URLCredential(*user, std::nullopt, URLCredential::Persistence::none);
    return make(std::nullopt, std::nullopt, std::move(credential));
}

Yun139FileProvider::Yun139FileProvider(PrivateKey, std::optional<std::string> deviceId,
                                       std::optional<std::string> userName, std::optional<URLCredential> credential,
                                       std::shared_ptr<URLCache> cache)
    : IdAddressedDriveProvider(kType, sourceName, std::move(credential), std::move(cache)),
      baseDriveURL_(relayBase()), deviceId_(std::move(deviceId)), userName_(std::move(userName)) {}

// An id given at construction wins over the vendor identifier. Both may be missing; envelope then
// sends an empty header value.
std::optional<std::string> Yun139FileProvider::deviceId() const {
    if (deviceId_) return deviceId_;
    auto vendor = UIDevice::current().identifierForVendor();
    return vendor ? std::optional(vendor->uuidString()) : std::nullopt;
}

// Common frame of the relay calls: a POST of XML with the token and device headers, told apart by
// the call name at the end of the URL. An empty name, or one that does not form a URL, addresses
// the base itself. Without a body the request goes out empty, as isReachable does.
URLRequest Yun139FileProvider::envelope(const std::string& call, std::optional<std::string> body) const {
    auto url = call.empty() ? std::optional(baseDriveURL_) : URL::string(call, baseDriveURL_);
    URLRequest request(url ? *url : baseDriveURL_, URLRequestCachePolicy::useProtocolCachePolicy, 60);
    request.httpMethod = "POST";
    request.setValue(std::string("text/xml"), "Content-Type");
    request.addValue(accessToken(), "accesstoken");
    request.addValue(deviceId().value_or(""), "deviceid");
    request.addValue("10004", "channelid");
    if (body) request.httpBody = Data(*body);
    return request;
}

NSError Yun139FileProvider::serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                        const std::optional<Data>& data) {
    return FileProviderYun139DriveError::make(code, path, data).nsError();
}

// "/" is the one alias. Other paths, the empty one included, are taken as catalog ids unchanged.
std::string Yun139FileProvider::catalogOf(const std::string& path) const {
    return path == "/" ? std::string(rootCatalogID) : path;
}

// Finds out how this account wants files renamed, judging by the form of a parent catalog id. The
// check tests whether an entry exists, not whether it is true, so a stored false also spares the
// request.
void Yun139FileProvider::detectRenameStyle() {
    if (!userName_ || renameKeepsSuffix().value(*userName_)) return;
    std::string account = *userName_;
    // The handler captures the account name and not the provider, because the result goes into the
    // shared map.
    session()
        ->dataTask(envelope("getdisk", getDiskBody(rootCatalogID, "-1", "")),
                   [account](std::optional<Data> data, std::optional<HTTPURLResponse>, std::optional<NSError>) {
                       auto answer = decodeGetDisk(data);
                       // A failed or unusable answer stores nothing. The account stays unknown,
                       // and the next provider made for it asks again.
                       if (!answer || answer->resultCode != 0 || !answer->getDiskResult ||
                           !answer->getDiskResult->catalogList)
                           return;
                       const auto& folders = answer->getDiskResult->catalogList->catalogInfos;
                       if (folders.empty()) return;
                       // The folders were listed in the root, so the first one is enough to show
                       // the form of the root's id.
                       std::string parent = Yun139FileObject::make(folders.front())->parent().value_or("");
                       bool digits = std::all_of(parent.begin(), parent.end(),
                                                 [](unsigned char c) { return c >= '0' && c <= '9'; });
                       // A parent id of digits alone, such as "12345", stores false, so suffixes
                       // are cut; "12ab" stores true. An empty parent counts as digits, because
                       // all_of holds for an empty range.
                       renameKeepsSuffix().set(account, !digits);
                   })
        ->resume();
}

// Entries are counted from 1. The pages are then fetched one after another by requestNextPage,
// which passes the growing list along.
void Yun139FileProvider::contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) {
    requestNextPage(catalogOf(path), 1, {}, std::move(completionHandler));
}

// Fetches one page and, from its handler, the next. The completion travels with the list and is
// called by whichever page ends the chain, either with the whole listing or with an error.
void Yun139FileProvider::requestNextPage(const std::string& catalog, int64_t start,
                                         std::vector<std::shared_ptr<FileObject>> items,
                                         ListingCompletion completionHandler) {
    std::weak_ptr<Yun139FileProvider> weak = std::static_pointer_cast<Yun139FileProvider>(self());
    // Both ends of the range belong to the page, hence the minus one: with a pageSize of 100 the
    // requests would cover 1 to 100, then 101 to 200.
    auto request = envelope("getdisk", getDiskBody(catalog, std::to_string(start), std::to_string(start + pageSize - 1)));
    auto address = *request.url;
    // The handler is mutable so that the captured list and completion can be moved on to the
    // caller or the next page instead of being copied again.
    session()
        ->dataTask(request, [weak, catalog, start, items, address, completionHandler](
                                std::optional<Data> data, std::optional<HTTPURLResponse>,
                                std::optional<NSError> error) mutable {
            auto complete = [&](std::vector<std::shared_ptr<FileObject>> list, std::optional<NSError> result) {
                if (completionHandler) completionHandler(std::move(list), std::move(result));
            };
            // A transport failure returns an empty list, even on a later page. The failures below
            // hand over what the earlier pages brought together with the error, so a caller must
            // check the error before taking the list as complete.
            if (error || !data) return complete({}, error ? error : badAnswer(address));
            auto provider = weak.lock();
            if (!provider) return complete(std::move(items), urlError(NSURLErrorCancelled, address));
            auto answer = decodeGetDisk(data);
            // The listing is XML, but a refusal may come as JSON, so a body that does not decode
            // is read a second time as the drive's error.
            if (!answer) {
                auto json = readJSONError(data);
                if (auto refusal = std::get_if<Yun139Error>(&json)) return complete(std::move(items), refusal->nsError());
                // Neither the listing nor the drive's error: the list would look whole.
                return complete(std::move(items), badAnswer(address));
            }
            // The relay can also refuse within a well-formed listing answer. The message records
            // the start index, which tells which page failed.
            if (answer->resultCode != 0)
                return complete(std::move(items),
                                Yun139Error{answer->resultCode, answer->desc.value_or("") + ", current index: " +
                                                                    std::to_string(start) + ", foundFiles count: 0"}
                                    .nsError());
            if (!answer->getDiskResult) return complete(std::move(items), badAnswer(address));
            const auto& page = *answer->getDiskResult;
            bool showHidden = provider->showHiddenFiles().value_or(false);
            // Counts records before the hidden ones are filtered out. Counting the kept items
            // instead would make a page of nothing but hidden entries look empty and end the
            // listing early.
            std::size_t entries = 0;
            if (page.catalogList)
                for (const auto& info : page.catalogList->catalogInfos) {
                    ++entries;
                    // No parent path is passed, so in a plain listing an item's realPath is "/"
                    // and its name.
                    auto folder = Yun139FileObject::make(info);
                    if (!folder->isHidden() || showHidden) items.push_back(folder);
                }
            if (page.contentList)
                for (const auto& info : page.contentList->contentInfos) {
                    ++entries;
                    auto file = Yun139FileObject::make(info);
                    if (!file->isHidden() || showHidden) items.push_back(file);
                }
            // A page that brings nothing ends the listing whatever it says: a drive that keeps
            // answering "not completed" must not be asked forever.
            if (page.isCompleted.value_or(true) || entries == 0) return complete(std::move(items), std::nullopt);
            // Reached when the relay explicitly says "not completed" and the page had entries; a
            // missing flag counts as completed. List and completion are moved away here, so
            // nothing after this call may use them.
            provider->requestNextPage(catalog, start + pageSize, std::move(items), std::move(completionHandler));
        })
        ->resume();
}

// Asks for content info, the record of a file. A null item can come with an error (a failed
// transfer or a JSON refusal) or without one, so callers must not take a missing error as success.
void Yun139FileProvider::attributesOfItem(const std::string& path, ItemCompletion completionHandler) {
    session()
        ->dataTask(envelope("getContentInfo", getContentInfoBody(path)),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       if (error) return completionHandler(nullptr, error);
                       auto answer = decodeContentInfo(data);
                       if (!answer) {
                           auto json = readJSONError(data);
                           if (auto refusal = std::get_if<Yun139Error>(&json))
                               return completionHandler(nullptr, refusal->nsError());
                           return completionHandler(nullptr, std::nullopt);
                       }
                       // A nonzero result code is reported as "no item" rather than as an error,
                       // unlike in contentsOfDirectory and downloadRequest.
                       if (answer->resultCode != 0 || !answer->contentInfo)
                           return completionHandler(nullptr, std::nullopt);
                       completionHandler(Yun139FileObject::make(*answer->contentInfo), std::nullopt);
                   })
        ->resume();
}

// Sends the user info call without a body, as the status alone matters here: 200 is reachable,
// other values below 400 are not. From 400 up, a status in the code table becomes a drive error
// record, otherwise the transport error is passed on.
void Yun139FileProvider::isReachable(ReachabilityCompletion completionHandler) {
    session()
        ->dataTask(envelope("getUserInfo", std::nullopt),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       int status = response ? response->statusCode : 400;
                       if (status < 400) return completionHandler(status == 200, error);
                       auto code = fileProviderHTTPErrorCode(status);
                       if (!code) return completionHandler(false, error);
                       FileProviderYun139DriveError record{*code, "", std::nullopt};
                       // Quotes the body just when a response came, since a missing one is merely
                       // counted as 400.
                       if (response && data) record.serverDescription = data->toString();
                       completionHandler(false, record.nsError());
                   })
        ->resume();
}

// The account data comes as XML and a refusal as JSON, so the body is tried as JSON first. An
// answer can end in three ways: a UserInfo, an error, or neither.
void Yun139FileProvider::getUserInfo(UserInfoCompletion completionHandler) {
    session()
        ->dataTask(envelope("getUserInfo", getUserInfoBody()),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError>) {
                       if (!completionHandler) return;
                       // The transport error is not passed on; without a body the caller gets
                       // neither info nor error.
                       if (!data) return completionHandler(std::nullopt, std::nullopt);
                       auto json = AliyunJSON::parse(data);
                       // A JSON object is not account data, so even one that is not a known
                       // refusal ends here without a UserInfo.
                       if (json.is_object()) {
                           auto json139 = readJSONError(data);
                           if (auto refusal = std::get_if<Yun139Error>(&json139))
                               return completionHandler(std::nullopt, refusal->nsError());
                           return completionHandler(std::nullopt, std::nullopt);
                       }
                       auto fields = SyncXMLParser::collect(*data);
                       std::optional<std::string> msisdn;
                       if (fields.ok())
                           if (auto found = fields->find("msisdn"); found != fields->end()) msisdn = found->second;
                       // XML that does not parse or has no "msisdn" still gives a UserInfo, with
                       // an empty msisdn. Callers must test the field as well as the info.
                       completionHandler(UserInfo{msisdn}, std::nullopt);
                   })
        ->resume();
}

// Second step of getDownloadURL: asks for a file's link, for which the relay wants the owner's
// msisdn next to the content id. The link is returned as text and is not checked here.
void Yun139FileProvider::downloadRequest(const std::string& contentID, const std::string& ownerMSISDN,
                                         TextCompletion completionHandler) {
    session()
        ->dataTask(envelope("downloadRequest", downloadRequestBody(contentID, ownerMSISDN)),
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       if (error) return completionHandler(std::nullopt, error);
                       auto answer = decodeDownloadRequest(data);
                       // An undecodable body is searched for a JSON refusal; if there is none, the
                       // caller gets neither link nor error.
                       if (!answer) {
                           auto json = readJSONError(data);
                           if (auto refusal = std::get_if<Yun139Error>(&json))
                               return completionHandler(std::nullopt, refusal->nsError());
                           return completionHandler(std::nullopt, std::nullopt);
                       }
                       if (answer->resultCode != 0)
                           return completionHandler(std::nullopt, Yun139Error{answer->resultCode, answer->desc}.nsError());
                       completionHandler(answer->downloadURL, std::nullopt);
                   })
        ->resume();
}

// Chains two requests: getUserInfo supplies the msisdn and downloadRequest uses it to get the
// link. The msisdn is not stored, so each link costs both requests.
void Yun139FileProvider::getDownloadURL(const std::string& contentID, LinkCompletion completionHandler) {
    std::weak_ptr<Yun139FileProvider> weak = std::static_pointer_cast<Yun139FileProvider>(self());
    getUserInfo([weak, contentID, completionHandler](std::optional<UserInfo> info, std::optional<NSError> error) {
        if (!completionHandler) return;
        auto provider = weak.lock();
        // A provider released meanwhile (its session cancels the query) still ends the call, once.
        if (!provider) return completionHandler(std::nullopt, urlError(NSURLErrorCancelled, std::nullopt));
        // Without an msisdn the second request cannot be built. The error may be empty here, as
        // getUserInfo can end without one.
        if (!info || !info->msisdn) return completionHandler(std::nullopt, error);
        provider->downloadRequest(contentID, *info->msisdn,
                                  [completionHandler](std::optional<std::string> text, std::optional<NSError> error) {
                                      if (!text) return completionHandler(std::nullopt, error);
                                      // A text that does not form a URL gives no link and no
                                      // error, so the link itself has to be tested.
                                      completionHandler(URL::string(*text), std::nullopt);
                                  });
    });
}

// Builds the request for a remove or rename, or returns the reason for refusing before anything is
// sent. The source has the form "<id>@folder" or "<id>@file"; the kind decides between the catalog
// and content variants of the body.
Result<URLRequest> Yun139FileProvider::operationRequest(const FileOperationType& operation) {
    using Kind = FileOperationType::Kind;
    if (operation.kind != Kind::remove && operation.kind != Kind::move) return unsupportedError(operation);
    auto [id, kind] = idAndKind(operation.source());
    auto refused = [&](const std::string& why) {
        return NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                       {{NSLocalizedDescriptionKey, why + " in " + std::string(sourceName)},
                        {NSFilePathErrorKey, operation.source()}});
    };
    // An item of no known kind has no request: sending an empty body would be answered as done.
    if (kind != "folder" && kind != "file") return refused("No folder or file to " + operation.description());
    // Folders and files share one remove call; which of the two is meant shows in the body alone.
    if (operation.kind == Kind::remove)
        return envelope("delCatalogContent", kind == "folder" ? delCatalogBody(id) : delContentBody(id));
    if (!operation.destination()) return refused("No new name to " + operation.description());
    const std::string& destination = *operation.destination();
    auto slash = destination.rfind('/');
    // Just the last part of the destination is used as the new name: "/Films/New.mkv" gives
    // "New.mkv". The item stays in its folder.
    std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    // Returned before the suffix handling, because a dot in a folder name is not a suffix:
    // "Season.1" must stay whole.
    if (kind == "folder") return envelope("updateCatalogInfo", updateCatalogInfoBody(id, name));
    // Cuts the suffix when the probe has stored false for this account. An unknown style or a
    // missing user name keeps it. The search runs from the end, so "Film.2020.mkv" becomes
    // "Film.2020".
    if (userName_ && renameKeepsSuffix().value(*userName_) == std::optional<bool>(false))
        if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
    return envelope("updateContentInfo", updateContentInfoBody(id, name));
}

// Looks for a refusal inside an answer that came through as a success. No error returned means the
// operation is done.
std::optional<NSError> Yun139FileProvider::operationRefusal(const FileOperationType&, const std::optional<Data>& body,
                                                            const HTTPURLResponse&) {
    if (body)
        if (auto root = XMLKeyedContainer::root(*body)) {
            // In an XML answer the result code decides: a nonzero one is the refusal, with "desc"
            // as its text, while 0 or a missing code counts as done. The JSON reading is then
            // skipped.
            auto code = root->integer("resultCode");
            if (code && *code != 0) return Yun139Error{*code, root->string("desc")}.nsError();
            return std::nullopt;
        }
    // A body that is not XML can still hold the drive's JSON error. If it does not, or if there is
    // no body, the operation counts as done.
    auto json = readJSONError(body);
    if (auto refusal = std::get_if<Yun139Error>(&json)) return refusal->nsError();
    return std::nullopt;
}
