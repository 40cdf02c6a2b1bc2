#include "ArdoFileProvider/Drives/DriveOpenAPI.h"

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Drives/DriveQPSFactory.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/UTF8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace DriveOpenAPI {

using json = nlohmann::json;

void judgeReachability(const std::optional<Data>& data, const std::optional<HTTPURLResponse>& response,
                       std::optional<NSError> error, const ErrorRecord& record,
                       const std::function<void(bool, std::optional<NSError>)>& completion) {
    int status = response ? response->statusCode : 400;
    if (status < 400) return completion(status == 200, error);
    auto code = fileProviderHTTPErrorCode(status);
    if (!code) return completion(false, error);
    std::optional<std::string> text;
    if (response && data && utf8::valid(data->toString())) text = data->toString();
    completion(false, record(*code, std::move(text)));
}

void requestPagesAtPace(std::weak_ptr<HTTPFileProvider> weak, PermitTaker permit, std::string path,
                        std::optional<std::string> token, std::shared_ptr<Progress> progress,
                        std::vector<std::shared_ptr<FileObject>> items,
                        HTTPFileProvider::PageRequestBuilder requestHandler,
                        HTTPFileProvider::PageParser pageHandler, ListingCompletion completionHandler) {
    auto provider = weak.lock();
    if (!provider) {
        if (completionHandler)
            completionHandler(std::move(items), urlError(NSURLErrorCancelled, std::nullopt));
        return;
    }
    auto queue = provider->dispatch_queue();
    provider.reset();
    afterPermit(
        permit, queue,
        [weak, permit, path, token, progress, items = std::move(items), requestHandler, pageHandler,
         completionHandler]() mutable {
            auto provider = weak.lock();
            if (!provider) {
                if (completionHandler)
                    completionHandler(std::move(items), urlError(NSURLErrorCancelled, std::nullopt));
                return;
            }
            // One page per permit: the base loop gets no next token, this one asks again.
            auto next = std::make_shared<std::optional<std::string>>();
            auto onePage = [pageHandler, next](const std::optional<Data>& data,
                                               const std::shared_ptr<Progress>& progress) {
                auto [pageItems, error, token] = pageHandler(data, progress);
                *next = std::move(token);
                return HTTPFileProvider::PageResult{std::move(pageItems), std::move(error), std::nullopt};
            };
            provider->requestPages(
                path, token, progress, std::move(items), requestHandler, onePage,
                [weak, permit, path, progress, requestHandler, pageHandler, completionHandler,
                 next](std::vector<std::shared_ptr<FileObject>> all, std::optional<NSError> error) {
                    if (error || !*next || progress->isCancelled()) {
                        if (completionHandler) completionHandler(std::move(all), std::move(error));
                        return;
                    }
                    requestPagesAtPace(weak, permit, path, *next, progress, std::move(all), requestHandler,
                                       pageHandler, completionHandler);
                });
        });
}

void runOperationAtPace(const std::shared_ptr<HTTPFileProvider>& provider, PermitTaker permit,
                        const FileOperationType& operation, std::shared_ptr<Progress> progress,
                        std::optional<URLRequest> request, NSError unserved,
                        std::function<std::optional<NSError>(const std::optional<Data>&)> refused,
                        OperationCompletion completionHandler) {
    std::weak_ptr<HTTPFileProvider> weak = provider;
    if (!request) {
        provider->dispatch_queue()->async([weak, operation, unserved, completionHandler] {
            if (completionHandler) completionHandler(unserved);
            if (auto provider = weak.lock()) provider->notifyDelegate(operation, unserved);
        });
        return;
    }
    afterPermit(permit, provider->dispatch_queue(),
                [weak, operation, request = *request, progress, refused, completionHandler] {
                    auto provider = weak.lock();
                    if (!provider || progress->isCancelled()) {
                        if (completionHandler) completionHandler(urlError(NSURLErrorCancelled, std::nullopt));
                        return;
                    }
                    auto task = provider->session()->dataTask(
                        request, [weak, operation, progress, refused, completionHandler](
                                     std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                     std::optional<NSError> error) {
                            auto provider = weak.lock();
                            std::optional<NSError> result;
                            if (error)
                                result = error;
                            else if (response && response->statusCode >= 300)
                                result = provider ? provider->serverError(
                                                        fileProviderHTTPErrorCode(response->statusCode)
                                                            .value_or(FileProviderHTTPErrorCode::badRequest),
                                                        operation.source(), data)
                                                  : urlError(NSURLErrorCancelled, std::nullopt);
                            else if (refused)
                                result = refused(data);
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
}

std::string formBody(const std::vector<std::pair<std::string, std::string>>& pairs) {
    static const char* hex = "0123456789ABCDEF";
    auto encode = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) && c < 0x80)
                out += static_cast<char>(c);
            else if (c == '-' || c == '.' || c == '_' || c == '*')
                out += static_cast<char>(c);
            else if (c == ' ')
                out += '+';
            else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    };
    std::string body;
    for (const auto& [key, value] : pairs) {
        if (!body.empty()) body += '&';
        body += encode(key) + "=" + encode(value);
    }
    return body;
}

NSError unimplemented(const FileOperationType& operation, const std::string& sourceName) {
    return NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                   {{NSLocalizedDescriptionKey,
                     "Unimplemented operation " + operation.description() + " in " + sourceName},
                    {NSFilePathErrorKey, operation.source()}});
}

} // namespace DriveOpenAPI
