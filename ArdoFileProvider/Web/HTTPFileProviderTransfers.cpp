// Uploads of local files and of in-memory data, and downloads into local files.

#include "ArdoFileProvider/Web/HTTPFileProvider.h"

#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/Web/ProviderHelpers.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"

#include <fstream>
#include <sys/stat.h>

namespace {

FileProviderHTTPErrorCode failureCode(int status) {
    if (auto code = fileProviderHTTPErrorCode(status)) return *code;
    return static_cast<FileProviderHTTPErrorCode>(status);
}

std::optional<Data> readFile(const URL& location) {
    std::ifstream in(location.path(), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Data(bytes);
}

} // namespace

std::shared_ptr<Progress> HTTPFileProvider::copyItem(const URL& localFile, const std::string& to,
                                                     bool overwrite, OperationCompletion completionHandler) {
    struct stat info {};
    bool exists = localFile.isFileURL() && stat(localFile.path().c_str(), &info) == 0;
    if (!exists || !S_ISREG(info.st_mode)) {
        // A missing file is told as such; anything else that is not a regular file as a folder.
        auto error = urlError(exists ? NSURLErrorFileIsDirectory : NSURLErrorFileDoesNotExist, localFile);
        dispatch_queue()->async([completionHandler, error] {
            if (completionHandler) completionHandler(error);
        });
        return nullptr;
    }
    auto operation = FileOperationType::copy(localFile.absoluteString(), to);
    if (refusedAboveBase(operation, completionHandler)) return nullptr;
    if (auto refuser = fileOperationDelegate())
        if (!refuser->fileProviderShouldDo(self(), operation)) return nullptr;
    URLRequest request = this->request(operation, overwrite, {});
    return uploadFile(to, request, localFile, operation, std::move(completionHandler));
}

std::shared_ptr<Progress> HTTPFileProvider::writeContents(const std::string& path,
                                                          std::optional<Data> contents, bool, bool overwrite,
                                                          OperationCompletion completionHandler) {
    auto operation = FileOperationType::modify(path);
    if (refusedAboveBase(operation, completionHandler)) return nullptr;
    if (auto refuser = fileOperationDelegate())
        if (!refuser->fileProviderShouldDo(self(), operation)) return nullptr;
    URLRequest request =
        this->request(operation, overwrite, {{URLResourceKeys::contentModificationDateKey, Date::now()}});
    Data body = contents.value_or(Data());
    auto size = static_cast<int64_t>(body.size());
    return uploadData(path, request, InputStream::make(std::move(body)), size, operation,
                      std::move(completionHandler));
}

std::shared_ptr<Progress> HTTPFileProvider::uploadFile(const std::string& path, const URLRequest& request,
                                                       const URL& localFile,
                                                       const FileOperationType& operation,
                                                       OperationCompletion completionHandler) {
    int64_t size = fileSize(localFile);
    if (size > simpleUploadSizeLimit()) {
        auto error = serverError(FileProviderHTTPErrorCode::payloadTooLarge, path, std::nullopt);
        if (completionHandler) completionHandler(error);
        notifyDelegate(operation, error);
        return nullptr;
    }
    auto progress = transferProgress(operation, size);
    auto task = session()->uploadTask(request, localFile);
    startUploadTask(path, progress, task, operation, std::move(completionHandler));
    return progress;
}

std::shared_ptr<Progress> HTTPFileProvider::uploadData(const std::string& path, const URLRequest& request,
                                                       std::shared_ptr<InputStream> stream, int64_t size,
                                                       const FileOperationType& operation,
                                                       OperationCompletion completionHandler) {
    if (size > simpleUploadSizeLimit()) {
        auto error = serverError(FileProviderHTTPErrorCode::payloadTooLarge, path, std::nullopt);
        if (completionHandler) completionHandler(error);
        notifyDelegate(operation, error);
        return nullptr;
    }
    auto progress = transferProgress(operation, size);
    URLRequest streamed = request;
    streamed.httpBodyStream = std::move(stream);
    // The size is known: the body goes out with a length rather than chunked.
    if (size >= 0 && !streamed.value("Content-Length"))
        streamed.setValue(std::to_string(size), "Content-Length");
    auto task = session()->uploadTask(streamed);
    startUploadTask(path, progress, task, operation, std::move(completionHandler));
    return progress;
}

void HTTPFileProvider::startUploadTask(const std::string& path, const std::shared_ptr<Progress>& progress,
                                       const std::shared_ptr<URLSessionTask>& task,
                                       const FileOperationType& operation,
                                       OperationCompletion completionHandler) {
    auto reply = std::make_shared<Data>();
    auto key = sessionKey();
    uint64_t id = task->taskIdentifier();
    setTaskHandler<TaskDataHandler>(taskDataHandlers(), key, id,
                                    [reply](const Data& chunk) { reply->append(chunk); });
    std::weak_ptr<HTTPFileProvider> weak = self();
    std::weak_ptr<URLSessionTask> weakTask = task;
    setTaskHandler<TaskCompletionHandler>(
        taskCompletionHandlers(), key, id,
        [weak, weakTask, reply, path, operation, progress, completionHandler](std::optional<NSError> error) {
            auto provider = weak.lock();
            auto task = weakTask.lock();
            std::optional<NSError> result = error;
            auto response = task ? task->response() : std::nullopt;
            if (!error && response && response->statusCode >= 300)
                result = provider ? provider->serverError(failureCode(response->statusCode), path, *reply)
                                  : urlError(NSURLErrorCancelled, response->url);
            if (result) progress->cancel();
            if (completionHandler) completionHandler(result);
            if (provider) provider->notifyDelegate(operation, result);
        });
    startTransfer(task, progress, operation, SessionDelegate::ObserveKind::upload);
}

std::shared_ptr<Progress> HTTPFileProvider::copyItem(const std::string& path, const URL& toLocalURL,
                                                     OperationCompletion completionHandler) {
    auto operation = FileOperationType::copy(path, toLocalURL.absoluteString());
    URLRequest request = this->request(operation, false, {});
    auto missing = urlError(NSURLErrorCannotLoadFromNetwork, url(path));
    std::weak_ptr<HTTPFileProvider> weak = self();
    return download(path, request, operation,
                    [weak, operation, toLocalURL, missing, completionHandler](std::optional<URL> file,
                                                                              std::optional<NSError> error) {
                        // download() has told the delegate of its own failures: one report each.
                        if (error) {
                            if (completionHandler) completionHandler(error);
                            return;
                        }
                        auto provider = weak.lock();
                        std::optional<NSError> result;
                        if (!file)
                            result = missing;
                        else
                            result = FileManager::defaultManager().moveItem(file->path(), toLocalURL.path());
                        if (completionHandler) completionHandler(result);
                        if (provider) provider->notifyDelegate(operation, result);
                    });
}

std::shared_ptr<Progress> HTTPFileProvider::download(const std::string& path, const URLRequest& request,
                                                     const FileOperationType& operation,
                                                     DownloadCompletion completionHandler) {
    auto progress = transferProgress(operation, -1);
    auto task = session()->downloadTask(request);
    auto key = sessionKey();
    uint64_t id = task->taskIdentifier();
    std::weak_ptr<HTTPFileProvider> weak = self();
    std::weak_ptr<URLSessionTask> weakTask = task;
    setTaskHandler<TaskCompletionHandler>(
        taskCompletionHandlers(), key, id,
        [weak, operation, progress, completionHandler](std::optional<NSError> error) {
            if (!error) return;
            progress->cancel();
            if (completionHandler) completionHandler(std::nullopt, error);
            if (auto provider = weak.lock()) provider->notifyDelegate(operation, error);
        });
    setTaskHandler<TaskDownloadHandler>(
        taskDownloadHandlers(), key, id,
        [weak, weakTask, path, operation, progress, completionHandler](const URL& location) {
            auto task = weakTask.lock();
            auto response = task ? task->response() : std::nullopt;
            int status = response ? response->statusCode : -1;
            if (status >= 200 && status < 300) {
                if (completionHandler) completionHandler(location, std::nullopt);
                return;
            }
            // Any other answer is a failure, told once, with the body the server sent.
            auto provider = weak.lock();
            NSError error = provider && status >= 300
                                ? provider->serverError(failureCode(status), path, readFile(location))
                                : urlError(NSURLErrorBadServerResponse,
                                           response ? std::optional(response->url) : std::nullopt);
            progress->cancel();
            if (completionHandler) completionHandler(std::nullopt, error);
            if (provider) provider->notifyDelegate(operation, error);
        });
    startTransfer(task, progress, operation, SessionDelegate::ObserveKind::download);
    return progress;
}
