// Play links and sources, file operations, reachability and the account calls; the calls this
// drive has no request for.

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Core/ThreadsSafeArray.h"
#include "ArdoFileProvider/Drives/BaiduClientUserAgent.h"
#include "ArdoFileProvider/Drives/BaiduDriveAnswer.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProviderDetail.h"
#include "ArdoFileProvider/Drives/DriveQPSFactory.h"
#include "ArdoFileProvider/Drives/DriveRequests.h"
#include "ArdoFileProvider/Drives/FileProviderBaiduDriveError.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/UTF8.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;
using namespace BaiduDriveDetail;

void BaiduDriveFileProvider::shareLink(
    const std::string& path,
    std::function<void(std::optional<URL> link, std::optional<NSError> error)> completionHandler) {
    std::string token = accessToken();
    attributesOfItem(
        path, [token, completionHandler](std::shared_ptr<FileObject> file, std::optional<NSError> error) {
            if (!completionHandler) return;
            auto link = file ? file->downloadURL() : std::nullopt;
            if (!link) return completionHandler(std::nullopt, error);
            // The download link already carries a query.
            completionHandler(URL::string(*link + "&access_token=" + token), std::nullopt);
        });
}

void BaiduDriveFileProvider::getStreamingURL(const std::string& path, const std::string& type,
                                             std::optional<std::string> adToken,
                                             StreamingCompletion completionHandler) {
    QueryItems items{{"path", path}, {"type", type}};
    if (adToken) items.emplace_back("adToken", *adToken);
    auto request = apiRequest(fileApiURL_, "streaming", items);
    if (auto missing = missingToken(); missing || !request) {
        auto error = missing ? *missing : NSError(BaiduDriveAnswer::unknownErrorDomain, -1);
        dispatch_queue()->async([completionHandler, error] { completionHandler(std::nullopt, error); });
        return;
    }
    request->setValue(panHost_, "Host");
    request->setValue(baiduClientUserAgent(), "User-Agent");
    send(*request, [url = request->url, completionHandler](std::optional<Data> data,
                                                           std::optional<HTTPURLResponse> response,
                                                           std::optional<NSError>) {
        auto status = response ? std::optional(response->statusCode) : std::nullopt;
        auto contentType = response ? response->value("Content-Type") : std::nullopt;
        if (auto failure = BaiduDriveAnswer::streamingFailure(status, contentType, data))
            return completionHandler(std::nullopt, failure);
        // The player fetches the playlist again from the same URL.
        completionHandler(url, std::nullopt);
    });
}

void BaiduDriveFileProvider::getMediaSources(const std::string& path,
                                             MediaSourcesCompletion completionHandler) {
    std::weak_ptr<BaiduDriveFileProvider> weak = std::static_pointer_cast<BaiduDriveFileProvider>(self());
    auto queue = getMediaSourcesQueue_;
    queue->async([weak, queue, path, completionHandler] {
        auto provider = weak.lock();
        if (!provider) return completionHandler({});
        auto found = std::make_shared<ThreadsSafeArray<CloudDriveMediaSource>>();
        auto group = DispatchGroup::make();
        for (const auto& transcoding : transcodings) {
            CloudDriveMediaSource source(transcoding.type, std::nullopt, std::string(transcoding.name),
                                         static_cast<int>(transcoding.width),
                                         static_cast<int>(transcoding.height), CloudDriveStatus::finished,
                                         CloudDriveMediaSourceDrive::baidudrive, std::nullopt, false);
            group->enter();
            provider->getStreamingURL(
                path, transcoding.type, std::nullopt,
                [found, group, source](std::optional<URL> url, std::optional<NSError>) mutable {
                    if (url) {
                        source.url = std::move(url);
                        found->append(std::move(source));
                    }
                    group->leave();
                });
        }
        group->notify(queue, [found, completionHandler] {
            auto sources = found->array();
            // Largest first, whatever order the answers came in.
            std::stable_sort(sources.begin(), sources.end(),
                             [](const CloudDriveMediaSource& a, const CloudDriveMediaSource& b) {
                                 return a.width.value_or(0) > b.width.value_or(0);
                             });
            std::erase_if(sources, [](const CloudDriveMediaSource& source) { return !source.url; });
            completionHandler(std::move(sources));
        });
    });
}

std::string BaiduDriveFileProvider::formEncoded(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string BaiduDriveFileProvider::formBody(const FileOperationType& operation, bool overwrite) {
    std::string source = operation.source();
    if (!source.starts_with("/")) source = "/" + source;
    json list = json::array();
    if (operation.kind == FileOperationType::Kind::move) {
        auto destination = operation.destination();
        list.push_back(json{{"path", source}, {"newname", destination ? json(*destination) : json()}});
    } else {
        list.push_back(source);
    }
    std::string text = "[]";
    try {
        text = list.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception&) {
        // A name that is not UTF-8 cannot be written as JSON; the drive then finds nothing to change.
    }
    return "async=0&ondup=" + std::string(overwrite ? "overwrite" : "fail") +
           "&filelist=" + formEncoded(text);
}

URLRequest BaiduDriveFileProvider::request(const FileOperationType& operation, bool overwrite,
                                           const ResourceValues&) {
    using Kind = FileOperationType::Kind;
    if (operation.kind != Kind::move && operation.kind != Kind::remove)
        return URLRequest(); // no request here
    auto request = apiRequest(fileApiURL_, "filemanager",
                              {{"opera", operation.kind == Kind::move ? "rename" : "delete"}});
    if (!request) return URLRequest();
    request->httpMethod = "POST";
    request->setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
    request->httpBody = Data(formBody(operation, overwrite));
    return *request;
}

std::shared_ptr<Progress> BaiduDriveFileProvider::runOperation(const FileOperationType& operation,
                                                               bool overwrite,
                                                               OperationCompletion completionHandler) {
    auto provider = std::static_pointer_cast<BaiduDriveFileProvider>(self());
    if (auto refuser = fileOperationDelegate())
        if (!refuser->fileProviderShouldDo(provider, operation)) return nullptr;
    auto progress = makeOperationProgress(operation, 1);
    if (auto missing = missingToken()) {
        dispatch_queue()->async([provider, operation, completionHandler, missing] {
            if (completionHandler) completionHandler(missing);
            provider->notifyDelegate(operation, missing);
        });
        return progress;
    }
    URLRequest request = this->request(operation, overwrite, {});
    bool bypassed = limiterBypassed_.load();
    auto consume = [bypassed](std::function<void()> resume) {
        if (bypassed) return resume();
        BaiduDriveQPSFactory::shared().consume(BaiduDriveQPSType::fileMove, std::move(resume));
    };
    std::weak_ptr<BaiduDriveFileProvider> weak = provider;
    std::string token = accessToken();
    // Sent when the permit comes or 30 s after asking, as the drive's pace asks; nobody waits.
    afterPermit(consume, dispatch_queue(), [weak, operation, request, progress, token, completionHandler] {
        auto provider = weak.lock();
        if (!provider || progress->isCancelled()) {
            if (completionHandler) completionHandler(urlError(NSURLErrorCancelled, std::nullopt));
            return;
        }
        auto task = provider->session()->dataTask(
            request, [weak, operation, progress, token,
                      completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                         std::optional<NSError> error) {
                auto provider = weak.lock();
                std::optional<NSError> result;
                if (error)
                    result = BaiduDriveDetail::scrubbed(*error, token);
                else if (response && response->statusCode >= 300)
                    result = FileProviderBaiduDriveError::make(statusCode(response->statusCode),
                                                               operation.source(), data)
                                 .nsError();
                else
                    // The drive refuses with 200 and an error number: the item is still there.
                    result = BaiduDriveAnswer::refusal(data);
                if (!result) {
                    progress->setCompletedUnitCount(1);
                    if (provider) provider->registerUndo(operation);
                }
                if (completionHandler) completionHandler(result);
                if (provider) provider->notifyDelegate(operation, result);
            });
        task->setTaskDescription(operation.jsonText().value_or(""));
        std::weak_ptr<URLSessionTask> weakTask = task;
        progress->setCancellationHandler([weakTask] {
            if (auto running = weakTask.lock()) running->cancel();
        });
        progress->setUserInfoObject(Date::now(), ProgressUserInfoKeys::startingTimeKey);
        task->resume();
    });
    return progress;
}

std::shared_ptr<Progress> BaiduDriveFileProvider::moveItem(const std::string& path, const std::string& to,
                                                           bool overwrite,
                                                           OperationCompletion completionHandler) {
    return runOperation(FileOperationType::move(path, to), overwrite, std::move(completionHandler));
}

std::shared_ptr<Progress> BaiduDriveFileProvider::removeItem(const std::string& path,
                                                             OperationCompletion completionHandler) {
    return runOperation(FileOperationType::remove(path), false, std::move(completionHandler));
}

void BaiduDriveFileProvider::isReachable(ReachabilityCompletion completionHandler) {
    if (auto missing = missingToken()) {
        dispatch_queue()->async([completionHandler, missing] { completionHandler(false, missing); });
        return;
    }
    auto request = apiRequest(quotaApiURL_, std::nullopt, {});
    if (!request) {
        dispatch_queue()->async([completionHandler] { completionHandler(false, std::nullopt); });
        return;
    }
    std::string token = accessToken();
    send(*request,
         [token, completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                    std::optional<NSError> error) {
             error = BaiduDriveDetail::scrubbed(std::move(error), token);
             DriveRequests::judgeReachability(
                 data, response, error,
                 [](FileProviderHTTPErrorCode code, std::optional<std::string> text) {
                     return FileProviderBaiduDriveError{code, "", std::move(text)}.nsError();
                 },
                 completionHandler);
         });
}

void BaiduDriveFileProvider::getUserInfo(UserInfoCompletion completionHandler) {
    if (auto missing = missingToken()) {
        dispatch_queue()->async([completionHandler, missing] { completionHandler(std::nullopt, missing); });
        return;
    }
    auto request = apiRequest(profileApiURL_, "uinfo", {});
    if (!request) {
        dispatch_queue()->async([completionHandler] { completionHandler(std::nullopt, std::nullopt); });
        return;
    }
    send(*request, [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError>) {
        auto name = BaiduDriveAnswer::userName(data);
        if (!name) return completionHandler(std::nullopt, std::nullopt);
        completionHandler(ThirdPartyCloudUserInfo{*name, std::nullopt}, std::nullopt);
    });
}

void BaiduDriveFileProvider::getVipType(VipTypeCompletion completionHandler) {
    if (auto missing = missingToken()) {
        dispatch_queue()->async([completionHandler, missing] { completionHandler(std::nullopt, missing); });
        return;
    }
    auto request = apiRequest(profileApiURL_, "uinfo", {});
    if (!request) {
        dispatch_queue()->async([completionHandler] { completionHandler(std::nullopt, std::nullopt); });
        return;
    }
    send(*request, [completionHandler](std::optional<Data> data, std::optional<HTTPURLResponse>,
                                       std::optional<NSError>) {
        completionHandler(BaiduDriveAnswer::vipType(data), std::nullopt);
    });
}
