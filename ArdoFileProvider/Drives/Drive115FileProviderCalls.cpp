// The account, the membership page, play sources, rename and removal.

#include "ArdoFileProvider/Core/ProviderLog.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/DriveOpenAPI.h"
#include "ArdoFileProvider/Drives/FileProvider115DriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// The answer's "data" when it is {"code": 0, "data": {...}}.
const json* dataOf(const json& answer) {
    // The result is a bare pointer, so each completion below keeps the parsed answer in a named
    // local for as long as the data is read.
    return DriveOpenAPI::successData(answer);
}

} // namespace

// Reads one member of the account record and hands it on as decimal text. A request that can't be
// built, a refused answer and a missing or non-integer "user_id" all arrive as nullopt, since this
// completion has no place for an error.
void Drive115FileProvider::getUserID(UserIDCompletion completionHandler) {
    auto request = apiRequest("/open/user/info");
    if (!request) {
        // The failure is posted to the queue rather than reported in place, so the completion
        // doesn't run on the caller's stack, just as it wouldn't with a real network answer.
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(std::nullopt);
        });
        return;
    }
    // The handler captures the completion and not the provider, so nothing in it depends on the
    // provider's members when the answer arrives.
    session()
        ->dataTask(*request,
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError>) {
                       if (!completionHandler) return;
                       auto answer = AliyunJSON::parse(data);
                       auto user = dataOf(answer);
                       auto id = user ? AliyunJSON::integer<int64_t>(*user, "user_id") : std::nullopt;
                       // A "user_id" of 1024 arrives as the text "1024".
                       completionHandler(id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt);
                   })
        ->resume();
}

// Reads the same address as getUserID but needs the complete record. Two nullopts mean that no
// account data came, with no reason given; an error is passed on only when the data came and could
// not be decoded.
void Drive115FileProvider::getUserInfo(UserInfoCompletion completionHandler) {
    auto request = apiRequest("/open/user/info");
    if (!request) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(std::nullopt, std::nullopt);
        });
        return;
    }
    session()
        ->dataTask(*request,
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError>) {
                       if (!completionHandler) return;
                       auto answer = AliyunJSON::parse(data);
                       auto user = dataOf(answer);
                       if (!user) return completionHandler(std::nullopt, std::nullopt);
                       // fromJSON insists on its full set of keys, so a record with a good
                       // "user_id" but no "vip_info" fails here while getUserID still succeeds
                       // with it.
                       auto info = Drive115UserInfo::fromJSON(*user);
                       if (!info) {
                           providerLog(ProviderLogLevel::debug,
                                       "[Drive115FileProvider] getUserInfo decode error :" +
                                           info.error().localizedDescription());
                           return completionHandler(std::nullopt, info.error());
                       }
                       completionHandler(*info, std::nullopt);
                   })
        ->resume();
}

// Asks for the address of the membership page's QR code. Both arguments travel as query items, so
// apiRequest puts them into the address and no body is set.
void Drive115FileProvider::getVIPQRCodeURL(const std::string& openDevice, const std::string& defaultProductID,
                                           AddressCompletion completionHandler) {
    auto request = apiRequest("/open/vip/qr_url",
                              {{"default_product_id", defaultProductID}, {"open_device", openDevice}});
    if (!request) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler(std::nullopt, urlError(NSURLErrorBadURL, std::nullopt));
        });
        return;
    }
    session()
        ->dataTask(*request,
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError> error) {
                       if (!completionHandler) return;
                       auto answer = AliyunJSON::parse(data);
                       auto page = dataOf(answer);
                       auto address = page ? AliyunJSON::text(*page, "qrcode_url") : std::nullopt;
                       // An address wins over a transport error: once the text is there, the
                       // completion gets it with no error beside it.
                       if (address) return completionHandler(address, std::nullopt);
                       // This is the transport's error alone. An answer that arrived but was
                       // refused, or that lacks "qrcode_url", therefore gives nullopt for the
                       // address and, if the transfer itself went well, nullopt for the error too.
                       completionHandler(std::nullopt, error);
                   })
        ->resume();
}

// Collects the playable versions of one video. The completion takes just a list, so a bad request,
// a refusal and a video without sources all look the same to the caller: an empty list.
void Drive115FileProvider::getVideoPlaySources(const std::string& pickCode,
                                               PlaySourcesCompletion completionHandler) {
    auto request = apiRequest("/open/video/play", {{"pick_code", pickCode}});
    if (!request) {
        dispatch_queue()->async([completionHandler] {
            if (completionHandler) completionHandler({});
        });
        return;
    }
    session()
        ->dataTask(*request,
                   [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError>) {
                       if (!completionHandler) return;
                       std::vector<CloudDriveMediaSource> sources;
                       auto answer = AliyunJSON::parse(data);
                       auto play = dataOf(answer);
                       if (!play) return completionHandler(sources);
                       auto list = play->find("video_url");
                       // The end test has to come before the type test, because the end iterator
                       // must not be dereferenced.
                       if (list == play->end() || !list->is_array()) return completionHandler(sources);
                       // The loop counts positions instead of using a range-for because the
                       // position becomes the source's id.
                       for (std::size_t k = 0; k < list->size(); ++k) {
                           const auto& element = (*list)[k];
                           if (!element.is_object() || element.empty()) continue;
                           auto title = AliyunJSON::text(element, "title");
                           auto text = AliyunJSON::text(element, "url");
                           auto url = text ? URL::string(*text) : std::nullopt;
                           // An entry needs both a title and a text that parses as a URL; width
                           // and height may be absent. With three entries of which the second has
                           // no "url", the sources get the ids "1" and "3".
                           if (!title || !url) continue;
                           // Ids follow the positions in the answer, gaps included.
                           sources.emplace_back(
                               std::to_string(k + 1), url, title, AliyunJSON::integer<int>(element, "width"),
                               AliyunJSON::integer<int>(element, "height"), CloudDriveStatus::finished,
                               CloudDriveMediaSourceDrive::drive115, std::nullopt, false);
                       }
                       completionHandler(std::move(sources));
                   })
        ->resume();
}

// Turns an operation into a POST with a form body. Two kinds are served, remove and move; the
// others give nullopt, which request() turns into an empty URLRequest and runOperation hands on to
// runPacedOperation.
std::optional<URLRequest>
Drive115FileProvider::buildOperationRequest(const FileOperationType& operation) const {
    using Kind = FileOperationType::Kind;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string endpoint;
    if (operation.kind == Kind::remove) {
        // "<id>,<id>@<parent id>": the selection's ids, then their folder.
        std::vector<std::string> pieces;
        std::string piece;
        // The added "@" closes the last piece, so the loop needs no extra step after it. "12,13@7"
        // is read as "12,13@7@" and gives the pieces "12,13" and "7", which become file_ids and
        // parent_id. The commas stay inside file_ids.
        for (char c : operation.source() + "@") {
            if (c != '@') {
                piece += c;
                continue;
            }
            // Empty pieces are dropped, so a doubled or trailing "@" in the source doesn't shift
            // the parent id away from the back of the list.
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        }
        if (!pieces.empty()) fields = {{"file_ids", pieces.front()}, {"parent_id", pieces.back()}};
        endpoint = "/open/ufile/delete";
    } else if (operation.kind == Kind::move) {
        fields = {{"file_id", operation.source()}};
        // A move is carried out as a rename: the destination goes out whole as the new file_name,
        // without being cut at a slash. No target folder is sent.
        if (operation.destination()) fields.push_back({"file_name", *operation.destination()});
        endpoint = "/open/ufile/update";
    } else {
        return std::nullopt;
    }
    auto request = apiRequest(endpoint, {}, "POST");
    // The fields go into the body and not into the query, which is why apiRequest gets an empty
    // query list above.
    if (request) request->httpBody = Data(DriveOpenAPI::formBody(fields));
    return request;
}

// Gives the bare request without sending or pacing it. The two unnamed parameters have no
// influence on the result.
URLRequest Drive115FileProvider::request(const FileOperationType& operation, bool, const ResourceValues&) {
    return buildOperationRequest(operation).value_or(URLRequest());
}

// The one way out for moveItem and removeItem. It pairs the request with the permit it has to wait
// for, so a new item operation should go through here to stay within the shared budget.
std::shared_ptr<Progress> Drive115FileProvider::runOperation(const FileOperationType& operation,
                                                             OperationCompletion completionHandler) {
    auto permit = [](std::function<void()> resume) {
        // Renames and removals draw on the same fileMove budget of one call a second, so three of
        // them started together are spread over seconds rather than sent at once. Listing has its
        // own family and isn't slowed by them.
        Drive115QPSFactory::shared()->consume(Drive115QPSType::fileMove, std::move(resume));
    };
    return runPacedOperation(
        operation, permit, buildOperationRequest(operation),
        [](const std::string& path, std::optional<std::string> text) {
            // The error is built with the HTTP code ok, so what went wrong is told by the text and
            // the path, not by the status.
            return FileProvider115DriveError{FileProviderHTTPErrorCode::ok, path, std::move(text)}.nsError();
        },
        std::move(completionHandler));
}

// The unnamed bool is not consulted; `to` ends up as the new name, as buildOperationRequest
// describes.
std::shared_ptr<Progress> Drive115FileProvider::moveItem(const std::string& path, const std::string& to, bool,
                                                         OperationCompletion completionHandler) {
    return runOperation(FileOperationType::move(path, to), std::move(completionHandler));
}

// `path` is more than a single id here: it has to carry the selection and its folder in the
// "<id>,<id>@<parent id>" form that buildOperationRequest takes apart.
std::shared_ptr<Progress> Drive115FileProvider::removeItem(const std::string& path,
                                                           OperationCompletion completionHandler) {
    return runOperation(FileOperationType::remove(path), std::move(completionHandler));
}
