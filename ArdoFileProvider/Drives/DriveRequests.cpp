#include "ArdoFileProvider/Drives/DriveRequests.h"

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Drives/AliyunJSON.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/Foundation/UserDefaults.h"

namespace DriveRequests {

std::string formEncoded(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string formBody(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += formEncoded(name) + "=" + formEncoded(value);
    }
    return body;
}

void judgeReachability(const std::optional<Data>& data, const std::optional<HTTPURLResponse>& response,
                       const std::optional<NSError>& error,
                       const std::function<NSError(FileProviderHTTPErrorCode, std::optional<std::string>)>& record,
                       const std::function<void(bool, std::optional<NSError>)>& completion) {
    int status = response ? response->statusCode : 400;
    if (status < 400) return completion(status == 200, error);
    auto code = fileProviderHTTPErrorCode(status);
    if (!code) return completion(false, error);
    std::optional<std::string> text;
    if (data && !data->empty() && utf8::valid(data->toString())) text = data->toString();
    auto refusal = record(*code, std::move(text));
    // Without an answer the record says 400; the transport's own error stays behind it.
    if (error) refusal.underlyingError = std::make_shared<const NSError>(*error);
    completion(false, refusal);
}

std::string hostSetting(const char* key, const char* defaultHost) {
    auto value = UserDefaults::standard()->string(key);
    std::string text = value && !value->empty() ? *value : std::string(defaultHost);
    while (text.ends_with("/"))
        text.pop_back();
    return text;
}

NSError unimplemented(const FileOperationType& operation, const std::string& source) {
    return NSError(NSCocoaErrorDomain, NSFeatureUnsupportedError,
                   {{NSLocalizedDescriptionKey, "Unimplemented operation " + operation.description() + " in " + source},
                    {NSFilePathErrorKey, operation.source()}});
}

void runOperation(const std::shared_ptr<HTTPFileProvider>& provider, const FileOperationType& operation,
                  const std::shared_ptr<Progress>& progress, std::optional<URLRequest> request,
                  const NSError& refusedWith, RefusalReader refusal, OperationCompletion completionHandler) {
    if (!request) {
        std::weak_ptr<HTTPFileProvider> weak = provider;
        provider->dispatch_queue()->async([weak, operation, completionHandler, refusedWith] {
            if (completionHandler) completionHandler(refusedWith);
            if (auto owner = weak.lock()) owner->notifyDelegate(operation, refusedWith);
        });
        return;
    }
    std::weak_ptr<HTTPFileProvider> weak = provider;
    auto task = provider->session()->dataTask(
        *request, [weak, operation, progress, refusal, completionHandler](
                      std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<NSError> error) {
            auto provider = weak.lock();
            std::optional<NSError> result = error;
            if (!result && response && response->statusCode >= 300) {
                auto code = fileProviderHTTPErrorCode(response->statusCode)
                                .value_or(static_cast<FileProviderHTTPErrorCode>(response->statusCode));
                result = provider ? provider->serverError(code, operation.source(), data)
                                  : urlError(NSURLErrorCancelled, response->url);
            }
            if (!result && !response) result = urlError(NSURLErrorBadServerResponse, std::nullopt);
            if (!result && refusal) result = refusal(data, *response);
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
}

} // namespace DriveRequests
